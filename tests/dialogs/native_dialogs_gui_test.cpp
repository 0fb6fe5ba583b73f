// The file and task dialog natives on a display: gui_test.sh runs this program (with the installer's
// manifest: common controls 6) in a prefix of its own on a virtual display. Each native is called
// through the stand-in VM on this thread, which the modal dialog then holds; a user thread finds the
// dialog, reads its controls and answers it with xdotool's keys and clicks. Screenshots go to the
// folder named by TVK_ARTEFACTS.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "allocation_counting.h"
#include "gui_driving.h"
#include "natives_vm.h"
#include "vista_task_dialog_natives.h"

using namespace testing_support;

namespace {

constexpr char kFileChooser[] = "VistaFileChooser";
constexpr char kDisplaySignature[] =
    "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;IIZLjava/lang/String;"
    "[Ljava/lang/String;[Ljava/lang/String;I[Ljava/lang/String;[Z)[Ljava/lang/String;";
constexpr char kTaskDialog[] = "VistaTaskDialog";
constexpr char kShowSignature[] =
    "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;IIILjava/lang/String;[Ljava/lang/String;I)I";
constexpr wchar_t kDialogClass[] = L"#32770";

// The child control of `dialog` whose text is `text` (null when there is none).
HWND childWithText(HWND dialog, const std::wstring& text) {
    struct Search {
        std::wstring text;
        HWND found = nullptr;
    } search{text};
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM parameter) -> BOOL {
            auto* s = reinterpret_cast<Search*>(parameter);
            if (textOf(child) != s->text || !IsWindowVisible(child)) return TRUE;
            s->found = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The selected entry of the dialog's file type list.
int selectedFileType(HWND dialog) {
    HWND combo = nullptr;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM parameter) -> BOOL {
            if (classOf(child) != L"ComboBox") return TRUE;
            *reinterpret_cast<HWND*>(parameter) = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&combo));
    DWORD_PTR selected = DWORD_PTR(-1);
    if (combo) SendMessageTimeoutW(combo, CB_GETCURSEL, 0, 0, SMTO_ABORTIFHUNG, 5000, &selected);
    return int(LONG_PTR(selected));
}

