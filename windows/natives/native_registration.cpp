/*
 * Binds each Java class's native methods to functions exported by a given module, walking the
 * table below class by class. For each class, registerClass finds it in the JVM, builds the JNI
 * export name of each listed method, looks that name up in the module with GetProcAddress and
 * passes every pointer it found to a single RegisterNatives call. A class fails as a whole when it
 * cannot be found, when any export is missing or when RegisterNatives returns non-zero.
 * registerNatives stops at the first such class and reports each failure through the caller's log
 * function.
 */
#include "native_registration.h"

#include <string>
#include <vector>

namespace {

// Ends in '/', so appending a table name gives the slash form FindClass expects, e.g.
// "com/tarvelink/runtime/installer/platform/win32/Misc".
constexpr char kPackage[] = "com/tarvelink/runtime/installer/platform/win32/";

// One native of a table class: the Java method name that RegisterNatives matches, which is also
// the export name's suffix, and its JNI type signature.
struct NativeMethod {
    const char* name;
    const char* signature;
};

struct NativeClass {
    const char* name;  // inside the package
    std::vector<NativeMethod> methods;
};

// Classes in the order they are bound; within a class, its methods in the order they are registered.
// ShellLink's create0 is exported too but deliberately missing here: only a library that Java loaded
// itself can bind it, by the VM's own symbol look-up.
const NativeClass kNativeClasses[] = {
    {"FileVersion",
     {
         {"compare0", "(Ljava/lang/String;Ljava/lang/String;)I"},
     }},
    {"FolderInfo",
     {
         {"getSpecialFolder0", "(IZ)Ljava/lang/String;"},
         {"getPathFromRegistry0", "(Ljava/lang/String;)Ljava/lang/String;"},
         {"getWindowsDirectory0", "()Ljava/lang/String;"},
         {"getSystemDirectory0", "()Ljava/lang/String;"},
         {"getDriveType0", "(Ljava/lang/String;)I"},
         {"getShortPathName0", "(Ljava/lang/String;)Ljava/lang/String;"},
         {"getUniversalPathName0", "(Ljava/lang/String;)Ljava/lang/String;"},
     }},
    {"Misc",
     {
         {"reboot0", "()V"},
         {"getRunningModules0", "(Z)[Ljava/lang/String;"},
         {"getEnvVarPairs0", "()[Ljava/lang/String;"},
         {"broadcastSettingChange0", "()V"},
         {"getPhysicalMemory0", "()J"},
         {"getFreeDiskSpace0", "(Ljava/lang/String;)J"},
         {"moveWithDelayUntilReboot0", "(Ljava/lang/String;Ljava/lang/String;)Z"},
         {"toFront0", "()V"},
         {"terminateProcesses0", "([IZI)I"},
         {"getWindowTitle0", "(I)Ljava/lang/String;"},
         {"setForegroundWindow0", "(J)V"},
         {"getTopLevelWindows0", "(Ljava/lang/Class;I)[Lcom/tarvelink/api/windows/WindowInfo;"},
         {"getPidFromHandle0", "(J)I"},
     }},
    {"ObjectPicker",
     {
         {"show0", "(ZZZZZ)[Lcom/tarvelink/runtime/installer/platform/win32/ObjectPicker$Result;"},
     }},
    {"ShellLink",
     {
         {"createWide0", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;ZLjava/lang/String;I)Z"},
         {"changeNotify0", "([B[B)Z"},
         {"initialize0", "()Z"},
         {"uninitialize", "()Z"},
     }},
    {"VistaFileChooser",
     {
         {"initialize0", "()V"},
         {"displayDialog0", "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;IIZLjava/lang/String;[Ljava/lang/String;[Ljava/lang/String;I[Ljava/lang/String;[Z)[Ljava/lang/String;"},
     }},
    {"VistaTaskDialog",
     {
         {"show0", "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;IIILjava/lang/String;[Ljava/lang/String;I)I"},
         {"init0", "()V"},
     }},
    {"Win32CommunicationBackend",
     {
         {"getInvalidHandle0", "()J"},
         {"createListener0", "(Ljava/lang/String;)J"},
         {"readDataBlock0", "(J)[B"},
         {"writeDataBlock0", "(J[B)Z"},
         {"connectClient0", "(Ljava/lang/String;)J"},
         {"connectNamedPipe0", "(J)Z"},
         {"disconnectNamedPipe0", "(J)V"},
         {"closeHandle0", "(J)V"},
         {"isProcessAlive0", "(I)Z"},
         {"getCurrentProcessId0", "()I"},
     }},
    {"Win32Proxy",
     {
         {"getIEConfig0", "([Ljava/lang/String;)I"},
         {"getDefaultConfig0", "([Ljava/lang/String;)I"},
         {"getAutoProxyConfig0", "([Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;IIZ)J"},
         {"loadFunctions0", "()Z"},
     }},
    {"Win32UserInfo",
     {
         {"isMemberOfGroup0", "(I)Z"},
         {"executeElevated0", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;I)Z"},
         {"getElevationType0", "()I"},
         {"addUser0", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;ZZ)Ljava/lang/String;"},
         {"deleteUser0", "(Ljava/lang/String;Ljava/lang/String;)I"},
         {"deleteLocalGroup0", "(Ljava/lang/String;Ljava/lang/String;)I"},
         {"getAccountName0", "(Ljava/lang/String;Z)Ljava/lang/String;"},
         {"getUserProfileDirectory0", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;"},
         {"getUserSid0", "()Ljava/lang/String;"},
         {"setLsaAccountRight0", "(Ljava/lang/String;Ljava/lang/String;Z)Z"},
     }},
    {"WinGuiHelper",
     {
         {"getPeer0", "(Ljava/awt/Window;Ljava/lang/Class;)Ljava/lang/Object;"},
         {"getHwnd0", "(Ljava/lang/Object;Ljava/lang/reflect/Method;)J"},
     }},
    {"ACLHandling",
     {
         {"addACE", "(Ljava/lang/String;ZZZZZILjava/lang/String;)Z"},
     }},
    {"Registry",
     {
         {"keyExists0", "(ILjava/lang/String;I)Z"},
         {"createKey0", "(ILjava/lang/String;I)Z"},
         {"getValue0", "(ILjava/lang/String;Ljava/lang/String;I)Ljava/lang/Object;"},
         {"setValue0", "(ILjava/lang/String;Ljava/lang/String;Ljava/lang/Object;II)Z"},
         {"deleteValue0", "(ILjava/lang/String;Ljava/lang/String;I)V"},
         {"deleteKey0", "(ILjava/lang/String;ZI)V"},
         {"saveKey0", "(ILjava/lang/String;Ljava/lang/String;I)Z"},
         {"restoreKey0", "(ILjava/lang/String;Ljava/lang/String;I)Z"},
         {"enumSubKeys0", "(ILjava/lang/String;I)[Ljava/lang/String;"},
         {"enumValues0", "(ILjava/lang/String;I)[Ljava/lang/String;"},
         {"changeNotifyAssociations0", "()V"},
     }},
    {"Win32Exec",
     {
         {"launch0", "(Ljava/lang/String;Ljava/lang/String;)I"},
     }},
    {"Win32Handle",
     {
         {"list0", "()[Ljava/lang/Object;"},
         {"close0", "(I)Z"},
         {"getDeviceName0", "(Ljava/lang/String;)Ljava/lang/String;"},
     }},
    {"Win32Services",
     {
         {"installService0", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)I"},
         {"changeServiceConfig0", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)I"},
         {"setRestartServiceConfig0", "(Ljava/lang/String;ZIII)I"},
         {"setDelayedAutoStart0", "(Ljava/lang/String;Z)I"},
         {"stopService0", "(Ljava/lang/String;I)I"},
         {"startService0", "(Ljava/lang/String;[Ljava/lang/String;)I"},
         {"uninstallService0", "(Ljava/lang/String;)I"},
         {"queryStatus0", "(Ljava/lang/String;)I"},
         {"getStartType0", "(Ljava/lang/String;)I"},
         {"getServiceBinary0", "(Ljava/lang/String;)Ljava/lang/String;"},
     }},
};

// "Java_" and the class path with '_' for '/', then '_' and the method; no name here needs escapes.
std::string exportName(const std::string& className, const char* method) {
    // The loop runs before the method is appended, so only the class path is rewritten:
    // "…/win32/Misc" and "reboot0" give
    // "Java_com_tarvelink_runtime_installer_platform_win32_Misc_reboot0".
    std::string name = "Java_" + className;
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return name + "_" + method;
}

// The FindClass or RegisterNatives failure leaves an exception pending; the host calls into Java next.
bool registerClass(JNIEnv* env, HMODULE module, NativeLogFunction log, const NativeClass& entry) {
    // The full slash-separated class name, used both for FindClass and as the base of every export
    // name.
    const std::string className = std::string(kPackage) + entry.name;
    jclass cls = env->FindClass(className.c_str());
    if (!cls) {
        // A missing class ends this class before any export is looked up; %S prints the narrow
        // class name inside the wide format.
        env->ExceptionClear();
        log(L"could not load class %S", className.c_str());
        return false;
    }
    // Records are collected first so that a class is registered in one call, and not at all if any
    // one of its exports is missing.
    std::vector<JNINativeMethod> records;
    for (const NativeMethod& method : entry.methods) {
        const std::string name = exportName(className, method.name);
        void* function = reinterpret_cast<void*>(GetProcAddress(module, name.c_str()));
        if (!function) {
            log(L"did not find %S", name.c_str());
            // The local class reference is dropped on this early return too; none of the class's
            // methods have been registered.
            env->DeleteLocalRef(cls);
            return false;
        }
        // JNINativeMethod declares the name and signature as char*; they point into the static
        // table, which outlives the call and is only read.
        records.push_back({const_cast<char*>(method.name), const_cast<char*>(method.signature), function});
    }
    const jint result = env->RegisterNatives(cls, records.data(), static_cast<jint>(records.size()));
    // Cleared on every outcome; when RegisterNatives succeeded there is nothing pending.
    env->ExceptionClear();
    env->DeleteLocalRef(cls);
    // Any result other than zero (JNI_OK) fails the class, and the code is logged with it.
    if (result != 0) {
        log(L"register %S failed %d", className.c_str(), static_cast<int>(result));
        return false;
    }
    return true;
}

}  // namespace

extern "C" JNIEXPORT jboolean registerNatives(JNIEnv* env, HMODULE module, NativeLogFunction log) {
    for (const NativeClass& entry : kNativeClasses) {
        // The first failing class ends the walk, so JNI_TRUE means every class in the table was
        // bound.
        if (!registerClass(env, module, log, entry)) return JNI_FALSE;
    }
    return JNI_TRUE;
}
