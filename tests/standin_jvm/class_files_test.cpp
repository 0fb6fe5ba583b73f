// The classes of the stand-in VM: the class path's jars and directories, the built-in classes, and
// the methods and fields of their class files.
#include <string>

#include "standin_jvm_test.h"

using namespace testing_support;

namespace {

// Each of the three class paths must give the same answers: the jar alone, the classes directory
// alone, and a path whose first entry does not exist ahead of the jar. The third shows that an
// entry that cannot be read does not stop the search through the entries after it.
TEST_F(StandinJvm, FindsTheClassesOfItsClassPathOnly) {
    const char* const present[] = {
        "com/zolta/runtime/WinLauncher", "com/tarvelink/runtime/launcher/WinLauncher", "com/zolta/runtime/util/WinDel",
        "com/zolta/Controller", "com/tarvelink/runtime/installer/helper/NativeLogger",
        "com/tarvelink/runtime/installer/platform/win32/Common", "com/tarvelink/api/windows/WinRegistry$ExpandString",
        "com/tarvelink/api/windows/WindowInfo", "com/tarvelink/runtime/installer/platform/win32/ObjectPicker$Result",
        "java/lang/String", "java/lang/System", "[Ljava/lang/String;"};
    // FindClass takes only the slash form, so a dotted name and a bare simple name are both
    // misses. An array descriptor resolves only when its element class does, so an array of an
    // unknown class is a miss as well.
    const char* const missing[] = {"com/zolta/runtime/Missing", "com.zolta.runtime.WinLauncher", "WinLauncher", "[Lcom/x/Y;"};
    for (const std::string& classPath : {runtimeJar(), classesDir(), "C:\\nowhere.jar;" + runtimeJar()}) {
        SCOPED_TRACE(classPath);
        ASSERT_EQ(start({"-Djava.class.path=" + classPath}), JNI_OK);
        for (const char* name : present) {
            EXPECT_NE(env->FindClass(name), nullptr) << name;
            // A hit must leave no exception behind. A leftover exception would also spoil the next
            // lookup's check.
            EXPECT_EQ(takeException(), "") << name;
        }
        for (const char* name : missing) {
            EXPECT_EQ(env->FindClass(name), nullptr) << name;
            // rfind(prefix, 0) == 0 is a starts-with test. The pending exception's text must begin
            // with the error's dotted class name, whatever message follows it.
            EXPECT_EQ(takeException().rfind("java.lang.NoClassDefFoundError", 0), 0u) << name;
        }
        // Each class path gets a VM of its own, so classes loaded under one path cannot answer
        // lookups under the next.
        destroy();
    }
    // With only a missing jar on the path, the launcher's classes fail to load. The built-in
    // java/... classes still resolve, because they do not come from the class path.
    ASSERT_EQ(start({"-Djava.class.path=C:\\nowhere.jar"}), JNI_OK);
    EXPECT_EQ(env->FindClass("com/zolta/runtime/WinLauncher"), nullptr);
    EXPECT_NE(takeException(), "");
    EXPECT_NE(env->FindClass("java/lang/String"), nullptr);
}

TEST_F(StandinJvm, LooksUpMethodsAndFieldsByNameAndSignature) {
    startWithJar();
    struct Case {
        const char* cls;
        const char* name;
        const char* signature;
        bool isStatic;
        bool found;
    };
    // Each miss differs from a hit in one respect only: the return type, the static flag, the
    // parameter list or the spelling of the name. A miss therefore shows that lookup compares
    // every one of these.
    const Case cases[] = {
        {"com/zolta/runtime/WinLauncher", "main", "([Ljava/lang/String;)V", true, true},
        {"com/tarvelink/runtime/launcher/WinLauncher", "main", "([Ljava/lang/String;)V", true, true},
        {"com/zolta/runtime/WinLauncher", "initAwtSplashConfig",
         "(ZZLjava/lang/String;IILjava/lang/String;IILjava/lang/String;IILjava/lang/String;II)V", true, true},
        {"com/tarvelink/runtime/installer/platform/win32/Common", "initFromLauncher", "(Z)V", true, true},
        {"com/zolta/Controller", "startupPerformed", "(Ljava/lang/String;)V", true, true},
        {"java/lang/System", "setProperty", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;", true, true},
        {"java/lang/String", "toString", "()Ljava/lang/String;", false, true},
        {"com/tarvelink/api/windows/WindowInfo", "<init>", "(JILjava/lang/String;Ljava/lang/String;)V", false, true},
        {"com/tarvelink/api/windows/WinRegistry$ExpandString", "<init>", "(Ljava/lang/String;)V", false, true},
        {"com/zolta/runtime/WinLauncher", "main", "([Ljava/lang/String;)I", true, false},
        {"com/zolta/runtime/WinLauncher", "main", "([Ljava/lang/String;)V", false, false},
        {"com/tarvelink/runtime/installer/platform/win32/Common", "initFromLauncher", "()V", true, false},
        {"com/zolta/runtime/WinLauncher", "mian", "([Ljava/lang/String;)V", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + "." + c.name + c.signature);
        jclass cls = env->FindClass(c.cls);
        ASSERT_NE(cls, nullptr);
        // The static flag chooses the JNI lookup. A static main asked for through GetMethodID must
        // not be found, because the lookup also compares isStatic.
        jmethodID id = c.isStatic ? env->GetStaticMethodID(cls, c.name, c.signature) : env->GetMethodID(cls, c.name, c.signature);
        EXPECT_EQ(id != nullptr, c.found);
        std::string exception = takeException();
        // A miss must leave NoSuchMethodError pending, and a hit must leave nothing that starts
        // with it.
        EXPECT_EQ(exception.rfind("java.lang.NoSuchMethodError", 0) == 0, !c.found) << exception;
    }
    jclass winDel = env->FindClass("com/zolta/runtime/util/WinDel");
    EXPECT_NE(env->GetStaticFieldID(winDel, "externalExecutable", "Ljava/lang/String;"), nullptr);
    EXPECT_EQ(env->GetStaticFieldID(winDel, "externalExecutable", "I"), nullptr);
    EXPECT_EQ(takeException().rfind("java.lang.NoSuchFieldError", 0), 0u);
}

}  // namespace
