#include "semaphore_name.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "launcher_path.h"
#include "resolve_path.h"

namespace {

// FNV-1a over the key's bytes: stable across starts and builds, unlike std::hash.
uint64_t keyHash(const std::string& key) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : key) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace

std::string launcherPathKey() { return fullPath(launcherPath()); }

std::string semaphoreBaseName(const std::string& pathKey, bool global, size_t counterDigits) {
    std::string name = global ? "Global\\" : "Local\\";
    for (char c : pathKey) name += (c == '\\' || c == ' ') ? '_' : c;
    const size_t room = kMaxSemaphoreNameChars - counterDigits;
    if (name.size() <= room) return name;
    char hash[24];
    snprintf(hash, sizeof hash, "#%016llx", (unsigned long long)keyHash(pathKey));
    name.resize(room - strlen(hash));  // room is far above the prefix's length
    return name + hash;
}
