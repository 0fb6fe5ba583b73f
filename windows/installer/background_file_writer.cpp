/*
 * Writes whole files through a queue that writer threads drain in order, or at once in the caller
 * when no thread started. Every shared field is guarded by writer.lock, and `changed` is notified
 * after each change, so producers waiting on limits or paths and idle threads all re-check their
 * conditions. A job's bytes and its path stay counted until its file is closed. A failure sets
 * failed, drops the queued jobs and releases every waiter. finishFileWriters sets closing, lets
 * the threads drain what is queued, joins them and reports failed.
 */
#include "background_file_writer.h"

#include <new>

#include "native_log.h"

namespace {

// The limit is checked before a job is added, so any single job is accepted while fewer than
// 33,554,432 bytes wait; with 0 bytes queued, a 100 MiB file is taken at once.
constexpr size_t kQueuedBytesLimit = 32 * 1024 * 1024;
constexpr size_t kQueuedJobsLimit = 4096;  // empty files take no bytes, but memory all the same
// Each WriteFile call is given at most 1 GiB so the part fits a DWORD; a 3 GiB file takes three
// calls.
constexpr DWORD kLargestWrite = 0x40000000;

// Threads are started from the first slot and starting stops at the first failure, so the first
// slot alone tells whether any thread runs.
bool writing(const BackgroundFileWriter& writer) { return (bool)writer.threads[0]; }

// With the lock held: the work has failed, and none of the waiting files is to be written now.
// Allocates nothing: it also records that memory ran out. Once failed, no caller waits for a path.
void failLocked(BackgroundFileWriter& writer) {
    writer.failed = true;
    // Only queued jobs are subtracted; a job a thread is writing has left `jobs`, and that thread
    // subtracts its own bytes afterwards.
    for (const FileWriteJob& job : writer.jobs) writer.queuedBytes -= job.data.size();
    writer.jobs.clear();
    writer.pendingPaths.clear();
}

// Writes one job's file; false when that failed (and was recorded when it was the creation).
bool writeJob(BackgroundFileWriter& writer, const FileWriteJob& job) {
    logExtracting(job.name, (long long)job.data.size());
    OwnedHandle file = createWrittenFile(job.path);
    if (!file) {
        recordOpenFailure(writer, job.name);
        return false;
    }
    bool written = writeAll(file.get(), job.data.data(), job.data.size());
    // A failed close is a failed write: the data may not have reached the disk.
    if (!file.close()) written = false;
    if (!written) NativeLog::error(L"stream error");
    return written;
}

DWORD writeUntilDone(BackgroundFileWriter& writer) {
    for (;;) {
        FileWriteJob job;
        {
            std::unique_lock<std::mutex> guard(writer.lock);
            // With closing set, the thread returns only once the queue is empty, so every file
            // queued before finishFileWriters is still written.
            writer.changed.wait(guard, [&] { return !writer.jobs.empty() || writer.closing || writer.failed; });
            if (writer.jobs.empty()) return 0;  // a failure leaves none
            // The job is moved out under the lock so that the write itself runs unlocked, letting
            // the other thread and the producer go on.
            job = std::move(writer.jobs.front());
            writer.jobs.pop_front();
        }
        bool written = writeJob(writer, job);
        {
            std::lock_guard<std::mutex> guard(writer.lock);
            // The bytes and the path are released only after the file is closed, so a producer
            // waiting for the same path resumes only then.
            writer.queuedBytes -= job.data.size();
            writer.pendingPaths.erase(pathKey(job.path));
            if (!written) failLocked(writer);
        }
        writer.changed.notify_all();
    }
}

DWORD WINAPI writeQueuedFiles(void* parameter) {
    BackgroundFileWriter& writer = *(BackgroundFileWriter*)parameter;
    // Memory that cannot be had fails the work as a failed write does; it never ends the process.
    try {
        return writeUntilDone(writer);
    } catch (const std::bad_alloc&) {
        {
            std::lock_guard<std::mutex> guard(writer.lock);
            failLocked(writer);
        }
        writer.changed.notify_all();
        // Logging may itself allocate; a second bad_alloc is swallowed so the thread still returns
        // normally.
        try {
            NativeLog::error(L"out of memory while writing files");
        } catch (const std::bad_alloc&) {
        }
        return 0;
    }
}

}  // namespace

