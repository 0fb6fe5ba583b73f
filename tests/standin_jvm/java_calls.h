// What calling a Java method does in the stand-in VM. Calling a Java method does not run it:
//   - a static main([Ljava/lang/String;)V writes the report and then follows the scenario file;
//   - a native method runs the function registered for it (integer, long, boolean and reference
//     arguments only, which covers every native of the launcher);
//   - the methods of the built-in classes behave as needed (System.setProperty, Throwable.toString, ...);
//   - any other method is recorded with its arguments and returns zero or null.
#pragma once

#include <jni.h>

namespace standin_jvm {

struct Env;
struct MethodInfo;
struct Object;

jvalue invoke(Env* env, MethodInfo* method, Object* receiver, const jvalue* arguments);
// Ends the process as System.exit does, through the "exit" hook when one was given.
[[noreturn]] void exitProcess(int code);

}  // namespace standin_jvm
