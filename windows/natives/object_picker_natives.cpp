/*
 * Shows the Windows directory object picker and returns the chosen users, groups or principals to
 * Java as ObjectPicker$Result objects. show0 first needs ConvertSidToStringSidW from advapi32 and
 * an owner window, preferring a visible top-level window of this process over the console window,
 * which is found by briefly retitling the console. It then enters a COM apartment, creates and
 * initialises the picker with the single scope from pickerScope and the options from
 * pickerOptions, and shows the dialog. The selection list is read from the returned data object,
 * and readPickedObjects turns each record into a Result, including its objectSID as text. The SID
 * converter and the console window are cached in function-local statics for the life of the
 * process.
 */
#include "object_picker_natives.h"

#include <oleauto.h>
#include <sddl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "com_objects.h"
#include "java_values.h"
#include "owned_handles.h"

namespace {

// Its constructor takes five Strings in the order name, ADs path, object class, UPN and SID,
// matching the NewObject call in readPickedObjects.
constexpr char kResultClass[] = "com/tarvelink/runtime/installer/platform/win32/ObjectPicker$Result";
constexpr char kResultConstructor[] =
    "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V";
// The only attribute the picker is asked to fetch, so sidText reads it from each selection's first
// fetched variant.
const wchar_t* const kFetchedAttributes[] = {L"objectSID"};

// Scope types without the local-computer restriction: target computer, uplevel and downlevel joined
// domain, enterprise domain, external uplevel and downlevel domains, user-entered uplevel and downlevel
// scopes (no global catalog, no workgroup).
constexpr ULONG kAllScopeTypes = 0x36F;
// Uplevel groups: built-in, universal, global and domain-local, distribution and security.
constexpr ULONG kUplevelGroups = 0x3F4;
constexpr ULONG kDownlevelGroups = DSOP_DOWNLEVEL_FILTER_LOCAL_GROUPS | DSOP_DOWNLEVEL_FILTER_GLOBAL_GROUPS;
// SYSTEM, LOCAL SERVICE and NETWORK SERVICE only.
constexpr ULONG kDownlevelServiceAccounts =
    DSOP_DOWNLEVEL_FILTER_SYSTEM | DSOP_DOWNLEVEL_FILTER_LOCAL_SERVICE | DSOP_DOWNLEVEL_FILTER_NETWORK_SERVICE;
// Revision, count of sub-authorities and the 6-byte authority; the sub-authorities follow.
constexpr LONGLONG kSidHeaderBytes = 8;
constexpr size_t kConsoleTitleCharacters = 8192;
// The pause comes between setting the temporary title and searching for a window with that title.
constexpr DWORD kConsoleTitleSettleMilliseconds = 40;

using ConvertSidToStringFunction = BOOL(WINAPI*)(PSID sid, LPWSTR* text);

// GetModuleHandleW only finds advapi32 if it is already loaded. A successful look-up is cached,
// but a failed one leaves bound null, so the next call tries again.
ConvertSidToStringFunction convertSidToString() {
    static ConvertSidToStringFunction bound = nullptr;
    if (!bound) {
        const HMODULE advapi = GetModuleHandleW(L"advapi32.dll");
        if (advapi)
            bound = reinterpret_cast<ConvertSidToStringFunction>(
                reinterpret_cast<void*>(GetProcAddress(advapi, "ConvertSidToStringSidW")));
    }
    return bound;
}

// The console window of the process, looked for once: the console's title is set to a text of its
// own for a moment, and the top-level window with that title is the console's.
HWND consoleWindow() {
    // lookedFor is set before any attempt, so a process without a console is only probed once and
    // then keeps returning null.
    static bool lookedFor = false;
    static HWND found = nullptr;
    if (lookedFor) return found;
    lookedFor = true;
    std::vector<wchar_t> oldTitle(kConsoleTitleCharacters, L'\0');
    // Without a readable console title (for example, with no console at all) nothing is changed
    // and null is returned.
    if (!GetConsoleTitleW(oldTitle.data(), static_cast<DWORD>(oldTitle.size()))) return found;
    // A tick count and the process id, e.g. "123456/4242", so no other window is likely to carry
    // the same title.
    const std::wstring uniqueTitle = std::to_wstring(GetTickCount()) + L"/" + std::to_wstring(GetCurrentProcessId());
    if (!SetConsoleTitleW(uniqueTitle.c_str())) return found;
    Sleep(kConsoleTitleSettleMilliseconds);
    found = FindWindowW(nullptr, uniqueTitle.c_str());
    // The saved title is put back whether or not a window was found.
    SetConsoleTitleW(oldTitle.data());
    return found;
}

// The state EnumWindows passes to considerOwner through its LPARAM. candidate starts null and ends
// as the last match.
struct OwnerSearch {
    DWORD processId;
    HWND console;
    HWND candidate;
};

// Returns TRUE every time, so every top-level window is visited. Each match overwrites candidate,
// so the last visible window of this process in enumeration order wins, and the console window is
// skipped.
BOOL CALLBACK considerOwner(HWND window, LPARAM state) {
    auto* search = reinterpret_cast<OwnerSearch*>(state);
    DWORD windowProcess = 0;
    GetWindowThreadProcessId(window, &windowProcess);
    if (windowProcess == search->processId && IsWindowVisible(window) && window != search->console)
        search->candidate = window;
    return TRUE;
}

// The identifier in a fetched attribute in string form; empty when the value is no byte array or
// holds no valid identifier.
std::wstring sidText(const VARIANT* attribute, ConvertSidToStringFunction convert) {
    // Only a one-dimensional array of bytes can hold an identifier; any other variant gives an
    // empty result.
    if (!attribute || attribute->vt != (VT_ARRAY | VT_UI1) || !attribute->parray) return {};
    SAFEARRAY* array = attribute->parray;
    LONG lower = 0, upper = -1;
    if (SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper)))
        return {};
    // Computed in 64 bits so that upper - lower + 1 cannot overflow; bounds 0..27 give 28 bytes,
    // which is what a SID with five sub-authorities needs (8 + 5 × 4).
    const LONGLONG byteCount = static_cast<LONGLONG>(upper) - lower + 1;
    void* data = nullptr;
    if (byteCount < kSidHeaderBytes || FAILED(SafeArrayAccessData(array, &data))) return {};
    std::wstring text;
    // The identifier's length comes from its own header: it must lie within the array's bytes.
    const LONGLONG sidBytes = kSidHeaderBytes + 4LL * static_cast<const BYTE*>(data)[1];
    LPWSTR converted = nullptr;
    if (sidBytes <= byteCount && IsValidSid(data) && convert(data, &converted)) {
        // The converted buffer is copied into text before convertedText releases it at the end of
        // this block.
        const OwnedLocal convertedText(converted);
        text = converted;
    }
    // Reached on every path after SafeArrayAccessData succeeded, so each access is balanced.
    SafeArrayUnaccessData(array);
    return text;
}

