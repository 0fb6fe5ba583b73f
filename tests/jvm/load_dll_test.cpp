// LoadDLL in a real process: given runtimes, the search, and the message for each kind of location.
#include <gtest/gtest.h>

#include <regex>

#include "test_support.h"

using namespace testing_support;

namespace {

class LoadDll : public ::testing::Test {
protected:
    void SetUp() override {
        dir = freshDir(std::string("loaddll_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        description = mkmedia::installerDefaults("Load Test");
        mkmedia::setConfig(description, ConfigId::JvmSearchSequence, "");  // no search steps unless a test sets some
    }
    void TearDown() override { removeJvmCacheEntriesUnder(dir); }

    // A runtime folder printing `version`, with the stand-in library `library` (x64, x86, noexport).
    fs::path runtime(const std::string& name, const std::string& version, const char* library) {
        return makeStandinJavaHome(dir / name, version, library);
    }

    // Runs the probe quietly; returns whether it loaded, with its standard error in `shown`.
    bool load(const std::wstring& steps, std::string& shown, const RunOptions& extra = {}) {
        std::string error;
        EXPECT_TRUE(mkmedia::writeSetupFile(binDir() / "load_probe.exe", description, dir / "probe.exe", error));
        ProcessResult r = runSetup(dir / "probe.exe", L"quiet " + steps, dir, extra);
        EXPECT_EQ(r.exitCode, 0u) << r.err;
        shown = r.err;
        return r.out.find("loaded 1") != std::string::npos;
    }

    std::string log() { return readLog(dir); }

    fs::path dir;
    mkmedia::MediaDescription description;
};

TEST_F(LoadDll, GivenDirectoryIsUsedWhateverItsVersion) {
    fs::path old = runtime("old", "17.0.9", "x64");
    std::string shown;
    EXPECT_TRUE(load(L"load " + old.wstring() + L" dir", shown)) << shown;
    EXPECT_NE(log().find("] Loading of JVM-DLL successful\r\n"), std::string::npos);
    // The same runtime named by its executable is judged by the minimum version (21).
    fs::remove(dir / "tvk_nlog_1.log");
    EXPECT_FALSE(load(L"load " + (old / "bin" / "java.exe").wstring() + L" exe", shown));
    EXPECT_NE(log().find("] ERROR: Provided JVM unusable\r\n"), std::string::npos);
    EXPECT_NE(shown.find("64-bit JDK or JRE"), std::string::npos) << shown;
}

// A launcher started without a console (any double-click start) leaves no probe output file behind.
TEST_F(LoadDll, ProbeWithoutAConsoleLeavesNoOutputFile) {
    fs::path home = runtime("home", "21.0.2", "x64");
    std::string shown;
    RunOptions options;
    options.withoutConsole = true;
    EXPECT_TRUE(load(L"load " + (home / "bin" / "java.exe").wstring() + L" exe", shown, options)) << shown;
    std::string text = log();
    EXPECT_NE(text.find("] got version from execution 21.0.2\r\n"), std::string::npos) << text;
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().filename().string().rfind("zta", 0), 0u) << entry.path();
}

struct KindCase {
    const char* name;
    const char* sequence;    // entry 128
    const char* variable;    // an environment variable naming the home, "registry" for the Windows Java registry, or nullptr
    const char* library;     // the home's JVM library
    const char* shownPart;   // what the message says
};

void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

class LoadDllKinds : public LoadDll, public ::testing::WithParamInterface<KindCase> {};

TEST_P(LoadDllKinds, FailureIsShownInTheWordsOfTheLocation) {
    const KindCase& c = GetParam();
    fs::path home = runtime("home", "21.0.2", c.library);
    std::string sequence = c.sequence;
    if (sequence.rfind("A", 0) == 0) sequence += home.string();
    mkmedia::setConfig(description, ConfigId::JvmSearchSequence, sequence);
    RunOptions options;
    // The Java registry is shared with the search tests, which take turns through this mutex.
    HANDLE registryTurn = CreateMutexW(nullptr, FALSE, L"Local\\tvk_jvm_search_registry");
    const bool registry = c.variable && std::string(c.variable) == "registry";
    const char* key = "SOFTWARE\\JavaSoft\\JRE\\21.0.2";
    if (registry) {
        WaitForSingleObject(registryTurn, INFINITE);
        HKEY jre = nullptr;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_WRITE, nullptr, &jre, nullptr);
        std::string javaHome = home.string();
        RegSetValueExA(jre, "JavaHome", 0, REG_SZ, (const BYTE*)javaHome.c_str(), (DWORD)javaHome.size() + 1);
        RegCloseKey(jre);
    } else if (c.variable) {
        options.environment[widen(c.variable)] = home.wstring();
    }
    std::string shown;
    EXPECT_FALSE(load(L"load -", shown, options));
    if (registry) {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, key);
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\JavaSoft\\JRE");  // only when nothing else is left in it
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\JavaSoft");
        ReleaseMutex(registryTurn);
    }
    CloseHandle(registryTurn);
    std::string part = c.shownPart;
    if (part == "HOME") part = home.string();
    EXPECT_NE(shown.find(part), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LoadDllKinds,
    ::testing::Values(
        KindCase{"nothing_found", "", nullptr, "x64", "No JVM could be found"},
        KindCase{"directory_32bit", "A", nullptr, "x86", "HOME"},
        KindCase{"directory_no_export", "A", nullptr, "noexport", "HOME"},
        KindCase{"variable_32bit", "ETVK_TEST_HOME;", "TVK_TEST_HOME", "x86", "The TVK_TEST_HOME environment variable"},
        KindCase{"registry_32bit", "Y;", "registry", "x86", "The JVM could not be started."}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

// An S entry looks in the absolute directories of PATH only (a quoted one too): a java.exe beside the
// setup file, in the current directory or behind a relative PATH entry is never started.
TEST_F(LoadDll, SearchPathEntryRunsNoJavaBesideTheSetupFile) {
    fs::path onPath = runtime("onpath", "21.0.2", "x64");
    fs::path current = dir / "current";
    fs::create_directories(current);
    const fs::path report = dir / "planted_report.txt";
    for (const fs::path& folder : {dir, current}) {
        fs::copy_file(binDir() / "standin_java.exe", folder / "java.exe");
        writeFile(folder / "standin.txt",
                  "stderr=openjdk version \"21.0.2\" 2024-01-16\nreport=" + report.string() + "\n");
    }
    mkmedia::setConfig(description, ConfigId::JvmSearchSequence, "Sthe search path");
    RunOptions options;
    options.workingDirectory = current;
    options.environment[L"PATH"] = L".;" + dir.wstring() + L"\\missing;\"" + (onPath / "bin").wstring() + L"\";" +
                                   widen(getenv("PATH") ? getenv("PATH") : "");
    std::string shown;
    EXPECT_TRUE(load(L"load -", shown, options)) << shown;
    EXPECT_FALSE(fs::exists(report)) << readFile(report);
    std::string text = log();
    std::string found = (onPath / "bin" / "java.exe").string();
    for (char& c : found) c = (char)tolower((unsigned char)c);
    EXPECT_NE(text.find("] Trying to load JVM-DLL from " + found + "\r\n"), std::string::npos) << text;
}

TEST_F(LoadDll, SearchLoadsTheFirstUsableRuntime) {
    fs::path broken = runtime("broken", "21.0.1", "x86");
    fs::path good = runtime("good", "21.0.2", "x64");
    std::string sequence = "A";
    sequence.append(broken.string()).append(";A").append(good.string()).append(";");
    mkmedia::setConfig(description, ConfigId::JvmSearchSequence, sequence);
    std::string shown;
    EXPECT_TRUE(load(L"load -", shown)) << shown;
    std::string text = log();
    EXPECT_NE(text.find("Failed with error code "), std::string::npos) << "the 32-bit library was tried first";
    EXPECT_NE(text.find("] Loading of JVM-DLL successful\r\n"), std::string::npos);
}

// With the DLL search restricted, as the launcher starts, a runtime's jli.dll takes its dependencies
// from its own folder and the restricted directories only: a library of that name beside the launcher
// (the download folder), in the current directory or on PATH is never loaded for it. ucrtbase.dll is
// loaded the same way; under Wine every process already holds Wine's own one, which a load by that
// name returns, so a runtime's copy cannot be shown.
TEST_F(LoadDll, JliTakesNoDependencyFromTheLauncherFolderCurrentDirectoryOrPath) {
    const fs::path standin = binDir().parent_path() / "standin";
    const fs::path home = runtime("jli", "21.0.2", "x64"), bin = home / "bin";
    fs::copy_file(standin / "dependent" / "dependent.dll", bin / "jli.dll");
    const fs::path current = dir / "current", onPath = dir / "onpath";
    for (const fs::path& folder : {dir, current, onPath}) {
        fs::create_directories(folder);
        fs::copy_file(standin / "planted" / "planted.dll", folder / "planted.dll");
    }
    RunOptions options;
    options.workingDirectory = current;
    options.environment[L"PATH"] = onPath.wstring() + L";" + _wgetenv(L"PATH");
    const std::wstring steps = L"restrict load " + (bin / "java.exe").wstring() + L" exe expand @args.txt";
    std::string shown;
    EXPECT_TRUE(load(steps, shown, options)) << shown;
    for (const fs::path& folder : {dir, current, onPath}) EXPECT_FALSE(fs::exists(folder / "planted.dll.loaded")) << folder;
    std::regex refused(R"(\] ERROR: did not find [^\r]*\\jli\\bin\\jli\.dll\r\n)");
    EXPECT_TRUE(std::regex_search(log(), refused)) << log();

    // The dependency beside it is found.
    fs::copy_file(standin / "planted" / "planted.dll", bin / "planted.dll");
    EXPECT_TRUE(load(steps, shown, options)) << shown;
    EXPECT_TRUE(fs::exists(bin / "planted.dll.loaded"));
}

}  // namespace
