// SHA-256 with the system's own implementation (CNG, bcrypt.dll from the system directory), fed
// piece by piece, so a file can be hashed while it is written.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>

#include "owned_handles.h"
#include "sha256_text.h"

struct BcryptAlgorithmKind : NullMeansNone<void*> {
    static bool release(void* algorithm);
};
struct BcryptHashKind : NullMeansNone<void*> {
    static bool release(void* hash);
};

// One running hash: the provider and the hash object on it (released in that order's reverse).
struct SystemSha256 {
    Owned<BcryptAlgorithmKind> algorithm;
    Owned<BcryptHashKind> hash;
};

// Whether bcrypt.dll and the functions used here are there; binds them at the first call.
bool systemSha256Available();

// Starts a new hash, dropping one that ran; false (the system's status logged) when CNG refuses.
bool startSystemSha256(SystemSha256& sha);
// Adds bytes; false when there is no running hash or CNG refuses them.
bool addToSystemSha256(SystemSha256& sha, const void* bytes, size_t size);
// The digest of everything added; the hash is used up (start it again for another).
std::optional<Sha256Digest> finishSystemSha256(SystemSha256& sha);
