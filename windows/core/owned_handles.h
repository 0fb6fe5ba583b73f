// The holder family: what the launcher and the natives own (kernel handles, registry keys, modules,
// files, system memory, COM interfaces) is held by an Owned<Kind> that releases it on every path out
// of a scope; what the JNI lends (string characters, array elements) by a JniLent<Kind>.
#pragma once

#include <windows.h>

// lmcons.h first: lmapibuf.h uses its types.
#include <lmcons.h>

#include <lmapibuf.h>
#include <lmerr.h>
#include <objbase.h>
#include <winsvc.h>
#include <zlib.h>

#include <jni.h>

#include <cstdio>
#include <utility>

// One owned value of a kind. A kind names its Type, says which values mean none (isNone) and releases
// a value (release: whether that succeeded).
template <typename Kind>
class Owned {
public:
    using Type = typename Kind::Type;

    Owned() = default;
    explicit Owned(Type value) : value_(Kind::isNone(value) ? Type{} : value) {}
    Owned(Owned&& other) noexcept : value_(other.release()) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { close(); }

    Type get() const { return value_; }
    explicit operator bool() const { return value_ != Type{}; }

    // Releases the value now; false when that failed (a written file reports a late write failure
    // here). Holding none is a success.
    bool close() { return !*this || Kind::release(std::exchange(value_, Type{})); }
    void reset(Type value = Type{}) {
        close();
        value_ = Kind::isNone(value) ? Type{} : value;
    }
    // Gives the value up without releasing it.
    Type release() { return std::exchange(value_, Type{}); }

private:
    Type value_{};
};

// Kinds whose only none is null.
template <typename T>
struct NullMeansNone {
    using Type = T;
    static bool isNone(T value) { return value == T{}; }
};

// Kernel objects: files, pipes, processes, threads, events, tokens. CreateFile reports a failure as
// INVALID_HANDLE_VALUE, so that too is held as none.
struct KernelHandleKind {
    using Type = HANDLE;
    static bool isNone(HANDLE h) { return h == nullptr || h == INVALID_HANDLE_VALUE; }
    static bool release(HANDLE h) { return CloseHandle(h); }
};
struct FindHandleKind : KernelHandleKind {
    static bool release(HANDLE h) { return FindClose(h); }
};
struct RegistryKeyKind : NullMeansNone<HKEY> {
    static bool release(HKEY key) { return RegCloseKey(key) == ERROR_SUCCESS; }
};
struct ModuleKind : NullMeansNone<HMODULE> {
    static bool release(HMODULE module) { return FreeLibrary(module); }
};
struct StdioFileKind : NullMeansNone<FILE*> {
    // False when the buffered data could not be written out or the file could not be closed. The
    // buffer is flushed first: Wine's fclose does not report a flush that failed inside it.
    static bool release(FILE* file) {
        const bool flushed = fflush(file) == 0;
        return fclose(file) == 0 && flushed;
    }
};
struct GzFileKind : NullMeansNone<gzFile> {
    static bool release(gzFile file) { return gzclose(file) == Z_OK; }
};
struct ServiceHandleKind : NullMeansNone<SC_HANDLE> {
    static bool release(SC_HANDLE service) { return CloseServiceHandle(service); }
};
// Memory the system allocated with LocalAlloc for the caller (security descriptors, SID texts).
struct LocalMemoryKind : NullMeansNone<HLOCAL> {
    static bool release(HLOCAL memory) { return LocalFree(memory) == nullptr; }
};
struct CoTaskMemoryKind : NullMeansNone<void*> {
    static bool release(void* memory) {
        CoTaskMemFree(memory);
        return true;
    }
};
struct NetApiBufferKind : NullMeansNone<void*> {
    static bool release(void* buffer) { return NetApiBufferFree(buffer) == NERR_Success; }
};
// A SID from AllocateAndInitializeSid.
struct AllocatedSidKind : NullMeansNone<PSID> {
    static bool release(PSID sid) { return FreeSid(sid) == nullptr; }
};
// Pages reserved and committed with VirtualAlloc.
struct VirtualMemoryKind : NullMeansNone<void*> {
    static bool release(void* memory) { return VirtualFree(memory, 0, MEM_RELEASE); }
};
template <typename Interface>
struct ComInterfaceKind : NullMeansNone<Interface*> {
    static bool release(Interface* object) {
        object->Release();
        return true;
    }
};

// A COM initialisation of the calling thread that succeeded (S_OK or S_FALSE: either needs its
// CoUninitialize). A thread already in the other apartment mode gets RPC_E_CHANGED_MODE and holds none,
// so it stays as it was.
struct ComApartmentKind : NullMeansNone<bool> {
    static bool release(bool) {
        CoUninitialize();
        return true;
    }
};
// The data of a movable global block that someone else owns (a memory stream's block), locked while held.
struct GlobalLockKind : NullMeansNone<void*> {
    static bool release(void* data) {
        // Unlocking the last lock answers FALSE with no error.
        SetLastError(NO_ERROR);
        return GlobalUnlock(GlobalHandle(data)) || GetLastError() == NO_ERROR;
    }
};

using OwnedHandle = Owned<KernelHandleKind>;
using OwnedFind = Owned<FindHandleKind>;
using OwnedKey = Owned<RegistryKeyKind>;
using OwnedModule = Owned<ModuleKind>;
using OwnedStdioFile = Owned<StdioFileKind>;
using OwnedGzFile = Owned<GzFileKind>;
using OwnedService = Owned<ServiceHandleKind>;
using OwnedLocal = Owned<LocalMemoryKind>;
using OwnedCoTaskMemory = Owned<CoTaskMemoryKind>;
using OwnedNetApiBuffer = Owned<NetApiBufferKind>;
using OwnedSid = Owned<AllocatedSidKind>;
using OwnedVirtualMemory = Owned<VirtualMemoryKind>;
template <typename Interface>
using OwnedCom = Owned<ComInterfaceKind<Interface>>;
using OwnedComApartment = Owned<ComApartmentKind>;
using OwnedGlobalLock = Owned<GlobalLockKind>;

