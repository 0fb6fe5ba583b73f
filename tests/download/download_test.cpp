// The runtime download: the progress figures and their status line in-process; the download from the
// tests' loopback HTTP server (see loopback_server.py) by a probe with short waits, each failure
// ending after three attempts with the download-failed message; and a quiet setup file that downloads
// its runtime and starts the Java installer on it.
#include <gtest/gtest.h>

#include "download_progress.h"
#include "runtime_download.h"
#include "owned_handles.h"
#include "sha256_text.h"
#include "standin_report.h"
#include "test_support.h"

using namespace testing_support;

namespace {

fs::path fixtures() { return binDir().parent_path() / "fixtures" / "download"; }

std::string downloadFailedText() { return "Error downloading the Java(TM) Runtime Environment."; }

struct FiguresCase {
    uint64_t received;
    uint64_t total;
    DWORD elapsedMillis;
    const wchar_t* shown;
};

// Default message text; figures computed in 64 bits and never divided by zero.
TEST(DownloadProgress, FiguresFillTheDefaultStatusLine) {
    constexpr uint64_t MB = 1048576;
    const FiguresCase cases[] = {
        {MB / 2, 2 * MB, 1000, L"0.50 MB of 2.00 MB (25.0%) at 524.3 kb/s"},
        {3 * 1024 * MB, 4 * 1024 * MB - 1, 3000, L"3072.00 MB of 4096.00 MB (75.0%) at 1073741.8 kb/s"},
        {12345, 12345, 0, L"0.01 MB of 0.01 MB (100.0%) at 0.0 kb/s"},
        {0, 0, 0, L"0.00 MB of 0.00 MB (100.0%) at 0.0 kb/s"},
        {0, MB, 500, L"0.00 MB of 1.00 MB (0.0%) at 0.0 kb/s"},
    };
    for (const FiguresCase& c : cases) {
        DownloadFigures figures = downloadFigures(c.received, c.total, c.elapsedMillis);
        EXPECT_EQ(downloadProgressText(L"%.2f MB of %.2f MB (%.1f%%) at %.1f kb/s", figures), c.shown)
            << c.received << " of " << c.total << " in " << c.elapsedMillis << " ms";
    }
}

struct TextCase {
    const wchar_t* message;
    const wchar_t* shown;
};

// A translation may hold any "%": only the line's own fields take figures, the rest is text.
TEST(DownloadProgress, OnlyItsOwnFieldsAreFilled) {
    const DownloadFigures figures{1.5, 3.0, 50.0, 12.26};
    const TextCase cases[] = {
        {L"%.1f von %.2f MB (%.1f%%), %.2f kb/s", L"1.5 von 3.00 MB (50.0%), 12.26 kb/s"},
        {L"%s %S %n %d %x %p %.3f %f %", L"%s %S %n %d %x %p %.3f %f %"},
        {L"%s%.2f%n", L"%s1.50%n"},
        {L"%.2f %.2f %.1f %.1f %.1f %.2f", L"1.50 3.00 50.0 12.3 %.1f %.2f"},
        {L"100%% %%s", L"100% %s"},
        {L"", L""},
        {L"%.2", L"%.2"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(downloadProgressText(c.message, figures), c.shown) << narrow(c.message);
}

// The announced length is read in 64 bits; anything but a plain decimal number is no length.
TEST(DownloadLength, ContentLengthIsAPlainDecimalNumberOf64Bits) {
    struct Case {
        const wchar_t* text;
        std::optional<uint64_t> length;
    } cases[] = {
        {L"0", 0},
        {L"4294967295", 4294967295ull},
        {L"4294967296", 4294967296ull},
        {L"5000000000", 5000000000ull},
        {L"18446744073709551615", UINT64_MAX},
        {L"18446744073709551616", std::nullopt},
        {L"", std::nullopt},
        {L"-1", std::nullopt},
        {L"+12", std::nullopt},
        {L"12 ", std::nullopt},
        {L"1e9", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseContentLength(c.text), c.length) << narrow(c.text);
}

// Only a whole "bytes FIRST-LAST/TOTAL" with a known total, its range inside the total, is a range the
// rest of an archive can be appended from.
TEST(DownloadLength, ContentRangeIsFirstLastAndTotal) {
    struct Case {
        const wchar_t* text;
        std::optional<ContentRange> range;
    } cases[] = {
        {L"bytes 500-999/1000", ContentRange{500, 999, 1000}},
        {L"bytes 0-0/1", ContentRange{0, 0, 1}},
        {L"bytes 4294967296-5000000000/5000000001", ContentRange{4294967296ull, 5000000000ull, 5000000001ull}},
        {L"bytes 500-999/*", std::nullopt},
        {L"bytes */1000", std::nullopt},
        {L"bytes 500-1000/1000", std::nullopt},
        {L"bytes 600-500/1000", std::nullopt},
        {L"bytes 500-/1000", std::nullopt},
        {L"items 500-999/1000", std::nullopt},
        {L"bytes -500-999/1000", std::nullopt},
        {L"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseContentRange(c.text), c.range) << narrow(c.text);
}

class Download : public ::testing::Test {
protected:
    void SetUp() override {
        server = downloadServer();
        ASSERT_NE(server.port, 0) << "the loopback server is not running (ctest starts it with download_server_start)";
        dir = freshDir(std::string("download_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        work = dir / "work";
        fs::create_directories(work);
        std::string error;
        ASSERT_TRUE(mkmedia::writeSetupFile(binDir() / "download_probe.exe", mkmedia::installerDefaults("Download Test"),
                                            dir / "probe.exe", error))
            << error;
    }

    // A probe whose setup file gives the archive's SHA-256 as `digest`.
    void writeCheckingProbe(const std::string& digest, const char* program) {
        mkmedia::MediaDescription description = mkmedia::installerDefaults("Download Test");
        mkmedia::setConfig(description, ConfigId::RuntimeDownloadSha256, digest);
        std::string error;
        ASSERT_TRUE(mkmedia::writeSetupFile(binDir() / "download_probe.exe", description, dir / program, error)) << error;
    }

    struct Downloaded {
        ProcessResult result;
        std::string log;
    };
    // Downloads `from` into `into` (the test's work folder by default) with short waits.
    Downloaded download(const std::wstring& from, const fs::path& into = {}, const char* program = "probe.exe") {
        RunOptions options;
        options.environment[L"TMP"] = dir.wstring();
        options.environment[L"TEMP"] = dir.wstring();
        options.environment[L"TARVELINK_LOG"] = L"yes";
        options.workingDirectory = into.empty() ? work : into;
        withoutProxy(options);
        Downloaded d;
        d.result = runProcess(dir / program, L"waits 20 5 download " + from, options);
        EXPECT_FALSE(d.result.timedOut);
        d.log = readLog(dir);
        fs::remove(dir / "tvk_nlog_1.log");
        return d;
    }

    DownloadServer server;
    fs::path dir, work;
};

// At once, or in paced pieces that take many reads.
TEST_F(Download, ArchiveIsStoredAsJreTarGz) {
    const std::string archive = readFile(fixtures() / "jre.tar.gz");
    for (const char* path : {"/archive/jre.tar.gz", "/slow/jre.tar.gz"}) {
        SCOPED_TRACE(path);
        fs::remove(work / "jre.tar.gz");
        Downloaded d = download(loopbackAddress(server.port, path));
        ASSERT_EQ(d.result.exitCode, 0u) << d.result.err << d.log;
        EXPECT_TRUE(readFile(work / "jre.tar.gz") == archive);
        EXPECT_EQ(countLogLines(d.log, "file size: " + std::to_string(archive.size()) + ", handle "), 1u) << d.log;
        EXPECT_TRUE(hasLogLine(d.log, "download successful"));
        EXPECT_EQ(countLogLines(d.log, "ERROR: "), 0u);
    }
}

std::string archiveDigest() {
    const std::string archive = readFile(fixtures() / "jre.tar.gz");
    return sha256Text(mkmedia::sha256(std::span((const uint8_t*)archive.data(), archive.size())));
}

// Without a digest nothing is checked, and the log says so once, with a warning for plain http://;
// with the right one the check is logged, in either letter case.
TEST_F(Download, DigestOfTheArchiveIsCheckedWhenGiven) {
    const std::string digest = archiveDigest();
    std::string upper = digest;
    for (char& c : upper) c = (char)toupper((unsigned char)c);
    writeCheckingProbe(digest, "checking.exe");
    writeCheckingProbe(upper, "checking_upper.exe");
    const std::string archive = readFile(fixtures() / "jre.tar.gz");
    const char* unchecked = "the downloaded runtime is not checked: the setup file gives no SHA-256 for it";
    const char* plainHttp = "WARNING: the runtime comes over plain http:// unchecked";
    const char* matched = "the downloaded runtime's SHA-256 is the one the setup file expects: ";
    for (const char* program : {"probe.exe", "checking.exe", "checking_upper.exe"}) {
        SCOPED_TRACE(program);
        const bool checked = std::string(program) != "probe.exe";
        fs::remove(work / "jre.tar.gz");
        Downloaded d = download(loopbackAddress(server.port, "/slow/jre.tar.gz"), {}, program);
        ASSERT_EQ(d.result.exitCode, 0u) << d.result.err << d.log;
        EXPECT_TRUE(readFile(work / "jre.tar.gz") == archive);
        EXPECT_EQ(countLogLines(d.log, unchecked), checked ? 0u : 1u) << d.log;
        EXPECT_EQ(countLogLines(d.log, plainHttp), checked ? 0u : 1u) << d.log;
        EXPECT_EQ(countLogLines(d.log, std::string(matched) + digest), checked ? 1u : 0u) << d.log;
        EXPECT_EQ(countLogLines(d.log, "ERROR: "), 0u) << d.log;
    }
}

// An archive of another digest is a failed attempt like a broken transfer: deleted, tried three
// times, the download-failed message. A digest that is no SHA-256 is refused before any download.
TEST_F(Download, ArchiveOfAnotherDigestIsRefused) {
    std::string wrong = archiveDigest();
    wrong[10] = wrong[10] == '0' ? '1' : '0';
    writeCheckingProbe(wrong, "wrong.exe");
    writeCheckingProbe(archiveDigest().substr(1), "malformed.exe");

    Downloaded d = download(loopbackAddress(server.port, "/archive/jre.tar.gz"), {}, "wrong.exe");
    EXPECT_EQ(d.result.exitCode, 1u) << d.result.err << d.log;
    EXPECT_TRUE(mentions(d.result.err, downloadFailedText())) << d.result.err;
    const std::string mismatch =
        "ERROR: the downloaded runtime's SHA-256 is " + archiveDigest() + ", the setup file expects " + wrong;
    EXPECT_EQ(countLogLines(d.log, mismatch), 3u) << d.log;
    EXPECT_EQ(countLogLines(d.log, "ERROR: Retry JRE download"), 3u);
    EXPECT_FALSE(mentions(d.log, "download successful"));
    EXPECT_TRUE(fs::is_empty(work)) << "a refused archive was left";

    d = download(loopbackAddress(server.port, "/archive/jre.tar.gz"), {}, "malformed.exe");
    EXPECT_EQ(d.result.exitCode, 1u) << d.result.err << d.log;
    EXPECT_TRUE(mentions(d.result.err, downloadFailedText())) << d.result.err;
    EXPECT_TRUE(hasLogLine(d.log, "ERROR: the setup file's SHA-256 of the runtime is not 64 hex digits: \"" +
                                      archiveDigest().substr(1) + "\""))
        << d.log;
    EXPECT_EQ(countLogLines(d.log, "file size: "), 0u) << d.log;
    EXPECT_TRUE(fs::is_empty(work));
}

struct ResumeCase {
    const char* mode;  // of the loopback server: the first answer breaks off after half the archive
    bool resumed;      // the rest is appended to the kept half
    const char* logged;  // a line the second attempt logs
};

// A transfer that breaks off is taken up where it stopped when the server announced byte ranges
// and sends exactly the rest; otherwise it starts over and still ends with the whole archive. With a
// digest, the hash goes on over the appended rest (an archive hashed twice or in part would fail).
TEST_F(Download, BrokenTransferResumesWhereItStopped) {
    const std::string archive = readFile(fixtures() / "jre.tar.gz");
    const uint64_t half = archive.size() / 2;
    writeCheckingProbe(archiveDigest(), "checking.exe");
    const ResumeCase cases[] = {
        {"ranged", true, "asking for the rest of the archive from byte "},
        {"rangeless", false, "file size: "},
        {"whole", false, "the server did not send the rest from byte "},
        {"misplaced", false, "the server did not send the rest from byte "},
    };
    for (const ResumeCase& c : cases) {
        for (const char* program : {"probe.exe", "checking.exe"}) {
            SCOPED_TRACE(std::string(c.mode) + " " + program);
            const std::string key = std::string(c.mode) + "-" + program + "-" + std::to_string(GetTickCount64());
            fs::remove_all(work);
            fs::create_directories(work);
            const std::string path = std::string("/") + c.mode + "/" + key + "/jre.tar.gz";
            Downloaded d = download(loopbackAddress(server.port, path), {}, program);
            ASSERT_EQ(d.result.exitCode, 0u) << d.result.err << d.log;
            EXPECT_TRUE(readFile(work / "jre.tar.gz") == archive) << d.log;
            EXPECT_EQ(countLogLines(d.log, "ERROR: Retry JRE download"), 1u) << d.log;
            EXPECT_TRUE(hasLogLine(d.log, "ERROR: the connection ended after " + std::to_string(half) + " of " +
                                              std::to_string(archive.size()) + " bytes"))
                << d.log;
            EXPECT_EQ(countLogLines(d.log, "keeping " + std::to_string(half) + " of "), c.mode == std::string("rangeless") ? 0u : 1u) << d.log;
            EXPECT_TRUE(mentions(d.log, c.logged)) << d.log;
            EXPECT_FALSE(mentions(d.log, "ERROR: the downloaded runtime's SHA-256 is ")) << d.log;
            const uint64_t sent = std::stoull(readFile(fixtures() / ("sent-" + key)));
            if (c.resumed) {
                EXPECT_LT(sent, archive.size() * 3 / 2) << "the whole archive was sent again";
                EXPECT_FALSE(mentions(d.log, "starting over")) << d.log;
            } else {
                EXPECT_GE(sent, archive.size() * 3 / 2);
            }
        }
    }
}

struct FailureCase {
    const char* name;
    const char* path;  // on the server, or on the closed port without "/archive"
    const char* perAttempt;  // the start of the line that each attempt ends with
    size_t linesPerAttempt;
    bool fileOpened;  // whether the attempt got as far as the destination file
    const char* folder;  // a fixture folder to download into instead of an empty one
    std::vector<std::string> logged = {};  // starts of lines that each attempt also logs
};

// Every kind of failed attempt is tried three times and ends with the message. In an empty folder no
// file is left; the fixture folders' "jre.tar.gz" is a link to /dev/full, which takes no data (and
// which Wine cannot delete, as it deletes no device), and a small file reaches it only when closed.
TEST_F(Download, FailedAttemptsEndWithTheDownloadFailedMessage) {
    // The huge answer announces 4 GiB more than the archive it sends: read in 32 bits, its length
    // would be the archive's and the transfer would pass for whole.
    const std::string archiveSize = std::to_string(fs::file_size(fixtures() / "jre.tar.gz"));
    const std::string hugeSize = std::to_string((1ull << 32) + fs::file_size(fixtures() / "jre.tar.gz"));
    const FailureCase cases[] = {
        {"error page", "/missing/jre.tar.gz", "ERROR: the server answered with HTTP status 404", 1, false, nullptr},
        {"connection closed early", "/short/jre.tar.gz", "ERROR: the connection ended after ", 1, true, nullptr},
        {"no length", "/unmeasured/jre.tar.gz", "ERROR: HttpQueryInfo (try ", 20, false, nullptr},
        {"refused", "", "ERROR: InternetOpenUrl failed with error code ", 1, false, nullptr},
        {"failed write", "/archive/jre.tar.gz", "ERROR: writing the destination file ", 1, true, "full-large"},
        {"failed close", "/small/jre.tar.gz", "ERROR: closing the destination file ", 1, true, "full-small"},
        {"nothing announced", "/empty/jre.tar.gz", "ERROR: the server announced no data", 1, false, nullptr},
        {"over 4 GiB announced, connection closed early", "/huge/jre.tar.gz", "ERROR: the connection ended after ", 1,
         true, nullptr,
         {"file size: " + hugeSize + ", handle ",
          "ERROR: the connection ended after " + archiveSize + " of " + hugeSize + " bytes"}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(work);
        fs::create_directories(work);
        const bool refused = std::string(c.path).empty();
        const std::wstring from = refused ? loopbackAddress(server.closedPort, "/jre.tar.gz")
                                          : loopbackAddress(server.port, c.path);
        Downloaded d = download(from, c.folder ? fixtures() / c.folder : work);
        EXPECT_EQ(d.result.exitCode, 1u) << d.result.err << d.log;
        EXPECT_TRUE(mentions(d.result.err, downloadFailedText())) << d.result.err;
        EXPECT_EQ(countLogLines(d.log, c.perAttempt), 3 * c.linesPerAttempt) << d.log;
        if (c.folder) {
            const std::string failure = c.perAttempt + (fixtures() / c.folder / "jre.tar.gz").string() +
                                        " failed with error code 112";  // the disk is full
            EXPECT_EQ(countLogLines(d.log, failure), 3u) << d.log;
        }
        for (const std::string& line : c.logged) EXPECT_EQ(countLogLines(d.log, line), 3u) << line << "\n" << d.log;
        EXPECT_EQ(countLogLines(d.log, "ERROR: Retry JRE download"), 3u);
        EXPECT_EQ(countLogLines(d.log, "file size: "), c.fileOpened ? 3u : 0u);
        EXPECT_FALSE(mentions(d.log, "download successful"));
        EXPECT_TRUE(fs::is_empty(work)) << "a failed download left a file";
        if (c.linesPerAttempt == 20) {
            EXPECT_TRUE(hasLogLine(d.log, "ERROR: HttpQueryInfo (try 20) failed with error code 12150")) << d.log;
            EXPECT_EQ(countLogLines(d.log, "ERROR: Giving up"), 3u);
        }
    }
}

// Without the internet library nothing is tried. Wine leaves the library out for a program of the
// name that its per-program settings name.
TEST_F(Download, MissingInternetLibraryEndsAtOnce) {
    const wchar_t* settings = L"Software\\Wine\\AppDefaults\\download_offline_probe.exe";
    OwnedKey key;
    ASSERT_EQ(createKey(key, HKEY_CURRENT_USER, (std::wstring(settings) + L"\\DllOverrides").c_str()), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key.get(), L"wininet", 0, REG_SZ, (const BYTE*)L"", sizeof(wchar_t)), ERROR_SUCCESS);
    fs::copy_file(dir / "probe.exe", dir / "download_offline_probe.exe");
    Downloaded d = download(loopbackAddress(server.port, "/archive/jre.tar.gz"), {}, "download_offline_probe.exe");
    RegDeleteTreeW(HKEY_CURRENT_USER, settings);
    EXPECT_EQ(d.result.exitCode, 1u) << d.result.err << d.log;
    EXPECT_TRUE(mentions(d.result.err, "Cannot initialize wininet.dll.")) << d.result.err;
    EXPECT_TRUE(hasLogLine(d.log, "ERROR: Could not load wininet.dll")) << d.log;
    EXPECT_EQ(countLogLines(d.log, "ERROR: Retry JRE download"), 0u);
    EXPECT_TRUE(fs::is_empty(work));
}

// A quiet start whose configuration downloads without asking: no window, a line on the console, and
// the downloaded runtime is prepared like an included one and starts the Java installer, unchecked or
// checked against the setup file's digest. An archive of another digest is never unpacked.
TEST_F(Download, QuietSetupFileDownloadsItsRuntime) {
    std::string wrong = archiveDigest();
    wrong[0] = wrong[0] == 'f' ? 'e' : 'f';
    struct Case {
        const char* name;
        std::string digest;
        bool starts;
    } cases[] = {{"unchecked", "", true}, {"right digest", archiveDigest(), true}, {"wrong digest", wrong, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path run = dir / ("run" + std::to_string(&c - cases)), tmp = run / "tmp", report = run / "report.txt";
        fs::create_directories(tmp);
        mkmedia::MediaDescription description = mkmedia::installerDefaults("Download Test");
        mkmedia::setConfig(description, ConfigId::VmOptions, "-Dstandin.report=" + report.string());
        mkmedia::setConfig(description, ConfigId::DownloadRuntimeWithoutAsking, "1");
        mkmedia::setConfig(description, ConfigId::RuntimeDownloadAddress,
                           narrow(loopbackAddress(server.port, "/archive/jre.tar.gz")));
        if (!c.digest.empty()) mkmedia::setConfig(description, ConfigId::RuntimeDownloadSha256, c.digest);
        description.files.push_back(
            {"tvkruntime.jar", binDir().parent_path() / "standin" / "tvkruntime.jar", {}, false});
        writeSetupFile(description, run / "setup.exe");

        RunOptions options;
        withoutProxy(options);
        ProcessResult result = runSetup(run / "setup.exe", L"-q", tmp, options);
        EXPECT_FALSE(result.timedOut);
        const std::string log = readLog(tmp);
        EXPECT_TRUE(mentions(result.out, "No JRE found. Trying to download.")) << result.out;
        EXPECT_EQ(countLogLines(log, "the downloaded runtime is not checked"), c.digest.empty() ? 1u : 0u) << log;
        if (!c.starts) {
            EXPECT_EQ(result.exitCode, 1u) << result.err << log;
            EXPECT_TRUE(mentions(result.err, downloadFailedText())) << result.err;
            EXPECT_EQ(countLogLines(log, "ERROR: the downloaded runtime's SHA-256 is "), 3u) << log;
            for (const char* line : {"download successful", "Done", "extracting JRE"})
                EXPECT_FALSE(hasLogLine(log, line)) << line << "\n" << log;
            EXPECT_FALSE(fs::exists(report)) << "the Java side started";
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tmp)) {
                EXPECT_NE(entry.path().filename(), "jre.tar.gz") << entry.path();
                EXPECT_NE(entry.path().filename(), "jre") << entry.path();
            }
            continue;
        }
        ASSERT_EQ(result.exitCode, 0u) << result.err << log;
        for (const char* line : {"No JRE included", "Downloading JRE", "download successful", "Done", "extracting JRE"})
            EXPECT_TRUE(hasLogLine(log, line)) << line << "\n" << log;
        EXPECT_EQ(readReport(report).first("main.class"), "com/tarvelink/runtime/launcher/WinLauncher");
    }
}

}  // namespace
