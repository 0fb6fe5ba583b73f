/*
 * Runs natives inside this process through a JVM loaded from the library that standinJvmLibrary
 * names. startVm loads that library, creates the VM with the class path and report-file options
 * plus any extraVmOptions, then binds the natives and keeps their log lines in registrationLog.
 * call finds a class under kWin32Package and picks the JNI call variant from the signature's
 * return type. The helpers convert between C++ strings and vectors and Java values. TearDown
 * checks for a pending exception, destroys the VM, frees the library and then reads the report the
 * VM wrote.
 */
#include "natives_vm.h"

#include <cstdarg>
#include <cwchar>

#include "native_registration.h"
#include "standin_report.h"

namespace testing_support {

// keepLogLine appends one line to this on each registration log call; only a binding startVm
// clears it, so it holds the last registration's lines.
std::vector<std::wstring> registrationLog;

// Both paths lie in a "standin" folder beside the binary directory, one level up.
fs::path standinJvmLibrary() { return binDir().parent_path() / "standin" / "x64" / "jvm.dll"; }
fs::path standinRuntimeJar() { return binDir().parent_path() / "standin" / "tvkruntime.jar"; }

namespace {

// Formats as the native log does (the Microsoft rules: "%S" is an 8-bit string).
void keepLogLine(const wchar_t* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // The first pass only measures; the +1 leaves room for the terminator that _vsnwprintf writes.
    std::wstring line(size_t(_vscwprintf(format, arguments)) + 1, L'\0');
    va_end(arguments);
    // The list is started again because the measuring pass consumed it.
    va_start(arguments, format);
    _vsnwprintf(line.data(), line.size(), format, arguments);
    va_end(arguments);
    // Trims at the terminator so the trailing L'\0' slot does not end up in the kept line.
    line.resize(std::wcslen(line.c_str()));
    registrationLog.push_back(line);
}

using CreateJavaVM = jint(JNICALL*)(JavaVM**, void**, void*);

}  // namespace

void NativesVm::startVm(const std::string& classPath, bool bind, HMODULE module) {
    library = LoadLibraryW(standinJvmLibrary().c_str());
    // An ASSERT_ failure here returns from startVm only; the members stay set, so stopVm in
    // TearDown still frees what was loaded.
    ASSERT_NE(library, nullptr);
    auto create = reinterpret_cast<CreateJavaVM>(reinterpret_cast<void*>(GetProcAddress(library, "JNI_CreateJavaVM")));
    ASSERT_NE(create, nullptr);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Each test gets its own folder named after suite and test, so one test's report never mixes
    // with another's.
    reportPath = freshDir(std::string("natives_vm_") + test->test_suite_name() + "_" + test->name()) / "report.txt";
    // An empty classPath falls back to the runtime jar; the report option tells the VM where to
    // record faults.
    std::vector<std::string> options = {
        "-Djava.class.path=" + (classPath.empty() ? narrow(standinRuntimeJar().wstring()) : classPath),
        "-Dstandin.report=" + narrow(reportPath.wstring())};
    options.insert(options.end(), extraVmOptions.begin(), extraVmOptions.end());
    std::vector<JavaVMOption> list;
    // Each JavaVMOption points into a string of `options`, which must stay alive until create
    // returns.
    for (const auto& option : options) list.push_back(JavaVMOption{const_cast<char*>(option.c_str()), nullptr});
    // ignoreUnrecognized is JNI_FALSE, so any unknown option makes create fail the assertion
    // below.
    JavaVMInitArgs arguments{JNI_VERSION_1_8, jint(list.size()), list.data(), JNI_FALSE};
    void* environment = nullptr;
    ASSERT_EQ(create(&vm, &environment, &arguments), JNI_OK);
    env = static_cast<JNIEnv*>(environment);
    // With bind false no natives are registered and registrationLog keeps its earlier lines.
    if (!bind) return;
    registrationLog.clear();
    // A null module means this executable itself; registered is true unless registerNatives
    // returns JNI_FALSE.
    registered = registerNatives(env, module ? module : GetModuleHandleW(nullptr), keepLogLine) != JNI_FALSE;
}

void NativesVm::stopVm() {
    // Members are nulled after release, so a second call, or one after a failed startVm, does
    // nothing.
    if (vm) vm->DestroyJavaVM();
    vm = nullptr;
    env = nullptr;
    if (library) FreeLibrary(library);
    library = nullptr;
}

void NativesVm::TearDown() {
    if (env) {
        // Checked before stopVm, since env is unusable once the VM is destroyed.
        EXPECT_FALSE(env->ExceptionCheck()) << "an exception is left pending";
    }
    stopVm();
    // Read only after the VM is destroyed; it is skipped when the VM wrote no report.
    if (fs::exists(reportPath)) readReport(reportPath);  // fails on every fault the VM recorded
}

jvalue NativesVm::call(const char* cls, const char* method, const char* signature, std::vector<jvalue> arguments) {
    jvalue result{};
    // For example, "Misc" becomes kWin32Package followed by "Misc".
    jclass found = env->FindClass((std::string(kWin32Package) + cls).c_str());
    if (!found) {
        ADD_FAILURE() << "no class " << cls;
        // Clears the exception that the failed lookup left, so later JNI calls can still run; the
        // result stays zeroed.
        env->ExceptionClear();
        return result;
    }
    jmethodID id = env->GetStaticMethodID(found, method, signature);
    if (!id) {
        ADD_FAILURE() << "no method " << cls << "." << method << signature;
        env->ExceptionClear();
        return result;
    }
    // Takes the first character after ')': "([IZI)I" gives 'I', while "(Z)[Ljava/lang/String;"
    // gives '[' and goes to the object case.
    const char returned = std::string(signature).substr(std::string(signature).find(')') + 1)[0];
    switch (returned) {
    case 'Z': result.z = env->CallStaticBooleanMethodA(found, id, arguments.data()); break;
    case 'I': result.i = env->CallStaticIntMethodA(found, id, arguments.data()); break;
    case 'J': result.j = env->CallStaticLongMethodA(found, id, arguments.data()); break;
    case 'V': env->CallStaticVoidMethodA(found, id, arguments.data()); break;
    default: result.l = env->CallStaticObjectMethodA(found, id, arguments.data()); break;
    }
    EXPECT_FALSE(env->ExceptionCheck()) << cls << "." << method << " left an exception pending";
    // Cleared even after a failure, so the next call never starts with an exception pending.
    env->ExceptionClear();
    return result;
}

jvalue NativesVm::str(const std::wstring& text) {
    jvalue value{};
    // wchar_t is 16 bits on Windows, so the text passes as UTF-16 units; the length excludes the
    // terminator.
    value.l = env->NewString(reinterpret_cast<const jchar*>(text.c_str()), jsize(text.size()));
    return value;
}

jvalue NativesVm::strings(const std::vector<const wchar_t*>& texts) {
    jvalue value{};
    // Elements start null, so a null entry is simply skipped.
    jobjectArray array = env->NewObjectArray(jsize(texts.size()), env->FindClass("java/lang/String"), nullptr);
    for (size_t i = 0; i < texts.size(); ++i) {
        if (texts[i]) env->SetObjectArrayElement(array, jsize(i), str(texts[i]).l);
    }
    value.l = array;
    return value;
}

jvalue NativesVm::bytes(const std::string& data) {
    jvalue value{};
    jbyteArray array = env->NewByteArray(jsize(data.size()));
    env->SetByteArrayRegion(array, 0, jsize(data.size()), reinterpret_cast<const jbyte*>(data.data()));
    value.l = array;
    return value;
}

jvalue NativesVm::ints(const std::vector<jint>& values) {
    jvalue value{};
    jintArray array = env->NewIntArray(jsize(values.size()));
    env->SetIntArrayRegion(array, 0, jsize(values.size()), values.data());
    value.l = array;
    return value;
}

std::wstring NativesVm::text(jobject string) {
    // A null string reads as "(null)", which keeps it distinct from an empty string.
    if (!string) return L"(null)";
    auto s = static_cast<jstring>(string);
    std::wstring result(size_t(env->GetStringLength(s)), L'\0');
    env->GetStringRegion(s, 0, jsize(result.size()), reinterpret_cast<jchar*>(result.data()));
    return result;
}

std::vector<std::wstring> NativesVm::texts(jobject stringArray) {
    std::vector<std::wstring> result;
    auto array = static_cast<jobjectArray>(stringArray);
    // A null array gives an empty vector, since `array` is tested before each length check.
    for (jsize i = 0; array && i < env->GetArrayLength(array); ++i) result.push_back(text(env->GetObjectArrayElement(array, i)));
    return result;
}

std::string NativesVm::byteData(jobject byteArray) {
    auto array = static_cast<jbyteArray>(byteArray);
    std::string result(size_t(env->GetArrayLength(array)), '\0');
    env->GetByteArrayRegion(array, 0, jsize(result.size()), reinterpret_cast<jbyte*>(result.data()));
    return result;
}

std::string NativesVm::className(jobject object) {
    if (!object) return "(null)";
    jclass cls = env->GetObjectClass(object);
    // Calls Class.getName on the object's class.
    jmethodID getName = env->GetMethodID(env->FindClass("java/lang/Class"), "getName", "()Ljava/lang/String;");
    return narrow(text(env->CallObjectMethod(cls, getName)));
}

jint NativesVm::intValue(jobject integer) {
    // `integer` must be a non-null java.lang.Integer.
    jmethodID intValue = env->GetMethodID(env->FindClass("java/lang/Integer"), "intValue", "()I");
    return env->CallIntMethod(integer, intValue);
}

}  // namespace testing_support
