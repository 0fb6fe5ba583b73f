/* The registerNatives export of a launch probe: binds nothing and answers with the 32-bit value that
   TVK_PROBE_REGISTER_RESULT gives in hexadecimal (0 without it), so that a test sets the byte the
   launcher reads apart from the bits above it. */
#include <windows.h>

#include <stdlib.h>

__declspec(dllexport) unsigned int registerNatives(void* env, void* module, void* log) {
    (void)env;
    (void)module;
    (void)log;
    char text[32] = "0";
    GetEnvironmentVariableA("TVK_PROBE_REGISTER_RESULT", text, sizeof text);
    return (unsigned int)strtoul(text, NULL, 16);
}
