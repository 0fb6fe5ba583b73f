// The VM options of a launch: their sources in order, options files, class and module paths,
// module option joining, argument files and the init-args block.
#include <gtest/gtest.h>

#include <algorithm>

#include "appended_block.h"
#include "class_path.h"
#include "jvm_library.h"
#include "launcher_path.h"
#include "launcher_temp_dir.h"
#include "launcher_variables.h"
#include "locale_selection.h"
#include "options_file.h"
#include "own_log.h"
#include "resolve_path.h"
#include "test_support.h"
#include "vm_options.h"

using namespace testing_support;

namespace {

using Strings = std::vector<std::string>;

// Every configuration entry these tests set; each test starts without them.
const int32_t kEntries[] = {ConfigId::ClassPath,
                            ConfigId::MainClass,
                            ConfigId::VmOptions,
                            ConfigId::JArgumentsAreVmOptions,
                            ConfigId::ModulePath,
                            ConfigId::MainClassInModule,
                            ConfigId::ReadDefaultVmOptionsFile,
                            ConfigId::ProductFamily,
                            ConfigId::ApplicationDirectory,
                            ConfigId::VersionRuleCount,
                            ConfigId::FirstVersionRule,
                            ConfigId::FirstVersionRule + 1,
                            ConfigId::FirstVersionRule + 2,
                            ConfigId::FirstVersionRule + 3,
                            ConfigId::FirstVersionRule + 4,
                            ConfigId::FirstVersionRule + 5,
                            ConfigId::FirstVersionRule + 6,
                            ConfigId::FirstVersionRule + 7};

// Fixture for in-process assemblies. Each test gets a fresh folder named after it, starts without
// any entry listed in kEntries, runs as the installer, uses the folder's "temp" subdirectory as
// the launcher temp directory and has a runtime recorded without a version. TearDown restores this
// state for the next test.
class VmOptions : public ::testing::Test {
protected:
    void SetUp() override {
        // Parameterized test names look like "EntriesOfEachType/ArchiveThere". The '/' is replaced
        // so that the name gives one folder and not a nested path.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        dir = freshDir("vmoptions_" + name);
        // Only entries that exist are saved, and every listed entry is erased. TearDown reinserts
        // only what was saved, so an entry that was absent before the test stays absent
        // afterwards.
        for (int32_t id : kEntries) {
            if (auto it = launcherConfig().find(id); it != launcherConfig().end()) saved.insert(*it);
            launcherConfig().erase(id);
        }
        // Entry 2001 is the family that the module cases set. It starts as "i", the value under
        // which the uninstaller case adds the runtime archive and the module cases name
        // com.tarvelink.runtime.
        launcherConfig()[2001] = "i";
        // The installer flag is remembered because UninstallerAddsTheInstallationsRuntimeArchive
        // turns it off, and TearDown puts it back.
        wasInstaller = launchState().installerLauncher;
        launchState().installerLauncher = true;
        fs::create_directories(dir / "temp");
        // Archives placed in this folder join the class path ahead of configured entries.
        // Top-level ones come first, then those in "user", and other files are left out.
        // SourcesComeInTheirFixedOrder shows a.jar, then user\b.zip, with notes.txt skipped.
        launcherTempDir() = (dir / "temp").string();
        // The version stays empty here. Tests that exercise version rules record their own version
        // before assembling.
        recordSelectedRuntime("C:\\jre\\bin\\java.exe", "");
    }
    // Entries a test set are erased first, because insert would not overwrite them. Then the saved
    // values go back.
    void TearDown() override {
        for (int32_t id : kEntries) launcherConfig().erase(id);
        for (const auto& entry : saved) launcherConfig().insert(entry);
        launcherTempDir().clear();
        recordSelectedRuntime("", "");
        launchState().installerLauncher = wasInstaller;
    }

    void set(int32_t id, const std::string& text) { launcherConfig()[id] = text; }
    // Builds the path of a file inside the test's own folder, as a narrow string.
    std::string at(const char* name) const { return (dir / name).string(); }

    // The options of a full assembly, checking the block's fixed fields on the way.
    Strings build(const ArgumentList& arguments = {L"setup.exe"}, const Strings& properties = {"-Dp=1"}) {
        // 0x00010002 is JNI_VERSION_1_2. Every option must also carry a null extraInfo, so each
        // call to build checks the block's fixed fields as well as the option texts.
        JavaVMInitArgs initArgs = buildVmInitArgs(properties, arguments);
        EXPECT_EQ(initArgs.version, 0x00010002);
        EXPECT_EQ(initArgs.ignoreUnrecognized, JNI_TRUE);
        Strings options;
        for (jint i = 0; i < initArgs.nOptions; ++i) {
            EXPECT_EQ(initArgs.options[i].extraInfo, nullptr);
            options.emplace_back(initArgs.options[i].optionString);
        }
        return options;
    }

