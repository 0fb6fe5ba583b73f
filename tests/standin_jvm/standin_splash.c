/* A stand-in for a runtime's splashscreen.dll: it shows nothing and records each call, one
   "key=value" line, in "splash-calls.txt" beside itself:
     init=
     scale=<factor>                 SplashSetScaleFactor
     load=<format> <width>x<height>  SplashLoadMemory: what the image's header gives (image_header.h)
     bytes=<size>                   and how many bytes it got
     close=
   Built without SPLASH_SET_SCALE_FACTOR it lacks that function, as older runtimes do. It also
   writes "standin splash close" to standard error, so a test sees when the close came. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "image_header.h"

static HMODULE self;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) self = instance;
    return TRUE;
}

static void record(const char* line) {
    char path[MAX_PATH + 32];
    DWORD n = GetModuleFileNameA(self, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    char* slash = strrchr(path, '\\');
    if (!slash) return;
    strcpy(slash + 1, "splash-calls.txt");
    FILE* file = fopen(path, "ab");
    if (!file) return;
    fprintf(file, "%s\n", line);
    fclose(file);
}

__declspec(dllexport) void SplashInit(void) { record("init="); }

__declspec(dllexport) int SplashLoadMemory(void* data, int size) {
    ImageHeader header = readImageHeader(data, size > 0 ? (size_t)size : 0);
    char line[128];
    snprintf(line, sizeof line, "load=%s %ldx%ld", header.format, header.width, header.height);
    record(line);
    snprintf(line, sizeof line, "bytes=%d", size);
    record(line);
    return strcmp(header.format, "unknown") != 0;
}

__declspec(dllexport) void SplashClose(void) {
    record("close=");
    fputs("standin splash close\n", stderr);
    fflush(stderr);
}

#ifdef SPLASH_SET_SCALE_FACTOR
__declspec(dllexport) void SplashSetScaleFactor(float factor) {
    char line[64];
    snprintf(line, sizeof line, "scale=%g", (double)factor);
    record(line);
}
#endif
