// The runtime's native splash screen: the launcher hands an image from its own resources (RCDATA
// 10000 + k for a scale of 1 + k/4) to the runtime's splash library, chosen and scaled by the screen's
// DPI. Further control (status text, closing) is left to the Java side.
#pragma once

#include <windows.h>

#include <objidl.h>

#include <bitset>
#include <cstdint>

#include "owned_handles.h"

inline constexpr int kSplashResourceBase = 10000;
inline constexpr int kSplashResourceCount = 65;  // 10000 to 10064

// Nonzero shows the splash (once per process), 0 closes it when it has been shown.
void showOrCloseSplash(int32_t argument);
// The error display's hook: closes the splash before a failure is shown.
void closeSplashScreen();

struct MonitorDpi {
    float x = -1;
    float y = -1;
};
// J2D_UISCALE when it holds a positive number, else the monitor's effective DPI; -1 when no source answers.
MonitorDpi screenDpi(HMONITOR monitor);

// Which resource the splash shows, from the screen scale and the resources present.
struct SplashChoice {
    bool setsScaleFactor = false;  // SplashSetScaleFactor is called; else resource 10000 goes as it is
    int startIndex = 0;            // where the search began (kept within 0 to 64)
    int index = 0;                 // resource kSplashResourceBase + index
    double ratio = 1;              // screen scale / the resource's own scale
    bool rescale = false;          // the image is rescaled by `ratio` before it is handed over
    double scaleFactor = 1;        // what SplashSetScaleFactor gets when the image goes as chosen
};
SplashChoice chooseSplashImage(double screenScale, bool canSetScaleFactor,
                               const std::bitset<kSplashResourceCount>& present);

// The image rescaled by `ratio` as PNG in a memory stream, or none when it cannot be decoded or
// encoded, or when the result would be larger than 16 times or 32767 pixels a side.
OwnedCom<IStream> scaleSplashImage(double ratio, const void* data, DWORD size);
