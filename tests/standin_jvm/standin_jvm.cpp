// The JVM library of the stand-in runtime: JNI_CreateJavaVM and the JNI function tables, without a
// byte-code interpreter. What the launcher does with the VM is recorded and written to a report.
// Unlike a real VM, a new VM can be created after DestroyJavaVM: each one starts afresh.
//
// Each part has a source and a header of its own:
//   vm_creation    the JNI versions, the options a VM accepts and its creation
//   class_files    the class path (directories and jars), class files and the built-in java/... classes
//   vm_objects     class objects, strings, arrays and throwables
//   java_calls     what calling a Java method does: main, natives, the built-in classes' methods
//   jni_table      the JNIEnv and JavaVM functions and their tables: a new JNI function goes here
//   caller_checks  what -Xcheck:jni finds: calls with an exception pending, characters and elements
//                  not released, stale local references, local references past their capacity
//   launch_report  the report and its format
//   scenario       the scenario file: a new scenario instruction goes here
//   vm_text        modified UTF-8, UTF-8 and class names
//   vm_state       the process-wide state: the current VM and the threads' JNIEnv
#include <jni.h>

#include <cstdio>

#include "caller_checks.h"
#include "jni_table.h"
#include "vm_creation.h"
#include "vm_objects.h"
#include "vm_state.h"

using namespace standin_jvm;

extern "C" {

JNIEXPORT jint JNICALL JNI_GetDefaultJavaVMInitArgs(void* arguments) {
    auto* init = static_cast<JavaVMInitArgs*>(arguments);
    return init && supportedVersion(init->version) ? JNI_OK : JNI_EVERSION;
}

JNIEXPORT jint JNICALL JNI_CreateJavaVM(JavaVM** pvm, void** penv, void* arguments) {
    if (!pvm || !penv || !arguments) return JNI_EINVAL;
    *pvm = nullptr;
    *penv = nullptr;
    if (vm) return JNI_EEXIST;
    buildTables();
    jint result = createVm(static_cast<JavaVMInitArgs*>(arguments));
    if (result != JNI_OK) {
        std::fputs("Error: Could not create the Java Virtual Machine.\n", stderr);
        std::fflush(stderr);
        vm = nullptr;
        return result;
    }
    *penv = attach(*vm);
    *pvm = javaVmInterface();
    return JNI_OK;
}

JNIEXPORT jint JNICALL JNI_GetCreatedJavaVMs(JavaVM** buffer, jsize size, jsize* count) {
    jsize n = vm ? 1 : 0;
    if (count) *count = n;
    if (n && buffer && size > 0) buffer[0] = javaVmInterface();
    return JNI_OK;
}

// Not a JNI function: a caller that is done with a primitive array gives its elements' memory back
// (see discardElements), as a collecting VM would reuse it. Benchmarks use it so that what they
// measure is not the stand-in keeping every block it was ever given.
JNIEXPORT void JNICALL standin_discardArrayElements(jobject array) {
    discardElements(checkNotNull(array, "standin_discardArrayElements"));
}

}  // extern "C"
