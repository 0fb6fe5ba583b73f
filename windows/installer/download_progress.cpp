/*
 * Turns byte counts and elapsed time into the figures a download status line shows, then fills a
 * translated message with them without ever handing the message to printf as a format.
 * downloadFigures computes the four figures, and downloadProgressText takes them in a fixed order:
 * received, total, percent, rate.
 */
#include "download_progress.h"

#include <cstdio>
#include <cwchar>

namespace {

constexpr double kBytesPerMegabyte = 1048576.0;

}  // namespace

DownloadFigures downloadFigures(uint64_t received, uint64_t total, DWORD elapsedMillis) {
    DownloadFigures figures;
    figures.receivedMegabytes = (double)received / kBytesPerMegabyte;
    figures.totalMegabytes = (double)total / kBytesPerMegabyte;
    // An announced total of zero counts as done rather than dividing by zero. For example, 5 MiB
    // received of 10 MiB gives 50.0.
    figures.percent = total == 0 ? 100.0 : (double)received * 100.0 / (double)total;
    // One byte per millisecond is 1000 bytes per second, so 2,048,000 bytes in 1000 ms gives 2048.
    figures.kilobytesPerSecond = elapsedMillis == 0 ? 0.0 : (double)received / (double)elapsedMillis;
    return figures;
}

std::wstring downloadProgressText(const wchar_t* message, const DownloadFigures& figures) {
    const double values[] = {figures.receivedMegabytes, figures.totalMegabytes, figures.percent,
                             figures.kilobytesPerSecond};
    size_t used = 0;
    std::wstring text;
    for (const wchar_t* at = message; *at;) {
        if (wcsncmp(at, L"%%", 2) == 0) {
            text += L'%';
            at += 2;
            continue;
        }
        const bool twoPlaces = wcsncmp(at, L"%.2f", 4) == 0;
        // `used` stops at four, so a fifth field fails this test and is copied as text below.
        if ((twoPlaces || wcsncmp(at, L"%.1f", 4) == 0) && used < std::size(values)) {
            // A format of our own: the figure's digits are plain ASCII.
            char digits[64];
            snprintf(digits, sizeof digits, "%.*f", twoPlaces ? 2 : 1, values[used++]);
            for (const char* d = digits; *d; ++d) text += (wchar_t)*d;
            at += 4;
            continue;
        }
        text += *at++;
    }
    return text;
}
