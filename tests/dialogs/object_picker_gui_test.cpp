// The object picker on a display: gui_test.sh runs this program in a prefix of its own on a virtual
// display. The picker's owner is the last visible top-level window of the process; Wine's picker is
// created and initialised but its dialog answers S_FALSE at once (no dialog), so show0 gives null
// there; a thread that is already in the multithreaded apartment keeps it after show0.
#include <windows.h>

#include <objbase.h>
#include <objsel.h>

#include <gtest/gtest.h>

#include <string>

#include "natives_vm.h"
#include "object_picker_natives.h"
#include "owned_handles.h"
#include "stdout_capture.h"

using namespace testing_support;

namespace {

constexpr char kShowSignature[] = "(ZZZZZ)[Lcom/tarvelink/runtime/installer/platform/win32/ObjectPicker$Result;";
constexpr wchar_t kWindowClass[] = L"tvk_picker_owner";

struct OwnedWindowKind : NullMeansNone<HWND> {
    static bool release(HWND window) { return DestroyWindow(window); }
};
using OwnedWindow = Owned<OwnedWindowKind>;

OwnedWindow makeWindow(const wchar_t* title, bool visible) {
    static const ATOM registered = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kWindowClass;
        return RegisterClassW(&windowClass);
    }();
    EXPECT_NE(registered, 0);
    OwnedWindow window(CreateWindowExW(0, kWindowClass, title, WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr));
    EXPECT_TRUE(window);
    if (visible) ShowWindow(window.get(), SW_SHOW);
    return window;
}

class ObjectPickerGui : public NativesVm {
protected:
    jobject show(const std::string& stdoutName, std::string& printed) {
        StdoutCapture capture(freshDir("object_picker_gui") / (stdoutName + ".txt"));
        const jobject picked = callObject("ObjectPicker", "show0", kShowSignature,
                                          {boolArg(true), boolArg(true), boolArg(true), boolArg(true), boolArg(false)});
        printed = capture.finish();
        return picked;
    }
};

TEST_F(ObjectPickerGui, WithoutAVisibleWindowThereIsNoOwner) {
    const OwnedWindow hidden = makeWindow(L"hidden", false);
    EXPECT_EQ(findPickerOwner(), nullptr);
    std::string printed;
    EXPECT_EQ(show("no_owner", printed), nullptr);
    EXPECT_EQ(printed, "could not find window\n");
}

TEST_F(ObjectPickerGui, OwnerIsTheLastVisibleWindowEnumerated) {
    const OwnedWindow first = makeWindow(L"first", true);
    const OwnedWindow second = makeWindow(L"second", true);
    const OwnedWindow hidden = makeWindow(L"hidden", false);
    // Top-level windows are enumerated from the top: the one shown first now lies below the other.
    EXPECT_EQ(findPickerOwner(), first.get());
    EXPECT_TRUE(SetWindowPos(second.get(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
    EXPECT_EQ(findPickerOwner(), second.get());
}

TEST_F(ObjectPickerGui, WinesPickerClosesAtOnceAndGivesNull) {
    const OwnedWindow owner = makeWindow(L"owner", true);
    // What Wine's picker does, measured directly: created, initialised, and its dialog answers S_FALSE.
    {
        const OwnedComApartment apartment = initializeCom(COINIT_APARTMENTTHREADED);
        ASSERT_TRUE(apartment);
        IDsObjectPicker* made = nullptr;
        ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_DsObjectPicker, nullptr, CLSCTX_INPROC_SERVER, IID_IDsObjectPicker,
                                                  reinterpret_cast<void**>(&made)));
        const OwnedCom<IDsObjectPicker> picker(made);
        DSOP_SCOPE_INIT_INFO scope = pickerScope({false, true, true, true, true});
        const wchar_t* attributes[] = {L"objectSID"};
        DSOP_INIT_INFO init{sizeof(DSOP_INIT_INFO), nullptr, 1, &scope, 0, 1, attributes};
        EXPECT_HRESULT_SUCCEEDED(picker.get()->Initialize(&init));
        IDataObject* chosen = nullptr;
        EXPECT_EQ(picker.get()->InvokeDialog(owner.get(), &chosen), S_FALSE);
        if (chosen) chosen->Release();
    }
    std::string printed;
    EXPECT_EQ(show("wine_picker", printed), nullptr);
    EXPECT_EQ(printed, "");
}

TEST_F(ObjectPickerGui, ThreadInTheMultithreadedApartmentKeepsIt) {
    const OwnedWindow owner = makeWindow(L"owner", true);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    std::string printed;
    EXPECT_EQ(show("other_apartment", printed), nullptr);
    // Still initialised by this thread's own call: a second initialisation only counts up.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    CoUninitialize();
    CoUninitialize();
}

}  // namespace
