#include "communication_backend_natives.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ansi_path.h"
#include "java_values.h"
#include "owned_handles.h"

namespace {

// INVALID_HANDLE_VALUE as the Java side holds it.
constexpr jlong kInvalidHandle = -1;
constexpr DWORD kPipeBufferBytes = 65536;
// The most a payload read asks for at once: the buffer grows by what arrives, never by what the peer
// announces.
constexpr DWORD kReadPieceBytes = 65536;

PipeConnectionTiming connectionTiming;

HANDLE toHandle(jlong value) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(value)); }
jlong toJava(HANDLE handle) { return static_cast<jlong>(reinterpret_cast<intptr_t>(handle)); }

// Reads exactly `size` bytes (a byte-mode pipe may hand over fewer per read); false when a read fails
// or the other end sends nothing more.
bool readFully(HANDLE pipe, void* into, DWORD size) {
    auto* at = static_cast<char*>(into);
    while (size > 0) {
        DWORD got = 0;
        if (!ReadFile(pipe, at, size, &got, nullptr) || got == 0) return false;
        at += got;
        size -= got;
    }
    return true;
}

bool writeFully(HANDLE pipe, const void* from, DWORD size) {
    const auto* at = static_cast<const char*>(from);
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(pipe, at, size, &written, nullptr) || written == 0) return false;
        at += written;
        size -= written;
    }
    return true;
}

}  // namespace

PipeConnectionTiming pipeConnectionTiming() { return connectionTiming; }
void setPipeConnectionTiming(const PipeConnectionTiming& timing) { connectionTiming = timing; }

extern "C" {

JNIEXPORT jlong JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_getInvalidHandle0(JNIEnv*, jclass) {
    return kInvalidHandle;
}

JNIEXPORT jlong JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_createListener0(JNIEnv* env, jclass, jstring name) {
    JavaStringCopy pipeName;
    if (!copyJavaArgument(env, name, pipeName) || !pipeName) return kInvalidHandle;
    // One instance only: a second listener on the same name fails instead of sharing the clients.
    HANDLE pipe = CreateNamedPipeW(pipeName.get(), PIPE_ACCESS_DUPLEX,
                                   PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                   kPipeBufferBytes, kPipeBufferBytes, 0, nullptr);
    return pipe == INVALID_HANDLE_VALUE ? kInvalidHandle : toJava(pipe);
}

JNIEXPORT jbyteArray JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_readDataBlock0(JNIEnv* env, jclass, jlong handle) {
    if (handle == kInvalidHandle) return nullptr;
    HANDLE pipe = toHandle(handle);
    unsigned char header[4];
    if (!readFully(pipe, header, sizeof header)) return nullptr;
    const int32_t announced = static_cast<int32_t>(uint32_t(header[0]) | uint32_t(header[1]) << 8 |
                                                   uint32_t(header[2]) << 16 | uint32_t(header[3]) << 24);
    if (announced < 0) return nullptr;
    // The payload grows piece by piece as it arrives: a peer announcing more than it sends costs only
    // what it sent.
    std::vector<char> payload;
    size_t received = 0;
    while (received < size_t(announced)) {
        const DWORD piece = DWORD(std::min<size_t>(size_t(announced) - received, kReadPieceBytes));
        payload.resize(received + piece);
        DWORD got = 0;
        if (!ReadFile(pipe, payload.data() + received, piece, &got, nullptr) || got == 0) return nullptr;
        received += got;
    }
    jbyteArray block = env->NewByteArray(announced);
    if (!block) {
        env->ExceptionClear();
        return nullptr;
    }
    env->SetByteArrayRegion(block, 0, announced, reinterpret_cast<const jbyte*>(payload.data()));
    return block;
}

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_writeDataBlock0(JNIEnv* env, jclass, jlong handle, jbyteArray bytes) {
    if (handle == kInvalidHandle || !bytes) return JNI_FALSE;
    HANDLE pipe = toHandle(handle);
    const auto size = static_cast<uint32_t>(env->GetArrayLength(bytes));
    // The elements first: a block whose bytes cannot be had is not begun.
    OwnedByteElements elements(env, bytes);
    if (!elements) {
        env->ExceptionClear();
        return JNI_FALSE;
    }
    elements.discardChanges();
    // The length and the first piece of the payload go in one write: each write is a round trip to the
    // system, and most blocks fit in the pipe's buffer.
    const uint32_t firstPiece = std::min<uint32_t>(size, kPipeBufferBytes);
    std::vector<unsigned char> start(4 + firstPiece);
    start[0] = static_cast<unsigned char>(size);
    start[1] = static_cast<unsigned char>(size >> 8);
    start[2] = static_cast<unsigned char>(size >> 16);
    start[3] = static_cast<unsigned char>(size >> 24);
    std::copy_n(reinterpret_cast<const unsigned char*>(elements.get()), firstPiece, start.begin() + 4);
    if (!writeFully(pipe, start.data(), DWORD(start.size()))) return JNI_FALSE;
    if (!writeFully(pipe, elements.get() + firstPiece, size - firstPiece)) return JNI_FALSE;
    // Returns once the other end has read the block.
    FlushFileBuffers(pipe);
    return JNI_TRUE;
}

JNIEXPORT jlong JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_connectClient0(JNIEnv* env, jclass, jstring name) {
    JavaStringCopy pipeName;
    if (!copyJavaArgument(env, name, pipeName) || !pipeName) return 0;
    const PipeConnectionTiming timing = connectionTiming;
    WaitNamedPipeW(pipeName.get(), timing.clientFirstWaitMs);
    for (int failures = 0;;) {
        HANDLE pipe = CreateFileW(pipeName.get(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) return toJava(pipe);
        const DWORD error = GetLastError();
        if (++failures > timing.clientFailuresTolerated) {
            std::printf("could not open file %d %s\n", static_cast<int>(error), toAnsiPath(pipeName.get()).c_str());
            std::fflush(stdout);
            return 0;
        }
        Sleep(timing.clientRetryPauseMs);
        WaitNamedPipeW(pipeName.get(), timing.clientRetryWaitMs);
    }
}

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_connectNamedPipe0(JNIEnv*, jclass, jlong handle) {
    if (handle == kInvalidHandle) return JNI_FALSE;
    const PipeConnectionTiming timing = connectionTiming;
    for (int attempt = 1;; ++attempt) {
        if (ConnectNamedPipe(toHandle(handle), nullptr)) return JNI_TRUE;
        const DWORD error = GetLastError();
        // A client that came before the wait is connected all the same.
        if (error == ERROR_PIPE_CONNECTED) return JNI_TRUE;
        if (attempt >= timing.serverAttempts) {
            std::printf("could not connect named pipe %d\n", static_cast<int>(error));
            std::fflush(stdout);
            return JNI_FALSE;
        }
        Sleep(timing.serverRetryPauseMs);
    }
}

JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_disconnectNamedPipe0(JNIEnv*, jclass, jlong handle) {
    if (handle != kInvalidHandle) DisconnectNamedPipe(toHandle(handle));
}

JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_closeHandle0(JNIEnv*, jclass, jlong handle) {
    if (handle != kInvalidHandle) CloseHandle(toHandle(handle));
}

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_isProcessAlive0(JNIEnv*, jclass, jint processId) {
    OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId)));
    // A process that may not be opened still exists.
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED ? JNI_TRUE : JNI_FALSE;
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process.get(), &exitCode)) return JNI_FALSE;
    return exitCode == STILL_ACTIVE ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jint JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_getCurrentProcessId0(JNIEnv*, jclass) {
    return static_cast<jint>(GetCurrentProcessId());
}

}  // extern "C"
