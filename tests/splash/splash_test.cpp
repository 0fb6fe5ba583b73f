// The splash screen: which image goes to the runtime's splash library at which scale, its rescaling
// through the Windows Imaging Component, and whole launches on the stand-in runtime, whose splash
// library records the calls it gets (tests/standin_jvm/standin_splash.c).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <wincodec.h>

#include "image_header.h"
#include "splash_screen.h"
#include "standin_report.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// One of the test program's own images (splash_test.rc): 10000 a 40 x 30 BMP, 10002 a 60 x 45 PNG,
// 10004 an 80 x 60 PNG.
std::string ownImage(int id) {
    // A null module handle looks in the running test program's own resources; a missing resource
    // gives an empty string, which the scale cases treat like any other non-image data.
    HRSRC found = FindResource(nullptr, MAKEINTRESOURCE(id), RT_RCDATA);
    if (!found) return {};
    return std::string((const char*)LockResource(LoadResource(nullptr, found)), SizeofResource(nullptr, found));
}

// A 24-bit bottom-up BMP of `width` x `height` pixels.
std::string bitmap(int width, int height) {
    // BMP rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes, rounded to 16; width
    // 2100 gives 6300, already aligned.
    const int stride = (width * 3 + 3) & ~3;
    // 54 bytes of headers (14 for the file header, 40 for the info header), then every pixel byte
    // set to 0x40, so the picture is one flat colour.
    std::string bytes(54 + (size_t)stride * height, '\x40');
    // Writes `value` little-endian over `size` bytes starting at `at`, as the BMP headers require.
    auto put = [&bytes](size_t at, uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes[at + i] = (char)(value >> (8 * i));
    };
    bytes[0] = 'B', bytes[1] = 'M';
    // File header: total size, the reserved fields as zero, and the pixel data beginning straight
    // after the 54 header bytes.
    put(2, (uint32_t)bytes.size(), 4), put(6, 0, 4), put(10, 54, 4);
    // Info header: its own length 40, the width, a positive height (which makes the rows
    // bottom-up), one plane and 24 bits per pixel.
    put(14, 40, 4), put(18, width, 4), put(22, height, 4), put(26, 1, 2), put(28, 24, 2);
    // No compression, the pixel data size, the resolution fields, and zero for the palette counts,
    // since 24-bit images carry no palette.
    put(30, 0, 4), put(34, (uint32_t)(bytes.size() - 54), 4), put(38, 2835, 4), put(42, 2835, 4), put(46, 0, 4), put(50, 0, 4);
    return bytes;
}

