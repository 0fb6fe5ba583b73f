/*
 * Builds the pieces of a JVM launch from the configuration table. It parses memory sizes and takes
 * the thread stack size from -Xss options. It also collects the -D system properties the launcher
 * hands to Java and assembles the argument list given to the Java launcher class's main.
 * Everything is read through getConfigInt and dupConfigString, so the appended block must be
 * loaded before any of these functions runs; they keep no state of their own.
 */
#include "launch_parts.h"

#include <windows.h>

#include <climits>
#include <cstring>

#include "ansi_path.h"
#include "appended_block.h"
#include "command_line.h"
#include "launcher_path.h"
#include "launcher_temp_dir.h"
#include "launcher_variables.h"
#include "process_environment.h"
#include "resolve_path.h"

namespace {

// Forms a -Dname=value option, so name "a" with value "b" gives "-Da=b"; the value is appended as
// it is, without quoting.
std::string property(const char* name, const std::string& value) {
    std::string option = "-D";
    option.append(name).append(1, '=').append(value);
    return option;
}

// A configured log file name: expanded, and made a full path unless it names a variable.
std::wstring logFileArgument(int32_t enabledId, int32_t nameId) {
    // A disabled redirect gives an empty text, which still fills its fixed slot in the main
    // arguments.
    if (getConfigInt(enabledId) == 0) return {};
    std::wstring name = widenBytes(dupConfigString(nameId));
    expandLauncherVariables(name, VariableForm::Plain);
    // An empty name, or one that still starts with '$' after expansion, is passed on unresolved.
    if (name.empty() || name[0] == L'$') return name;
    return fullPath(name, DirectoryForm::Long, PathCase::Keep);
}

}  // namespace

// Parses a decimal size with at most one k/m/g/t suffix, in either case, into bytes. It returns -1
// when the text is null, does not start with a digit, has another suffix, or has anything after
// the suffix. For example, "512m" gives 512 << 20 = 536870912, while "2x" and "4kb" give -1.
int64_t parseMemorySize(const char* text) {
    if (!text || *text < '0' || *text > '9') return -1;
    int64_t value = 0;
    bool saturated = false;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p) {
        int digit = *p - '0';
        // This test keeps value*10+digit inside int64. Once saturated, the remaining digits are
        // still consumed, so p stops at the suffix and an over-long number gives INT64_MAX rather
        // than failing.
        if (value > (INT64_MAX - digit) / 10) saturated = true;
        else value = value * 10 + digit;
    }
    if (saturated) value = INT64_MAX;
    int shift = 0;
    switch (*p) {
        case 0: return value;
        case 'k': case 'K': shift = 10; break;
        case 'm': case 'M': shift = 20; break;
        case 'g': case 'G': shift = 30; break;
        case 't': case 'T': shift = 40; break;
        default: return -1;
    }
    if (p[1] != 0) return -1;
    // Shifting a value above INT64_MAX >> shift would overflow, so such sizes clamp to INT64_MAX.
    return value > (INT64_MAX >> shift) ? INT64_MAX : value << shift;
}

// The last -Xss option with a positive size wins, and zero or unparsable ones are ignored. With
// none, the result is 0. Otherwise the size is raised to at least 65536 and capped at UINT32_MAX,
// so -Xss1k gives 1024, raised to 65536, and -Xss8m gives 8388608.
uint32_t stackSizeFromOptions(const std::vector<std::string>& options) {
    int64_t size = 0;
    for (const std::string& option : options) {
        // rfind at position 0 only tests whether the option begins with "-Xss".
        if (option.rfind("-Xss", 0) != 0) continue;
        int64_t parsed = parseMemorySize(option.c_str() + 4);
        if (parsed > 0) size = parsed;
    }
    if (size == 0) return 0;
    if (size < 65536) return 65536;
    return size > UINT32_MAX ? UINT32_MAX : (uint32_t)size;
}

// The conditional properties appear only when their test holds and the rest always appear, in this
// fixed order. An empty semaphore name leaves the semaphore property out.
std::vector<std::string> launcherSystemProperties(const std::string& semaphoreName) {
    std::vector<std::string> properties;
    if (!semaphoreName.empty()) properties.push_back(property("zolta.semaphoreName", semaphoreName));
    if (launchState().manualRuntime) properties.push_back(property("zolta.manualJre", "true"));
    if (isTarvelinkProduct()) properties.push_back(property("zolta.isTarvelink", "true"));
    properties.push_back(property("zolta.moduleName", launcherPath()));
    properties.push_back(property("sun.java.command", launcherPath()));
    properties.push_back(property("zolta.tempDir", launcherTempDir()));
    properties.push_back(property("zolta.unextractedPosition", std::to_string(getUnextractedPosition())));
    // The whole PATH: a cut one would hide the native library folders that stand at its end.
    properties.push_back(property("java.library.path", toAnsiPath(currentPath())));
    // With a null buffer, GetEnvironmentVariableA returns 0 for an unset variable, so the code
    // page property is added only when MANPATH is absent; it is written as "cp" plus the number,
    // for example cp850.
    if (GetEnvironmentVariableA("MANPATH", nullptr, 0) == 0)
        properties.push_back(property("zolta.consoleCodepage", "cp" + std::to_string(GetConsoleOutputCP())));
    return properties;
}

// Builds main's arguments in a positional order. First come the windowed flag and the main class,
// with '/' put in front when it is in a module. Next come the error log, the output log, the
// launcher-class flag and the first launch argument, then the configured arguments, then the
// remaining launch arguments. The first six slots are always pushed, empty ones too, so the later
// ones never shift.
ArgumentList mainArguments(const ArgumentList& launchArguments) {
    ArgumentList arguments;
    arguments.push_back(getConfigInt(ConfigId::ExecutableKind) == kWindowedApplication ? L"true" : L"false");
    std::wstring mainClass = widenBytes(dupConfigString(ConfigId::MainClass));
    if (getConfigInt(ConfigId::MainClassInModule) != 0) mainClass.insert(0, 1, L'/');
    arguments.push_back(mainClass);
    arguments.push_back(logFileArgument(ConfigId::RedirectErrorOutput, ConfigId::ErrorOutputFile));
    arguments.push_back(logFileArgument(ConfigId::RedirectStandardOutput, ConfigId::StandardOutputFile));
    arguments.push_back(getConfigInt(ConfigId::LauncherClassFlag) != 0 ? L"true" : L"false");
    // Only launchArguments[0] gets this fixed slot; the loop below starts at index 1 for that
    // reason.
    arguments.push_back(launchArguments.empty() ? std::wstring() : launchArguments[0]);
    // The configured text is cut to its first 1999 bytes before it is widened, expanded and split
    // into arguments.
    std::wstring configured = widenBytes(dupConfigString(ConfigId::MainClassArguments).substr(0, 1999));
    expandLauncherVariables(configured, VariableForm::Plain);
    splitCommandLine(configured, arguments);
    const bool dropJ = getConfigInt(ConfigId::JArgumentsAreVmOptions) != 0;
    for (size_t i = 1; i < launchArguments.size(); ++i) {
        const std::wstring& argument = launchArguments[i];
        // When JArgumentsAreVmOptions is set, -J arguments are dropped here. Any
        // -Dsun.locale.formatasdefault= argument is dropped whatever the setting.
        if (dropJ && argument.starts_with(L"-J")) continue;
        if (argument.starts_with(L"-Dsun.locale.formatasdefault=")) continue;
        arguments.push_back(argument);
    }
    return arguments;
}
