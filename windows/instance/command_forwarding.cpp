#include "command_forwarding.h"

#include <jni.h>

#include <cstring>
#include <vector>

#include "java_launch.h"
#include "native_log.h"
#include "owned_handles.h"

namespace {

constexpr wchar_t kMailslotPrefix[] = L"\\\\.\\mailslot\\tarvelink_notification_";
constexpr DWORD kMaxMessageBytes = 65536;
// The owner may still be starting: its mailslot is looked for this many more times, this far apart.
constexpr int kOpenRetries = 50;
constexpr DWORD kRetryMillis = 100;
// How long the listener rests when no message is there and the system did not wait for one.
constexpr DWORD kEmptyPollMillis = 100;

bool isBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Controller.startupPerformed, looked up again with each message until both are found. The class is
// a global reference: the listener's local references live as long as the thread.
struct Receiver {
    jclass controller = nullptr;
    jmethodID startupPerformed = nullptr;
};

bool findReceiver(JNIEnv* env, Receiver& receiver) {
    if (receiver.controller && receiver.startupPerformed) return true;
    jclass found = env->FindClass("com/zolta/Controller");
    env->ExceptionClear();
    jmethodID method = nullptr;
    if (found) {
        method = env->GetStaticMethodID(found, "startupPerformed", "(Ljava/lang/String;)V");
        env->ExceptionClear();
    }
    if (!found || !method) {
        NativeLog::error(L"error mailslot methods %p %p", (void*)found, (void*)method);
        if (found) env->DeleteLocalRef(found);
        return false;
    }
    receiver.controller = (jclass)env->NewGlobalRef(found);
    receiver.startupPerformed = method;
    env->DeleteLocalRef(found);
    return receiver.controller != nullptr;
}

void deliver(JNIEnv* env, const Receiver& receiver, const jchar* message, jsize units) {
    const size_t emptyUnits = wcslen(kEmptyCommandLine);
    if ((size_t)units == emptyUnits && memcmp(message, kEmptyCommandLine, emptyUnits * sizeof(jchar)) == 0) {
        env->CallStaticVoidMethod(receiver.controller, receiver.startupPerformed, (jstring) nullptr);
    } else {
        jstring text = env->NewString(message, units);
        if (!text) {
            NativeLog::error(L"error mailslot string");
            env->ExceptionClear();
            return;
        }
        env->CallStaticVoidMethod(receiver.controller, receiver.startupPerformed, text);
        env->DeleteLocalRef(text);
    }
    // An exception the Java side leaves behind would make every later JNI call of this thread a fault.
    reportJavaException(env, false);
}

// Returns once a message may be there. On Windows a read of nothing blocks until a message is there
// and leaves it in place (failing with ERROR_INSUFFICIENT_BUFFER); Wine returns from it at once, and
// the pause keeps the next look from spinning.
void waitForMessage(HANDLE mailslot) {
    char none;
    DWORD read = 0;
    if (!ReadFile(mailslot, &none, 0, &read, nullptr) && GetLastError() == ERROR_INSUFFICIENT_BUFFER) return;
    Sleep(kEmptyPollMillis);
}

DWORD WINAPI listen(void* parameter) {
    OwnedHandle mailslot((HANDLE)parameter);
    NativeLog::log(L"listening to mailslot");
    JNIEnv* env = nullptr;
    Receiver receiver;
    std::vector<jchar> message;
    for (;;) {
        DWORD size = MAILSLOT_NO_MESSAGE;
        if (!GetMailslotInfo(mailslot.get(), nullptr, &size, nullptr, nullptr)) {
            NativeLog::error(L"error reading from mailslot %d", (int)GetLastError());
            break;
        }
        if (size == MAILSLOT_NO_MESSAGE) {
            waitForMessage(mailslot.get());
            continue;
        }
        // Room for one unit more than announced: a longer message shows as a longer read, never as a
        // whole one cut to the announced size.
        message.assign(size / sizeof(jchar) + 2, 0);
        const DWORD room = size + sizeof(jchar);
        DWORD read = 0;
        const bool readOk = ReadFile(mailslot.get(), message.data(), room, &read, nullptr);
        // Wine fails the read of an empty message, after taking it.
        if (!readOk && size != 0) {
            NativeLog::error(L"error mailslot ReadFile %d", (int)GetLastError());
            break;
        }
        if (readOk && read != size) {
            NativeLog::error(L"error mailslot read %d instead of %d", (int)read, (int)size);
            continue;
        }
        // A forwarded line is never empty (an empty tail is sent as a text) and is whole UTF-16 units.
        if (size == 0 || size % sizeof(jchar) != 0) {
            NativeLog::error(L"error mailslot message of %d bytes", (int)size);
            continue;
        }
        // Messages that came before the JVM wait here until it exists.
        while (!env) {
            env = attachJvmThread();
            if (!env) Sleep(kRetryMillis);
        }
        if (findReceiver(env, receiver)) deliver(env, receiver, message.data(), (jsize)(size / sizeof(jchar)));
    }
    return 0;
}

}  // namespace

std::wstring notificationMailslotName(DWORD pid) { return formatWide(L"%s%d", kMailslotPrefix, (int)pid); }

std::wstring commandLineTail(const wchar_t* commandLine) {
    const wchar_t* at = commandLine;
    if (*at == L'"') {
        at = wcschr(at + 1, L'"');
        if (!at) return L"";
    }
    while (*at && !isBlank(*at)) ++at;
    while (isBlank(*at)) ++at;
    return at;
}

void forwardCommandLine(DWORD ownerPid, const std::wstring& tail) {
    const std::wstring name = notificationMailslotName(ownerPid);
    OwnedHandle mailslot;
    for (int retry = 0;; ++retry) {
        mailslot.reset(CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
        if (mailslot || retry == kOpenRetries) break;
        Sleep(kRetryMillis);
    }
    if (!mailslot) {
        NativeLog::error(L"error mailslot CreateFile %d", (int)GetLastError());
        return;
    }
    const std::wstring message = tail.empty() ? kEmptyCommandLine : tail;
    const DWORD expected = (DWORD)(message.size() * sizeof(wchar_t));
    DWORD written = 0;
    if (!WriteFile(mailslot.get(), message.data(), expected, &written, nullptr))
        NativeLog::error(L"error mailslot WriteFile %d", (int)GetLastError());
    else if (written != expected)
        NativeLog::error(L"error mailslot WriteFile length %d %d", (int)written, (int)expected);
}

bool startCommandLineListener() {
    OwnedHandle mailslot(CreateMailslotW(notificationMailslotName(GetCurrentProcessId()).c_str(), kMaxMessageBytes,
                                         MAILSLOT_WAIT_FOREVER, nullptr));
    if (!mailslot) {
        NativeLog::error(L"creating mailslot failed");
        return false;
    }
    NativeLog::log(L"creating mailslot successful");
    // The thread owns the mailslot from here on; it runs until an error or the end of the process.
    OwnedHandle thread(CreateThread(nullptr, 0, listen, mailslot.get(), 0, nullptr));
    if (!thread) {
        NativeLog::error(L"could not start the mailslot listener %d", (int)GetLastError());
        return false;
    }
    mailslot.release();
    return true;
}
