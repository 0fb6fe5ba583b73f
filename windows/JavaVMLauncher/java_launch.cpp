/*
 * Starts the Java VM on a thread of its own and runs the program's main class in it.
 * launchJavaProgram builds the VM options, sizes the thread's stack from them and waits for
 * runJvm, whose 1 or 0 becomes its result. runJvm creates the VM and publishes it for
 * attachJvmThread. It then shows the splash and hands the Java side its natives, splash settings
 * and properties before calling main. setLaunchSemaphoreName and setNativesModuleSource take
 * effect only when called before launchJavaProgram, and reportJavaException is how each step logs
 * and clears a pending Java exception.
 */
#include "java_launch.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "appended_block.h"
#include "error_exit.h"
#include "launch_parts.h"
#include "launcher_path.h"
#include "load_dll.h"
#include "native_log.h"
#include "owned_handles.h"
#include "splash_screen.h"
#include "vm_options.h"

namespace {

// Published by the JVM thread once the JVM exists; other threads read them to attach themselves.
std::atomic<JavaVM*> createdVm{nullptr};
// Set only after the splash step, so attachJvmThread gives out no thread until the splash has been
// shown or closed.
std::atomic<bool> vmCreated{false};
// Passed to launcherSystemProperties when launchJavaProgram builds the options; empty unless
// setLaunchSemaphoreName ran first.
std::string semaphoreName;
// When null, bindPlatformNatives looks for registerNatives in the executable's own module.
NativesModuleSource nativesModuleSource = nullptr;

// The result is one byte (AL): the bits above it are not part of it.
using RegisterNativesFn = unsigned char(__cdecl*)(JNIEnv*, HMODULE, void (*)(const wchar_t*, ...));


// Looks a class up; when it is missing, logs `missing` as an error and clears the pending exception.
jclass findClassOrLog(JNIEnv* env, const char* name, const wchar_t* missing) {
    jclass found = env->FindClass(name);
    if (!found) {
        NativeLog::error(L"%s", missing);
        env->ExceptionClear();
    }
    return found;
}

// The native body of NativeLogger.cleanup0, registered in bindNativeLogger.
void JNICALL cleanupLog(JNIEnv*, jclass) { NativeLog::removeAtExit(); }

void bindNativeLogger(JNIEnv* env) {
    jclass logger = findClassOrLog(env, "com/tarvelink/runtime/installer/helper/NativeLogger", L"did not find NativeLogger class");
    if (!logger) return;
    JNINativeMethod cleanup{(char*)"cleanup0", (char*)"()V", (void*)cleanupLog};
    jint result = env->RegisterNatives(logger, &cleanup, 1);
    if (result != 0) NativeLog::error(L"could not register NativeLogger class %d", (int)result);
    // Cleared whatever the result, since a failed RegisterNatives leaves an exception pending that
    // would disturb the JNI calls that follow.
    env->ExceptionClear();
    env->DeleteLocalRef(logger);
}

jstring configString(JNIEnv* env, int32_t id) {
    // At most the first 1999 bytes of the entry are passed on.
    std::string text = dupConfigString(id).substr(0, 1999);
    return env->NewStringUTF(text.c_str());
}

void passSplashSettings(JNIEnv* env) {
    jclass launcher = findClassOrLog(env, "com/zolta/runtime/WinLauncher", L"could not find main class for splash properties");
    if (!launcher) return;
    // The descriptor takes two booleans, then four groups of a string followed by two ints;
    // variadic JNI calls are not type-checked, so the call below must match it exactly.
    jmethodID init = env->GetStaticMethodID(
        launcher, "initAwtSplashConfig",
        "(ZZLjava/lang/String;IILjava/lang/String;IILjava/lang/String;IILjava/lang/String;II)V");
    if (!init) {
        NativeLog::error(L"could not find method for splash properties");
        env->ExceptionClear();
        env->DeleteLocalRef(launcher);
        return;
    }
    jstring texts[] = {configString(env, ConfigId::SplashFirstLineText),
                       configString(env, ConfigId::SplashFirstLineColour),
                       configString(env, ConfigId::SplashSecondLineText),
                       configString(env, ConfigId::SplashSecondLineColour)};
    auto number = [](int32_t id) { return (jint)getConfigInt(id); };
    // The first boolean is always true and the second comes from the SplashSettingForJava entry;
    // each line's text is followed by its x and y, each colour by its font size and weight.
    env->CallStaticVoidMethod(launcher, init, JNI_TRUE, (jboolean)(getConfigInt(ConfigId::SplashSettingForJava) != 0),
                              texts[0], number(ConfigId::SplashFirstLineX), number(ConfigId::SplashFirstLineY),
                              texts[1],
                              number(ConfigId::SplashFirstLineFontSize), number(ConfigId::SplashFirstLineFontWeight),
                              texts[2], number(ConfigId::SplashSecondLineX), number(ConfigId::SplashSecondLineY),
                              texts[3], number(ConfigId::SplashSecondLineFontSize),
                              number(ConfigId::SplashSecondLineFontWeight));
    reportJavaException(env, false);
    // Freed here because this thread goes on to run main and never returns to Java, so its local
    // references would otherwise stay alive.
    for (jstring text : texts) env->DeleteLocalRef(text);
    env->DeleteLocalRef(launcher);
}

// Calls initFromLauncher of the installer framework's Common class; false when it could not be called.
bool callInitFromLauncher(JNIEnv* env, bool bound) {
    jclass common = findClassOrLog(env, "com/tarvelink/runtime/installer/platform/win32/Common",
                                   L"did not find com/tarvelink/runtime/installer/platform/win32/Common");
    if (!common) return false;
    jmethodID init = env->GetStaticMethodID(common, "initFromLauncher", "(Z)V");
    if (!init) {
        NativeLog::error(L"did not find initMethod");
        env->ExceptionClear();
        env->DeleteLocalRef(common);
        return false;
    }
    // The flag tells the Java side whether the helper natives are bound; a Java exception is
    // logged, but the call still counts as made.
    env->CallStaticVoidMethod(common, init, (jboolean)bound);
    reportJavaException(env, false);
    env->DeleteLocalRef(common);
    return true;
}

void bindPlatformNatives(JNIEnv* env) {
    // Runs only when the product check holds; otherwise no helper natives are bound.
    if (!isTarvelinkProduct()) return;
    NativeLog::log(L"load helper dll");
    HMODULE module = nullptr;
    if (nativesModuleSource) {
        module = nativesModuleSource();
        // Without a module from the source there is nothing to bind.
        if (!module) return;
    } else {
        module = GetModuleHandleW(nullptr);
        NativeLog::log(L"helper dll (in-module) %p", module);
    }
    auto registerNatives = (RegisterNativesFn)(void*)GetProcAddress(module, "registerNatives");
    if (!registerNatives) {
        NativeLog::error(L"did not find register natives in helper dll");
        return;
    }
    // initFromLauncher runs with true before the natives are registered; if it cannot be called,
    // registration is skipped.
    if (!callInitFromLauncher(env, true)) return;
    if (!registerNatives(env, module, NativeLog::error)) {
        NativeLog::error(L"registering helper dll failed");
        // After a failed registration the Java side is told again, now that the natives are not
        // bound.
        callInitFromLauncher(env, false);
    }
}

void setExternalExecutable(JNIEnv* env) {
    jclass winDel = findClassOrLog(env, "com/zolta/runtime/util/WinDel", L"did not find WinDel class");
    if (!winDel) return;
    jfieldID field = env->GetStaticFieldID(winDel, "externalExecutable", "Ljava/lang/String;");
    if (!field) {
        NativeLog::error(L"did not find WinDel field");
        env->ExceptionClear();
    } else {
        // 32768 wide characters hold the longest extended-length path; GetModuleFileNameW returns
        // the buffer size when it truncates, so n >= size counts as failure.
        std::vector<wchar_t> module(32768);
        DWORD n = GetModuleFileNameW(nullptr, module.data(), (DWORD)module.size());
        if (n == 0 || n >= module.size()) {
            NativeLog::error(L"could not get module name for WinDel");
        } else if (jstring path = env->NewString((const jchar*)module.data(), (jsize)n)) {
            env->SetStaticObjectField(winDel, field, path);
            env->DeleteLocalRef(path);
        } else {
            NativeLog::error(L"could not create string for WinDel");
            env->ExceptionClear();
        }
    }
    env->DeleteLocalRef(winDel);
}

void setModuleNameProperty(JNIEnv* env) {
    jclass system = findClassOrLog(env, "java/lang/System", L"could not get system class");
    if (!system) return;
    jmethodID setProperty =
        env->GetStaticMethodID(system, "setProperty", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
    if (!setProperty) {
        NativeLog::error(L"could not get method for module name init");
        env->ExceptionClear();
        env->DeleteLocalRef(system);
        return;
    }
    const std::wstring& path = launcherLongPath();
    jstring name = env->NewStringUTF("zolta.moduleName");
    // The value string is made only when the name string was; either may be null when the VM
    // cannot allocate it.
    jstring value = name ? env->NewString((const jchar*)path.c_str(), (jsize)path.size()) : nullptr;
    if (!name || !value) {
        NativeLog::error(L"could not create string for init module name");
        env->ExceptionClear();
    } else {
        NativeLog::log(L"setting zolta.moduleName to %s", path.c_str());
        jobject previous = env->CallStaticObjectMethod(system, setProperty, name, value);
        reportJavaException(env, false);
        // setProperty returns the property's previous value, or null when there was none.
        if (previous) env->DeleteLocalRef(previous);
    }
    if (name) env->DeleteLocalRef(name);
    if (value) env->DeleteLocalRef(value);
    env->DeleteLocalRef(system);
}

[[noreturn]] void internalError(const char* step) {
    // %S writes the narrow `step` into the wide log text.
    NativeLog::error(L"%S failed in JavaVMLauncher", step);
    fatalMessageWithTextA(MessageId::InternalError, step);
}

// The value of the last VM option that starts with `name` ("-Djava.class.path="), empty when none does.
std::string vmOptionValue(const JavaVMInitArgs& initArguments, std::string_view name) {
    std::string value;
    for (jint i = 0; i < initArguments.nOptions; ++i) {
        const std::string_view option = initArguments.options[i].optionString;
        // The last matching option wins: with -Djava.class.path=a.jar followed by
        // -Djava.class.path=b.jar, the result is b.jar.
        if (option.starts_with(name)) value = option.substr(name.size());
    }
    return value;
}

// Says where the class was looked for: a missing tvkruntime.jar is the usual cause.
void logMainClassSearched(const std::string& className, const JavaVMInitArgs& initArguments) {
    std::string where = "the class path \"" + vmOptionValue(initArguments, "-Djava.class.path=") + "\"";
    const std::string modulePath = vmOptionValue(initArguments, "--module-path=");
    if (!modulePath.empty()) where += " or the module path \"" + modulePath + "\"";
    NativeLog::error(L"main class %S not found on %S", className.c_str(), where.c_str());
}

bool callMainClass(JNIEnv* env, const LaunchRequest& request) {
    // The main class follows the same product check as bindPlatformNatives.
    std::string className =
        isTarvelinkProduct() ? "com/tarvelink/runtime/launcher/WinLauncher" : "com/zolta/runtime/WinLauncher";
    NativeLog::log(L"main class: %S", className.c_str());
    jclass mainClass = env->FindClass(className.c_str());
    if (!mainClass) {
        NativeLog::error(L"could not find main class");
        // Logs the class path and module path the VM was given, so the log shows where the class
        // was missing from.
        logMainClassSearched(className, request.initArguments);
        fatalMessageWithText(MessageId::MainClassNotLoaded);
    }
    jmethodID main = env->GetStaticMethodID(mainClass, "main", "([Ljava/lang/String;)V");
    if (!main) {
        NativeLog::error(L"could not find main method");
        fatalMessageWithText(MessageId::MainMethodNotFound);
    }
    ArgumentList arguments = mainArguments(request.arguments);
    NativeLog::log(L"param count: %d", (int)arguments.size());
    jclass stringClass = env->FindClass("java/lang/String");
    // One String element per argument from mainArguments, filled below; a failure here ends in
    // internalError.
    jobjectArray array = stringClass ? env->NewObjectArray((jsize)arguments.size(), stringClass, nullptr) : nullptr;
    if (!array) internalError("paramArray");
    for (size_t i = 0; i < arguments.size(); ++i) {
        jstring text = env->NewString((const jchar*)arguments[i].c_str(), (jsize)arguments[i].size());
        if (!text) internalError("jstr");
        env->SetObjectArrayElement(array, (jsize)i, text);
        // Each local reference is released at once, so a long argument list does not pile them up
        // on this thread.
        env->DeleteLocalRef(text);
        NativeLog::log(L"param %d: %s", (int)i, arguments[i].c_str());
    }
    NativeLog::log(L"calling main");
    env->CallStaticVoidMethod(mainClass, main, array);
    NativeLog::log(L"main returned");
    // True when main returned without an exception; otherwise the exception is logged and its
    // stack trace printed.
    return reportJavaException(env, true);
}

DWORD WINAPI runJvm(void* parameter) {
    LaunchRequest& request = *(LaunchRequest*)parameter;
    NativeLog::log(L"Creating JVM");
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    CreateJavaVMEntry create = createJavaVMEntry();
    // Without a create entry, or when creation fails, the thread ends with 0, which
    // launchJavaProgram returns as false.
    if (!create || create((void**)&vm, (void**)&env, &request.initArguments) != 0) {
        NativeLog::error(L"could not initialize JVM");
        return 0;
    }
    // Stored before vmCreated with release order; attachJvmThread loads both with acquire, so a
    // thread that sees vmCreated also sees the VM.
    createdVm.store(vm, std::memory_order_release);
    NativeLog::log(L"JVM created");
    if (request.showSplash) showOrCloseSplash(request.splashArgument);
    vmCreated.store(true, std::memory_order_release);
    // The setup steps run in this order before main; each one logs its own failures, and none of
    // them stops the launch.
    if (launchState().installerLauncher) bindNativeLogger(env);
    if (getConfigInt(ConfigId::SplashScreen) != 0) passSplashSettings(env);
    bindPlatformNatives(env);
    if (launchState().installerLauncher) setExternalExecutable(env);
    setModuleNameProperty(env);
    if (!callMainClass(env, request)) {
        NativeLog::error(L"could not call main");
        return 0;
    }
    if (request.destroyAfterMain) {
        NativeLog::log(L"dest JVM");
        // DestroyJavaVM waits until this is the last non-daemon thread, so the launch ends only
        // when the program's other non-daemon threads have finished.
        vm->DestroyJavaVM();
    }
    NativeLog::log(L"launch done");
    return 1;
}

}  // namespace

void setLaunchSemaphoreName(const std::string& name) { semaphoreName = name; }

void setNativesModuleSource(NativesModuleSource source) { nativesModuleSource = source; }

bool launchJavaProgram(const ArgumentList& arguments, bool destroyAfterMain, bool showSplash, int splashArgument) {
    NativeLog::log(L"launching program");
    std::vector<std::string> properties = launcherSystemProperties(semaphoreName);
    // The request, the options and their strings live as long as the process.
    auto* request = new LaunchRequest{arguments, {}, destroyAfterMain, showSplash, splashArgument};
    // The options are built from the request's own copy of the arguments, which outlives this
    // call.
    request->initArguments = buildVmInitArgs(properties, request->arguments);
    std::vector<std::string> options;
    // The option strings are copied so that stackSizeFromOptions can read the stack size from
    // them.
    for (jint i = 0; i < request->initArguments.nOptions; ++i)
        options.push_back(request->initArguments.options[i].optionString);
    uint32_t stackSize = stackSizeFromOptions(options);
    NativeLog::log(L"used stack size %u", (unsigned)stackSize);
    // A size of 0 gives the default stack; any other size is reserved rather than committed.
    OwnedHandle thread(CreateThread(nullptr, stackSize, runJvm, request,
                                    stackSize ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0, nullptr));
    // If no thread can be created, the VM runs on the calling thread with that thread's stack.
    if (!thread) return runJvm(request) != 0;
    WaitForSingleObject(thread.get(), INFINITE);
    DWORD exitCode = 0;
    GetExitCodeThread(thread.get(), &exitCode);
    // The thread's exit code is the 1 or 0 that runJvm returned.
    return exitCode != 0;
}

JNIEnv* attachJvmThread() {
    JavaVM* vm = createdVm.load(std::memory_order_acquire);
    // Null until the VM exists and the splash step is done.
    if (!vmCreated.load(std::memory_order_acquire) || !vm) return nullptr;
    JNIEnv* env = nullptr;
    // Attached as a daemon, so this thread does not keep DestroyJavaVM waiting.
    if (vm->AttachCurrentThreadAsDaemon((void**)&env, nullptr) != 0) return nullptr;
    return env;
}

bool reportJavaException(JNIEnv* env, bool printStackTrace) {
    // True when no exception is pending; otherwise the exception is logged and cleared, and false
    // is returned.
    if (!env->ExceptionCheck()) return true;
    NativeLog::error(L"an exception occurred");
    jthrowable exception = env->ExceptionOccurred();
    env->ExceptionClear();
    // Object's toString: the exception is no String, and a checking VM refuses String's method on it.
    jclass objectClass = env->FindClass("java/lang/Object");
    jmethodID toString = objectClass ? env->GetMethodID(objectClass, "toString", "()Ljava/lang/String;") : nullptr;
    if (exception && toString) {
        // toString runs with the exception cleared; anything it throws is cleared below.
        if (auto text = (jstring)env->CallObjectMethod(exception, toString)) {
            const jsize length = env->GetStringLength(text);
            // Without characters the VM is out of memory, with that error pending; it is cleared below.
            if (OwnedStringChars chars{env, text})
                NativeLog::error(L"%s", std::wstring((const wchar_t*)chars.get(), (size_t)length).c_str());
            env->DeleteLocalRef(text);
        }
    }
    env->ExceptionClear();
    if (printStackTrace && exception) {
        // Rethrown so that ExceptionDescribe can print its stack trace; ExceptionDescribe also
        // clears it.
        env->Throw(exception);
        env->ExceptionDescribe();
    }
    env->ExceptionClear();
    if (objectClass) env->DeleteLocalRef(objectClass);
    if (exception) env->DeleteLocalRef(exception);
    return false;
}
