// Asking Windows to reboot: reboot mode of the entry and the end of a delayed deletion.
#pragma once

// Enables the shutdown privilege and asks Windows for a reboot; true when Windows accepted the request.
bool rebootSystem();

// The request itself, after the privilege is enabled: ExitWindowsEx unless replaced. Tests replace it,
// since a real request ends the Wine session of every program in the prefix.
using RebootRequest = bool (*)();
void setRebootRequestForTesting(RebootRequest request);
