// Holders that close a handle or a registry key, or release what the JNI lent, on every path out of a scope.
#pragma once

#include <windows.h>

#include <jni.h>

#include <cstdio>

struct OwnedHandle {
    HANDLE handle = nullptr;
    OwnedHandle() = default;
    // INVALID_HANDLE_VALUE, as CreateFile reports a failure, is held as no handle.
    explicit OwnedHandle(HANDLE h) : handle(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() { close(); }
    explicit operator bool() const { return handle != nullptr; }
    // Whether the handle closed cleanly; a written file reports a late write failure here.
    bool close() {
        bool closed = !handle || CloseHandle(handle);
        handle = nullptr;
        return closed;
    }
};

// Memory the system allocated with LocalAlloc for the caller (security descriptors, SID texts).
struct OwnedLocal {
    HLOCAL memory = nullptr;
    OwnedLocal() = default;
    explicit OwnedLocal(HLOCAL m) : memory(m) {}
    OwnedLocal(const OwnedLocal&) = delete;
    OwnedLocal& operator=(const OwnedLocal&) = delete;
    ~OwnedLocal() {
        if (memory) LocalFree(memory);
    }
    explicit operator bool() const { return memory != nullptr; }
};

struct OwnedKey {
    HKEY key = nullptr;
    OwnedKey() = default;
    OwnedKey(const OwnedKey&) = delete;
    OwnedKey& operator=(const OwnedKey&) = delete;
    ~OwnedKey() {
        if (key) RegCloseKey(key);
    }
    // Opens a key for reading; the registry's status.
    LONG open(HKEY parent, const char* path, REGSAM access = KEY_READ) {
        LONG status = RegOpenKeyExA(parent, path, 0, access, &key);
        if (status != ERROR_SUCCESS) key = nullptr;
        return status;
    }
    bool opened(HKEY parent, const char* path, REGSAM access = KEY_READ) {
        return open(parent, path, access) == ERROR_SUCCESS;
    }
};

struct OwnedStdioFile {
    FILE* file = nullptr;
    explicit OwnedStdioFile(FILE* f) : file(f) {}
    OwnedStdioFile(const OwnedStdioFile&) = delete;
    OwnedStdioFile& operator=(const OwnedStdioFile&) = delete;
    ~OwnedStdioFile() { close(); }
    // False when the buffered data could not be written out or the file could not be closed.
    bool close() {
        bool closed = file == nullptr || fclose(file) == 0;
        file = nullptr;
        return closed;
    }
};

struct OwnedFind {
    HANDLE handle = INVALID_HANDLE_VALUE;
    OwnedFind() = default;
    OwnedFind(const OwnedFind&) = delete;
    OwnedFind& operator=(const OwnedFind&) = delete;
    ~OwnedFind() {
        if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
    }
};

// The characters of a Java string; none (false) when the VM could not give them, with an
// OutOfMemoryError then pending.
struct OwnedStringChars {
    JNIEnv* env;
    jstring string;
    const jchar* chars;
    OwnedStringChars(JNIEnv* e, jstring s) : env(e), string(s), chars(e->GetStringChars(s, nullptr)) {}
    OwnedStringChars(const OwnedStringChars&) = delete;
    OwnedStringChars& operator=(const OwnedStringChars&) = delete;
    ~OwnedStringChars() {
        if (chars) env->ReleaseStringChars(string, chars);
    }
    explicit operator bool() const { return chars != nullptr; }
};
