// The object picker without a display: the scope and options it is initialised with for each choice
// of the Java side, the reading of a selection list (as the picker hands it over in global memory)
// into ObjectPicker$Result objects, and the missing owner window.
#include <windows.h>

#include <objbase.h>
#include <oleauto.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "natives_vm.h"
#include "object_picker_natives.h"
#include "owned_handles.h"
#include "stdout_capture.h"

using namespace testing_support;

namespace {

// Each expected Result description starts with this name and "(", followed by the constructor
// arguments that read() gets back from toString.
constexpr char kResult[] = "com/tarvelink/runtime/installer/platform/win32/ObjectPicker$Result";

// One choice of the Java side and the scope types, uplevel and downlevel filters and picker
// options expected for it.
struct ScopeCase {
    const char* label;
    PickerChoice choice;
    ULONG scopeTypes, uplevel, downlevel, options;
};

TEST(ObjectPickerRecords, ScopeAndOptionsFollowTheChoice) {
    const ScopeCase cases[] = {
        {"users of the local computer", {false, false, true, false, true}, 0x1, 0x2, 0x80000001, 0},
        {"groups everywhere, several", {true, true, false, false, false}, 0x36F, 0x3F4, 0x80000006, 1},
        {"well-known with groups: all of them", {false, true, false, true, false}, 0x36F, 0x3FC, 0x80020006, 0},
        {"well-known without groups: the service accounts", {false, false, false, true, true}, 0x1, 0x8, 0x800C4000, 0},
        {"all kinds", {true, true, true, true, false}, 0x36F, 0x3FE, 0x80020007, 1},
        {"nothing asked", {false, false, false, false, false}, 0x36F, 0, 0, 0},
    };
    for (const ScopeCase& c : cases) {
        const DSOP_SCOPE_INIT_INFO scope = pickerScope(c.choice);
        // Besides the per-case values, every scope must keep the same size, scope flags, zero
        // mixed-mode and native-mode filters, and no DC name or path.
        EXPECT_EQ(scope.cbSize, sizeof scope) << c.label;
        EXPECT_EQ(scope.flType, c.scopeTypes) << c.label;
        EXPECT_EQ(scope.flScope, 0xC0u) << c.label;
        EXPECT_EQ(scope.FilterFlags.Uplevel.flBothModes, c.uplevel) << c.label;
        EXPECT_EQ(scope.FilterFlags.Uplevel.flMixedModeOnly, 0u) << c.label;
        EXPECT_EQ(scope.FilterFlags.Uplevel.flNativeModeOnly, 0u) << c.label;
        EXPECT_EQ(scope.FilterFlags.flDownlevel, c.downlevel) << c.label;
        EXPECT_EQ(scope.pwzDcName, nullptr) << c.label;
        EXPECT_EQ(scope.pwzADsPath, nullptr) << c.label;
        EXPECT_EQ(pickerOptions(c.choice), c.options) << c.label;
    }
}

// One selected object as the picker describes it; `attribute` is its fetched "objectSID" value.
struct PickedCase {
    const wchar_t *name, *path, *objectClass, *upn;
    // Null string fields are absent values, and they print as null in the expected description.
    VARIANT attribute;
    const char* expected;  // the Result's constructor arguments
};

// Builds a zero-based, one-dimensional byte SAFEARRAY; the caller owns it, and the test frees it
// with VariantClear.
VARIANT byteArrayAttribute(const std::vector<BYTE>& bytes) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_UI1;
    value.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    void* data = nullptr;
    // The data pointer is valid only between Access and Unaccess, so the copy happens in between.
    SafeArrayAccessData(value.parray, &data);
    std::copy(bytes.begin(), bytes.end(), static_cast<BYTE*>(data));
    SafeArrayUnaccessData(value.parray);
    return value;
}

std::vector<BYTE> sidBytes(const wchar_t* text) {
    PSID sid = nullptr;
    EXPECT_TRUE(ConvertStringSidToSidW(text, &sid));
    // The LocalAlloc'd buffer is freed when `owned` goes out of scope, after the returned vector
    // has copied GetLengthSid bytes from it.
    const OwnedLocal owned(sid);
    const auto* start = static_cast<const BYTE*>(sid);
    return {start, start + GetLengthSid(sid)};
}

// A selection list in movable global memory, as the picker's data object gives it.
struct SelectionBlock {
    HGLOBAL memory = nullptr;
    // Only the block is freed; the strings and variants it points to belong to the PickedCase
    // items.
    ~SelectionBlock() {
        if (memory) GlobalFree(memory);
    }
};

void fillSelection(SelectionBlock& block, std::vector<PickedCase>& items, ULONG fetchedAttributes) {
    // offsetof is used because aDsSelection is the list's trailing array; for seven items the size
    // is the header plus seven DS_SELECTION entries, and for none it is the header alone.
    const size_t size = offsetof(DS_SELECTION_LIST, aDsSelection) + items.size() * sizeof(DS_SELECTION);
    // GMEM_ZEROINIT leaves every field not set below at zero; movable memory is reached only
    // through GlobalLock.
    block.memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* list = static_cast<DS_SELECTION_LIST*>(GlobalLock(block.memory));
    list->cItems = static_cast<ULONG>(items.size());
    list->cFetchedAttributes = fetchedAttributes;
    for (size_t i = 0; i < items.size(); ++i) {
        DS_SELECTION& item = list->aDsSelection[i];
        item.pwzName = const_cast<PWSTR>(items[i].name);
        item.pwzADsPath = const_cast<PWSTR>(items[i].path);
        item.pwzClass = const_cast<PWSTR>(items[i].objectClass);
        item.pwzUPN = const_cast<PWSTR>(items[i].upn);
        // These pointers go into `items`, so the vector must not grow or go away while the block
        // is in use; with no fetched attributes each one is null.
        item.pvarFetchedAttributes = fetchedAttributes ? &items[i].attribute : nullptr;
    }
    GlobalUnlock(block.memory);
}

