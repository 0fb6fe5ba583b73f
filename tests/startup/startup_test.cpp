// Whole setup files started as a user starts them: checked, extracted, the included runtime unpacked
// or an installed one found, and the Java installer started on the stand-in runtime, whose report
// shows what reached the Java side.
#include <gtest/gtest.h>

#include <set>
#include <span>

#include "owned_handles.h"
#include "pe_image.h"
#include "standin_report.h"
#include "test_support.h"

using namespace testing_support;

namespace {

fs::path fixtures() { return binDir().parent_path() / "fixtures" / "startup"; }
fs::path standinJar() { return binDir().parent_path() / "standin" / "tvkruntime.jar"; }

struct StartRun {
    ProcessResult result;
    std::string log;
};

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        dir = freshDir(std::string("startup_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        tmp = dir / "tmp";
        fs::create_directories(tmp);
        report = dir / "report.txt";
        setup = dir / "setup.exe";
        description = mkmedia::installerDefaults("Startup Test");
        mkmedia::setConfig(description, ConfigId::VmOptions, "-Dstandin.report=" + report.string());
        include("tvkruntime.jar", standinJar());
        include("tvkparams.conf", fixtures() / "app.jar");  // any small text will do
    }
    void TearDown() override { removeJvmCacheEntriesUnder(dir); }

    void include(const std::string& name, const fs::path& source) {
        description.files.push_back({name, source, {}, false});
    }
    void writeSetup() {
        std::string error;
        ASSERT_TRUE(mkmedia::writeSetupFile(launcherImage(), description, setup, error)) << error;
    }
    // Runs the setup file as it was last written; the log of the run is returned and removed.
    StartRun run(const std::wstring& arguments, RunOptions options = {}) {
        StartRun started;
        fs::remove(report);
        started.result = runSetup(setup, arguments, tmp, options);
        EXPECT_FALSE(started.result.timedOut);
        // Every start keeps its log: a missing one means the start never got far enough to write it.
        if (fs::exists(tmp / "tvk_nlog_1.log")) started.log = readLog(tmp);
        else ADD_FAILURE() << "the start left no log; exit " << started.result.exitCode << "\n" << started.result.err;
        fs::remove(tmp / "tvk_nlog_1.log");
        return started;
    }
    // An installed runtime beside the setup file, where the default search looks first.
    void installRuntime() { fs::copy(fixtures() / "runtime", dir / "runtime", fs::copy_options::recursive); }

    // The temporary directories that starts left in the temporary folder.
    std::vector<fs::path> tempDirs() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(tmp))
            if (entry.is_directory()) found.push_back(entry.path());
        return found;
    }
    // The file offset of the installer data section: its magic is the last one in the file (the
    // section holds no data files).
    int64_t dataSectionOffset() const {
        std::string bytes = readFile(setup);
        size_t at = bytes.rfind("\xE8\xE4\x13\xD5");
        return at == std::string::npos ? -2 : (int64_t)at;
    }
    // The message boxes of a traced run, without the log path that fatal texts end with.
    static std::vector<std::wstring> shownTexts(const StartRun& r) {
        std::vector<std::wstring> texts = messageBoxTexts(r.result.trace);
        for (std::wstring& text : texts) text = text.substr(0, text.find(L"\n\nLog: "));
        return texts;
    }

    fs::path dir, tmp, report, setup;
    mkmedia::MediaDescription description;
};

TEST_F(Startup, IncludedRuntimeIsUnpackedAndTheInstallerStarts) {
    include("jre.tar.gz", fixtures() / "jre.tar.gz");
    writeSetup();
    StartRun r = run(L"-q user-argument");
    ASSERT_EQ(r.result.exitCode, 0u) << r.result.err << r.log;
    EXPECT_TRUE(hasLogLine(r.log, "JRE included")) << r.log;
    EXPECT_TRUE(hasLogLine(r.log, "extracting JRE"));

    Report got = readReport(report);
    EXPECT_EQ(got.first("main.class"), "com/tarvelink/runtime/launcher/WinLauncher");
    EXPECT_TRUE(got.has("arg", "user-argument"));
    EXPECT_EQ(got.property("zolta.unextractedPosition"), std::to_string(dataSectionOffset()));
    fs::path tempDir = got.property("zolta.tempDir");
    ASSERT_EQ(tempDirs(), std::vector<fs::path>{tmp / tempDir.filename()});
    tempDir = tmp / tempDir.filename();
    EXPECT_TRUE(mentions(r.log, "JRE dir: " + (tempDir / "jre").string())) << r.log;
    EXPECT_FALSE(fs::exists(tempDir / "jre.tar.gz"));
    // The runtime as the host's tar wrote it, long names and a record-sized file included; the
    // symbolic link is left out.
    for (const auto& entry : fs::recursive_directory_iterator(fixtures() / "runtime")) {
        if (!entry.is_regular_file() || entry.path().filename() == "link.jar") continue;
        fs::path relative = fs::relative(entry.path(), fixtures() / "runtime");
        EXPECT_TRUE(readFile(tempDir / "jre" / relative) == readFile(entry.path())) << relative;
    }
    EXPECT_FALSE(fs::exists(tempDir / "jre" / "lib" / "link.jar"));
}

