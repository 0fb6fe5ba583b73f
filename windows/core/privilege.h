// Enabling a named privilege in the process token.
#pragma once

// Enables (or with enable false disables) the privilege; true when the token reported no error, so a
// privilege the token does not hold gives false.
bool setPrivilege(const wchar_t* name, bool enable = true);
