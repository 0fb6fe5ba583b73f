// "@file" options, expanded by the launcher library of the runtime whose JVM library was loaded.
#include "argument_files.h"

#include <windows.h>

#include "jvm_library.h"
#include "native_log.h"
#include "process_environment.h"
#include "vm_options.h"

namespace {

// The list type of the runtime's launcher library.
struct JliList {
    char** elements;
    size_t size;
    size_t capacity;
};

using InitArgProcessingFn = void(JNICALL*)(jboolean hasJavaArgs, jboolean disableArgFile);
using PreprocessArgFn = JliList*(JNICALL*)(const char* argument, jboolean expandSourceOption);
using MemFreeFn = void(JNICALL*)(void* pointer);

}  // namespace

// Nothing changes when no runtime's JVM library was loaded (empty bin directory), when jli.dll is
// missing there or when it lacks any of the three functions; in each of these cases `options`
// keeps its original order and content.
void expandArgumentFiles(VmOptionList& options) {
    const std::string& binDir = loadedJvmBinDir();
    if (binDir.empty()) return;
    NativeLog::log(L"@ argument found %d %S", (int)options.size(), binDir.c_str());
    std::string libraryPath = binDir;
    // The separator is added only when missing, so "C:\jdk\bin" and "C:\jdk\bin\" both give
    // "C:\jdk\bin\jli.dll".
    if (libraryPath.back() != '\\') libraryPath.push_back('\\');
    libraryPath.append("jli.dll");
    // Kept loaded for the rest of the process.
    HMODULE library = loadLibraryByFullPath(libraryPath);
    if (!library) {
        NativeLog::error(L"did not find %S", libraryPath.c_str());
        return;
    }
    auto initArgProcessing = (InitArgProcessingFn)(void*)GetProcAddress(library, "JLI_InitArgProcessing");
    auto preprocessArg = (PreprocessArgFn)(void*)GetProcAddress(library, "JLI_PreprocessArg");
    auto memFree = (MemFreeFn)(void*)GetProcAddress(library, "JLI_MemFree");
    if (!initArgProcessing || !preprocessArg || !memFree) {
        NativeLog::error(L"did not find all list functions %p %p %p", (void*)initArgProcessing, (void*)preprocessArg,
                         (void*)memFree);
        return;
    }
    // The first argument tells the library whether any options follow; the second leaves "@file"
    // expansion enabled.
    initArgProcessing(options.empty() ? JNI_FALSE : JNI_TRUE, JNI_FALSE);
    VmOptionList expanded;
    for (std::string& option : options) {
        // A null result means the library had nothing to expand, so the option is moved over
        // unchanged and keeps its place.
        JliList* result = preprocessArg(option.c_str(), JNI_TRUE);
        if (!result) {
            expanded.push_back(std::move(option));
            continue;
        }
        // Each element is copied into a string of this process before the library frees them:
        // first the element array, then the list itself.
        for (size_t i = 0; i < result->size; ++i) expanded.emplace_back(result->elements[i]);
        memFree(result->elements);
        memFree(result);
    }
    // The input list is replaced only after every option was processed, so the options keep their
    // original order.
    options = std::move(expanded);
}