// What a memory stream from scaleSplashImage holds: format and size, "none" when there is no stream.
std::string streamImage(IStream* stream) {
    if (!stream) return "none";
    HGLOBAL block = nullptr;
    STATSTG stat{};
    // Only a stream backed by a global memory block can be read back this way; any other stream,
    // or a failing Stat, reports "unreadable" rather than a size.
    if (FAILED(GetHGlobalFromStream(stream, &block)) || FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return "unreadable";
    OwnedGlobalLock data(GlobalLock(block));
    // The stream's own length from Stat bounds the header read, not the size of the locked block.
    ImageHeader header = readImageHeader(data.get(), (size_t)stat.cbSize.QuadPart);
    return std::string(header.format) + " " + std::to_string(header.width) + "x" + std::to_string(header.height);
}

// Index i marks resource 10000 + i as present; the case texts show 2 as 10002 and 64 as 10064.
std::bitset<kSplashResourceCount> resources(std::initializer_list<int> indices) {
    std::bitset<kSplashResourceCount> present;
    for (int index : indices) present.set(index);
    return present;
}

// The table implies that index i stands for scale 1 + i/4 and that ratio = screen scale / that
// scale; for example, 120 DPI gives 1.25, start 1, upward to 4 (2.0), ratio 0.625. A ratio within
// a tenth of 1 uses the image as it is with its own factor; otherwise the image is rescaled and
// the factor is the screen scale.
TEST(SplashChoice, ScreenScaleAndResourcesPresentGiveResourceRatioAndFactor) {
    struct Case {
        const char* what;
        double dpi;
        bool canSetScaleFactor;
        std::bitset<kSplashResourceCount> present;
        bool setsScaleFactor;
        int startIndex, index;
        double ratio;
        bool rescale;
        double scaleFactor;
    };
    const Case cases[] = {
        {"144 DPI with 10000 and 10002: 10002 as it is", 144, true, resources({0, 2}), true, 2, 2, 1.0, false, 1.5},
        {"120 DPI with 10000 and 10004: upward to 10004, scaled to 62.5 %", 120, true, resources({0, 4}), true, 1, 4,
         0.625, true, 1.25},
        {"96 DPI: 10000 without a factor", 96, true, resources({0, 2, 4}), false, 0, 0, 1.0, false, 1.0},
        {"J2D_UISCALE=2 read as DPI: a scale below 1", 2, true, resources({0, 2, 4}), false, 0, 0, 1.0, false, 1.0},
        {"a library without SplashSetScaleFactor: 10000", 144, false, resources({0, 2}), false, 0, 0, 1.0, false, 1.0},
        {"168 DPI: upward from 10003 to 10004, scaled", 168, true, resources({0, 2, 4}), true, 3, 4, 0.875, true, 1.75},
        {"192 DPI, nothing above 10004: downward to 10002, scaled", 192, true, resources({0, 1, 2}), true, 4, 2,
         2.0 / 1.5, true, 2.0},
        {"144 DPI with 10000 alone: 10000 scaled", 144, true, resources({0}), true, 2, 0, 1.5, true, 1.5},
        {"125 DPI: 10001 within a tenth, as it is", 125, true, resources({0, 1}), true, 1, 1, 125 / 96.0 / 1.25,
         false, 1.25},
        {"100 DPI: 10000 within a tenth, with its own factor", 100, true, resources({0, 2}), true, 0, 0, 100 / 96.0,
         false, 1.0},
        {"a huge scale starts at 10064 and searches downward", 1e9, true, resources({0, 4}), true, 64, 4, 1e9 / 96 / 2,
         true, 1e9 / 96},
        {"the largest float as DPI", 3.4e38, true, resources({0, 64}), true, 64, 64, 3.4e38 / 96 / 17, true,
         3.4e38 / 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The DPI is divided by 96 to give the scale, so 144 becomes 1.5 and a J2D_UISCALE of 2
        // read as DPI becomes about 0.02.
        SplashChoice got = chooseSplashImage(c.dpi / 96, c.canSetScaleFactor, c.present);
        EXPECT_EQ(got.setsScaleFactor, c.setsScaleFactor);
        if (got.setsScaleFactor) {
            EXPECT_EQ(got.startIndex, c.startIndex);
            EXPECT_EQ(got.index, c.index);
            // Relative tolerances, because ratios and factors in the table reach about 3.5e36.
            EXPECT_NEAR(got.ratio, c.ratio, 1e-9 * c.ratio);
            EXPECT_EQ(got.rescale, c.rescale);
            EXPECT_NEAR(got.scaleFactor, c.scaleFactor, 1e-9 * c.scaleFactor);
        } else {
            // Without a factor only the index is defined, and it is always 10000; the other fields
            // are left unchecked.
            EXPECT_EQ(got.index, 0);
        }
    }
}

// J2D_UISCALE is read once per process: each value is tried in a child process of its own.
TEST(ScreenDpi, J2dUiscaleCountsOnlyWhenAPositiveNumber) {
    const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    wchar_t expected[64];
    // The child run: the parent has set the expected DPI, so this branch only checks it and skips
    // the loop.
    if (GetEnvironmentVariableW(L"TVK_EXPECTED_DPI", expected, 64) > 0) {
        MonitorDpi dpi = screenDpi(primary);
        EXPECT_FLOAT_EQ(dpi.x, std::stof(expected));
        EXPECT_FLOAT_EQ(dpi.y, std::stof(expected));
        return;
    }
    // An inherited J2D_UISCALE would replace the monitor's value, which the fallback cases compare
    // with.
    ASSERT_EQ(GetEnvironmentVariableW(L"J2D_UISCALE", nullptr, 0), 0u) << "the monitor's own DPI is wanted here";
    const float monitor = screenDpi(primary).x;
    EXPECT_GT(monitor, 0) << "Wine answers GetDpiForMonitor";
    const struct {
        const wchar_t* value;
        float dpi;
    } cases[] = {{L"2", 2}, {L"144", 144}, {L"1.5", 1.5f}, {L"1e9", 1e9f}, {L"0", monitor}, {L"-144", monitor},
                 {L"abc", monitor}, {L"144dpi", monitor}, {L"1e300", monitor}, {L"nan", monitor}, {L"inf", monitor}};
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.value));
        SetEnvironmentVariableW(L"J2D_UISCALE", c.value);
        // to_wstring writes, for instance, "144.000000", which stof in the child turns back into
        // the same float.
        SetEnvironmentVariableW(L"TVK_EXPECTED_DPI", std::to_wstring(c.dpi).c_str());
        inOwnProcess();
    }
    // Cleared afterwards so later tests in this process see neither variable.
    SetEnvironmentVariableW(L"J2D_UISCALE", nullptr);
    SetEnvironmentVariableW(L"TVK_EXPECTED_DPI", nullptr);
}

