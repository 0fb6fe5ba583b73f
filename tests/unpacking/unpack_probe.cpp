// Unpacks as the launcher does, run as a child process:
//   untar ARCHIVE TARGET EXPECTED   prints "untar 1" or "untar 0" and the time taken in milliseconds
//   unpackjar HOME PACK             restores one packed jar with HOME's unpack200 tool
//   prepare                         the start-up work's preparing of "jre.tar.gz" in the current
//                                   directory; prints "prepared" if it returns
// Before the command: "quiet" sends the messages to standard error; "tempdir DIR" makes DIR the
// launcher's temporary directory and the current one, as the start-up work does before unpacking (a
// fatal end then removes it); "new" counts the temporary directory as made by this start. Only
// "unpackjar" reads the probe's block.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "appended_block.h"
#include "launch_state.h"
#include "launcher_path.h"
#include "launcher_temp_dir.h"
#include "locale_selection.h"
#include "native_log.h"
#include "packed_libraries.h"
#include "probe_support.h"
#include "runtime_unpacking.h"
#include "startup_work.h"
#include "temp_base.h"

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
        } else {
            break;
        }
    }
    if (i + 3 < arguments.size() + 0 && arguments[i] == L"untar") {
        std::string archive = probeBytes(arguments[i + 1]), target = probeBytes(arguments[i + 2]);
        long long expected = _wtoi64(arguments[i + 3].c_str());
        ULONGLONG start = GetTickCount64();
        bool unpacked = untarRuntime(archive.c_str(), target.c_str(), nullptr, expected);
        printf("untar %d ms %llu\n", (int)unpacked, (unsigned long long)(GetTickCount64() - start));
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
