// The computed parts of a Java launch: memory sizes, the stack size, system properties, main arguments.
#include <gtest/gtest.h>

#include <climits>

#include "ansi_path.h"
#include "appended_block.h"
#include "launch_parts.h"
#include "launcher_path.h"
#include "launcher_temp_dir.h"
#include "process_environment.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// parseMemorySize accepts only decimal digits with at most one k, m, g or t suffix in either case,
// and returns -1 for anything else. A sign, leading space, bare suffix or two-letter suffix like
// "1mb" is rejected. Values past INT64_MAX clamp rather than wrap: "8388608T" is 2^23 * 2^40 =
// 2^63, one above INT64_MAX, so it becomes INT64_MAX, while "8388607T" stays exact.
TEST(LaunchParts, MemorySizesSaturateInsteadOfOverflowing) {
    const std::pair<const char*, int64_t> cases[] = {
        {"512", 512},
        {"2m", 2097152},
        {"2M", 2097152},
        {"3k", 3072},
        {"1g", 1073741824},
        {"1T", 1LL << 40},
        {"0", 0},
        {"1mb", -1},
        {" 5", -1},
        {"-5", -1},
        {"+5", -1},
        {"k", -1},
        {"", -1},
        {"5x", -1},
        {"9223372036854775807", INT64_MAX},
        {"99999999999999999999", INT64_MAX},
        {"8388608T", INT64_MAX},
        {"8388607T", 8388607LL << 40},
    };
    for (const auto& [text, size] : cases) EXPECT_EQ(parseMemorySize(text), size) << text;
    // A null pointer fails like an empty string instead of being dereferenced.
    EXPECT_EQ(parseMemorySize(nullptr), -1);
}

// The last -Xss option whose size parses to a positive value wins. "-Xss0" and "-Xssabc" leave the
// earlier 2m in place, and the prefix is case-sensitive. "-Xss1k" comes out as 65536, not 1024.
// The result is 32-bit, so 8g and 2^32 saturate at UINT32_MAX.
TEST(LaunchParts, StackSizeFromTheLastPositiveXss) {
    const std::pair<std::vector<std::string>, uint32_t> cases[] = {
        {{}, 0u},
        {{"-Xmx512m"}, 0u},
        {{"-Xss1k"}, 65536u},
        {{"-Xss2m", "-Xss0"}, 2097152u},
        {{"-Xss2m", "-Xss4m"}, 4194304u},
        {{"-Xss2m", "-Xssabc"}, 2097152u},
        {{"-XSS1m"}, 0u},
        {{"-Xss8g"}, UINT32_MAX},  // beyond 4 GiB: clamped, never wrapped
        {{"-Xss4294967296"}, UINT32_MAX},
    };
    // The case is labelled only by its option count, because a vector has no stream output.
    for (const auto& [options, size] : cases) EXPECT_EQ(stackSizeFromOptions(options), size) << options.size();
}

// The configuration, launch state, temp directory and MANPATH are process-wide. TearDown erases
// every entry these tests set so later tests in the same run start empty.
class LaunchConfig : public ::testing::Test {
protected:
    void TearDown() override {
        for (int32_t id : {ConfigId::RedirectErrorOutput, ConfigId::ErrorOutputFile, ConfigId::RedirectStandardOutput,
                           ConfigId::StandardOutputFile, ConfigId::LauncherClassFlag, ConfigId::ExecutableKind,
                           ConfigId::MainClass, ConfigId::MainClassArguments, ConfigId::JArgumentsAreVmOptions,
                           ConfigId::MainClassInModule, ConfigId::ProductFamily})
            launcherConfig().erase(id);
        launchState().manualRuntime = false;
        launcherTempDir().clear();
        SetEnvironmentVariableA("MANPATH", nullptr);
    }
    // insert_or_assign lets a test overwrite an entry it already set, as the second half of
    // MainArgumentsInTheirOrder does.
    static void set(int32_t id, const char* text) { launcherConfig().insert_or_assign(id, std::string(text)); }
};

