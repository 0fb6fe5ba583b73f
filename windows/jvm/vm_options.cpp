// Assembly of the VM options in their fixed order, and the configured and version-specific options.
#include "vm_options.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "appended_block.h"
#include "argument_files.h"
#include "class_path.h"
#include "command_line.h"
#include "java_version.h"
#include "launcher_temp_dir.h"
#include "launcher_variables.h"
#include "locale_selection.h"
#include "native_log.h"
#include "options_file.h"
#include "resolve_path.h"

namespace {

// Rule i of the version-specific options is entry ConfigId::FirstVersionRule + 2i, its options text the entry after.

// The options of the last assembly and the JNI view of them, kept for the JVM's lifetime.
VmOptionList assembledOptions;
// Each element points into the string of the same index in assembledOptions, so the two are
// refilled together, and the pointers hold only while assembledOptions is unchanged.
std::vector<JavaVMOption> optionBlock;

// A configuration text as UTF-16, cut to the launcher's text size.
std::wstring configText(int32_t id) {
    // The buffer starts at kTextUnits and is cut to the length getConfigWideString returns.
    std::wstring text(kTextUnits, L'\0');
    text.resize(getConfigWideString(id, text.data(), text.size()));
    return text;
}

// Expands, splits and adds a configured options text.
void addOptionsText(std::wstring text, VmOptionList& options, ClassPathEdits& edits) {
    // Variables are expanded before splitting, so the tokens are formed from the expanded text.
    expandLauncherVariables(text, VariableForm::VmOptions);
    ArgumentList tokens;
    splitCommandLine(text, tokens);
    addOptionTokens(tokens, options, edits);
}

// '*' matches any run of characters, '?' any one character; the whole text must match.
bool wildcardMatches(std::string_view pattern, std::string_view text) {
    // Greedy match with one backtrack point: starP and starT remember the last '*' and where it
    // began in the text, and on a mismatch the star takes one more character. For pattern 1.8* and
    // text 1.8.0_301, the three literals match, the star is recorded at text position 3, and it
    // absorbs the rest.
    size_t p = 0, t = 0, starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starT = t;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// A rule starting with '*' is a wildcard over the full version text. Any other rule is min-max
// over the feature number, so 9-11 matches feature 11 but not 17; a non-numeric bound reads as 0,
// and a rule without a dash matches nothing.
bool versionRuleMatches(const std::string& rule, const std::string& version, int feature) {
    if (!rule.empty() && rule[0] == '*') return wildcardMatches(std::string_view(rule).substr(1), version);
    size_t dash = rule.find('-');
    if (dash == std::string::npos) {
        NativeLog::error(L"expected dash");
        return false;
    }
    long minimum = strtol(rule.substr(0, dash).c_str(), nullptr, 10);
    long maximum = strtol(rule.c_str() + dash + 1, nullptr, 10);
    NativeLog::log(L"checking min %d max %d with %d", (int)minimum, (int)maximum, feature);
    return minimum <= feature && feature <= maximum;
}

// Entry 10200 counts the rules, but only rules whose entries are present can match: the count is cut
// after the last present one, so a huge count neither runs on through absent rules nor overflows the ids.
long presentVersionRules(long count) {
    // The last id a rule can use whose options text still has an id.
    const int64_t lastId = std::min<int64_t>(ConfigId::FirstVersionRule + 2 * (int64_t)count - 1, INT32_MAX - 1);
    const LauncherConfig& config = launcherConfig();
    // upper_bound on the ordered configuration finds the first id past the range, so the element
    // before it is the highest present id not above lastId.
    auto after = config.upper_bound((int32_t)lastId);
    if (after == config.begin()) return 0;
    const int32_t lastPresent = std::prev(after)->first;
    // If the highest present id is FirstVersionRule + 3 (rule 1's options text), then 3 / 2 + 1
    // gives 2 rules; if it lies below FirstVersionRule, there are none.
    return lastPresent < ConfigId::FirstVersionRule ? 0 : (lastPresent - ConfigId::FirstVersionRule) / 2 + 1;
}

void addVersionSpecificOptions(VmOptionList& options, ClassPathEdits& edits) {
    long count = getConfigInt(ConfigId::VersionRuleCount);
    // A zero or negative count means no rules.
    if (count <= 0) return;
    const std::string& version = selectedJavaVersion();
    NativeLog::log(L"check %d version specific vm option lines for %S", (int)count, version.c_str());
    // Without a selected runtime version, no rule can be tested.
    if (version.empty()) return;
    const int feature = JavaVersion::featureNumber(JavaVersion::parse(version.c_str()));
    count = presentVersionRules(count);
    // Rules are tried in order, and only the first that matches adds its options text; the return
    // below skips the rest.
    for (int32_t i = 0; i < count; ++i) {
        std::string rule(kTextUnits, '\0');
        rule.resize(getConfigString(ConfigId::FirstVersionRule + 2 * i, rule.data(), rule.size()));
        bool matches = versionRuleMatches(rule, version, feature);
        NativeLog::log(L"checking version %S %d", rule.c_str(), (int)matches);
        if (!matches) continue;
        std::wstring text = configText(ConfigId::FirstVersionRule + 1 + 2 * i);
        NativeLog::log(L"adding specific %s", text.c_str());
        addOptionsText(std::move(text), options, edits);
        return;
    }
}

// Only the last -Dsun.locale.formatasdefault= argument counts, and it is passed on as an option.
// Unless its value is exactly true, the chosen language and country are added as user.language and
// user.country, each only when known.
void addLocaleOptions(const ArgumentList& arguments, VmOptionList& options, ClassPathEdits& edits) {
    constexpr std::wstring_view kFormatOption = L"-Dsun.locale.formatasdefault=";
    const std::wstring* last = nullptr;
    for (const std::wstring& argument : arguments)
        if (std::wstring_view(argument).starts_with(kFormatOption)) last = &argument;
    if (!last) return;
    addOptionLine(*last, nullptr, options, edits);
    if (*last == L"-Dsun.locale.formatasdefault=true") return;
    if (!languageCode().empty()) options.push_back(std::string("-Duser.language=").append(languageCode()));
    if (!countryCode().empty()) options.push_back(std::string("-Duser.country=").append(countryCode()));
}

void removeTrailingSemicolon(std::string& text) {
    if (!text.empty() && text.back() == ';') text.pop_back();
}

// The runtime's own module: the installer framework's or the sibling product's.
const char* runtimeModuleName() {
    return isTarvelinkProduct() ? "com.tarvelink.runtime" : "com.zolta.runtime";
}

// With main class app.mod/com.x.Main in module mode, this adds --add-opens=app.mod/com.x=<runtime
// module> and --add-modules=app.mod,<runtime module>. Without a slash, the whole main-class text
// goes into --add-modules and no --add-opens is made.
void addModuleOptions(std::string modulePath, VmOptionList& options) {
    removeTrailingSemicolon(modulePath);
    options.push_back(std::string("--module-path=").append(modulePath));
    std::string addModules = "--add-modules=";
    if (getConfigInt(ConfigId::MainClassInModule) != 0) {
        std::string mainClass(kTextUnits, '\0');
        mainClass.resize(getConfigString(ConfigId::MainClass, mainClass.data(), mainClass.size()));
        size_t slash = mainClass.find('/');
        size_t lastDot = mainClass.rfind('.');
        if (slash != std::string::npos && lastDot != std::string::npos && lastDot > slash) {
            std::string addOpens = "--add-opens=";
            addOpens.append(mainClass, 0, lastDot);
            addOpens.push_back('=');
            addOpens.append(runtimeModuleName());
            options.push_back(std::move(addOpens));
        }
        if (slash != std::string::npos) mainClass.erase(slash);
        addModules.append(mainClass);
        addModules.push_back(',');
    }
    addModules.append(runtimeModuleName());
    options.push_back(std::move(addModules));
}

}  // namespace

// The order is the configured options, then the first matching version rule, then the locale
// options.
void addConfiguredVmOptions(const ArgumentList& arguments, VmOptionList& options, ClassPathEdits& edits) {
    std::wstring text = configText(ConfigId::VmOptions);
    expandLauncherVariables(text, VariableForm::VmOptions);
    ArgumentList tokens;
    splitCommandLine(text, tokens);
    NativeLog::log(L"adding options");
    addOptionTokens(tokens, options, edits);
    addVersionSpecificOptions(options, edits);
    addLocaleOptions(arguments, options, edits);
}

// For --add-modules followed by a,b, the two elements become --add-modules=a,b. The index then
// moves past the merged element, so a value is never taken as a name, and a bare name at the very
// end stays as it is.
void joinModuleOptions(VmOptionList& options) {
    static constexpr std::string_view kNames[] = {"--upgrade-module-path", "--add-modules", "--limit-modules",
                                                  "--add-exports", "--add-opens", "--add-reads", "--patch-module"};
    for (size_t i = 0; i + 1 < options.size(); ++i) {
        bool bare = false;
        for (std::string_view name : kNames) bare = bare || options[i] == name;
        if (!bare) continue;
        options[i].push_back('=');
        options[i].append(options[i + 1]);
        options.erase(options.begin() + (std::ptrdiff_t)(i + 1));
    }
}

// Options come in this order: the given system properties, the configured ones, the default
// options file when enabled, the -J arguments when enabled, then the class path and the module
// options.
JavaVMInitArgs buildVmInitArgs(const std::vector<std::string>& systemProperties, const ArgumentList& arguments) {
    VmOptionList options(systemProperties.begin(), systemProperties.end());
    ClassPathEdits edits;
    addConfiguredVmOptions(arguments, options, edits);

    if (getConfigInt(ConfigId::ReadDefaultVmOptionsFile) != 0) {
        OwnedStdioFile file = findDefaultVmOptionsFile();
        NativeLog::log(L"default vmoptions file: %p", (void*)file.get());
        if (file) readVmOptionsFile(file.get(), nullptr, options, edits);
    }

    if (getConfigInt(ConfigId::JArgumentsAreVmOptions) != 0) {
        for (const std::wstring& argument : arguments)
            if (argument.starts_with(L"-J")) addOptionLine(argument.substr(2), nullptr, options, edits);
    }

    NativeLog::log(L"adding preconfigured modulepath");
    std::string modulePath;
    addPathEntries(ConfigId::ModulePath, modulePath);

    // The class path is built as prefix, temp-directory archives, runtime jar, then the
    // replacement or the configured class path, and finally the suffix.
    std::string classPath = "-Djava.class.path=";
    if (edits.prefix) {
        classPath.append(*edits.prefix);
        classPath.push_back(';');
    }
    const bool archivesToModulePath = !modulePath.empty() || getConfigInt(ConfigId::MainClassInModule) != 0;
    // With a module path or a main class in a module, the temp directory's own archives go on the
    // module path; those of its user subfolder always go on the class path.
    std::string& archiveTarget = archivesToModulePath ? modulePath : classPath;
    const std::string& tempDir = launcherTempDir();
    if (!tempDir.empty()) {
        addArchivesOfDirectory(tempDir, "jar", archiveTarget);
        addArchivesOfDirectory(tempDir, "zip", archiveTarget);
        std::string userDir = tempDir;
        // tempDir is non-empty here, so back() is valid.
        if (userDir.back() != '\\') userDir.push_back('\\');
        userDir.append("user");
        addArchivesOfDirectory(userDir, "jar", classPath);
        addArchivesOfDirectory(userDir, "zip", classPath);
    }
    // The installer launcher adds no runtime jar.
    if (!launchState().installerLauncher) addRuntimeJarToClassPath(archiveTarget);
    if (edits.replacement) {
        classPath.append(*edits.replacement);
    } else {
        NativeLog::log(L"adding preconfigured classpath");
        addPathEntries(ConfigId::ClassPath, classPath);
    }
    if (edits.suffix) {
        // classPath always holds at least the property name, so back() is valid; the check avoids
        // a doubled separator.
        if (classPath.back() != ';') classPath.push_back(';');
        classPath.append(*edits.suffix);
    }
    removeTrailingSemicolon(classPath);
    options.push_back(std::move(classPath));
    if (!modulePath.empty()) addModuleOptions(std::move(modulePath), options);

    joinModuleOptions(options);
    bool argumentFiles = false;
    // Argument files are expanded only when some option starts with '@'. Module options are joined
    // again afterwards, because the expanded files may bring in bare names.
    for (const std::string& option : options) argumentFiles = argumentFiles || option.starts_with('@');
    if (argumentFiles) {
        expandArgumentFiles(options);
        joinModuleOptions(options);
    }

    assembledOptions = std::move(options);
    // The block is rebuilt after the move, so its pointers address the strings now held by
    // assembledOptions.
    optionBlock.assign(assembledOptions.size(), JavaVMOption{});
    NativeLog::log(L"vmoption count %d", (int)assembledOptions.size());
    for (size_t i = 0; i < assembledOptions.size(); ++i) {
        optionBlock[i].optionString = assembledOptions[i].data();
        optionBlock[i].extraInfo = nullptr;
        NativeLog::log(L"vmoption %d: %S", (int)i, assembledOptions[i].c_str());
    }
    JavaVMInitArgs initArgs{};
    initArgs.version = JNI_VERSION_1_2;
    initArgs.nOptions = (jint)optionBlock.size();
    initArgs.options = optionBlock.data();
    // JNI_TRUE lets JNI_CreateJavaVM ignore nonstandard options it does not recognize instead of
    // failing.
    initArgs.ignoreUnrecognized = JNI_TRUE;
    return initArgs;
}