// A Java string of a selection's text; null where the selection has none.
jstring optionalString(JNIEnv* env, const wchar_t* text) { return text ? newJavaString(env, text) : nullptr; }

}  // namespace

DSOP_SCOPE_INIT_INFO pickerScope(const PickerChoice& choice) {
    DSOP_SCOPE_INIT_INFO scope{};
    scope.cbSize = sizeof scope;
    // With localComputerOnly, only this computer is offered as a scope; otherwise the set in
    // kAllScopeTypes is offered.
    scope.flType = choice.localComputerOnly ? DSOP_SCOPE_TYPE_TARGET_COMPUTER : kAllScopeTypes;
    scope.flScope = DSOP_SCOPE_FLAG_DEFAULT_FILTER_USERS | DSOP_SCOPE_FLAG_DEFAULT_FILTER_GROUPS;
    ULONG uplevel = 0, downlevel = 0;
    if (choice.groups) {
        uplevel |= kUplevelGroups;
        downlevel |= kDownlevelGroups;
    }
    if (choice.users) {
        uplevel |= DSOP_FILTER_USERS;
        downlevel |= DSOP_DOWNLEVEL_FILTER_USERS;
    }
    if (choice.wellKnownPrincipals) {
        uplevel |= DSOP_FILTER_WELL_KNOWN_PRINCIPALS;
        // With groups also chosen, every downlevel well-known SID is offered; otherwise only the
        // three service accounts are. With no kind chosen, both filters stay zero.
        downlevel |= choice.groups ? DSOP_DOWNLEVEL_FILTER_ALL_WELLKNOWN_SIDS : kDownlevelServiceAccounts;
    }
    scope.FilterFlags.Uplevel.flBothModes = uplevel;
    scope.FilterFlags.flDownlevel = downlevel;
    return scope;
}

ULONG pickerOptions(const PickerChoice& choice) { return choice.multiSelect ? DSOP_FLAG_MULTISELECT : 0; }

HWND findPickerOwner() {
    // The console is looked up before enumerating so that considerOwner can exclude it; it is then
    // used only when no other visible window of this process exists.
    OwnerSearch search{GetCurrentProcessId(), consoleWindow(), nullptr};
    EnumWindows(considerOwner, reinterpret_cast<LPARAM>(&search));
    return search.candidate ? search.candidate : search.console;
}

