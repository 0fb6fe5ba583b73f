// Extracts the included files it carries, as the installer does, and reports the result on
// standard output: "result R position P offset O dir D", then the time the extraction took.
#include <windows.h>

#include <cstdio>
#include <string>

#include "empty_directory.h"
#include "error_exit.h"
#include "included_files.h"
#include "launch_state.h"
#include "launcher_temp_dir.h"
#include "probe_support.h"

// Runs the steps named on its command line in order, so one run can set state before extracting;
// returns 0 whatever the extraction gave, which goes only to standard output.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // Set before any step, because the tests expect extraction to behave as in the installer.
    launchState().installerLauncher = true;
    ArgumentList arguments = probeArguments();
    // Takes the following argument as bytes and advances i; past the end it yields an empty string
    // and leaves i alone.
    auto next = [&](size_t& i) { return i + 1 < arguments.size() ? probeBytes(arguments[++i]) : std::string(); };
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::wstring& step = arguments[i];
        if (step == L"quiet") launchState().messageBoxesOn = false;
        else if (step == L"into") launcherTempDir() = next(i);
        else if (step == L"extract" || step == L"extract-creating") {
            LARGE_INTEGER frequency, start, end;
            QueryPerformanceFrequency(&frequency);
            QueryPerformanceCounter(&start);
            int result = extractIncludedFiles(step == L"extract-creating");
            QueryPerformanceCounter(&end);
            // Multiplying before dividing keeps precision: 2500 ticks at 10,000,000 per second
            // give 2500*1000000/10000000 = 250 microseconds.
            printf("result %d position %lld offset %lld dir %s\nmicroseconds %lld\n", result,
                   (long long)getUnextractedPosition(), (long long)getIncludedFilesOffset(), launcherTempDir().c_str(),
                   (long long)((end.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart));
            // Flushed so this line still reaches the test if a later step, such as fatal, ends the
            // process.
            fflush(stdout);
        } else if (step == L"empty") {
            // The path is read in its own statement so it is taken before the flag; inside one
            // call the order of the two next calls would be unspecified.
            std::string path = next(i);
            emptyDirectory(path.c_str(), next(i) == "descend");
        } else if (step == L"fatal") fatalText(L"fatal");
    }
    return 0;
}
