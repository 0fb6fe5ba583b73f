// <winhttp.h> and <wininet.h> declare the same names: this source includes only the first.
#include "proxy_natives.h"

#include <windows.h>
#include <winhttp.h>

#include <cstdint>

#include "java_values.h"
#include "owned_handles.h"

namespace {

// The result of every Win32Proxy native when WinHTTP cannot be used.
constexpr jint kWinHttpMissing = 100000;
// What a slot array too short for its answers gives, before WinHTTP is asked.
constexpr jint kBadSlots = ERROR_INVALID_PARAMETER;
// getAutoProxyConfig0's failures carry their stage above the error code.
constexpr jlong kOpenStage = jlong(1) << 32;
// The stage sits in the high 32 bits and the error code in the low bits: an open failure with
// error 5 gives 4294967301 ((1 << 32) + 5), and a lookup failure with error 5 gives 8589934597.
constexpr jlong kLookupStage = jlong(2) << 32;
constexpr wchar_t kUserAgent[] = L"tarvelink proxy detection/1.0";

using GetIEProxyConfig = BOOL(WINAPI*)(WINHTTP_CURRENT_USER_IE_PROXY_CONFIG*);
using Open = HINTERNET(WINAPI*)(LPCWSTR, DWORD, LPCWSTR, LPCWSTR, DWORD);
using CloseHandleFunction = BOOL(WINAPI*)(HINTERNET);
using GetProxyForUrl = BOOL(WINAPI*)(HINTERNET, LPCWSTR, WINHTTP_AUTOPROXY_OPTIONS*, WINHTTP_PROXY_INFO*);
using GetDefaultProxyConfiguration = BOOL(WINAPI*)(WINHTTP_PROXY_INFO*);

// WinHTTP entry points bound by name; usable() is true only when all five were found.
struct WinHttpBinding {
    // Set before loading, so a failed binding is not retried until rebindWinHttpForTests resets
    // the record.
    bool made = false;
    const wchar_t* libraryName = L"Winhttp.dll";
    GetIEProxyConfig getIEProxyConfig = nullptr;
    Open open = nullptr;
    CloseHandleFunction closeHandle = nullptr;
    GetProxyForUrl getProxyForUrl = nullptr;
    GetDefaultProxyConfiguration getDefaultProxyConfiguration = nullptr;

