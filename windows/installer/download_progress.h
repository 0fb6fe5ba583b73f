// The figures of a running download and the status line that shows them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

struct DownloadFigures {
    double receivedMegabytes = 0;
    double totalMegabytes = 0;
    double percent = 0;         // 100 when nothing was announced, since nothing is left to get
    double kilobytesPerSecond = 0;  // bytes per millisecond; 0 before any time has passed
};

DownloadFigures downloadFigures(uint64_t received, uint64_t total, DWORD elapsedMillis);

// Fills the message's fields in order with the received and total megabytes, the percentage and the
// rate. Only "%.2f" and "%.1f" take a figure and "%%" gives "%"; anything else, a field that comes
// after the four figures included, is copied as text, since a translation may hold any "%".
std::wstring downloadProgressText(const wchar_t* message, const DownloadFigures& figures);
