// The deletion list: the file that the Java side writes before it starts the launcher with
// "__tvk_windel", and what its lines mean.
#pragma once

#include <string>
#include <vector>

// What a deletion list asks for, in the order of its lines.
struct DeletionList {
    std::wstring semaphoreName;  // wait while a semaphore of this name exists; empty: no wait
    std::wstring rebootMode;     // "force_reboot", "reboot_deletion" or anything else
    std::wstring question;       // asked before a reboot; lines joined with a line feed
    std::wstring warning;        // shown when a reboot request fails
    std::vector<std::wstring> files;
    std::vector<std::wstring> directories;
};

// The lines of a UTF-16LE text: split at line feeds, each without its trailing carriage returns. Lines
// have any length; a leading byte order mark is dropped and an odd final byte ignored.
std::vector<std::wstring> utf16Lines(const std::string& bytes);

// The meaning of the lines: the semaphore line, the header (mode, question and warning blocks, each
// block ended by a line beginning "EOSMARKER"), the files, and after an empty line the directories.
DeletionList interpretDeletionList(const std::vector<std::wstring>& lines);

// The list in the file at `path`; a file that cannot be read gives an empty list.
DeletionList readDeletionList(const wchar_t* path);
