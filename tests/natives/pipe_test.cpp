// The pipe natives on Wine's named pipes. A write returns only once the other end has read the block,
// so conversations run between this process and pipe_peer.exe (pipe_peer.h); what one thread can do
// alone (connecting, refusing, reading what a plain write left in the pipe) runs here.
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <thread>

#include "communication_backend_natives.h"
#include "natives_vm.h"
#include "owned_handles.h"
#include "pipe_peer.h"
#include "stdout_capture.h"

using namespace testing_support;

namespace {

constexpr jlong kInvalid = -1;

// Bytes that differ from those of other seeds and, unlike a pattern with a short period, from the same
// block with a piece shifted or repeated by any number of 64 KiB pieces.
std::string pattern(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char((uint32_t(i) * 2654435761u + seed * 0x9E3779B9u) >> 24);
    return bytes;
}

std::string header(int32_t length) {
    const auto n = static_cast<uint32_t>(length);
    return {char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char((n >> 24) & 0xFF)};
}

void rawWrite(HANDLE handle, const std::string& bytes) {
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(handle, bytes.data(), DWORD(bytes.size()), &written, nullptr)) << GetLastError();
    ASSERT_EQ(written, bytes.size());
}

class PipeNatives : public NativesVm {
protected:
    void SetUp() override {
        NativesVm::SetUp();
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        name = L"\\\\.\\pipe\\tvktest_" + widen(test->name()) + L"_" + std::to_wstring(GetCurrentProcessId());
        folder = freshDir(std::string("pipes_") + test->name());
    }
    void TearDown() override {
        setPipeConnectionTiming(PipeConnectionTiming{});
        NativesVm::TearDown();
    }

