// The open-handle natives on this process's own handles: open files listed with the names Wine gives
// them, every other kind of handle left out and never asked for its name, handle values past 65535,
// closing by value, and symbolic links of the object manager.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "handle_natives.h"
#include "natives_vm.h"
#include "owned_handles.h"
#include "stdout_capture.h"

using namespace testing_support;

namespace {

constexpr char kWin32Handle[] = "Win32Handle";
// The information class passed to NtQueryObject to ask for an object's name.
constexpr ULONG kObjectNameInformation = 1;

// The names list0 asked the system for, through ntdll's own query.
std::vector<std::wstring> queriedNames;

// Laid out like UNICODE_STRING: the lengths count bytes, and the text need not be terminated.
struct CountedName {
    USHORT length;
    USHORT maximumLength;
    wchar_t* buffer;
};

// ntdll's object query, recording each name asked for. The answer's text is followed by a letter
// instead of a terminator, as the system need not terminate it.
LONG NTAPI recordingObjectQuery(HANDLE object, ULONG informationClass, void* buffer, ULONG size, ULONG* needed) {
    using Query = LONG(NTAPI*)(HANDLE, ULONG, void*, ULONG, ULONG*);
    // Resolved once from ntdll's export, so the wrapper forwards to the real query every time.
    static const auto query =
        reinterpret_cast<Query>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryObject")));
    const LONG status = query(object, informationClass, buffer, size, needed);
    // Only successful name queries are recorded; every other class and any failure pass through
    // unchanged.
    if (status == 0 && informationClass == kObjectNameInformation) {
        auto* name = static_cast<CountedName*>(buffer);
        if (name->buffer) {
            // length counts bytes: a length of 20 gives a name of 10 characters.
            queriedNames.emplace_back(name->buffer, name->length / sizeof(wchar_t));
            const auto* end = reinterpret_cast<const unsigned char*>(name->buffer) + name->length;
            // The 'X' is written only when the character after the text still lies inside the
            // caller's buffer of size bytes. A native that reads up to a terminator then runs into
            // the 'X'.
            if (end + sizeof(wchar_t) <= static_cast<const unsigned char*>(buffer) + size)
                name->buffer[name->length / sizeof(wchar_t)] = L'X';
        }
    }
    return status;
}

struct ListedHandle {
    jint value;
    std::wstring name;
};

class HandleNatives : public NativesVm {
protected:
    // The base is set up first, then the previous test's names are cleared, and only then is the
    // recording query installed. TearDown removes it before the base is torn down.
    void SetUp() override {
        NativesVm::SetUp();
        queriedNames.clear();
        setObjectQueryForTesting(recordingObjectQuery);
    }
    void TearDown() override {
        setObjectQueryForTesting(nullptr);
        NativesVm::TearDown();
    }

    // list0's answer, read back; fails the test when it is not {int[], String[]} of one length.
    std::vector<ListedHandle> list() {
        std::vector<ListedHandle> listed;
        // list0 answers Object[] {int[] values, String[] names}; the checks below hold it to that
        // shape.
        const auto result = static_cast<jobjectArray>(callObject(kWin32Handle, "list0", "()[Ljava/lang/Object;", {}));
        if (!result) {
            ADD_FAILURE() << "list0 gave null";
            return listed;
        }
        EXPECT_EQ(env->GetArrayLength(result), 2);
        const auto values = static_cast<jintArray>(env->GetObjectArrayElement(result, 0));
        const jobject names = env->GetObjectArrayElement(result, 1);
        EXPECT_EQ(className(values), "[I");
        EXPECT_EQ(className(names), "[Ljava.lang.String;");
        const std::vector<std::wstring> nameTexts = texts(names);
        // Copied in one region call, skipped when the array is empty.
        std::vector<jint> valueArray(env->GetArrayLength(values));
        if (!valueArray.empty()) env->GetIntArrayRegion(values, 0, static_cast<jsize>(valueArray.size()), valueArray.data());
        EXPECT_EQ(valueArray.size(), nameTexts.size());
        // Pairs up to the shorter length, so a length mismatch already reported cannot index past
        // either vector.
        for (size_t i = 0; i < std::min(valueArray.size(), nameTexts.size()); ++i) listed.push_back({valueArray[i], nameTexts[i]});
        return listed;
    }

