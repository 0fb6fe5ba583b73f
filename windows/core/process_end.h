// The one way the launcher's process ends: the threads of higher folders are told to stop and have
// stopped before anything is removed, and the C runtime's teardown never runs beside a thread still at
// work (its static objects would be destroyed under it).
#pragma once

#include <windows.h>

// Registers a routine that tells threads of a higher folder to stop and returns once they have (the
// unpacking's writers, the watcher). Every end runs the registered routines, the latest first, on the
// ending thread; a routine registered twice runs once.
void addThreadStopHook(void (*hook)());

// Ends the process with `code`: runs the stop routines, writes the native log's gathered lines, runs
// `cleanup` when given, flushes the C runtime's streams and ends at once, without the C runtime's exit handlers and destructors. Only the
// first thread that gets here ends the process; any other thread that comes later ends itself and
// leaves the end to the first.
[[noreturn]] void endProcess(int code, void (*cleanup)());

// True once a thread has begun to end the process.
bool processEnding();
// A thread that is not the ending one ends itself here while the process is ending: it must not show
// anything or touch the files the end removes.
void leaveIfAnotherThreadEnds();

// Waits until `handle` is signalled, answering the messages other threads send to this thread's windows
// meanwhile (a thread that is waited for may be sending one).
void waitAnsweringSentMessages(HANDLE handle);
