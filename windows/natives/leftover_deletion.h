// What the error exit could not remove from the launcher's temporary directory (the Java runtime still
// holds it open) is removed by a new process of this launcher in delayed-deletion mode, once this
// process has ended.
#pragma once

#include <string>

#include "empty_directory.h"

// The deletion list for `left`, as UTF-16LE bytes in the form deletion_list.h reads: it waits while the
// semaphore `semaphore` exists, asks for no reboot, and names the files, then the folders deepest first.
std::string leftoverDeletionList(const std::wstring& semaphore, const RemovalLeftovers& left);

// Writes that list beside the temporary directory and starts this launcher with "__tvk_windel" and the
// list; the new process waits until this one has ended (a semaphore that this process holds until
// then). Failures are logged; the leftovers then stay.
void handOverLeftovers(const RemovalLeftovers& left);
