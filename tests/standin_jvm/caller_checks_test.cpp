// The caller checks of the stand-in VM: what -Xcheck:jni finds in the caller and in natives.
#include <jni.h>

#include <string>
#include <vector>

#include "standin_jvm_test.h"
#include "standin_report.h"

using namespace testing_support;

namespace {

// As a real VM run with -Xcheck:jni, the stand-in records a JNI call made while an exception is pending
// as a fault of the caller; FindClass and the Call functions then do nothing, the others go on.
TEST_F(StandinJvm, CallsWithAnExceptionPendingAreFaultsOfTheCaller) {
    // Each fault line is written to this report file, which is read back at the end of the test.
    fs::path dir = freshDir("standin_jvm_faults");
    startWithJar({"-Dstandin.report=" + narrow((dir / "report.txt").wstring())});
    jclass system = env->FindClass("java/lang/System");
    jmethodID setProperty = env->GetStaticMethodID(system, "setProperty", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
    jstring key = env->NewStringUTF("k"), spare = env->NewStringUTF("spare");
    const char* bytes = env->GetStringUTFChars(key, nullptr);
    const jchar* characters = env->GetStringChars(key, nullptr);
    // Looking up a class that cannot be found returns null and leaves a NoClassDefFoundError
    // pending, so every JNI call below runs with it pending until ExceptionClear.
    ASSERT_EQ(env->FindClass("com/zolta/Missing"), nullptr);

    // Allowed: the exception functions, releasing and deleting.
    EXPECT_TRUE(env->ExceptionCheck());
    // ExceptionCheck and ExceptionOccurred start with "Exception", so faultIfPending lets them
    // through without a fault.
    EXPECT_NE(env->ExceptionOccurred(), nullptr);
    // The characters were taken before the exception was raised, so releasing them here checks
    // that "Release" calls are allowed while an exception is pending.
    env->ReleaseStringUTFChars(key, bytes);
    env->ReleaseStringChars(key, characters);
    // A "Delete" call is allowed as well, so this line adds no fault line.
    env->DeleteLocalRef(spare);
    // Faults: FindClass and the Call functions (through a va_list or an array) do nothing.
    EXPECT_EQ(env->FindClass("java/lang/String"), nullptr);
    // The variadic call is recorded under the va_list name CallStaticObjectMethodV, as the
    // expected list below shows. Like every Call function, it returns null and never runs
    // setProperty.
    EXPECT_EQ(env->CallStaticObjectMethod(system, setProperty, key, key), nullptr);
    jvalue arguments[2];
    arguments[0].l = arguments[1].l = key;
    EXPECT_EQ(env->CallStaticObjectMethodA(system, setProperty, arguments), nullptr);
    // NewStringUTF is neither FindClass nor a Call function, so faultIfPending records a fault but
    // returns false, and the string is still made.
    EXPECT_NE(env->NewStringUTF("x"), nullptr);
    env->ExceptionClear();
    // Once the exception is cleared, nothing is pending, so FindClass works again and records
    // nothing.
    EXPECT_NE(env->FindClass("java/lang/String"), nullptr);

    const std::string pending = " with java.lang.NoClassDefFoundError: com/zolta/Missing pending";
    Report report = readReport(dir / "report.txt", Faults::Expected);
    // The faults come in call order: four calls were refused or flagged. The allowed calls and the
    // calls after ExceptionClear add no line.
    EXPECT_EQ(report.all("jni.fault"), (std::vector<std::string>{"FindClass" + pending, "CallStaticObjectMethodV" + pending,
                                                                 "CallStaticObjectMethodA" + pending, "NewStringUTF" + pending}));
    // No setProperty line in the report shows that neither refused Call ran the method.
    EXPECT_TRUE(report.all("setProperty").empty()) << "the refused calls did nothing";
}

// Natives that misbehave as -Xcheck:jni finds, bound to Registry.keyExists0 (a native of the class path).
using KeyExists = jboolean(JNICALL*)(JNIEnv*, jclass, jint, jstring, jint);

// Every Get is paired with its Release, and every local reference stays within its frame, so no
// fault is expected.
jboolean JNICALL wellBehaved(JNIEnv* env, jclass, jint, jstring key, jint) {
    env->ReleaseStringUTFChars(key, env->GetStringUTFChars(key, nullptr));
    env->ReleaseStringChars(key, env->GetStringChars(key, nullptr));
    env->ReleaseStringCritical(key, env->GetStringCritical(key, nullptr));
    jbyteArray bytes = env->NewByteArray(0);
    jbyte* elements = env->GetByteArrayElements(bytes, nullptr);
    env->ReleaseByteArrayElements(bytes, elements, JNI_COMMIT);  // writes back, still lent
    // The JNI_COMMIT release just above keeps the elements lent; only this JNI_ABORT release gives
    // them back. Without it, the native would return with GetByteArrayElements unreleased.
    env->ReleaseByteArrayElements(bytes, elements, JNI_ABORT);
    env->ReleasePrimitiveArrayCritical(bytes, env->GetPrimitiveArrayCritical(bytes, nullptr), 0);
    env->DeleteLocalRef(bytes);
    env->PushLocalFrame(4);
    jstring inner = env->NewStringUTF("inner");
    // PopLocalFrame ends the cell of inner but hands back a new local reference to the same object
    // in the outer frame, so kept is still live and reports JNILocalRefType.
    jobject kept = env->PopLocalFrame(inner);
    jclass string = env->FindClass("java/lang/String");
    return env->IsInstanceOf(kept, string) && env->GetObjectRefType(kept) == JNILocalRefType;
}

// The native returns with its exception still pending. The caller gets it back through
// takeException, and the native's return is recorded as a fault.
jboolean JNICALL throws(JNIEnv* env, jclass, jint, jstring, jint) {
    env->ThrowNew(env->FindClass("java/lang/IllegalStateException"), "no key");
    return JNI_TRUE;
}

// None of the three is released, so one "unreleased" line is recorded for each, in the order they
// were taken.
jboolean JNICALL keepsCharacters(JNIEnv* env, jclass, jint, jstring key, jint) {
    env->GetStringChars(key, nullptr);
    env->GetStringUTFChars(key, nullptr);
    env->GetStringCritical(key, nullptr);
    return JNI_TRUE;
}

jboolean JNICALL keepsElements(JNIEnv* env, jclass, jint, jstring, jint) {
    jintArray numbers = env->NewIntArray(2);
    // A release with JNI_COMMIT writes back but keeps the elements lent, so GetIntArrayElements is
    // still reported as unreleased next to the critical array.
    env->ReleaseIntArrayElements(numbers, env->GetIntArrayElements(numbers, nullptr), JNI_COMMIT);
    env->GetPrimitiveArrayCritical(numbers, nullptr);
    return JNI_TRUE;
}

// Two stale references are used here. copy is deleted explicitly, and string dies with the frame
// it was made in. Both calls go on with their objects, so the native still returns true. key is an
// argument, so it is the object itself and its use adds no fault.
jboolean JNICALL usesDeletedReferences(JNIEnv* env, jclass, jint, jstring key, jint) {
    jstring copy = env->NewStringUTF("copy");
    env->DeleteLocalRef(copy);
    env->PushLocalFrame(2);
    jclass string = env->FindClass("java/lang/String");
    env->PopLocalFrame(nullptr);
    return env->GetStringLength(copy) == 4 && env->IsInstanceOf(key, string);
}

// The static keeps a cell across calls. On the second call it names a local reference of a call
// that has returned, so the case runs twice and expects exactly one fault.
jboolean JNICALL keepsAReference(JNIEnv* env, jclass, jint, jstring, jint) {
    static jstring kept = nullptr;  // from the call before
    if (kept) env->GetStringLength(kept);
    kept = env->NewStringUTF("kept");
    return JNI_TRUE;
}

// Local references within what a native may hold: deleted after use, in a frame that asked for
// them, or after EnsureLocalCapacity granted them.
jboolean JNICALL withinCapacity(JNIEnv* env, jclass, jint, jstring, jint) {
    // Each reference is deleted right after it is made, so the live count goes 1, 0, 1, 0 and
    // never passes 16, even over 100 references.
    for (int i = 0; i < 100; ++i) env->DeleteLocalRef(env->NewStringUTF("one at a time"));
    // The frame asks for 40, so 40 references fit in it, and PopLocalFrame ends them all before
    // the next step.
    env->PushLocalFrame(40);
    for (int i = 0; i < 40; ++i) env->NewStringUTF("in a frame of 40");
    env->PopLocalFrame(nullptr);
    // The 30 references made after this call are within what EnsureLocalCapacity granted, so no
    // fault is expected.
    const bool granted = env->EnsureLocalCapacity(30) == JNI_OK;
    for (int i = 0; i < 30; ++i) env->NewStringUTF("granted");
    return granted;
}

jboolean JNICALL pastSixteen(JNIEnv* env, jclass, jint, jstring, jint) {
    // The fault is recorded when the 17th reference is made. pastCapacity keeps it to a single
    // line, even though the count goes on to 20.
    for (int i = 0; i < 20; ++i) env->NewStringUTF("kept");
    return JNI_TRUE;
}

jboolean JNICALL pastItsFrame(JNIEnv* env, jclass, jint, jstring, jint) {
    // The pushed frame may hold 2 references, so the third one made inside it is the fault.
    env->PushLocalFrame(2);
    for (int i = 0; i < 3; ++i) env->NewStringUTF("kept");
    env->PopLocalFrame(nullptr);
    return JNI_TRUE;
}

TEST_F(StandinJvm, FindsInNativesWhatCheckJniFinds) {
    // This is the prefix of the fault lines about what a native left behind when it returned.
    const std::string native = std::string(kWin32) + "Registry.keyExists0 returned with ";
    struct Case {
        const char* what;
        KeyExists function;
        int calls;
        std::vector<std::string> faults;
        const char* exception;
    };
    // For each case, calls is how many times the native is called, and exception is the text
    // takeException must return after each call (empty when nothing is pending).
    const Case cases[] = {
        {"well behaved", &wellBehaved, 1, {}, ""},
        {"exception pending", &throws, 1, {native + "java.lang.IllegalStateException: no key pending"},
         "java.lang.IllegalStateException: no key"},
        {"characters", &keepsCharacters, 1,
         {native + "GetStringChars unreleased", native + "GetStringUTFChars unreleased", native + "GetStringCritical unreleased"}, ""},
        {"elements", &keepsElements, 1, {native + "GetIntArrayElements unreleased", native + "GetPrimitiveArrayCritical unreleased"}, ""},
        {"deleted references", &usesDeletedReferences, 1,
         {"GetStringLength with a deleted local reference", "IsInstanceOf with a deleted local reference"}, ""},
        {"a reference kept", &keepsAReference, 2, {"GetStringLength with a local reference of a native that returned"}, ""},
        {"local references within capacity", &withinCapacity, 1, {}, ""},
        {"past 16 local references", &pastSixteen, 1,
         {std::string(kWin32) + "Registry.keyExists0 holds 17 local references, more than its capacity of 16"}, ""},
        {"past its frame's capacity", &pastItsFrame, 1,
         {std::string(kWin32) + "Registry.keyExists0 holds 3 local references, more than its capacity of 2"}, ""},
    };
    // Each case starts a VM of its own with a fresh report file, so the faults of one case never
    // show up in another's list.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path report = freshDir("standin_jvm_checked") / "report.txt";
        startWithJar({"-Dstandin.report=" + narrow(report.wstring())});
        jclass registry = env->FindClass((std::string(kWin32) + "Registry").c_str());
        JNINativeMethod method{const_cast<char*>("keyExists0"), const_cast<char*>("(ILjava/lang/String;I)Z"),
                               reinterpret_cast<void*>(c.function)};
        // The registration binds keyExists0 to the case's function, replacing whatever native the
        // class had.
        ASSERT_EQ(env->RegisterNatives(registry, &method, 1), JNI_OK);
        jmethodID keyExists = env->GetStaticMethodID(registry, "keyExists0", "(ILjava/lang/String;I)Z");
        for (int i = 0; i < c.calls; ++i) {
            // The string argument is made by the test outside any native, so the native receives
            // it as the object itself.
            EXPECT_TRUE(env->CallStaticBooleanMethod(registry, keyExists, jint(1), env->NewStringUTF("Software\\x"), jint(0)));
            EXPECT_EQ(takeException(), c.exception);
        }
        destroy();
        EXPECT_EQ(readReport(report, Faults::Expected).all("jni.fault"), c.faults);
    }
}

// A native's results and what it stores are the objects themselves; a reference it returned after
// deleting it is a fault.
jobject JNICALL valueOfNative(JNIEnv* env, jclass, jint root, jstring, jstring, jint) {
    // With root 1 the native returns a good array. With any other root it returns a reference it
    // has just deleted.
    jclass winDel = env->FindClass("com/zolta/runtime/util/WinDel");
    jstring path = env->NewStringUTF("C:\\setup.exe");
    // What a native stores in a field is the object itself, so the stored string stays valid after
    // the native returns.
    env->SetStaticObjectField(winDel, env->GetStaticFieldID(winDel, "externalExecutable", "Ljava/lang/String;"), path);
    jobjectArray array = env->NewObjectArray(1, env->FindClass("java/lang/String"), path);
    if (root == 1) return array;
    jstring copy = env->NewStringUTF("deleted");
    env->DeleteLocalRef(copy);
    // Returning the deleted copy is recorded as "Registry.getValue0 returned with a deleted local
    // reference".
    return copy;
}

TEST_F(StandinJvm, LocalReferencesOfANativeEndWithIt) {
    fs::path report = freshDir("standin_jvm_results") / "report.txt";
    startWithJar({"-Dstandin.report=" + narrow(report.wstring())});
    jclass registry = env->FindClass((std::string(kWin32) + "Registry").c_str());
    const char* signature = "(ILjava/lang/String;Ljava/lang/String;I)Ljava/lang/Object;";
    JNINativeMethod method{const_cast<char*>("getValue0"), const_cast<char*>(signature), reinterpret_cast<void*>(&valueOfNative)};
    ASSERT_EQ(env->RegisterNatives(registry, &method, 1), JNI_OK);
    jmethodID getValue = env->GetStaticMethodID(registry, "getValue0", signature);
    // The array comes back as the object itself, so the test can use it after the native has
    // returned without a fault.
    auto array = static_cast<jobjectArray>(
        env->CallStaticObjectMethod(registry, getValue, jint(1), nullptr, env->NewStringUTF("v"), jint(0)));
    ASSERT_NE(array, nullptr);
    // 12 is the length of the path C:\setup.exe: three characters for the drive and backslash,
    // plus nine for setup.exe.
    EXPECT_EQ(env->GetStringLength(static_cast<jstring>(env->GetObjectArrayElement(array, 0))), 12);
    jclass winDel = env->FindClass("com/zolta/runtime/util/WinDel");
    jobject stored = env->GetStaticObjectField(winDel, env->GetStaticFieldID(winDel, "externalExecutable", "Ljava/lang/String;"));
    // The static field and the array element were set from the same path, so both must be the same
    // object.
    EXPECT_TRUE(env->IsSameObject(stored, env->GetObjectArrayElement(array, 0)));

    jvalue arguments[4];
    arguments[0].i = 2;
    arguments[1].l = nullptr;
    arguments[2].l = env->NewStringUTF("v");
    arguments[3].i = 0;
    // This time root is 2, so the native returns its deleted copy, here through the array form of
    // the call.
    jobject deleted = env->CallStaticObjectMethodA(registry, getValue, arguments);
    // 7 is the length of "deleted": the stale reference still reads its object.
    EXPECT_EQ(env->GetStringLength(static_cast<jstring>(deleted)), 7) << "the object goes on";
    destroy();
    // The first call, with root 1, recorded nothing, so the deleted result is the only fault.
    EXPECT_EQ(readReport(report, Faults::Expected).all("jni.fault"),
              std::vector<std::string>{std::string(kWin32) + "Registry.getValue0 returned with a deleted local reference"});
}

}  // namespace