TEST_F(Startup, InstalledRuntimeIsUsedWithoutOrInsteadOfTheIncludedOne) {
    installRuntime();
    writeSetup();
    StartRun r = run(L"-q");
    EXPECT_EQ(r.result.exitCode, 0u) << r.result.err << r.log;
    EXPECT_TRUE(hasLogLine(r.log, "No JRE included"));
    EXPECT_FALSE(readReport(report).first("main.class").empty());

    // Entry 161 prefers an installed runtime: the included one is not even unpacked.
    include("jre.tar.gz", fixtures() / "jre.tar.gz");
    mkmedia::setConfig(description, ConfigId::PreferInstalledRuntime, "1");
    writeSetup();
    r = run(L"-q");
    EXPECT_EQ(r.result.exitCode, 0u) << r.result.err << r.log;
    EXPECT_TRUE(hasLogLine(r.log, "JRE included"));
    EXPECT_FALSE(hasLogLine(r.log, "extracting JRE")) << r.log;
    EXPECT_FALSE(readReport(report).first("main.class").empty());
}

// A VM that refuses to be created (here for an option it does not know) ends the start with the
// message that the JVM could not be started.
TEST_F(Startup, RefusedVmCreationEndsTheStart) {
    installRuntime();
    mkmedia::setConfig(description, ConfigId::VmOptions, "-Dstandin.report=" + report.string() + " --no-such-option");
    writeSetup();
    StartRun r = run(L"-q");
    EXPECT_EQ(r.result.exitCode, 1u) << r.result.err << r.log;
    EXPECT_NE(r.result.err.find("Error: Could not create the Java Virtual Machine."), std::string::npos) << r.result.err;
    EXPECT_NE(r.result.err.find("The JVM could not be started."), std::string::npos) << r.result.err;
    EXPECT_TRUE(hasLogLine(r.log, "ERROR: could not initialize JVM")) << r.log;
    EXPECT_TRUE(hasLogLine(r.log, "ERROR: Could not start JVM"));
    EXPECT_FALSE(fs::exists(report));
}

// An included runtime that cannot be loaded (a 32-bit one) gives way to an installed runtime; without
// one the start ends saying the included runtime could not be used, and removes all it unpacked.
TEST_F(Startup, IncludedRuntimeThatCannotBeLoadedFallsBackToAnInstalledOne) {
    include("jre.tar.gz", fixtures() / "x86.tar.gz");
    writeSetup();
    StartRun r = run(L"-q");
    EXPECT_EQ(r.result.exitCode, 1u) << r.log;
    EXPECT_NE(r.result.err.find("Could not use bundled JRE. Please send this log file to your software vendor:"),
              std::string::npos)
        << r.result.err;
    EXPECT_TRUE(hasLogLine(r.log, "ERROR: Could not load bundled JRE. Trying to find another JRE.")) << r.log;
    EXPECT_TRUE(hasLogLine(r.log, "ERROR: Could not find another JRE."));
    EXPECT_FALSE(fs::exists(report));
    EXPECT_TRUE(tempDirs().empty()) << "the unpacked runtime is removed, however deep its folders";

    installRuntime();
    r = run(L"-q");
    EXPECT_EQ(r.result.exitCode, 0u) << r.result.err << r.log;
    EXPECT_TRUE(hasLogLine(r.log, "ERROR: Could not load bundled JRE. Trying to find another JRE.")) << r.log;
    EXPECT_FALSE(mentions(r.log, "Could not find another JRE."));
    // The installed runtime's folder leads the library path (names as the search spelled them).
    std::string libraryPath = readReport(report).property("java.library.path");
    std::string installed = (dir / "runtime" / "bin").string();
    EXPECT_TRUE(_strnicmp(libraryPath.c_str(), installed.c_str(), installed.size()) == 0) << libraryPath;
}

