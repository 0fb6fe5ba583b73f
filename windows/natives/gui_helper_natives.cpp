#include "gui_helper_natives.h"

namespace {

constexpr char kPeerField[] = "peer";
constexpr char kPeerFieldType[] = "Ljava/awt/peer/ComponentPeer;";

// Kept from the first call that found them, for the life of the process: the Java side always passes
// the same class and method.
jfieldID peerField = nullptr;
jmethodID handleMethod = nullptr;

}  // namespace

void forgetGuiHelperIdentifiersForTesting() {
    peerField = nullptr;
    handleMethod = nullptr;
}

extern "C" {

JNIEXPORT jobject JNICALL Java_com_tarvelink_runtime_installer_platform_win32_WinGuiHelper_getPeer0(JNIEnv* env, jclass,
                                                                                                   jobject window,
                                                                                                   jclass declaringClass) {
    // A field is neither looked up on nor read from a null reference.
    if (!window || !declaringClass) return nullptr;
    if (!peerField) {
        peerField = env->GetFieldID(declaringClass, kPeerField, kPeerFieldType);
        if (!peerField) {
            env->ExceptionClear();
            return nullptr;
        }
    }
    const jobject peer = env->GetObjectField(window, peerField);
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return nullptr;
    }
    return peer;
}

JNIEXPORT jlong JNICALL Java_com_tarvelink_runtime_installer_platform_win32_WinGuiHelper_getHwnd0(JNIEnv* env, jclass,
                                                                                                 jobject peer,
                                                                                                 jobject method) {
    // A null method has no identifier to keep, and a window without a peer has no handle.
    if (!handleMethod) {
        if (!method) return 0;
        handleMethod = env->FromReflectedMethod(method);
        if (!handleMethod) {
            env->ExceptionClear();
            return 0;
        }
    }
    if (!peer) return 0;
    const jlong handle = env->CallLongMethod(peer, handleMethod);
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return 0;
    }
    return handle;
}

}  // extern "C"