// Sizes are truncated (60 x 0.625 = 37.5 gives 37); a ratio above 16, a side beyond 32767 (2100 x
// 16 = 33600), a side of 0 (1 x 0.5) or undecodable data give no stream.
TEST(ScaleSplashImage, GivesAPngOfTheScaledSizeOrNoneBeyondASaneSize) {
    const struct {
        const char* what;
        std::string image;
        double ratio;
        const char* expected;
    } cases[] = {
        {"BMP 40 x 30 at 150 %", ownImage(10000), 1.5, "png 60x45"},
        {"PNG 80 x 60 at 62.5 %, sizes truncated", ownImage(10004), 0.625, "png 50x37"},
        {"PNG 60 x 45 at 16 times", ownImage(10002), 16, "png 960x720"},
        {"more than 16 times", ownImage(10002), 16.01, "none"},
        {"2100 pixels wide at 15 times: 31500", bitmap(2100, 2), 15, "png 31500x30"},
        {"2100 pixels wide at 16 times: beyond 32767", bitmap(2100, 2), 16, "none"},
        {"a side that would be empty", bitmap(40, 1), 0.5, "none"},
        {"not an image", std::string(200, 'x'), 1.5, "none"},
        {"no data", std::string(), 1.5, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Empty data is passed as a null pointer, not as a pointer to zero bytes.
        OwnedCom<IStream> scaled = scaleSplashImage(c.ratio, c.image.empty() ? nullptr : c.image.data(), (DWORD)c.image.size());
        EXPECT_EQ(streamImage(scaled.get()), c.expected);
    }
}

// The thread's COM state is as it was: an initialisation of its own is undone, one it found stays.
TEST(ScaleSplashImage, LeavesTheThreadsApartmentAsItWas) {
    const std::string image = ownImage(10000);
    const struct {
        const char* what;
        int modeBefore;  // -1: COM not initialised before
        // On a fresh single-threaded call, S_OK means COM was off, S_FALSE means it was already
        // single-threaded, and RPC_E_CHANGED_MODE means it was multithreaded.
        HRESULT apartmentAfter;  // CoInitializeEx single-threaded afterwards
    } cases[] = {
        {"no COM before: none after", -1, S_OK},
        {"single-threaded before: still single-threaded", COINIT_APARTMENTTHREADED, S_FALSE},
        {"multithreaded before: still multithreaded", COINIT_MULTITHREADED, RPC_E_CHANGED_MODE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string scaled;
        HRESULT after = E_FAIL;
        // A new thread starts with COM uninitialised, so each case sets up exactly the state it
        // names.
        std::thread([&] {
            if (c.modeBefore >= 0) {
                ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, (DWORD)c.modeBefore)));
            }
            scaled = streamImage(scaleSplashImage(1.5, image.data(), (DWORD)image.size()).get());
            after = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            // Both S_OK and S_FALSE count as success and each needs its own CoUninitialize; the
            // changed-mode failure needs none.
            if (SUCCEEDED(after)) CoUninitialize();
            // Undoes the case's own initialisation, so the thread leaves COM as it found it.
            if (c.modeBefore >= 0) CoUninitialize();
        }).join();
        EXPECT_EQ(scaled, "png 60x45") << "WIC works in either apartment";
        EXPECT_EQ(after, c.apartmentAfter);
    }
}

