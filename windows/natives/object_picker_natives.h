// The natives of the Java class ObjectPicker.
#pragma once

#include <windows.h>

// The selection's records hold OLE variants.
#include <objbase.h>
#include <oleauto.h>

#include <objsel.h>

#include <jni.h>

extern "C" {

JNIEXPORT jobjectArray JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ObjectPicker_show0(JNIEnv*, jclass, jboolean, jboolean, jboolean, jboolean, jboolean);

}  // extern "C"

// What the Java side asks the picker to offer.
struct PickerChoice {
    bool multiSelect;
    bool groups;
    bool users;
    bool wellKnownPrincipals;
    bool localComputerOnly;
};

// The one scope record the picker is initialised with.
DSOP_SCOPE_INIT_INFO pickerScope(const PickerChoice& choice);
// The picker's options: multiple selection or none.
ULONG pickerOptions(const PickerChoice& choice);

// The window that owns the picker: the last visible top-level window of this process enumerated,
// else the process's console window; null with neither.
HWND findPickerOwner();

// The chosen objects of a selection list as ObjectPicker$Result[]; null when the class, its constructor
// or the array is missing.
jobjectArray readPickedObjects(JNIEnv* env, const DS_SELECTION_LIST& selection);
