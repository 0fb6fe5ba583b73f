/*
 * Writes registry values byte for byte through ntdll's NtSetValueKey, found at run time, so tests
 * can store text without its NUL, odd byte counts or any type code. It also builds the UTF-16LE
 * bytes that such values hold. putRaw opens or creates the key in the chosen view before it
 * writes.
 */
#include "raw_registry.h"

// winternl.h after windows.h: it uses its types.
#include <winternl.h>

#include <gtest/gtest.h>

#include <cwchar>

#include "owned_handles.h"

namespace testing_support {

std::string utf16(const std::string& ascii) {
    std::string bytes;
    // "ab" becomes 'a', 0, 'b', 0; a NUL in the input becomes two zero bytes.
    for (char c : ascii) bytes.append({c, '\0'});
    return bytes;
}

std::string utf16(const std::wstring& text) {
    // The characters' bytes as they lie in memory, two per wchar_t on Windows, low byte first.
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

void putRaw(HKEY root, const std::wstring& path, const wchar_t* name, DWORD type, const std::string& data,
            REGSAM view) {
    using NtSetValueKeyFn = LONG(WINAPI*)(HANDLE, UNICODE_STRING*, ULONG, ULONG, const void*, ULONG);
    // Looked up once, on the first call, and kept for later ones.
    static const auto ntSetValueKey = reinterpret_cast<NtSetValueKeyFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtSetValueKey")));
    ASSERT_NE(ntSetValueKey, nullptr);
    OwnedKey key;
    ASSERT_EQ(createKey(key, root, path.c_str(), KEY_ALL_ACCESS | view), ERROR_SUCCESS);
    // UNICODE_STRING counts bytes, not characters: "kept" gives 8, and a null name gives an empty
    // string, which is the key's default value.
    const USHORT nameBytes = USHORT(name ? std::wcslen(name) * sizeof(wchar_t) : 0);
    UNICODE_STRING valueName{nameBytes, nameBytes, const_cast<wchar_t*>(name ? name : L"")};
    // 0 is STATUS_SUCCESS; any other status fails the test.
    ASSERT_EQ(ntSetValueKey(key.get(), &valueName, 0, type, data.data(), ULONG(data.size())), 0);
}

}  // namespace testing_support
