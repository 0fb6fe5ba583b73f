// The proxy natives through Wine's WinHTTP: the user's Internet settings as the prefix's registry holds
// them, the default configuration, and a proxy script served on loopback by a small server in this
// process.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <winhttp.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "natives_vm.h"
#include "owned_handles.h"
#include "proxy_natives.h"

using namespace testing_support;

namespace {

constexpr char kProxy[] = "Win32Proxy";
// getIEConfig0 and getDefaultConfig0 share this form: a String[] of slots goes in, and an int
// error code comes out, 0 meaning success.
constexpr char kSlotsSignature[] = "([Ljava/lang/String;)I";
// getAutoProxyConfig0 takes the slots, the URL to resolve, the script address, two ints and a
// boolean, and returns a long that packs a stage with an error code (see ScriptChoosesTheProxy).
constexpr char kAutoProxySignature[] = "([Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;IIZ)J";
constexpr wchar_t kConnections[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
// What every native returns once WinHTTP could not be bound, as WithoutWinHttp checks for each of
// them.
constexpr jint kWinHttpMissing = 100000;
// Filler put in every slot before a call: a slot that still reads "keep" afterwards is one the
// native left unwritten.
constexpr wchar_t kKeep[] = L"keep";

// Serves one script at /proxy.pac on 127.0.0.1 and 404 for every other path, until it is destroyed.
class LoopbackScriptServer {
public:
    explicit LoopbackScriptServer(std::string script) : script_(std::move(script)) {
        WSADATA data{};
        WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 8);
        int length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, once listener_ and port_ hold their final values, since serve reads
        // listener_ from its own thread.
        thread_ = std::thread([this] { serve(); });
    }
    // Closing the listener first makes the accept blocked in serve fail with INVALID_SOCKET, which
    // returns from its loop; joining before closing would wait forever.
    ~LoopbackScriptServer() {
        closesocket(listener_);
        thread_.join();
        WSACleanup();
    }
    std::wstring url(const std::string& path) const { return widen("http://127.0.0.1:" + std::to_string(port_) + path); }
    // Connections answered so far, 404s included; atomic because serve counts on its own thread
    // while the test reads here.
    int requests() const { return requests_; }

private:
    void serve() {
        for (;;) {
            SOCKET client = accept(listener_, nullptr, nullptr);
            if (client == INVALID_SOCKET) return;
            std::string request;
            char buffer[4096];
            // Reads until the blank line that ends the headers, or until the client closes or
            // fails; a GET has no body, so this is the whole request.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const int got = recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                request.append(buffer, size_t(got));
            }
            ++requests_;
            // Only a request line that begins exactly with "GET /proxy.pac " matches: the trailing
            // space refuses /proxy.pac?x or /proxy.pacx, and /missing.pac falls to the 404.
            const bool found = request.rfind("GET /proxy.pac ", 0) == 0;
            const std::string body = found ? script_ : "not here";
            const std::string response = std::string(found ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                                         "\r\nContent-Type: application/x-ns-proxy-autoconfig\r\nContent-Length: " +
                                         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            send(client, response.data(), int(response.size()), 0);
            shutdown(client, SD_SEND);
            closesocket(client);
        }
    }

    std::string script_;
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::atomic<int> requests_{0};
    std::thread thread_;
};

// The binary value WinINet keeps and WinHTTP reads: a header (0x46, a counter, the flags), then the
// proxy, the bypass list and the script address, each as a length and 8-bit characters.
std::string connectionSettings(uint32_t flags, const std::string& proxy, const std::string& bypass, const std::string& script) {
    std::string value;
    auto dword = [&](uint32_t v) {
        // Little-endian, low byte first: 0x46 becomes 46 00 00 00.
        for (int i = 0; i < 4; ++i) value.push_back(char((v >> (8 * i)) & 0xFF));
    };
    dword(0x46);
    dword(0);
    dword(flags);
    for (const std::string* text : {&proxy, &bypass, &script}) {
        dword(uint32_t(text->size()));
        value += *text;
    }
    value.append(32, '\0');
    return value;
}

// A registry value replaced for one case and put back (or removed) afterwards.
class SavedValue {
public:
    // Opens or creates the Connections key under root, then queries name twice: first for its size
    // only, then, if it exists, for its bytes, which the destructor writes back.
    SavedValue(HKEY root, const wchar_t* name) : name_(name) {
        createKey(key_, root, kConnections, KEY_READ | KEY_WRITE);
        DWORD size = 0;
        had_ = RegQueryValueExW(key_.get(), name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
        saved_.resize(size);
        if (had_) RegQueryValueExW(key_.get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(saved_.data()), &size);
    }
    // Runs when the case ends, and with two SavedValues in reverse order of construction; the
    // original bytes go back as REG_BINARY, and a value that was absent is deleted again.
    ~SavedValue() {
        if (had_) set(saved_);
        else remove();
    }
    void set(const std::string& data) {
        ASSERT_EQ(RegSetValueExW(key_.get(), name_, 0, REG_BINARY, reinterpret_cast<const BYTE*>(data.data()), DWORD(data.size())),
                  ERROR_SUCCESS);
    }
    void remove() { RegDeleteValueW(key_.get(), name_); }

private:
    OwnedKey key_;
    // The pointer is kept, not the text, so the name must outlive this object; every use passes a
    // literal.
    const wchar_t* name_;
    bool had_ = false;
    std::string saved_;
};

class ProxyNatives : public NativesVm {
protected:
    // Points the binding back at Winhttp.dll after every test, so a test that rebinds to a missing
    // module, as WithoutWinHttp does, leaves the next one bound as usual.
    void TearDown() override {
        rebindWinHttpForTests(L"Winhttp.dll");
        NativesVm::TearDown();
    }