// A start that fails once the runtime runs (main throws, or the main method is missing) while the VM
// holds files of the temporary directory open: what the end cannot remove goes to a delayed deletion,
// which removes it once the process has ended; nothing stays in the temporary folder.
TEST_F(Startup, FailedStartWhileTheRuntimeHoldsFilesLeavesNothing) {
    include("jre.tar.gz", fixtures() / "jre.tar.gz");
    const fs::path scenario = dir / "scenario.txt";
    mkmedia::setConfig(description, ConfigId::VmOptions,
                       "-Dstandin.report=" + report.string() + " -Dstandin.scenario=" + scenario.string());
    writeSetup();
    struct Case {
        const char* what;
        const char* scenario;
    } cases[] = {
        {"main throws", "hold=tvkruntime.jar\nthrow=java/lang/IllegalStateException:broken\n"},
        {"main missing", "hold=tvkruntime.jar\nremove=com/tarvelink/runtime/launcher/WinLauncher.main\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(scenario, c.scenario);
        // Without the log variable, which the delayed deletion would inherit and write a log of its own
        // for; the failed start keeps its log all the same, as its error names it.
        RunOptions withoutLogVariable;
        withoutLogVariable.environment[L"TARVELINK_LOG"] = L"";
        StartRun r = run(L"-q", withoutLogVariable);
        EXPECT_EQ(r.result.exitCode, 1u) << r.result.err << r.log;
        EXPECT_TRUE(mentions(r.log, "tvkruntime.jar (32)")) << "held open when the end removed the directory\n" << r.log;
        EXPECT_TRUE(mentions(r.log, "stay for the delayed deletion")) << r.log;
        // The delayed deletion runs on its own once the start has ended; its list goes with it.
        // Read while the delayed deletion removes what it reads: an entry that goes away under the
        // walk makes the walk say so, and it is read again.
        auto leftBehind = [&] {
            std::string left;
            std::error_code error;
            for (auto it = fs::recursive_directory_iterator(tmp, error); !error && it != fs::end(it); it.increment(error)) {
                const std::string name = it->path().filename().string();
                if (!(name.starts_with("zta") && name.ends_with(".tmp"))) left += it->path().string() + "\n";
            }
            return error ? "(read while changing: " + error.message() + ")" : left;
        };
        for (int i = 0; i < 300 && !leftBehind().empty(); ++i) Sleep(100);
        EXPECT_EQ(leftBehind(), "");
    }
}

// The start markers: one value for all starts and one per process, in a key every start shares.
// Each run begins with a stale global marker of 7, which no start writes.
TEST_F(Startup, StartMarkersAreSetForTheJavaSideAndClearedWhenNoRuntimeIsTaken) {
    constexpr const char* kMarkerKey = "SOFTWARE\\korvalent\\zolta";
    // The names of the marker values (the key holds other values and keys of every start).
    auto markerNames = [&] {
        std::vector<std::wstring> names;
        OwnedKey key;
        if (openKey(key, HKEY_CURRENT_USER, kMarkerKey) != ERROR_SUCCESS) return names;
        wchar_t name[256];
        for (DWORD i = 0, length = 256; RegEnumValueW(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) ==
                                        ERROR_SUCCESS;
             ++i, length = 256)
            if (std::wstring_view(name).starts_with(L"InstallStarted")) names.push_back(name);
        return names;
    };
    auto markerValue = [&](const std::wstring& name) {
        DWORD value = 0, size = sizeof value;
        RegGetValueW(HKEY_CURRENT_USER, widen(kMarkerKey).c_str(), name.c_str(), RRF_RT_REG_DWORD, nullptr, &value, &size);
        return value;
    };
    auto removeMarkers = [&] {
        OwnedKey key;
        if (openKey(key, HKEY_CURRENT_USER, kMarkerKey, KEY_SET_VALUE) != ERROR_SUCCESS) return;
        for (const std::wstring& name : markerNames()) RegDeleteValueW(key.get(), name.c_str());
    };
    auto resetMarkers = [&] {
        removeMarkers();
        DWORD stale = 7;
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, widen(kMarkerKey).c_str(), L"InstallStarted", REG_DWORD, &stale,
                                  sizeof stale),
                  ERROR_SUCCESS);
    };
    // The global marker (0 when there is none) and the number of per-process markers, which must all be 1.
    auto markers = [&](size_t& perProcess) {
        perProcess = 0;
        DWORD global = 0;
        for (const std::wstring& name : markerNames()) {
            if (name == L"InstallStarted") {
                global = markerValue(name);
            } else {
                ++perProcess;
                EXPECT_EQ(markerValue(name), 1u) << narrow(name);
            }
        }
        return global;
    };
    struct Case {
        const char* what;
        const wchar_t* arguments;
        DWORD exitCode;
        DWORD global;
        size_t perProcess;
    };
    auto check = [&](const Case& c, const RunOptions& options = {}) {
        resetMarkers();
        StartRun r = run(c.arguments, options);
        EXPECT_EQ(r.result.exitCode, c.exitCode) << c.what << "\n" << r.log;
        size_t perProcess = 0;
        EXPECT_EQ(markers(perProcess), c.global) << c.what;
        EXPECT_EQ(perProcess, c.perProcess) << c.what;
    };
    writeSetup();
    check({"no runtime found", L"-q -manual", kNoRuntimeExit, 0, 0});

    // Entry 161 looks for an installed runtime first and clears the markers when it finds none; the
    // included runtime, damaged here, then ends the start.
    include("jre.tar.gz", fixtures() / "damaged.tar.gz");
    mkmedia::setConfig(description, ConfigId::PreferInstalledRuntime, "1");
    writeSetup();
    check({"entry 161 without an installed runtime", L"-q", 1, 0, 0});

    // A language restart leaves the markers to the start that restarted.
    fs::path restartDir = dir / "restart";
    fs::create_directories(restartDir / "jre");
    fs::copy_file(standinJar(), restartDir / "tvkruntime.jar");
    writeFile(restartDir / "tvkparams.conf", "params\n");
    fs::copy_file(fixtures() / "jre.tar.gz", restartDir / "jre.tar.gz");
    RunOptions inRestartDir;
    inRestartDir.workingDirectory = restartDir;
    check({"language restart", L"__tvk_lang_restart", 0, 7, 0}, inRestartDir);

    // The per-process marker only with a progress window: a wrapper's window here.
    description.files.pop_back();
    writeSetup();
    installRuntime();
    check({"quiet start", L"-q", 0, 1, 0});
    check({"start with a progress window", L"__tvk_msi1234", 0, 1, 1});
    removeMarkers();
}