TEST_F(LaunchConfig, MainArgumentsInTheirOrder) {
    set(ConfigId::ExecutableKind, "1");
    set(ConfigId::MainClass, "com.example.Main");
    set(ConfigId::MainClassInModule, "1");
    set(ConfigId::RedirectErrorOutput, "1");
    set(ConfigId::ErrorOutputFile, "${NoSuchVariable}err.log");
    set(ConfigId::RedirectStandardOutput, "1");
    set(ConfigId::StandardOutputFile, "out.log");
    set(ConfigId::LauncherClassFlag, "1");
    set(ConfigId::MainClassArguments, "fixed \"two words\"");
    set(ConfigId::JArgumentsAreVmOptions, "1");
    ArgumentList launch{L"setup.exe", L"-q", L"-J-Xmx1g", L"-Dsun.locale.formatasdefault=true", L"x-J", L"last"};
    // Five computed values come first: the main class with a leading slash, the error log kept
    // unexpanded, and out.log made absolute against the binary folder. Then come setup.exe and the
    // fixed arguments split with quotes honoured, then the remaining launch arguments. "-J-Xmx1g"
    // and the -D argument are dropped, while "x-J" stays because only the prefix counts.
    ArgumentList expected{L"true", L"/com.example.Main", L"${NoSuchVariable}err.log",
                          widen(binDir().string()) + L"\\out.log", L"true", L"setup.exe", L"fixed", L"two words",
                          L"-q", L"x-J", L"last"};
    EXPECT_EQ(mainArguments(launch), expected);

    set(ConfigId::JArgumentsAreVmOptions, "0");
    set(ConfigId::RedirectErrorOutput, "0");
    set(ConfigId::ExecutableKind, "5");
    ArgumentList kept = mainArguments({L"setup.exe", L"-J-Xmx1g"});
    // Nine entries: 5 leading values, setup.exe, "fixed", "two words" and the kept "-J-Xmx1g".
    ASSERT_EQ(kept.size(), 9u);
    EXPECT_EQ(kept[0], L"false");
    EXPECT_EQ(kept[2], L"") << "no error log without entry 102";
    EXPECT_EQ(kept[8], L"-J-Xmx1g") << "-J arguments stay when they are not VM options";
}

TEST_F(LaunchConfig, SystemPropertiesInTheirOrder) {
    set(ConfigId::ProductFamily, "i");
    launchState().manualRuntime = true;
    launcherTempDir() = "C:\\tmp\\zta1_dir2";
    // A position above 32 bits checks that the property prints the full 64-bit value.
    setUnextractedPosition(123456789012LL);
    std::vector<std::string> properties = launcherSystemProperties("Local\\tvk_sem");
    // With a semaphore name, manual runtime and family "i", all nine properties appear in this
    // fixed order.
    ASSERT_EQ(properties.size(), 9u);
    const std::string exe = launcherPath();
    EXPECT_EQ(properties[0], "-Dzolta.semaphoreName=Local\\tvk_sem");
    EXPECT_EQ(properties[1], "-Dzolta.manualJre=true");
    EXPECT_EQ(properties[2], "-Dzolta.isTarvelink=true");
    EXPECT_EQ(properties[3], "-Dzolta.moduleName=" + exe);
    EXPECT_EQ(properties[4], "-Dsun.java.command=" + exe);
    EXPECT_EQ(properties[5], "-Dzolta.tempDir=C:\\tmp\\zta1_dir2");
    EXPECT_EQ(properties[6], "-Dzolta.unextractedPosition=123456789012");
    EXPECT_EQ(properties[7], "-Djava.library.path=" + toAnsiPath(currentPath()));
    // The code page depends on the machine, so only the prefix is checked; rfind at position 0 is
    // a prefix test.
    EXPECT_EQ(properties[8].rfind("-Dzolta.consoleCodepage=cp", 0), 0u);

    // A PATH far beyond 12,000 characters reaches the Java side whole.
    const std::wstring pathBefore = currentPath();
    // The appended folders push PATH past 20,000 characters before it is set.
    std::wstring longPath = pathBefore;
    while (longPath.size() < 20000) longPath.append(L";C:\\some\\long\\folder");
    setPath(longPath);
    bool found = false;
    for (const std::string& p : launcherSystemProperties(""))
        if (p == "-Djava.library.path=" + toAnsiPath(longPath)) found = true;
    EXPECT_TRUE(found);
    // PATH is restored here because TearDown does not reset it.
    setPath(pathBefore);

    // Even with MANPATH set, the list below holds only five entries.
    SetEnvironmentVariableA("MANPATH", "/usr/share/man");
    launchState().manualRuntime = false;
    set(ConfigId::ProductFamily, "e");
    std::vector<std::string> fewer = launcherSystemProperties("");
    // Nine minus the four optional properties leaves five, with the module name now first.
    ASSERT_EQ(fewer.size(), 5u) << "no semaphore, manual runtime, family flag or console code page";
    EXPECT_EQ(fewer[0], "-Dzolta.moduleName=" + exe);
    // The unextracted position is reset here since TearDown leaves it.
    setUnextractedPosition(0);
}

}  // namespace