// Whole launches: a probe carrying its own images launches on the stand-in runtime with the splash
// asked for; the stand-in splash library records what it got.
class SplashLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own folder named after it, so runtimes, probes, reports and logs from
        // different tests stay apart.
        dir = freshDir(std::string("splash_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        home = makeStandinJavaHome(dir / "jre", "21.0.2");
        report = dir / "report.txt";
        description = mkmedia::installerDefaults("Splash Test");
        mkmedia::setConfig(description, ConfigId::ClassPath,
                           "A1" + (binDir().parent_path() / "standin" / "tvkruntime.jar").string());
        // The Java program writes its report to this path; the tests read "destroyed" from it to
        // see that the program ran to its end.
        mkmedia::setConfig(description, ConfigId::VmOptions, "-Dstandin.report=" + report.string());
        mkmedia::setConfig(description, ConfigId::MainClass, "com.example.App");
    }
    void TearDown() override { removeJvmCacheEntriesUnder(dir); }

    // Runs splash_probe_`set` with J2D_UISCALE `uiScale` (none when empty).
    ProcessResult launch(char set, const std::wstring& uiScale, const std::wstring& arguments = L"-q") {
        std::string error;
        // The probe executable for `set` is combined with the description into probe_<set>.exe in
        // the test folder; `error` holds the reason if writing fails.
        const fs::path probe = dir / ("probe_" + std::string(1, set) + ".exe");
        EXPECT_TRUE(mkmedia::writeSetupFile(binDir() / ("splash_probe_" + std::string(1, set) + ".exe"), description,
                                            probe, error));
        RunOptions options;
        options.environment[L"TVK_PROBE_RUNTIME"] = home.wstring();
        options.environment[L"J2D_UISCALE"] = uiScale;
        // Each run's log is the folder's first.
        for (const fs::directory_entry& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().rfind("tvk_nlog_", 0) == 0) fs::remove(entry.path());
        // The probe runs with the test folder as its working directory; its log is read back from
        // there right after.
        ProcessResult r = runSetup(probe, arguments, dir, options);
        log = readLog(dir);
        return r;
    }
    // The calls the stand-in splash library recorded, bytes left out.
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        // Byte counts are left out here because they are checked on their own, through
        // bytesReceived.
        for (const auto& [key, value] : keyValueLines(readFile(home / "bin" / "splash-calls.txt")))
            if (key != "bytes") lines.push_back(key + "=" + value);
        return lines;
    }
    std::vector<std::string> bytesReceived() const {
        // Every "bytes" value in the record, in order; a single handover therefore gives one
        // entry.
        return readReport(home / "bin" / "splash-calls.txt").all("bytes");
    }
    void useSplashLibrary(const char* folder) {
        // Puts the chosen prepared library in place of the runtime's splashscreen.dll, replacing
        // whatever an earlier case installed.
        fs::copy_file(binDir().parent_path() / "standin" / folder, home / "bin" / "splashscreen.dll",
                      fs::copy_options::overwrite_existing);
    }

    fs::path dir, home, report;
    mkmedia::MediaDescription description;
    std::string log;
};