    // A slot array of `count` elements, each "keep" so that untouched slots show.
    jobjectArray slots(size_t count) {
        return static_cast<jobjectArray>(strings(std::vector<const wchar_t*>(count, kKeep)).l);
    }
    jvalue object(jobject value) {
        jvalue argument{};
        argument.l = value;
        return argument;
    }
    jint slotsCall(const char* method, jobjectArray array) { return callInt(kProxy, method, kSlotsSignature, {object(array)}); }
    // A null url is passed as a Java null; the two ints are WINHTTP_AUTOPROXY_CONFIG_URL and 0,
    // the boolean is false, and .j reads the long result.
    jlong autoProxy(jobjectArray array, const wchar_t* url, const std::wstring& script) {
        return call(kProxy, "getAutoProxyConfig0", kAutoProxySignature,
                    {object(array), url ? str(url) : nullArg(), str(script), intArg(WINHTTP_AUTOPROXY_CONFIG_URL), intArg(0),
                     boolArg(false)})
            .j;
    }
};

struct IeCase {
    const char* label;
    uint32_t flags;
    // The four slots in order: "true" or "false", the script address, the proxy, the bypass list.
    std::vector<std::wstring> expected;
};

// What the user's Internet settings hold reaches the four slots; a part the flags leave out keeps its slot.
TEST_F(ProxyNatives, UserSettingsFillTheirSlots) {
    SavedValue settings(HKEY_CURRENT_USER, L"DefaultConnectionSettings");
    // From the expected slots: 8 makes the first slot "true", 4 fills the second with the script
    // address, and 2 fills the third and fourth with proxy and bypass; the first slot is written
    // in every case, "false" without 8, while the others stay "keep" without their bit.
    const IeCase cases[] = {
        {"proxy, script and detection", 2 | 4 | 8,
         {L"true", L"http://wpad.example/proxy.pac", L"proxy.example:8080", L"*.local;<local>"}},
        {"proxy only", 2, {L"false", kKeep, L"proxy.example:8080", L"*.local;<local>"}},
        {"detection only", 8, {L"true", kKeep, kKeep, kKeep}},
        {"direct", 1, {L"false", kKeep, kKeep, kKeep}},
    };
    // Each case overwrites the whole value and uses a fresh slot array, whose local reference is
    // dropped afterwards, so no case sees what another left.
    for (const IeCase& c : cases) {
        settings.set(connectionSettings(c.flags, "proxy.example:8080", "*.local;<local>", "http://wpad.example/proxy.pac"));
        jobjectArray answer = slots(4);
        EXPECT_EQ(slotsCall("getIEConfig0", answer), 0) << c.label;
        EXPECT_EQ(texts(answer), c.expected) << c.label;
        env->DeleteLocalRef(answer);
    }
}

TEST_F(ProxyNatives, DefaultConfiguration) {
    // Removed first so the default configuration starts unset; the destructor puts back what was
    // there, which also undoes the configuration set below.
    SavedValue settings(HKEY_LOCAL_MACHINE, L"WinHttpSettings");
    settings.remove();
    // With nothing set, the first slot reads "false" and the proxy and bypass slots stay
    // untouched.
    jobjectArray answer = slots(3);
    EXPECT_EQ(slotsCall("getDefaultConfig0", answer), 0);
    EXPECT_EQ(texts(answer), (std::vector<std::wstring>{L"false", kKeep, kKeep}));

    // Access type, proxy and bypass list; the const_casts only satisfy the struct's non-const
    // pointer fields.
    WINHTTP_PROXY_INFO named{WINHTTP_ACCESS_TYPE_NAMED_PROXY, const_cast<wchar_t*>(L"named.example:3128"),
                             const_cast<wchar_t*>(L"<local>")};
    ASSERT_TRUE(WinHttpSetDefaultProxyConfiguration(&named)) << GetLastError();
    answer = slots(3);
    EXPECT_EQ(slotsCall("getDefaultConfig0", answer), 0);
    EXPECT_EQ(texts(answer), (std::vector<std::wstring>{L"true", L"named.example:3128", L"<local>"}));
}

// A script from a loopback server chooses the proxy; a script that cannot be had gives the lookup stage
// with WinHTTP's code; without a URL nothing is asked.
TEST_F(ProxyNatives, ScriptChoosesTheProxy) {
    // The script answers DIRECT for host direct.example and a proxy list for any other host; the
    // first call expects only script-proxy.example:3128 in the proxy slot.
    LoopbackScriptServer server(
        "function FindProxyForURL(url, host) {\n"
        "  if (host == \"direct.example\") return \"DIRECT\";\n"
        "  return \"PROXY script-proxy.example:3128; DIRECT\";\n"
        "}\n");
    jobjectArray answer = slots(3);
    EXPECT_EQ(autoProxy(answer, L"http://www.example.com/index.html", server.url("/proxy.pac")), 0);
    EXPECT_EQ(texts(answer), (std::vector<std::wstring>{L"true", L"script-proxy.example:3128", kKeep}));
    // At least one fetch: the test does not fix how often WinHTTP downloads the script.
    EXPECT_GE(server.requests(), 1);

    answer = slots(3);
    EXPECT_EQ(autoProxy(answer, L"http://direct.example/", server.url("/proxy.pac")), 0);
    // DIRECT gives "false" and leaves the proxy and bypass slots untouched.
    EXPECT_EQ(texts(answer), (std::vector<std::wstring>{L"false", kKeep, kKeep}));

    answer = slots(3);
    // The error packs the stage above bit 32: stage 2 with ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT
    // (12167) is 2 * 4294967296 + 12167 = 8589946759; /missing.pac gets the server's 404.
    EXPECT_EQ(autoProxy(answer, L"http://www.example.com/", server.url("/missing.pac")),
              (jlong(2) << 32) + ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT);
    EXPECT_EQ(texts(answer), (std::vector<std::wstring>{kKeep, kKeep, kKeep}));

    const int asked = server.requests();
    answer = slots(3);
    EXPECT_EQ(autoProxy(answer, nullptr, server.url("/proxy.pac")), 0);
    EXPECT_EQ(texts(answer), (std::vector<std::wstring>{kKeep, kKeep, kKeep}));
    EXPECT_EQ(server.requests(), asked);
}

// Blocks in use on the process heap, where WinHTTP's texts are allocated (the C runtime keeps a heap of
// its own).
size_t processHeapBlocksInUse() {
    HANDLE heap = GetProcessHeap();
    size_t inUse = 0;
    // HeapLock keeps other threads, such as the server thread, from changing the heap while
    // HeapWalk steps through it.
    HeapLock(heap);
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heap, &entry)) {
        if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) ++inUse;
    }
    HeapUnlock(heap);
    return inUse;
}