class NativeDialogs : public NativesVm {
protected:
    void SetUp() override {
        NativesVm::SetUp();
        // The common controls of the manifest's version, as a Java runtime's window toolkit loads them.
        commonControls = LoadLibraryW(L"comctl32.dll");
        ASSERT_NE(commonControls, nullptr);
        callObject(kFileChooser, "initialize0", "()V", {});
        dir = freshDir(std::string("native_dialogs_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"tvk native dialogs owner";
        windowClass.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
        RegisterClassW(&windowClass);
        owner = CreateWindowExW(0, windowClass.lpszClassName, L"Owner window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 560,
                                300, 360, 240, nullptr, nullptr, windowClass.hInstance, nullptr);
        ASSERT_NE(owner, nullptr);
        pumpMessages();
    }
    void TearDown() override {
        if (owner) DestroyWindow(owner);
        CoUninitialize();
        NativesVm::TearDown();
    }

    // Calls the native on this thread while `user` acts on its dialog from a thread of its own. A dialog
    // that the user's answer did not end is ended by its commands, so one fault does not hold the run.
    jvalue withUser(const std::function<void()>& user, const std::function<jvalue()>& call) {
        std::atomic<bool> returned = false, forced = false;
        std::thread acting([&] {
            user();
            for (int wait = 0; wait < 150 && !returned; ++wait) Sleep(100);
            for (WPARAM command : {WPARAM(IDCANCEL), WPARAM(IDOK), WPARAM(kFirstTaskDialogButton)}) {
                if (returned) break;
                forced = true;
                EnumThreadWindows(dialogThread, [](HWND w, LPARAM c) -> BOOL { PostMessageW(w, WM_COMMAND, WPARAM(c), 0); return TRUE; }, LPARAM(command));
                for (int wait = 0; wait < 30 && !returned; ++wait) Sleep(100);
            }
        });
        jvalue result = call();
        returned = true;
        acting.join();
        EXPECT_FALSE(forced) << "the dialog did not end on the user's answer";
        return result;
    }
    const DWORD dialogThread = GetCurrentThreadId();

    struct FileRequest {
        bool save = false;
        std::wstring title = L"Native file dialog";
        jint optionsToSet = 0;
        const wchar_t* defaultExtension = nullptr;
        std::vector<const wchar_t*> typeNames, typePatterns;
        jint typeIndex = -1;
        std::vector<const wchar_t*> labels;
        jbooleanArray states = nullptr;
    };
    jobject displayDialog(const FileRequest& r) {
        auto optionalStrings = [&](const std::vector<const wchar_t*>& texts) { return texts.empty() ? nullArg() : strings(texts); };
        jvalue states{};
        states.l = r.states;
        jvalue extension = r.defaultExtension ? str(r.defaultExtension) : nullArg();
        return callObject(kFileChooser, "displayDialog0", kDisplaySignature,
                          {longArg(jlong(intptr_t(owner))), str(r.title), nullArg(), str(dir.wstring()), nullArg(),
                           intArg(r.optionsToSet), intArg(0), boolArg(r.save), extension, optionalStrings(r.typeNames),
                           optionalStrings(r.typePatterns), intArg(r.typeIndex), optionalStrings(r.labels), states});
    }
    jbooleanArray booleans(std::vector<jboolean> values) {
        jbooleanArray array = env->NewBooleanArray(jsize(values.size()));
        env->SetBooleanArrayRegion(array, 0, jsize(values.size()), values.data());
        return array;
    }
    std::vector<jboolean> contents(jbooleanArray array) {
        std::vector<jboolean> values(size_t(env->GetArrayLength(array)));
        env->GetBooleanArrayRegion(array, 0, jsize(values.size()), values.data());
        return values;
    }

    jint showTaskDialog(const wchar_t* title, jint flags, const wchar_t* verification,
                        const std::vector<const wchar_t*>& buttons, bool nullButtons = false) {
        return callInt(kTaskDialog, "show0", kShowSignature,
                       {longArg(jlong(intptr_t(owner))), str(title), str(L"Main instruction"),
                        str(L"The content of the task dialog."), intArg(flags),
                        intArg(jint(intptr_t(IDI_INFORMATION))), intArg(0),
                        verification ? str(verification) : nullArg(), nullButtons ? nullArg() : strings(buttons),
                        intArg(0)});
    }

    HMODULE commonControls = nullptr;
    HWND owner = nullptr;
    fs::path dir;
};

// Open: a typed file name comes back as its path; one check box stands without a group.
TEST_F(NativeDialogs, OpenDialogReturnsTheTypedFile) {
    writeFile(dir / "chosen.txt", "x");
    bool grouped = true, boxShown = false;
    FileRequest request;
    request.title = L"Open one file";
    request.labels = {L"Read only"};
    request.states = booleans({JNI_FALSE});
    jobject result = withUser(
                         [&] {
                             HWND dialog = waitForWindow(kDialogClass, request.title);
                             if (!dialog) return;
                             Sleep(500);
                             boxShown = childWithText(dialog, L"Read only") != nullptr;
                             grouped = childWithText(dialog, L"Options:") != nullptr;
                             screenshot("file-open-one-checkbox");
                             typeText(dialog, "chosen.txt");
                             pressKeys(dialog, "Return");
                         },
                         [&] {
                             jvalue v{};
                             v.l = displayDialog(request);
                             return v;
                         })
                         .l;
    EXPECT_EQ(texts(result), std::vector<std::wstring>{(dir / "chosen.txt").wstring()});
    EXPECT_TRUE(boxShown);
    EXPECT_FALSE(grouped) << "one check box needs no group";
}

// Open with multiple selection: two quoted names give both paths.
TEST_F(NativeDialogs, OpenDialogWithMultipleSelection) {
    writeFile(dir / "a.txt", "a");
    writeFile(dir / "b.txt", "b");
    FileRequest request;
    request.title = L"Open several files";
    request.optionsToSet = FOS_ALLOWMULTISELECT;
    jobject result = withUser(
                         [&] {
                             HWND dialog = waitForWindow(kDialogClass, request.title);
                             if (!dialog) return;
                             Sleep(500);
                             typeText(dialog, "\"a.txt\" \"b.txt\"");
                             pressKeys(dialog, "Return");
                         },
                         [&] {
                             jvalue v{};
                             v.l = displayDialog(request);
                             return v;
                         })
                         .l;
    std::vector<std::wstring> got = texts(result);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::wstring>{(dir / "a.txt").wstring(), (dir / "b.txt").wstring()}));
}

