/*
 * Shows the shell's open or save dialog for VistaFileChooser and returns the chosen file-system
 * paths to Java as a String array. displayDialog0 binds two shell32 item functions, copies every
 * Java argument into native strings and vectors, and hands them to runFileDialog, which creates
 * the dialog in-process, applies options, file types, check boxes, labels, folder and file name,
 * shows it and reads results back. The check-box states travel in a Java boolean array that is
 * read before the dialog and written back after it on every outcome. initialize0 only initialises
 * COM as a single-threaded apartment on its calling thread.
 */
#include "vista_file_chooser_natives.h"

#include <windows.h>

#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <string_view>

#include "com_objects.h"
#include "java_values.h"
#include "process_environment.h"

namespace {

using CreateItemFromParsingNameFunction = HRESULT(WINAPI*)(PCWSTR, IBindCtx*, REFIID, void**);
using CreateItemArrayFromItemFunction = HRESULT(WINAPI*)(IShellItem*, REFIID, void**);

// Bound from shell32.dll and kept once both are found; looked up again on each call until then.
CreateItemFromParsingNameFunction createItemFromParsingName = nullptr;
CreateItemArrayFromItemFunction createItemArrayFromItem = nullptr;

// runFileDialog calls both functions without null checks (the folder item and the save result), so
// displayDialog0 calls this first and returns null when it fails.
bool bindShellItemFunctions() {
    if (createItemFromParsingName && createItemArrayFromItem) return true;
    HMODULE shell32 = loadSystemLibrary(L"shell32.dll");  // kept loaded with the binding
    if (!shell32) return false;
    createItemFromParsingName = reinterpret_cast<CreateItemFromParsingNameFunction>(
        reinterpret_cast<void*>(GetProcAddress(shell32, "SHCreateItemFromParsingName")));
    createItemArrayFromItem = reinterpret_cast<CreateItemArrayFromItemFunction>(
        reinterpret_cast<void*>(GetProcAddress(shell32, "SHCreateShellItemArrayFromShellItem")));
    return createItemFromParsingName && createItemArrayFromItem;
}

// The control identifiers of the extra check boxes: the group, then one per label from 1.
constexpr DWORD kCheckBoxGroup = 100000;
// With three labels the boxes take 1, 2 and 3, so the group's 100000 stays clear of them for up to
// 99999 labels.
constexpr DWORD kFirstCheckBox = 1;
constexpr wchar_t kCheckBoxGroupLabel[] = L"Options:";

// A file-system path of a chosen item.
constexpr SIGDN kFileSystemPath = SIGDN_FILESYSPATH;

// A dialog without IFileDialogCustomize gets no boxes and the states stay as passed. One label
// gives a bare box; two or more go into a visual group. states must be at least as long as labels,
// which readCheckBoxStates ensures by sizing to the label count.
void addCheckBoxes(IFileDialog* dialog, const std::vector<std::wstring>& labels, const std::vector<jboolean>& states) {
    OwnedCom<IFileDialogCustomize> customize;
    if (FAILED(queryInterface(dialog, customize))) return;
    const bool grouped = labels.size() > 1;
    if (grouped) customize.get()->StartVisualGroup(kCheckBoxGroup, kCheckBoxGroupLabel);
    for (size_t i = 0; i < labels.size(); ++i) {
        customize.get()->AddCheckButton(kFirstCheckBox + static_cast<DWORD>(i), labels[i].c_str(), states[i] != JNI_FALSE);
    }
    if (grouped) customize.get()->EndVisualGroup();
}

// A box whose state cannot be read keeps the value it went in with.
void readCheckBoxesBack(IFileDialog* dialog, std::vector<jboolean>& states) {
    OwnedCom<IFileDialogCustomize> customize;
    if (FAILED(queryInterface(dialog, customize))) return;
    for (size_t i = 0; i < states.size(); ++i) {
        BOOL checked = FALSE;
        if (SUCCEEDED(customize.get()->GetCheckButtonState(kFirstCheckBox + static_cast<DWORD>(i), &checked))) {
            states[i] = checked ? JNI_TRUE : JNI_FALSE;
        }
    }
}

// The chosen items: the save dialog's one result as an array, the open dialog's results.
HRESULT chosenItems(IFileDialog* dialog, bool save, OwnedCom<IShellItemArray>& items) {
    if (save) {
        IShellItem* madeResult = nullptr;
        HRESULT result = dialog->GetResult(&madeResult);
        // The item owns the result only on success, so a failed call never releases a pointer that
        // was not handed out.
        OwnedCom<IShellItem> item(SUCCEEDED(result) ? madeResult : nullptr);
        if (FAILED(result)) return result;
        IShellItemArray* madeArray = nullptr;
        // Wrapping the save dialog's single item in an array lets itemPaths serve both dialog
        // kinds.
        result = createItemArrayFromItem(item.get(), IID_PPV_ARGS(&madeArray));
        items.reset(SUCCEEDED(result) ? madeArray : nullptr);
        return result;
    }
    // An open dialog's several selections come only through IFileOpenDialog, queried from the
    // IFileDialog that runFileDialog created.
    OwnedCom<IFileOpenDialog> open;
    HRESULT result = queryInterface(dialog, open);
    if (FAILED(result)) return result;
    IShellItemArray* madeArray = nullptr;
    result = open.get()->GetResults(&madeArray);
    items.reset(SUCCEEDED(result) ? madeArray : nullptr);
    return result;
}

// Each item's file-system path; empty for an item that has none.
std::vector<std::wstring> itemPaths(IShellItemArray* items) {
    DWORD count = 0;
    // A failed count yields no paths, yet runFileDialog still reports a successful show.
    if (FAILED(items->GetCount(&count))) return {};
    // Sized to the count up front so an item without a readable path keeps its index: three items
    // with the middle one unreadable give {path, "", path}.
    std::vector<std::wstring> paths(count);
    for (DWORD i = 0; i < count; ++i) {
        IShellItem* madeItem = nullptr;
        if (FAILED(items->GetItemAt(i, &madeItem))) continue;
        OwnedCom<IShellItem> item(madeItem);
        wchar_t* madePath = nullptr;
        if (FAILED(item.get()->GetDisplayName(kFileSystemPath, &madePath))) continue;
        // Frees the shell's allocation when the scope ends, after the text has been copied into
        // paths.
        OwnedCoTaskMemory path(madePath);
        if (madePath) paths[i] = madePath;
    }
    return paths;
}

// Shows the dialog as the request says; the chosen paths, or none on cancellation or failure. The
// check-box states are updated only after a successful show.
bool runFileDialog(HWND owner, const wchar_t* title, const wchar_t* okLabel, const wchar_t* folder,
                   const wchar_t* fileName, jint optionsToSet, jint optionsToClear, bool save,
                   const wchar_t* defaultExtension, const std::vector<FileTypeEntry>& types, jint typeIndex,
                   const std::vector<std::wstring>& checkBoxLabels, std::vector<jboolean>& checkBoxStates,
                   std::vector<std::wstring>& paths) {
    OwnedCom<IFileDialog> dialog;
    constexpr DWORD kContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
    if (save) {
        if (FAILED(createInProcess(CLSID_FileSaveDialog, kContext, dialog))) return false;
    } else {
        OwnedCom<IFileOpenDialog> open;
        if (FAILED(createInProcess(CLSID_FileOpenDialog, kContext, open))) return false;
        // Both kinds then share one setup path through the IFileDialog holder.
        dialog.reset(open.release());
    }
    FILEOPENDIALOGOPTIONS options = 0;
    if (SUCCEEDED(dialog.get()->GetOptions(&options))) {
        // Sets first, then clears, so a bit in both masks ends cleared: current 0x8, set 0x2,
        // clear 0x8 gives 0x2. If GetOptions fails, the options stay untouched rather than being
        // built from zero.
        dialog.get()->SetOptions((options | static_cast<DWORD>(optionsToSet)) & ~static_cast<DWORD>(optionsToClear));
    }
    if (!types.empty()) {
        std::vector<COMDLG_FILTERSPEC> specs;
        // The specs point into the FileTypeEntry strings, which the caller holds for the whole
        // dialog.
        for (const FileTypeEntry& type : types) specs.push_back(COMDLG_FILTERSPEC{type.name.c_str(), type.pattern.c_str()});
        dialog.get()->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
        // The platform counts the types from 1.
        if (typeIndex >= 0) dialog.get()->SetFileTypeIndex(static_cast<UINT>(typeIndex) + 1);
    }
    if (!checkBoxLabels.empty()) addCheckBoxes(dialog.get(), checkBoxLabels, checkBoxStates);
    if (defaultExtension) dialog.get()->SetDefaultExtension(defaultExtension);
    if (title) dialog.get()->SetTitle(title);
    if (okLabel) dialog.get()->SetOkButtonLabel(okLabel);
    dialog.get()->ClearClientData();
    if (folder) {
        IShellItem* madeFolder = nullptr;
        // A folder the shell cannot parse is ignored and the dialog opens where it would by
        // default.
        if (SUCCEEDED(createItemFromParsingName(folder, nullptr, IID_PPV_ARGS(&madeFolder)))) {
            OwnedCom<IShellItem> folderItem(madeFolder);
            dialog.get()->SetFolder(folderItem.get());
        }
    }
    if (fileName) dialog.get()->SetFileName(fileName);
    // Show also fails when the user cancels, so a cancellation leaves checkBoxStates and paths
    // untouched.
    if (FAILED(dialog.get()->Show(owner))) return false;
    // Read before the results, so a later failure in chosenItems still reports what the user
    // ticked.
    readCheckBoxesBack(dialog.get(), checkBoxStates);
    OwnedCom<IShellItemArray> items;
    if (FAILED(chosenItems(dialog.get(), save, items))) return false;
    paths = itemPaths(items.get());
    return true;
}

}  // namespace

