// The included runtime as the command-line tool sees it: one the 64-bit launcher cannot load is
// refused with what it holds, and --show gives an included runtime's Java version beside its size.
#include <gtest/gtest.h>

#include "test_support.h"

using namespace testing_support;

namespace {

fs::path startupFixtures() { return binDir().parent_path() / "fixtures" / "startup"; }

ProcessResult runTool(const std::wstring& arguments) { return runProcess(binDir() / "mkmedia.exe", arguments); }

TEST(Tool, IncludedRuntimeMustBeWindowsX64AndShowsItsVersion) {
    const fs::path dir = freshDir("mkmedia_tool_runtime");
    writeFile(dir / "tvkruntime.jar", "PK jar\n");
    struct Case {
        const char* archive;  // a stand-in runtime of the start-up tests
        DWORD exitCode;
        std::string text;  // what standard error (refused) or --show (written) holds
    };
    const Case cases[] = {
        // (the size is the carried archive's, rewritten as blocked gzip)
        {"jre.tar.gz", 0, " bytes, Java 21.0.2  runtime, blocked gzip\r\n"},
        {"packed.tar.gz", 0, " bytes, Java version not known (no JAVA_VERSION in a release file)  runtime, blocked gzip\r\n"},
        {"x86.tar.gz", 1,
         "desc.txt: 'jre.tar.gz' (" + (dir / "x86.tar.gz").string() +
             ") is not a runtime the launcher can load: it is not a Windows x64 runtime: the 64-bit launcher loads an x64 "
             "bin\\server\\jvm.dll or bin\\client\\jvm.dll, and bin\\server\\jvm.dll is a 32-bit (x86) Windows image\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        fs::copy_file(startupFixtures() / c.archive, dir / c.archive, fs::copy_options::overwrite_existing);
        writeFile(dir / "desc.txt", std::string("file tvkruntime.jar tvkruntime.jar\nfile jre.tar.gz ") + c.archive + "\n");
        fs::remove(dir / "setup.exe");
        const ProcessResult written = runTool(L"\"" + launcherImage().wstring() + L"\" \"" + (dir / "desc.txt").wstring() +
                                              L"\" \"" + (dir / "setup.exe").wstring() + L"\"");
        EXPECT_EQ(written.exitCode, c.exitCode) << written.err;
        const ProcessResult checked = runTool(L"--check \"" + (dir / "desc.txt").wstring() + L"\"");
        EXPECT_EQ(checked.exitCode, c.exitCode) << checked.err;
        if (c.exitCode != 0) {
            EXPECT_FALSE(fs::exists(dir / "setup.exe"));
            EXPECT_TRUE(mentions(written.err, c.text)) << written.err;
            EXPECT_EQ(checked.err, written.err);
            continue;
        }
        const ProcessResult shown = runTool(L"--show \"" + (dir / "setup.exe").wstring() + L"\"");
        EXPECT_EQ(shown.exitCode, 0u) << shown.err;
        EXPECT_TRUE(mentions(shown.out, c.text)) << shown.out;
    }
}

}  // namespace