    bool usable() const { return getIEProxyConfig && open && closeHandle && getProxyForUrl && getDefaultProxyConfiguration; }
};

WinHttpBinding winHttp;

template <typename Function>
Function lookUp(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Binds WinHTTP on the first call; the library stays loaded for the process.
bool bindWinHttp() {
    if (!winHttp.made) {
        winHttp.made = true;
        if (HMODULE module = LoadLibraryW(winHttp.libraryName)) {
            winHttp.getIEProxyConfig = lookUp<GetIEProxyConfig>(module, "WinHttpGetIEProxyConfigForCurrentUser");
            winHttp.open = lookUp<Open>(module, "WinHttpOpen");
            winHttp.closeHandle = lookUp<CloseHandleFunction>(module, "WinHttpCloseHandle");
            winHttp.getProxyForUrl = lookUp<GetProxyForUrl>(module, "WinHttpGetProxyForUrl");
            winHttp.getDefaultProxyConfiguration =
                lookUp<GetDefaultProxyConfiguration>(module, "WinHttpGetDefaultProxyConfiguration");
        }
    }
    return winHttp.usable();
}

// Lets Owned close a WinHTTP handle through the bound WinHttpCloseHandle; a null handle owns
// nothing.
struct WinHttpHandleKind : NullMeansNone<HINTERNET> {
    static bool release(HINTERNET handle) { return winHttp.closeHandle(handle); }
};
using OwnedWinHttpHandle = Owned<WinHttpHandleKind>;

// Whether `slots` is an array with room for `count` answers.
bool hasSlots(JNIEnv* env, jobjectArray slots, jsize count) { return slots && env->GetArrayLength(slots) >= count; }

// Writes a text WinHTTP returned into its slot when it is not empty.
void fillSlot(JNIEnv* env, jobjectArray slots, jsize index, const wchar_t* text) {
    // A null or empty text leaves whatever the slot already held.
    if (!text || !*text) return;
    if (jstring value = newJavaString(env, text)) {
        env->SetObjectArrayElement(slots, index, value);
        env->DeleteLocalRef(value);
    }
}

void fillFlag(JNIEnv* env, jobjectArray slots, bool on) { fillSlot(env, slots, 0, on ? L"true" : L"false"); }

// A proxy answer: the flag, the proxy and its bypass list; the texts are freed.
void fillProxyInfo(JNIEnv* env, jobjectArray slots, const WINHTTP_PROXY_INFO& info) {
    // The proxy texts are owned here, so they are freed when the function returns even though they
    // are only read.
    OwnedGlobalMemory proxy(info.lpszProxy);
    OwnedGlobalMemory bypass(info.lpszProxyBypass);
    // Slot 0 is "true" only for a named proxy; any other access type gives "false".
    fillFlag(env, slots, info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY);
    fillSlot(env, slots, 1, info.lpszProxy);
    fillSlot(env, slots, 2, info.lpszProxyBypass);
}

}  // namespace

void rebindWinHttpForTests(const wchar_t* libraryName) {
    // Resets every field, including made, so the next native call loads libraryName and looks up
    // all five functions again.
    winHttp = WinHttpBinding{};
    winHttp.libraryName = libraryName;
}

extern "C" {

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Proxy_getIEConfig0(JNIEnv* env, jclass, jobjectArray slots) {
    // Binding is checked before the slots, so without WinHTTP the result is kWinHttpMissing even
    // when the array is too short.
    if (!bindWinHttp()) return kWinHttpMissing;
    // Four slots: the auto-detect flag, the auto-config URL, the proxy and the bypass list.
    if (!hasSlots(env, slots, 4)) return kBadSlots;
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    // On failure the Windows error code is returned and no slot is written.
    if (!winHttp.getIEProxyConfig(&config)) return static_cast<jint>(GetLastError());
    OwnedGlobalMemory autoConfigUrl(config.lpszAutoConfigUrl);
    OwnedGlobalMemory proxy(config.lpszProxy);
    OwnedGlobalMemory bypass(config.lpszProxyBypass);
    fillFlag(env, slots, config.fAutoDetect != FALSE);
    fillSlot(env, slots, 1, config.lpszAutoConfigUrl);
    fillSlot(env, slots, 2, config.lpszProxy);
    fillSlot(env, slots, 3, config.lpszProxyBypass);
    return 0;
}

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Proxy_getDefaultConfig0(JNIEnv* env, jclass, jobjectArray slots) {
    if (!bindWinHttp()) return kWinHttpMissing;
    // Three slots: the named-proxy flag, the proxy and the bypass list.
    if (!hasSlots(env, slots, 3)) return kBadSlots;
    WINHTTP_PROXY_INFO info{};
    if (!winHttp.getDefaultProxyConfiguration(&info)) return static_cast<jint>(GetLastError());
    fillProxyInfo(env, slots, info);
    return 0;
}

JNIEXPORT jlong JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Proxy_getAutoProxyConfig0(
    JNIEnv* env, jclass, jobjectArray slots, jstring url, jstring scriptUrl, jint flags, jint detectFlags, jboolean autoLogon) {
    if (!bindWinHttp()) return kWinHttpMissing;
    // A null URL returns 0, the same as success, and writes no slot.
    if (!url) return 0;
    if (!hasSlots(env, slots, 3)) return kBadSlots;
    JavaStringCopy target;
    JavaStringCopy script;
    // A failed copy of either string is reported as ERROR_NOT_ENOUGH_MEMORY before any session is
    // opened.
    if (!copyJavaArgument(env, url, target) || !copyJavaArgument(env, scriptUrl, script)) return ERROR_NOT_ENOUGH_MEMORY;
    OwnedWinHttpHandle session(
        winHttp.open(kUserAgent, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return kOpenStage + jlong(GetLastError());
    WINHTTP_AUTOPROXY_OPTIONS options{};
    options.dwFlags = static_cast<DWORD>(flags);
    options.dwAutoDetectFlags = static_cast<DWORD>(detectFlags);
    options.lpszAutoConfigUrl = script.get();
    options.fAutoLogonIfChallenged = autoLogon ? TRUE : FALSE;
    WINHTTP_PROXY_INFO info{};
    // The lookup's error carries kLookupStage so the caller can tell it apart from an open
    // failure.
    if (!winHttp.getProxyForUrl(session.get(), target.get(), &options, &info)) return kLookupStage + jlong(GetLastError());
    fillProxyInfo(env, slots, info);
    return 0;
}

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Proxy_loadFunctions0(JNIEnv*, jclass) {
    // Only binds WinHTTP, reporting whether every function was found; it reads no proxy settings.
    return bindWinHttp() ? JNI_TRUE : JNI_FALSE;
}

}  // extern "C"
