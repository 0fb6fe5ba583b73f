// The JVM search over Java homes built from the stand-in launcher and JVM libraries, and over the
// registry keys that each case creates in the Wine prefix and removes again.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <tuple>

#include "appended_block.h"
#include "java_probe.h"
#include "java_registry.h"
#include "jvm_cache.h"
#include "jvm_search.h"
#include "launch_state.h"
#include "launcher_path.h"
#include "launcher_temp_dir.h"
#include "location_files.h"
#include "native_log.h"
#include "non_working_java.h"
#include "own_log.h"
#include "process_environment.h"
#include "refused_runtimes.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// Lowers ASCII letters only and leaves other bytes alone; the expectations use it because the
// search reports executable paths in lower case.
std::string lowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return text;
}

// Each search resumes after the inserted text, so a replacement that contains `from` is not
// scanned again.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

::testing::AssertionResult appearInOrder(const std::string& text, const std::vector<std::string>& parts) {
    // The position moves past each match, so the parts must appear in the given order without
    // overlapping. A part listed twice needs two occurrences.
    size_t at = 0;
    for (const std::string& part : parts) {
        size_t found = text.find(part, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "\"" << part << "\" is missing, or out of order, in:\n" << text;
        at = found + part.size();
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult appearNowhere(const std::string& text, const std::vector<std::string>& parts) {
    // Fails on the first part found anywhere in the text, whatever its position.
    for (const std::string& part : parts)
        if (text.find(part) != std::string::npos)
            return ::testing::AssertionFailure() << "\"" << part << "\" should not appear in:\n" << text;
    return ::testing::AssertionSuccess();
}

// Keys and values a case writes; all of them go when the case ends. A key path's first missing
// ancestor is removed with everything below it.
class RegistryScratch {
public:
    // Copying is forbidden because the destructor deletes everything recorded; two copies would
    // clear the same keys twice.
    RegistryScratch() = default;
    RegistryScratch(const RegistryScratch&) = delete;
    RegistryScratch& operator=(const RegistryScratch&) = delete;
    // Runs even when an ASSERT ended the case early, so keys and values never outlive it.
    ~RegistryScratch() { clear(); }

    // Wide calls throughout: the 8-bit ones of Wine refuse key paths longer than MAX_PATH.
    void createKey(HKEY root, const std::string& path) {
        // Walks each prefix ending at a backslash. For "SOFTWARE\JavaSoft\JRE\17" it opens
        // "SOFTWARE", then "SOFTWARE\JavaSoft", and so on. The first prefix that does not open is
        // recorded as a tree to delete, and the walk stops there, since everything below it will
        // be newly created. When end is npos, substr yields the whole path.
        for (size_t end = path.find('\\');; end = path.find('\\', end + 1)) {
            std::string prefix = path.substr(0, end);
            HKEY key = nullptr;
            if (RegOpenKeyExW(root, widen(prefix).c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
                RegCloseKey(key);
            } else {
                trees.emplace_back(root, prefix);
                break;
            }
            // Stops after the full path itself has been checked and found present.
            if (end == std::string::npos) break;
        }
        HKEY key = nullptr;
        // ASSERT_EQ here leaves only this helper; setText checks its own write after the call.
        ASSERT_EQ(RegCreateKeyExW(root, widen(path).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS)
            << path;
        RegCloseKey(key);
    }

    // A REG_SZ value, stored with its terminator or, as another program may have written it, without.
    void setText(HKEY root, const std::string& path, const std::string& name, const std::string& text,
                 bool terminated = true) {
        // Creates the key first, so any ancestors that this call brings into being are recorded
        // for removal.
        createKey(root, path);
        // Recorded before the write, so clear() also removes a value whose write reported failure.
        values.emplace_back(root, path, name);
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(root, widen(path).c_str(), 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
        // The system adds the terminator a writer left out when the byte after the text is a NUL.
        std::string data = text + (terminated ? '\0' : '#');
        LONG status = RegSetValueExA(key, name.c_str(), 0, REG_SZ, (const BYTE*)data.data(),
                                     (DWORD)(terminated ? data.size() : text.size()));
        RegCloseKey(key);
        ASSERT_EQ(status, ERROR_SUCCESS);
    }

    // Deletes values first, then trees in reverse order of recording. A tree recorded later can
    // lie below one recorded earlier, and it goes first. After clear() the scratch is empty and
    // can be filled again, which the layOut helper relies on.
    void clear() {
        for (const auto& [root, path, name] : values) {
            HKEY key = nullptr;
            // A value whose key has already gone is skipped.
            if (RegOpenKeyExW(root, widen(path).c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) continue;
            RegDeleteValueA(key, name.c_str());
            RegCloseKey(key);
        }
        for (auto tree = trees.rbegin(); tree != trees.rend(); ++tree) {
            RegDeleteTreeW(tree->first, widen(tree->second).c_str());
            RegDeleteKeyW(tree->first, widen(tree->second).c_str());
        }
        values.clear();
        trees.clear();
    }

private:
    // For each createKey call that found an ancestor missing, the root and the path of the first
    // missing prefix.
    std::vector<std::pair<HKEY, std::string>> trees;
    // The root, key path and value name of each setText call.
    std::vector<std::tuple<HKEY, std::string, std::string>> values;
};

// Ends in a backslash so that callers can append "JRE\17" and similar subkeys directly.
constexpr char kJavaSoft[] = "SOFTWARE\\JavaSoft\\";

// Cases of this suite that run at the same time in other processes would find each other's registry
// runtimes; they take turns.
class RegistryTurn {
public:
    RegistryTurn() = default;
    RegistryTurn(const RegistryTurn&) = delete;
    RegistryTurn& operator=(const RegistryTurn&) = delete;
    ~RegistryTurn() { give(); }
    // The named mutex is shared by every process that uses this name. Waiting 180000 ms bounds the
    // wait at three minutes. WAIT_ABANDONED also hands over ownership, so a process that died
    // during its turn does not block the next one.
    bool take() {
        mutex = CreateMutexW(nullptr, FALSE, L"Local\\tvk_jvm_search_registry");
        DWORD waited = mutex ? WaitForSingleObject(mutex, 180000) : WAIT_FAILED;
        held = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
        return held;
    }
    // Releases only if owned and closes the handle in any case. Calling it twice is harmless,
    // which matters because both TearDown and the destructor call it.
    void give() {
        if (held) ReleaseMutex(mutex);
        held = false;
        if (mutex) CloseHandle(mutex);
        mutex = nullptr;
    }

private:
    HANDLE mutex = nullptr;
    bool held = false;
};

// Picks the JVM library copied into a home; the cases expect homes built with X86 to fail to load.
enum class Jvm { X64, X86 };

// SetUp clears all four, so the machine's own settings never reach the search. The last two are
// tried even after an empty sequence, as the fixedVariablesAfterTheSequence case expects.
constexpr const char* kSearchVariables[] = {"JAVA_HOME", "JDK_HOME", "ZOLTA_JAVA_HOME", "TARVELINK_JAVA_HOME"};

// Each case gets a folder of its own beside the test program, so that relative entries reach it from
// the launcher's directory; the application directory (entry 10003) is that folder. Everything a case
// changes in the process (configuration, launch state, environment, loaded libraries) and in the
// prefix (registry keys, version cache entries) is put back when it ends.
class JvmSearch : public ::testing::Test {
protected:
    // The turn is taken before anything else, so no registry or cache work overlaps another
    // process's case. Configuration, launch state, temporary directory and PATH are saved before
    // this case changes them.
    void SetUp() override {
        ASSERT_TRUE(turn.take()) << "another case kept the registry for three minutes";
        launchState().logRequested = true;
        savedConfig = launcherConfig();
        savedInstaller = launchState().installerLauncher;
        savedTempDir = launcherTempDir();
        savedPath = currentPath();
        // Clearing goes through setVariable, so TearDown restores each variable's value from
        // before the case.
        for (const char* name : kSearchVariables) setVariable(name, std::nullopt);

        // Wine reuses process ids, and the stand-in java.exe keeps its write time when copied, so a
        // version cache entry an earlier run left under the same folder name would answer for this case.
        static int cases = 0;
        // The process id plus a per-process counter gives each case a fresh folder name within one
        // run.
        folder = "jvms_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++cases);
        root = binDir() / folder;
        std::error_code ignored;
        // Removes a folder left behind by an earlier run that crashed before its TearDown.
        fs::remove_all(root, ignored);
        fs::create_directories(root);
        // Built from the wide path, so characters outside the code page still reach the 8-bit text
        // the search uses.
        abs = narrow(root.wstring());
        deleteCacheEntries();
        // Cases run as an installer launch unless they set otherwise. The application directory is
        // the case folder, which is where the location-file cases place ".tarvelink".
        launchState().installerLauncher = true;
        launcherConfig().insert_or_assign(ConfigId::ApplicationDirectory, abs);
    }

    // Runs in reverse of SetUp. Libraries are freed before their folder is removed. Cache entries
    // are deleted while abs is still known. Variables, PATH, configuration and state are restored.
    // The turn is given up last, so the next case starts only after the registry is clean.
    void TearDown() override {
        for (HMODULE module : modules) FreeLibrary(module);
        registry.clear();
        deleteCacheEntries();
        // A saved nullopt deletes the variable again, because it was unset before the case.
        for (const auto& [name, value] : savedVariables)
            SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr);
        setPath(savedPath);
        launcherConfig() = savedConfig;
        launchState().installerLauncher = savedInstaller;
        launcherTempDir() = savedTempDir;
        std::error_code ignored;
        fs::remove_all(root, ignored);
        turn.give();
    }

    // Only the first change of a variable records its old value, so repeated changes still restore
    // the value it had before the case.
    void setVariable(const std::string& name, const std::optional<std::string>& value) {
        if (!savedVariables.count(name)) {
            std::optional<std::string> old;
            // With no buffer the call returns the size including the terminator, and 0 when the
            // variable is unset. The second call returns the length without the terminator, so
            // resize drops the trailing NUL.
            DWORD size = GetEnvironmentVariableA(name.c_str(), nullptr, 0);
            if (size > 0) {
                std::string text(size, '\0');
                text.resize(GetEnvironmentVariableA(name.c_str(), text.data(), size));
                old = text;
            }
            savedVariables[name] = old;
        }
        SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr);
    }

    // insert_or_assign replaces any earlier value of the entry within the same case.
    void setConfig(int id, const std::string& value) { launcherConfig().insert_or_assign(id, value); }

    // A Java home in the case's folder: the stand-in launcher as bin\java.exe, printing `printed` as its
    // version (nothing when empty; `settings` adds lines of its own), and a JVM library in bin\server.
    // Returns the home's path.
    std::string makeHome(const std::string& name, const std::string& printed, Jvm jvm = Jvm::X64,
                         const std::string& settings = "") {
        makeStandinJavaHome(root / name, printed, jvm == Jvm::X64 ? "x64" : "x86", settings);
        // Returns the home with the case's absolute prefix and a backslash, the form the registry
        // values and variables are given.
        return abs + "\\" + name;
    }

    // The java executable of a home in the form the search reports it.
    std::string exeOf(const std::string& home) { return lowerCase(abs + "\\" + home + "\\bin\\java.exe"); }

    // Placeholders: {case} is the folder relative to the launcher's directory, {abs} and {lowabs}
    // its absolute path as created and lower-cased, and {fwd} the absolute path with forward
    // slashes. {bin} and {lowbin} are the launcher's directory, which the cases join directly to
    // {case}. {path} is PATH as it was before the case.
    std::string expand(std::string text) {
        std::string forward = abs;
        std::replace(forward.begin(), forward.end(), '\\', '/');
        replaceAll(text, "{case}", folder);
        replaceAll(text, "{abs}", abs);
        replaceAll(text, "{lowabs}", lowerCase(abs));
        replaceAll(text, "{fwd}", forward);
        replaceAll(text, "{bin}", launcherDirectory());
        replaceAll(text, "{lowbin}", lowerCase(launcherDirectory()));
        replaceAll(text, "{path}", narrow(savedPath));
        return text;
    }

    // Expands every text of a list, for the logged and absent lists of the parameterised cases.
    std::vector<std::string> expand(const std::vector<std::string>& texts) {
        std::vector<std::string> expanded;
        for (const std::string& text : texts) expanded.push_back(expand(text));
        return expanded;
    }

    // A located runtime, registered as the locate dialog does: its path as chosen, slashes for backslashes.
    void registerLocated(HKEY root, const std::string& home) {
        // The located key carries no values. Its name alone, the cache key of the java executable
        // path, registers the runtime.
        registry.createKey(root, kLocatedJvmsKey + jvmCacheKey(abs + "\\" + home + "\\bin\\java.exe"));
    }

    // Remembers the log's length first, so `log` holds only what this search wrote. A loaded
    // module is kept so TearDown can free it.
    JvmSearchResult search() {
        size_t mark = logText().size();
        JvmSearchResult result = findJvm();
        if (result.module) modules.push_back(result.module);
        log = logSince(mark);
        return result;
    }

    // Runs this case again in a child process, where the process-wide list of runtimes that failed to
    // load starts empty. True in the child, which then runs the case's body; the parent checks the
    // child's outcome.
    bool inOwnProcess() { return testing_support::inOwnProcess([&] { turn.give(); }); }

    RegistryScratch registry;
    fs::path root;
    std::string folder;  // the case's folder, relative to the launcher's directory
    std::string abs;     // its absolute path, as created
    std::string log;     // what the last search() logged
    // PATH as it was at the start, restored in TearDown and used for {path}.
    std::wstring savedPath;

private:
    // Removes the version-cache subkeys whose names start with the case folder's cache key and a
    // '/', meaning entries for homes below the folder. Names are collected first and deleted after
    // the enumeration ends, so deleting never shifts the indices being enumerated. A name longer
    // than the 1024-character buffer ends the enumeration.
    void deleteCacheEntries() {
        const std::string prefix = jvmCacheKey(lowerCase(abs)) + "/";
        HKEY cache = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kJvmCacheKey, 0, KEY_READ, &cache) != ERROR_SUCCESS) return;
        std::vector<std::string> ours;
        char name[1024];
        for (DWORD index = 0;; ++index) {
            DWORD length = sizeof name;
            if (RegEnumKeyExA(cache, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            // rfind with position 0 matches only at the start, so this is a prefix test.
            if (std::string(name, length).rfind(prefix, 0) == 0) ours.emplace_back(name, length);
        }
        RegCloseKey(cache);
        for (const std::string& entry : ours) RegDeleteKeyA(HKEY_CURRENT_USER, (kJvmCacheKey + entry).c_str());
    }

    RegistryTurn turn;
    LauncherConfig savedConfig;
    bool savedInstaller = false;
    std::string savedTempDir;
    std::map<std::string, std::optional<std::string>> savedVariables;
    std::vector<HMODULE> modules;
};

// The ASSERT leaves only this helper, so a caller's later checks still run and report on a missing
// module.
void expectLoaded(const JvmSearchResult& result) {
    ASSERT_NE(result.module, nullptr);
    EXPECT_NE(GetProcAddress(result.module, "JNI_CreateJavaVM"), nullptr);
}

// Gives each instantiation the case's own name; the names must stay unique and made of letters,
// digits and underscores.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// --- Location files ---

TEST(JvmSearchLocationFile, FirstLineOfAnyLengthIsReadWithoutItsLineEnd) {
    fs::path dir = freshDir("jvm_search_location_" + std::to_string(GetCurrentProcessId()));
    const std::string longLine(10000, 'x');
    // Each row holds a file name, its content (no file is written for nullopt) and the line
    // expected back (nullopt when the read must fail). An empty first line still reads
    // successfully, as "", while an empty file fails. The 10000-character line shows the first
    // line has no length limit.
    const std::tuple<const char*, std::optional<std::string>, std::optional<std::string>> cases[] = {
        {"crlf", "C:\\jdk\r\nsecond\r\n", "C:\\jdk"},
        {"lf", "C:\\jdk\nsecond", "C:\\jdk"},
        {"noLineEnd", "C:\\jdk", "C:\\jdk"},
        {"severalReturns", "C:\\jdk\r\r\n", "C:\\jdk"},
        {"emptyFirstLine", "\r\nC:\\jdk\r\n", ""},
        {"longLine", longLine + "\r\nsecond", longLine},
        {"longLineAtTheEnd", longLine, longLine},
        {"emptyFile", "", std::nullopt},
        {"missingFile", std::nullopt, std::nullopt},
    };
    for (const auto& [name, content, line] : cases) {
        SCOPED_TRACE(name);
        fs::path file = dir / name;
        if (content) writeFile(file, *content);
        // The "before" value shows that a failed read leaves the output untouched.
        std::string read = "before";
        EXPECT_EQ(readLocationFile(narrow(file.wstring()), read), line.has_value());
        EXPECT_EQ(read, line.value_or("before"));
    }
    std::string read;
    // A folder of that name is refused like a missing file.
    EXPECT_FALSE(readLocationFile(narrow(dir.wstring()), read)) << "a folder is no file";
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

// --- The frame of the search ---

TEST_F(JvmSearch, RuntimeBesideTheLauncherIsFoundFirst) {
    // The registry and JAVA_HOME homes both print a newer version than the runtime's 17.0.2. The
    // search still stops at the first entry of the sequence that loads, so order in the sequence
    // wins over version.
    makeHome("runtime", "17.0.2");
    std::string registryHome = makeHome("registry", "21.0.1");
    registry.setText(HKEY_LOCAL_MACHINE, std::string(kJavaSoft) + "JRE\\21", "JavaHome", registryHome);
    setVariable("JAVA_HOME", makeHome("javahome", "21.0.1"));
    setConfig(ConfigId::JvmSearchSequence, expand("R.\\{case}\\runtime;Y;EJAVA_HOME;EJDK_HOME;"));

    JvmSearchResult result = search();
    expectLoaded(result);
    EXPECT_EQ(result.kind, JvmLocationKind::Directory);
    // The location is reported as written in the sequence, relative form included.
    EXPECT_EQ(result.location, expand(".\\{case}\\runtime"));
    EXPECT_EQ(result.javaExe, exeOf("runtime"));
    EXPECT_EQ(result.version, "17.0.2");
    // The bounds line shows both bounds empty because this case sets neither.
    EXPECT_TRUE(appearInOrder(log, {"] Searching for a JVM\r\n", "] MinVersion: , MaxVersion: \r\n",
                                    expand("] Testing location .\\{case}\\runtime (type R)\r\n"),
                                    "] Trying to load JVM-DLL from " + exeOf("runtime") + "\r\n"}));
    EXPECT_TRUE(appearNowhere(log, {"(type Y)", "checkJavaExe (" + registryHome, "(type E)"}));
}

// The packed jars of a runtime the search finds are restored with its own unpack200 before its java
// executable is probed; the packs go.
TEST_F(JvmSearch, PackedJarsOfAFoundRuntimeAreRestoredBeforeTheProbe) {
    makeHome("runtime", "17.0.2");
    const fs::path home = root / "runtime";
    // The home carries its own unpack200, which the search runs from the home's bin.
    fs::copy_file(binDir() / "standin_unpack200.exe", home / "bin" / "unpack200.exe");
    fs::create_directories(home / "lib" / "ext");
    // The stand-in tool reads its packs through zlib, which passes a file that is no gzip stream as it is.
    writeFile(home / "lib" / "rt.jar.pack", "rt jar bytes");
    writeFile(home / "lib" / "ext" / "x.jar.pack", "x jar bytes");
    setConfig(ConfigId::JvmSearchSequence, expand("R.\\{case}\\runtime"));

    JvmSearchResult result = search();
    expectLoaded(result);
    EXPECT_EQ(result.javaExe, exeOf("runtime"));
    EXPECT_EQ(readFile(home / "lib" / "rt.jar"), "rt jar bytes");
    EXPECT_EQ(readFile(home / "lib" / "ext" / "x.jar"), "x jar bytes");
    EXPECT_FALSE(fs::exists(home / "lib" / "rt.jar.pack"));
    EXPECT_FALSE(fs::exists(home / "lib" / "ext" / "x.jar.pack"));
    const std::string lib = lowerCase(abs) + "\\runtime\\lib\\";
    // Builds the expected command line of one pack: -r, then the pack and the jar, each quoted
    // with its lower-cased path.
    auto unpacked = [&](const std::string& jar) {
        return "] unpack200 command line: -r \"" + lib + jar + ".pack\" \"" + lib + jar + "\"\r\n";
    };
    // The base jar is handled before the ext folder, and each pack is unpacked before the next is
    // checked. All unpacking ends before the java executable is probed.
    std::vector<std::string> order = {expand("] Testing location .\\{case}\\runtime (type R)\r\n"),
                                      "] checking " + lib + "rt.jar\r\n", "] Unpacking JRE\r\n", unpacked("rt.jar"),
                                      "] unpack done\r\n", "] checking " + lib + "ext\\x.jar\r\n",
                                      unpacked("ext\\x.jar"), "] unpack done\r\n", "] Unpacking JRE done\r\n",
                                      "] checkJavaExe (" + exeOf("runtime")};
    EXPECT_TRUE(appearInOrder(log, order));
}

// A search that finds nothing records every place it looked at with the reason it refused it, in the
// order searched, for the log of the start that then ends; the next search starts a new record.
TEST_F(JvmSearch, RefusedPlacesAreRecordedWithTheirReasons) {
    // Each home is refused for a different reason. "silent" exits with 1 and prints nothing.
    // "nothing" is never created, and its executable is still recorded by path.
    makeHome("old", "16.0.2");
    makeHome("new", "22");
    makeHome("early", "21-ea");
    makeHome("silent", "", Jvm::X64, "exit=1\n");
    makeHome("x86", "17.0.2", Jvm::X86);
    setConfig(ConfigId::MinJavaVersion, "17");
    setConfig(ConfigId::MaxJavaVersion, "21");
    // Absolute directories only: the fallback pass would take a relative one whatever its version.
    setConfig(ConfigId::JvmSearchSequence,
              expand("R{abs}\\old;R{abs}\\new;R{abs}\\early;R{abs}\\silent;R{abs}\\nothing;A{abs}\\x86;EJAVA_HOME;S;Y"));

    JvmSearchResult result = search();
    EXPECT_EQ(result.module, nullptr);
    std::vector<std::pair<std::string, std::string>> recorded;
    // The record lists each place searched and its reason in search order; the fixed variables
    // follow the sequence's own entries.
    for (const RefusedRuntime& refused : refusedRuntimes()) recorded.emplace_back(refused.place, refused.reason);
    // JAVA_HOME is "not set" because SetUp cleared it. The S entry yields a single record for
    // PATH, and the Y entry a single record for the registry and the located runtimes together.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {exeOf("old"), "found 16.0.2, below 17"},
        {exeOf("new"), "found 22, above 21"},
        {exeOf("early"), "found 21-ea, a pre-release"},
        {exeOf("silent"), "no version reported"},
        {exeOf("nothing"), "not found"},
        {exeOf("x86"), "its JVM library did not load"},
        {"JAVA_HOME", "not set"},
        {"PATH", "no java.exe in its folders"},
        {"the Windows Java registry and the located runtimes", "none usable"},
        {"ZOLTA_JAVA_HOME", "not set"},
        {"TARVELINK_JAVA_HOME", "not set"},
    };
    EXPECT_EQ(recorded, expected);

    // logRefusedRuntimes writes the accepted bounds first, then one "Searched" line per recorded
    // place, all read from the record above.
    const size_t mark = logText().size();
    logRefusedRuntimes();
    EXPECT_TRUE(appearInOrder(logSince(mark), {"] Java versions accepted: minimum 17, maximum 21\r\n",
                                               "] Searched " + exeOf("old") + ": found 16.0.2, below 17\r\n",
                                               "] Searched JAVA_HOME: not set\r\n",
                                               "] Searched TARVELINK_JAVA_HOME: not set\r\n"}));

    // A second search with only EJDK_HOME shows the record starts over: its first entry is
    // JDK_HOME, not the first place of the search before.
    setConfig(ConfigId::JvmSearchSequence, "EJDK_HOME");
    search();
    ASSERT_FALSE(refusedRuntimes().empty());
    EXPECT_EQ(refusedRuntimes().front().place, "JDK_HOME");
}

// With a JDK required, a home without lib\tools.jar is refused for that; the fallback pass records a
// directory it tried before only once.
TEST_F(JvmSearch, RefusedHomeWithoutToolsIsRecordedOnce) {
    // The home has no lib\tools.jar. Its relative entry is looked at by both the main and the
    // fallback pass, yet it is recorded once, under the lower-cased home path rather than its
    // executable.
    makeHome("runtime", "17.0.2");
    setConfig(ConfigId::JdkRequired, "1");
    setConfig(ConfigId::JvmSearchSequence, expand("R.\\{case}\\runtime"));
    search();
    size_t found = 0;
    for (const RefusedRuntime& refused : refusedRuntimes())
        if (refused.place == lowerCase(abs) + "\\runtime") {
            ++found;
            EXPECT_EQ(refused.reason, "no lib\\tools.jar, and a JDK is required");
        }
    EXPECT_EQ(found, 1u);
}

// The sequence and location may hold placeholders. `minimum` is entry MinJavaVersion, and `loaded`
// tells whether the runtime folder must end up loaded.
struct FallbackCase {
    const char* name;
    const char* sequence;
    const char* minimum;
    const char* printed;   // the version the runtime folder's java.exe prints
    const char* settings;  // further stand-in settings
    bool loaded;
    const char* location;
    std::vector<std::string> logged;  // in this order
    std::vector<std::string> absent;
};

void PrintTo(const FallbackCase& c, std::ostream* out) { *out << c.name; }

class FallbackPass : public JvmSearch, public ::testing::WithParamInterface<FallbackCase> {};

// A directory whose runtime the main pass refused is loaded anyway by the fallback pass when its entry
// is relative, or a B entry; nothing found leaves kind 0.
TEST_P(FallbackPass, TakesRelativeAndBEntriesWhateverTheirVersion) {
    // JAVA_HOME holds an 11.0.3 home, below the minimum of most cases, so it is refused as well
    // and only the fallback pass can load anything.
    const FallbackCase& c = GetParam();
    makeHome("runtime", c.printed, Jvm::X64, c.settings);
    setVariable("JAVA_HOME", makeHome("javahome", "11.0.3"));
    setConfig(ConfigId::MinJavaVersion, c.minimum);
    setConfig(ConfigId::JvmSearchSequence, expand(c.sequence));

    JvmSearchResult result = search();
    if (c.loaded) {
        expectLoaded(result);
        EXPECT_EQ(result.kind, JvmLocationKind::Directory);
        EXPECT_EQ(result.javaExe, exeOf("runtime"));
        EXPECT_EQ(result.version, c.printed);
    } else {
        // With nothing loaded, kind is None and the executable and version come back empty.
        EXPECT_EQ(result.module, nullptr);
        EXPECT_EQ(result.kind, JvmLocationKind::None);
        EXPECT_EQ(result.javaExe, "");
        EXPECT_EQ(result.version, "");
    }
    EXPECT_EQ(result.location, expand(c.location));
    EXPECT_TRUE(appearInOrder(log, expand(c.logged)));
    EXPECT_TRUE(appearNowhere(log, expand(c.absent)));
}

// Cases: a relative R entry below the minimum is loaded by the fallback pass, while absolute A and
// R entries are not. An absolute B entry and relative A and B entries are loaded. A runtime that
// prints no version is loaded by the fallback pass. A missing folder leaves it nothing, and a
// lower-case entry letter is passed over in both passes.
INSTANTIATE_TEST_SUITE_P(
    JvmSearch, FallbackPass,
    ::testing::Values(
        FallbackCase{"relativeBelowTheMinimum", "R.\\{case}\\runtime;Y;EJAVA_HOME;EJDK_HOME;", "17", "11.0.2", "",
                     true, ".\\{case}\\runtime",
                     {"] Testing location .\\{case}\\runtime (type R)\r\n", "] checkJavaExe returning 0\r\n",
                      "] Testing location  (type Y)\r\n", "] Testing location JAVA_HOME (type E)\r\n",
                      "] Testing location JDK_HOME (type E)\r\n", "] Testing relative location .\\{case}\\runtime\r\n",
                      "] {lowabs}\\runtime\\bin\\java.exe exists\r\n"},
                     {"checking app id", "Search sequence finished"}},
        FallbackCase{"absoluteA", "A{abs}\\runtime", "17", "11.0.2", "", false, "",
                     {"] Testing location {abs}\\runtime (type A)\r\n", "] checkJavaExe returning 0\r\n",
                      "] Search sequence finished\r\n"},
                     {"Testing relative location"}},
        FallbackCase{"absoluteR", "R{abs}\\runtime", "17", "11.0.2", "", false, "",
                     {"] Testing location {abs}\\runtime (type R)\r\n", "] checkJavaExe returning 0\r\n",
                      "] Search sequence finished\r\n"},
                     {"Testing relative location"}},
        FallbackCase{"absoluteB", "B{abs}\\runtime", "17", "11.0.2", "", true, "{abs}\\runtime",
                     {"] Testing location {abs}\\runtime (type B)\r\n", "] checkJavaExe returning 0\r\n",
                      "] Testing relative location {abs}\\runtime\r\n"},
                     {}},
        FallbackCase{"relativeA", "A.\\{case}\\runtime", "17", "11.0.2", "", true, ".\\{case}\\runtime",
                     {"] Testing relative location .\\{case}\\runtime\r\n"}, {}},
        FallbackCase{"relativeB", "B.\\{case}\\runtime", "17", "11.0.2", "", true, ".\\{case}\\runtime",
                     {"] Testing relative location .\\{case}\\runtime\r\n"}, {}},
        FallbackCase{"noVersionAnswer", "R.\\{case}\\runtime", "", "", "exit=1\n", true, ".\\{case}\\runtime",
                     {"] couldn't get version\r\n", "] Testing relative location .\\{case}\\runtime\r\n"}, {}},
        FallbackCase{"noJavaExe", "R.\\{case}\\nothing", "", "17.0.2", "", false, "",
                     {"] Testing relative location .\\{case}\\nothing\r\n", "] Search sequence finished\r\n"},
                     {"\\java.exe exists"}},
        // Entry letters are upper case; others are passed over in both passes.
        FallbackCase{"lowerCaseLetter", "r.\\{case}\\runtime", "", "17.0.2", "", false, "",
                     {"] Testing location .\\{case}\\runtime (type r)\r\n", "] Search sequence finished\r\n"},
                     {"checkJavaExe (", "Testing relative location"}}),
    caseName<FallbackCase>);

// `homes` lists the homes to build; `home` names the one whose executable and version the result
// must report, even when nothing loaded.
struct EntryCase {
    const char* name;
    const char* sequence;
    std::map<std::string, std::string> variables;
    std::vector<std::tuple<std::string, std::string, Jvm>> homes;  // name, printed version, library
    bool loaded;
    JvmLocationKind kind;
    const char* location;
    const char* home;  // whose java.exe and version are reported
    std::vector<std::string> logged;
};

void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.name; }

class EntryTypes : public JvmSearch, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(EntryTypes, ReportTheirKindAndLocationText) {
    const EntryCase& c = GetParam();
    std::string version;
    // The expected version is the one printed by the home named in `home`.
    for (const auto& [name, printed, jvm] : c.homes) {
        makeHome(name, printed, jvm);
        if (name == c.home) version = printed;
    }
    // Variable values are expanded, so {path} puts the PATH from before the case after the new
    // folder.
    for (const auto& [name, value] : c.variables) setVariable(name, expand(value));
    setConfig(ConfigId::JvmSearchSequence, expand(c.sequence));

    JvmSearchResult result = search();
    if (c.loaded) expectLoaded(result);
    else EXPECT_EQ(result.module, nullptr);
    EXPECT_EQ(result.kind, c.kind);
    EXPECT_EQ(result.location, expand(c.location));
    EXPECT_EQ(result.javaExe, exeOf(c.home));
    EXPECT_EQ(result.version, version);
    EXPECT_TRUE(appearInOrder(log, expand(c.logged)));
}

// Cases: a JAVA_HOME with forward slashes is probed with backslashes. The text after S is only a
// label; the home is found through PATH. A launcher variable expands to the launcher's directory.
// Empty entries are skipped and an unset variable is tested and passed over. An empty sequence
// still tries the fixed variables. When both 32-bit homes fail to load, the later one is reported.
INSTANTIATE_TEST_SUITE_P(
    JvmSearch, EntryTypes,
    ::testing::Values(
        EntryCase{"variableWithForwardSlashes", "EJAVA_HOME", {{"JAVA_HOME", "{fwd}/jdk"}},
                  {{"jdk", "17.0.2", Jvm::X64}}, true, JvmLocationKind::EnvironmentVariable, "JAVA_HOME", "jdk",
                  {"] checkJavaExe ({abs}\\jdk\\bin\\java.exe, [out], 0, 0, 0)\r\n"}},
        EntryCase{"searchPath", "Sthe search path", {{"PATH", "{abs}\\onpath\\bin;{path}"}},
                  {{"onpath", "17.0.2", Jvm::X64}}, true, JvmLocationKind::SearchPath, "the search path", "onpath",
                  {"] Testing location the search path (type S)\r\n", "] checkJavaExe ({abs}\\onpath\\bin\\java.exe"}},
        EntryCase{"launcherVariable", "A${launcher:sys.launcherDirectory}{case}\\jdk", {},
                  {{"jdk", "17.0.2", Jvm::X64}}, true, JvmLocationKind::Directory, "{bin}{case}\\jdk", "jdk",
                  {"] Testing location {bin}{case}\\jdk (type A)\r\n"}},
        EntryCase{"emptyEntriesAndAnUnsetVariable", ";;ETVK_UNSET_JAVA_HOME;;EJDK_HOME;", {{"JDK_HOME", "{abs}\\jdk"}},
                  {{"jdk", "17.0.2", Jvm::X64}}, true, JvmLocationKind::EnvironmentVariable, "JDK_HOME", "jdk",
                  {"] Testing location TVK_UNSET_JAVA_HOME (type E)\r\n", "] Testing location JDK_HOME (type E)\r\n"}},
        EntryCase{"fixedVariablesAfterTheSequence", "",
                  {{"ZOLTA_JAVA_HOME", "{abs}\\missing"}, {"TARVELINK_JAVA_HOME", "{abs}\\jdk"}},
                  {{"jdk", "17.0.2", Jvm::X64}}, true, JvmLocationKind::EnvironmentVariable, "TARVELINK_JAVA_HOME",
                  "jdk",
                  {"] Search sequence finished\r\n", "] checkJavaExe ({abs}\\missing\\bin\\java.exe",
                   "] checkJavaExe ({abs}\\jdk\\bin\\java.exe"}},
        // 32-bit libraries do not load: the last candidate that passed is reported, not the first.
        EntryCase{"lastPassedIsReported", "A{abs}\\first;EJAVA_HOME;EJDK_HOME",
                  {{"JAVA_HOME", "{abs}\\second"}, {"JDK_HOME", "{abs}\\missing"}},
                  {{"first", "17.0.2", Jvm::X86}, {"second", "11.0.2", Jvm::X86}}, false,
                  JvmLocationKind::EnvironmentVariable, "JAVA_HOME", "second",
                  {"] Trying to load JVM-DLL from {lowabs}\\first\\bin\\java.exe\r\n",
                   "] Trying to load JVM-DLL from {lowabs}\\second\\bin\\java.exe\r\n",
                   "] Search sequence finished\r\n"}}),
    caseName<EntryCase>);

// Which of the three location files a case writes.
enum class LocationFile { Preferred, TemporaryInstaller, ApplicationInstaller };

// `installer` sets the launch state's installer flag; `content` is written to the chosen file
// after expansion.
struct LocationCase {
    const char* name;
    LocationFile file;
    bool installer;
    const char* content;
    const char* located;   // version printed by the home "loc"; none when empty
    const char* sequence;  // version printed by the home "seq" of the sequence "R.\...\seq"
    const char* used;      // the home that is loaded
    const char* location;
    std::vector<std::string> logged;
    std::vector<std::string> absent;
};

void PrintTo(const LocationCase& c, std::ostream* out) { *out << c.name; }

class LocationFiles : public JvmSearch, public ::testing::WithParamInterface<LocationCase> {};

// The minimum is 17 throughout: "seq" at 11.0.2 is refused by the main pass, and only the fallback
// pass would take it.
TEST_P(LocationFiles, AreReadAroundTheSequence) {
    const LocationCase& c = GetParam();
    if (*c.located) makeHome("loc", c.located);
    makeHome("seq", c.sequence);
    // The installer flag decides which files are read and when, as the cases show.
    launchState().installerLauncher = c.installer;
    // The temporary installer file lives in this directory, which is also restored in TearDown.
    launcherTempDir() = abs + "\\temp";
    setConfig(ConfigId::MinJavaVersion, "17");
    setConfig(ConfigId::JvmSearchSequence, expand("R.\\{case}\\seq"));
    // The temporary installer file goes in the temp folder. The preferred and application
    // installer files go in ".tarvelink" inside the application directory, which SetUp set to the
    // case folder.
    fs::path file = c.file == LocationFile::TemporaryInstaller ? root / "temp" / "inst_jre.cfg"
                    : c.file == LocationFile::Preferred       ? root / ".tarvelink" / "pref_jre.cfg"
                                                              : root / ".tarvelink" / "inst_jre.cfg";
    fs::create_directories(file.parent_path());
    writeFile(file, expand(c.content));

    JvmSearchResult result = search();
    expectLoaded(result);
    EXPECT_EQ(result.kind, JvmLocationKind::Directory);
    EXPECT_EQ(result.javaExe, exeOf(c.used));
    // The expected version comes from whichever home the case names as used.
    EXPECT_EQ(result.version, std::string(c.used) == "loc" ? c.located : c.sequence);
    EXPECT_EQ(result.location, expand(c.location));
    EXPECT_TRUE(appearInOrder(log, expand(c.logged)));
    EXPECT_TRUE(appearNowhere(log, expand(c.absent)));
}

// Cases: the preferred file's first line is used before the sequence, and a pre-release there is
// allowed. A relative line is reported as written. An empty first line names the launcher's
// directory, which holds no runtime here, so the sequence runs. The temporary installer file is
// read only for an installer launch and refuses a pre-release. The application installer file is
// read after the main pass fails but before the fallback pass.
INSTANTIATE_TEST_SUITE_P(
    JvmSearch, LocationFiles,
    ::testing::Values(
        LocationCase{"preferredBeforeTheSequence", LocationFile::Preferred, true, "{abs}\\loc\r\nignored\r\n",
                     "17.0.5", "17.0.2", "loc", "{abs}\\loc",
                     {"] Has preferred location {abs}\\loc\r\n", "] Using preferred location\r\n"},
                     {"Testing location"}},
        LocationCase{"preferredAllowsPreRelease", LocationFile::Preferred, true, "{abs}\\loc", "21-ea", "17.0.2",
                     "loc", "{abs}\\loc", {"] Using preferred location\r\n"}, {}},
        LocationCase{"preferredRelative", LocationFile::Preferred, true, ".\\{case}\\loc\n", "17.0.5", "17.0.2",
                     "loc", ".\\{case}\\loc", {"] Has preferred location .\\{case}\\loc\r\n"}, {}},
        // An empty line names the launcher's own directory, which holds no runtime here.
        LocationCase{"preferredEmptyLine", LocationFile::Preferred, true, "\r\n{abs}\\loc\r\n", "17.0.5", "17.0.2",
                     "seq", ".\\{case}\\seq",
                     {"] Has preferred location \r\n", "] checkJavaExe ({lowbin}bin\\java.exe, [out], 1, 0, 1)\r\n",
                      "] Testing location .\\{case}\\seq (type R)\r\n"},
                     {"Using preferred location"}},
        LocationCase{"temporaryInstallerBeforeTheSequence", LocationFile::TemporaryInstaller, true, "{abs}\\loc",
                     "17.0.5", "17.0.2", "loc", "{abs}\\loc",
                     {"] Has installer location {abs}\\loc\r\n", "] Using preferred location\r\n"},
                     {"Testing location"}},
        LocationCase{"temporaryInstallerRefusesPreRelease", LocationFile::TemporaryInstaller, true, "{abs}\\loc",
                     "21-ea", "17.0.2", "seq", ".\\{case}\\seq",
                     {"] Has installer location {abs}\\loc\r\n", "] beta vm not allowed\r\n",
                      "] Testing location .\\{case}\\seq (type R)\r\n"},
                     {"Using preferred location"}},
        LocationCase{"temporaryInstallerNotForTheUninstaller", LocationFile::TemporaryInstaller, false,
                     "{abs}\\loc", "17.0.5", "17.0.2", "seq", ".\\{case}\\seq", {}, {"Has installer location"}},
        LocationCase{"applicationInstallerBeforeTheFallbackPass", LocationFile::ApplicationInstaller, false,
                     "{abs}\\loc", "17.0.5", "11.0.2", "loc", "{abs}\\loc",
                     {"] Testing location .\\{case}\\seq (type R)\r\n", "] Has installer location {abs}\\loc\r\n",
                      "] Using installer location\r\n"},
                     {"Testing relative location"}},
        LocationCase{"applicationInstallerOnlyWhenTheSequenceFailed", LocationFile::ApplicationInstaller, true,
                     "{abs}\\loc", "17.0.5", "17.0.2", "seq", ".\\{case}\\seq", {}, {"Has installer location"}}),
    caseName<LocationCase>);

// --- The Windows Java registry ---

struct JavaSoftCase {
    // Each case picks its homes, registry values and maximum; `found` names the home expected from
    // findJavaSoftRuntime.
    const char* name;
    const char* maximum;
    std::vector<std::pair<std::string, std::string>> homes;  // name, printed version
    // Below SOFTWARE\JavaSoft: key, value name, text, stored with its terminator
    std::vector<std::tuple<std::string, std::string, std::string, bool>> values;
    const char* found;  // the home found; none when empty
};

void PrintTo(const JavaSoftCase& c, std::ostream* out) { *out << c.name; }

class JavaSoftRegistry : public JvmSearch, public ::testing::WithParamInterface<JavaSoftCase> {};

TEST_P(JavaSoftRegistry, ChoosesTheRuntimeByCurrentVersionThenBySubkeys) {
    // Both outputs start as "before", which shows the call leaves them alone when it finds
    // nothing.
    const JavaSoftCase& c = GetParam();
    std::string version;
    for (const auto& [name, printed] : c.homes) {
        makeHome(name, printed);
        if (name == c.found) version = printed;
    }
    for (const auto& [key, name, text, terminated] : c.values)
        registry.setText(HKEY_LOCAL_MACHINE, kJavaSoft + key, name, expand(text), terminated);
    setConfig(ConfigId::MaxJavaVersion, c.maximum);
    // The bounds are read after the maximum is set, so the case's maximum takes part in the
    // choice.
    const VersionBounds bounds = readVersionBounds();

    std::string javaExe = "before", found = "before";
    EXPECT_EQ(findJavaSoftRuntime(javaExe, found, bounds), *c.found != '\0');
    EXPECT_EQ(javaExe, *c.found ? exeOf(c.found) : "before");
    EXPECT_EQ(found, *c.found ? version : "before");
}

// "17." followed by 97 zeros is exactly 100 characters, and kVersion101 is one longer. The cases
// show that an unterminated CurrentVersion of 100 characters is still read, while one of 101 is
// not, so the search goes on to the JRE. kLongestKeyName has 255 characters, the longest key name
// the registry allows.
const std::string kVersion100 = "17." + std::string(97, '0');
const std::string kVersion101 = kVersion100 + "0";
const std::string kLongestKeyName = "9" + std::string(254, '0');

// Cases: a newer JDK CurrentVersion beats the JRE, and equal ones go to the JRE. The
// CurrentVersion text is judged against the bounds, not the printed version. Without a
// CurrentVersion the JRE key's own JavaHome is used. Subkeys are tried in descending text order
// ("9" before "17" before "11.0.2" before "1.8"), and JRE subkeys before JDK subkeys. The older
// key name is also read. A home that does not exist finds nothing.
INSTANTIATE_TEST_SUITE_P(
    JvmSearch, JavaSoftRegistry,
    ::testing::Values(
        JavaSoftCase{"newerJdkCurrentVersion", "",
                     {{"jdk17", "17.0.2"}, {"jre11", "11.0.2"}},
                     {{"JDK", "CurrentVersion", "17", true},
                      {"JDK\\17", "JavaHome", "{abs}\\jdk17", true},
                      {"JRE", "CurrentVersion", "11", true},
                      {"JRE\\11", "JavaHome", "{abs}\\jre11", true}},
                     "jdk17"},
        JavaSoftCase{"equalCurrentVersionsGoToTheJre", "",
                     {{"jdk11", "11.0.2"}, {"jre11", "11.0.2"}},
                     {{"JDK", "CurrentVersion", "11", true},
                      {"JDK\\11", "JavaHome", "{abs}\\jdk11", true},
                      {"JRE", "CurrentVersion", "11", true},
                      {"JRE\\11", "JavaHome", "{abs}\\jre11", true}},
                     "jre11"},
        // The JDK's runtime itself would do (it prints 17.0.1); its CurrentVersion is out of range.
        JavaSoftCase{"currentVersionOutOfRange", "17",
                     {{"jdk21", "17.0.1"}, {"jre11", "11.0.2"}},
                     {{"JDK", "CurrentVersion", "21", true},
                      {"JDK\\21", "JavaHome", "{abs}\\jdk21", true},
                      {"JRE", "CurrentVersion", "11", true},
                      {"JRE\\11", "JavaHome", "{abs}\\jre11", true}},
                     "jre11"},
        JavaSoftCase{"noCurrentVersionUsesTheJreKeyItself", "",
                     {{"jre", "1.8.0_181"}},
                     {{"JRE", "JavaHome", "{abs}\\jre", true}},
                     "jre"},
        JavaSoftCase{"currentVersionFillingItsBufferUnterminated", "",
                     {{"jdkLong", "17.0.2"}, {"jre11", "11.0.2"}},
                     {{"JDK", "CurrentVersion", kVersion100, false},
                      {"JDK\\" + kVersion100, "JavaHome", "{abs}\\jdkLong", true},
                      {"JRE", "CurrentVersion", "11", true},
                      {"JRE\\11", "JavaHome", "{abs}\\jre11", true}},
                     "jdkLong"},
        JavaSoftCase{"currentVersionTooLongIsUnreadable", "",
                     {{"jdkLong", "17.0.2"}, {"jre11", "11.0.2"}},
                     {{"JDK", "CurrentVersion", kVersion101, false},
                      {"JDK\\" + kVersion101, "JavaHome", "{abs}\\jdkLong", true},
                      {"JRE", "CurrentVersion", "11", true},
                      {"JRE\\11", "JavaHome", "{abs}\\jre11", true}},
                     "jre11"},
        JavaSoftCase{"javaHomeUnterminated", "",
                     {{"jre", "11.0.2"}},
                     {{"JRE\\11", "JavaHome", "{abs}\\jre", false}},
                     "jre"},
        JavaSoftCase{"jreSubkeysInDescendingTextOrder", "",
                     {{"v18", "1.8.0_181"}, {"v11", "11.0.2"}, {"v17", "17.0.2"}, {"v9", "9.0.4"}},
                     {{"JRE\\1.8", "JavaHome", "{abs}\\v18", true},
                      {"JRE\\11.0.2", "JavaHome", "{abs}\\v11", true},
                      {"JRE\\17", "JavaHome", "{abs}\\v17", true},
                      {"JRE\\9", "JavaHome", "{abs}\\v9", true}},
                     "v9"},
        JavaSoftCase{"longestSubkeyName", "",
                     {{"v18", "1.8.0_181"}, {"vLong", "9.0.4"}},
                     {{"JRE\\1.8", "JavaHome", "{abs}\\v18", true},
                      {"JRE\\" + kLongestKeyName, "JavaHome", "{abs}\\vLong", true}},
                     "vLong"},
        JavaSoftCase{"jreSubkeysBeforeJdkSubkeys", "",
                     {{"jdk21", "21.0.1"}, {"jre11", "11.0.2"}},
                     {{"JDK\\21", "JavaHome", "{abs}\\jdk21", true}, {"JRE\\11", "JavaHome", "{abs}\\jre11", true}},
                     "jre11"},
        JavaSoftCase{"olderKeyNames", "",
                     {{"jre8", "1.8.0_181"}},
                     {{"Java Runtime Environment", "CurrentVersion", "1.8", true},
                      {"Java Runtime Environment\\1.8", "JavaHome", "{abs}\\jre8", true}},
                     "jre8"},
        JavaSoftCase{"nothingUsable", "",
                     {},
                     {{"JRE", "CurrentVersion", "11", true}, {"JRE\\11", "JavaHome", "{abs}\\missing", true}},
                     ""}),
    caseName<JavaSoftCase>);

// `registered`, when set, creates the home "sun" under JRE\17; `user` and `machine` are located
// homes registered under each root.
struct LocatedCase {
    const char* name;
    bool bundledOnly;  // entry 165
    const char* registered;  // version of the JavaSoft runtime "sun"; none when empty
    std::optional<std::pair<std::string, std::string>> user, machine;  // home, printed version
    const char* winner;  // "sun", the user's or the machine's home; none when empty
    std::vector<std::string> absent;
};

void PrintTo(const LocatedCase& c, std::ostream* out) { *out << c.name; }

class LocatedRuntimes : public JvmSearch, public ::testing::WithParamInterface<LocatedCase> {};

// Each expected version is kept by home name, so the winner's version can be checked.
TEST_P(LocatedRuntimes, AreWeighedAgainstTheRegistryByVersion) {
    const LocatedCase& c = GetParam();
    std::map<std::string, std::string> versions;
    if (*c.registered) {
        registry.setText(HKEY_LOCAL_MACHINE, std::string(kJavaSoft) + "JRE\\17", "JavaHome",
                         makeHome("sun", c.registered));
        versions["sun"] = c.registered;
    }
    // Builds one pair per root, so the user's and the machine's located homes are made and
    // registered the same way.
    for (const auto& [located, where] :
         {std::pair{c.user, HKEY_CURRENT_USER}, std::pair{c.machine, HKEY_LOCAL_MACHINE}}) {
        if (!located) continue;
        makeHome(located->first, located->second);
        registerLocated(where, located->first);
        versions[located->first] = located->second;
    }
    if (c.bundledOnly) setConfig(ConfigId::OnlyOwnRuntimes, "1");

    size_t mark = logText().size();
    std::string javaExe = "before", version = "before";
    // The bounds are empty, so no version limit applies and only the weighing between candidates
    // decides.
    EXPECT_EQ(findRegisteredJava(javaExe, version, {}), *c.winner != '\0');
    std::string logged = logSince(mark);
    if (*c.winner) {
        EXPECT_EQ(javaExe, exeOf(c.winner));
        EXPECT_EQ(version, versions[c.winner]);
    } else {
        EXPECT_EQ(javaExe, "before");
        EXPECT_EQ(version, "before");
    }
    // The registry runtime is announced only when entry 165 does not restrict the search to
    // bundled runtimes.
    if (*c.registered && !c.bundledOnly) {
        EXPECT_NE(logged.find("] found sun " + exeOf("sun") + " " + c.registered + "\r\n"), std::string::npos)
            << logged;
    }
    EXPECT_TRUE(appearNowhere(logged, expand(c.absent)));
}

// Cases: equal versions go to the located runtime; a newer registry or located runtime wins. A
// pre-release located runtime is admitted. Equal user and machine versions go to the machine, and
// a newer user version wins. With entry 165 only the home below tvk_jres is probed, even though it
// is older; without one, nothing is found.
INSTANTIATE_TEST_SUITE_P(
    JvmSearch, LocatedRuntimes,
    ::testing::Values(
        LocatedCase{"equalVersionsGoToTheLocated", false, "17.0.2", std::nullopt, {{"machine", "17.0.2"}}, "machine",
                    {}},
        LocatedCase{"newerRegistryWins", false, "17.0.2", std::nullopt, {{"machine", "17.0.1"}}, "sun", {}},
        LocatedCase{"newerLocatedWins", false, "17.0.1", {{"user", "17.0.2"}}, std::nullopt, "user", {}},
        LocatedCase{"preReleaseLocatedIsAdmitted", false, "17.0.2", std::nullopt, {{"machine", "21-ea"}}, "machine",
                    {}},
        LocatedCase{"equalRootsGoToTheMachine", false, "", {{"user", "17.0.2"}}, {{"machine", "17.0.2"}}, "machine",
                    {}},
        LocatedCase{"newerUserWins", false, "", {{"user", "17.0.3"}}, {{"machine", "17.0.2"}}, "user", {}},
        LocatedCase{"bundledOnly", true, "21.0.2", {{"tvk_jres\\user", "17.0.1"}}, {{"machine", "21.0.2"}},
                    "tvk_jres\\user", {"checkJavaExe ({abs}\\sun", "checkJavaExe ({abs}\\machine", "found sun"}},
        LocatedCase{"bundledOnlyFindsNothingElse", true, "21.0.2", std::nullopt, {{"machine", "21.0.2"}}, "",
                    {"checkJavaExe ("}}),
    caseName<LocatedCase>);

// Entry 165 also keeps the search from the JavaSoft keys when it runs the Y entry.
TEST_F(JvmSearch, BundledRuntimesOnlyLeaveTheJavaSoftKeysUnread) {
    // A newer JavaSoft runtime exists, yet entry 165 keeps Y from reading it.
    registry.setText(HKEY_LOCAL_MACHINE, std::string(kJavaSoft) + "JRE\\17", "JavaHome", makeHome("sun", "17.0.2"));
    makeHome("tvk_jres\\jdk", "11.0.2");
    registerLocated(HKEY_LOCAL_MACHINE, "tvk_jres\\jdk");
    setConfig(ConfigId::OnlyOwnRuntimes, "1");
    setConfig(ConfigId::JvmSearchSequence, "Y");

    JvmSearchResult result = search();
    expectLoaded(result);
    EXPECT_EQ(result.kind, JvmLocationKind::Registry);
    EXPECT_EQ(result.javaExe, exeOf("tvk_jres\\jdk"));
    // A result of kind Registry carries no location text.
    EXPECT_EQ(result.location, "");
    EXPECT_TRUE(appearInOrder(log, {"] found located " + exeOf("tvk_jres\\jdk") + " 11.0.2\r\n"}));
    EXPECT_TRUE(appearNowhere(log, {"found sun", expand("checkJavaExe ({abs}\\sun")}));
}

// Runtimes found by Y whose library does not load go on the non-working list, and Y asks again:
// the JRE subkeys come in descending text order, 9, 17, 11.0.2, 1.8; out-of-range ones not at all.
TEST_F(JvmSearch, RegistryRuntimesThatFailToLoadArePassedOver) {
    // In the parent this runs the case in a child and returns false. The body below runs only in
    // the child, whose non-working list starts empty.
    if (!inOwnProcess()) return;
    struct Subkey {
        const char* name;
        const char* printed;
        Jvm jvm;
    };
    // Only the 1.8 home has a 64-bit library; the other three fail to load.
    const Subkey subkeys[] = {{"1.8", "1.8.0_181", Jvm::X64}, {"11.0.2", "11.0.2", Jvm::X86},
                              {"17", "17.0.2", Jvm::X86},      {"9", "9.0.4", Jvm::X86}};
    // Clears the previous layout before writing a new one. The home prefix keeps each half's
    // folders, and their cache entries, apart.
    auto layOut = [&](const std::string& prefix) {
        registry.clear();
        for (const Subkey& s : subkeys)
            registry.setText(HKEY_LOCAL_MACHINE, std::string(kJavaSoft) + "JRE\\" + s.name, "JavaHome",
                             makeHome(prefix + s.name, s.printed, s.jvm));
    };
    setConfig(ConfigId::JvmSearchSequence, "Y");
    {
        SCOPED_TRACE("all in range");
        layOut("a");
        JvmSearchResult result = search();
        expectLoaded(result);
        EXPECT_EQ(result.kind, JvmLocationKind::Registry);
        EXPECT_EQ(result.javaExe, exeOf("a1.8"));
        EXPECT_EQ(result.version, "1.8.0_181");
        std::vector<std::string> order;
        // Expected sequence: 9, 17 and 11.0.2 are each tried and added to the non-working list,
        // then 1.8 is tried and loads.
        for (const char* name : {"a9", "a17", "a11.0.2"}) {
            order.push_back("] Trying to load JVM-DLL from " + exeOf(name) + "\r\n");
            order.push_back("] add non-working java " + exeOf(name) + "\r\n");
        }
        order.push_back("] Trying to load JVM-DLL from " + exeOf("a1.8") + "\r\n");
        EXPECT_TRUE(appearInOrder(log, order));
    }
    {
        SCOPED_TRACE("minimum 11");
        layOut("b");
        // With minimum 11, 9 and 1.8 are out of range and never probed. 17 and 11.0.2 fail, and
        // the result still reports 11.0.2, the last one tried, with kind Registry and no module.
        setConfig(ConfigId::MinJavaVersion, "11");
        JvmSearchResult result = search();
        EXPECT_EQ(result.module, nullptr);
        EXPECT_EQ(result.kind, JvmLocationKind::Registry);
        EXPECT_EQ(result.javaExe, exeOf("b11.0.2"));
        EXPECT_EQ(result.version, "11.0.2");
        EXPECT_TRUE(appearInOrder(log, {"] add non-working java " + exeOf("b17") + "\r\n",
                                        "] add non-working java " + exeOf("b11.0.2") + "\r\n",
                                        "] Search sequence finished\r\n"}));
        EXPECT_TRUE(appearNowhere(log, {expand("checkJavaExe ({abs}\\b9\\"), expand("checkJavaExe ({abs}\\b1.8\\")}));
    }
}

TEST_F(JvmSearch, RegistryStepGivesUpOnceTheNonWorkingListIsFull) {
    if (!inOwnProcess()) return;
    // Fills the non-working list with 48 entries first; each addition must succeed.
    for (int entry = 1; entry <= 48; ++entry)
        ASSERT_TRUE(addNonWorkingJava("c:\\gone" + std::to_string(entry) + "\\bin\\java.exe"));
    // Tried in the order 17, 11, 1.8; only 1.8 would load.
    const std::string jre = std::string(kJavaSoft) + "JRE\\";
    registry.setText(HKEY_LOCAL_MACHINE, jre + "17", "JavaHome", makeHome("v17", "17.0.2", Jvm::X86));
    registry.setText(HKEY_LOCAL_MACHINE, jre + "11", "JavaHome", makeHome("v11", "11.0.2", Jvm::X86));
    registry.setText(HKEY_LOCAL_MACHINE, jre + "1.8", "JavaHome", makeHome("v18", "1.8.0_181"));
    setConfig(ConfigId::JvmSearchSequence, "Y");

    // After v17 and v11 are added the step stops, so v18, which would load, is never tried.
    JvmSearchResult result = search();
    EXPECT_EQ(result.module, nullptr);
    EXPECT_EQ(result.kind, JvmLocationKind::Registry);
    EXPECT_EQ(result.javaExe, exeOf("v11"));
    EXPECT_TRUE(appearInOrder(log, {"] add non-working java " + exeOf("v17") + "\r\n",
                                    "] add non-working java " + exeOf("v11") + "\r\n",
                                    "] Search sequence finished\r\n"}));
    EXPECT_TRUE(appearNowhere(log, {"Trying to load JVM-DLL from " + exeOf("v18")}));
}

// --- Previous installations ---

struct InstallationsCase {
    const char* name;
    bool switchedOff;  // the uninstaller's empty entry 160
    std::optional<std::string> user, machine;  // the installations value under each root
    size_t paddedTo;                           // the user's value padded with ';' to this length, stored unterminated
    // Entry MinJavaVersion; empty for no minimum.
    const char* minimum;
    bool jdkRequired;   // entry 131: a home without lib\tools.jar has no java executable
    const char* found;  // the installation directory whose jre is used
    // Expected log lines in order; {value} stands for the value name.
    std::vector<std::string> logged;
};

void PrintTo(const InstallationsCase& c, std::ostream* out) { *out << c.name; }

class PreviousInstallations : public JvmSearch, public ::testing::WithParamInterface<InstallationsCase> {};

TEST_P(PreviousInstallations, AreSearchedUnderTheUserThenTheMachine) {
    const InstallationsCase& c = GetParam();
    // The process id makes the value name unique, so parallel runs never read each other's
    // installations.
    const std::string valueName = "allinstdirs_tvktest" + std::to_string(GetCurrentProcessId());
    // Two installation directories, each with a jre home, with different versions so a minimum can
    // tell them apart.
    makeHome("app\\jre", "17.0.2");
    makeHome("app2\\jre", "17.0.3");
    setConfig(ConfigId::InstallationsValueName, c.switchedOff ? "" : valueName);
    setConfig(ConfigId::MinJavaVersion, c.minimum);
    if (c.jdkRequired) setConfig(ConfigId::JdkRequired, "1");
    if (c.user) {
        std::string value = expand(*c.user);
        // Pads with ';' to the given length; a padded value is stored without its terminator.
        if (c.paddedTo) value.resize(c.paddedTo, ';');
        // Switched off, the value is stored under the same empty name the configuration then
        // holds, so a lookup by that name would reach it; the case still expects nothing to be
        // found.
        registry.setText(HKEY_CURRENT_USER, kInstallationsKey, c.switchedOff ? "" : valueName, value, !c.paddedTo);
    }
    if (c.machine) registry.setText(HKEY_LOCAL_MACHINE, kInstallationsKey, valueName, expand(*c.machine));

    JvmSearchResult result = search();
    if (*c.found) {
        expectLoaded(result);
        EXPECT_EQ(result.kind, JvmLocationKind::Registry);
        EXPECT_EQ(result.javaExe, exeOf(std::string(c.found) + "\\jre"));
    } else {
        EXPECT_EQ(result.module, nullptr);
        EXPECT_EQ(result.kind, JvmLocationKind::None);
    }
    std::vector<std::string> logged = expand(c.logged);
    // {value} is not one of expand's placeholders, so it is replaced here after the others.
    for (std::string& line : logged) replaceAll(line, "{value}", valueName);
    EXPECT_TRUE(appearInOrder(log, logged));
}

// Cases: the user's value lists a missing directory, an empty entry and then app. The missing
// directory is refused before app is found, and the machine's list is used when the user has none.
// A minimum of 17.0.3 refuses app's 17.0.2, and a required JDK refuses a jre without tools.jar. An
// unterminated value of 6000 characters is still read, while one of 6001 is not.
INSTANTIATE_TEST_SUITE_P(
    JvmSearch, PreviousInstallations,
    ::testing::Values(
        InstallationsCase{"user", false, "{abs}\\gone;;{abs}\\app", "{abs}\\app2", 0, "", false, "app",
                          {"] checking app id {value} (", "] found installations: {abs}\\gone;;{abs}\\app\r\n",
                           "] java version did not match in {abs}\\gone\\jre\r\n",
                           "] found JRE from previous installation (user) {lowabs}\\app\\jre\\bin\\java.exe\r\n"}},
        InstallationsCase{"machine", false, std::nullopt, "{abs}\\app2", 0, "", false, "app2",
                          {"] could not open installation node 2\r\n", "] found installations: {abs}\\app2\r\n",
                           "] found JRE from previous installation (machine) {lowabs}\\app2\\jre\\bin\\java.exe\r\n"}},
        InstallationsCase{"versionRefused", false, "{abs}\\app", std::nullopt, 0, "17.0.3", false, "",
                          {"] java version did not match in {abs}\\app\\jre\r\n",
                           "] could not open installation node 2\r\n", "] Search sequence finished\r\n"}},
        InstallationsCase{"jdkRequired", false, "{abs}\\app", std::nullopt, 0, "", true, "",
                          {"] did not find java in {abs}\\app\\jre\r\n", "] Search sequence finished\r\n"}},
        InstallationsCase{"switchedOff", true, "{abs}\\app", std::nullopt, 0, "", false, "",
                          {"] checking app id  (", "] checking app id  (", "] Search sequence finished\r\n"}},
        InstallationsCase{"valueFillingItsBufferUnterminated", false, "{abs}\\app", std::nullopt, 6000, "", false,
                          "app",
                          {"] found JRE from previous installation (user) "}},
        InstallationsCase{"valueTooLong", false, "{abs}\\app", std::nullopt, 6001, "", false, "",
                          {"] could not query value node 234\r\n", "] Search sequence finished\r\n"}}),
    caseName<InstallationsCase>);

}  // namespace