// Entry 10012 (on by default) keeps the Java option variables of the user's environment from the VM,
// whichever copy of the environment it reads.
TEST_F(Startup, JavaOptionVariablesAreClearedForTheVm) {
    installRuntime();
    RunOptions withVariables;
    const std::vector<std::string> names = {"_JAVA_OPTIONS", "JDK_JAVA_OPTIONS", "JAVA_TOOL_OPTIONS"};
    for (const std::string& name : names) withVariables.environment[widen(name)] = L"-Dfrom." + widen(name) + L"=1";
    for (const char* cleared : {"1", "0"}) {
        mkmedia::setConfig(description, ConfigId::RemoveJavaOptionVariables, cleared);
        writeSetup();
        StartRun r = run(L"-q", withVariables);
        ASSERT_EQ(r.result.exitCode, 0u) << r.result.err << r.log;
        EXPECT_EQ(hasLogLine(r.log, "ignoring java options environment variables"), cleared[0] == '1') << cleared;
        std::vector<std::string> seen = readReport(report).all("environment");
        ASSERT_EQ(seen.size(), names.size()) << cleared;
        for (size_t i = 0; i < names.size(); ++i) {
            std::string value = cleared[0] == '1' ? "(unset)" : "-Dfrom." + names[i] + "=1";
            EXPECT_EQ(seen[i], names[i] + " process=" + value + " crt=" + value + " ucrt=" + value) << cleared;
        }
    }
}