// Every text WinHTTP hands over is freed, the empty ones too.
TEST_F(ProxyNatives, ReturnedTextsAreFreed) {
    SavedValue settings(HKEY_CURRENT_USER, L"DefaultConnectionSettings");
    settings.set(connectionSettings(2 | 4 | 8, "proxy.example:8080", "<local>", "http://wpad.example/proxy.pac"));
    jobjectArray answer = slots(4);
    ASSERT_EQ(slotsCall("getIEConfig0", answer), 0);  // the first call binds WinHTTP and warms what it keeps
    // Measured after the warming call, so blocks that WinHTTP allocates once and keeps do not
    // count.
    const size_t before = processHeapBlocksInUse();
    constexpr int kCalls = 200;
    for (int i = 0; i < kCalls; ++i) ASSERT_EQ(slotsCall("getIEConfig0", answer), 0);
    const size_t after = processHeapBlocksInUse();
    // A loose bound: if each of the 200 calls kept even one block, after would be at least before
    // + 200; any smaller count passes, which leaves room for a few unrelated allocations.
    EXPECT_LT(after, before + kCalls) << before << " blocks before, " << after << " after " << kCalls << " calls";

    SavedValue defaults(HKEY_LOCAL_MACHINE, L"WinHttpSettings");
    WINHTTP_PROXY_INFO named{WINHTTP_ACCESS_TYPE_NAMED_PROXY, const_cast<wchar_t*>(L"named.example:3128"),
                             const_cast<wchar_t*>(L"<local>")};
    ASSERT_TRUE(WinHttpSetDefaultProxyConfiguration(&named)) << GetLastError();
    ASSERT_EQ(slotsCall("getDefaultConfig0", answer), 0);
    const size_t beforeDefault = processHeapBlocksInUse();
    for (int i = 0; i < kCalls; ++i) ASSERT_EQ(slotsCall("getDefaultConfig0", answer), 0);
    const size_t afterDefault = processHeapBlocksInUse();
    EXPECT_LT(afterDefault, beforeDefault + kCalls) << beforeDefault << " blocks before, " << afterDefault << " after";
}

