// The report of the stand-in VM: what main writes of the launch.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "standin_jvm_test.h"
#include "standin_report.h"

using namespace testing_support;

namespace {

// Holds what the thread that runs main needs: the class, the method, the String[] to pass, and the
// id the new thread gets. The test later checks that id against the report's main.thread entry.
struct MainRun {
    jclass cls;
    jmethodID main;
    jobjectArray arguments;
    DWORD thread;
};

// Calls main on a thread with a reserved stack of `stackSize` bytes, as the launcher does.
DWORD callMainOnThread(MainRun& run, SIZE_T stackSize, JavaVM* vm) {
    // Passed to the thread procedure by pointer. It lives in this frame, which outlasts the thread
    // because the function waits for the thread before returning.
    struct Call {
        MainRun* run;
        JavaVM* vm;
    } call{&run, vm};
    // The lambda captures nothing, so it converts to a thread procedure.
    // STACK_SIZE_PARAM_IS_A_RESERVATION makes stackSize the reserved size rather than the
    // committed one, and CreateThread writes the new thread's id into run.thread.
    HANDLE thread = CreateThread(nullptr, stackSize, [](void* p) -> DWORD {
        auto* c = static_cast<Call*>(p);
        void* env = nullptr;
        c->vm->AttachCurrentThread(&env, nullptr);
        static_cast<JNIEnv*>(env)->CallStaticVoidMethod(c->run->cls, c->run->main, c->run->arguments);
        // ExceptionCheck must be read before DetachCurrentThread. The exit code is all that leaves
        // the thread: 1 when main returned normally, 2 when an exception was pending.
        jboolean failed = static_cast<JNIEnv*>(env)->ExceptionCheck();
        c->vm->DetachCurrentThread();
        return failed ? 2 : 1;
    }, &call, STACK_SIZE_PARAM_IS_A_RESERVATION, &run.thread);
    // The infinite wait keeps `call` alive while the thread reads it. It also ensures that main
    // has finished writing the report before the test reads it.
    WaitForSingleObject(thread, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    return code;
}

TEST_F(StandinJvm, MainWritesWhatTheLauncherDid) {
    fs::path dir = freshDir("standin_jvm_main");
    fs::path reportPath = dir / "report.txt";
    // The list has a -Xss and an unknown -X option. The report must still list every option
    // unchanged and in this order.
    std::vector<std::string> options = {"-Djava.class.path=" + runtimeJar(), "-Dstandin.report=" + narrow(reportPath.wstring()),
                                        "-Dzolta.tempDir=C:\\temp\\x", "-Xss4m", "-Xunknown", "-Dzolta.isTarvelink=true"};
    ASSERT_EQ(start(options), JNI_OK);

    // Sets a static field before main runs. The report must show it as a quoted literal, with
    // backslashes doubled and the non-ASCII characters in UTF-8.
    jclass winDel = env->FindClass("com/zolta/runtime/util/WinDel");
    std::wstring executable = L"C:\\setup\\Gr\u00fc\u00dfe.exe";
    // NewString takes UTF-16 code units. On Windows wchar_t is 16 bits wide, so the units of the
    // wstring pass over one for one.
    jstring path = env->NewString(reinterpret_cast<const jchar*>(executable.c_str()), jsize(executable.size()));
    env->SetStaticObjectField(winDel, env->GetStaticFieldID(winDel, "externalExecutable", "Ljava/lang/String;"), path);

    jclass system = env->FindClass("java/lang/System");
    jmethodID setProperty = env->GetStaticMethodID(system, "setProperty", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
    // No value exists yet under this name, so setProperty returns the previous value, null.
    jobject old = env->CallStaticObjectMethod(system, setProperty, env->NewStringUTF("zolta.moduleName"), path);
    EXPECT_EQ(old, nullptr);

    jclass common = env->FindClass("com/tarvelink/runtime/installer/platform/win32/Common");
    // Called with true and then false; the report must keep both calls, in that order.
    env->CallStaticVoidMethod(common, env->GetStaticMethodID(common, "initFromLauncher", "(Z)V"), JNI_TRUE);
    env->CallStaticVoidMethod(common, env->GetStaticMethodID(common, "initFromLauncher", "(Z)V"), JNI_FALSE);

    jclass splash = env->FindClass("com/zolta/runtime/WinLauncher");
    jmethodID init = env->GetStaticMethodID(splash, "initAwtSplashConfig",
                                            "(ZZLjava/lang/String;IILjava/lang/String;IILjava/lang/String;IILjava/lang/String;II)V");
    // The arguments include a negative int, a null String and a string with quotes. The report
    // must show these as null and as \" escapes.
    env->CallStaticVoidMethod(splash, init, JNI_TRUE, JNI_FALSE, env->NewStringUTF("Loading"), jint(10), jint(-20),
                              env->NewStringUTF("1.0"), jint(1), jint(2), nullptr, jint(3), jint(4),
                              env->NewStringUTF("say \"hi\""), jint(5), jint(6));

    // The arguments include empty strings, a string with a space and a non-ASCII string. The
    // report must record each one as it is, the last in UTF-8.
    MainRun run{env->FindClass("com/tarvelink/runtime/launcher/WinLauncher"), nullptr,
                strings({L"true", L"com.example.App", L"", L"", L"false", L"setup.exe", L"two words", L"\u20ac"}), 0};
    run.main = env->GetStaticMethodID(run.cls, "main", "([Ljava/lang/String;)V");
    // 4 << 20 is 4194304 bytes, the same size as -Xss4m. An exit code of 1 means main returned
    // without an exception pending.
    EXPECT_EQ(callMainOnThread(run, 4 << 20, vm), 1u);

    Report report = readReport(reportPath);
    std::vector<std::string> expectedOptions = options;
    EXPECT_EQ(report.all("option"), expectedOptions);
    EXPECT_EQ(report.all("classpath"), std::vector<std::string>{runtimeJar()});
    EXPECT_EQ(report.all("main.class"), std::vector<std::string>{"com/tarvelink/runtime/launcher/WinLauncher"});
    EXPECT_EQ(report.all("arg"), (std::vector<std::string>{"true", "com.example.App", "", "", "false", "setup.exe",
                                                               "two words", "\xe2\x82\xac"}));
    // main.thread is the thread created by callMainOnThread. create.thread (checked next) is this
    // test's thread, which created the VM.
    EXPECT_EQ(report.all("main.thread"), std::vector<std::string>{std::to_string(run.thread)});
    EXPECT_EQ(report.all("main.stack"), std::vector<std::string>{std::to_string(4 << 20)});
    EXPECT_EQ(report.all("create.thread"), std::vector<std::string>{std::to_string(GetCurrentThreadId())});
    EXPECT_EQ(report.all("static"),
              std::vector<std::string>{"com/zolta/runtime/util/WinDel.externalExecutable=\"C:\\\\setup\\\\Gr\xc3\xbc\xc3\x9f" "e.exe\""});
    EXPECT_EQ(report.all("setProperty"), std::vector<std::string>{"zolta.moduleName=C:\\setup\\Gr\xc3\xbc\xc3\x9f" "e.exe"});
    EXPECT_EQ(report.all("call"),
              (std::vector<std::string>{
                  "com/tarvelink/runtime/installer/platform/win32/Common.initFromLauncher(true)",
                  "com/tarvelink/runtime/installer/platform/win32/Common.initFromLauncher(false)",
                  "com/zolta/runtime/WinLauncher.initAwtSplashConfig(true, false, \"Loading\", 10, -20, \"1.0\", 1, 2, "
                  "null, 3, 4, \"say \\\"hi\\\"\", 5, 6)"}));
    // Properties are checked by membership, not order, because the report may list other
    // properties around these.
    std::vector<std::string> properties = report.all("property");
    for (const char* expected : {"zolta.tempDir=C:\\temp\\x", "zolta.isTarvelink=true", "zolta.moduleName=C:\\setup\\Gr\xc3\xbc\xc3\x9f" "e.exe"}) {
        EXPECT_NE(std::find(properties.begin(), properties.end(), expected), properties.end()) << expected;
    }
    EXPECT_TRUE(report.all("main.exception").empty());
    // An empty unreleased.strings means every string's characters fetched during the launch were
    // released again.
    EXPECT_TRUE(report.all("unreleased.strings").empty());

    // The second setProperty returns the value before; the report follows later events.
    jobject before = env->CallStaticObjectMethod(system, setProperty, env->NewStringUTF("zolta.moduleName"), env->NewStringUTF("x"));
    ASSERT_NE(before, nullptr);
    // The previous value is the executable path, so its length equals the number of UTF-16 units
    // in `executable`.
    EXPECT_EQ(env->GetStringLength(static_cast<jstring>(before)), jsize(executable.size()));
    // The report keeps growing after main returns, so this second setProperty shows up as a second
    // entry.
    EXPECT_EQ(readReport(reportPath).all("setProperty").size(), 2u);
    destroy();
    // Destroying the VM adds destroyed=true to the report.
    EXPECT_EQ(readReport(reportPath).all("destroyed"), std::vector<std::string>{"true"});
}

}  // namespace