class ObjectPickerNatives : public NativesVm {
protected:
    // The Results of a selection list, each as its class and constructor arguments.
    std::vector<std::string> read(std::vector<PickedCase>& items, ULONG fetchedAttributes) {
        SelectionBlock block;
        fillSelection(block, items, fetchedAttributes);
        // The list is only valid while locked, so readPickedObjects runs fully before the unlock
        // below.
        const auto* list = static_cast<const DS_SELECTION_LIST*>(GlobalLock(block.memory));
        const jobjectArray results = readPickedObjects(env, *list);
        GlobalUnlock(block.memory);
        std::vector<std::string> described;
        // A null array is a failure and gives an empty description list; an empty selection must
        // still return an array.
        if (!results) {
            ADD_FAILURE() << "no array";
            return described;
        }
        const jmethodID toString = env->GetMethodID(env->FindClass("java/lang/Object"), "toString", "()Ljava/lang/String;");
        for (jsize i = 0; i < env->GetArrayLength(results); ++i) {
            const jobject result = env->GetObjectArrayElement(results, i);
            // A null element is described as "null".
            described.push_back(result ? narrow(text(env->CallObjectMethod(result, toString))) : "null");
        }
        return described;
    }
};

TEST_F(ObjectPickerNatives, SelectionBecomesResultsWithIdentifiersOnlyFromValidSidBytes) {
    VARIANT empty;
    VariantInit(&empty);
    VARIANT textAttribute;
    VariantInit(&textAttribute);
    textAttribute.vt = VT_BSTR;
    // The identifier arrives as text rather than bytes, so no identifier is expected.
    textAttribute.bstrVal = SysAllocString(L"S-1-5-18");
    std::vector<BYTE> administrators = sidBytes(L"S-1-5-32-544");
    std::vector<BYTE> claimsMoreThanItHas = administrators;
    claimsMoreThanItHas[1] = 5;  // five sub-authorities announced, two present
    // The identifier's bytes in an array of another element type.
    VARIANT intArray;
    VariantInit(&intArray);
    intArray.vt = VT_ARRAY | VT_I4;
    // Sixteen four-byte elements give 64 bytes, enough for the 16 bytes of the administrators
    // identifier copied in; only the element type is wrong.
    intArray.parray = SafeArrayCreateVector(VT_I4, 0, 16);
    void* ints = nullptr;
    SafeArrayAccessData(intArray.parray, &ints);
    std::copy(administrators.begin(), administrators.end(), static_cast<BYTE*>(ints));
    SafeArrayUnaccessData(intArray.parray);
    std::vector<BYTE> wrongRevision = administrators;
    // Revision 7 instead of 1, with the length and sub-authorities left valid.
    wrongRevision[0] = 7;
    const std::string prefix = std::string(kResult) + "(";
    // Only the first item carries well-formed identifier bytes, so only its expected description
    // ends with an identifier.
    std::vector<PickedCase> items = {
        {L"Administrators", L"WinNT://HOST/Administrators", L"group", nullptr, byteArrayAttribute(administrators),
         "\"Administrators\", \"WinNT://HOST/Administrators\", \"group\", null, \"S-1-5-32-544\")"},
        {L"SYSTEM", nullptr, nullptr, nullptr, empty, "\"SYSTEM\", null, null, null, null)"},
        {L"text", nullptr, L"user", L"text@example", textAttribute, "\"text\", null, \"user\", \"text@example\", null)"},
        {L"ints", nullptr, nullptr, nullptr, intArray, "\"ints\", null, null, null, null)"},
        {L"short", nullptr, nullptr, nullptr, byteArrayAttribute(claimsMoreThanItHas), "\"short\", null, null, null, null)"},
        {L"revision", nullptr, nullptr, nullptr, byteArrayAttribute(wrongRevision), "\"revision\", null, null, null, null)"},
        {L"tiny", nullptr, nullptr, nullptr, byteArrayAttribute({1, 1}), "\"tiny\", null, null, null, null)"},
    };
    const std::vector<std::string> results = read(items, 1);
    ASSERT_EQ(results.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(results[i], prefix + items[i].expected) << i;

    // Without fetched attributes no identifier is read at all.
    const std::vector<std::string> withoutAttributes = read(items, 0);
    ASSERT_EQ(withoutAttributes.size(), items.size());
    // The same first item keeps its name, path and class, but its identifier is now null.
    EXPECT_EQ(withoutAttributes[0], prefix + "\"Administrators\", \"WinNT://HOST/Administrators\", \"group\", null, null)");
    // Runs after both reads, because each read points at the same variants; clearing an empty
    // variant does nothing.
    for (PickedCase& item : items) VariantClear(&item.attribute);

    std::vector<PickedCase> none;
    // No items must give an empty array, not null.
    EXPECT_TRUE(read(none, 1).empty());
}

TEST_F(ObjectPickerNatives, WithoutAnyWindowThePickerIsNotShown) {
    // No display: this process has neither a window nor a console window.
    StdoutCapture capture(freshDir("object_picker_no_window") / "stdout.txt");
    // Five boolean choice arguments; with no window to own it, show0 must print the message and
    // return null.
    const jobject picked = callObject("ObjectPicker", "show0",
                                      "(ZZZZZ)[Lcom/tarvelink/runtime/installer/platform/win32/ObjectPicker$Result;",
                                      {boolArg(true), boolArg(true), boolArg(true), boolArg(true), boolArg(false)});
    EXPECT_EQ(capture.finish(), "could not find window\n");
    EXPECT_EQ(picked, nullptr);
}

}  // namespace