// Save: the default extension is added; the check box the user checked comes back checked.
TEST_F(NativeDialogs, SaveDialogAddsTheDefaultExtensionAndReadsTheCheckBoxBack) {
    FileRequest request;
    request.save = true;
    request.title = L"Save a report";
    request.defaultExtension = L"txt";
    request.typeNames = {L"Text files"};
    request.typePatterns = {L"*.txt"};
    request.labels = {L"Open afterwards"};
    request.states = booleans({JNI_FALSE});
    jobject result = withUser(
                         [&] {
                             HWND dialog = waitForWindow(kDialogClass, request.title);
                             if (!dialog) return;
                             Sleep(500);
                             typeText(dialog, "report");
                             if (HWND box = childWithText(dialog, L"Open afterwards")) clickOn(box);
                             Sleep(300);
                             pressKeys(dialog, "Return");
                         },
                         [&] {
                             jvalue v{};
                             v.l = displayDialog(request);
                             return v;
                         })
                         .l;
    EXPECT_EQ(texts(result), std::vector<std::wstring>{(dir / "report.txt").wstring()});
    EXPECT_EQ(contents(request.states), std::vector<jboolean>{JNI_TRUE});
}

// Escape: null, and the states stay as passed although the user changed a box; two boxes share the
// group "Options:".
TEST_F(NativeDialogs, EscapeGivesNullAndLeavesTheCheckBoxStates) {
    bool grouped = false, firstShown = false;
    FileRequest request;
    request.title = L"Cancel me";
    request.labels = {L"First option", L"Second option"};
    request.states = booleans({JNI_TRUE, JNI_FALSE});
    jobject result = withUser(
                         [&] {
                             HWND dialog = waitForWindow(kDialogClass, request.title);
                             if (!dialog) return;
                             Sleep(500);
                             grouped = childWithText(dialog, L"Options:") != nullptr;
                             firstShown = childWithText(dialog, L"First option") != nullptr;
                             screenshot("file-open-two-checkboxes-in-group");
                             if (HWND box = childWithText(dialog, L"Second option")) clickOn(box);
                             Sleep(300);
                             pressKeys(dialog, "Escape");
                         },
                         [&] {
                             jvalue v{};
                             v.l = displayDialog(request);
                             return v;
                         })
                         .l;
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(grouped);
    EXPECT_TRUE(firstShown);
    EXPECT_EQ(contents(request.states), (std::vector<jboolean>{JNI_TRUE, JNI_FALSE}));
}

// Each way a file dialog ends, many times over: a file chosen in the open and in the save dialog, and
// Escape. The dialog object ends with this program's reference as its last (every interface the
// native asked for was released), and no string copy is left, nor COM task memory: the chosen item's
// path text, and the shell items and item arrays, whose item ids are task memory too.
TEST_F(NativeDialogs, FileDialogsReleaseWhatTheyObtainOnEveryPath) {
    writeFile(dir / "chosen.txt", "x");
    struct Path {
        const char* name;
        bool save;
        std::vector<const wchar_t*> labels;
        const char* typed;  // or null: Escape
        size_t chosen;
    };
    const Path paths[] = {
        {"open, a file chosen", false, {L"Read only"}, "chosen.txt", 1},
        {"save, a file chosen", true, {L"Open afterwards"}, "report", 1},
        {"open, Escape", false, {L"First option", L"Second option"}, nullptr, 0},
    };
    constexpr int kRounds = 10;
    // Registered once for every path: blocks that one path left would keep a revoked spy registered,
    // and the paths after it could not be measured.
    static CountingMallocSpy spy;
    spy.live = 0;
    ASSERT_EQ(CoRegisterMallocSpy(&spy), S_OK);
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        FileRequest request;
        request.save = path.save;
        request.title = L"Released: " + std::wstring(path.name, path.name + std::strlen(path.name));
        request.defaultExtension = path.save ? L"txt" : nullptr;
        request.typeNames = {L"Text files", L"All files"};
        request.typePatterns = {L"*.txt", L"*.*"};
        request.typeIndex = path.save ? 0 : 1;
        request.labels = path.labels;
        // One round; the references the native left on its dialog object.
        auto round = [&] {
            request.states = booleans(std::vector<jboolean>(path.labels.size(), JNI_TRUE));
            holdCreatedObjects();
            jobject result = withUser(
                                 [&] {
                                     HWND dialog = waitForWindow(kDialogClass, request.title);
                                     if (!dialog) return;
                                     Sleep(500);
                                     if (path.typed) typeText(dialog, path.typed);
                                     pressKeys(dialog, path.typed ? "Return" : "Escape");
                                 },
                                 [&] {
                                     jvalue v{};
                                     v.l = displayDialog(request);
                                     return v;
                                 })
                                 .l;
            const unsigned long left = releaseHeldObjects();
            EXPECT_EQ(result ? size_t(env->GetArrayLength(jobjectArray(result))) : 0u, path.chosen);
            if (result) env->DeleteLocalRef(result);
            env->DeleteLocalRef(request.states);
            return left;
        };
        EXPECT_EQ(round(), 0u) << "references the native left on its dialog object";  // Wine's one-time state is made here
        const long taskMemoryBefore = spy.live;
        const long blocksBefore = liveOperatorNewBlocks();
        unsigned long referencesLeft = 0;
        for (int i = 0; i < kRounds; ++i) referencesLeft += round();
        const long blocksAfter = liveOperatorNewBlocks();
        const long taskMemoryAfter = spy.live;
        EXPECT_EQ(referencesLeft, 0u) << "references the native left on its dialog objects";
        EXPECT_EQ(blocksAfter, blocksBefore) << "string copies left behind";
        EXPECT_EQ(taskMemoryAfter, taskMemoryBefore) << "COM task memory left behind";
    }
    // Wine's one-time state made by the first round stays allocated, so the revoke may wait for it.
    CoRevokeMallocSpy();
}

