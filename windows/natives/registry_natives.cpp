#include "registry_natives.h"

#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "java_values.h"
#include "owned_handles.h"
#include "privilege.h"
#include "shell_binding.h"

namespace {

// Every value read or written passes through a buffer of this many bytes, made for the one call:
// Java threads call at once.
constexpr DWORD kValueBufferBytes = 100000;
constexpr DWORD kValueBufferChars = kValueBufferBytes / sizeof(wchar_t);
// A text written as REG_SZ or REG_EXPAND_SZ keeps at most this many characters, so that it fits the
// buffer with its NUL.
constexpr size_t kMaxTextChars = kValueBufferChars - 1;
// Enumeration buffers hold the registry's longest value name (16383 characters) with its NUL; key
// names are shorter.
constexpr DWORD kNameBufferChars = 16384;

// The write codes of setValue0: not the registry's type numbers.
enum WriteCode : jint { kWriteText = 1, kWriteInteger = 2, kWriteTexts = 3, kWriteBytes = 4, kWriteExpandText = 5 };

constexpr char kExpandStringClass[] = "com/tarvelink/api/windows/WinRegistry$ExpandString";

using ValueBuffer = std::unique_ptr<wchar_t[]>;
ValueBuffer newValueBuffer() { return ValueBuffer(new (std::nothrow) wchar_t[kValueBufferChars]); }

// The root key of a code; null for an unknown code.
HKEY rootKey(jint code) {
    switch (code) {
    case 1: return HKEY_CLASSES_ROOT;
    case 2: return HKEY_CURRENT_USER;
    case 3: return HKEY_LOCAL_MACHINE;
    case 4: return HKEY_USERS;
    case 5: return HKEY_CURRENT_CONFIG;
    default: return nullptr;
    }
}

// How existing keys are opened: RegOpenKeyExW, replaced only by tests.
RegistryKeyOpen keyOpen = RegOpenKeyExW;

// The one way the natives open a key: created (with every missing key on the path) or opened for
// reading, plus setting values with `write`; the view is OR-ed into the access. No path is no key:
// the registry would open the root itself. `status` gets the registry's answer (ERROR_INVALID_HANDLE
// for an unknown root or no path).
OwnedKey openRegistryKey(jint rootCode, const wchar_t* path, bool create, bool write, jint view,
                         LONG* status = nullptr) {
    OwnedKey key;
    LONG result = ERROR_INVALID_HANDLE;
    HKEY root = rootKey(rootCode);
    const REGSAM viewBits = static_cast<REGSAM>(view);
    if (!root || !path) {
        // no key
    } else if (create) {
        result = createKey(key, root, path, KEY_ALL_ACCESS | viewBits);
    } else {
        HKEY opened = nullptr;
        result = keyOpen(root, path, 0, KEY_READ | viewBits | (write ? KEY_SET_VALUE : 0), &opened);
        keptKey(key, result, opened);
    }
    if (status) *status = result;
    return key;
}

// The names an enumeration call gives for index 0 upward, until it answers no more items. An index
// whose name does not fit adds nothing and the enumeration goes on; any other failure would repeat
// for every later index (a deleted key, a closed handle), so it ends the enumeration.
template <typename EnumerateOne>
std::vector<std::wstring> enumerateNames(EnumerateOne enumerateOne) {
    std::vector<std::wstring> names;
    std::wstring name(kNameBufferChars, L'\0');
    for (DWORD index = 0;; ++index) {
        DWORD length = kNameBufferChars;
        const LONG status = enumerateOne(index, name.data(), &length);
        if (status == ERROR_MORE_DATA) continue;
        if (status != ERROR_SUCCESS) break;
        names.emplace_back(name.data(), length);
    }
    return names;
}

std::vector<std::wstring> subKeyNames(HKEY key) {
    return enumerateNames([key](DWORD index, wchar_t* name, DWORD* length) {
        return RegEnumKeyExW(key, index, name, length, nullptr, nullptr, nullptr, nullptr);
    });
}

std::vector<std::wstring> valueNames(HKEY key) {
    return enumerateNames([key](DWORD index, wchar_t* name, DWORD* length) {
        return RegEnumValueW(key, index, name, length, nullptr, nullptr, nullptr, nullptr);
    });
}

// The names `enumerate` finds in a key opened for reading, as a String[]; null when the key does not open.
jobjectArray namesOfKey(JNIEnv* env, jint root, jstring keyPath, jint view, std::vector<std::wstring> (*enumerate)(HKEY)) {
    JavaStringCopy path = copyJavaString(env, keyPath);
    OwnedKey key = openRegistryKey(root, path.get(), false, false, view);
    if (!key) return nullptr;
    const std::vector<std::wstring> names = enumerate(key.get());
    key.close();
    const std::vector<std::wstring_view> texts(names.begin(), names.end());
    return newStringArray(env, texts, MissingString::LeftOut);
}

// Registry data to Java values.

jstring stringValue(JNIEnv* env, const wchar_t* text, DWORD byteCount) {
    size_t length = byteCount / sizeof(wchar_t);
    // Only the one terminating NUL goes; other NULs stay in the Java string.
    if (length && text[length - 1] == L'\0') --length;
    return newJavaString(env, text, length);
}

// The elements of REG_MULTI_SZ data: from the start, while the position lies before the last two
// bytes, the text up to its NUL (or up to the end of the data, which need not hold the final NULs).
// An element that cannot be made leaves no array.
jobjectArray multiStringValue(JNIEnv* env, const wchar_t* data, DWORD byteCount) {
    const size_t count = byteCount / sizeof(wchar_t);
    std::vector<std::wstring_view> elements;
    for (size_t at = 0; at * sizeof(wchar_t) + 2 < byteCount;) {
        size_t end = at;
        while (end < count && data[end] != L'\0') ++end;
        elements.emplace_back(data + at, end - at);
        at = end + 1;
    }
    return newStringArray(env, elements, MissingString::NoArray);
}

jobject javaValue(JNIEnv* env, DWORD type, const wchar_t* data, DWORD byteCount) {
    switch (type) {
    case REG_SZ: return stringValue(env, data, byteCount);
    case REG_EXPAND_SZ: {
        jstring text = stringValue(env, data, byteCount);
        if (!text) return nullptr;
        jobject expandString = newObjectWithString(env, kExpandStringClass, text);
        env->DeleteLocalRef(text);
        return expandString;
    }
    case REG_BINARY: {
        jbyteArray bytes = env->NewByteArray(static_cast<jsize>(byteCount));
        if (!bytes) {
            env->ExceptionClear();
            return nullptr;
        }
        env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(byteCount), reinterpret_cast<const jbyte*>(data));
        return bytes;
    }
    case REG_DWORD: {
        // Data shorter than a DWORD is no number.
        if (byteCount < sizeof(DWORD)) return nullptr;
        DWORD number = 0;
        std::memcpy(&number, data, sizeof number);
        return newObjectWithInt(env, "java/lang/Integer", static_cast<jint>(number));
    }
    case REG_MULTI_SZ: return multiStringValue(env, data, byteCount);
    default: return nullptr;
    }
}

