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

DWORD WINAPI listen(void* parameter) {
    OwnedHandle mailslot((HANDLE)parameter);
    NativeLog::log(L"listening to mailslot");
    JNIEnv* env = nullptr;
    Receiver receiver;
    // Room for the largest message and a terminator. A read of the whole message is the wait: a read
    // of nothing, which blocks on Windows until a message is there, fails at once on Wine.
    std::vector<jchar> message(kMaxMessageBytes / sizeof(jchar) + 1);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(mailslot.get(), message.data(), kMaxMessageBytes, &read, nullptr)) {
            NativeLog::error(L"error mailslot ReadFile %d", (int)GetLastError());
            break;
        }
        // Messages that came before the JVM wait here until it exists.
        while (!env) {
            env = attachJvmThread();
            if (!env) Sleep(kRetryMillis);
        }
        if (findReceiver(env, receiver)) deliver(env, receiver, message.data(), (jsize)(read / sizeof(jchar)));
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