// The type index: -1 leaves the dialog's default (the first type), 1 selects the second.
TEST_F(NativeDialogs, TypeIndexSelectsTheFileType) {
    struct Case {
        jint index;
        int selected;  // the list's position
    };
    for (const Case& c : {Case{-1, 0}, Case{1, 1}}) {
        FileRequest request;
        request.title = L"Types " + std::to_wstring(c.index);
        request.typeNames = {L"Text files", L"Images", L"All files"};
        request.typePatterns = {L"*.txt", L"*.png;*.jpg", L"*.*"};
        request.typeIndex = c.index;
        int selected = -2;
        jobject result = withUser(
                             [&] {
                                 HWND dialog = waitForWindow(kDialogClass, request.title);
                                 if (!dialog) return;
                                 Sleep(500);
                                 selected = selectedFileType(dialog);
                                 pressKeys(dialog, "Escape");
                             },
                             [&] {
                                 jvalue v{};
                                 v.l = displayDialog(request);
                                 return v;
                             })
                             .l;
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(selected, c.selected) << "type index " << c.index;
    }
}

// The task dialog's results as the user ends it, a row each: the buttons it has, what the user does
// (the verification box, then a button or a key), and the result.
TEST_F(NativeDialogs, TaskDialogResultsAsTheUserEndsIt) {
    struct Case {
        const char* name;
        jint flags;
        const wchar_t* verification;
        std::vector<const wchar_t*> buttons;
        bool nullButtons;
        bool checkBox;
        const wchar_t* clickButton;  // or null: a key
        const char* key;
        jint result;
    };
    // Wine's task dialog ignores Escape even with TDF_ALLOW_DIALOG_CANCELLATION; closing the window
    // (alt+F4) and the system's OK button end it without a custom button.
    const Case cases[] = {
        {"second of three, box checked", 0, L"Do not ask again", {L"One", L"Two", L"Three"}, false, true, L"Two", nullptr, -2},
        {"first of three", 0, L"Do not ask again", {L"One", L"Two", L"Three"}, false, false, L"One", nullptr, 1},
        {"closed with alt+F4", TDF_ALLOW_DIALOG_CANCELLATION, L"Do not ask again", {L"Go on"}, false, false, nullptr, "alt+F4", 1000},
        {"null button array: the system's OK", 0, nullptr, {}, true, false, nullptr, "Return", 1000},
        {"null button array: the system's OK, box checked", 0, L"Do not ask again", {}, true, true, nullptr, "Return", -1000},
    };
    int shot = 0;
    for (const Case& c : cases) {
        const std::wstring title = L"Task " + std::to_wstring(++shot);
        bool found = false, customShown = false;
        RECT dialogRect{};
        jint result = withUser(
                          [&] {
                              HWND dialog = waitForWindow(kDialogClass, title);
                              if (!dialog) return;
                              found = true;
                              Sleep(700);
                              GetWindowRect(dialog, &dialogRect);
                              customShown = childWithText(dialog, L"One") || childWithText(dialog, L"Go on");
                              screenshot("task-dialog-" + std::to_string(shot));
                              if (c.checkBox) {
                                  if (HWND box = childWithText(dialog, c.verification)) clickOn(box);
                                  Sleep(300);
                              }
                              if (c.clickButton) {
                                  if (HWND button = childWithText(dialog, c.clickButton)) clickOn(button);
                              } else {
                                  focusWindow(dialog);
                                  pressKeys(dialog, c.key);
                              }
                          },
                          [&] {
                              jvalue v{};
                              v.i = showTaskDialog(title.c_str(), c.flags, c.verification, c.buttons, c.nullButtons);
                              return v;
                          })
                          .i;
        EXPECT_TRUE(found) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(customShown, !c.nullButtons) << c.name;
        // Placed over its owner, which is not minimised.
        RECT ownerRect{};
        GetWindowRect(owner, &ownerRect);
        const LONG ownerCentre = (ownerRect.left + ownerRect.right) / 2, dialogCentre = (dialogRect.left + dialogRect.right) / 2;
        EXPECT_LE(std::abs(ownerCentre - dialogCentre), 2) << c.name << ": owner centre " << ownerCentre << ", dialog centre " << dialogCentre;
    }
}

