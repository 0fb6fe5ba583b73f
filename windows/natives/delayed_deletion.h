// Deleting files that were in use when the installer ended.
#pragma once

// The process exit code. Not built yet: the list is not read, nothing is deleted, and the result is 0.
int runDelayedDeletion(const wchar_t* listFile);
