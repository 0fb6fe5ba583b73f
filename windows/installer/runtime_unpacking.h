// Unpacking of an included Java runtime: the gzip-compressed tar archive "jre.tar.gz" (its packed
// jars are restored by packed_libraries.h).
#pragma once

#include <windows.h>

// Unpacks `archive` into `targetFolder`. With a progress window, its bar (control 1001) runs from 100
// to 200 as `expectedSize` bytes are unpacked. True when the archive was read to its end and at least
// one regular file was written; a damaged or unsafe archive gives false.
bool untarRuntime(const char* archive, const char* targetFolder, HWND progressWindow, long long expectedSize);
