/*
 * Computes SHA-256 with the system's CNG functions, bound by name from bcrypt.dll once per
 * process. A caller starts a hash on a SystemSha256, adds any number of byte runs and finishes it;
 * the provider opened by the first start stays in the struct for later starts, while each hash
 * object lasts until its finish or a refused add. Each step gives false or nothing when the
 * library, a function or a running hash is missing.
 */
#include "system_sha256.h"

#include <bcrypt.h>


#include "native_log.h"
#include "process_environment.h"

namespace {

struct Bcrypt {
    decltype(&BCryptOpenAlgorithmProvider) openAlgorithm = nullptr;
    decltype(&BCryptCloseAlgorithmProvider) closeAlgorithm = nullptr;
    decltype(&BCryptCreateHash) createHash = nullptr;
    decltype(&BCryptHashData) hashData = nullptr;
    decltype(&BCryptFinishHash) finishHash = nullptr;
    decltype(&BCryptDestroyHash) destroyHash = nullptr;

    // A single missing export makes every hash call report failure.
    bool complete() const { return openAlgorithm && closeAlgorithm && createHash && hashData && finishHash && destroyHash; }
};

// Bound at first use and kept with its library for the process.
const Bcrypt& bcrypt() {
    // The lambda runs once, as a static initializer; a failed load leaves every pointer null, and
    // later calls do not try again.
    static const Bcrypt bound = [] {
        Bcrypt functions;
        HMODULE library = loadSystemLibrary(L"bcrypt.dll");
        if (!library) {
            NativeLog::error(L"Could not load bcrypt.dll (error code %d)", (int)GetLastError());
            return functions;
        }
        bindExport(library, "BCryptOpenAlgorithmProvider", functions.openAlgorithm);
        bindExport(library, "BCryptCloseAlgorithmProvider", functions.closeAlgorithm);
        bindExport(library, "BCryptCreateHash", functions.createHash);
        bindExport(library, "BCryptHashData", functions.hashData);
        bindExport(library, "BCryptFinishHash", functions.finishHash);
        bindExport(library, "BCryptDestroyHash", functions.destroyHash);
        if (!functions.complete()) NativeLog::error(L"Could not load the bcrypt.dll functions");
        return functions;
    }();
    return bound;
}

bool succeeded(NTSTATUS status, const wchar_t* what) {
    // NTSTATUS values of zero or above are success or information; negative ones are errors.
    if (status >= 0) return true;
    NativeLog::error(L"%s failed with status 0x%08x", what, (unsigned)status);
    return false;
}

}  // namespace

bool BcryptAlgorithmKind::release(void* algorithm) { return bcrypt().closeAlgorithm(algorithm, 0) >= 0; }
bool BcryptHashKind::release(void* hash) { return bcrypt().destroyHash(hash) >= 0; }

bool systemSha256Available() { return bcrypt().complete(); }

bool startSystemSha256(SystemSha256& sha) {
    // A hash still running is released first, so its state never carries into the new one.
    sha.hash.close();
    if (!systemSha256Available()) return false;
    if (!sha.algorithm) {
        BCRYPT_ALG_HANDLE algorithm = nullptr;
        if (!succeeded(bcrypt().openAlgorithm(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0),
                       L"BCryptOpenAlgorithmProvider"))
            return false;
        sha.algorithm.reset(algorithm);
    }
    // The provider keeps the hash object's memory itself when none is given.
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!succeeded(bcrypt().createHash(sha.algorithm.get(), &hash, nullptr, 0, nullptr, 0, 0), L"BCryptCreateHash"))
        return false;
    sha.hash.reset(hash);
    return true;
}

bool addToSystemSha256(SystemSha256& sha, const void* bytes, size_t size) {
    if (!sha.hash) return false;
    // CNG takes at most 4 GiB - 1 per call.
    const UCHAR* at = static_cast<const UCHAR*>(bytes);
    while (size > 0) {
        // For example 5 GiB goes in as 4 GiB - 1 bytes, then the remaining 1 GiB + 1 byte.
        const ULONG piece = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : (ULONG)size;
        if (!succeeded(bcrypt().hashData(sha.hash.get(), const_cast<UCHAR*>(at), piece, 0), L"BCryptHashData")) {
            // A refused piece ends the hash, so finishing then gives nothing rather than a digest
            // of part of the data.
            sha.hash.close();
            return false;
        }
        at += piece;
        size -= piece;
    }
    return true;
}

std::optional<Sha256Digest> finishSystemSha256(SystemSha256& sha) {
    if (!sha.hash) return std::nullopt;
    Sha256Digest digest{};
    const bool finished =
        succeeded(bcrypt().finishHash(sha.hash.get(), digest.data(), (ULONG)digest.size(), 0), L"BCryptFinishHash");
    sha.hash.close();
    if (!finished) return std::nullopt;
    return digest;
}