// The common controls are loaded for windows: not by a start quiet by its switches, whose Java
// program makes none, but by a start without the preparation dialog (configuration entry 155) and by
// a language restart, whose Java programs show their wizards.
TEST_F(Startup, CommonControlsAreLoadedUnlessTheStartIsQuiet) {
    installRuntime();
    mkmedia::setConfig(description, ConfigId::NoPreparationDialog, "1");
    writeSetup();
    const struct {
        const wchar_t* arguments;
        const char* loaded;
    } cases[] = {{L"-q", "not loaded"}, {L"", "loaded"}, {L"__tvk_lang_restart", "loaded"}};
    for (const auto& c : cases) {
        // (the language restart finds no extraction directory to reuse in its current one, and extracts)
        StartRun r = run(c.arguments);
        ASSERT_EQ(r.result.exitCode, 0u) << narrow(c.arguments) << r.result.err << r.log;
        EXPECT_EQ(readReport(report).first("commoncontrols"), c.loaded) << narrow(c.arguments);
    }
}

// "-manual" ignores the included runtime and does not search either; quietly that ends with 83 and
// the temporary directory stays.
TEST_F(Startup, ManualSwitchIgnoresTheIncludedRuntime) {
    installRuntime();
    include("jre.tar.gz", fixtures() / "jre.tar.gz");
    writeSetup();
    StartRun r = run(L"-q -manual");
    EXPECT_EQ(r.result.exitCode, kNoRuntimeExit) << r.result.err << r.log;
    EXPECT_TRUE(hasLogLine(r.log, "Included JRE not used because of manual switch")) << r.log;
    EXPECT_TRUE(hasLogLine(r.log, "ERROR: No JRE found"));
    EXPECT_NE(r.result.out.find("No JRE found. Aborting."), std::string::npos) << r.result.out;
    EXPECT_FALSE(mentions(r.log, "Searching for a JVM"));
    EXPECT_FALSE(fs::exists(report));
    auto left = tempDirs();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(fs::exists(left[0] / "tvkruntime.jar"));
    EXPECT_TRUE(fs::exists(left[0] / "jre.tar.gz"));
}

// A setup file signed after building (sign_setup.sh: openssl and osslsigncode) still starts, checked or
// not: the signature goes into a certificate table behind everything mkmedia wrote, where neither the
// block's place (after the last section) nor the check (the block's own length) reaches. The check
// still finds damage in the content; damage in the signature is not its business.
TEST_F(Startup, SignedSetupFileStartsWithAndWithoutTheCheck) {
    const fs::path signedDir = binDir().parent_path() / "fixtures" / "signed";
    const std::string unsignedFile = readFile(signedDir / "setup.exe");
    const std::string signedFile = readFile(signedDir / "signed.exe");
    PeLayout layout;
    ASSERT_EQ(readPeLayout(std::span((const uint8_t*)signedFile.data(), signedFile.size()), layout),
              PeHeaderFault::None);
    ASSERT_GT(layout.certificateSize, 0u) << "no certificate table";
    EXPECT_GE(layout.certificateOffset, unsignedFile.size());
    EXPECT_EQ(signedFile.size(), (size_t)layout.certificateOffset + layout.certificateSize);

    std::string damagedContent = signedFile, damagedSignature = signedFile;
    damagedContent[(layout.end + unsignedFile.size()) / 2] ^= 0x55;  // inside the included runtime
    damagedSignature[layout.certificateOffset + layout.certificateSize / 2] ^= 0x55;
    struct Case {
        const char* what;
        const std::string& bytes;
        const wchar_t* arguments;
        DWORD exitCode;
        bool checked;
    };
    for (const Case& c : {Case{"signed, checked", signedFile, L"-q", 0, true},
                          Case{"signed, -nocheck", signedFile, L"-q -nocheck", 0, false},
                          Case{"signature damaged, checked", damagedSignature, L"-q", 0, true},
                          Case{"content damaged, checked", damagedContent, L"-q", 1, true}}) {
        writeFile(setup, c.bytes);
        StartRun r = run(std::wstring(c.arguments) + L" -J-Dstandin.report=" + report.wstring());
        EXPECT_EQ(r.result.exitCode, c.exitCode) << c.what << "\n" << r.result.err << r.log;
        EXPECT_EQ(mentions(r.log, "] checksums: "), c.checked) << c.what << "\n" << r.log;
        EXPECT_EQ(fs::exists(report), c.exitCode == 0) << c.what;
        if (c.exitCode == 0) {
            EXPECT_EQ(readReport(report).first("main.class"), "com/tarvelink/runtime/launcher/WinLauncher") << c.what;
        }
    }
}

