// The JNI functions of the stand-in VM: strings in both encodings, arrays, attached threads, native
// registration and ExceptionDescribe.
#include <windows.h>

#include <jni.h>

#include <cstring>
#include <string>
#include <vector>

#include "standin_jvm_test.h"
#include "standin_report.h"

using namespace testing_support;

namespace {

// Each case is checked in both directions: bytes to UTF-16 units through NewStringUTF, and units
// back to bytes through NewString, so one table covers decoding and encoding alike.
TEST_F(StandinJvm, CarriesStringsInBothEncodings) {
    startWithJar();
    struct Case {
        const char* modifiedUtf8;
        std::u16string characters;
    };
    // The cases include the empty string, plain ASCII, a string holding one NUL character and the
    // commented supplementary character; the UTF-16 side of each is written out as a literal
    // rather than computed.
    const Case cases[] = {
        {"", u""},
        {"setup.exe", u"setup.exe"},
        {"Gr\xc3\xbc\xc3\x9f" "e", u"Grüße"},
        {"\xe2\x82\xac", u"\u20ac"},
        {"\xc0\x80", std::u16string(1, u'\0')},
        {"\xed\xa0\xbd\xed\xb8\x80", u"\U0001F600"},  // a supplementary character: two surrogates of 3 bytes each
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE tags every failure with the byte string of the case that produced it.
        SCOPED_TRACE(c.modifiedUtf8);
        jstring fromUtf = env->NewStringUTF(c.modifiedUtf8);
        // ASSERT rather than EXPECT, because the next lines read exactly c.characters.size() units
        // from the returned buffer, which would overrun a shorter string.
        ASSERT_EQ(env->GetStringLength(fromUtf), jsize(c.characters.size()));
        const jchar* characters = env->GetStringChars(fromUtf, nullptr);
        // The buffer is wrapped with an explicit length instead of being read up to a terminator,
        // because one case holds a NUL unit.
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(characters), c.characters.size()), c.characters);
        env->ReleaseStringChars(fromUtf, characters);

        // NewString takes the length explicitly, so the NUL case reaches the VM as one character
        // rather than as an empty string.
        jstring fromChars = env->NewString(reinterpret_cast<const jchar*>(c.characters.data()), jsize(c.characters.size()));
        // strlen counts the expected bytes up to the terminator; the empty case gives 0.
        EXPECT_EQ(env->GetStringUTFLength(fromChars), jsize(std::strlen(c.modifiedUtf8)));
        const char* bytes = env->GetStringUTFChars(fromChars, nullptr);
        // EXPECT_STREQ also requires the returned bytes to end with a terminator right after the
        // expected ones.
        EXPECT_STREQ(bytes, c.modifiedUtf8);
        env->ReleaseStringUTFChars(fromChars, bytes);
    }
    // A null byte pointer must yield a null jstring, not an empty string.
    EXPECT_EQ(env->NewStringUTF(nullptr), nullptr);
}

TEST_F(StandinJvm, KeepsArraysWithinTheirBoundsAndTypes) {
    startWithJar();
    // strings() builds a String array; its String element type is what the store of an
    // ExpandString below violates.
    jobjectArray array = strings({L"a", L"b"});
    EXPECT_EQ(env->GetArrayLength(array), 2);
    jstring second = static_cast<jstring>(env->GetObjectArrayElement(array, 1));
    EXPECT_EQ(env->GetStringLength(second), 1);
    // Index 2 of a two-element array is one past the end: the call returns null, and the exception
    // text must start with the Java class name, since rfind(prefix, 0) == 0 is the starts-with
    // test used throughout.
    EXPECT_EQ(env->GetObjectArrayElement(array, 2), nullptr);
    EXPECT_EQ(takeException().rfind("java.lang.ArrayIndexOutOfBoundsException", 0), 0u);

    jclass expandString = env->FindClass("com/tarvelink/api/windows/WinRegistry$ExpandString");
    jmethodID constructor = env->GetMethodID(expandString, "<init>", "(Ljava/lang/String;)V");
    jobject value = env->NewObject(expandString, constructor, env->NewStringUTF("%TEMP%"));
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(env->IsInstanceOf(value, expandString));
    // value is not a String, so storing it into the String array must raise ArrayStoreException.
    env->SetObjectArrayElement(array, 0, value);
    EXPECT_EQ(takeException().rfind("java.lang.ArrayStoreException", 0), 0u);
    // An Object[] of length 1 whose initial element is value; IsSameObject checks that element 0
    // holds that very reference.
    jobjectArray objects = env->NewObjectArray(1, env->FindClass("java/lang/Object"), value);
    EXPECT_TRUE(env->IsSameObject(env->GetObjectArrayElement(objects, 0), value));

    jbyteArray bytes = env->NewByteArray(4);
    const jbyte in[] = {1, -2, 3, -4};
    // The region write covers all four bytes, negative ones included, so signed jbyte values make
    // the round trip.
    env->SetByteArrayRegion(bytes, 0, 4, in);
    jbyte* elements = env->GetByteArrayElements(bytes, nullptr);
    EXPECT_EQ(elements[1], -2);
    EXPECT_EQ(elements[3], -4);
    // Mode 0 copies the elements back and releases them.
    env->ReleaseByteArrayElements(bytes, elements, 0);
    jbyte out[2] = {};
    // Start 3 with length 2 would reach index 4 of a four-element array, so
    // ArrayIndexOutOfBoundsException is expected.
    env->GetByteArrayRegion(bytes, 3, 2, out);
    EXPECT_EQ(takeException().rfind("java.lang.ArrayIndexOutOfBoundsException", 0), 0u);
}