// Java values to registry data.

bool isInstance(JNIEnv* env, jobject object, const char* className) {
    jclass cls = env->FindClass(className);
    if (!cls) {
        env->ExceptionClear();
        return false;
    }
    const bool instance = env->IsInstanceOf(object, cls);
    env->DeleteLocalRef(cls);
    return instance;
}

struct RegistryData {
    DWORD type = REG_NONE;
    DWORD byteCount = 0;
};

bool textData(JNIEnv* env, jobject value, DWORD type, wchar_t* buffer, RegistryData& data) {
    if (!isInstance(env, value, "java/lang/String")) return false;
    JavaStringCopy text = copyJavaString(env, static_cast<jstring>(value));
    if (!text) return false;
    const size_t length = wcsnlen(text.get(), kMaxTextChars);
    std::wmemcpy(buffer, text.get(), length);
    buffer[length] = L'\0';
    data = {type, static_cast<DWORD>((length + 1) * sizeof(wchar_t))};
    return true;
}

bool integerData(JNIEnv* env, jobject value, wchar_t* buffer, RegistryData& data) {
    jclass integerClass = env->FindClass("java/lang/Integer");
    if (!integerClass) {
        env->ExceptionClear();
        return false;
    }
    jmethodID intValue = env->GetMethodID(integerClass, "intValue", "()I");
    const bool instance = intValue && env->IsInstanceOf(value, integerClass);
    env->DeleteLocalRef(integerClass);
    if (!instance) {
        env->ExceptionClear();
        return false;
    }
    const DWORD number = static_cast<DWORD>(env->CallIntMethod(value, intValue));
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return false;
    }
    std::memcpy(buffer, &number, sizeof number);
    data = {REG_DWORD, sizeof number};
    return true;
}

