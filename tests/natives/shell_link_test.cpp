// The shell natives without a display: shortcuts read back through the shell's own link object, the
// run-as flag, ANSI links, shell notifications, the COM pairing per thread, the task dialog's result
// mapping and flags, and the file dialog's inputs (type list, check-box states) at their edges.
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "allocation_counting.h"
#include "natives_vm.h"
#include "owned_handles.h"
#include "shell_binding.h"
#include "shell_link_natives.h"
#include "vista_file_chooser_natives.h"
#include "vista_task_dialog_natives.h"

using namespace testing_support;

namespace {

constexpr char kShellLink[] = "ShellLink";
constexpr char kCreateWideSignature[] =
    "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;ZLjava/lang/String;I)Z";
constexpr char kCreateSignature[] = "(Ljava/lang/String;[B[B[B[BZ[B)Z";
constexpr char kChangeNotifySignature[] = "([B[B)Z";
constexpr char kTaskDialogSignature[] =
    "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;IIILjava/lang/String;[Ljava/lang/String;I)I";

// What a saved link holds, read back through the shell's link object.
struct LinkFields {
    std::wstring target, directory, icon, arguments, description;
    int iconIndex = -1;
    int showCommand = -1;
    DWORD dataFlags = 0;
    bool operator==(const LinkFields&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LinkFields& f) {
    return out << "target=" << narrow(f.target) << " directory=" << narrow(f.directory) << " icon=" << narrow(f.icon)
               << "," << f.iconIndex << " arguments=" << narrow(f.arguments) << " description=" << narrow(f.description)
               << " show=" << f.showCommand << " flags=0x" << std::hex << f.dataFlags << std::dec;
}

// A DWORD of the link file's own header: the link flags at 0x14 (where SLDF_RUNAS_USER is stored), the
// show command at 0x3C.
DWORD headerValue(const fs::path& file, size_t offset);
constexpr size_t kHeaderLinkFlags = 0x14, kHeaderShowCommand = 0x3C;

LinkFields readLink(const fs::path& file) {
    LinkFields fields;
    IShellLinkW* made = nullptr;
    EXPECT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&made)));
    OwnedCom<IShellLinkW> link(made);
    if (!link) return fields;
    IPersistFile* madeFile = nullptr;
    EXPECT_HRESULT_SUCCEEDED(link.get()->QueryInterface(IID_PPV_ARGS(&madeFile)));
    OwnedCom<IPersistFile> persist(madeFile);
    EXPECT_HRESULT_SUCCEEDED(persist.get()->Load(file.c_str(), STGM_READ));
    wchar_t text[MAX_PATH * 2] = L"";
    link.get()->GetPath(text, MAX_PATH * 2, nullptr, SLGP_RAWPATH);
    fields.target = text;
    text[0] = 0;
    link.get()->GetWorkingDirectory(text, MAX_PATH * 2);
    fields.directory = text;
    text[0] = 0;
    link.get()->GetIconLocation(text, MAX_PATH * 2, &fields.iconIndex);
    fields.icon = text;
    text[0] = 0;
    link.get()->GetArguments(text, MAX_PATH * 2);
    fields.arguments = text;
    text[0] = 0;
    link.get()->GetDescription(text, MAX_PATH * 2);
    fields.description = text;
    // Wine's link object does not give the stored show command back: it is read from the file.
    fields.showCommand = int(headerValue(file, kHeaderShowCommand));
    IShellLinkDataList* madeData = nullptr;
    if (SUCCEEDED(link.get()->QueryInterface(IID_PPV_ARGS(&madeData)))) {
        OwnedCom<IShellLinkDataList> data(madeData);
        data.get()->GetFlags(&fields.dataFlags);
    }
    return fields;
}

// The data flags the native read from the link and wrote back, seen just before its save.
DWORD flagsRead = 0, flagsWritten = 0;
int savesSeen = 0;
void recordFlagsAtSave(DWORD read, DWORD written) {
    ++savesSeen;
    flagsRead = read;
    flagsWritten = written;
}