    fs::path dir;
    LauncherConfig saved;
    bool wasInstaller = false;
};

// Traces the full order. First the given properties, then configured VM options (with
// "--add-modules java.sql" joined to one element), then the matching version rule's options, the
// locale flag and user.language/user.country, the -J arguments, and last the class path. A -J
// argument counts even in the program-name position, while a plain "-Dj=2" is not passed on.
TEST_F(VmOptions, SourcesComeInTheirFixedOrder) {
    writeFile(dir / "temp" / "a.jar", "");
    writeFile(dir / "temp" / "notes.txt", "");
    fs::create_directories(dir / "temp" / "user");
    writeFile(dir / "temp" / "user" / "b.zip", "");
    set(ConfigId::VmOptions, "-Xmx100m \"-classpath/p C:\\pre\" --add-modules java.sql -Xss2m");
    set(ConfigId::VersionRuleCount, "1");
    set(ConfigId::FirstVersionRule, "1-99");
    set(ConfigId::FirstVersionRule + 1, "-Dspecific=1");
    set(ConfigId::JArgumentsAreVmOptions, "1");
    set(ConfigId::ClassPath, "A0C:\\lib\\c.jar");
    // Version 17.0.2 falls in rule "1-99", so its options entry adds -Dspecific=1.
    recordSelectedRuntime("C:\\jre\\bin\\java.exe", "17.0.2");
    // Sets the language and country that become -Duser.language=de and -Duser.country=CH when the
    // flag is false.
    splitLocaleCode("de_CH");
    const std::string temp = at("temp");
    EXPECT_EQ(build({L"-J-Dprogram=1", L"-Dsun.locale.formatasdefault=false", L"-J-Dj=1", L"-Dj=2"},
                    {"-Dp=1", "-Dp=2"}),
              (Strings{"-Dp=1", "-Dp=2", "-Xmx100m", "--add-modules=java.sql", "-Xss2m", "-Dspecific=1",
                       "-Dsun.locale.formatasdefault=false", "-Duser.language=de", "-Duser.country=CH",
                       "-Dprogram=1", "-Dj=1",
                       "-Djava.class.path=C:\\pre;" + temp + "\\a.jar;" + temp + "\\user\\b.zip;C:\\lib\\c.jar"}));

    // "true" passes itself on, without the locale; the last such argument counts.
    Strings options = build({L"x", L"-Dsun.locale.formatasdefault=false", L"-Dsun.locale.formatasdefault=true"});
    // With "true" as the last flag argument, the flag appears once. No user.* property and no
    // "=false" option are produced.
    EXPECT_EQ(std::count(options.begin(), options.end(), "-Dsun.locale.formatasdefault=true"), 1);
    EXPECT_EQ(std::count_if(options.begin(), options.end(),
                            [](const std::string& o) { return o.starts_with("-Duser.") || o.ends_with("=false"); }),
              0);
}

// Without JArgumentsAreVmOptions, -J arguments are ignored. Properties on the command line never
// pass through, so only the given property and the temp archive remain.
TEST_F(VmOptions, NothingConfiguredGivesThePropertiesAndTheLauncherArchives) {
    writeFile(dir / "temp" / "a.jar", "");
    EXPECT_EQ(build({L"setup.exe", L"-J-Xmx1g", L"-Dsun.x=1"}),
              (Strings{"-Dp=1", "-Djava.class.path=" + at("temp") + "\\a.jar"}));
    // With no temp directory the class path property is still emitted, just empty.
    launcherTempDir().clear();
    EXPECT_EQ(build(), (Strings{"-Dp=1", "-Djava.class.path="}));
}

// For the uninstaller, the installation's .tarvelink\tvkruntime.jar goes between the temp archives
// and the configured class path entries.
TEST_F(VmOptions, UninstallerAddsTheInstallationsRuntimeArchive) {
    launchState().installerLauncher = false;
    writeFile(dir / "temp" / "a.jar", "");
    set(ConfigId::ApplicationDirectory, dir.string());
    set(ConfigId::ClassPath, "A0C:\\lib\\c.jar");
    const std::string classPath =
        "-Djava.class.path=" + at("temp") + "\\a.jar;" + dir.string() + "\\.tarvelink\\tvkruntime.jar;C:\\lib\\c.jar";
    EXPECT_EQ(build(), (Strings{"-Dp=1", classPath}));
    // An application directory longer than any fixed text buffer is carried whole.
    std::string deep = dir.string();
    while (deep.size() < 7000) deep += "\\" + std::string(120, 'd');
    set(ConfigId::ApplicationDirectory, deep);
    EXPECT_EQ(build(), (Strings{"-Dp=1", "-Djava.class.path=" + at("temp") + "\\a.jar;" + deep +
                                             "\\.tarvelink\\tvkruntime.jar;C:\\lib\\c.jar"}));
    // Only for the installer framework's own family.
    set(ConfigId::ProductFamily, "e");
    // Family "e" drops the runtime archive, while the other class path parts keep their order.
    EXPECT_EQ(build(), (Strings{"-Dp=1", "-Djava.class.path=" + at("temp") + "\\a.jar;C:\\lib\\c.jar"}));
}

// Only an uppercase "-J" at the very start marks a VM option, so "-j-Xss1m" and "x-J-Dno=1" are
// ignored. "-J-classpath/a" appends its path after the configured entries.
TEST_F(VmOptions, JArgumentsAreLinesOfTheirOwn) {
    set(ConfigId::JArgumentsAreVmOptions, "1");
    set(ConfigId::ClassPath, "A0C:\\lib\\c.jar");
    EXPECT_EQ(build({L"setup.exe", L"-J-Xmx1g", L"-j-Xss1m", L"-J-classpath/a C:\\tail.jar", L"x-J-Dno=1"}),
              (Strings{"-Dp=1", "-Xmx1g", "-Djava.class.path=C:\\lib\\c.jar;C:\\tail.jar"}));
}

// Rule i is a version range or pattern. Expected lists the indexes of the rules whose options
// should appear.
struct RuleCase {
    const char* version;
    Strings rules;
    Strings expected;  // rule i adds -Dv=i
};

class VmOptionsRules : public VmOptions, public ::testing::WithParamInterface<RuleCase> {};

// Rule i goes to entry FirstVersionRule+2i and its options to the entry after it. The count entry
// holds the number of rules. Each expected index contributes both of its options, so a partly
// applied rule would also fail.
TEST_P(VmOptionsRules, FirstMatchingRuleAddsItsOptions) {
    const RuleCase& c = GetParam();
    set(ConfigId::VersionRuleCount, std::to_string(c.rules.size()));
    for (size_t i = 0; i < c.rules.size(); ++i) {
        set(ConfigId::FirstVersionRule + 2 * (int32_t)i, c.rules[i]);
        set(ConfigId::FirstVersionRule + 1 + 2 * (int32_t)i,
            "-Dv=" + std::to_string(i) + " -Dshared=" + std::to_string(i));
    }
    recordSelectedRuntime("C:\\jre\\bin\\java.exe", c.version);
    VmOptionList options;
    ClassPathEdits edits;
    // Calls the configured-options step alone, so properties, locale and class path are absent
    // from the result.
    addConfiguredVmOptions({L"setup.exe"}, options, edits);
    Strings expected;
    for (const std::string& v : c.expected) {
        expected.push_back("-Dv=" + v);
        expected.push_back("-Dshared=" + v);
    }
    EXPECT_EQ(options, expected);
}

// In these cases only the first matching rule counts. "8" skips "9-99" and takes "8-8". "?" stands
// for exactly one character, since "_451" fails "_4?". A bare "11" is no range and matches
// nothing, so "9-99" wins. An empty version matches nothing, not even "*".
INSTANTIATE_TEST_SUITE_P(
    VmOptions, VmOptionsRules,
    ::testing::Values(RuleCase{"1.8.0_45", {"1-8", "9-99"}, {"0"}}, RuleCase{"11.0.2", {"1-8", "9-99"}, {"1"}},
                      RuleCase{"11.0.2", {"1-8", "12-99"}, {}}, RuleCase{"8", {"9-99", "8-8"}, {"1"}},
                      RuleCase{"1.8.0_45", {"*1.8.0_4?"}, {"0"}}, RuleCase{"1.8.0_451", {"*1.8.0_4?"}, {}},
                      RuleCase{"17.0.2+8", {"*1?.*", "1-99"}, {"0"}}, RuleCase{"11.0.2", {"11", "9-99"}, {"1"}},
                      RuleCase{"", {"*", "0-99"}, {}}));

// Searching resumes one character after each hit, so overlapping occurrences are counted too.
size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The rule count of entry 10200 reaches no further than the rules present: a count near the largest
// number checks the two rules there are (rule 3 stands after two absent ones) and ends at once.
TEST_F(VmOptions, VersionRulesEndWithTheLastRulePresent) {
    // Version 11 matches neither the bare "11" nor the range "1-8", so no rule applies.
    recordSelectedRuntime("C:\\jre\\bin\\java.exe", "11.0.2");
    set(ConfigId::VersionRuleCount, "2147483647");
    set(ConfigId::FirstVersionRule, "11");
    set(ConfigId::FirstVersionRule + 6, "1-8");
    set(ConfigId::FirstVersionRule + 7, "-Dnever=1");
    const size_t mark = logText().size();
    VmOptionList options;
    ClassPathEdits edits;
    addConfiguredVmOptions({L"setup.exe"}, options, edits);
    EXPECT_EQ(options, Strings{});
    const std::string log = logSince(mark);
    // Four checks happen: rule 0 at FirstVersionRule, the absent rules 1 and 2, and rule 3 at
    // FirstVersionRule+6. The loop stops there even though the count is 2147483647.
    EXPECT_EQ(occurrences(log, "] checking version "), 4u) << log;
    EXPECT_EQ(occurrences(log, "] ERROR: expected dash\r\n"), 3u) << "the rule 11 and the two absent rules: " << log;
    // Each error line carries the prefix once. A doubled prefix would show that the message was
    // built with the prefix already in it.
    EXPECT_EQ(log.find("ERROR: ERROR:"), std::string::npos) << log;
}

// The options file is read line by line. Lines that are blank or start with '#' after leading
// whitespace are skipped. Surrounding spaces, tabs and \r are trimmed, and non-ASCII bytes pass
// unchanged. A second "-classpath/p" replaces the first. Includes are spliced in place and
// resolved against the including file's folder, so sub\deeper.vmoptions wins over the top-level
// one. An include that is missing is skipped.
TEST_F(VmOptions, OptionsFilesWithIncludesAndClassPathForms) {
    writeFile(dir / "main.vmoptions",
              "   # indented comment\n\n-Xmx1g   \r\n\t-Dname=\xE9\n-classpath/p C:\\p1\n-classpath/p C:\\p2\n"
              "-classpath/a C:\\lib\\a.jar\n-include-options sub\\more.vmoptions\n-Dafter.include=1\n");
    fs::create_directories(dir / "sub");
    writeFile(dir / "sub" / "more.vmoptions", "-Dmore=1\n-include-options deeper.vmoptions\n-include-options gone\n");
    writeFile(dir / "sub" / "deeper.vmoptions", "-Ddeeper=1");
    writeFile(dir / "deeper.vmoptions", "-Dwrong.directory=1\n");
    set(ConfigId::VmOptions, "-Dfirst=1 -include-options \"" + at("main.vmoptions") + "\" -Dlast=1");
    set(ConfigId::ClassPath, "A0C:\\cp.jar");
    EXPECT_EQ(build(),
              (Strings{"-Dp=1", "-Dfirst=1", "-Xmx1g", "-Dname=\xE9", "-Dmore=1", "-Ddeeper=1", "-Dafter.include=1",
                       "-Dlast=1", "-Djava.class.path=C:\\p2;C:\\cp.jar;C:\\lib\\a.jar"}));
}

TEST_F(VmOptions, ClassPathReplacementTakesThePlaceOfTheConfiguredEntries) {
    // Entry 121 would end the process if it were read.
    set(ConfigId::ClassPath, "A1C:\\missing\\x.jar");
    // Plain "-classpath" replaces the configured entries and "/a" still appends to them. The
    // trailing ';' of "C:\r;" does not produce an empty element.
    writeFile(dir / "cp.vmoptions", "-classpath C:\\r;\n-classpath/a C:\\s\n");
    set(ConfigId::VmOptions, "\"-include-options " + at("cp.vmoptions") + "\"");
    // The whole quoted "-include-options PATH" token from the configured options works like the
    // two-word form.
    EXPECT_EQ(build(), (Strings{"-Dp=1", "-Djava.class.path=C:\\r;C:\\s"}));
}

// A line is cut after 29999 characters, and the rest of that file line is read as an option of its
// own. This is why -Dcut=1 comes out separately.
TEST_F(VmOptions, LongLinesAreCutAndIncludeCyclesEnd) {
    std::string longOption = "-Dlong=" + std::string(29999 - 7, 'a');
    writeFile(dir / "long.vmoptions", longOption + "-Dcut=1\n-include-options long.vmoptions\n");
    VmOptionList options;
    ClassPathEdits edits;
    addOptionLine(L"-include-options " + dir.wstring() + L"\\long.vmoptions", nullptr, options, edits);
    ASSERT_GE(options.size(), 2u);
    EXPECT_EQ(options[0], longOption);
    EXPECT_EQ(options[1], "-Dcut=1");
    // The file includes itself, so the repeat must end. This only bounds how many options that can
    // produce.
    EXPECT_LE(options.size(), 200u) << "a file that includes itself must stop somewhere";
}

struct PathCase {
    const char* name;
    int32_t entry;
    std::string text;      // "<dir>" stands for the test's folder
    std::string expected;  // the same, and "<launcher>" for the launcher's directory
};

// Gives gtest the case name for failure messages, instead of a byte dump of the struct.
void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

class VmOptionsPaths : public VmOptions, public ::testing::WithParamInterface<PathCase> {};

// Only the first "<launcher>" is replaced; the expected "<launcher>rel\x.jar" shows that
// launcherDirectory ends with a separator. The search for "<dir>" resumes after the inserted
// folder text, so a folder name is not scanned again.
std::string withDir(std::string text, const std::string& dir) {
    if (size_t at = text.find("<launcher>"); at != std::string::npos) text.replace(at, 10, launcherDirectory());
    for (size_t at = text.find("<dir>"); at != std::string::npos; at = text.find("<dir>", at + dir.size()))
        text.replace(at, 5, dir);
    return text;
}

// "libs" holds x.jar, y.zip and z.txt, plus a folder named inner.jar. The archive scan must list
// only the two archive files. The "start;" prefix shows that entries are appended to existing
// text, each ending with ';'.
TEST_P(VmOptionsPaths, EntriesOfEachType) {
    const PathCase& c = GetParam();
    writeFile(dir / "a.jar", "");
    fs::create_directories(dir / "libs" / "inner.jar");
    writeFile(dir / "libs" / "x.jar", "");
    writeFile(dir / "libs" / "y.zip", "");
    writeFile(dir / "libs" / "z.txt", "");
    fs::create_directories(dir / "empty");
    SetEnvironmentVariableA("TVK_VMO_QUOTED", "\"C:\\q.jar\"");
    SetEnvironmentVariableA("TVK_VMO_ENDS", "C:\\e1;C:\\e2;");
    SetEnvironmentVariableA("TVK_VMO_DIR", dir.string().c_str());
    // Removed explicitly so the optional-variable case sees it as unset, whatever the parent
    // environment holds.
    SetEnvironmentVariableA("TVK_VMO_UNSET", nullptr);
    set(c.entry, withDir(c.text, dir.string()));
    std::string accumulator = "start;";
    addPathEntries(c.entry, accumulator);
    EXPECT_EQ(accumulator, "start;" + withDir(c.expected, dir.string()));
    SetEnvironmentVariableA("TVK_VMO_QUOTED", nullptr);
    SetEnvironmentVariableA("TVK_VMO_ENDS", nullptr);
    SetEnvironmentVariableA("TVK_VMO_DIR", nullptr);
}

// As the cases show, the first letter gives the type: A for archive, D for directory, E for
// environment variable, S for archives in a directory. The digit marks the entry as mandatory (1)
// or optional (0). On the module path entry, S adds the folder itself. ${...} is expanded before
// splitting, so one expansion can yield several entries. Empty segments and unknown types add
// nothing.
INSTANTIATE_TEST_SUITE_P(
    VmOptions, VmOptionsPaths,
    ::testing::Values(
        PathCase{"ArchiveThere", 121, "A1<dir>\\a.jar", "<dir>\\a.jar;"},
        PathCase{"OptionalArchiveMissingIsAdded", 121, "A0<dir>\\gone.jar", "<dir>\\gone.jar;"},
        PathCase{"DirectoryThere", 132, "D1<dir>\\libs", "<dir>\\libs;"},
        PathCase{"RelativeToLauncher", 121, "A0rel\\x.jar", "<launcher>rel\\x.jar;"},
        PathCase{"ExpandedNameSplitAgain", 121, "A0${TVK_VMO_DIR}\\a.jar", "<dir>\\a.jar;"},
        PathCase{"ExpandedToSeveral", 121, "A0C:\\one${launcher:sys.pathlistSeparator}C:\\two",
                 "C:\\one;C:\\two;"},
        PathCase{"VariableLosesItsQuotes", 121, "E1TVK_VMO_QUOTED", "C:\\q.jar;"},
        PathCase{"VariableEndingInSemicolon", 121, "E1TVK_VMO_ENDS", "C:\\e1;C:\\e2;"},
        PathCase{"OptionalVariableUnset", 121, "E0TVK_VMO_UNSET", ""},
        PathCase{"ArchivesOfDirectory", 121, "S1<dir>\\libs", "<dir>\\libs\\x.jar;<dir>\\libs\\y.zip;"},
        PathCase{"MandatoryEmptyDirectory", 121, "S1<dir>\\empty", ""},
        PathCase{"OptionalMissingDirectory", 121, "S0<dir>\\nolibs", ""},
        PathCase{"ModuleDirectoryIsItself", 132, "S1<dir>\\libs", "<dir>\\libs;"},
        PathCase{"OptionalMissingModuleDirectory", 132, "S0<dir>\\nolibs", "<dir>\\nolibs;"},
        PathCase{"UnknownType", 121, "X1<dir>\\a.jar", ""},
        PathCase{"SeveralInOrder", 121, ";;E0TVK_VMO_ENDS;;A0<dir>\\a.jar;S0<dir>\\libs;",
                 "C:\\e1;C:\\e2;<dir>\\a.jar;<dir>\\libs\\x.jar;<dir>\\libs\\y.zip;"}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

struct ModuleCase {
    const char* name;
    const char* modulePath;  // entry 132
    const char* inModule;    // entry 133
    const char* family;      // entry 2001
    Strings tail;            // the options after the system property; "<temp>" for the temporary directory
};

void PrintTo(const ModuleCase& c, std::ostream* out) { *out << c.name; }

class VmOptionsModules : public VmOptions, public ::testing::WithParamInterface<ModuleCase> {};

// The top-level temp archive moves to the module path whenever a module path is configured or the
// main class is in a module. The user archive stays on the class path. The main class's module and
// package name the --add-opens target.
TEST_P(VmOptionsModules, ModulePathAndItsOptions) {
    const ModuleCase& c = GetParam();
    writeFile(dir / "temp" / "a.jar", "");
    fs::create_directories(dir / "temp" / "user");
    writeFile(dir / "temp" / "user" / "u.jar", "");
    set(ConfigId::ModulePath, c.modulePath);
    set(ConfigId::MainClassInModule, c.inModule);
    set(ConfigId::ProductFamily, c.family);
    set(ConfigId::MainClass, "my.app/com.example.app.Main");
    Strings expected = {"-Dp=1"};
    for (const std::string& option : c.tail) {
        std::string text = option;
        for (size_t at = text.find("<temp>"); at != std::string::npos; at = text.find("<temp>", at))
            text.replace(at, 6, this->at("temp"));
        expected.push_back(text);
    }
    EXPECT_EQ(build(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    VmOptions, VmOptionsModules,
    ::testing::Values(
        ModuleCase{"MainClassInModule", "D0C:\\mods", "1", "i",
                   {"-Djava.class.path=<temp>\\user\\u.jar", "--module-path=C:\\mods;<temp>\\a.jar",
                    "--add-opens=my.app/com.example.app=com.tarvelink.runtime",
                    "--add-modules=my.app,com.tarvelink.runtime"}},
        ModuleCase{"MainClassOnClassPath", "D0C:\\mods", "0", "i",
                   {"-Djava.class.path=<temp>\\user\\u.jar", "--module-path=C:\\mods;<temp>\\a.jar",
                    "--add-modules=com.tarvelink.runtime"}},
        ModuleCase{"SiblingProduct", "D0C:\\mods", "0", "e",
                   {"-Djava.class.path=<temp>\\user\\u.jar", "--module-path=C:\\mods;<temp>\\a.jar",
                    "--add-modules=com.zolta.runtime"}},
        ModuleCase{"OnlyTheLauncherArchives", "", "1", "i",
                   {"-Djava.class.path=<temp>\\user\\u.jar", "--module-path=<temp>\\a.jar",
                    "--add-opens=my.app/com.example.app=com.tarvelink.runtime",
                    "--add-modules=my.app,com.tarvelink.runtime"}},
        ModuleCase{"NoModulePath", "", "0", "i", {"-Djava.class.path=<temp>\\a.jar;<temp>\\user\\u.jar"}}),
    [](const ::testing::TestParamInfo<ModuleCase>& info) { return std::string(info.param.name); });

// A bare module option takes the next element as its value, even if that element is another module
// option. At the end of the list, inside a longer token, or in another letter case, it is left
// alone.
TEST(VmOptionsJoin, BareModuleOptionsTakeTheNextElement) {
    const std::pair<Strings, Strings> cases[] = {
        {{"--add-modules", "java.sql", "-Xss2m"}, {"--add-modules=java.sql", "-Xss2m"}},
        {{"-Xss2m", "--add-modules"}, {"-Xss2m", "--add-modules"}},
        {{"--add-modules java.sql", "x"}, {"--add-modules java.sql", "x"}},
        {{"--ADD-MODULES", "x"}, {"--ADD-MODULES", "x"}},
        {{"--upgrade-module-path", "u", "--limit-modules", "l", "--add-exports", "e", "--add-opens", "o",
          "--add-reads", "r", "--patch-module", "p"},
         {"--upgrade-module-path=u", "--limit-modules=l", "--add-exports=e", "--add-opens=o", "--add-reads=r",
          "--patch-module=p"}},
        {{"--add-modules", "--add-modules", "x"}, {"--add-modules=--add-modules", "x"}},
    };
    for (const auto& [input, expected] : cases) {
        VmOptionList options = input;
        joinModuleOptions(options);
        EXPECT_EQ(options, expected) << input.front();
    }
}

// A runtime folder with the stand-in JVM library and, when asked, the stand-in jli.dll; its JVM
// library is loaded, so its bin directory is the one argument files are expanded with.
void loadRuntime(const fs::path& home, bool withJli) {
    // Copies the prepared jvm.dll, and jli.dll when asked, from the folder beside the test
    // binaries into home's bin layout. The load must succeed, or the test stops.
    const fs::path standin = binDir().parent_path() / "standin";
    fs::create_directories(home / "bin" / "server");
    fs::copy_file(standin / "x64" / "jvm.dll", home / "bin" / "server" / "jvm.dll");
    if (withJli) fs::copy_file(standin / "jli" / "jli.dll", home / "bin" / "jli.dll");
    ASSERT_NE(tryJvmLibrary((home / "bin").string(), "server"), nullptr);
}

// The comment line is dropped and the quoted token keeps its space. "--add-modules" on one line
// joins "java.sql" from the next. "@@literal" becomes "@literal", and a reference to a missing
// file stays as written.
TEST_F(VmOptions, ArgumentFilesAreExpandedByTheRuntimesLibrary) {
    loadRuntime(dir / "runtime", true);
    writeFile(dir / "args.txt", "# a comment\n-Dfrom.file=1  \"-Dquoted=a b\"\n--add-modules\r\njava.sql\n");
    set(ConfigId::VmOptions, "-Dbefore=1 @" + at("args.txt") + " @@literal @" + at("missing.txt"));
    EXPECT_EQ(build(), (Strings{"-Dp=1", "-Dbefore=1", "-Dfrom.file=1", "-Dquoted=a b", "--add-modules=java.sql",
                                "@literal", "@" + at("missing.txt"), "-Djava.class.path="}));
    using LastInitFn = int (*)(int*, int*);
    // The loaded jli.dll reports its last init call. The test expects at least one call, Java
    // arguments marked present and argument files left enabled.
    auto lastInit = (LastInitFn)(void*)GetProcAddress(GetModuleHandleW(L"jli.dll"), "standinLastInit");
    ASSERT_NE(lastInit, nullptr);
    int hasJavaArgs = -1, disableArgFile = -1;
    EXPECT_GE(lastInit(&hasJavaArgs, &disableArgFile), 1);
    EXPECT_EQ(hasJavaArgs, 1);
    EXPECT_EQ(disableArgFile, 0);
}

TEST_F(VmOptions, ArgumentFilesStayWithoutTheRuntimesLibrary) {
    loadRuntime(dir / "runtime", false);
    writeFile(dir / "args.txt", "-Dfrom.file=1\n");
    set(ConfigId::VmOptions, "@" + at("args.txt"));
    // Without jli.dll the "@file" token is passed on unexpanded.
    EXPECT_EQ(build(), (Strings{"-Dp=1", "@" + at("args.txt"), "-Djava.class.path="}));
}

// Runs in a child process of its own: the default options file beside the executable, and the
// mandatory entries that end the process.
class VmOptionsProbe : public ::testing::Test {
protected:
    void SetUp() override {
        dir = freshDir(std::string("vmoprobe_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        description = mkmedia::installerDefaults("Options Test");
    }
    // The setup file is rewritten from the probe executable on every call, so setConfig changes
    // made before run take effect. "quiet" sends the messages to standard error, where the tests
    // read them.
    ProcessResult run(const std::wstring& arguments, const RunOptions& options = {}) {
        std::string error;
        EXPECT_TRUE(mkmedia::writeSetupFile(binDir() / "vm_options_probe.exe", description, dir / "probe.exe", error))
            << error;
        return runSetup(dir / "probe.exe", L"quiet " + arguments, dir, options);
    }
    fs::path dir;
    mkmedia::MediaDescription description;
};

// With entry 166 set to "1", probe.vmoptions wins over probe.exe.vmoptions, and the long name is
// used only when it is the only file. With "0" neither is read. The file's options sit between the
// configured ones and the -J arguments.
TEST_F(VmOptionsProbe, DefaultOptionsFileBesideTheExecutable) {
    struct Case {
        const char* read;  // entry 166
        bool shortName, longName;
        const char* expected;
    };
    const Case cases[] = {
        {"1", true, true, "option: -Dfile=short\n"},
        {"1", false, true, "option: -Dfile=long\n"},
        {"1", false, false, ""},
        {"0", true, true, ""},
    };
    for (const Case& c : cases) {
        fs::remove(dir / "probe.vmoptions");
        fs::remove(dir / "probe.exe.vmoptions");
        if (c.shortName) writeFile(dir / "probe.vmoptions", "-Dfile=short\n");
        if (c.longName) writeFile(dir / "probe.exe.vmoptions", "-Dfile=long\n");
        mkmedia::setConfig(description, ConfigId::ReadDefaultVmOptionsFile, c.read);
        mkmedia::setConfig(description, ConfigId::JArgumentsAreVmOptions, "1");
        mkmedia::setConfig(description, ConfigId::VmOptions, "-Dconfigured=1");
        ProcessResult r = run(L"-J-Dj=1");
        EXPECT_EQ(r.exitCode, 0u) << r.err;
        // Standard output is in text mode, so \r is dropped before comparing.
        std::erase(r.out, '\r');
        EXPECT_EQ(r.out, std::string("option: -Dprobe=1\noption: -Dconfigured=1\n") + c.expected +
                             "option: -Dj=1\noption: -Djava.class.path=\n")
            << c.read << c.shortName << c.longName;
    }
}

// Each missing mandatory entry must end the child with exit code 1, show its message on standard
// error and print no option.
TEST_F(VmOptionsProbe, MandatoryEntriesThatAreMissingEndTheProcess) {
    const std::pair<int32_t, std::string> entries[] = {
        {ConfigId::ClassPath, "E1TVK_VMO_UNDEFINED"},       {ConfigId::ClassPath, "A1C:\\missing\\a.jar"},
        {ConfigId::ClassPath, "S1C:\\missing_dir"},         {ConfigId::ModulePath, "D1C:\\missing_mod"},
        {ConfigId::ModulePath, "S1${TVK_VMO_MISSING_DIR}"},
    };
    const char* shown[] = {
        "The environment variable TVK_VMO_UNDEFINED has to be defined",
        "File or directory C:\\missing\\a.jar not found",
        "File or directory C:\\missing_dir not found",
        "File or directory C:\\missing_mod not found",
        "File or directory C:\\nowhere\\mods not found",
    };
    RunOptions options;
    // The child expands ${TVK_VMO_MISSING_DIR} from this environment, and the message shows the
    // expanded path.
    options.environment[L"TVK_VMO_MISSING_DIR"] = L"C:\\nowhere\\mods";
    for (size_t i = 0; i < std::size(entries); ++i) {
        // A fresh description sets only one entry per run, so an earlier failing entry cannot end
        // the process first.
        description = mkmedia::installerDefaults("Options Test");
        mkmedia::setConfig(description, entries[i].first, entries[i].second);
        ProcessResult r = run(L"", options);
        EXPECT_EQ(r.exitCode, 1u) << entries[i].second;
        EXPECT_NE(r.err.find(shown[i]), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("option:"), std::string::npos) << r.out;
    }
}

}  // namespace
