// The other process of the pipe tests (pipe_peer.exe): it calls the pipe natives through the checking
// stand-in VM, as the second Java process of an installer would. Its role (a case of its own, chosen
// with --gtest_filter) and the pipe's name come from the parent.
#pragma once

#include <windows.h>

#include <string>

#include "natives_vm.h"
#include "owned_handles.h"

namespace testing_support {

inline constexpr wchar_t kPipeNameVariable[] = L"TVK_PIPE_NAME";

// Roles: connects as a client and sends every block back until the server closes; listens and does the
// same for its client; reads blocks as a client until the server closes and reports the bytes it got,
// through the natives or with plain ReadFile calls of the same sizes.
inline constexpr char kClientEcho[] = "PipePeer.ClientEcho";
inline constexpr char kServerEcho[] = "PipePeer.ServerEcho";
inline constexpr char kClientSink[] = "PipePeer.ClientSink";
inline constexpr char kClientPlainSink[] = "PipePeer.ClientPlainSink";

inline constexpr char kBackend[] = "Win32CommunicationBackend";
inline constexpr char kHandleSignature[] = "(J)V";
inline constexpr char kNameToHandleSignature[] = "(Ljava/lang/String;)J";
inline constexpr char kReadSignature[] = "(J)[B";
inline constexpr char kWriteSignature[] = "(J[B)Z";
inline constexpr char kConnectSignature[] = "(J)Z";

// A started peer: its process and id; its standard output goes to `output`.
struct PeerProcess {
    OwnedHandle process;
    DWORD id = 0;
    fs::path output;
};
PeerProcess startPeer(const char* role, const std::wstring& pipeName, const fs::path& folder);
// Waits for the peer's end; its exit code (0: its case passed), with its output on failure.
DWORD finishPeer(PeerProcess& peer, DWORD timeoutMs = 120000);

}  // namespace testing_support
