/*
 * Finds the launcher executable's path once and keeps several forms of it: the long UTF-16 path,
 * an 8-bit path that still ends in ".exe", and the directory of each form with its trailing
 * backslash. The first call computes everything and caches it in a static record; every accessor
 * below returns references into that record.
 */
#include "launcher_path.h"

#include <vector>

#include "ansi_path.h"
#include "launch_state.h"
#include "native_log.h"
#include "path_forms.h"
#include "path_text.h"
#include "shell_short_name.h"

namespace {

// The 8-bit path and directory are chosen so that they convert without loss; widenedDirectory is
// the 8-bit directory converted back to UTF-16.
struct LauncherPaths {
    std::wstring longPath;
    std::string path;
    std::string directory;
    std::wstring widenedDirectory;
    std::wstring longDirectory;
};

// The 8-bit path when the long path survives the code page; else the first short form that does.
std::string ansiLauncherPath(const std::wstring& longPath) {
    bool lossless = false;
    std::string path = toAnsiPath(longPath, &lossless);
    // Each candidate must also still end in ".exe"; one that fails this check falls through to the
    // next candidate: the short form, then the shell's short name, then the module name from the
    // 8-bit API in short form.
    if (lossless && endsWithExe(path.c_str())) return path;

    path = toAnsiPath(shortForm(longPath), &lossless);
    if (lossless && endsWithExe(path.c_str())) return path;

    path = shortNameViaShell(longPath);
    if (endsWithExe(path.c_str())) return path;

    std::vector<char> module(kTextUnits);
    DWORD n = GetModuleFileNameA(nullptr, module.data(), (DWORD)module.size());
    // Terminates at the returned length, or at the last unit when the name filled the whole buffer
    // and was truncated.
    module[n < module.size() ? n : module.size() - 1] = 0;
    return shortForm(std::string(module.data()));
}

template <typename Text>
Text directoryOf(const Text& path) {
    // For "C:\A\b.exe" this gives "C:\A\"; a path without a backslash gives an empty directory.
    size_t slash = path.find_last_of('\\');
    return slash == Text::npos ? Text() : path.substr(0, slash + 1);
}

// Computed at the first call, on the main thread before any other thread exists.
const LauncherPaths& launcherPaths() {
    static LauncherPaths p;
    static bool computed = false;
    if (computed) return p;
    // The flag is set before the work, so a nested call during the computation would get the
    // unfinished record.
    computed = true;

    std::vector<wchar_t> module(kTextUnits), longForm(kTextUnits);
    DWORD n = GetModuleFileNameW(nullptr, module.data(), (DWORD)module.size());
    module[n < module.size() ? n : module.size() - 1] = 0;
    DWORD m = GetLongPathNameW(module.data(), longForm.data(), (DWORD)longForm.size());
    DWORD error = GetLastError();
    // A result of zero or one that does not fit means failure, and the module path is used as it
    // is.
    if (m == 0 || m >= longForm.size()) longForm[0] = 0;
    NativeLog::log(L"init file name %s %s %d %d", module.data(), longForm.data(), (int)m, (int)error);
    p.longPath = longForm[0] ? std::wstring(longForm.data()) : std::wstring(module.data());

    // The 8-bit path is derived from the long path before its backslashes are collapsed.
    std::string path = ansiLauncherPath(p.longPath);
    collapseBackslashes(p.longPath);
    p.longDirectory = directoryOf(p.longPath);

    // The 8-bit path is cut and collapsed as UTF-16: in a double-byte code page a trailing byte may
    // look like a backslash.
    std::wstring wide = fromAnsiPath(path);
    collapseBackslashes(wide);
    bool lossless = false;
    std::string collapsed = toAnsiPath(wide, &lossless);
    // If the collapsed form no longer converts without loss, the uncollapsed 8-bit path is kept.
    p.path = lossless ? collapsed : path;
    p.widenedDirectory = directoryOf(fromAnsiPath(p.path));
    std::string directory = toAnsiPath(p.widenedDirectory, &lossless);
    // The directory is again cut on the UTF-16 form; the 8-bit cut is used only when the converted
    // directory would lose characters.
    p.directory = lossless ? directory : directoryOf(p.path);
    return p;
}

}  // namespace

const std::string& launcherPath() { return launcherPaths().path; }
const std::wstring& launcherLongPath() { return launcherPaths().longPath; }
const std::string& launcherDirectory() { return launcherPaths().directory; }

// Any form other than Widened gives the long directory.
const std::wstring& launcherDirectory(DirectoryForm form) {
    return form == DirectoryForm::Widened ? launcherPaths().widenedDirectory : launcherPaths().longDirectory;
}

std::wstring launcherLongDirectory() { return launcherDirectory(DirectoryForm::Long); }