std::wstring pathKey(const std::wstring& path) {
    std::wstring key = path;
    // Uppercasing in place makes "C:\a.txt" and "c:\A.TXT" the same key.
    if (!key.empty()) CharUpperBuffW(key.data(), (DWORD)key.size());
    return key;
}

OwnedHandle createWrittenFile(const std::wstring& path) {
    // Share mode 0 keeps others from opening the file while it is written; CREATE_ALWAYS truncates
    // an existing file.
    return OwnedHandle(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool writeAll(HANDLE file, const char* data, size_t size) {
    for (size_t done = 0; done < size;) {
        DWORD part = size - done > kLargestWrite ? kLargestWrite : (DWORD)(size - done);
        DWORD put = 0;
        // A short write counts as a failure and is not retried.
        if (!WriteFile(file, data + done, part, &put, nullptr) || put != part) return false;
        done += put;
    }
    return true;
}

void logExtracting(const std::string& name, long long size) {
    NativeLog::log(L"extracting %S (size %lld)", name.c_str(), size);
}

void recordOpenFailure(BackgroundFileWriter& writer, const std::string& name) {
    std::wstring text = formatWide(L"Could not open file %S\n", name.c_str());
    NativeLog::error(L"%s", text.c_str());
    {
        std::lock_guard<std::mutex> guard(writer.lock);
        // Only the first failure's text is kept, even when several files fail.
        if (writer.fatalText.empty()) writer.fatalText = text;
        failLocked(writer);
    }
    writer.changed.notify_all();
}

void startFileWriters(BackgroundFileWriter& writer) {
    for (OwnedHandle& thread : writer.threads) {
        thread.reset(CreateThread(nullptr, 0, writeQueuedFiles, &writer, 0, nullptr));
        // The remaining slots stay empty; with no thread at all, queueFileWrite writes every file
        // itself.
        if (!thread) break;
    }
}

bool queueFileWrite(BackgroundFileWriter& writer, FileWriteJob job) {
    if (!writing(writer)) {  // no other thread: nothing to lock
        // Once failed, nothing more is written and every later call returns false.
        if (!writer.failed && !writeJob(writer, job)) failLocked(writer);
        return !writer.failed;
    }
    const std::wstring key = pathKey(job.path);
    {
        std::unique_lock<std::mutex> guard(writer.lock);
        // For example, with 4096 jobs queued the producer sleeps until a thread has written one
        // and notified.
        writer.changed.wait(guard, [&] {
            return writer.failed || (writer.queuedBytes < kQueuedBytesLimit && writer.jobs.size() < kQueuedJobsLimit &&
                                     !writer.pendingPaths.contains(key));
        });
        if (writer.failed) return false;
        writer.queuedBytes += job.data.size();
        writer.pendingPaths.insert(key);
        writer.jobs.push_back(std::move(job));
    }
    writer.changed.notify_all();
    return true;
}

bool waitForPath(BackgroundFileWriter& writer, const std::wstring& path) {
    const std::wstring key = pathKey(path);
    std::unique_lock<std::mutex> guard(writer.lock);
    writer.changed.wait(guard, [&] { return writer.failed || !writer.pendingPaths.contains(key); });
    return !writer.failed;
}

void cancelFileWriters(BackgroundFileWriter& writer) {
    {
        std::lock_guard<std::mutex> guard(writer.lock);
        failLocked(writer);
    }
    writer.changed.notify_all();
}

bool finishFileWriters(BackgroundFileWriter& writer) {
    {
        std::lock_guard<std::mutex> guard(writer.lock);
        // Closing lets the threads leave their wait once the queue is empty instead of sleeping
        // for more work.
        writer.closing = true;
    }
    writer.changed.notify_all();
    for (OwnedHandle& thread : writer.threads) {
        // Empty slots, left when a thread could not be started, are skipped.
        if (thread) WaitForSingleObject(thread.get(), INFINITE);
        thread.close();
    }
    std::lock_guard<std::mutex> guard(writer.lock);
    return !writer.failed;
}
