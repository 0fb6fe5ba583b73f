// Binding the exported natives to their Java classes: the registration table and registerNatives.
#pragma once

#include <windows.h>

#include <jni.h>

#include <cstddef>

// The hosts pass NativeLog::error: a UTF-16 printf-style format and its arguments.
using NativeLogFunction = void (*)(const wchar_t* format, ...);

// Binds the natives of the sixteen classes in table order, taking each function from `module`'s
// exports. Stops at the first class that fails (logged through `log`); earlier classes stay bound.
extern "C" JNIEXPORT jboolean registerNatives(JNIEnv* env, HMODULE module, NativeLogFunction log);