inline OwnedComApartment initializeCom(DWORD mode) { return OwnedComApartment(SUCCEEDED(CoInitializeEx(nullptr, mode))); }

// Opening and creating registry keys into a holder; the registry's status. The key holds none unless
// that is ERROR_SUCCESS, since a failed call may leave anything in its result.
inline LONG keptKey(OwnedKey& key, LONG status, HKEY opened) {
    key.reset(status == ERROR_SUCCESS ? opened : nullptr);
    return status;
}
inline LONG openKey(OwnedKey& key, HKEY parent, const char* path, REGSAM access = KEY_READ) {
    HKEY opened = nullptr;
    const LONG status = RegOpenKeyExA(parent, path, 0, access, &opened);
    return keptKey(key, status, opened);
}
inline LONG openKey(OwnedKey& key, HKEY parent, const wchar_t* path, REGSAM access = KEY_READ) {
    HKEY opened = nullptr;
    const LONG status = RegOpenKeyExW(parent, path, 0, access, &opened);
    return keptKey(key, status, opened);
}
inline LONG createKey(OwnedKey& key, HKEY parent, const char* path, REGSAM access = KEY_ALL_ACCESS) {
    HKEY opened = nullptr;
    const LONG status = RegCreateKeyExA(parent, path, 0, nullptr, 0, access, nullptr, &opened, nullptr);
    return keptKey(key, status, opened);
}
inline LONG createKey(OwnedKey& key, HKEY parent, const wchar_t* path, REGSAM access = KEY_ALL_ACCESS) {
    HKEY opened = nullptr;
    const LONG status = RegCreateKeyExW(parent, path, 0, nullptr, 0, access, nullptr, &opened, nullptr);
    return keptKey(key, status, opened);
}

// What the JNI lends from a Java object until it is released: none (false) when the VM could not
// give it, with an OutOfMemoryError then pending. A kind names the Object, the lent Type, and how to
// get and release it.
template <typename Kind>
class JniLent {
public:
    using Object = typename Kind::Object;
    using Type = typename Kind::Type;

    JniLent(JNIEnv* env, Object object) : env_(env), object_(object), value_(Kind::get(env, object)) {}
    JniLent(const JniLent&) = delete;
    JniLent& operator=(const JniLent&) = delete;
    ~JniLent() {
        if (value_) Kind::release(env_, object_, value_, mode_);
    }

    Type get() const { return value_; }
    explicit operator bool() const { return value_ != nullptr; }
    // Array elements that were only read: their copy, if the VM made one, is not written back.
    void discardChanges() { mode_ = JNI_ABORT; }

private:
    JNIEnv* env_;
    Object object_;
    Type value_;
    jint mode_ = 0;
};

struct StringCharsKind {
    using Object = jstring;
    using Type = const jchar*;
    static Type get(JNIEnv* env, jstring s) { return env->GetStringChars(s, nullptr); }
    static void release(JNIEnv* env, jstring s, Type chars, jint) { env->ReleaseStringChars(s, chars); }
};
struct StringUtfCharsKind {
    using Object = jstring;
    using Type = const char*;
    static Type get(JNIEnv* env, jstring s) { return env->GetStringUTFChars(s, nullptr); }
    static void release(JNIEnv* env, jstring s, Type chars, jint) { env->ReleaseStringUTFChars(s, chars); }
};
// The elements of a primitive array, through the JNIEnv functions of its element type.
template <typename Array, typename Element, Element* (JNIEnv::*Get)(Array, jboolean*),
          void (JNIEnv::*Release)(Array, Element*, jint)>
struct ArrayElementsKind {
    using Object = Array;
    using Type = Element*;
    static Type get(JNIEnv* env, Array array) { return (env->*Get)(array, nullptr); }
    static void release(JNIEnv* env, Array array, Type elements, jint mode) { (env->*Release)(array, elements, mode); }
};

using OwnedStringChars = JniLent<StringCharsKind>;
using OwnedStringUtfChars = JniLent<StringUtfCharsKind>;
using OwnedByteElements = JniLent<ArrayElementsKind<jbyteArray, jbyte, &JNIEnv::GetByteArrayElements,
                                                    &JNIEnv::ReleaseByteArrayElements>>;
using OwnedIntElements = JniLent<ArrayElementsKind<jintArray, jint, &JNIEnv::GetIntArrayElements,
                                                   &JNIEnv::ReleaseIntArrayElements>>;
using OwnedLongElements = JniLent<ArrayElementsKind<jlongArray, jlong, &JNIEnv::GetLongArrayElements,
                                                    &JNIEnv::ReleaseLongArrayElements>>;
using OwnedCharElements = JniLent<ArrayElementsKind<jcharArray, jchar, &JNIEnv::GetCharArrayElements,
                                                    &JNIEnv::ReleaseCharArrayElements>>;

// Memory the system allocated with GlobalAlloc for the caller (the texts WinHTTP returns).
struct GlobalMemoryKind : NullMeansNone<void*> {
    static bool release(void* memory) { return GlobalFree(memory) == nullptr; }
};
using OwnedGlobalMemory = Owned<GlobalMemoryKind>;