// The task dialog's texts and button labels are copies of the native's own: none is left behind,
// whether a custom button or closing the window ends it. (It creates no COM object.)
TEST_F(NativeDialogs, TaskDialogReleasesItsStringCopies) {
    struct Path {
        const char* name;
        const wchar_t* clickButton;  // or null: alt+F4
        jint result;
    };
    const Path paths[] = {{"a button", L"Two", 2}, {"closed with alt+F4", nullptr, 1000}};
    constexpr int kRounds = 5;
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        const std::wstring title = L"Released task: " + std::wstring(path.name, path.name + std::strlen(path.name));
        auto round = [&] {
            return withUser(
                       [&] {
                           HWND dialog = waitForWindow(kDialogClass, title);
                           if (!dialog) return;
                           Sleep(500);
                           if (path.clickButton) {
                               if (HWND button = childWithText(dialog, path.clickButton)) clickOn(button);
                           } else {
                               focusWindow(dialog);
                               pressKeys(dialog, "alt+F4");
                           }
                       },
                       [&] {
                           jvalue v{};
                           v.i = showTaskDialog(title.c_str(), TDF_ALLOW_DIALOG_CANCELLATION, L"Do not ask again",
                                                {L"One", L"Two", L"Three"});
                           return v;
                       })
                .i;
        };
        EXPECT_EQ(round(), path.result);  // Wine's one-time state is made here
        const long blocksBefore = liveOperatorNewBlocks();
        int ended = 0;
        for (int i = 0; i < kRounds; ++i) ended += round() == path.result;
        const long blocksAfter = liveOperatorNewBlocks();
        EXPECT_EQ(ended, kRounds);
        EXPECT_EQ(blocksAfter, blocksBefore) << "string copies left behind";
    }
}

// The dialog is placed relative to an owner that is not minimised, and not to a minimised one.
TEST_F(NativeDialogs, TaskDialogPlacedOverAnOwnerThatIsNotMinimised) {
    EXPECT_EQ(taskDialogFlags(0, owner) & TDF_POSITION_RELATIVE_TO_WINDOW, DWORD(TDF_POSITION_RELATIVE_TO_WINDOW));
    EXPECT_EQ(taskDialogFlags(TDF_ALLOW_DIALOG_CANCELLATION, owner),
              DWORD(TDF_ALLOW_DIALOG_CANCELLATION | TDF_USE_HICON_MAIN | TDF_CALLBACK_TIMER | TDF_POSITION_RELATIVE_TO_WINDOW));
    ShowWindow(owner, SW_MINIMIZE);
    pumpMessages();
    ASSERT_TRUE(IsIconic(owner));
    EXPECT_EQ(taskDialogFlags(0, owner) & TDF_POSITION_RELATIVE_TO_WINDOW, 0u);
}

}  // namespace
