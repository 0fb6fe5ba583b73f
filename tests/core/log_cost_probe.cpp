// What one native log line costs, written at once (the log's file opened, written and closed for the
// line) and gathered in a batch, measured in the same process:
//   log_cost_probe FOLDER LINES ROUNDS
// logs LINES unpacking-like lines each way in every round (the way that goes first alternates) into a
// log in FOLDER, and prints "at once US batched US": the median microseconds a line of each way.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "launch_state.h"
#include "native_log.h"

namespace {

std::wstring logFolder;
std::wstring chosenFolder() { return logFolder; }

double microsecondsPerLine(bool batched, int lines, int round) {
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    if (batched) NativeLog::beginBatch();
    for (int i = 0; i < lines; ++i)
        NativeLog::log(L"extracting lib\\modules\\d%d\\f%d.bin (size %d)", round, i, 44000 + i);
    if (batched) NativeLog::endBatch();
    QueryPerformanceCounter(&end);
    return (double)(end.QuadPart - start.QuadPart) * 1e6 / (double)frequency.QuadPart / lines;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    ArgumentList arguments;
    splitCommandLine(GetCommandLineW(), arguments);
    if (arguments.size() < 4) return 2;
    logFolder = arguments[1];
    const int lines = std::max(1, _wtoi(arguments[2].c_str())), rounds = std::max(1, _wtoi(arguments[3].c_str()));
    launchState().logRequested = true;
    NativeLog::setFolderSource(chosenFolder);
    NativeLog::log(L"log cost probe: %d lines, %d rounds", lines, rounds);  // the file's set-up is not measured
    std::vector<double> atOnce, batched;
    for (int round = 0; round < rounds; ++round) {
        const bool batchedFirst = round % 2 == 1;
        if (batchedFirst) batched.push_back(microsecondsPerLine(true, lines, round));
        atOnce.push_back(microsecondsPerLine(false, lines, round));
        if (!batchedFirst) batched.push_back(microsecondsPerLine(true, lines, round));
    }
    printf("at once %.1f batched %.1f\n", median(atOnce), median(batched));
    fflush(stdout);
    return 0;
}
