/*
 * Decides whether a folder can hold temporary files, in an 8-bit and a UTF-16 overload of each
 * check. A candidate may first be created. It is then screened by the form of its long path and,
 * for UTF-16, by precomposed folding. It is accepted only if a uniquely named subdirectory can be
 * created and seen in it, and that subdirectory is always removed again. The 8-bit check may
 * replace the caller's folder with its long form.
 */
#include "temp_checks.h"

#include <windows.h>

#include <cstdlib>
#include <ctime>
#include <vector>

#include "launch_state.h"
#include "native_log.h"
#include "path_exists.h"
#include "path_forms.h"

namespace {

// Seeded from the process id times the current time, so launches in different processes usually
// get different numbers; the seed is set again on every call, so two calls in the same second of
// one process return the same number.
int probeNumber() {
    srand((unsigned)GetCurrentProcessId() * (unsigned)time(nullptr));
    return rand();
}

// True when the precomposed mapping leaves the length alone: no base letter with a combining mark.
bool foldsUnchanged(const std::wstring& path, const wchar_t* errorFormat) {
    // The buffer has one unit more than FoldStringW may fill, so the terminator written below
    // always fits.
    constexpr int kMappedUnits = 5999;
    std::vector<wchar_t> mapped(kMappedUnits + 1, L'\0');
    // A path longer than the buffer is not folded: n stays 0, which counts as a change, so such a
    // path is rejected.
    int n = (int)path.size() <= kMappedUnits
                ? FoldStringW(MAP_PRECOMPOSED, path.data(), (int)path.size(), mapped.data(), kMappedUnits)
                : 0;
    if (n > 0 && (size_t)n == path.size()) return true;
    // On failure n is 0 and the logged mapped text is empty; otherwise the log shows the folded
    // text next to the original.
    mapped[n > 0 ? n : 0] = 0;
    NativeLog::log(errorFormat, mapped.data(), n, path.c_str(), (int)path.size());
    return false;
}

}  // namespace

bool probeTempFolder(const std::string& folder) {
    // The process id and the random number keep concurrent launches that probe the same folder
    // apart.
    std::string name = folder + "\\ztatw" + std::to_string((int)GetCurrentProcessId()) + std::to_string(probeNumber());
    // A leftover directory of the same name is removed first, since CreateDirectory fails on a
    // name that already exists.
    RemoveDirectoryA(name.c_str());
    // Success of the call alone is not taken as proof: the directory must also be found
    // afterwards, and it is only looked for when creation succeeded.
    bool created = CreateDirectoryA(name.c_str(), nullptr) && pathExists(name.c_str());
    RemoveDirectoryA(name.c_str());
    return created;
}

bool probeTempFolder(const std::wstring& folder) {
    std::wstring name = folder + L"\\ztatw" + std::to_wstring((int)GetCurrentProcessId()) + std::to_wstring(probeNumber());
    RemoveDirectoryW(name.c_str());
    bool created = CreateDirectoryW(name.c_str(), nullptr) && pathExists(name.c_str());
    RemoveDirectoryW(name.c_str());
    return created;
}

// `folder` is in and out: it may come back as its long form.
bool checkTempCandidate(std::string& folder, AnsiCheck check) {
    if (folder.empty()) return false;
    // The result is ignored; the probe alone decides.
    if (check.create) CreateDirectoryA(folder.c_str(), nullptr);
    if (check.kind == AnsiCheckKind::ProbeOnly) return probeTempFolder(folder);

    std::string longPath = longForm(folder);
    // When no long form can be had, the folder is probed as given, whatever the kind.
    if (longPath.empty()) return probeTempFolder(folder);
    // A '?' in the long form rejects the folder under Strict; other kinds still probe it, but they
    // never adopt that long form.
    bool lost = longPath.find('?') != std::string::npos;
    if (lost && check.kind == AnsiCheckKind::Strict) return false;
    if (!lost && check.useLongPath && longPath.size() < kTextUnits && longPath != folder) {
        NativeLog::log(L"using long path %S", longPath.c_str());
        folder = longPath;
    }
    return probeTempFolder(folder);
}

bool checkTempCandidate(const std::wstring& folder, WideCheck check) {
    if (folder.empty()) return false;
    if (check.create) CreateDirectoryW(folder.c_str(), nullptr);
    // For example, "e" followed by a combining acute (two units) folds to one precomposed unit, so
    // the lengths differ and the folder is rejected.
    if (!foldsUnchanged(folder, L"folding error %s %d %s %d")) return false;
    // The long form is only screened; the probe always uses the folder as given.
    if (!check.longFormTest) return probeTempFolder(folder);

    std::wstring longPath = longForm(folder);
    if (longPath.empty()) return probeTempFolder(folder);
    if (longPath.find(L'?') != std::wstring::npos) return false;
    if (!foldsUnchanged(longPath, L"folding error2 %s %d %s %d")) return false;
    return probeTempFolder(folder);
}
