// The JNI function tables of the stand-in VM: the JNIEnv functions and the JavaVM functions. A JNI
// function is implemented here and set in its slot by buildTables; every JNI function that is not
// implemented prints its name to the standard error stream and aborts.
#pragma once

#include <jni.h>

namespace standin_jvm {

struct Env;
struct Vm;

// Fills both tables.
void buildTables();
// The calling thread's JNIEnv, made at its first attachment; null after DestroyJavaVM.
Env* attach(Vm& current);
// The JavaVM that JNI_CreateJavaVM hands out.
JavaVM* javaVmInterface();

}  // namespace standin_jvm
