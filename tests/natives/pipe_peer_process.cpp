// Starting the pipe tests' second process and waiting for its end.
#include "pipe_peer.h"

namespace testing_support {

// The role reaches the peer as a --gtest_filter, so it runs just that case, and the pipe's name
// goes through the environment; the peer's output file is opened with FILE_SHARE_READ so
// finishPeer can read it back.
PeerProcess startPeer(const char* role, const std::wstring& pipeName, const fs::path& folder) {
    PeerProcess peer;
    peer.output = folder / (std::string(role) + ".txt");
    // Inheritable, and CreateProcessW is asked to pass inheritable handles on, so the peer writes
    // its standard output and errors into this file.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    OwnedHandle output(CreateFileW(peer.output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS, 0, nullptr));
    std::wstring commandLine = L"\"" + (binDir() / "pipe_peer.exe").wstring() + L"\" --gtest_filter=" + widen(role);
    // The peer copies this process's environment when it is created, so the variable is set only
    // around that call and removed right after.
    SetEnvironmentVariableW(kPipeNameVariable, pipeName.c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output.get();
    startup.hStdError = output.get();
    PROCESS_INFORMATION started{};
    const BOOL created = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started);
    SetEnvironmentVariableW(kPipeNameVariable, nullptr);
    EXPECT_TRUE(created) << GetLastError();
    // peer.process stays empty, which finishPeer turns into -1 without waiting.
    if (!created) return peer;
    OwnedHandle thread(started.hThread);
    peer.process.reset(started.hProcess);
    peer.id = started.dwProcessId;
    return peer;
}

DWORD finishPeer(PeerProcess& peer, DWORD timeoutMs) {
    if (!peer.process) return DWORD(-1);
    if (WaitForSingleObject(peer.process.get(), timeoutMs) != WAIT_OBJECT_0) {
        // Exit code 99 is not zero, so the failure check below also reports it.
        TerminateProcess(peer.process.get(), 99);
        WaitForSingleObject(peer.process.get(), 10000);
        ADD_FAILURE() << "the peer did not end:\n" << readFile(peer.output);
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(peer.process.get(), &exitCode);
    if (exitCode != 0) ADD_FAILURE() << "the peer failed:\n" << readFile(peer.output);
    return exitCode;
}

}  // namespace testing_support