// Each element's local reference is dropped inside the loop, so the number of live JNI locals
// stays constant whatever the array's length.
std::vector<std::wstring> javaStringArrayTexts(JNIEnv* env, jobjectArray array) {
    std::vector<std::wstring> texts;
    const jsize count = array ? env->GetArrayLength(array) : 0;
    for (jsize i = 0; i < count; ++i) {
        auto element = static_cast<jstring>(env->GetObjectArrayElement(array, i));
        const JavaStringCopy copy = copyJavaString(env, element);
        if (element) env->DeleteLocalRef(element);
        texts.emplace_back(copy ? copy.get() : L"");
    }
    return texts;
}

std::vector<FileTypeEntry> collectFileTypes(JNIEnv* env, jobjectArray names, jobjectArray patterns) {
    std::vector<FileTypeEntry> types;
    const jsize nameCount = names ? env->GetArrayLength(names) : 0;
    const jsize patternCount = patterns ? env->GetArrayLength(patterns) : 0;
    // Pairs by index up to the shorter array: three names and two patterns give at most two
    // entries.
    for (jsize i = 0; i < nameCount && i < patternCount; ++i) {
        auto name = static_cast<jstring>(env->GetObjectArrayElement(names, i));
        auto pattern = static_cast<jstring>(env->GetObjectArrayElement(patterns, i));
        const JavaStringCopy nameText = copyJavaString(env, name);
        const JavaStringCopy patternText = copyJavaString(env, pattern);
        if (name) env->DeleteLocalRef(name);
        if (pattern) env->DeleteLocalRef(pattern);
        if (nameText && patternText) types.push_back(FileTypeEntry{nameText.get(), patternText.get()});
    }
    return types;
}

