// The stand-in JVM's tests: the library loaded into the test program, one VM at a time, and the
// paths of the stand-in runtime. The tests are grouped by the part of the VM they exercise.
#pragma once

#include <windows.h>

#include <jni.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace testing_support {

// The package of the launcher's win32 classes.
const char* const kWin32 = "com/tarvelink/runtime/installer/platform/win32/";

// The stand-in runtime's libraries, its runtime jar and the compiled Java classes of the tests.
fs::path standinDir();
std::string runtimeJar();
std::string classesDir();
// A command-line argument in quotes.
std::wstring quoted(const std::string& text);

using CreateJavaVM = jint(JNICALL*)(JavaVM**, void**, void*);

class StandinJvm : public ::testing::Test {
protected:
    void SetUp() override {
        library = LoadLibraryW((standinDir() / "x64" / "jvm.dll").c_str());
        ASSERT_NE(library, nullptr);
        create = reinterpret_cast<CreateJavaVM>(reinterpret_cast<void*>(GetProcAddress(library, "JNI_CreateJavaVM")));
        ASSERT_NE(create, nullptr);
    }

    void TearDown() override {
        destroy();
        FreeLibrary(library);
    }

    jint start(const std::vector<std::string>& options, jboolean ignoreUnrecognized = JNI_TRUE,
               jint version = JNI_VERSION_1_2) {
        std::vector<JavaVMOption> list;
        for (const auto& option : options) list.push_back(JavaVMOption{const_cast<char*>(option.c_str()), nullptr});
        JavaVMInitArgs arguments{version, jint(list.size()), list.data(), ignoreUnrecognized};
        void* environment = nullptr;
        jint result = create(&vm, &environment, &arguments);
        env = static_cast<JNIEnv*>(environment);
        return result;
    }

    // A VM with the runtime jar on its class path, plus `options`.
    void startWithJar(std::vector<std::string> options = {}) {
        options.insert(options.begin(), "-Djava.class.path=" + runtimeJar());
        ASSERT_EQ(start(options), JNI_OK);
        ASSERT_NE(env, nullptr);
    }

    void destroy() {
        if (vm) vm->DestroyJavaVM();
        vm = nullptr;
        env = nullptr;
    }

    // The pending exception's text (its toString through java/lang/Object's method id), cleared.
    std::string takeException() {
        jthrowable exception = env->ExceptionOccurred();
        if (!exception) return "";
        env->ExceptionClear();
        jmethodID toString = env->GetMethodID(env->FindClass("java/lang/Object"), "toString", "()Ljava/lang/String;");
        auto text = static_cast<jstring>(env->CallObjectMethod(exception, toString));
        const char* bytes = env->GetStringUTFChars(text, nullptr);
        std::string result = bytes;
        env->ReleaseStringUTFChars(text, bytes);
        return result;
    }

    jobjectArray strings(const std::vector<std::wstring>& texts) {
        jobjectArray array = env->NewObjectArray(jsize(texts.size()), env->FindClass("java/lang/String"), nullptr);
        for (size_t i = 0; i < texts.size(); ++i) {
            jstring text = env->NewString(reinterpret_cast<const jchar*>(texts[i].c_str()), jsize(texts[i].size()));
            env->SetObjectArrayElement(array, jsize(i), text);
            env->DeleteLocalRef(text);
        }
        return array;
    }

    HMODULE library = nullptr;
    CreateJavaVM create = nullptr;
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
};
}  // namespace testing_support
