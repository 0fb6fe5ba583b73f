// Accounts named by a SID text or an account name, as security identifiers.
#pragma once

#include <windows.h>

#include <string>

#include "owned_handles.h"

// The account's identifier: the text parsed as a SID text first, else looked up as an account name on the
// local system. None when ConvertStringSidToSidW is missing, the account is null or unknown.
OwnedLocal accountSid(const wchar_t* account);

// An account name's identifier, looked up on the local system; none when the name is unknown.
OwnedLocal sidOfAccountName(const wchar_t* name);

// A SID text to its identifier through ConvertStringSidToSidW, bound from advapi32.dll at first use.
// None (with the thread's last error) when it fails; ERROR_PROC_NOT_FOUND when the function is missing.
OwnedLocal sidFromText(const wchar_t* text);

// Whether ConvertStringSidToSidW and ConvertSidToStringSidW are there (bound on first use).
bool canParseSidText();
bool canWriteSidText();

// An identifier's SID text through ConvertSidToStringSidW, bound likewise; false when it fails.
bool sidText(PSID sid, std::wstring& text);