    jlong listen(const std::wstring& pipe) {
        jvalue text = str(pipe);
        const jlong handle = call(kBackend, "createListener0", kNameToHandleSignature, {text}).j;
        env->DeleteLocalRef(text.l);
        return handle;
    }
    jlong connectClient(const std::wstring& pipe) {
        jvalue text = str(pipe);
        const jlong handle = call(kBackend, "connectClient0", kNameToHandleSignature, {text}).j;
        env->DeleteLocalRef(text.l);
        return handle;
    }
    bool connect(jlong handle) { return callBoolean(kBackend, "connectNamedPipe0", kConnectSignature, {longArg(handle)}); }
    bool write(jlong handle, const std::string& data) {
        jvalue array = bytes(data);
        const bool written = callBoolean(kBackend, "writeDataBlock0", kWriteSignature, {longArg(handle), array});
        env->DeleteLocalRef(array.l);
        return written;
    }
    // The block read, or "(null)" for no block.
    std::string read(jlong handle) {
        jobject block = callObject(kBackend, "readDataBlock0", kReadSignature, {longArg(handle)});
        if (!block) return "(null)";
        std::string data = byteData(block);
        env->DeleteLocalRef(block);
        return data;
    }
    void close(jlong handle) { call(kBackend, "closeHandle0", kHandleSignature, {longArg(handle)}); }
    // A client end opened with a plain call, for bytes the natives would never write.
    OwnedHandle rawClient() {
        return OwnedHandle(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    }

    std::wstring name;
    fs::path folder;
};

// Blocks of every size to the peer and back: empty, around and across the 65536-byte buffer, then many
// small ones in a row.
TEST_F(PipeNatives, BlocksOfEverySizeGoToAnotherProcessAndBack) {
    const jlong listener = listen(name);
    ASSERT_NE(listener, kInvalid);
    PeerProcess peer = startPeer(kClientEcho, name, folder);
    ASSERT_TRUE(connect(listener));
    std::vector<std::string> blocks = {"", "x", pattern(65535, 1), pattern(65536, 2), pattern(65537, 3),
                                       pattern(100000, 4), pattern(300000, 6), ""};
    for (unsigned i = 0; i < 300; ++i) blocks.push_back(pattern(i % 37, i));
    for (size_t i = 0; i < blocks.size(); ++i) {
        ASSERT_TRUE(write(listener, blocks[i])) << "block " << i;
        const std::string back = read(listener);
        ASSERT_EQ(back.size(), blocks[i].size()) << "block " << i;
        ASSERT_TRUE(back == blocks[i]) << "block " << i;
    }
    call(kBackend, "disconnectNamedPipe0", kHandleSignature, {longArg(listener)});
    close(listener);
    EXPECT_EQ(finishPeer(peer), 0u);
    EXPECT_TRUE(mentions(readFile(peer.output), "echoed " + std::to_string(blocks.size()) + " blocks"))
        << readFile(peer.output);
}

// This process as the client of a listener in the peer; the client may come before the listener.
TEST_F(PipeNatives, ClientTalksToAListenerInAnotherProcess) {
    PeerProcess peer = startPeer(kServerEcho, name, folder);
    const jlong client = connectClient(name);
    ASSERT_NE(client, 0);
    for (const std::string& block : {std::string(), pattern(100000, 9), std::string("last")}) {
        ASSERT_TRUE(write(client, block));
        EXPECT_TRUE(read(client) == block) << block.size();
    }
    close(client);
    EXPECT_EQ(finishPeer(peer), 0u);
}

// A client that opened the pipe before the server waited for it is connected: the wait reports 535.
TEST_F(PipeNatives, ClientBeforeTheWaitCountsAsConnected) {
    const jlong listener = listen(name);
    ASSERT_NE(listener, kInvalid);
    OwnedHandle client = rawClient();
    ASSERT_TRUE(client) << GetLastError();
    EXPECT_TRUE(connect(listener));
    // An empty block is four zero bytes and reads as an empty array.
    rawWrite(client.get(), header(0));
    jobject block = callObject(kBackend, "readDataBlock0", kReadSignature, {longArg(listener)});
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(env->GetArrayLength(static_cast<jbyteArray>(block)), 0);
    env->DeleteLocalRef(block);
    close(listener);
}

TEST_F(PipeNatives, OneListenerPerName) {
    EXPECT_EQ(call(kBackend, "getInvalidHandle0", "()J", {}).j, kInvalid);
    const jlong first = listen(name);
    ASSERT_NE(first, kInvalid);
    EXPECT_EQ(listen(name), kInvalid);
    close(first);
    // Once the first is closed the name is free again.
    const jlong again = listen(name);
    EXPECT_NE(again, kInvalid);
    close(again);
}

// -1 and null reach no system call; a null block is refused before anything is written.
TEST_F(PipeNatives, InvalidHandleAndMissingArgumentsAreRefused) {
    EXPECT_EQ(read(kInvalid), "(null)");
    EXPECT_FALSE(write(kInvalid, "data"));
    EXPECT_FALSE(connect(kInvalid));
    call(kBackend, "disconnectNamedPipe0", kHandleSignature, {longArg(kInvalid)});
    close(kInvalid);
    EXPECT_EQ(call(kBackend, "createListener0", kNameToHandleSignature, {nullArg()}).j, kInvalid);
    EXPECT_EQ(call(kBackend, "connectClient0", kNameToHandleSignature, {nullArg()}).j, 0);

    const jlong listener = listen(name);
    ASSERT_NE(listener, kInvalid);
    OwnedHandle client = rawClient();
    ASSERT_TRUE(client);
    EXPECT_FALSE(callBoolean(kBackend, "writeDataBlock0", kWriteSignature, {longArg(listener), nullArg()}));
    // Nothing reached the pipe: the client finds it empty.
    DWORD waiting = 1;
    EXPECT_TRUE(PeekNamedPipe(client.get(), nullptr, 0, nullptr, &waiting, nullptr));
    EXPECT_EQ(waiting, 0u);
    close(listener);
}

// Both connection loops give up after their attempts with their line on standard output; the product
// keeps its own waits, which the tests shorten.
TEST_F(PipeNatives, ConnectionLoopsGiveUp) {
    const PipeConnectionTiming product;
    EXPECT_EQ(product.serverRetryPauseMs, 500u);
    EXPECT_EQ(product.serverAttempts, 601);
    EXPECT_EQ(product.clientFirstWaitMs, 300000u);
    EXPECT_EQ(product.clientRetryPauseMs, 500u);
    EXPECT_EQ(product.clientRetryWaitMs, 1000u);
    EXPECT_EQ(product.clientFailuresTolerated, 200);
    setPipeConnectionTiming({1, 3, 10, 1, 10, 2});

    StdoutCapture clientCapture(folder / "client.txt");
    EXPECT_EQ(connectClient(name), 0);
    EXPECT_EQ(clientCapture.finish(), "could not open file 2 " + narrow(name) + "\n");

    // A client that came and went leaves the pipe in a state where every wait fails until it is
    // disconnected.
    const jlong listener = listen(name);
    ASSERT_NE(listener, kInvalid);
    rawClient().close();
    StdoutCapture serverCapture(folder / "server.txt");
    EXPECT_FALSE(connect(listener));
    EXPECT_EQ(serverCapture.finish(), "could not connect named pipe 232\n");
    close(listener);
}

TEST_F(PipeNatives, ProcessIdsAndLiveness) {
    EXPECT_EQ(DWORD(callInt(kBackend, "getCurrentProcessId0", "()I", {})), GetCurrentProcessId());
    EXPECT_TRUE(callBoolean(kBackend, "isProcessAlive0", "(I)Z", {intArg(jint(GetCurrentProcessId()))}));
    // The peer lives while it waits for blocks and ends when the listener closes. (Under Wine every
    // process belongs to the one user: the refused open of another user's process cannot be shown.)
    const jlong listener = listen(name);
    ASSERT_NE(listener, kInvalid);
    PeerProcess peer = startPeer(kClientEcho, name, folder);
    ASSERT_TRUE(connect(listener));
    EXPECT_TRUE(callBoolean(kBackend, "isProcessAlive0", "(I)Z", {intArg(jint(peer.id))}));
    close(listener);
    EXPECT_EQ(finishPeer(peer), 0u);
    EXPECT_FALSE(callBoolean(kBackend, "isProcessAlive0", "(I)Z", {intArg(jint(peer.id))}));
    peer.process.close();
    EXPECT_FALSE(callBoolean(kBackend, "isProcessAlive0", "(I)Z", {intArg(jint(peer.id))}));
}

// What a peer announces is never allocated ahead of what it sends, and a length that cannot be a
// block gives no block.
TEST_F(PipeNatives, ReadingTrustsOnlyWhatArrives) {
    const jlong listener = listen(name);
    ASSERT_NE(listener, kInvalid);
    OwnedHandle client = rawClient();
    ASSERT_TRUE(client);
    ASSERT_TRUE(connect(listener));

    // Only the length: what follows it is the next block's.
    rawWrite(client.get(), header(-1));
    EXPECT_EQ(read(listener), "(null)");

    PROCESS_MEMORY_COUNTERS before{};
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before));
    rawWrite(client.get(), header(0x7FFFFFFF) + "0123456789");
    client.close();
    EXPECT_EQ(read(listener), "(null)");
    PROCESS_MEMORY_COUNTERS after{};
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after));
    std::printf("peak working set %zu KiB before, %zu KiB after a 2 GiB announcement\n",
                before.PeakWorkingSetSize / 1024, after.PeakWorkingSetSize / 1024);
    EXPECT_LT(after.PeakWorkingSetSize, before.PeakWorkingSetSize + 64 * 1024 * 1024);
    close(listener);
}

