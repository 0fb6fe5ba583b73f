/*
 * Keeps a per-user registry cache of the versions that Java executables reported, and a list of
 * runtimes located by hand. readJvmCache and writeJvmCache share one key per executable under
 * HKCU. An entry holds the executable's last write time next to its version and counts only while
 * that time matches exactly.
 */
#include "jvm_cache.h"

#include <cstring>
#include <vector>

#include "launch_state.h"
#include "owned_handles.h"

namespace {

// The path with slashes forms one key name below kJvmCacheKey, because a backslash would start a
// new registry subkey.
std::string cacheEntryKey(const std::string& javaExe) { return kJvmCacheKey + jvmCacheKey(javaExe); }

// Texts that older launchers cached for runtimes whose real version they could not tell.
bool isUntrustedVersion(const char* text) {
    return strcmp(text, "1.7.") == 0 || strcmp(text, "1.6.") == 0 || strcmp(text, "1.5.") == 0;
}

}  // namespace

std::string jvmCacheKey(const std::string& path) {
    std::string key = path;
    for (char& c : key)
        if (c == '\\') c = '/';
    return key;
}

bool readJvmCache(const std::string& javaExe, const FILETIME& lastWrite, std::string& version) {
    OwnedKey entry;
    if (openKey(entry, HKEY_CURRENT_USER, cacheEntryKey(javaExe).c_str()) != ERROR_SUCCESS) return false;

    BYTE stored[sizeof(FILETIME)];
    DWORD size = sizeof stored;
    // A missing time, a time of another size or a time that differs in any byte is a cache miss.
    if (RegQueryValueExA(entry.get(), "LastWriteTime", nullptr, nullptr, stored, &size) != ERROR_SUCCESS ||
        size != sizeof stored || memcmp(stored, &lastWrite, sizeof stored) != 0)
        return false;

    // The value may fill the whole buffer and need not end in a NUL: one unit more holds the terminator.
    std::vector<char> text(kTextUnits + 1);
    // At most kTextUnits bytes are read; a longer value makes the query fail, and that counts as a
    // miss.
    size = (DWORD)kTextUnits;
    if (RegQueryValueExA(entry.get(), "Version", nullptr, nullptr, (BYTE*)text.data(), &size) != ERROR_SUCCESS)
        return false;
    // The clamp keeps the terminator inside the buffer even when the value filled it completely.
    text[size < kTextUnits ? size : kTextUnits] = '\0';
    if (isUntrustedVersion(text.data())) return false;
    version = text.data();
    return true;
}

void writeJvmCache(const std::string& javaExe, const FILETIME& lastWrite, const std::string& version) {
    OwnedKey entry;
    if (createKey(entry, HKEY_CURRENT_USER, cacheEntryKey(javaExe).c_str()) != ERROR_SUCCESS) return;
    RegSetValueExA(entry.get(), "LastWriteTime", 0, REG_BINARY, (const BYTE*)&lastWrite, sizeof lastWrite);
    // Stored without its terminating NUL; readJvmCache adds one.
    RegSetValueExA(entry.get(), "Version", 0, REG_SZ, (const BYTE*)version.data(), (DWORD)version.size());
}

void registerLocatedJvm(const std::string& javaExe) {
    const std::string key = kLocatedJvmsKey + jvmCacheKey(javaExe);
    // HKLM comes first, and the first key created ends the loop, so HKCU is written only when HKLM
    // fails.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        OwnedKey located;
        if (createKey(located, root, key.c_str()) == ERROR_SUCCESS) return;
    }
}