// A quiet start that finds no runtime logs, after its "No JRE found", the versions it accepts and every
// place it searched with the reason each was refused; one with "-manual" searched nowhere.
TEST_F(Startup, NoRuntimeEndSaysWhatWasSearchedAndWhy) {
    const fs::path old = makeStandinJavaHome(dir / "old", "16.0.2");
    mkmedia::setConfig(description, ConfigId::MinJavaVersion, "17");
    writeSetup();
    RunOptions options;
    options.environment[L"JAVA_HOME"] = old.wstring();
    for (const wchar_t* name : {L"JDK_HOME", L"ZOLTA_JAVA_HOME", L"TARVELINK_JAVA_HOME"}) options.environment[name] = L"";
    StartRun r = run(L"-q", options);
    EXPECT_EQ(r.result.exitCode, kNoRuntimeExit) << r.result.err << r.log;
    // The search names java executables as it normalises them: in lower case.
    auto lower = [](std::string text) {
        for (char& c : text) c = (char)tolower((unsigned char)c);
        return text;
    };
    for (const std::string& line :
         {std::string("ERROR: No JRE found"), std::string("Java versions accepted: minimum 17, maximum none"),
          "Searched " + (dir / "runtime" / "bin" / "java.exe").string() + ": not found",
          "Searched " + (old / "bin" / "java.exe").string() + ": found 16.0.2, below 17",
          std::string("Searched JDK_HOME: not set"), std::string("Searched TARVELINK_JAVA_HOME: not set")})
        EXPECT_TRUE(hasLogLine(lower(r.log), lower(line))) << line << "\n" << r.log;

    r = run(kQuietWithoutRuntime);
    EXPECT_EQ(r.result.exitCode, kNoRuntimeExit);
    EXPECT_TRUE(hasLogLine(r.log, "No place was searched for a Java runtime")) << r.log;
}

// Extract-and-exit leaves everything beside the setup file; a language restart in that directory
// starts from it without extracting, and extracts again when the directory is incomplete.
TEST_F(Startup, ExtractAndExitThenLanguageRestarts) {
    include("jre.tar.gz", fixtures() / "jre.tar.gz");
    writeSetup();
    StartRun r = run(L"__tvk_extract_and_exit");
    ASSERT_EQ(r.result.exitCode, 0u) << r.result.err << r.log;
    fs::path extracted = dir / "setup.exe.test";
    EXPECT_TRUE(mentions(r.log, "Extracted dir: ")) << r.log;
    EXPECT_EQ(readFile(extracted / "unextracted.txt"), std::to_string(dataSectionOffset()));
    EXPECT_TRUE(fs::exists(extracted / "tvkruntime.jar"));
    EXPECT_TRUE(fs::exists(extracted / "jre" / "bin" / "server" / "jvm.dll"));
    EXPECT_FALSE(fs::exists(report)) << "no JVM in extract-and-exit mode";
    EXPECT_TRUE(tempDirs().empty());

    RunOptions inExtracted;
    inExtracted.workingDirectory = extracted;
    r = run(L"__tvk_lang_restart", inExtracted);
    EXPECT_EQ(r.result.exitCode, 0u) << r.result.err << r.log;
    EXPECT_FALSE(mentions(r.log, "extracting files")) << r.log;
    EXPECT_FALSE(mentions(r.log, "verifying integrity"));
    Report got = readReport(report);
    EXPECT_EQ(got.property("zolta.unextractedPosition"), "-1");
    EXPECT_EQ(got.property("zolta.tempDir"), extracted.string());

    fs::remove(extracted / "tvkparams.conf");
    r = run(L"__tvk_lang_restart", inExtracted);
    EXPECT_EQ(r.result.exitCode, 0u) << r.result.err << r.log;
    EXPECT_TRUE(hasLogLine(r.log, "could not find tvkparams.conf")) << r.log;
    got = readReport(report);
    EXPECT_EQ(got.property("zolta.unextractedPosition"), std::to_string(dataSectionOffset()));
    auto fresh = tempDirs();
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(got.property("zolta.tempDir"), fresh[0].string());
}