// The length may arrive in pieces: a byte-mode pipe hands over what is there.
TEST_F(PipeNatives, LengthSplitAcrossWritesIsReadWhole) {
    const jlong listener = listen(name);
    ASSERT_NE(listener, kInvalid);
    OwnedHandle client = rawClient();
    ASSERT_TRUE(client);
    ASSERT_TRUE(connect(listener));
    const std::string block = header(5) + "hello";
    std::thread writer([&] {
        rawWrite(client.get(), block.substr(0, 2));
        Sleep(300);  // the reader is waiting with two bytes of four by now
        rawWrite(client.get(), block.substr(2));
    });
    EXPECT_EQ(read(listener), "hello");
    writer.join();
    close(listener);
}

// A read that succeeds without data (a file at its end) ends the block instead of asking again.
TEST_F(PipeNatives, ReadWithoutDataEndsTheBlock) {
    const fs::path file = folder / "short_block.bin";
    writeFile(file, header(10) + "abc");
    OwnedHandle handle(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(handle);
    EXPECT_EQ(read(jlong(reinterpret_cast<intptr_t>(handle.get()))), "(null)");
}

// 256 MiB in 64 KiB blocks to a peer through the natives (called as a bound native is, on the VM's
// environment), beside the same blocks written and read with plain calls on the same kind of pipe: once
// as plain writes, which leave the next block in the pipe's buffer while the peer still reads, and once
// with each write flushed as the natives flush theirs (the like-for-like baseline: a flush returns only
// once the peer has read the block). The machine is shared and its load comes and goes, so each kind's
// 256 MiB go in legs of 32 MiB and the kinds take turns leg by leg, the order rotating; a leg ends when
// the peer has read its last block (a final flush). The median leg of each kind is compared, and the
// median of the legs' own ratios beside it. Printed, not judged.
class PipeThroughput : public PipeNatives {
protected:
    static constexpr size_t kBlock = 64 * 1024;
    static constexpr int kLegs = 8;
    static constexpr size_t kLegBlocks = 256 * 1024 * 1024 / kBlock / kLegs;

    enum Kind { Natives, Plain, PlainFlushed, kKinds };

    static double median(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

    // The seconds that `leg` takes to write the blocks, ending once the peer has read them all.
    template <typename Leg> static double timed(Leg leg) {
        const auto start = std::chrono::steady_clock::now();
        leg();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // The leg's peer ended and got every byte.
    void finish(PeerProcess& peer) {
        EXPECT_EQ(finishPeer(peer), 0u);
        EXPECT_TRUE(mentions(readFile(peer.output), "received " + std::to_string(kBlock * kLegBlocks) + " bytes"))
            << readFile(peer.output);
    }

    double throughNatives(const std::wstring& pipe, const std::string& payload) {
        const jlong listener = listen(pipe);
        EXPECT_NE(listener, kInvalid);
        PeerProcess peer = startPeer(kClientSink, pipe, folder);
        EXPECT_TRUE(connect(listener));
        jvalue array = bytes(payload);
        jclass backend = env->FindClass((std::string(kWin32Package) + kBackend).c_str());
        const double seconds = timed([&] {
            for (size_t i = 0; i < kLegBlocks; ++i) {
                if (!Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_writeDataBlock0(
                        env, backend, listener, static_cast<jbyteArray>(array.l))) {
                    ADD_FAILURE() << "block " << i << " not written";
                    break;
                }
            }
        });
        close(listener);
        env->DeleteLocalRef(backend);
        env->DeleteLocalRef(array.l);
        finish(peer);
        return seconds;
    }

    double throughPlainCalls(const std::wstring& pipe, const std::string& payload, bool flushEach) {
        OwnedHandle plain(CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_DUPLEX,
                                           PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                           1, 65536, 65536, 0, nullptr));
        EXPECT_TRUE(plain);
        PeerProcess peer = startPeer(kClientPlainSink, pipe, folder);
        ConnectNamedPipe(plain.get(), nullptr);
        const std::string framed = header(int32_t(payload.size())) + payload;
        const double seconds = timed([&] {
            for (size_t i = 0; i < kLegBlocks; ++i) {
                rawWrite(plain.get(), framed);
                if (flushEach) FlushFileBuffers(plain.get());
            }
            if (!flushEach) FlushFileBuffers(plain.get());
        });
        plain.close();
        finish(peer);
        return seconds;
    }
};

// What reading a block costs beside the system's reads, without a second process and its scheduling:
// 32 MiB of 64 KiB blocks from a file, through readDataBlock0, with plain ReadFile calls into one
// buffer, and with the same calls each followed by what a Java program needs of a block anyway, a new
// Java array holding it (the VM's share of readDataBlock0's time); each array is then given back, as a
// collecting VM would reuse it. The three take turns; the median of each. Printed, not judged.
TEST_F(PipeThroughput, ReadingBesidePlainReadsFromAFile) {
    const fs::path file = folder / "blocks.bin";
    std::string all;
    for (size_t i = 0; i < kLegBlocks; ++i) all += header(int32_t(kBlock)) + pattern(kBlock, unsigned(i));
    writeFile(file, all);
    using Discard = void(JNICALL*)(jobject);
    const auto discard = reinterpret_cast<Discard>(reinterpret_cast<void*>(GetProcAddress(library, "standin_discardArrayElements")));
    ASSERT_NE(discard, nullptr);
    jclass backend = env->FindClass((std::string(kWin32Package) + kBackend).c_str());
    std::string payload(kBlock, '\0');
    // A block read with plain calls, into a Java array as well when `toJava`.
    auto plainRead = [&](HANDLE from, bool toJava) {
        int32_t length = 0;
        DWORD got = 0;
        ASSERT_TRUE(ReadFile(from, &length, sizeof length, &got, nullptr) && got == sizeof length);
        ASSERT_TRUE(ReadFile(from, payload.data(), DWORD(length), &got, nullptr) && got == kBlock);
        if (!toJava) return;
        jbyteArray block = env->NewByteArray(length);
        env->SetByteArrayRegion(block, 0, length, reinterpret_cast<const jbyte*>(payload.data()));
        discard(block);
        env->DeleteLocalRef(block);
    };
    enum { Natives, Plain, PlainIntoJava, kWays };
    std::vector<double> seconds[kWays];
    for (int turn = 0; turn < 5; ++turn) {
        for (int way = 0; way < kWays; ++way) {
            OwnedHandle blocks(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(blocks);
            seconds[way].push_back(timed([&] {
                for (size_t i = 0; i < kLegBlocks; ++i) {
                    if (way != Natives) {
                        plainRead(blocks.get(), way == PlainIntoJava);
                        continue;
                    }
                    jobject read = Java_com_tarvelink_runtime_installer_platform_win32_Win32CommunicationBackend_readDataBlock0(
                        env, backend, jlong(reinterpret_cast<intptr_t>(blocks.get())));
                    ASSERT_NE(read, nullptr);
                    discard(read);
                    env->DeleteLocalRef(read);
                }
            }));
        }
    }
    env->DeleteLocalRef(backend);
    const double perBlock = 1e6 / double(kLegBlocks);
    std::printf("reading 64 KiB blocks from a file, median of 5 turns, microseconds a block: readDataBlock0 %.1f, "
                "plain ReadFile %.1f, plain ReadFile and a new Java array %.1f (natives/that %.2f)\n",
                median(seconds[Natives]) * perBlock, median(seconds[Plain]) * perBlock,
                median(seconds[PlainIntoJava]) * perBlock, median(seconds[PlainIntoJava]) / median(seconds[Natives]));
}

TEST_F(PipeThroughput, NativesBesidePlainCalls) {
    const std::string payload = pattern(kBlock, 5);
    const double legMib = double(kBlock * kLegBlocks) / (1024 * 1024);
    const char* names[kKinds] = {"natives", "plain", "plain flushed"};
    std::vector<double> seconds[kKinds], toPlain, toFlushed;
    for (int leg = 0; leg < kLegs; ++leg) {
        std::printf("leg %d, 32 MiB in 64 KiB blocks, MiB/s:", leg + 1);
        for (int turn = 0; turn < kKinds; ++turn) {
            const int kind = (leg + turn) % kKinds;
            const std::wstring pipe = name + L"_" + std::to_wstring(leg) + L"_" + std::to_wstring(kind);
            seconds[kind].push_back(kind == Natives ? throughNatives(pipe, payload)
                                                    : throughPlainCalls(pipe, payload, kind == PlainFlushed));
            std::printf(" %s %.1f;", names[kind], legMib / seconds[kind].back());
        }
        std::printf("\n");
        toPlain.push_back(seconds[Plain].back() / seconds[Natives].back());
        toFlushed.push_back(seconds[PlainFlushed].back() / seconds[Natives].back());
    }
    const double natives = median(seconds[Natives]), plain = median(seconds[Plain]), flushed = median(seconds[PlainFlushed]);
    std::printf("median leg: natives %.1f MiB/s, plain WriteFile/ReadFile %.1f MiB/s (natives/plain %.2f, goal 0.8), "
                "plain with each write flushed %.1f MiB/s (natives/flushed %.2f)\n",
                legMib / natives, legMib / plain, plain / natives, legMib / flushed, flushed / natives);
    std::printf("median of the legs' ratios: natives/plain %.2f, natives/flushed %.2f\n", median(toPlain), median(toFlushed));
}

}  // namespace

