// The window helper natives on classes of the test's own: the peer read from the field that AWT's
// components declare, a class without it, and the handle from a reflected method that answers, throws
// or is missing. Each test starts a VM of its own and its natives start without cached identifiers.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "gui_helper_natives.h"
#include "natives_vm.h"

using namespace testing_support;

namespace {

constexpr char kHelper[] = "WinGuiHelper";
constexpr char kGetPeerSignature[] = "(Ljava/awt/Window;Ljava/lang/Class;)Ljava/lang/Object;";
constexpr char kGetHwndSignature[] = "(Ljava/lang/Object;Ljava/lang/reflect/Method;)J";
// Above 2^32 (0x123456789AB is about 1.25 × 10^12), so a handle cut to 32 bits on its way back
// through getHwnd0 would no longer match this value.
constexpr jlong kBoundHandle = 0x123456789ABLL;

// Registered in SetUp as FakePeer.nativeHandle with signature ()J. getHwnd0 can only answer
// kBoundHandle by calling the reflected method, which runs this function.
jlong JNICALL boundHandle(JNIEnv*, jobject) { return kBoundHandle; }

// Zero-initialised first, so the union's bytes beyond the reference are clear before the jvalue
// goes into an argument list.
jvalue objectArg(jobject object) {
    jvalue value{};
    value.l = object;
    return value;
}

class GuiHelperNatives : public NativesVm {
protected:
    // Cached identifiers are dropped before this test's VM starts, so the natives look up fields
    // and methods in the new VM. The scenario file makes FakePeer.throwingHandle throw
    // IllegalStateException. extraVmOptions must be set before startVm reads it.
    void SetUp() override {
        forgetGuiHelperIdentifiersForTesting();
        const fs::path dir = freshDir(std::string("gui_helper_") +
                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        writeFile(dir / "scenario.txt", "throwFrom=guihelper.FakePeer.throwingHandle=java.lang.IllegalStateException:no handle\n");
        extraVmOptions = {"-Dstandin.scenario=" + narrow((dir / "scenario.txt").wstring())};
        const fs::path classes = binDir().parent_path() / "tests" / "natives" / "gui_helper_classes";
        startVm(narrow(classes.wstring()) + ";" + narrow(standinRuntimeJar().wstring()));
        ASSERT_TRUE(registered);
        peerClass = env->FindClass("guihelper/FakePeer");
        ASSERT_NE(peerClass, nullptr);
        // RegisterNatives returns 0 on success; without this binding, calling nativeHandle would
        // fail for lack of an implementation.
        const JNINativeMethod handle{const_cast<char*>("nativeHandle"), const_cast<char*>("()J"),
                                     reinterpret_cast<void*>(boundHandle)};
        ASSERT_EQ(env->RegisterNatives(peerClass, &handle, 1), 0);
    }
    // The VM goes down first, then the cached identifiers are forgotten, so none of them outlives
    // the VM it came from.
    void TearDown() override {
        NativesVm::TearDown();
        forgetGuiHelperIdentifiersForTesting();
    }

    jobject getPeer(jobject window, jclass declaring) {
        return callObject(kHelper, "getPeer0", kGetPeerSignature, {objectArg(window), objectArg(declaring)});
    }
    jlong getHwnd(jobject peer, jobject method) {
        return call(kHelper, "getHwnd0", kGetHwndSignature, {objectArg(peer), objectArg(method)}).j;
    }
    // JNI_FALSE because the method is an instance method; the named method must have signature
    // ()J.
    jobject reflectedPeerMethod(const char* name) {
        return env->ToReflectedMethod(peerClass, env->GetMethodID(peerClass, name, "()J"), JNI_FALSE);
    }

    jclass peerClass = nullptr;
};

TEST_F(GuiHelperNatives, PeerComesFromTheDeclaredFieldEvenAfterAClassWithoutIt) {
    const jclass plainClass = env->FindClass("guihelper/PlainWindow");
    const jclass windowClass = env->FindClass("guihelper/PeerWindow");
    ASSERT_TRUE(plainClass && windowClass);
    const jobject peer = env->AllocObject(peerClass);
    const jobject window = env->AllocObject(windowClass);
    env->SetObjectField(window, env->GetFieldID(windowClass, "peer", "Ljava/awt/peer/ComponentPeer;"), peer);

    // A class without the field gives null and leaves no NoSuchFieldError pending; the later
    // lookup on PeerWindow must still find its field.
    EXPECT_EQ(getPeer(env->AllocObject(plainClass), plainClass), nullptr);
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_EQ(getPeer(nullptr, windowClass), nullptr);
    const jobject found = getPeer(window, windowClass);
    EXPECT_TRUE(found && env->IsSameObject(found, peer));
    // A window that has no peer yet.
    EXPECT_EQ(getPeer(env->AllocObject(windowClass), windowClass), nullptr);
}

TEST_F(GuiHelperNatives, HandleComesFromTheReflectedMethodAndANullMethodIsNotKept) {
    const jobject peer = env->AllocObject(peerClass);
    // A null method gives 0, and the real method given next must still be used.
    EXPECT_EQ(getHwnd(peer, nullptr), 0);
    const jobject method = reflectedPeerMethod("nativeHandle");
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(getHwnd(peer, method), kBoundHandle);
    // A null peer gives 0 without losing the method for the next call.
    EXPECT_EQ(getHwnd(nullptr, method), 0);
    EXPECT_EQ(getHwnd(peer, method), kBoundHandle);
}

TEST_F(GuiHelperNatives, HandleMethodThatThrowsGivesZeroWithNothingPending) {
    const jobject peer = env->AllocObject(peerClass);
    // The exception thrown by the method is cleared by the native and turned into 0.
    EXPECT_EQ(getHwnd(peer, reflectedPeerMethod("throwingHandle")), 0);
    EXPECT_FALSE(env->ExceptionCheck());
}

}  // namespace
