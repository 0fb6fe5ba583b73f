/*
 * Turns an account, given as SID text or as an account name, into a security identifier held in an
 * OwnedLocal, and turns an identifier back into SID text. The two SID text conversions are bound
 * lazily from advapi32.dll into file-level pointers. accountSid tries the text parse first and
 * falls back to a lookup of the name on the local system.
 */
#include "account_sid.h"

namespace {

using ConvertStringSidToSidFunction = BOOL(WINAPI*)(const wchar_t*, PSID*);
using ConvertSidToStringSidFunction = BOOL(WINAPI*)(PSID, wchar_t**);

// An account name's identifier and domain are looked up into buffers of this size.
constexpr DWORD kLookupSidBytes = 8192;
constexpr DWORD kLookupDomainChars = 8192;

// GetModuleHandleW does not load the module, so the result is null unless advapi32.dll is already
// loaded in the process.
template <typename Function>
Function advapiFunction(const char* name) {
    HMODULE advapi = GetModuleHandleW(L"advapi32.dll");
    return advapi ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(advapi, name))) : nullptr;
}

// Written on first use and kept; two threads binding at once store the same value.
ConvertStringSidToSidFunction convertStringSidToSid = nullptr;
ConvertSidToStringSidFunction convertSidToStringSid = nullptr;

}  // namespace

bool canParseSidText() {
    if (!convertStringSidToSid) convertStringSidToSid = advapiFunction<ConvertStringSidToSidFunction>("ConvertStringSidToSidW");
    return convertStringSidToSid != nullptr;
}

bool canWriteSidText() {
    if (!convertSidToStringSid) convertSidToStringSid = advapiFunction<ConvertSidToStringSidFunction>("ConvertSidToStringSidW");
    return convertSidToStringSid != nullptr;
}

OwnedLocal sidFromText(const wchar_t* text) {
    if (!canParseSidText()) {
        // The distinct error lets accountSid tell a missing function from text that is not a SID.
        SetLastError(ERROR_PROC_NOT_FOUND);
        return OwnedLocal();
    }
    if (!text) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return OwnedLocal();
    }
    PSID sid = nullptr;
    if (!convertStringSidToSid(text, &sid)) return OwnedLocal();
    return OwnedLocal(sid);
}

bool sidText(PSID sid, std::wstring& text) {
    wchar_t* converted = nullptr;
    if (!canWriteSidText() || !sid || !convertSidToStringSid(sid, &converted)) return false;
    OwnedLocal held(converted);
    text = converted;
    return true;
}

OwnedLocal sidOfAccountName(const wchar_t* name) {
    // The buffers have fixed sizes, so an identifier over kLookupSidBytes or a domain over
    // kLookupDomainChars makes the lookup fail and returns none; LPTR gives zeroed memory.
    OwnedLocal sid(LocalAlloc(LPTR, kLookupSidBytes));
    std::wstring domain(kLookupDomainChars, L'\0');
    DWORD sidBytes = kLookupSidBytes;
    DWORD domainChars = kLookupDomainChars;
    SID_NAME_USE use{};
    if (!sid || !name || !LookupAccountNameW(nullptr, name, sid.get(), &sidBytes, domain.data(), &domainChars, &use))
        return OwnedLocal();
    return sid;
}

OwnedLocal accountSid(const wchar_t* account) {
    if (!account) return OwnedLocal();
    OwnedLocal sid = sidFromText(account);
    // A parsed SID is returned, and so is the empty result when the parse function is missing,
    // with no name lookup. Any other parse failure falls back to the name, so a text such as
    // Administrators is looked up.
    if (sid || GetLastError() == ERROR_PROC_NOT_FOUND) return sid;
    return sidOfAccountName(account);
}
