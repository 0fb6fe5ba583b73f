// State that the start-up work shares with the threads that drive the progress bar.
#pragma once

#include <windows.h>

#include <atomic>


struct StartupProgress {
    int startValue = 100;                     // where the watcher starts: 100, 200 or 300
    std::atomic<DWORD> runtimeUnpackMillis{0};  // how long the runtime archive took to unpack
    std::atomic<bool> animationStop{false};
};

StartupProgress& startupProgress();

// Moves the bar from 200 towards 300 while packed jars are unpacked, paced by the archive's unpacking
// time, until stopProgressAnimation.
void startProgressAnimation(HWND progressWindow);
void stopProgressAnimation();
// The animation's own work on the calling thread: a step every tenth of the unpacking time, never a
// step once the stop flag is set (the bar then belongs to the watcher and must not move back).
void runProgressAnimation(HWND progressWindow);

// How long the watcher waits for the Java program's first window: passes of a pause each.
struct WatcherPasses {
    int count = 2400;
    DWORD millis = 100;
};
void setWatcherPassesForTesting(WatcherPasses passes);

// Waits for the Java program's first window (or the Java side's word in the per-process start
// marker), then clears that marker and hides the progress window, moving the bar toward 390 meanwhile.
// When the passes run out while the marker still says the start is under way, the preparation dialog
// is told to end the process with message 20014 (unless entry 159 turns the time-out off).
void startWatcherThread(HWND progressWindow);
