// The stand-in JVM's tests, by the part of the VM they exercise: vm_creation_test.cpp, class_files_test.cpp,
// jni_table_test.cpp, caller_checks_test.cpp, launch_report_test.cpp and scenario_test.cpp. Here: the
// paths of the stand-in runtime, and the failures that end the process (in the probe, a child process).
#include "standin_jvm_test.h"

#include <string>

namespace testing_support {

fs::path standinDir() { return binDir().parent_path() / "standin"; }
std::string runtimeJar() { return narrow((standinDir() / "tvkruntime.jar").wstring()); }
std::string classesDir() { return narrow((binDir().parent_path() / "tests" / "java" / "classes").wstring()); }

std::wstring quoted(const std::string& text) { return L"\"" + widen(text) + L"\""; }

}  // namespace testing_support

using namespace testing_support;

namespace {

TEST(StandinJvmProcess, FailsLoudly) {
    fs::path dir = freshDir("standin_jvm_loud");
    writeFile(dir / "scenario.txt", "sleep=10\n");
    struct Case {
        const char* mode;
        std::string option;
        DWORD exitCode;
        const char* message;
    };
    const Case cases[] = {
        {"slot", "-Dx=1", 3, "JNIEnv function MonitorEnter (slot 217) is not implemented"},
        {"wrongclass", "-Dx=1", 3, "CallObjectMethodV: Wrong object class or methodID passed to JNI call"},
        {"main", "-Dstandin.scenario=" + narrow((dir / "scenario.txt").wstring()), 3, "unknown scenario instruction: sleep=10"},
        {"main", "-Dstandin.scenario=" + narrow((dir / "missing.txt").wstring()), 3, "cannot read the scenario"},
        {"main", "-splash:none", 10, "Unrecognized option: -splash:none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ProcessResult result = runProcess(binDir() / "standin_jvm_probe.exe",
                                          widen(c.mode) + L" " + quoted("-Djava.class.path=" + runtimeJar()) + L" " + quoted(c.option));
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

}  // namespace
