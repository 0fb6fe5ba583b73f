// The command-line tool: help, version, the listing of every entry and message, checking a description,
// and the outputs it refuses.
#include <gtest/gtest.h>

#include "mkmedia.h"
#include "test_support.h"

using namespace testing_support;

namespace {

ProcessResult runTool(const std::wstring& arguments) { return runProcess(binDir() / "mkmedia.exe", arguments); }

TEST(Tool, OptionsAnswerOrRefuse) {
    struct Case {
        const wchar_t* arguments;
        DWORD exitCode;
        std::vector<std::string> output;  // texts standard output holds
        const char* error;                // a text standard error holds
    };
    const std::vector<std::string> help = {
        "usage: mkmedia LAUNCHER_IMAGE DESCRIPTION OUTPUT", "--list [PRODUCT]", "--help, -h", "--version",
        "config+ ID TEXT", "unset ID", "language CODE ID TEXT", "file NAME PATH", "data NAME PATH", "checkflag N",
        "--check DESCRIPTION", "2 wrong usage"};
    // Descriptions for --check: a good one and one with a mistake on its third line.
    const fs::path dir = freshDir("mkmedia_tool_check");
    writeFile(dir / "readme.txt", "read me\n");
    writeFile(dir / "good.txt", "product Checked\nfile readme.txt readme.txt\ndata setup.params readme.txt\n");
    writeFile(dir / "bad.txt", "product Checked\nconfig 122 my.Main\nfile ..\\up.txt readme.txt\n");
    const std::wstring good = L"--check \"" + (dir / "good.txt").wstring() + L"\"";
    const std::wstring bad = L"--check \"" + (dir / "bad.txt").wstring() + L"\"";
    const Case cases[] = {
        {L"--help", 0, help, ""},
        {L"-h", 0, help, ""},
        {L"--version", 0, {"mkmedia 0."}, ""},
        {L"--list \"Acme Tool\"", 0, {"\"Acme Tool_error.log\"", "\"Acme Tool Uninstaller\""}, ""},
        {good.c_str(), 0, {"good.txt: no errors (1 included files, 1 data files)"}, ""},
        {bad.c_str(), 1, {}, "bad.txt: line 3: "},
        {L"--check", 2, {}, "usage: mkmedia"},
        {L"", 2, {}, "usage: mkmedia"},
        {L"--frobnicate", 2, {}, "usage: mkmedia"},
        {L"--help extra", 2, {}, "usage: mkmedia"},
        {L"--list a b", 2, {}, "usage: mkmedia"},
        {L"launcher.exe description.txt", 2, {}, "usage: mkmedia"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.arguments, c.arguments + wcslen(c.arguments)));
        const ProcessResult r = runTool(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        for (const std::string& text : c.output) EXPECT_TRUE(mentions(r.out, text)) << text << "\n" << r.out;
        EXPECT_TRUE(mentions(r.err, c.error)) << r.err;
    }
}

// Every entry and message of the defaults is listed with its default; ids, names and meanings
// come from the id headers.
TEST(Tool, ListShowsEveryIdWithNameMeaningAndDefault) {
    const ProcessResult r = runTool(L"--list");
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    std::string out = r.out;
    std::erase(out, '\r');
    for (const char* row : {
             "  122  MainClass (text)\n      default: \"com.tarvelink.runtime.installer.Installer\"; "
             "uninstaller: \"com.tarvelink.runtime.installer.Uninstaller\"\n",
             "  2003  IncludedFileNames (text, separated by \";\")\n      default: from the file lines\n",
             "  128  JvmSearchSequence (text)\n      default: \"R.\\\\runtime;Y;EJAVA_HOME;EJDK_HOME;\"; uninstaller: "
             "\"B.\\\\jre;R.\\\\runtime;Y;EJAVA_HOME;EJDK_HOME;\"\n",
             "  10201  FirstVersionRule (text: a version rule, its options at the next id)\n      default: not set\n",
             "  1010  MainClassNotLoaded\n      default: \"Couldn't load main class.\"\n",
             "  20013  ProductCaption (caption of the installer's own windows and boxes)\n      default: \"Demo "
             "Product\"; uninstaller: not set\n",
         })
        EXPECT_TRUE(mentions(out, row)) << row;
    const mkmedia::MediaDescription defaults = mkmedia::installerDefaults();
    for (const auto& [id, text] : defaults.config)
        EXPECT_TRUE(mentions(out, "  " + std::to_string(id) + "  ")) << "entry " << id;
    for (const auto& [id, text] : defaults.messages)
        EXPECT_TRUE(mentions(out, "  " + std::to_string(id) + "  ")) << "message " << id;
}

// Writing over a file the setup file is made from would lose it: the launcher image, an included
// file or a data file given as the output is refused and left as it was.
TEST(Tool, OutputThatIsAnInputIsRefused) {
    const fs::path dir = freshDir("mkmedia_tool_output");
    const fs::path launcher = dir / "mediastub.exe", included = dir / "readme.txt", data = dir / "params.bin";
    fs::copy_file(launcherImage(), launcher);
    writeFile(included, "read me\n");
    writeFile(data, "params\n");
    mkmedia::MediaDescription description = mkmedia::installerDefaults();
    description.files.push_back({"readme.txt", included, {}, false});
    description.dataFiles.push_back({"setup.params", data, {}, false});
    for (const fs::path& output : {launcher, included, data, dir / "." / "readme.txt"}) {
        SCOPED_TRACE(output.string());
        const std::string before = readFile(output);
        std::string error;
        EXPECT_FALSE(mkmedia::writeSetupFile(launcher, description, output, error));
        EXPECT_TRUE(mentions(error, "it would be overwritten")) << error;
        EXPECT_TRUE(readFile(output) == before);
    }
    std::string error;
    EXPECT_TRUE(mkmedia::writeSetupFile(launcher, description, dir / "setup.exe", error)) << error;
}

}  // namespace