// A missing slot array, or one shorter than its answers, is refused before WinHTTP is asked.
TEST_F(ProxyNatives, TooFewSlotsAreRefused) {
    SavedValue settings(HKEY_CURRENT_USER, L"DefaultConnectionSettings");
    // Real texts, so a native that skipped the length check would have something to write into the
    // slots.
    settings.set(connectionSettings(2 | 4 | 8, "p:1", "b", "http://s/"));
    EXPECT_EQ(slotsCall("getIEConfig0", nullptr), ERROR_INVALID_PARAMETER);
    jobjectArray three = slots(3);
    // Three slots for four answers: the call is refused, and none of the three slots is written.
    EXPECT_EQ(slotsCall("getIEConfig0", three), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(texts(three), (std::vector<std::wstring>{kKeep, kKeep, kKeep}));
    EXPECT_EQ(slotsCall("getDefaultConfig0", nullptr), ERROR_INVALID_PARAMETER);
    jobjectArray two = slots(2);
    EXPECT_EQ(slotsCall("getDefaultConfig0", two), ERROR_INVALID_PARAMETER);
    // Port 1 on loopback is never asked for: the array is checked first, so the call returns at
    // once.
    EXPECT_EQ(autoProxy(nullptr, L"http://www.example.com/", L"http://127.0.0.1:1/x.pac"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(autoProxy(two, L"http://www.example.com/", L"http://127.0.0.1:1/x.pac"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(texts(two), (std::vector<std::wstring>{kKeep, kKeep}));
}

// On a system without WinHTTP the binding fails once and every native reports it.
TEST_F(ProxyNatives, WithoutWinHttp) {
    EXPECT_TRUE(callBoolean(kProxy, "loadFunctions0", "()Z", {}));
    rebindWinHttpForTests(L"tvk_no_such_winhttp.dll");
    EXPECT_FALSE(callBoolean(kProxy, "loadFunctions0", "()Z", {}));
    jobjectArray answer = slots(4);
    EXPECT_EQ(slotsCall("getIEConfig0", answer), kWinHttpMissing);
    EXPECT_EQ(slotsCall("getDefaultConfig0", answer), kWinHttpMissing);
    EXPECT_EQ(autoProxy(answer, L"http://www.example.com/", L"http://127.0.0.1:1/x.pac"), kWinHttpMissing);
    // Even a null URL, which otherwise returns 0 without asking anything, reports the missing
    // binding, so that check comes first.
    EXPECT_EQ(autoProxy(answer, nullptr, L"http://127.0.0.1:1/x.pac"), kWinHttpMissing);
    // No native wrote any of the four slots.
    EXPECT_EQ(texts(answer), (std::vector<std::wstring>(4, kKeep)));
}

}  // namespace