// Each element with its NUL, then one more NUL. An empty or missing element, or one that does not fit,
// refuses the whole list.
bool textsData(JNIEnv* env, jobject value, wchar_t* buffer, RegistryData& data) {
    if (!isInstance(env, value, "[Ljava/lang/String;")) return false;
    auto array = static_cast<jobjectArray>(value);
    const jsize count = env->GetArrayLength(array);
    size_t used = 0;
    for (jsize i = 0; i < count; ++i) {
        auto element = static_cast<jstring>(env->GetObjectArrayElement(array, i));
        JavaStringCopy text = copyJavaString(env, element);
        if (element) env->DeleteLocalRef(element);
        if (!text) return false;
        const size_t length = std::wcslen(text.get());
        if (length == 0 || used + length + 2 > kValueBufferChars) return false;
        std::wmemcpy(buffer + used, text.get(), length + 1);
        used += length + 1;
    }
    buffer[used] = L'\0';
    data = {REG_MULTI_SZ, static_cast<DWORD>((used + 1) * sizeof(wchar_t))};
    return true;
}

bool bytesData(JNIEnv* env, jobject value, wchar_t* buffer, RegistryData& data) {
    if (!isInstance(env, value, "[B")) return false;
    auto array = static_cast<jbyteArray>(value);
    const jsize length = std::min<jsize>(env->GetArrayLength(array), static_cast<jsize>(kValueBufferBytes));
    env->GetByteArrayRegion(array, 0, length, reinterpret_cast<jbyte*>(buffer));
    data = {REG_BINARY, static_cast<DWORD>(length)};
    return true;
}

// The data of a value object by its write code; false (nothing to write) for a missing object, an
// object of another class or an unknown code.
bool registryData(JNIEnv* env, jobject value, jint code, wchar_t* buffer, RegistryData& data) {
    if (!value) return false;
    switch (code) {
    case kWriteText: return textData(env, value, REG_SZ, buffer, data);
    case kWriteExpandText: return textData(env, value, REG_EXPAND_SZ, buffer, data);
    case kWriteInteger: return integerData(env, value, buffer, data);
    case kWriteTexts: return textsData(env, value, buffer, data);
    case kWriteBytes: return bytesData(env, value, buffer, data);
    default: return false;
    }
}

// A key path that names a key below the root: a path without a name would make the deletion start at
// the root itself.
bool namesKeyBelowRoot(const wchar_t* path) { return path && path[std::wcsspn(path, L"\\")] != L'\0'; }

bool isEmptyKey(HKEY key) {
    DWORD subKeys = 0;
    DWORD values = 0;
    const LONG status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                                         nullptr, nullptr, nullptr, nullptr);
    return status == ERROR_SUCCESS && subKeys == 0 && values == 0;
}

using RegDeleteKeyExFn = LONG(WINAPI*)(HKEY, const wchar_t*, REGSAM, DWORD);

// Bound at first use and kept; two threads binding at once store the same value.
RegDeleteKeyExFn deleteKeyExFunction() {
    static RegDeleteKeyExFn function = nullptr;
    if (!function) {
        if (HMODULE advapi32 = GetModuleHandleW(L"advapi32.dll")) {
            function = reinterpret_cast<RegDeleteKeyExFn>(reinterpret_cast<void*>(GetProcAddress(advapi32, "RegDeleteKeyExW")));
        }
    }
    return function;
}

// Deletes parent\name with everything below it, children before their parent. Failures are ignored:
// what could not be deleted stays.
void deleteKeyTree(HKEY parent, const wchar_t* name, jint view) {
    OwnedKey key;
    if (openKey(key, parent, name, KEY_READ | static_cast<REGSAM>(view)) != ERROR_SUCCESS) return;
    const std::vector<std::wstring> children = subKeyNames(key.get());
    for (auto child = children.rbegin(); child != children.rend(); ++child) deleteKeyTree(key.get(), child->c_str(), view);
    key.close();
    RegDeleteKeyExFn deleteKeyEx = view ? deleteKeyExFunction() : nullptr;
    if (deleteKeyEx) {
        deleteKeyEx(parent, name, static_cast<REGSAM>(view), 0);
    } else {
        RegDeleteKeyW(parent, name);
    }
}

}  // namespace

void setRegistryKeyOpenForTesting(RegistryKeyOpen open) { keyOpen = open ? open : RegOpenKeyExW; }

