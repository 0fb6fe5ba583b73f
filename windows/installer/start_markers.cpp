/*
 * Keeps install-start markers as DWORD values under one key of the current user's registry: a
 * shared value and, optionally, one whose name carries this process's ID, so separate runs do not
 * clear each other's. Setting creates the key and writes 1; clearing only opens the key and
 * deletes the values; reading gives 0 when the value or the key is absent.
 */
#include "start_markers.h"

#include <windows.h>

#include <string>

#include "launch_state.h"
#include "owned_handles.h"

namespace {

constexpr const wchar_t* kMarkerKey = L"SOFTWARE\\korvalent\\zolta\\";

std::wstring markerName(bool perProcess) {
    std::wstring name(L"InstallStarted");
    if (perProcess) name.append(L"_").append(std::to_wstring(GetCurrentProcessId()));
    return name;
}

void writeMarker(HKEY key, bool set, bool perProcess) {
    std::wstring name = markerName(perProcess);
    if (set) {
        DWORD one = 1;
        RegSetValueExW(key, name.c_str(), 0, REG_DWORD, (const BYTE*)&one, sizeof one);
    } else {
        RegDeleteValueW(key, name.c_str());
    }
}

}  // namespace

void setStartMarkers(bool set, bool perProcess, bool global) {
    // A language restart neither sets nor clears any marker.
    if (launchState().languageRestart) return;
    OwnedKey key;
    LSTATUS opened = set ? createKey(key, HKEY_CURRENT_USER, kMarkerKey)
                         : openKey(key, HKEY_CURRENT_USER, kMarkerKey, KEY_ALL_ACCESS);
    if (opened != ERROR_SUCCESS) return;
    if (global) writeMarker(key.get(), set, false);
    if (perProcess) writeMarker(key.get(), set, true);
}

unsigned long readStartMarker(bool perProcess) {
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, kMarkerKey, markerName(perProcess).c_str(), RRF_RT_REG_DWORD, nullptr,
                     &value, &size) != ERROR_SUCCESS)
        return 0;
    return value;
}
