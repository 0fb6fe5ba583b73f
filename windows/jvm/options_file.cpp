// Option lines, VM options files and the file beside the executable.
#include "options_file.h"

#include <share.h>
#include <windows.h>

#include <cstring>
#include <string_view>

#include "ansi_path.h"
#include "launcher_path.h"
#include "launcher_variables.h"
#include "native_log.h"
#include "owned_handles.h"
#include "resolve_path.h"
#include "vm_options.h"

namespace {

// Lines of an options file longer than this many bytes are cut into pieces.
constexpr size_t kLineBytes = 29999;
// Files that include each other would never end; deeper includes are skipped.
constexpr int kMaxIncludeDepth = 32;
// Counts the includes being read at the moment; at kMaxIncludeDepth, further includes are not
// opened.
int includeDepth = 0;

// Each prefix ends in a space, so "-classpath" or "-include-options" without a value falls through
// to a plain option.
constexpr std::wstring_view kIncludeOptions = L"-include-options ";
constexpr std::wstring_view kClassPath = L"-classpath ";
constexpr std::wstring_view kClassPathPrefix = L"-classpath/p ";
constexpr std::wstring_view kClassPathSuffix = L"-classpath/a ";

OwnedStdioFile openOptionsFile(const std::wstring& path) {
    // Opened in text mode, with _SH_DENYNO, so other processes may read or write the file
    // meanwhile.
    return OwnedStdioFile(_wfsopen(path.c_str(), L"rt", _SH_DENYNO));
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

void includeOptionsFile(std::wstring name, const wchar_t* baseFile, VmOptionList& options, ClassPathEdits& edits) {
    std::wstring original = name;
    // The name is expanded again, in plain form, after readVmOptionsFile expanded the line in VM
    // options form.
    expandLauncherVariables(name, VariableForm::Plain);
    NativeLog::log(L"after exp from %s %s", original.c_str(), name.c_str());
    // A relative name counts from the directory of `baseFile`, or from the launcher's directory
    // when it is null.
    std::wstring resolved = resolvePath(name, DirectoryForm::Long, baseFile);
    // At the depth limit the include is skipped and logged, and the including file's remaining
    // lines are still read.
    OwnedStdioFile file = includeDepth < kMaxIncludeDepth ? openOptionsFile(resolved) : OwnedStdioFile();
    if (includeDepth >= kMaxIncludeDepth) NativeLog::error(L"vmoptions nested too deeply: %s", resolved.c_str());
    NativeLog::log(L"adding vmoptions from (%p) <%s> (%s)", (void*)file.get(), resolved.c_str(), name.c_str());
    if (file) {
        ++includeDepth;
        readVmOptionsFile(file.get(), resolved.c_str(), options, edits);
        --includeDepth;
    }
    NativeLog::log(L"adding vmoptions 2");
    NativeLog::log(L"adding vmoptions 3");
}

}  // namespace

void addOptionTokens(const ArgumentList& tokens, VmOptionList& options, ClassPathEdits& edits) {
    for (size_t i = 0; i < tokens.size(); ++i) {
        // Joins the token to the one after it with a space, so the line matches kIncludeOptions; a
        // final "-include-options" with no token after it becomes a plain option.
        if (tokens[i] == L"-include-options" && i + 1 < tokens.size()) {
            std::wstring line = tokens[i];
            line.push_back(L' ');
            line.append(tokens[++i]);
            addOptionLine(line, nullptr, options, edits);
        } else {
            addOptionLine(tokens[i], nullptr, options, edits);
        }
    }
}

void addOptionLine(const std::wstring& line, const wchar_t* baseFile, VmOptionList& options, ClassPathEdits& edits) {
    std::wstring_view text = line;
    if (text.starts_with(kIncludeOptions)) {
        includeOptionsFile(std::wstring(text.substr(kIncludeOptions.size())), baseFile, options, edits);
    } else if (text.starts_with(kClassPath)) {
        edits.replacement = toAnsiPath(std::wstring(text.substr(kClassPath.size())));
    } else if (text.starts_with(kClassPathPrefix)) {
        edits.prefix = toAnsiPath(std::wstring(text.substr(kClassPathPrefix.size())));
    } else if (text.starts_with(kClassPathSuffix)) {
        edits.suffix = toAnsiPath(std::wstring(text.substr(kClassPathSuffix.size())));
    } else {
        // Every other line, including unknown dash options, is converted and kept in order.
        options.push_back(toAnsiPath(line));
    }
}

void readVmOptionsFile(FILE* file, const wchar_t* path, VmOptionList& options, ClassPathEdits& edits) {
    // fgets reads at most kLineBytes bytes per call, so a longer line arrives in pieces, each
    // handled as a line of its own.
    std::string buffer(kLineBytes + 1, '\0');
    while (fgets(buffer.data(), (int)buffer.size(), file)) {
        // An embedded NUL byte ends the piece at that point.
        std::string_view line(buffer.data(), strlen(buffer.data()));
        while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
        while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
        if (line.empty() || line.front() == '#') continue;
        std::wstring wide;
        wide.reserve(line.size());
        // Each byte becomes the wide character of the same value; it is not decoded by a code
        // page.
        for (char c : line) wide.push_back((wchar_t)(unsigned char)c);
        expandLauncherVariables(wide, VariableForm::VmOptions);
        addOptionLine(wide, path, options, edits);
    }
}

OwnedStdioFile findDefaultVmOptionsFile() {
    std::wstring modulePath(MAX_PATH, L'\0');
    for (;;) {
        // A result equal to the buffer size means truncation, so the buffer doubles and the call
        // repeats. Example: a 300-character path returns 260, so the buffer grows to 520 and the
        // next call fits.
        DWORD n = GetModuleFileNameW(nullptr, modulePath.data(), (DWORD)modulePath.size());
        if (n < modulePath.size()) {
            modulePath.resize(n);
            break;
        }
        modulePath.resize(modulePath.size() * 2);
    }
    // Tries the launcher's long path first, then the module path. Example: "C:\app\setup.exe"
    // gives "C:\app\setup.vmoptions" and then "C:\app\setup.exe.vmoptions"; the first file that
    // opens is returned.
    for (const std::wstring& exe : {launcherLongPath(), modulePath}) {
        // A path of four characters or fewer skips the form without its last four characters.
        if (exe.size() > 4) {
            std::wstring name = exe.substr(0, exe.size() - 4);
            name.append(L".vmoptions");
            OwnedStdioFile file = openOptionsFile(name);
            NativeLog::log(L"vmoptions2: exe %s file: %s, file: %p", exe.c_str(), name.c_str(), (void*)file.get());
            if (file) return file;
        }
        std::wstring name = exe;
        name.append(L".vmoptions");
        OwnedStdioFile file = openOptionsFile(name);
        NativeLog::log(L"vmoptions: opts2: %s, file: %p", name.c_str(), (void*)file.get());
        if (file) return file;
    }
    return {};
}