extern "C" {

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_keyExists0(JNIEnv* env, jclass, jint root, jstring keyPath, jint view) {
    JavaStringCopy path = copyJavaString(env, keyPath);
    return openRegistryKey(root, path.get(), false, false, view) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_createKey0(JNIEnv* env, jclass, jint root, jstring keyPath, jint view) {
    JavaStringCopy path = copyJavaString(env, keyPath);
    return openRegistryKey(root, path.get(), true, true, view) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jobject JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_getValue0(JNIEnv* env, jclass, jint root, jstring keyPath, jstring valueName, jint view) {
    JavaStringCopy path = copyJavaString(env, keyPath);
    JavaStringCopy name;
    if (!copyJavaArgument(env, valueName, name)) return nullptr;
    OwnedKey key = openRegistryKey(root, path.get(), false, false, view);
    ValueBuffer buffer = key ? newValueBuffer() : nullptr;
    if (!buffer) return nullptr;
    DWORD type = REG_NONE;
    DWORD byteCount = kValueBufferBytes;
    if (RegQueryValueExW(key.get(), name.get(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.get()), &byteCount) !=
        ERROR_SUCCESS) {
        return nullptr;
    }
    key.close();
    return javaValue(env, type, buffer.get(), byteCount);
}

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_setValue0(JNIEnv* env, jclass, jint root, jstring keyPath, jstring valueName, jobject value, jint code, jint view) {
    JavaStringCopy path = copyJavaString(env, keyPath);
    JavaStringCopy name;
    if (!path || !copyJavaArgument(env, valueName, name)) return JNI_FALSE;
    ValueBuffer buffer = newValueBuffer();
    RegistryData data;
    // A value that cannot be written leaves the registry as it was: no key is created for it.
    if (!buffer || !registryData(env, value, code, buffer.get(), data)) return JNI_FALSE;
    OwnedKey key = openRegistryKey(root, path.get(), true, true, view);
    if (!key) return JNI_FALSE;
    const LONG status = RegSetValueExW(key.get(), name.get(), 0, data.type, reinterpret_cast<const BYTE*>(buffer.get()),
                                       data.byteCount);
    if (status != ERROR_SUCCESS) {
        std::printf("no success %d\n", static_cast<int>(status));
        std::fflush(stdout);
        return JNI_FALSE;
    }
    return JNI_TRUE;
}

JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_deleteValue0(JNIEnv* env, jclass, jint root, jstring keyPath, jstring valueName, jint view) {
    JavaStringCopy path = copyJavaString(env, keyPath);
    JavaStringCopy name;
    if (!copyJavaArgument(env, valueName, name)) return;
    OwnedKey key = openRegistryKey(root, path.get(), false, true, view);
    if (key) RegDeleteValueW(key.get(), name.get());
}

JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_deleteKey0(JNIEnv* env, jclass, jint root, jstring keyPath, jboolean onlyIfEmpty, jint view) {
    JavaStringCopy path = copyJavaString(env, keyPath);
    if (!namesKeyBelowRoot(path.get())) return;
    if (onlyIfEmpty) {
        // Only a key that is not there goes on (to find nothing): a key that exists but does not open
        // for writing, for want of rights or any other reason, may hold anything.
        LONG status = ERROR_SUCCESS;
        OwnedKey key = openRegistryKey(root, path.get(), false, true, view, &status);
        if (key ? !isEmptyKey(key.get()) : status != ERROR_FILE_NOT_FOUND) return;
    }
    if (HKEY parent = rootKey(root)) deleteKeyTree(parent, path.get(), view);
}

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_saveKey0(JNIEnv* env, jclass, jint root, jstring keyPath, jstring filePath, jint view) {
    if (!setPrivilege(L"SeBackupPrivilege")) return JNI_FALSE;
    JavaStringCopy path = copyJavaString(env, keyPath);
    JavaStringCopy file = copyJavaString(env, filePath);
    OwnedKey key = openRegistryKey(root, path.get(), false, true, view);
    if (!key || !file) return JNI_FALSE;
    return RegSaveKeyW(key.get(), file.get(), nullptr) == ERROR_SUCCESS ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_restoreKey0(JNIEnv* env, jclass, jint root, jstring keyPath, jstring filePath, jint view) {
    if (!setPrivilege(L"SeBackupPrivilege") || !setPrivilege(L"SeRestorePrivilege")) return JNI_FALSE;
    JavaStringCopy path = copyJavaString(env, keyPath);
    JavaStringCopy file = copyJavaString(env, filePath);
    if (!file) return JNI_FALSE;
    OwnedKey key = openRegistryKey(root, path.get(), true, true, view);
    if (!key) return JNI_FALSE;
    return RegRestoreKeyW(key.get(), file.get(), 0) == ERROR_SUCCESS ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jobjectArray JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_enumSubKeys0(JNIEnv* env, jclass, jint root, jstring keyPath, jint view) {
    return namesOfKey(env, root, keyPath, view, subKeyNames);
}

JNIEXPORT jobjectArray JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_enumValues0(JNIEnv* env, jclass, jint root, jstring keyPath, jint view) {
    return namesOfKey(env, root, keyPath, view, valueNames);
}

JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Registry_changeNotifyAssociations0(JNIEnv*, jclass) {
    shellChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

}  // extern "C"
