// The example of the user's guide, taken from between its marker lines, built as the guide says
// (mkmedia's command line) from the files the guide has the user put beside it, and run under Wine
// on the stand-in runtime included as "jre.tar.gz".
#include <gtest/gtest.h>

#include <sstream>

#include "standin_report.h"
#include "test_support.h"

using namespace testing_support;

namespace {

fs::path buildTree() { return binDir().parent_path(); }

// The lines between the guide's marker lines, without the code fence around them.
std::string guideExample() {
    const std::string guide = readFile(buildTree() / "fixtures" / "guide" / "guide.md");
    const std::string begin = "<!-- guide-example:begin -->\n", end = "<!-- guide-example:end -->";
    const size_t from = guide.find(begin), to = guide.find(end);
    if (from == std::string::npos || to == std::string::npos || to < from) return {};
    std::string example;
    std::istringstream lines(guide.substr(from + begin.size(), to - from - begin.size()));
    for (std::string line; std::getline(lines, line);)
        if (!line.starts_with("```")) example += line + "\n";
    return example;
}

std::string configText(const mkmedia::MediaDescription& d, int32_t id) {
    std::string text;
    for (const auto& [entry, value] : d.config)
        if (entry == id) text = value;
    return text;
}

TEST(Guide, ExampleDescriptionBuildsAndReachesTheJavaSide) {
    const std::string example = guideExample();
    ASSERT_FALSE(example.empty()) << "no example between the guide's marker lines";

    // The folder of the guide's second step.
    const fs::path dir = freshDir("guide_example"), tmp = dir / "tmp", report = dir / "report.txt";
    fs::create_directories(tmp);
    fs::copy_file(buildTree() / "standin" / "tvkruntime.jar", dir / "tvkruntime.jar");
    fs::copy_file(buildTree() / "fixtures" / "startup" / "jre.tar.gz", dir / "jre.tar.gz");
    writeFile(dir / "myproduct.jar", "the product's classes\n");
    writeFile(dir / "readme.txt", "Read me first.\n");
    writeFile(dir / "myproduct.txt", example);

    const fs::path setup = dir / "setup.exe";
    ProcessResult built = runProcess(binDir() / "mkmedia.exe", L"\"" + launcherImage().wstring() + L"\" \"" +
                                                                   (dir / "myproduct.txt").wstring() + L"\" \"" +
                                                                   setup.wstring() + L"\"");
    ASSERT_EQ(built.exitCode, 0u) << built.err;

    const ProcessResult ran =
        runSetup(setup, L"-q -Dtarvelink.language=de -J-Dstandin.report=" + report.wstring(), tmp);
    const std::string log = fs::exists(tmp / "tvk_nlog_1.log") ? readLog(tmp) : std::string();
    ASSERT_EQ(ran.exitCode, 0u) << ran.err << log;
    EXPECT_TRUE(hasLogLine(log, "JRE included")) << log;

    // What the guide says reaches the Java side: the framework's launcher class, handed the
    // description's class as its second argument, the included jars on the class path.
    mkmedia::MediaDescription description;
    std::string error;
    ASSERT_TRUE(mkmedia::parseDescription(example, dir, description, error)) << error;
    const Report got = readReport(report);
    EXPECT_EQ(got.first("main.class"), "com/tarvelink/runtime/launcher/WinLauncher");
    const std::vector<std::string> arguments = got.all("arg");
    ASSERT_GE(arguments.size(), 6u);
    EXPECT_EQ(arguments[1], configText(description, ConfigId::MainClass));
    EXPECT_FALSE(arguments[1].empty());
    EXPECT_TRUE(got.has("arg", "-Dtarvelink.language=de"));
    for (const char* jar : {"\\tvkruntime.jar", "\\myproduct.jar"}) {
        bool found = false;
        for (const std::string& entry : got.all("classpath")) found = found || entry.ends_with(jar);
        EXPECT_TRUE(found) << jar;
    }
    // The digest line: the download address and the SHA-256 of the local copy of its archive.
    const std::string archive = readFile(dir / "jre.tar.gz");
    EXPECT_EQ(configText(description, ConfigId::RuntimeDownloadSha256),
              sha256Text(mkmedia::sha256(std::span((const uint8_t*)archive.data(), archive.size()))));
    EXPECT_TRUE(configText(description, ConfigId::RuntimeDownloadAddress).starts_with("https://"));
    const fs::path tempDir = tmp / fs::path(got.property("zolta.tempDir")).filename();
    EXPECT_EQ(readFile(tempDir / "user" / "readme.txt"), "Read me first.\n");
}

}  // namespace
