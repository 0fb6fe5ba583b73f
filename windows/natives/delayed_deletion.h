// Deleting files that were in use when the installer ended: the launcher started again with
// "__tvk_windel" and a deletion list.
#pragma once

#include <windows.h>

// Waits for the list's semaphore, deletes what the list names (retrying in passes), schedules what
// resists for the next reboot when the list allows it, then reboots, asks to, or records the reboot
// check file. Deletes the list file. The process exit code: always 0.
int runDelayedDeletion(const wchar_t* listFile);

// Returns once no semaphore of this name exists; no time limit.
void waitForSemaphoreRelease(const wchar_t* name);

// How often the list is walked at most, and the pause between two walks.
struct DeletionPasses {
    int count = 60;
    DWORD intervalMs = 500;
};
void setDeletionPassesForTesting(DeletionPasses passes);
