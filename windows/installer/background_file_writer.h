// Writes whole files on two background threads while the caller goes on producing the next ones.
// Creating and writing many small files costs far more than producing their bytes (unpacking an
// archive), and file creation runs in parallel well.
//
// The writer threads never end the process: a failure is recorded and the jobs still waiting are
// dropped. The producing thread learns of it at its next call, stops, and once finishFileWriters has
// returned ends the launcher itself when the failure asks for that (fatalText).
#pragma once

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "owned_handles.h"

struct FileWriteJob {
    std::wstring path;  // absolute
    std::string name;   // as the caller names the file in its messages
    std::vector<char> data;
};

struct BackgroundFileWriter {
    static constexpr int kThreads = 2;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<FileWriteJob> jobs;
    // Every path queued and not yet written, in capitals (names compare without case): one job a
    // path at a time keeps the later of two files of the same name the one that stays.
    std::unordered_set<std::wstring> pendingPaths;
    size_t queuedBytes = 0;
    bool closing = false;
    bool failed = false;
    std::wstring fatalText;  // set by a file that could not be created: the launcher must end with it
    OwnedHandle threads[kThreads];
};

// Starts the threads; without them every file is written at once by queueFileWrite.
void startFileWriters(BackgroundFileWriter& writer);
// Hands a file over; waits while too many bytes are waiting to be written or while an earlier file
// of the same path is still waiting or being written. False once a write has failed: there is no
// point in going on.
bool queueFileWrite(BackgroundFileWriter& writer, FileWriteJob job);
// Waits until no queued file has `path` (an absolute path), for callers that create it themselves.
// False once a write has failed.
bool waitForPath(BackgroundFileWriter& writer, const std::wstring& path);
// Stops the writing from any thread: the files still waiting are dropped, the one being written is
// finished, and the producer's next call fails. finishFileWriters then waits for the threads.
void cancelFileWriters(BackgroundFileWriter& writer);
// Waits until every file was written (or, after a failure, until the threads stopped) and stops the
// threads; false when any write failed.
bool finishFileWriters(BackgroundFileWriter& writer);
// Logs "extracting NAME (size N)", the line of every file written; the writer threads log their
// files' lines as they create them.
void logExtracting(const std::string& name, long long size);
// Records that the file `name` could not be created, as a writer thread does, for callers that
// create files themselves: logged, and kept in writer.fatalText, with which the launcher must end.
void recordOpenFailure(BackgroundFileWriter& writer, const std::string& name);

// A path as Windows compares file names: without case.
std::wstring pathKey(const std::wstring& path);
// Creates (or truncates) `path` for writing; no handle when it cannot.
OwnedHandle createWrittenFile(const std::wstring& path);
// Writes all of `size` bytes; false on any failure.
bool writeAll(HANDLE file, const char* data, size_t size);
