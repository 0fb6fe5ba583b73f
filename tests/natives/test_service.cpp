// A service for the service natives' tests. Command line (its binary path): MODE FOLDER, where MODE
// chooses how it answers the stop request:
//   quick   stops at once;
//   slow    stops after 3 s, raising its checkpoint each second with a wait hint of 2 s;
//   stall   stays stop-pending without progress until FOLDER\release exists (or a minute passed).
// Every mode writes its start arguments (those after the service name) to FOLDER\arguments.txt, a
// line each in UTF-8, when it starts, and then sets the event "Global\\tvktest_running_NAME" (NAME the
// service's name) if someone made it.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring mode;
std::wstring folder;
SERVICE_STATUS_HANDLE statusHandle = nullptr;
HANDLE stopRequested = nullptr;
SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, SERVICE_START_PENDING, 0, NO_ERROR, 0, 0, 0};

void report(DWORD state, DWORD checkpoint = 0, DWORD waitHint = 0) {
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    status.dwCheckPoint = checkpoint;
    status.dwWaitHint = waitHint;
    SetServiceStatus(statusHandle, &status);
}

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

void recordArguments(DWORD argc, wchar_t** argv) {
    std::string lines;
    for (DWORD i = 1; i < argc; ++i) lines += utf8(argv[i]) + "\n";
    const std::wstring path = folder + L"\\arguments.txt";
    if (FILE* file = _wfopen(path.c_str(), L"wb")) {
        fwrite(lines.data(), 1, lines.size(), file);
        fclose(file);
    }
}

DWORD WINAPI control(DWORD code, DWORD, void*, void*) {
    if (code == SERVICE_CONTROL_STOP) {
        report(SERVICE_STOP_PENDING, 1, mode == L"slow" ? 2000 : 1000);
        SetEvent(stopRequested);
    }
    return NO_ERROR;
}

void stop() {
    if (mode == L"slow") {
        for (DWORD checkpoint = 2; checkpoint <= 4; ++checkpoint) {
            Sleep(1000);
            report(SERVICE_STOP_PENDING, checkpoint, 2000);
        }
    } else if (mode == L"stall") {
        const std::wstring release = folder + L"\\release";
        for (int waited = 0; waited < 60000 && GetFileAttributesW(release.c_str()) == INVALID_FILE_ATTRIBUTES;
             waited += 100) {
            Sleep(100);
        }
    }
    report(SERVICE_STOPPED);
}

void WINAPI serviceMain(DWORD argc, wchar_t** argv) {
    statusHandle = RegisterServiceCtrlHandlerExW(argv[0], control, nullptr);
    if (!statusHandle) return;
    recordArguments(argc, argv);
    report(SERVICE_RUNNING);
    const std::wstring eventName = std::wstring(L"Global\\tvktest_running_") + argv[0];
    if (HANDLE running = OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName.c_str())) {
        SetEvent(running);
        CloseHandle(running);
    }
    WaitForSingleObject(stopRequested, INFINITE);
    stop();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    mode = argv[1];
    folder = argv[2];
    stopRequested = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    wchar_t anyName[] = L"";
    SERVICE_TABLE_ENTRYW table[] = {{anyName, serviceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherW(table) ? 0 : 1;
}