TEST_F(StandinJvm, AttachesOtherThreads) {
    startWithJar();
    void* here = nullptr;
    // On the thread the fixture started the VM from, GetEnv must hand back the fixture's own env,
    // and GetJavaVM must lead back to the same vm.
    ASSERT_EQ(vm->GetEnv(&here, JNI_VERSION_1_2), JNI_OK);
    EXPECT_EQ(here, env);
    JavaVM* fromEnv = nullptr;
    ASSERT_EQ(env->GetJavaVM(&fromEnv), JNI_OK);
    EXPECT_EQ(fromEnv, vm);
    // Seen carries the VM into the thread and each JNI result out of it; the main thread reads it
    // only after the thread has ended.
    struct Seen {
        JavaVM* vm;
        jint before, attach, after, detach, again;
        void* env;
    } seen{vm, 0, 0, 0, 0, 0, nullptr};
    // The lambda captures nothing, so it converts to the plain thread-start function pointer that
    // CreateThread takes; all its data comes through the void* argument.
    HANDLE thread = CreateThread(nullptr, 0, [](void* p) -> DWORD {
        auto* s = static_cast<Seen*>(p);
        void* env = nullptr;
        // Before attaching, GetEnv must report JNI_EDETACHED, since the new thread has no JNIEnv
        // yet.
        s->before = s->vm->GetEnv(&env, JNI_VERSION_1_8);
        // Attaching as a daemon with null arguments must still give this thread its own JNIEnv,
        // distinct from the main thread's, as checked after the join.
        s->attach = s->vm->AttachCurrentThreadAsDaemon(&s->env, nullptr);
        s->after = s->vm->GetEnv(&env, JNI_VERSION_1_8);
        JNIEnv* jni = static_cast<JNIEnv*>(s->env);
        // FindClass through the new env proves that env works; on failure after is overwritten
        // with -100 so that the JNI_OK expectation fails.
        if (!jni->FindClass("com/zolta/Controller")) s->after = -100;
        s->detach = s->vm->DetachCurrentThread();
        // After DetachCurrentThread, GetEnv must report the thread detached again.
        s->again = s->vm->GetEnv(&env, JNI_VERSION_1_8);
        return 0;
    }, &seen, 0, nullptr);
    // Waiting without a timeout guarantees every field of seen is written before it is checked.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(seen.before, JNI_EDETACHED);
    EXPECT_EQ(seen.attach, JNI_OK);
    EXPECT_NE(seen.env, nullptr);
    EXPECT_NE(seen.env, env);
    EXPECT_EQ(seen.after, JNI_OK);
    EXPECT_EQ(seen.detach, JNI_OK);
    EXPECT_EQ(seen.again, JNI_EDETACHED);
}