// A language restart whose directory still holds the archive unpacks it again; a fatal end there
// keeps the directory, which belongs to the start that restarted.
TEST_F(Startup, LanguageRestartWithTheArchiveStillThereUnpacksIt) {
    writeSetup();
    fs::path restartDir = dir / "restart";
    fs::create_directories(restartDir / "jre");  // begun by an earlier start: the restart's own
    fs::copy_file(standinJar(), restartDir / "tvkruntime.jar");
    writeFile(restartDir / "tvkparams.conf", "params\n");
    fs::copy_file(fixtures() / "jre.tar.gz", restartDir / "jre.tar.gz");
    RunOptions inRestartDir;
    inRestartDir.workingDirectory = restartDir;
    StartRun r = run(L"__tvk_lang_restart", inRestartDir);
    EXPECT_EQ(r.result.exitCode, 0u) << r.result.err << r.log;
    EXPECT_TRUE(hasLogLine(r.log, "extracting JRE")) << r.log;
    EXPECT_TRUE(fs::exists(restartDir / "jre" / "bin" / "java.exe"));
    EXPECT_FALSE(fs::exists(restartDir / "jre.tar.gz"));

    fs::remove_all(restartDir / "jre");
    fs::copy_file(fixtures() / "damaged.tar.gz", restartDir / "jre.tar.gz");
    // A restart is quiet but keeps its message boxes: the corruption is shown, not written.
    traceMessageBoxes(inRestartDir);
    r = run(L"__tvk_lang_restart", inRestartDir);
    EXPECT_EQ(r.result.exitCode, 1u) << r.log;
    EXPECT_EQ(shownTexts(r),
              std::vector<std::wstring>{L"The bundled JRE is corrupted. If you downloaded the setup file please download it again."})
        << r.log;
    EXPECT_TRUE(fs::exists(restartDir / "tvkruntime.jar"));
}

// A runtime whose file "sub" comes after its folder "sub" cannot be written: the start ends as with a
// corrupted runtime when the file is met, after 2000 small files the writers may still be writing
// (and, small, with more to follow). Nothing is written beside the temporary directory, and the
// directory is removed.
TEST_F(Startup, RuntimeFileWhereItsFolderIsEndsLeavingNothingBehind) {
    auto entriesOf = [](const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::string name = entry.path().filename().string();
            // Each start's temporary file name stays, as it always does.
            if (!(name.starts_with("zta") && name.ends_with(".tmp"))) names.insert(name);
        }
        return names;
    };
    include("jre.tar.gz", fixtures() / "failing-large.tar.gz");
    for (const char* archive : {"failing-large.tar.gz", "failing-small.tar.gz"}) {
        description.files.back().source = fixtures() / archive;
        writeSetup();
        const std::set<std::string> base = entriesOf(tmp), beside = entriesOf(dir);
        StartRun r = run(L"-q");
        EXPECT_EQ(r.result.exitCode, 1u) << archive << "\n" << r.log;
        EXPECT_NE(r.result.err.find("The bundled JRE is corrupted."), std::string::npos) << archive << "\n" << r.result.err;
        EXPECT_TRUE(hasLogLine(r.log, "ERROR: a folder where a file must go: sub")) << archive << "\n" << r.log;
        EXPECT_TRUE(hasLogLine(r.log, "ERROR: untaring JRE was unsuccessful")) << archive;
        EXPECT_EQ(entriesOf(tmp), base) << archive;
        EXPECT_EQ(entriesOf(dir), beside) << archive;
    }
}

// In a temporary directory this start made, a "jre" that is there before the unpacking (a folder, or
// a link to a folder elsewhere) is refused as a corrupted runtime: nothing goes into it.
TEST_F(Startup, RuntimeFolderOlderThanTheStartIsRefused) {
    fs::path folderCase = dir / "folder";
    fs::create_directories(folderCase / "jre");
    fs::copy_file(fixtures() / "jre.tar.gz", folderCase / "jre.tar.gz");
    struct Case {
        const char* what;
        fs::path tempDir, planted;
    };
    // The link is made by the host: Wine makes none.
    for (const Case& c : {Case{"folder", folderCase, folderCase / "jre"},
                          Case{"link", fixtures() / "linked", fixtures() / "linked-target"}}) {
        RunOptions inTempDir;
        inTempDir.workingDirectory = c.tempDir;
        ProcessResult r = runProcess(binDir() / "unpack_probe.exe", L"quiet new prepare", inTempDir);
        EXPECT_EQ(r.exitCode, 1u) << c.what << "\n" << r.out;
        EXPECT_NE(r.err.find("The bundled JRE is corrupted."), std::string::npos) << c.what << "\n" << r.err;
        EXPECT_TRUE(fs::is_empty(c.planted)) << c.what;
        EXPECT_TRUE(fs::exists(c.tempDir / "jre.tar.gz")) << c.what;
    }
}