// A DWORD of the link file's own header.
DWORD headerValue(const fs::path& file, size_t offset) {
    const std::string bytes = readFile(file);
    if (bytes.size() < offset + sizeof(DWORD)) return 0;
    DWORD value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

class ShellNatives : public NativesVm {
protected:
    void SetUp() override {
        NativesVm::SetUp();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        dir = freshDir(std::string("shell_natives_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        wchar_t windows[MAX_PATH] = L"";
        GetWindowsDirectoryW(windows, MAX_PATH);
        windowsDir = windows;
        notepad = windowsDir + L"\\notepad.exe";
    }
    void TearDown() override {
        setLinkSaveObserverForTesting(nullptr);
        setShellChangeNotifyForTesting(nullptr);
        CoUninitialize();
        NativesVm::TearDown();
    }

    jboolean createWide(const fs::path& link, const wchar_t* target, const wchar_t* directory, const wchar_t* icon,
                        const wchar_t* arguments, bool runAs, const wchar_t* description, int show) {
        auto optional = [&](const wchar_t* text) { return text ? str(text) : nullArg(); };
        return callBoolean(kShellLink, "createWide0", kCreateWideSignature,
                           {str(link.wstring()), optional(target), optional(directory), optional(icon),
                            optional(arguments), boolArg(runAs), optional(description), intArg(show)});
    }

    // create0 is not in the registration table: bound here as the VM's own symbol look-up would.
    void bindCreate0() {
        jclass cls = env->FindClass((std::string(kWin32Package) + kShellLink).c_str());
        ASSERT_NE(cls, nullptr);
        JNINativeMethod method{const_cast<char*>("create0"), const_cast<char*>(kCreateSignature),
                               reinterpret_cast<void*>(&Java_com_tarvelink_runtime_installer_platform_win32_ShellLink_create0)};
        ASSERT_EQ(env->RegisterNatives(cls, &method, 1), JNI_OK);
    }

    fs::path dir;
    std::wstring windowsDir, notepad;
};

// Every field round-trips; null optional fields stay empty; a null working directory passes none.
TEST_F(ShellNatives, CreateWideWritesEachFieldAndLeavesNullOnesEmpty) {
    struct Case {
        const char* name;
        const wchar_t *directory, *icon, *arguments, *description;
        int show;
    };
    const std::wstring system32 = windowsDir + L"\\system32";
    const Case cases[] = {
        {"every field", windowsDir.c_str(), notepad.c_str(), L"/p \"a file.txt\"", L"Edits text \x263A", SW_SHOWMINNOACTIVE},
        {"null icon, arguments, description", system32.c_str(), nullptr, nullptr, nullptr, SW_SHOWMAXIMIZED},
        {"null working directory", nullptr, notepad.c_str(), L"-x", L"No folder", SW_SHOWNORMAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path link = dir / (std::string(c.name) + ".lnk");
        ASSERT_TRUE(createWide(link, notepad.c_str(), c.directory, c.icon, c.arguments, false, c.description, c.show));
        LinkFields expected{notepad, c.directory ? c.directory : L"", c.icon ? c.icon : L"",
                            c.arguments ? c.arguments : L"", c.description ? c.description : L"",
                            c.icon ? 0 : 0, c.show, 0};
        LinkFields got = readLink(link);
        expected.dataFlags = got.dataFlags & ~DWORD(SLDF_RUNAS_USER);  // the shell's own flags aside
        EXPECT_EQ(got, expected);
        EXPECT_EQ(got.dataFlags & SLDF_RUNAS_USER, 0u);
    }
}

// A link that cannot be made saves nothing: no target, no file name, a folder that does not exist.
TEST_F(ShellNatives, CreateWideFailsWithoutTargetOrPlace) {
    EXPECT_FALSE(createWide(dir / "no target.lnk", nullptr, windowsDir.c_str(), nullptr, nullptr, false, nullptr, 1));
    EXPECT_FALSE(fs::exists(dir / "no target.lnk"));
    EXPECT_FALSE(callBoolean(kShellLink, "createWide0", kCreateWideSignature,
                             {nullArg(), str(notepad), nullArg(), nullArg(), nullArg(), boolArg(false), nullArg(), intArg(1)}));
    EXPECT_FALSE(createWide(dir / "missing" / "x.lnk", notepad.c_str(), nullptr, nullptr, nullptr, false, nullptr, 1));
}

// The run-as flag reaches the link object before its save. Wine takes the flag but writes no data
// flags into the file, so the file is only reported here, not required to hold it.
TEST_F(ShellNatives, RunAsAdministratorSetsTheLinksRunAsFlagBeforeTheSave) {
    setLinkSaveObserverForTesting(recordFlagsAtSave);
    for (bool runAs : {true, false}) {
        SCOPED_TRACE(runAs ? "run as administrator" : "plain");
        flagsRead = flagsWritten = 0;
        savesSeen = 0;
        const fs::path link = dir / (runAs ? "admin.lnk" : "plain.lnk");
        ASSERT_TRUE(createWide(link, notepad.c_str(), windowsDir.c_str(), nullptr, nullptr, runAs, nullptr, SW_SHOWNORMAL));
        EXPECT_EQ(savesSeen, 1);
        if (runAs) {
            // The flags the link had, with the run-as flag added; nothing else changed.
            EXPECT_EQ(flagsRead & SLDF_RUNAS_USER, 0u);
            EXPECT_EQ(flagsWritten, flagsRead | SLDF_RUNAS_USER);
        } else {
            EXPECT_EQ(flagsWritten, 0u) << "a plain link's flags are left alone";
        }
        std::cout << (runAs ? "run-as" : "plain") << " link: flags read 0x" << std::hex << flagsRead << ", written 0x"
                  << flagsWritten << ", in the file's header 0x" << headerValue(link, kHeaderLinkFlags)
                  << ", read back 0x" << readLink(link).dataFlags << std::dec << "\n";
    }
}

// Each path of the link natives, saved or not, many times over: the link object ends with the
// program's own reference as its last (every interface the natives asked for was released), and no
// string copy or COM task memory (the link's item ids among it) is left behind.
TEST_F(ShellNatives, LinkNativesReleaseWhatTheyObtainOnEveryPath) {
    bindCreate0();
    const std::string target = narrow(notepad), directory = narrow(windowsDir);
    const std::wstring item = (dir / "new.lnk").wstring() + L'\0', folder = dir.wstring() + L'\0';
    const std::string itemBytes(reinterpret_cast<const char*>(item.data()), item.size() * sizeof(wchar_t));
    const std::string folderBytes(reinterpret_cast<const char*>(folder.data()), folder.size() * sizeof(wchar_t));
    auto everyPath = [&] {
        unsigned long left = 0;
        auto checked = [&](const char* path, auto call) {
            holdCreatedObjects();
            call();
            const unsigned long leftHere = releaseHeldObjects();
            EXPECT_EQ(leftHere, 0u) << path << ": references the native left on its link object";
            left += leftHere;
        };
        checked("every field", [&] { createWide(dir / "every.lnk", notepad.c_str(), windowsDir.c_str(), notepad.c_str(), L"-a", false, L"Text", 1); });
        checked("run as administrator", [&] { createWide(dir / "admin.lnk", notepad.c_str(), windowsDir.c_str(), nullptr, nullptr, true, nullptr, 1); });
        checked("null working directory", [&] { createWide(dir / "nodir.lnk", notepad.c_str(), nullptr, nullptr, nullptr, false, nullptr, 1); });
        checked("save fails", [&] { createWide(dir / "missing" / "x.lnk", notepad.c_str(), nullptr, nullptr, nullptr, true, nullptr, 1); });
        checked("null target", [&] { createWide(dir / "none.lnk", nullptr, windowsDir.c_str(), nullptr, nullptr, false, nullptr, 1); });
        checked("ANSI, run as administrator", [&] {
            callBoolean(kShellLink, "create0", kCreateSignature,
                        {str((dir / "ansi.lnk").wstring()), bytes(target + '\0'), bytes(directory), bytes(target),
                         bytes("-b"), boolArg(true), bytes("Caf\xE9")});
        });
        checked("ANSI, save fails", [&] {
            callBoolean(kShellLink, "create0", kCreateSignature,
                        {str((dir / "missing" / "y.lnk").wstring()), bytes(target), bytes(directory), nullArg(),
                         nullArg(), boolArg(false), nullArg()});
        });
        checked("ANSI, null directory", [&] {
            callBoolean(kShellLink, "create0", kCreateSignature,
                        {str((dir / "z.lnk").wstring()), bytes(target), nullArg(), nullArg(), nullArg(), boolArg(false), nullArg()});
        });
        callBoolean(kShellLink, "changeNotify0", kChangeNotifySignature, {bytes(itemBytes), bytes(folderBytes)});
        return left;
    };
    everyPath();  // the shell's own one-time state is made once
    const RoundLeftovers left = leftoversOfRounds(20, everyPath);
    ASSERT_TRUE(left.spyRegistered);
    EXPECT_EQ(left.operatorNewBlocks, 0) << "string copies left behind";
    EXPECT_EQ(left.taskMemoryBlocks, 0) << "COM task memory left behind";
}

// create0: texts in the ANSI code page (1252 here) with a character outside ASCII, arrays with and
// without their final zero byte; a null target or working directory saves nothing.
TEST_F(ShellNatives, Create0WritesAnsiTextsAndNeverReadsPastAnArray) {
    ASSERT_EQ(GetACP(), 1252u);
    bindCreate0();
    const std::string target = narrow(notepad), directory = narrow(windowsDir);
    struct Case {
        const char* name;
        bool terminated;
    };
    for (const Case& c : {Case{"terminated", true}, Case{"unterminated", false}}) {
        SCOPED_TRACE(c.name);
        auto text = [&](const std::string& t) {
            // An array without its zero byte, in a heap block that held other bytes just before.
            auto scratch = std::make_unique<char[]>(t.size());
            std::memset(scratch.get(), 'Z', t.size());
            scratch.reset();
            return bytes(c.terminated ? t + '\0' : t);
        };
        const fs::path link = dir / (std::string(c.name) + ".lnk");
        ASSERT_TRUE(callBoolean(kShellLink, "create0", kCreateSignature,
                                {str(link.wstring()), text(target), text(directory), text(target),
                                 text("--caf\xE9"), boolArg(false), text("Caf\xE9 au lait")}));
        LinkFields got = readLink(link);
        EXPECT_EQ(got.target, notepad);
        EXPECT_EQ(got.directory, windowsDir);
        EXPECT_EQ(got.icon, notepad);
        EXPECT_EQ(got.iconIndex, 0);
        EXPECT_EQ(got.arguments, L"--caf\u00E9");
        EXPECT_EQ(got.description, L"Caf\u00E9 au lait");
    }
    const fs::path noTarget = dir / "no target.lnk", noDirectory = dir / "no directory.lnk";
    EXPECT_FALSE(callBoolean(kShellLink, "create0", kCreateSignature,
                             {str(noTarget.wstring()), nullArg(), bytes(directory + '\0'), nullArg(), nullArg(),
                              boolArg(false), nullArg()}));
    EXPECT_FALSE(callBoolean(kShellLink, "create0", kCreateSignature,
                             {str(noDirectory.wstring()), bytes(target + '\0'), nullArg(), nullArg(), nullArg(),
                              boolArg(false), nullArg()}));
    EXPECT_FALSE(fs::exists(noTarget));
    EXPECT_FALSE(fs::exists(noDirectory));
    // Null optional fields stay empty, and the run-as flag is set as for createWide0.
    setLinkSaveObserverForTesting(recordFlagsAtSave);
    flagsRead = flagsWritten = 0;
    const fs::path admin = dir / "admin.lnk";
    ASSERT_TRUE(callBoolean(kShellLink, "create0", kCreateSignature,
                            {str(admin.wstring()), bytes(target + '\0'), bytes(directory + '\0'), nullArg(), nullArg(),
                             boolArg(true), nullArg()}));
    EXPECT_EQ(flagsWritten, flagsRead | SLDF_RUNAS_USER);
    LinkFields got = readLink(admin);
    EXPECT_EQ(got.icon + got.arguments + got.description, L"");
}

// What SHChangeNotify received from the natives.
struct Notification {
    LONG event;
    UINT flags;
    std::wstring item;
    bool operator==(const Notification&) const = default;
};
std::vector<Notification> notifications;
void WINAPI recordNotification(LONG event, UINT flags, const void* item1, const void*) {
    notifications.push_back({event, flags, item1 ? static_cast<const wchar_t*>(item1) : L"(null)"});
}

std::string utf16Bytes(const std::wstring& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// The two notifications with their texts, from arrays with or without their zero character and of odd length.
TEST_F(ShellNatives, ChangeNotifyNotifiesCreationAndFolderUpdateFromTerminatedCopies) {
    setShellChangeNotifyForTesting(recordNotification);
    const std::wstring item = L"C:\\Users\\Public\\Desktop\\Caf\u00E9.lnk", folder = L"C:\\Users\\Public\\Desktop";
    struct Case {
        const char* name;
        std::string itemBytes, folderBytes;
    };
    const Case cases[] = {
        {"terminated", utf16Bytes(item + L'\0'), utf16Bytes(folder + L'\0')},
        {"unterminated", utf16Bytes(item), utf16Bytes(folder)},
        {"odd length", utf16Bytes(item) + 'Z', utf16Bytes(folder) + 'Z'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notifications.clear();
        auto array = [&](const std::string& data) {
            auto scratch = std::make_unique<char[]>(data.size());
            std::memset(scratch.get(), 'Z', data.size());
            scratch.reset();
            return bytes(data);
        };
        EXPECT_TRUE(callBoolean(kShellLink, "changeNotify0", kChangeNotifySignature, {array(c.itemBytes), array(c.folderBytes)}));
        EXPECT_EQ(notifications, (std::vector<Notification>{{SHCNE_CREATE, SHCNF_PATHW, item},
                                                            {SHCNE_UPDATEDIR, SHCNF_PATHW | SHCNF_FLUSH, folder}}));
    }
    // The result is true even when there is nothing to notify about.
    notifications.clear();
    EXPECT_TRUE(callBoolean(kShellLink, "changeNotify0", kChangeNotifySignature, {nullArg(), nullArg()}));
    EXPECT_EQ(notifications.size(), 2u);
}

// The COM state of the calling thread: its apartment type, or "none".
std::string apartment() {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    if (FAILED(CoGetApartmentType(&type, &qualifier))) return "none";
    return type == APTTYPE_MTA ? "MTA" : type == APTTYPE_STA || type == APTTYPE_MAINSTA ? "STA" : "other";
}

// Runs `body` on a thread of its own and waits for it.
void onThread(const std::function<void()>& body) { std::thread(body).join(); }

bool initialize() { return Java_com_tarvelink_runtime_installer_platform_win32_ShellLink_initialize0(nullptr, nullptr); }
bool uninitialize() { return Java_com_tarvelink_runtime_installer_platform_win32_ShellLink_uninitialize(nullptr, nullptr); }

// uninitialize undoes only initialisations of initialize0 that succeeded on the calling thread.
TEST_F(ShellNatives, UninitializeUndoesOnlyThisThreadsOwnInitialisations) {
    // Through the VM on this thread: the pairs balance, an extra call answers true and changes nothing.
    EXPECT_TRUE(callBoolean(kShellLink, "initialize0", "()Z", {}));
    EXPECT_TRUE(callBoolean(kShellLink, "uninitialize", "()Z", {}));
    EXPECT_TRUE(callBoolean(kShellLink, "uninitialize", "()Z", {}));
    EXPECT_EQ(apartment(), "STA");  // the fixture's own initialisation stays

    struct Step {
        const char* name;
        std::function<std::string()> run;  // the apartment left at the end
        std::string expected;
    };
    const Step steps[] = {
        {"unmatched call on a thread in the multithreaded apartment",
         [] {
             EXPECT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
             EXPECT_TRUE(uninitialize());
             std::string left = apartment();
             CoUninitialize();
             return left;
         },
         "MTA"},
        {"initialisation refused for the other apartment mode, then undone",
         [] {
             EXPECT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
             EXPECT_TRUE(initialize());
             EXPECT_TRUE(uninitialize());
             std::string left = apartment();
             CoUninitialize();
             return left;
         },
         "MTA"},
        {"two pairs and an extra call",
         [] {
             EXPECT_TRUE(initialize());
             EXPECT_TRUE(initialize());
             EXPECT_TRUE(uninitialize());
             std::string middle = apartment();
             EXPECT_TRUE(uninitialize());
             EXPECT_TRUE(uninitialize());
             return middle + "," + apartment();
         },
         "STA,none"},
        {"another thread's call leaves this thread's initialisation to this thread",
         [] {
             EXPECT_TRUE(initialize());
             onThread([] { EXPECT_TRUE(uninitialize()); });
             std::string middle = apartment();
             EXPECT_TRUE(uninitialize());
             return middle + "," + apartment();
         },
         "STA,none"},
    };
    for (const Step& step : steps) {
        std::string left;
        onThread([&] { left = step.run(); });
        EXPECT_EQ(left, step.expected) << step.name;
    }
}

// The result of show0 for each way the dialog can end.
TEST_F(ShellNatives, TaskDialogResultFromButtonAndVerificationBox) {
    struct Case {
        int button;
        BOOL checked;
        jint result;
    };
    const Case cases[] = {
        {101, FALSE, 1},    {102, FALSE, 2},     {103, FALSE, 3},    {102, TRUE, -2},   {101, TRUE, -1},
        {IDCANCEL, FALSE, 1000}, {IDCANCEL, TRUE, -1000}, {IDOK, FALSE, 1000}, {100, FALSE, 1000}, {0, FALSE, 1000},
        {0, TRUE, -1000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(taskDialogResult(c.button, c.checked), c.result) << c.button << " " << c.checked;
    }
    // Without an owner the dialog is not placed relative to one.
    EXPECT_EQ(taskDialogFlags(TDF_ALLOW_DIALOG_CANCELLATION, nullptr),
              DWORD(TDF_ALLOW_DIALOG_CANCELLATION | TDF_USE_HICON_MAIN | TDF_CALLBACK_TIMER));
}

// A start quiet by its switches leaves the common controls out; the task dialog loads them itself
// instead of giving 0 (here, without a display, it cannot be shown and reads as no button chosen).
TEST_F(ShellNatives, TaskDialogLoadsTheCommonControlsItNeeds) {
    ASSERT_EQ(GetModuleHandleW(L"comctl32.dll"), nullptr) << "this test program must not load the common controls";
    EXPECT_EQ(callInt("VistaTaskDialog", "show0", kTaskDialogSignature,
                      {longArg(0), str(L"Title"), str(L"Instruction"), str(L"Content"), intArg(0), intArg(0), intArg(0),
                       nullArg(), strings({L"One", L"Two"}), intArg(0)}),
              1000);
    EXPECT_NE(GetModuleHandleW(L"comctl32.dll"), nullptr);
}

// The file dialog's type list: names without a pattern at their index are left out.
TEST_F(ShellNatives, FileTypesLeaveOutNamesWithoutPattern) {
    struct Case {
        const char* name;
        jvalue names, patterns;
        std::vector<std::wstring> expected;  // name=pattern each
    };
    const Case cases[] = {
        {"patterns for all", strings({L"Text", L"All"}), strings({L"*.txt", L"*.*"}), {L"Text=*.txt", L"All=*.*"}},
        {"fewer patterns", strings({L"Text", L"Images", L"All"}), strings({L"*.txt;*.log"}), {L"Text=*.txt;*.log"}},
        {"null pattern and null name", strings({L"Text", L"Images", nullptr}), strings({nullptr, L"*.png", L"*.*"}),
         {L"Images=*.png"}},
        {"no patterns", strings({L"Text"}), nullArg(), {}},
        {"no names", nullArg(), strings({L"*.txt"}), {}},
    };
    for (const Case& c : cases) {
        std::vector<std::wstring> got;
        for (const FileTypeEntry& type : collectFileTypes(env, static_cast<jobjectArray>(c.names.l),
                                                          static_cast<jobjectArray>(c.patterns.l)))
            got.push_back(type.name + L"=" + type.pattern);
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_FALSE(env->ExceptionCheck()) << c.name;
    }
}

// Check-box states: a null or shorter array reads missing states as clear and is never written past its end.
TEST_F(ShellNatives, CheckBoxStatesStayInsideTheirArray) {
    auto booleans = [&](std::vector<jboolean> values) {
        jbooleanArray array = env->NewBooleanArray(jsize(values.size()));
        env->SetBooleanArrayRegion(array, 0, jsize(values.size()), values.data());
        return array;
    };
    auto contents = [&](jbooleanArray array) {
        std::vector<jboolean> values(size_t(env->GetArrayLength(array)));
        env->GetBooleanArrayRegion(array, 0, jsize(values.size()), values.data());
        return values;
    };
    struct Case {
        const char* name;
        std::vector<jboolean> passed;
        bool nullArray;
        std::vector<jboolean> read, afterWrite;  // three labels; all checked by the user
    };
    const Case cases[] = {
        {"as long as the labels", {1, 0, 1}, false, {1, 0, 1}, {1, 1, 1}},
        {"shorter", {1}, false, {1, 0, 0}, {1}},
        {"empty", {}, false, {0, 0, 0}, {}},
        {"longer", {0, 1, 0, 1}, false, {0, 1, 0}, {1, 1, 1, 1}},
        {"null", {}, true, {0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        jbooleanArray array = c.nullArray ? nullptr : booleans(c.passed);
        EXPECT_EQ(readCheckBoxStates(env, array, 3), c.read);
        writeCheckBoxStates(env, array, {1, 1, 1});
        ASSERT_FALSE(env->ExceptionCheck());
        if (array) {
            EXPECT_EQ(contents(array), c.afterWrite);
        }
    }
}

}  // namespace
