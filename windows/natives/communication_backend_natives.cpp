#include "communication_backend_natives.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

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

// Memory for a block's length and one piece that the calling thread keeps from block to block, the
// same size whatever a peer announces: allocating and freeing a piece's worth for every block costs
// more than the block's copy. A thread reads or writes one block at a time, so one serves both.
constexpr size_t kThreadPieceBytes = 4 + std::max(kReadPieceBytes, kPipeBufferBytes);
unsigned char* threadPiece() {
    thread_local const std::unique_ptr<unsigned char[]> piece = std::make_unique_for_overwrite<unsigned char[]>(kThreadPieceBytes);
    return piece.get();
}

// Bytes received so far, in memory that grows with them: first the thread's piece, then memory of
// its own that at least doubles at each growth (bounded by the announced size). Bytes not yet
// received are never initialised.
struct GrowingBuffer {
    char* bytes = reinterpret_cast<char*>(threadPiece());
    std::unique_ptr<char[]> owned;
    size_t size = 0;
    size_t capacity = kThreadPieceBytes;

    // Room for `piece` more bytes behind those received.
    char* room(size_t piece, size_t limit) {
        if (size + piece > capacity) {
            const size_t grown = std::min(limit, std::max(size + piece, 2 * capacity));
            auto larger = std::make_unique_for_overwrite<char[]>(grown);
            std::copy_n(bytes, size, larger.get());
            owned = std::move(larger);
            bytes = owned.get();
            capacity = grown;
        }
        return bytes + size;
    }
};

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
    // what it sent (at most twice that, and one piece more).
    GrowingBuffer payload;
    while (payload.size < size_t(announced)) {
        const DWORD piece = DWORD(std::min<size_t>(size_t(announced) - payload.size, kReadPieceBytes));
        char* into = payload.room(piece, size_t(announced));
        DWORD got = 0;
        if (!ReadFile(pipe, into, piece, &got, nullptr) || got == 0) return nullptr;
        payload.size += got;
    }
    jbyteArray block = env->NewByteArray(announced);
    if (!block) {
        env->ExceptionClear();
        return nullptr;
    }
    env->SetByteArrayRegion(block, 0, announced, reinterpret_cast<const jbyte*>(payload.bytes));
    return block;
}

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_writeDataBlock0(JNIEnv* env, jclass, jlong handle, jbyteArray bytes) {
    if (handle == kInvalidHandle || !bytes) return JNI_FALSE;
    HANDLE pipe = toHandle(handle);
    const auto size = static_cast<uint32_t>(env->GetArrayLength(bytes));
    // The bytes are copied out of the array piece by piece, straight behind the length: no elements are
    // borrowed (a VM may copy them whole first), and the length goes with the first piece in one write,
    // as each write is a round trip to the system and most blocks fit in the pipe's buffer.
    const uint32_t firstPiece = std::min<uint32_t>(size, kPipeBufferBytes);
    unsigned char* const buffer = threadPiece();
    buffer[0] = static_cast<unsigned char>(size);
    buffer[1] = static_cast<unsigned char>(size >> 8);
    buffer[2] = static_cast<unsigned char>(size >> 16);
    buffer[3] = static_cast<unsigned char>(size >> 24);
    env->GetByteArrayRegion(bytes, 0, jsize(firstPiece), reinterpret_cast<jbyte*>(buffer + 4));
    if (!writeFully(pipe, buffer, 4 + firstPiece)) return JNI_FALSE;
    for (uint32_t at = firstPiece; at < size;) {
        const uint32_t piece = std::min<uint32_t>(size - at, kPipeBufferBytes);
        env->GetByteArrayRegion(bytes, jsize(at), jsize(piece), reinterpret_cast<jbyte*>(buffer));
        if (!writeFully(pipe, buffer, piece)) return JNI_FALSE;
        at += piece;
    }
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
