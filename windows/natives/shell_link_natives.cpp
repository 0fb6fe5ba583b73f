#include "shell_link_natives.h"

#include <shlobj.h>
#include <shobjidl.h>

#include "com_objects.h"
#include "java_values.h"
#include "shell_binding.h"

namespace {

// The COM initialisations of ShellLink that succeeded on this thread and are not undone yet: only
// those may be undone, so an unmatched uninitialize never ends an apartment that someone else began.
thread_local unsigned comInitialisations = 0;

LinkSaveObserver linkSaveObserver = nullptr;

// The link's data flags before and after the native marked it.
struct DataFlags {
    DWORD read = 0;
    DWORD written = 0;
};

// Adds SLDF_RUNAS_USER to the link's data flags; false when they cannot be read or written.
bool markRunAsAdministrator(IUnknown* link, DataFlags& flags) {
    OwnedCom<IShellLinkDataList> dataList;
    if (FAILED(queryInterface(link, dataList))) return false;
    if (FAILED(dataList.get()->GetFlags(&flags.read))) return false;
    flags.written = flags.read | SLDF_RUNAS_USER;
    return SUCCEEDED(dataList.get()->SetFlags(flags.written));
}

// Saves the link to `linkPath`, marked to run as administrator when asked; true when it was saved.
bool saveLink(IUnknown* link, const wchar_t* linkPath, bool runAsAdministrator) {
    OwnedCom<IPersistFile> file;
    if (FAILED(queryInterface(link, file))) return false;
    DataFlags flags;
    if (runAsAdministrator && !markRunAsAdministrator(link, flags)) return false;
    if (linkSaveObserver) linkSaveObserver(flags.read, flags.written);
    return SUCCEEDED(file.get()->Save(linkPath, TRUE));
}

// The fields a link may go without, on either the UTF-16 or the ANSI link: a null text leaves the
// field empty. The icon is the file's first.
template <typename Link, typename Text>
void setOptionalFields(Link* link, const Text& icon, const Text& arguments, const Text& description) {
    if (icon) link->SetIconLocation(icon.get(), 0);
    if (arguments) link->SetArguments(arguments.get());
    if (description) link->SetDescription(description.get());
}

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ShellLink_createWide0(
    JNIEnv* env, jclass, jstring linkPath, jstring target, jstring workingDirectory, jstring iconFile,
    jstring arguments, jboolean runAsAdministrator, jstring description, jint showCommand) {
    const JavaStringCopy path = copyJavaString(env, linkPath);
    const JavaStringCopy targetText = copyJavaString(env, target);
    // The shell object takes no null target, and a link without a file name cannot be saved.
    if (!path || !targetText) return JNI_FALSE;
    const JavaStringCopy directoryText = copyJavaString(env, workingDirectory);
    const JavaStringCopy iconText = copyJavaString(env, iconFile);
    const JavaStringCopy argumentsText = copyJavaString(env, arguments);
    const JavaStringCopy descriptionText = copyJavaString(env, description);
    OwnedCom<IShellLinkW> link;
    if (FAILED(createInProcess(CLSID_ShellLink, CLSCTX_INPROC_SERVER, link))) return JNI_FALSE;
    // Each field is set as far as the shell takes it; only the save decides the result.
    link.get()->SetPath(targetText.get());
    // A null directory is none at all: the shell's SetWorkingDirectory does not take a null text.
    if (directoryText) link.get()->SetWorkingDirectory(directoryText.get());
    setOptionalFields(link.get(), iconText, argumentsText, descriptionText);
    link.get()->SetShowCmd(showCommand);
    return saveLink(link.get(), path.get(), runAsAdministrator != JNI_FALSE) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ShellLink_create0(
    JNIEnv* env, jclass, jstring linkPath, jbyteArray target, jbyteArray workingDirectory, jbyteArray iconFile,
    jbyteArray arguments, jboolean runAsAdministrator, jbyteArray description) {
    const JavaStringCopy path = copyJavaString(env, linkPath);
    // Texts in the system's ANSI code page, copied into terminated buffers.
    const JavaBytesCopy targetText = copyJavaBytes(env, target);
    const JavaBytesCopy directoryText = copyJavaBytes(env, workingDirectory);
    if (!path || !targetText || !directoryText) return JNI_FALSE;
    const JavaBytesCopy iconText = copyJavaBytes(env, iconFile);
    const JavaBytesCopy argumentsText = copyJavaBytes(env, arguments);
    const JavaBytesCopy descriptionText = copyJavaBytes(env, description);
    OwnedCom<IShellLinkA> link;
    if (FAILED(createInProcess(CLSID_ShellLink, CLSCTX_INPROC_SERVER, link))) return JNI_FALSE;
    link.get()->SetPath(targetText.get());
    link.get()->SetWorkingDirectory(directoryText.get());
    setOptionalFields(link.get(), iconText, argumentsText, descriptionText);
    return saveLink(link.get(), path.get(), runAsAdministrator != JNI_FALSE) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ShellLink_changeNotify0(
    JNIEnv* env, jclass, jbyteArray createdItem, jbyteArray updatedFolder) {
    const JavaStringCopy created = copyJavaUtf16Bytes(env, createdItem);
    const JavaStringCopy updated = copyJavaUtf16Bytes(env, updatedFolder);
    shellChangeNotify(SHCNE_CREATE, SHCNF_PATHW, created.get(), nullptr);
    shellChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW | SHCNF_FLUSH, updated.get(), nullptr);
    return JNI_TRUE;
}

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ShellLink_initialize0(JNIEnv*, jclass) {
    if (SUCCEEDED(CoInitialize(nullptr))) ++comInitialisations;
    return JNI_TRUE;
}

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_ShellLink_uninitialize(JNIEnv*, jclass) {
    if (comInitialisations > 0) {
        --comInitialisations;
        CoUninitialize();
    }
    return JNI_TRUE;
}

}  // extern "C"

void setLinkSaveObserverForTesting(LinkSaveObserver observer) { linkSaveObserver = observer; }