// Probe 'a' carries 10000 and 10002, probe 'b' carries 10000 and 10004. In the 1e9 case the
// more-than-16-times rescale yields nothing, so 10004 is handed over whole and the recorded scale
// is 2.
TEST_F(SplashLaunch, TheImageAndFactorFollowTheScreenScale) {
    const struct {
        const char* what;
        char probe;
        const wchar_t* uiScale;
        const char* library;  // the runtime's splash library
        std::vector<std::string> calls;
        int unscaledImage;  // the resource handed over whole, 0 when rescaled
        std::vector<std::string> logLines;
    } cases[] = {
        {"144 DPI with 10000 and 10002: 10002 as it is at 1.5", 'a', L"144", "splash/splashscreen.dll",
         {"init=", "scale=1.5", "load=png 60x45"}, 10002, {"idOffset start 2", "setting scale factor 1.500000"}},
        {"120 DPI with 10000 and 10004: a PNG at 62.5 % of 10004 at 1.25", 'b', L"120", "splash/splashscreen.dll",
         {"init=", "scale=1.25", "load=png 50x37"}, 0,
         {"idOffset start 1", "scaling splash image 0.625000", "setting scale factor 1.250000"}},
        {"96 DPI: 10000 without a factor", 'a', L"96", "splash/splashscreen.dll", {"init=", "load=bmp 40x30"}, 10000,
         {"scale factor 1.000000"}},
        {"J2D_UISCALE=2: 10000 without a factor", 'a', L"2", "splash/splashscreen.dll", {"init=", "load=bmp 40x30"},
         10000, {}},
        {"no SplashSetScaleFactor: 10000", 'a', L"144", "splash-noscale/splashscreen.dll", {"init=", "load=bmp 40x30"},
         10000, {"scale factor 1.500000"}},
        {"a huge J2D_UISCALE: 10004 as it is, not scaled millions of times", 'b', L"1e9", "splash/splashscreen.dll",
         {"init=", "scale=2", "load=png 80x60"}, 10004, {"idOffset start 64", "setting scale factor 10416666.666667"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the record means each case's calls start from an empty file.
        fs::remove(home / "bin" / "splash-calls.txt");
        useSplashLibrary(c.library);
        ProcessResult r = launch(c.probe, c.uiScale);
        EXPECT_EQ(r.exitCode, 0u) << r.err;
        EXPECT_TRUE(mentions(r.out, "launched 1")) << r.out << r.err;
        EXPECT_EQ(calls(), c.calls) << log;
        // An image handed over whole arrives with exactly the byte count of its resource.
        if (c.unscaledImage) {
            EXPECT_EQ(bytesReceived(), std::vector<std::string>{std::to_string(ownImage(c.unscaledImage).size())});
        }
        for (const std::string& line : c.logLines) EXPECT_TRUE(hasLogLine(log, line)) << line << "\n" << log;
        EXPECT_EQ(readReport(report).first("destroyed"), "true") << "the Java program ran";
        // A rescale interpolates high-quality cubic from Windows 10 on, else Fant.
        const size_t at = log.find("] interpolation mode ");
        // The interpolation line appears exactly when a rescale happened, that is, when no
        // resource was handed over whole.
        EXPECT_EQ(at != std::string::npos, c.unscaledImage == 0) << log;
        int mode = 0, major = 0;
        // The line gives the mode and then the Windows major version, so the expected mode can be
        // checked against that version.
        if (at != std::string::npos && sscanf(log.c_str() + at, "] interpolation mode %d %d", &mode, &major) == 2) {
            EXPECT_EQ(mode, major >= 10 ? 4 /* high-quality cubic */ : WICBitmapInterpolationModeFant) << log;
        }
    }
}

TEST_F(SplashLaunch, ShownOnceAndClosedOnlyAfterAShow) {
    // A close before the show and a second show after it do nothing.
    ProcessResult r = launch('a', L"144", L"-q close-first show-again");
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(calls(), (std::vector<std::string>{"init=", "scale=1.5", "load=png 60x45"})) << log;
    // The second show still reads the scale and logs it, yet it loads nothing and records no
    // calls.
    EXPECT_EQ(countLogLines(log, "scale factor 1.500000"), 2u) << "the scale is read again" << log;
    // The splash library is loaded only once, for the first show.
    EXPECT_EQ(countLogLines(log, "loading splashscreen dll from"), 1u) << log;

    // Started hidden: no splash.
    fs::remove(home / "bin" / "splash-calls.txt");
    // "hidden" passes show command 0, and then the splash library is not even loaded.
    r = launch('a', L"144", L"-q hidden");
    EXPECT_TRUE(mentions(r.out, "launched 1")) << r.out << r.err;
    EXPECT_FALSE(fs::exists(home / "bin" / "splash-calls.txt"));
    EXPECT_EQ(countLogLines(log, "loading splashscreen dll from"), 0u) << log;
}

TEST_F(SplashLaunch, AFatalErrorClosesTheSplashBeforeItIsShown) {
    ProcessResult r = launch('a', L"144", L"-q fatal");
    // The fatal error ends the probe with exit code 1 after the launch has succeeded.
    EXPECT_EQ(r.exitCode, 1u) << r.err;
    EXPECT_EQ(calls(), (std::vector<std::string>{"init=", "scale=1.5", "load=png 60x45", "close="})) << log;
    // The error display hook installed by the probe closes the splash, so the close must reach
    // standard error before the error text does.
    const size_t closed = r.err.find("standin splash close"), shown = r.err.find("probe failure");
    ASSERT_NE(closed, std::string::npos) << r.err;
    ASSERT_NE(shown, std::string::npos) << r.err;
    EXPECT_LT(closed, shown) << r.err;
}

// A missing library or missing splash functions are only logged: the Java program still runs, and
// nothing reaches a splash library.
TEST_F(SplashLaunch, AMissingLibraryOrFunctionsAreLoggedAndTheLaunchGoesOn) {
    const struct {
        const char* what;
        const char* library;  // none: no splash library
        const char* error;
    } cases[] = {
        {"no splashscreen.dll", nullptr, "ERROR: Could not load splashscreen.dll"},
        {"a library without the splash functions", "planted/planted.dll", "ERROR: Could not find functions in splashscreen.dll"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The planted library is a DLL that lacks the splash functions; otherwise the runtime's
        // splashscreen.dll is deleted outright.
        if (c.library) useSplashLibrary(c.library);
        else fs::remove(home / "bin" / "splashscreen.dll");
        ProcessResult r = launch('a', L"144");
        EXPECT_EQ(r.exitCode, 0u) << r.err;
        EXPECT_TRUE(mentions(r.out, "launched 1")) << r.out << r.err;
        EXPECT_TRUE(hasLogLine(log, c.error)) << log;
        EXPECT_EQ(readReport(report).first("destroyed"), "true");
        EXPECT_FALSE(fs::exists(home / "bin" / "splash-calls.txt"));
    }
}

}  // namespace