jobjectArray readPickedObjects(JNIEnv* env, const DS_SELECTION_LIST& selection) {
    const ConvertSidToStringFunction convert = convertSidToString();
    const jclass resultClass = env->FindClass(kResultClass);
    // Each step runs only if the one before it succeeded; a failure at any step leaves results
    // null and clears the pending exception below.
    const jmethodID constructor = resultClass ? env->GetMethodID(resultClass, "<init>", kResultConstructor) : nullptr;
    const jobjectArray results =
        constructor ? env->NewObjectArray(static_cast<jsize>(selection.cItems), resultClass, nullptr) : nullptr;
    if (!results) {
        env->ExceptionClear();
        if (resultClass) env->DeleteLocalRef(resultClass);
        return nullptr;
    }
    for (ULONG i = 0; i < selection.cItems; ++i) {
        const DS_SELECTION& item = selection.aDsSelection[i];
        const std::wstring sid =
            convert && selection.cFetchedAttributes > 0 ? sidText(item.pvarFetchedAttributes, convert) : std::wstring();
        const jstring name = optionalString(env, item.pwzName);
        const jstring path = optionalString(env, item.pwzADsPath);
        const jstring objectClass = optionalString(env, item.pwzClass);
        const jstring upn = optionalString(env, item.pwzUPN);
        const jstring sidString = sid.empty() ? nullptr : newJavaString(env, sid.c_str());
        const jobject result = env->NewObject(resultClass, constructor, name, path, objectClass, upn, sidString);
        if (result) {
            env->SetObjectArrayElement(results, static_cast<jsize>(i), result);
            env->DeleteLocalRef(result);
        } else {
            // A Result that could not be constructed leaves its array element null, and the loop
            // goes on with the next item.
            env->ExceptionClear();
        }
        // The strings are released for each item, so a large selection does not build up local
        // references.
        for (jstring made : {name, path, objectClass, upn, sidString})
            if (made) env->DeleteLocalRef(made);
    }
    env->DeleteLocalRef(resultClass);
    return results;
}

extern "C" {

JNIEXPORT jobjectArray JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ObjectPicker_show0(
    JNIEnv* env, jclass, jboolean multiSelect, jboolean groups, jboolean users, jboolean wellKnownPrincipals,
    jboolean localComputerOnly) {
    // Without the SID converter, no dialog is shown and null is returned.
    if (!convertSidToString()) return nullptr;
    const HWND owner = findPickerOwner();
    if (!owner) {
        // This failure is reported on stdout rather than as a Java exception; the caller only sees
        // null.
        std::printf("could not find window\n");
        std::fflush(stdout);
        return nullptr;
    }
    // Only an initialisation of this call is undone: a thread already in the other apartment keeps its own.
    const OwnedComApartment apartment = initializeCom(COINIT_APARTMENTTHREADED);
    if (!apartment) return nullptr;
    jobjectArray picked = nullptr;
    {
        OwnedCom<IDsObjectPicker> picker;
        IDsObjectPicker* made = nullptr;
        if (FAILED(CoCreateInstance(CLSID_DsObjectPicker, nullptr, CLSCTX_INPROC_SERVER, IID_IDsObjectPicker,
                                    reinterpret_cast<void**>(&made))))
            return nullptr;
        picker.reset(made);
        const PickerChoice choice{multiSelect != JNI_FALSE, groups != JNI_FALSE, users != JNI_FALSE,
                                  wellKnownPrincipals != JNI_FALSE, localComputerOnly != JNI_FALSE};
        // scope must stay alive through Initialize, since init only points to it.
        DSOP_SCOPE_INIT_INFO scope = pickerScope(choice);
        DSOP_INIT_INFO init{};
        init.cbSize = sizeof init;
        init.pwzTargetComputer = nullptr;
        init.cDsScopeInfos = 1;
        init.aDsScopeInfos = &scope;
        init.flOptions = pickerOptions(choice);
        init.cAttributesToFetch = static_cast<ULONG>(std::size(kFetchedAttributes));
        init.apwzAttributeNames = const_cast<PCWSTR*>(kFetchedAttributes);
        if (FAILED(picker.get()->Initialize(&init))) return nullptr;

        IDataObject* chosen = nullptr;
        // Only S_OK is a choice: S_FALSE is a cancelled dialog.
        if (picker.get()->InvokeDialog(owner, &chosen) != S_OK || !chosen) {
            if (chosen) chosen->Release();
            return nullptr;
        }
        const OwnedCom<IDataObject> selection(chosen);
        // The selection list's clipboard format is registered by name; index -1 asks for all of
        // the data.
        FORMATETC format{static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"CFSTR_DSOP_DS_SELECTION_LIST")), nullptr,
                         DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        if (SUCCEEDED(selection.get()->GetData(&format, &medium))) {
            // The records, and the strings they point to, are read while the global memory stays
            // locked; they are unlocked only after readPickedObjects has copied them into Java
            // strings.
            if (const void* locked = GlobalLock(medium.hGlobal)) {
                picked = readPickedObjects(env, *static_cast<const DS_SELECTION_LIST*>(locked));
                GlobalUnlock(medium.hGlobal);
            }
            ReleaseStgMedium(&medium);
        }
    }
    // Flushes stdout on the normal path. The early returns after COM creation skip this flush.
    std::fflush(stdout);
    return picked;
}

}  // extern "C"