    bool close(jint value) { return callBoolean(kWin32Handle, "close0", "(I)Z", {intArg(value)}); }

    // Matches on the handle value cut to jint, as list0 reports it. It returns every match, so a
    // handle listed twice shows as a count of 2.
    static std::vector<ListedHandle> entriesOf(const std::vector<ListedHandle>& listed, HANDLE handle) {
        std::vector<ListedHandle> found;
        for (const ListedHandle& entry : listed)
            if (entry.value == static_cast<jint>(reinterpret_cast<LONG_PTR>(handle))) found.push_back(entry);
        return found;
    }
};

// The name Wine gives the file object of a path: the DOS device namespace, not a volume device.
std::wstring wineObjectName(const fs::path& path) { return L"\\??\\" + fs::absolute(path).wstring(); }

// OPEN_ALWAYS creates the file when absent. Sharing every access lets several opens of one file
// coexist.
OwnedHandle openFile(const fs::path& path, DWORD access) {
    return OwnedHandle(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// GetHandleInformation fails on a value that names no open handle.
bool isOpenHandle(HANDLE handle) {
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags);
}

TEST_F(HandleNatives, OpenFileIsListedOnceWithItsObjectNameAndClosedByItsValue) {
    const fs::path file = freshDir("handles_open_file") / "held open.txt";
    OwnedHandle held = openFile(file, GENERIC_READ);
    ASSERT_TRUE(held);

    const std::vector<ListedHandle> found = entriesOf(list(), held.get());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(narrow(found[0].name), narrow(wineObjectName(file)));

    EXPECT_TRUE(close(found[0].value));
    EXPECT_FALSE(isOpenHandle(held.get()));
    // Released so that OwnedHandle does not close the value again, since the value may already
    // belong to a new handle.
    held.release();  // closed by the native
    EXPECT_TRUE(entriesOf(list(), reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(found[0].value))).empty());
}

TEST_F(HandleNatives, OtherKindsAndPipesAreLeftOutWithoutAskingTheirNames) {
    const fs::path dir = freshDir("handles_other_kinds");
    // The process id in the tag keeps the named objects apart from other processes; queried names
    // are searched for it below.
    const std::wstring tag = L"tvk_handles_" + std::to_wstring(GetCurrentProcessId());
    OwnedHandle event(CreateEventW(nullptr, TRUE, FALSE, (tag + L"_event").c_str()));
    OwnedHandle section(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, (tag + L"_section").c_str()));
    OwnedKey key;
    ASSERT_EQ(createKey(key, HKEY_CURRENT_USER, (L"Software\\" + tag).c_str()), ERROR_SUCCESS);
    // Pipe ends of another access than the read-and-write one that is skipped anyway.
    const std::wstring pipeName = L"\\\\.\\pipe\\" + tag;
    // An inbound server with a write-only client: neither end has the read-and-write access.
    OwnedHandle pipeServer(CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr));
    ASSERT_TRUE(pipeServer);
    OwnedHandle pipeClient(CreateFileW(pipeName.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(pipeClient);
    // A file opened for reading and writing has exactly the access whose handles are never named.
    OwnedHandle readWrite = openFile(dir / "read write.txt", GENERIC_READ | GENERIC_WRITE);
    OwnedHandle readOnly = openFile(dir / "read only.txt", GENERIC_READ);
    ASSERT_TRUE(event && section && readWrite && readOnly);

    const std::vector<ListedHandle> listed = list();
    for (HANDLE left : {event.get(), section.get(), reinterpret_cast<HANDLE>(key.get()), pipeServer.get(), pipeClient.get(),
                        readWrite.get()})
        EXPECT_TRUE(entriesOf(listed, left).empty()) << left;
    EXPECT_EQ(entriesOf(listed, readOnly.get()).size(), 1u);

    // No handle that was left out may have been asked its name: none with the tag, no named pipe,
    // and not the read-write file.
    for (const std::wstring& name : queriedNames) {
        EXPECT_EQ(name.find(tag), std::wstring::npos) << narrow(name);
        EXPECT_EQ(name.find(L"\\Device\\NamedPipe"), std::wstring::npos) << narrow(name);
        EXPECT_NE(name, wineObjectName(dir / "read write.txt")) << "asked the name of a handle of the skipped access";
    }
    // The read-only file must have been asked its name through the recording query.
    EXPECT_NE(std::find(queriedNames.begin(), queriedNames.end(), wineObjectName(dir / "read only.txt")), queriedNames.end());
    RegDeleteKeyW(HKEY_CURRENT_USER, (L"Software\\" + tag).c_str());
}

TEST_F(HandleNatives, HandleValuesPast65535NameTheirOwnHandle) {
    // Enough handles that the next one's value no longer fits 16 bits.
    std::vector<OwnedHandle> fillers;
    HANDLE last = nullptr;
    // Handle values grow in steps of 4, so tens of thousands of events are made before one lies
    // past 0x1FFFF. The file opened next is then past 0xFFFF.
    while (reinterpret_cast<ULONG_PTR>(last) <= 0x1FFFF) {
        fillers.emplace_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        ASSERT_TRUE(fillers.back()) << fillers.size();
        last = fillers.back().get();
    }
    const fs::path file = freshDir("handles_high_values") / "past 65535.txt";
    OwnedHandle held = openFile(file, GENERIC_READ);
    ASSERT_GT(reinterpret_cast<ULONG_PTR>(held.get()), 0xFFFFu);

    const std::vector<ListedHandle> found = entriesOf(list(), held.get());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(narrow(found[0].name), narrow(wineObjectName(file)));
    EXPECT_TRUE(close(found[0].value));
    EXPECT_FALSE(isOpenHandle(held.get()));
    held.release();
    // Every filler stays open, so closing by value reached only the file's handle and no filler
    // sharing its low 16 bits.
    for (const OwnedHandle& filler : fillers) ASSERT_TRUE(isOpenHandle(filler.get()));
}

TEST_F(HandleNatives, ClosingAValueThatIsNoOpenHandleFails) {
    OwnedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // The value is taken before the event is closed, so afterwards it names no open handle.
    const jint closedValue = static_cast<jint>(reinterpret_cast<LONG_PTR>(event.get()));
    event.reset();
    EXPECT_FALSE(close(closedValue));
    EXPECT_FALSE(close(0x7FFFFFF0));
    EXPECT_FALSE(close(0));
}

struct LinkCase {
    const wchar_t* name;
    const char* printed;  // empty: nothing printed
    bool resolves;
};

TEST_F(HandleNatives, SymbolicLinksResolveToTheirTargets) {
    // The target that C: must resolve to, as QueryDosDeviceW reports it.
    wchar_t expected[MAX_PATH] = L"";
    ASSERT_GT(QueryDosDeviceW(L"C:", expected, MAX_PATH), 0u);
    const LinkCase cases[] = {
        {L"\\??\\C:", "", true},
        // Wine has no global DOS device directory.
        {L"\\GLOBAL??\\C:", "could not open link \\GLOBAL??\\C: 00000000C000003A\n", false},
        {L"\\Device", "could not open link \\Device 00000000C0000024\n", false},
        {L"\\??\\NoSuchDrive:", "could not open link \\??\\NoSuchDrive: 00000000C0000034\n", false},
    };
    // Each name gets its own capture, so a message is matched against the case that printed it; a
    // resolving link prints nothing.
    for (const LinkCase& c : cases) {
        StdoutCapture capture(freshDir("handles_links") / "stdout.txt");
        const jobject target = callObject(kWin32Handle, "getDeviceName0", "(Ljava/lang/String;)Ljava/lang/String;", {str(c.name)});
        EXPECT_EQ(capture.finish(), c.printed) << narrow(c.name);
        if (c.resolves)
            EXPECT_EQ(narrow(text(target)), narrow(expected)) << narrow(c.name);
        else
            EXPECT_EQ(target, nullptr) << narrow(c.name);
    }
    // A null name gives null and prints nothing.
    StdoutCapture capture(freshDir("handles_links") / "stdout.txt");
    EXPECT_EQ(callObject(kWin32Handle, "getDeviceName0", "(Ljava/lang/String;)Ljava/lang/String;", {nullArg()}), nullptr);
    EXPECT_EQ(capture.finish(), "");
}

}  // namespace
