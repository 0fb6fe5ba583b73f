// The process-wide state of the stand-in VM, the one place its parts share: the VM that
// JNI_CreateJavaVM made (null before it and after DestroyJavaVM) and the JNIEnv of each attached thread.
#pragma once

#include <windows.h>

#include <jni.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "caller_checks.h"
#include "class_files.h"

namespace standin_jvm {

struct Object;

// Prints "stand-in JVM: " and the message to the standard error stream and aborts.
[[noreturn]] void fatal(const char* format, ...);

struct Env {
    const JNINativeInterface_* functions;
    Object* pending = nullptr;
    DWORD thread = 0;
    std::vector<NativeFrame> natives;  // innermost last
};

struct Vm {
    std::recursive_mutex lock;
    std::vector<std::string> options;
    std::vector<std::string> javaOptionVariables;
    bool commonControlsLoaded = false;  // when the VM was created
    std::vector<ClassPathEntry> classPath;
    std::map<std::string, std::string> properties;
    std::map<std::string, std::unique_ptr<ClassInfo>> classes;
    std::map<DWORD, std::unique_ptr<Env>> envs;
    std::vector<std::string> events;
    DWORD createThread = 0;
    void(JNICALL* exitHook)(jint) = nullptr;
    bool mainCalled = false;
    std::string mainClass;
    std::vector<std::string> mainArguments;
    DWORD mainThread = 0;
    unsigned long long mainStack = 0;
    std::string mainException;
    bool destroyed = false;
    long unreleasedStrings = 0;
    std::map<std::string, std::string> throwFrom;  // "CLASS.METHOD" (slash form) to "CLASS:MESSAGE"
    bool failGetStringChars = false;
};

// The current VM.
extern Vm* vm;

using Lock = std::lock_guard<std::recursive_mutex>;

// The thread's state behind a JNIEnv pointer.
Env* envOf(JNIEnv* env);

}  // namespace standin_jvm
