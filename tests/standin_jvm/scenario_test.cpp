// The scenario of the stand-in VM: its instructions and declarations, including the exit that ends
// the process (in the probe, a child process).
#include <jni.h>

#include <chrono>
#include <string>
#include <vector>

#include "standin_jvm_test.h"
#include "standin_report.h"

using namespace testing_support;

namespace {

// Each case writes its own scenario, creates a fresh VM and calls main with the single argument
// "x", then checks how long main took, the exception left pending, and what the report recorded.
// The VM is destroyed at the end of each pass, because JNI_CreateJavaVM refuses a second VM while
// one exists.
TEST_F(StandinJvm, ScenarioMakesMainThrowOrWait) {
    fs::path dir = freshDir("standin_jvm_scenario");
    struct Case {
        const char* scenario;
        const char* exception;
        int minimumMs;
    };
    // The cases cover four things. The first gives a throw with a message. The second has a
    // comment line, a blank line and a class name written with slashes, which comes back with dots
    // and no message. The third ends in CRLF and splits class from message at the first colon
    // only, so "no: space" stays whole. The fourth is a wait of 300 ms, which throws nothing.
    const Case cases[] = {
        {"throw=java.lang.IllegalStateException:installer broken\n", "java.lang.IllegalStateException: installer broken", 0},
        {"# a comment\n\nthrow=java/lang/RuntimeException\n", "java.lang.RuntimeException", 0},
        {"throw=com/example/SetupFailed:no: space\r\n", "com.example.SetupFailed: no: space", 0},
        {"wait=300\n", "", 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        writeFile(dir / "scenario.txt", c.scenario);
        startWithJar({"-Dstandin.report=" + narrow((dir / "report.txt").wstring()),
                      "-Dstandin.scenario=" + narrow((dir / "scenario.txt").wstring())});
        jclass cls = env->FindClass("com/zolta/runtime/WinLauncher");
        jmethodID main = env->GetStaticMethodID(cls, "main", "([Ljava/lang/String;)V");
        // steady_clock cannot jump with the wall clock, so the elapsed time measures only the wait
        // the scenario asked for.
        auto begin = std::chrono::steady_clock::now();
        env->CallStaticVoidMethod(cls, main, strings({L"x"}));
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
        EXPECT_GE(elapsed.count(), c.minimumMs);
        // An empty expected text means the case expects main to return with nothing pending; any
        // other text means an exception must be pending.
        EXPECT_EQ(env->ExceptionCheck(), *c.exception ? JNI_TRUE : JNI_FALSE);
        // takeException also clears the exception, so destroy below runs with nothing pending.
        EXPECT_EQ(takeException(), c.exception);
        Report report = readReport(dir / "report.txt");
        // The argument is recorded in every case, whether main threw, waited or did neither.
        EXPECT_EQ(report.all("arg"), std::vector<std::string>{"x"});
        std::vector<std::string> expected;
        if (*c.exception) expected.push_back(c.exception);
        EXPECT_EQ(report.all("main.exception"), expected);
        destroy();
    }
}

// A scenario declares a method of the class path that throws from the VM's creation on, and makes
// GetStringChars fail once, as in a VM out of memory.
TEST_F(StandinJvm, ScenarioMakesAMethodThrowAndGetStringCharsFail) {
    // throwFrom is a declaration, read when the VM is created, so initFromLauncher throws on its
    // very first call. fail= applies to one call of the named JNI function.
    fs::path dir = freshDir("standin_jvm_throw_from");
    writeFile(dir / "scenario.txt",
              "throwFrom=com.tarvelink.runtime.installer.platform.win32.Common.initFromLauncher=java.lang.IllegalStateException:no natives\n"
              "fail=GetStringChars\n");
    startWithJar({"-Dstandin.report=" + narrow((dir / "report.txt").wstring()),
                  "-Dstandin.scenario=" + narrow((dir / "scenario.txt").wstring())});
    jclass common = env->FindClass("com/tarvelink/runtime/installer/platform/win32/Common");
    jmethodID init = env->GetStaticMethodID(common, "initFromLauncher", "(Z)V");
    // Both values of the boolean are tried, to show that the throw does not depend on the argument
    // and that each call is still recorded.
    for (jboolean bound : {JNI_TRUE, JNI_FALSE}) {
        env->CallStaticVoidMethod(common, init, bound);
        EXPECT_EQ(takeException(), "java.lang.IllegalStateException: no natives");
    }
    jclass cls = env->FindClass("com/zolta/runtime/WinLauncher");
    // Main runs with an empty argument array before GetStringChars is tried, which the report's
    // scenario.fail line confirms.
    env->CallStaticVoidMethod(cls, env->GetStaticMethodID(cls, "main", "([Ljava/lang/String;)V"), strings({}));
    jstring text = env->NewStringUTF("x");
    // The failing call returns null and leaves an OutOfMemoryError named after the function
    // pending.
    EXPECT_EQ(env->GetStringChars(text, nullptr), nullptr);
    EXPECT_EQ(takeException(), "java.lang.OutOfMemoryError: GetStringChars");
    // A second call on the same string must succeed, so the fail is used up after one call.
    const jchar* characters = env->GetStringChars(text, nullptr);
    EXPECT_NE(characters, nullptr) << "only once";
    env->ReleaseStringChars(text, characters);
    Report report = readReport(dir / "report.txt");
    // Each call is recorded with its class path in slashes and its boolean as Java text.
    EXPECT_EQ(report.all("call"), (std::vector<std::string>{"com/tarvelink/runtime/installer/platform/win32/Common.initFromLauncher(true)",
                                                            "com/tarvelink/runtime/installer/platform/win32/Common.initFromLauncher(false)"}));
    EXPECT_EQ(report.all("scenario.fail"), std::vector<std::string>{"GetStringChars"});
}

// Natives that the scenario calls: they build their results through the JNI as the launcher's do.
jint JNICALL terminateNative(JNIEnv* env, jclass, jintArray pids, jboolean force, jint timeout) {
    // The result is the sum of the pids plus the timeout when force is set, otherwise -1. For {1,
    // 2, 3}, true and 100 that is 6 + 100 = 106.
    jint sum = 0;
    jint* elements = env->GetIntArrayElements(pids, nullptr);
    for (jsize i = 0; i < env->GetArrayLength(pids); ++i) sum += elements[i];
    // JNI_ABORT releases the elements without copying them back, since the loop only reads them.
    env->ReleaseIntArrayElements(pids, elements, JNI_ABORT);
    return force ? sum + timeout : -1;
}

// Each element i gets handle 0x1000 + i and the number 40 + i. For a count of 2 the report shows
// 4096, 40 and 4097, 41.
jobjectArray JNICALL windowsNative(JNIEnv* env, jclass, jclass windowInfo, jint count) {
    jmethodID constructor = env->GetMethodID(windowInfo, "<init>", "(JILjava/lang/String;Ljava/lang/String;)V");
    jobjectArray array = env->NewObjectArray(count, windowInfo, nullptr);
    for (jint i = 0; i < count; ++i) {
        jobject info = env->NewObject(windowInfo, constructor, jlong(0x1000 + i), jint(40 + i), env->NewStringUTF("Setup"),
                                      env->NewStringUTF("SunAwtFrame"));
        env->SetObjectArrayElement(array, i, info);
    }
    return array;
}

jstring JNICALL accountNative(JNIEnv* env, jclass, jstring sid, jboolean qualified) {
    const jchar* characters = env->GetStringChars(sid, nullptr);
    // The characters are not null-terminated, so GetStringLength gives the count of UTF-16 units
    // to copy.
    std::u16string text(reinterpret_cast<const char16_t*>(characters), size_t(env->GetStringLength(sid)));
    if (!qualified) env->ReleaseStringChars(sid, characters);  // leaks the characters when qualified
    // With "S-1-5-32-544" the result is "BUILTIN\S-1-5-32-544".
    text.insert(0, u"BUILTIN\\");
    return env->NewString(reinterpret_cast<const jchar*>(text.c_str()), jsize(text.size()));
}

jboolean JNICALL changeNotifyNative(JNIEnv* env, jclass, jbyteArray a, jbyteArray b) {
    // The scenario's "a\0b" has to arrive as three bytes, with the escape turned into one element,
    // and its null as a null array; only then does this return true.
    return env->GetArrayLength(a) == 3 && b == nullptr;
}

// Six calls run through the scenario. Four are bound to the natives above and cover an int array,
// a class argument, strings, and a byte array next to a null. toFront0 has no native, so it fails
// with UnsatisfiedLinkError.
TEST_F(StandinJvm, ScenarioCallsRegisteredNatives) {
    fs::path dir = freshDir("standin_jvm_call");
    writeFile(dir / "scenario.txt",
              "call=com.tarvelink.runtime.installer.platform.win32.Misc.terminateProcesses0({1, 2, 3}, true, 100)\n"
              "call=com/tarvelink/runtime/installer/platform/win32/Misc.getTopLevelWindows0(class:com.tarvelink.api.windows.WindowInfo, 2)\n"
              "call=com/tarvelink/runtime/installer/platform/win32/Win32UserInfo.getAccountName0(\"S-1-5-32-544\", false)\n"
              "call=com/tarvelink/runtime/installer/platform/win32/ShellLink.changeNotify0(\"a\\0b\", null)\n"
              "call=com/tarvelink/runtime/installer/platform/win32/Misc.toFront0()\n"
              "call=com/tarvelink/runtime/installer/platform/win32/Win32UserInfo.getAccountName0(\"x\", true)\n");
    startWithJar({"-Dstandin.report=" + narrow((dir / "report.txt").wstring()),
                  "-Dstandin.scenario=" + narrow((dir / "scenario.txt").wstring())});
    struct Binding {
        const char* cls;
        JNINativeMethod method;
    };
    const Binding bindings[] = {
        {"Misc", {const_cast<char*>("terminateProcesses0"), const_cast<char*>("([IZI)I"), reinterpret_cast<void*>(&terminateNative)}},
        {"Misc", {const_cast<char*>("getTopLevelWindows0"), const_cast<char*>("(Ljava/lang/Class;I)[Lcom/tarvelink/api/windows/WindowInfo;"),
                  reinterpret_cast<void*>(&windowsNative)}},
        {"Win32UserInfo", {const_cast<char*>("getAccountName0"), const_cast<char*>("(Ljava/lang/String;Z)Ljava/lang/String;"),
                           reinterpret_cast<void*>(&accountNative)}},
        {"ShellLink", {const_cast<char*>("changeNotify0"), const_cast<char*>("([B[B)Z"), reinterpret_cast<void*>(&changeNotifyNative)}},
    };
    for (const Binding& binding : bindings) {
        // Each method is registered on its own class in the win32 package. ASSERT ends the test if
        // any registration fails, before main runs.
        ASSERT_EQ(env->RegisterNatives(env->FindClass((std::string(kWin32) + binding.cls).c_str()), &binding.method, 1), JNI_OK);
    }
    jclass cls = env->FindClass("com/zolta/runtime/WinLauncher");
    env->CallStaticVoidMethod(cls, env->GetStaticMethodID(cls, "main", "([Ljava/lang/String;)V"), strings({}));
    // A call's exception is recorded as its result and does not escape main.
    EXPECT_FALSE(env->ExceptionCheck());
    Report report = readReport(dir / "report.txt", Faults::Expected);  // getAccountName0 leaks once
    // Results follow the order of the calls. toFront0 is missing here because it appears only
    // under result.exception.
    EXPECT_EQ(report.all("result"),
              (std::vector<std::string>{
                  "com/tarvelink/runtime/installer/platform/win32/Misc.terminateProcesses0=106",
                  "com/tarvelink/runtime/installer/platform/win32/Misc.getTopLevelWindows0=["
                  "com/tarvelink/api/windows/WindowInfo(4096, 40, \"Setup\", \"SunAwtFrame\"), "
                  "com/tarvelink/api/windows/WindowInfo(4097, 41, \"Setup\", \"SunAwtFrame\")]",
                  "com/tarvelink/runtime/installer/platform/win32/Win32UserInfo.getAccountName0=\"BUILTIN\\\\S-1-5-32-544\"",
                  "com/tarvelink/runtime/installer/platform/win32/ShellLink.changeNotify0=true",
                  "com/tarvelink/runtime/installer/platform/win32/Win32UserInfo.getAccountName0=\"BUILTIN\\\\x\""}));
    EXPECT_EQ(report.all("result.exception"),
              std::vector<std::string>{"com/tarvelink/runtime/installer/platform/win32/Misc.toFront0="
                                       "java.lang.UnsatisfiedLinkError: com.tarvelink.runtime.installer.platform.win32.Misc.toFront0()V"});
    // Only the qualified getAccountName0 call keeps its characters; the unqualified one releases
    // them, so one string stays unreleased.
    EXPECT_EQ(report.all("unreleased.strings"), std::vector<std::string>{"1"});
    EXPECT_EQ(report.all("jni.fault"),
              std::vector<std::string>{"com/tarvelink/runtime/installer/platform/win32/Win32UserInfo.getAccountName0 returned "
                                       "with GetStringChars unreleased"});
}

// A pipe of one block as natives of the backend: a listener handle, a write that keeps the block and a
// read that gives it back once, then null.
std::string heldBlock;
// This state is shared by the write and read natives: a write fills heldBlock and sets the flag,
// and a read clears the flag. A second read therefore gets null until the next write.
bool blockHeld = false;

// The fixed handle 0x7001 is 28673 in decimal, which is how the report prints it.
jlong JNICALL listenerNative(JNIEnv*, jclass, jstring) { return 0x7001; }

jboolean JNICALL writeBlockNative(JNIEnv* env, jclass, jlong handle, jbyteArray block) {
    // Any other handle, or a null array, is refused. The scenario's last write passes decimal
    // 7001, not 0x7001, and so gets false.
    if (handle != 0x7001 || !block) return JNI_FALSE;
    // The string is sized to the array first, so that GetByteArrayRegion copies into memory that
    // exists.
    heldBlock.assign(size_t(env->GetArrayLength(block)), '\0');
    env->GetByteArrayRegion(block, 0, jsize(heldBlock.size()), reinterpret_cast<jbyte*>(heldBlock.data()));
    blockHeld = true;
    return JNI_TRUE;
}

jbyteArray JNICALL readBlockNative(JNIEnv* env, jclass, jlong handle) {
    // The flag is cleared before the copy, so the same block is given back only once.
    if (handle != 0x7001 || !blockHeld) return nullptr;
    blockHeld = false;
    jbyteArray block = env->NewByteArray(jsize(heldBlock.size()));
    env->SetByteArrayRegion(block, 0, jsize(heldBlock.size()), reinterpret_cast<const jbyte*>(heldBlock.data()));
    return block;
}

// A handle kept from one call goes into the next; blocks made from a pattern come back and are compared
// element by element, and a long one is recorded by its length only.
TEST_F(StandinJvm, ScenarioKeepsResultsAndComparesBlocks) {
    fs::path dir = freshDir("standin_jvm_keep");
    const std::string backend = "call=com/tarvelink/runtime/installer/platform/win32/Win32CommunicationBackend.";
    writeFile(dir / "scenario.txt", backend + "createListener0(\"pipe\")\nkeep=pipe\n" +
                                        backend + "writeDataBlock0($pipe, pattern:100000:1)\n" +
                                        backend + "readDataBlock0($pipe)\nexpect=pattern:100000:1\nexpect=pattern:100000:2\n"
                                        "expect=pattern:99999:1\n" +
                                        backend + "writeDataBlock0($pipe, \"ab\")\n" +
                                        backend + "readDataBlock0($pipe)\nexpect=\"ab\"\nexpect=\"ac\"\n" +
                                        backend + "readDataBlock0($pipe)\nexpect=null\n" +
                                        backend + "writeDataBlock0(7001, \"\")\n");
    startWithJar({"-Dstandin.report=" + narrow((dir / "report.txt").wstring()),
                  "-Dstandin.scenario=" + narrow((dir / "scenario.txt").wstring())});
    const JNINativeMethod methods[] = {
        {const_cast<char*>("createListener0"), const_cast<char*>("(Ljava/lang/String;)J"), reinterpret_cast<void*>(&listenerNative)},
        {const_cast<char*>("writeDataBlock0"), const_cast<char*>("(J[B)Z"), reinterpret_cast<void*>(&writeBlockNative)},
        {const_cast<char*>("readDataBlock0"), const_cast<char*>("(J)[B"), reinterpret_cast<void*>(&readBlockNative)},
    };
    ASSERT_EQ(env->RegisterNatives(env->FindClass((std::string(kWin32) + "Win32CommunicationBackend").c_str()), methods, 3),
              JNI_OK);
    jclass cls = env->FindClass("com/zolta/runtime/WinLauncher");
    env->CallStaticVoidMethod(cls, env->GetStaticMethodID(cls, "main", "([Ljava/lang/String;)V"), strings({}));
    EXPECT_FALSE(env->ExceptionCheck());
    Report report = readReport(dir / "report.txt");
    std::vector<std::string> results;
    // Each result loses everything up to its first dot. Class names here use slashes, so what
    // remains starts at the method name.
    for (const std::string& result : report.all("result")) results.push_back(result.substr(result.find('.') + 1));
    // The 100000-element block is printed as byte[100000], while "ab" is printed element by
    // element as [97, 98].
    EXPECT_EQ(results, (std::vector<std::string>{"createListener0=28673", "writeDataBlock0=true", "readDataBlock0=byte[100000]",
                                                 "writeDataBlock0=true", "readDataBlock0=[97, 98]", "readDataBlock0=null",
                                                 "writeDataBlock0=false"}));
    // Seed 2 differs at once; the first 99999 elements of seed 1 are the same, only the length is not.
    EXPECT_EQ(report.all("expect"), (std::vector<std::string>{"same", "differs: first at element 0",
                                                              "differs: 100000 elements, not 99999", "same",
                                                              "differs: first at element 1", "same"}));
}

// exit= ends the process, so this runs in the probe, a child process. The wait is recorded before
// it, and the throw after it is never reached. No destroyed entry appears, because DestroyJavaVM
// never ran.
TEST(StandinJvmProcess, ScenarioExitEndsTheProcessWithItsCode) {
    fs::path dir = freshDir("standin_jvm_exit");
    writeFile(dir / "scenario.txt", "wait=10\nexit=7\nthrow=java.lang.IllegalStateException:not reached\n");
    std::wstring arguments = L"main " + quoted("-Djava.class.path=" + runtimeJar()) + L" " +
                             quoted("-Dstandin.report=" + narrow((dir / "report.txt").wstring())) + L" " +
                             quoted("-Dstandin.scenario=" + narrow((dir / "scenario.txt").wstring()));
    ProcessResult result = runProcess(binDir() / "standin_jvm_probe.exe", arguments);
    EXPECT_EQ(result.exitCode, 7u) << result.err;
    Report report = readReport(dir / "report.txt");
    // The probe always passes the single argument "probe" to main.
    EXPECT_EQ(report.all("arg"), std::vector<std::string>{"probe"});
    EXPECT_EQ(report.all("scenario.wait"), std::vector<std::string>{"10"});
    EXPECT_EQ(report.all("scenario.exit"), std::vector<std::string>{"7"});
    EXPECT_TRUE(report.all("scenario.throw").empty());
    EXPECT_TRUE(report.all("destroyed").empty());
}

}  // namespace