TEST_F(Startup, PackedRuntimeAndIncludedPacksAreRestored) {
    include("jre.tar.gz", fixtures() / "packed.tar.gz");
    include("app.jar.pack", fixtures() / "app.jar.pack");
    mkmedia::setConfig(description, ConfigId::RuntimeJarsPacked, "1");
    writeSetup();
    StartRun r = run(L"-q");
    ASSERT_EQ(r.result.exitCode, 0u) << r.result.err << r.log;
    EXPECT_TRUE(hasLogLine(r.log, "JRE is packed")) << r.log;
    EXPECT_TRUE(hasLogLine(r.log, "unpacking app.jar.pack"));
    fs::path tempDir = tmp / fs::path(readReport(report).property("zolta.tempDir")).filename();
    EXPECT_TRUE(readFile(tempDir / "jre" / "lib" / "tools.jar") == readFile(fixtures() / "runtime" / "lib" / "tools.jar"));
    EXPECT_FALSE(fs::exists(tempDir / "jre" / "lib" / "tools.jar.pack"));
    EXPECT_EQ(readFile(tempDir / "app.jar"), readFile(fixtures() / "app.jar"));
    EXPECT_FALSE(fs::exists(tempDir / "app.jar.pack"));
}

// A write failure while extracting: started by double click, the user is told the disk is full.
TEST_F(Startup, WriteFailureWhileExtractingSaysTheDiskIsFull) {
    setup = fixtures() / "full" / "setup.exe";  // ctest's fixture links its first file to /dev/full
    writeSetup();
    RunOptions traced;
    traceMessageBoxes(traced);
    StartRun r = run(L"__tvk_extract_and_exit", traced);
    EXPECT_EQ(r.result.exitCode, 1u);
    EXPECT_EQ(shownTexts(r), std::vector<std::wstring>{L"Not Enough Disk Space"}) << r.log;
}

// Damage found by the check ends before anything is extracted; damage the check does not see ends
// when it is met, and the fatal end removes what was extracted.
TEST_F(Startup, DamageEndsTheStartAndRemovesWhatWasExtracted) {
    include("jre.tar.gz", fixtures() / "jre.tar.gz");
    writeSetup();
    std::string whole = readFile(setup);
    std::string flipped = whole;
    flipped[(size_t)dataSectionOffset() - 1000] ^= 0x01;  // inside the archive, the last included file
    writeFile(setup, flipped);
    RunOptions traced;
    traceMessageBoxes(traced);
    StartRun r = run(L"-q", traced);
    EXPECT_EQ(r.result.exitCode, 1u);
    EXPECT_EQ(shownTexts(r), std::vector<std::wstring>{L"The installation file is corrupted. If it is a download please try it again."});
    EXPECT_FALSE(mentions(r.log, "extracting files"));
    EXPECT_TRUE(tempDirs().empty());

    // Cut inside the archive and started by double click: the extraction, not the skipped check, finds
    // the file short and says it is corrupted.
    writeFile(setup, whole.substr(0, (size_t)dataSectionOffset() - 1000));
    r = run(L"-nocheck", traced);
    EXPECT_EQ(r.result.exitCode, 1u);
    EXPECT_EQ(shownTexts(r), std::vector<std::wstring>{L"The installation file is corrupted. If it is a download please try it again."});
    EXPECT_FALSE(mentions(r.log, "verifying integrity")) << r.log;
    EXPECT_TRUE(mentions(r.log, "ERROR: Failed to extract ")) << r.log;
    EXPECT_TRUE(tempDirs().empty());

    // Unchecked, the damaged archive is met when it is unpacked: the part of the runtime unpacked by
    // then goes with the rest of the temporary directory, however deep.
    writeFile(setup, flipped);
    r = run(L"-q -nocheck", traced);
    EXPECT_EQ(r.result.exitCode, 1u);
    EXPECT_NE(r.result.err.find("The bundled JRE is corrupted. If you downloaded the setup file please download it again."),
              std::string::npos)
        << r.result.err;
    EXPECT_FALSE(fs::exists(report));
    EXPECT_TRUE(tempDirs().empty());
}

}  // namespace