// Natives registered by the tests: what they were called with is checked through their results.
jint JNICALL compareNative(JNIEnv* env, jclass, jstring a, jstring b) {
    // Both string lengths go into one number: "1.2.3" and "10" give 5 * 100 + 2 = 502, which shows
    // both arguments arrived, in order.
    return env->GetStringLength(a) * 100 + env->GetStringLength(b);
}
// A non-null path yields a value wider than 32 bits, so a jlong result cut short on the way back
// would show.
jlong JNICALL freeSpaceNative(JNIEnv*, jclass, jstring path) { return path ? 0x123456789ALL : -1; }
// Returns whether the second string is non-null, so a call reveals whether null arrived in that
// position.
jboolean JNICALL moveNative(JNIEnv*, jclass, jstring, jstring to) { return to ? JNI_TRUE : JNI_FALSE; }
// Bound where only the registration itself is tested; none of the tests calls a method bound to
// it, so its empty parameter list does not matter.
void JNICALL anyNative() {}

// cls is either a short class name, completed by className, or a full slash-separated name used as
// it is.
struct Native {
    const char* cls;
    const char* name;
    const char* signature;
};

// Every native the launcher binds, as its registration table lists them, and create0.
const Native kLauncherNatives[] = {
    {"FileVersion", "compare0", "(Ljava/lang/String;Ljava/lang/String;)I"},
    {"FolderInfo", "getSpecialFolder0", "(IZ)Ljava/lang/String;"},
    {"FolderInfo", "getPathFromRegistry0", "(Ljava/lang/String;)Ljava/lang/String;"},
    {"FolderInfo", "getWindowsDirectory0", "()Ljava/lang/String;"},
    {"FolderInfo", "getSystemDirectory0", "()Ljava/lang/String;"},
    {"FolderInfo", "getDriveType0", "(Ljava/lang/String;)I"},
    {"FolderInfo", "getShortPathName0", "(Ljava/lang/String;)Ljava/lang/String;"},
    {"FolderInfo", "getUniversalPathName0", "(Ljava/lang/String;)Ljava/lang/String;"},
    {"Misc", "reboot0", "()V"},
    {"Misc", "getRunningModules0", "(Z)[Ljava/lang/String;"},
    {"Misc", "getEnvVarPairs0", "()[Ljava/lang/String;"},
    {"Misc", "broadcastSettingChange0", "()V"},
    {"Misc", "getPhysicalMemory0", "()J"},
    {"Misc", "getFreeDiskSpace0", "(Ljava/lang/String;)J"},
    {"Misc", "moveWithDelayUntilReboot0", "(Ljava/lang/String;Ljava/lang/String;)Z"},
    {"Misc", "toFront0", "()V"},
    {"Misc", "terminateProcesses0", "([IZI)I"},
    {"Misc", "getWindowTitle0", "(I)Ljava/lang/String;"},
    {"Misc", "setForegroundWindow0", "(J)V"},
    {"Misc", "getTopLevelWindows0", "(Ljava/lang/Class;I)[Lcom/tarvelink/api/windows/WindowInfo;"},
    {"Misc", "getPidFromHandle0", "(J)I"},
    {"ObjectPicker", "show0", "(ZZZZZ)[Lcom/tarvelink/runtime/installer/platform/win32/ObjectPicker$Result;"},
    {"ShellLink", "createWide0", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;ZLjava/lang/String;I)Z"},
    {"ShellLink", "changeNotify0", "([B[B)Z"},
    {"ShellLink", "initialize0", "()Z"},
    {"ShellLink", "uninitialize", "()Z"},
    {"ShellLink", "create0", "(Ljava/lang/String;[B[B[B[BZ[B)Z"},
    {"VistaFileChooser", "initialize0", "()V"},
    {"VistaFileChooser", "displayDialog0", "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;IIZLjava/lang/String;[Ljava/lang/String;[Ljava/lang/String;I[Ljava/lang/String;[Z)[Ljava/lang/String;"},
    {"VistaTaskDialog", "show0", "(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;IIILjava/lang/String;[Ljava/lang/String;I)I"},
    {"VistaTaskDialog", "init0", "()V"},
    {"Win32CommunicationBackend", "getInvalidHandle0", "()J"},
    {"Win32CommunicationBackend", "createListener0", "(Ljava/lang/String;)J"},
    {"Win32CommunicationBackend", "readDataBlock0", "(J)[B"},
    {"Win32CommunicationBackend", "writeDataBlock0", "(J[B)Z"},
    {"Win32CommunicationBackend", "connectClient0", "(Ljava/lang/String;)J"},
    {"Win32CommunicationBackend", "connectNamedPipe0", "(J)Z"},
    {"Win32CommunicationBackend", "disconnectNamedPipe0", "(J)V"},
    {"Win32CommunicationBackend", "closeHandle0", "(J)V"},
    {"Win32CommunicationBackend", "isProcessAlive0", "(I)Z"},
    {"Win32CommunicationBackend", "getCurrentProcessId0", "()I"},
    {"Win32Proxy", "getIEConfig0", "([Ljava/lang/String;)I"},
    {"Win32Proxy", "getDefaultConfig0", "([Ljava/lang/String;)I"},
    {"Win32Proxy", "getAutoProxyConfig0", "([Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;IIZ)J"},
    {"Win32Proxy", "loadFunctions0", "()Z"},
    {"Win32UserInfo", "isMemberOfGroup0", "(I)Z"},
    {"Win32UserInfo", "executeElevated0", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;I)Z"},
    {"Win32UserInfo", "getElevationType0", "()I"},
    {"Win32UserInfo", "addUser0", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;ZZ)Ljava/lang/String;"},
    {"Win32UserInfo", "deleteUser0", "(Ljava/lang/String;Ljava/lang/String;)I"},
    {"Win32UserInfo", "deleteLocalGroup0", "(Ljava/lang/String;Ljava/lang/String;)I"},
    {"Win32UserInfo", "getAccountName0", "(Ljava/lang/String;Z)Ljava/lang/String;"},
    {"Win32UserInfo", "getUserProfileDirectory0", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;"},
    {"Win32UserInfo", "getUserSid0", "()Ljava/lang/String;"},
    {"Win32UserInfo", "setLsaAccountRight0", "(Ljava/lang/String;Ljava/lang/String;Z)Z"},
    {"WinGuiHelper", "getPeer0", "(Ljava/awt/Window;Ljava/lang/Class;)Ljava/lang/Object;"},
    {"WinGuiHelper", "getHwnd0", "(Ljava/lang/Object;Ljava/lang/reflect/Method;)J"},
    {"ACLHandling", "addACE", "(Ljava/lang/String;ZZZZZILjava/lang/String;)Z"},
    {"Registry", "keyExists0", "(ILjava/lang/String;I)Z"},
    {"Registry", "createKey0", "(ILjava/lang/String;I)Z"},
    {"Registry", "getValue0", "(ILjava/lang/String;Ljava/lang/String;I)Ljava/lang/Object;"},
    {"Registry", "setValue0", "(ILjava/lang/String;Ljava/lang/String;Ljava/lang/Object;II)Z"},
    {"Registry", "deleteValue0", "(ILjava/lang/String;Ljava/lang/String;I)V"},
    {"Registry", "deleteKey0", "(ILjava/lang/String;ZI)V"},
    {"Registry", "saveKey0", "(ILjava/lang/String;Ljava/lang/String;I)Z"},
    {"Registry", "restoreKey0", "(ILjava/lang/String;Ljava/lang/String;I)Z"},
    {"Registry", "enumSubKeys0", "(ILjava/lang/String;I)[Ljava/lang/String;"},
    {"Registry", "enumValues0", "(ILjava/lang/String;I)[Ljava/lang/String;"},
    {"Registry", "changeNotifyAssociations0", "()V"},
    {"Win32Exec", "launch0", "(Ljava/lang/String;Ljava/lang/String;)I"},
    {"Win32Handle", "list0", "()[Ljava/lang/Object;"},
    {"Win32Handle", "close0", "(I)Z"},
    {"Win32Handle", "getDeviceName0", "(Ljava/lang/String;)Ljava/lang/String;"},
    {"Win32Services", "installService0", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)I"},
    {"Win32Services", "changeServiceConfig0", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;IILjava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)I"},
    {"Win32Services", "setRestartServiceConfig0", "(Ljava/lang/String;ZIII)I"},
    {"Win32Services", "setDelayedAutoStart0", "(Ljava/lang/String;Z)I"},
    {"Win32Services", "stopService0", "(Ljava/lang/String;I)I"},
    {"Win32Services", "startService0", "(Ljava/lang/String;[Ljava/lang/String;)I"},
    {"Win32Services", "uninstallService0", "(Ljava/lang/String;)I"},
    {"Win32Services", "queryStatus0", "(Ljava/lang/String;)I"},
    {"Win32Services", "getStartType0", "(Ljava/lang/String;)I"},
    {"Win32Services", "getServiceBinary0", "(Ljava/lang/String;)Ljava/lang/String;"},
    {"com/tarvelink/runtime/installer/helper/NativeLogger", "cleanup0", "()V"},
};

std::string className(const Native& native) {
    // "Misc" becomes kWin32 followed by "Misc", while the NativeLogger entry, which contains '/',
    // stays unchanged.
    return std::strchr(native.cls, '/') ? std::string(native.cls) : std::string(kWin32) + native.cls;
}

// Every entry must resolve to a class and be accepted by RegisterNatives with no pending
// exception, so a native the runtime jar does not declare with exactly that name and signature
// fails here.
TEST_F(StandinJvm, TheRuntimeJarDeclaresEveryNativeOfTheLauncher) {
    startWithJar();
    for (const Native& native : kLauncherNatives) {
        SCOPED_TRACE(className(native) + "." + native.name + native.signature);
        jclass cls = env->FindClass(className(native).c_str());
        ASSERT_NE(cls, nullptr);
        // JNINativeMethod's fields are non-const char*, hence the const_casts.
        JNINativeMethod method{const_cast<char*>(native.name), const_cast<char*>(native.signature),
                               reinterpret_cast<void*>(&anyNative)};
        EXPECT_EQ(env->RegisterNatives(cls, &method, 1), JNI_OK);
        // An empty text from takeException means the registration left no exception pending.
        EXPECT_EQ(takeException(), "");
    }
}

TEST_F(StandinJvm, RegistersOnlyDeclaredNativesAsARealVmDoes) {
    fs::path dir = freshDir("standin_jvm_natives");
    // The report path goes in as the standin.report system property, so the VM writes its report
    // into this test's directory.
    startWithJar({"-Dstandin.report=" + narrow((dir / "report.txt").wstring())});
    jclass misc = env->FindClass("com/tarvelink/runtime/installer/platform/win32/Misc");
    struct Case {
        const char* name;
        const char* signature;
        jint result;
    };
    // Only the exact name and descriptor register: a wrong return type, a missing 0 suffix or a
    // different letter case each fail with JNI_ERR.
    const Case cases[] = {
        {"getFreeDiskSpace0", "(Ljava/lang/String;)J", JNI_OK},
        {"getFreeDiskSpace0", "(Ljava/lang/String;)I", JNI_ERR},
        {"getFreeDiskSpace", "(Ljava/lang/String;)J", JNI_ERR},
        {"getfreediskspace0", "(Ljava/lang/String;)J", JNI_ERR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + c.signature);
        JNINativeMethod method{const_cast<char*>(c.name), const_cast<char*>(c.signature), reinterpret_cast<void*>(&freeSpaceNative)};
        EXPECT_EQ(env->RegisterNatives(misc, &method, 1), c.result);
        std::string exception = takeException();
        // A NoSuchMethodError must be pending exactly when registration failed; on a mismatch the
        // exception text is printed.
        EXPECT_EQ(exception.rfind("java.lang.NoSuchMethodError", 0) == 0, c.result != JNI_OK) << exception;
    }
    // A method that exists but is not native cannot be bound.
    JNINativeMethod notNative{const_cast<char*>("initFromLauncher"), const_cast<char*>("(Z)V"), reinterpret_cast<void*>(&anyNative)};
    // initFromLauncher with (Z)V exists on Common but is not native, so registering it fails with
    // an exception.
    EXPECT_EQ(env->RegisterNatives(env->FindClass("com/tarvelink/runtime/installer/platform/win32/Common"), &notNative, 1), JNI_ERR);
    EXPECT_NE(takeException(), "");

    // The records before a failing one stay registered.
    jclass fileVersion = env->FindClass("com/tarvelink/runtime/installer/platform/win32/FileVersion");
    JNINativeMethod compare{const_cast<char*>("compare0"), const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;)I"),
                            reinterpret_cast<void*>(&compareNative)};
    // ASSERT, since the compare0 call below depends on this binding.
    ASSERT_EQ(env->RegisterNatives(fileVersion, &compare, 1), JNI_OK);
    JNINativeMethod pair[] = {
        {const_cast<char*>("moveWithDelayUntilReboot0"), const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;)Z"),
         reinterpret_cast<void*>(&moveNative)},
        {const_cast<char*>("toFront"), const_cast<char*>("()V"), reinterpret_cast<void*>(&anyNative)},
    };
    // The second record names toFront without its 0 suffix, so the call fails, yet the first
    // record stays bound, as the moveWithDelayUntilReboot0 calls below show.
    EXPECT_EQ(env->RegisterNatives(misc, pair, 2), JNI_ERR);
    // The exception from the failed pair is taken here so that it is not pending during the calls
    // below.
    takeException();

    // Calling a native runs the registered function with the Java arguments.
    jmethodID compareId = env->GetStaticMethodID(fileVersion, "compare0", "(Ljava/lang/String;Ljava/lang/String;)I");
    // 502 = 5 * 100 + 2, the lengths of "1.2.3" and "10".
    EXPECT_EQ(env->CallStaticIntMethod(fileVersion, compareId, env->NewStringUTF("1.2.3"), env->NewStringUTF("10")), 502);
    jmethodID freeSpace = env->GetStaticMethodID(misc, "getFreeDiskSpace0", "(Ljava/lang/String;)J");
    // freeSpaceNative's 64-bit constant must come back whole.
    EXPECT_EQ(env->CallStaticLongMethod(misc, freeSpace, env->NewStringUTF("C:\\")), 0x123456789ALL);
    jvalue moveArguments[2];
    moveArguments[0].l = env->NewStringUTF("a");
    moveArguments[1].l = nullptr;
    jmethodID move = env->GetStaticMethodID(misc, "moveWithDelayUntilReboot0", "(Ljava/lang/String;Ljava/lang/String;)Z");
    // The A form passes the arguments as a jvalue array; with the second one null, moveNative
    // answers JNI_FALSE.
    EXPECT_EQ(env->CallStaticBooleanMethodA(misc, move, moveArguments), JNI_FALSE);
    moveArguments[1].l = moveArguments[0].l;
    // Reusing the first string as the second argument makes it non-null, so the answer turns to
    // JNI_TRUE.
    EXPECT_EQ(env->CallStaticBooleanMethodA(misc, move, moveArguments), JNI_TRUE);
    // A declared native without a registration is not linked.
    jmethodID toFront = env->GetStaticMethodID(misc, "toFront0", "()V");
    // toFront0 is declared native but nothing was bound to it, so calling it leaves
    // UnsatisfiedLinkError pending.
    env->CallStaticVoidMethod(misc, toFront);
    EXPECT_EQ(takeException().rfind("java.lang.UnsatisfiedLinkError", 0), 0u);

    // What was registered appears in the report that main writes.
    jclass main = env->FindClass("com/zolta/runtime/WinLauncher");
    // Calling main with an empty String array makes the VM write its report, holding every event
    // recorded so far.
    env->CallStaticVoidMethod(main, env->GetStaticMethodID(main, "main", "([Ljava/lang/String;)V"), strings({}));
    Report report = readReport(dir / "report.txt");
    // Exactly the three successful bindings, in registration order, including the first record of
    // the failed pair.
    EXPECT_EQ(report.all("native"),
              (std::vector<std::string>{
                  "com/tarvelink/runtime/installer/platform/win32/Misc.getFreeDiskSpace0 (Ljava/lang/String;)J",
                  "com/tarvelink/runtime/installer/platform/win32/FileVersion.compare0 (Ljava/lang/String;Ljava/lang/String;)I",
                  "com/tarvelink/runtime/installer/platform/win32/Misc.moveWithDelayUntilReboot0 (Ljava/lang/String;Ljava/lang/String;)Z"}));
    // Five failures: the three refused cases, the non-native initFromLauncher and toFront from the
    // pair.
    EXPECT_EQ(report.all("native.failed").size(), 5u);
}

TEST_F(StandinJvm, ExceptionDescribeClearsAndIsReported) {
    fs::path dir = freshDir("standin_jvm_describe");
    // The scenario holds one throw line naming an exception class and its message, and the test
    // expects main to end with that exception pending.
    writeFile(dir / "scenario.txt", "throw=java.lang.IllegalStateException:gone\n");
    startWithJar({"-Dstandin.report=" + narrow((dir / "report.txt").wstring()),
                  "-Dstandin.scenario=" + narrow((dir / "scenario.txt").wstring())});
    jclass cls = env->FindClass("com/zolta/runtime/WinLauncher");
    env->CallStaticVoidMethod(cls, env->GetStaticMethodID(cls, "main", "([Ljava/lang/String;)V"), strings({}));
    ASSERT_TRUE(env->ExceptionCheck());
    // ExceptionDescribe must both clear the pending exception and record it as
    // exception.described, as class name, colon, space and message.
    env->ExceptionDescribe();
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_EQ(readReport(dir / "report.txt").all("exception.described"),
              std::vector<std::string>{"java.lang.IllegalStateException: gone"});
}

}  // namespace
