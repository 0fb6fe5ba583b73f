// The second process of the pipe tests: see pipe_peer.h. Every case here is a role that the parent
// chooses; run without a pipe name, a role skips.
#include "pipe_peer.h"

#include "communication_backend_natives.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace testing_support;

namespace {

std::wstring pipeName() {
    wchar_t name[512] = {};
    const DWORD length = GetEnvironmentVariableW(kPipeNameVariable, name, 512);
    return length && length < 512 ? std::wstring(name, length) : std::wstring();
}

class PipePeer : public NativesVm {
protected:
    void SetUp() override {
        name = pipeName();
        if (name.empty()) GTEST_SKIP() << "started without a pipe name";
        NativesVm::SetUp();
    }

    jlong connectClient() {
        jvalue pipe = str(name);
        const jlong client = call(kBackend, "connectClient0", kNameToHandleSignature, {pipe}).j;
        env->DeleteLocalRef(pipe.l);
        return client;
    }

    // Sends every block back until a read ends; the number of blocks.
    int echo(jlong handle) {
        int blocks = 0;
        for (;;) {
            jobject block = callObject(kBackend, "readDataBlock0", kReadSignature, {longArg(handle)});
            if (!block) return blocks;
            jvalue argument{};
            argument.l = block;
            EXPECT_TRUE(callBoolean(kBackend, "writeDataBlock0", kWriteSignature, {longArg(handle), argument}));
            env->DeleteLocalRef(block);
            ++blocks;
        }
    }

    void close(jlong handle) { call(kBackend, "closeHandle0", kHandleSignature, {longArg(handle)}); }

    std::wstring name;
};

TEST_F(PipePeer, ClientEcho) {
    const jlong client = connectClient();
    ASSERT_NE(client, 0);
    std::printf("echoed %d blocks\n", echo(client));
    close(client);
}

TEST_F(PipePeer, ServerEcho) {
    jvalue pipe = str(name);
    const jlong listener = call(kBackend, "createListener0", kNameToHandleSignature, {pipe}).j;
    env->DeleteLocalRef(pipe.l);
    ASSERT_NE(listener, -1);
    ASSERT_TRUE(callBoolean(kBackend, "connectNamedPipe0", kConnectSignature, {longArg(listener)}));
    std::printf("echoed %d blocks\n", echo(listener));
    call(kBackend, "disconnectNamedPipe0", kHandleSignature, {longArg(listener)});
    close(listener);
}

TEST_F(PipePeer, ClientSink) {
    const jlong client = connectClient();
    ASSERT_NE(client, 0);
    long long bytes = 0;
    // The native itself on this thread's JNI environment, as a bound native is called, without the
    // class and method look-ups of a call from outside the VM.
    jclass backend = env->FindClass((std::string(kWin32Package) + kBackend).c_str());
    // Each block's memory is given back as a collecting VM would reuse it; the stand-in keeps every
    // array otherwise, and fresh memory for each block would be most of what is measured.
    using Discard = void(JNICALL*)(jobject);
    const auto discard = reinterpret_cast<Discard>(reinterpret_cast<void*>(GetProcAddress(library, "standin_discardArrayElements")));
    ASSERT_NE(discard, nullptr);
    for (;;) {
        jobject block = Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_readDataBlock0(env, backend, client);
        if (!block) break;
        bytes += env->GetArrayLength(static_cast<jbyteArray>(block));
        discard(block);
        env->DeleteLocalRef(block);
    }
    env->DeleteLocalRef(backend);
    std::printf("received %lld bytes\n", bytes);
    close(client);
}

// The same blocks read with plain calls: the length, then the payload.
TEST_F(PipePeer, ClientPlainSink) {
    WaitNamedPipeW(name.c_str(), 60000);
    OwnedHandle client(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(client) << GetLastError();
    std::string block;
    long long bytes = 0;
    for (;;) {
        int32_t length = 0;
        DWORD got = 0;
        if (!ReadFile(client.get(), &length, sizeof length, &got, nullptr) || got != sizeof length) break;
        block.resize(size_t(length));
        size_t at = 0;
        while (at < block.size() && ReadFile(client.get(), block.data() + at, DWORD(block.size() - at), &got, nullptr) && got)
            at += got;
        bytes += static_cast<long long>(at);
        if (at < block.size()) break;
    }
    std::printf("received %lld bytes\n", bytes);
}

}  // namespace