std::vector<jboolean> readCheckBoxStates(JNIEnv* env, jbooleanArray states, size_t count) {
    std::vector<jboolean> values(count, JNI_FALSE);
    const size_t passed = states ? static_cast<size_t>(env->GetArrayLength(states)) : 0;
    const size_t taken = std::min(passed, count);
    // Copies only the first min(passed, count) values: two labels with a five-element array read
    // elements 0 and 1, and three labels with a one-element array read element 0 and leave 1 and 2
    // clear.
    if (taken) env->GetBooleanArrayRegion(states, 0, static_cast<jsize>(taken), values.data());
    return values;
}

void writeCheckBoxStates(JNIEnv* env, jbooleanArray states, const std::vector<jboolean>& values) {
    const size_t length = states ? static_cast<size_t>(env->GetArrayLength(states)) : 0;
    const size_t written = std::min(length, values.size());
    if (written) env->SetBooleanArrayRegion(states, 0, static_cast<jsize>(written), values.data());
}

extern "C" {

JNIEXPORT void JNICALL Java_com_tarvelink_runtime_installer_platform_win32_VistaFileChooser_initialize0(JNIEnv*, jclass) {
    CoInitialize(nullptr);
}

JNIEXPORT jobjectArray JNICALL Java_com_tarvelink_runtime_installer_platform_win32_VistaFileChooser_displayDialog0(
    JNIEnv* env, jclass, jlong ownerWindow, jstring title, jstring okLabel, jstring folder, jstring fileName,
    jint optionsToSet, jint optionsToClear, jboolean save, jstring defaultExtension, jobjectArray typeNames,
    jobjectArray typePatterns, jint typeIndex, jobjectArray checkBoxLabels, jbooleanArray checkBoxStates) {
    // Checked before any Java string is copied, so a missing shell function returns null with no
    // work done and the states array unchanged.
    if (!bindShellItemFunctions()) return nullptr;
    const JavaStringCopy titleText = copyJavaString(env, title);
    const JavaStringCopy okText = copyJavaString(env, okLabel);
    const JavaStringCopy folderText = copyJavaString(env, folder);
    const JavaStringCopy fileNameText = copyJavaString(env, fileName);
    const JavaStringCopy extensionText = copyJavaString(env, defaultExtension);
    const std::vector<FileTypeEntry> types = collectFileTypes(env, typeNames, typePatterns);
    const std::vector<std::wstring> labels = javaStringArrayTexts(env, checkBoxLabels);
    // Sized to the label count, so addCheckBoxes and readCheckBoxesBack index states and labels
    // alike.
    std::vector<jboolean> states = readCheckBoxStates(env, checkBoxStates, labels.size());
    std::vector<std::wstring> paths;
    // The owner window arrives as a Java long holding the handle's bits.
    const bool chosen = runFileDialog(reinterpret_cast<HWND>(static_cast<intptr_t>(ownerWindow)), titleText.get(),
                                      okText.get(), folderText.get(), fileNameText.get(), optionsToSet,
                                      optionsToClear, save != JNI_FALSE, extensionText.get(), types, typeIndex,
                                      labels, states, paths);
    // After a cancellation or failure these are the states as they were passed.
    writeCheckBoxStates(env, checkBoxStates, states);
    // Null stands for both cancellation and failure.
    if (!chosen) return nullptr;
    // The views refer into paths, which stays alive through the call that builds the Java array.
    std::vector<std::wstring_view> views(paths.begin(), paths.end());
    return newStringArrayEmptyAsNull(env, views);
}

}  // extern "C"
