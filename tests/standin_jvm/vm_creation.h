// The creation of the stand-in VM.
//
// Creation checks the options as a real VM does: an option that is not recognised fails the creation,
// unless ignoreUnrecognized is set and the option begins with "-X" or "_" (then it is ignored).
// Recognised are -D..., -verbose[:...], -ea/-da/-esa/-dsa and their long forms, -agentlib:, -agentpath:,
// -javaagent:, the -X options of a current VM (-Xss, -Xmx, -Xms, -Xrs, -Xint, -Xcheck:, -Xlog, -XX:, ...),
// the module options (--add-modules=, --add-opens=, --add-exports=, --add-reads=, --module-path=,
// --upgrade-module-path=, --limit-modules=, --patch-module=, --enable-native-access=, --illegal-access=)
// and the hooks "exit", "abort" and "vfprintf".
#pragma once

#include <jni.h>

namespace standin_jvm {

bool supportedVersion(jint version);
// Makes the VM from the creation's arguments: its options, system properties, class path and the
// scenario's declarations.
jint createVm(const JavaVMInitArgs* arguments);

}  // namespace standin_jvm
