/*
 * Reboots by first enabling the shutdown privilege, then calling a replaceable request that
 * defaults to ExitWindowsEx.
 */
#include "reboot_request.h"

#include <windows.h>

#include "privilege.h"

namespace {

bool requestReboot() { return ExitWindowsEx(EWX_REBOOT, 0); }

RebootRequest rebootRequest = requestReboot;

}  // namespace

void setRebootRequestForTesting(RebootRequest request) { rebootRequest = request; }

// The request is skipped when the privilege cannot be enabled.
bool rebootSystem() { return setPrivilege(L"SeShutdownPrivilege") && rebootRequest(); }
