// Unpacks as the launcher does, run as a child process:
//   untar ARCHIVE TARGET EXPECTED   prints "untar 1" or "untar 0", the time taken in milliseconds and
//                                   the process's peak memory before and after, in KiB (the larger of
//                                   its working set and its private bytes)
//   check ARCHIVE                   the setup-file builder's check of ARCHIVE: prints "check", the
//                                   time and the peak memory as above, and on the next line the
//                                   problem it found (empty when none)
//   block ARCHIVE OUTPUT            the setup-file builder's rewriting of ARCHIVE as blocked gzip,
//                                   written to OUTPUT; prints "blocked" and the time in milliseconds
//   unpackjar HOME PACK             restores one packed jar with HOME's unpack200 tool
//   prepare                         the start-up work's preparing of "jre.tar.gz" in the current
//                                   directory; prints "prepared" if it returns
// Before the command: "quiet" sends the messages to standard error; "tempdir DIR" makes DIR the
// launcher's temporary directory and the current one, as the start-up work does before unpacking (a
// fatal end then removes it); "new" counts the temporary directory as made by this start;
// "failalloc N" makes every allocation of N bytes or more fail from then on, "failalloc-writers N"
// only those of threads other than the probe's own (the unpacking's writers). Only "unpackjar" reads
// the probe's block.
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "appended_block.h"
#include "blocked_runtime.h"
#include "launch_state.h"
#include "launcher_path.h"
#include "launcher_temp_dir.h"
#include "locale_selection.h"
#include "native_log.h"
#include "owned_handles.h"
#include "packed_libraries.h"
#include "file_bytes.h"
#include "probe_support.h"
#include "runtime_archive.h"
#include "runtime_unpacking.h"
#include "startup_work.h"
#include "temp_base.h"

namespace {

std::atomic<size_t> failingSize{0};  // 0: every allocation that the heap can serve succeeds
std::atomic<DWORD> sparedThread{0};  // allocations of this thread never fail

unsigned long long peakKiB() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return (unsigned long long)std::max(counters.PeakWorkingSetSize, counters.PeakPagefileUsage) / 1024;
}

}  // namespace

void* operator new(std::size_t size) {
    const size_t failing = failingSize.load();
    if (failing != 0 && size >= failing && GetCurrentThreadId() != sparedThread.load()) throw std::bad_alloc();
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    NativeLog::setFolderSource(nativeLogFolder);
    launchState().installerLauncher = true;
    ArgumentList arguments;
    splitCommandLine(GetCommandLineW(), arguments);
    size_t i = 1;
    for (;; ++i) {
        if (i < arguments.size() && arguments[i] == L"quiet") {
            launchState().messageBoxesOn = false;
        } else if (i + 1 < arguments.size() && arguments[i] == L"tempdir") {
            launcherTempDir() = probeBytes(arguments[++i]);
            SetCurrentDirectoryA(launcherTempDir().c_str());
        } else if (i < arguments.size() && arguments[i] == L"new") {
            launcherTempDirIsNew() = true;
        } else if (i + 1 < arguments.size() && (arguments[i] == L"failalloc" || arguments[i] == L"failalloc-writers")) {
            if (arguments[i] == L"failalloc-writers") sparedThread = GetCurrentThreadId();
            failingSize = (size_t)_wtoi64(arguments[++i].c_str());
        } else {
            break;
        }
    }
    if (i + 3 < arguments.size() + 0 && arguments[i] == L"untar") {
        std::string archive = probeBytes(arguments[i + 1]), target = probeBytes(arguments[i + 2]);
        long long expected = _wtoi64(arguments[i + 3].c_str());
        const unsigned long long peakBefore = peakKiB();
        ULONGLONG start = GetTickCount64();
        bool unpacked = untarRuntime(archive.c_str(), target.c_str(), nullptr, expected);
        printf("untar %d ms %llu peak %llu %llu\n", (int)unpacked, (unsigned long long)(GetTickCount64() - start),
               peakBefore, peakKiB());
    } else if (i + 1 < arguments.size() && arguments[i] == L"check") {
        std::vector<uint8_t> archive;
        if (!mkmedia::readWholeFile(arguments[i + 1], archive)) printf("unreadable\n");
        const unsigned long long peakBefore = peakKiB();
        ULONGLONG start = GetTickCount64();
        const std::string problem = mkmedia::runtimeArchiveProblem(archive);
        printf("check ms %llu peak %llu %llu\n%s\n", (unsigned long long)(GetTickCount64() - start), peakBefore, peakKiB(),
               problem.c_str());
    } else if (i + 2 < arguments.size() && arguments[i] == L"block") {
        std::vector<uint8_t> archive, blocked;
        std::string problem;
        ULONGLONG start = GetTickCount64();
        if (!mkmedia::readWholeFile(arguments[i + 1], archive) || !mkmedia::blockedArchive(archive, blocked, problem)) {
            printf("not blocked: %s\n", problem.c_str());
        } else {
            OwnedStdioFile out(_wfopen(arguments[i + 2].c_str(), L"wb"));
            bool written = out && fwrite(blocked.data(), 1, blocked.size(), out.get()) == blocked.size();
            if (!out.close()) written = false;
            printf(written ? "blocked ms %llu\n" : "not written\n", (unsigned long long)(GetTickCount64() - start));
        }
    } else if (i + 2 < arguments.size() + 0 && arguments[i] == L"unpackjar") {
        loadAppendedDataBlock(launcherLongPath(), nullptr, chooseLauncherLanguage);
        unpackJar(probeBytes(arguments[i + 1]).c_str(), probeBytes(arguments[i + 2]).c_str());
        printf("unpacked\n");
    } else if (i < arguments.size() && arguments[i] == L"prepare") {
        prepareIncludedRuntime(nullptr);
        printf("prepared\n");
    }
    fflush(stdout);
    return 0;
}
