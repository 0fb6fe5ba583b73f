// Natives called in this process: the stand-in JVM created with the framework's classes on its class
// path, the natives of this program (it links them, exports included) bound by registerNatives, and
// calls made through the VM, so the VM checks what every native does with the JNI.
#pragma once

#include <windows.h>

#include <jni.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace testing_support {

inline constexpr char kWin32Package[] = "com/tarvelink/runtime/installer/platform/win32/";

// The stand-in VM's library and the runtime jar with the framework's classes.
fs::path standinJvmLibrary();
fs::path standinRuntimeJar();

class NativesVm : public ::testing::Test {
protected:
    // Creates the VM with `classPath` (default: the runtime jar) and binds the natives from `module`
    // (default: this program); the lines the registration logged are kept in `registrationLog`.
    void SetUp() override { startVm(); }
    // Fails on an exception left pending and on every fault the VM recorded.
    void TearDown() override;

    void startVm(const std::string& classPath = "", bool bind = true, HMODULE module = nullptr);
    void stopVm();

    // Calls a static native of a win32 class ("Registry") through the VM.
    jvalue call(const char* cls, const char* method, const char* signature, std::vector<jvalue> arguments);
    jboolean callBoolean(const char* cls, const char* method, const char* signature, std::vector<jvalue> arguments) {
        return call(cls, method, signature, std::move(arguments)).z;
    }
    jint callInt(const char* cls, const char* method, const char* signature, std::vector<jvalue> arguments) {
        return call(cls, method, signature, std::move(arguments)).i;
    }
    jobject callObject(const char* cls, const char* method, const char* signature, std::vector<jvalue> arguments) {
        return call(cls, method, signature, std::move(arguments)).l;
    }

    // Java values in and out.
    jvalue str(const std::wstring& text);
    // A String[]; a null entry stays a null element.
    jvalue strings(const std::vector<const wchar_t*>& texts);
    jvalue bytes(const std::string& data);
    jvalue ints(const std::vector<jint>& values);
    std::wstring text(jobject string);
    std::vector<std::wstring> texts(jobject stringArray);
    std::string byteData(jobject byteArray);
    std::string className(jobject object);
    jint intValue(jobject integer);

    // Further options of the next startVm (such as "-Dstandin.scenario=FILE").
    std::vector<std::string> extraVmOptions;

    HMODULE library = nullptr;
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    bool registered = false;
    fs::path reportPath;
};

// What the last registerNatives of this process logged, a line each.
extern std::vector<std::wstring> registrationLog;

inline jvalue intArg(jint v) { jvalue value{}; value.i = v; return value; }
inline jvalue boolArg(bool v) { jvalue value{}; value.z = v ? JNI_TRUE : JNI_FALSE; return value; }
inline jvalue longArg(jlong v) { jvalue value{}; value.j = v; return value; }
inline jvalue nullArg() { return jvalue{}; }

}  // namespace testing_support
