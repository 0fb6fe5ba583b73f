// The process-wide state of the stand-in VM, and how it fails.
#include "vm_state.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace standin_jvm {

[[noreturn]] void fatal(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::fputs("stand-in JVM: ", stderr);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    va_end(arguments);
    std::abort();
}

Vm* vm = nullptr;

Env* envOf(JNIEnv* env) { return reinterpret_cast<Env*>(env); }

}  // namespace standin_jvm
