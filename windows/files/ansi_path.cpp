/*
 * Converts paths between UTF-16 and the 8-bit code page the file functions use, each conversion
 * measuring the output size first and then converting into a buffer of that size.
 */
#include "ansi_path.h"

// Follows the process's current setting, so a later switch of the file functions to OEM changes
// every conversion after it.
UINT filePathCodePage() { return AreFileApisANSI() ? CP_ACP : CP_OEMCP; }

std::string toAnsiPath(const std::wstring& path, bool* lossless) {
    if (lossless) *lossless = false;
    if (path.empty()) return {};
    const UINT codePage = filePathCodePage();
    const int units = (int)path.size();
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    // The first call only measures: with a null buffer it returns the byte count the conversion
    // needs.
    int bytes = WideCharToMultiByte(codePage, flags, path.data(), units, nullptr, 0, "?", nullptr);
    if (bytes == 0 && GetLastError() == ERROR_INVALID_FLAGS) {
        // Code pages such as UTF-8 take neither the flag nor a default character; nothing is replaced there.
        flags = 0;
        bytes = WideCharToMultiByte(codePage, 0, path.data(), units, nullptr, 0, nullptr, nullptr);
    }
    // Zero bytes here means both measuring attempts failed, so the result is empty with lossless
    // left false.
    if (bytes <= 0) return {};
    std::string text((size_t)bytes, '\0');
    BOOL usedDefault = FALSE;
    // Replacement is only tracked when the flags were accepted; on the flag-free retry usedDefault
    // stays FALSE, so lossless reports true.
    bytes = WideCharToMultiByte(codePage, flags, path.data(), units, text.data(), bytes, flags ? "?" : nullptr,
                                flags ? &usedDefault : nullptr);
    if (bytes <= 0) return {};
    text.resize((size_t)bytes);
    if (lossless) *lossless = !usedDefault;
    return text;
}

std::wstring fromAnsiPath(const std::string& path) {
    if (path.empty()) return {};
    const UINT codePage = filePathCodePage();
    // Same measure-then-convert pattern; no loss flag exists in this direction.
    int units = MultiByteToWideChar(codePage, 0, path.data(), (int)path.size(), nullptr, 0);
    if (units <= 0) return {};
    std::wstring text((size_t)units, L'\0');
    units = MultiByteToWideChar(codePage, 0, path.data(), (int)path.size(), text.data(), units);
    text.resize(units > 0 ? (size_t)units : 0);
    return text;
}

std::wstring widenBytes(const std::string& text) {
    std::wstring wide;
    wide.reserve(text.size());
    // Casting through unsigned char keeps bytes 0x80 to 0xFF positive, so byte 0xE9 becomes code
    // unit 0x00E9 rather than a sign-extended value.
    for (char c : text) wide += (wchar_t)(unsigned char)c;
    return wide;
}
