// registerNatives: the table binds every native of the sixteen classes, and each failure stops the
// binding where it happened, logged, with nothing left pending for the host's next call into Java.
#include <gtest/gtest.h>

#include "natives_vm.h"
#include "owned_handles.h"
#include "standin_report.h"

using namespace testing_support;

namespace {

// The classes in binding order with the number of natives each binds.
const std::pair<const char*, int> kClassCounts[] = {
    {"FileVersion", 1}, {"FolderInfo", 7}, {"Misc", 13}, {"ObjectPicker", 1}, {"ShellLink", 4},
    {"VistaFileChooser", 2}, {"VistaTaskDialog", 2}, {"Win32CommunicationBackend", 10}, {"Win32Proxy", 4},
    {"Win32UserInfo", 10}, {"WinGuiHelper", 2}, {"ACLHandling", 1}, {"Registry", 11}, {"Win32Exec", 1},
    {"Win32Handle", 3}, {"Win32Services", 10}};

using Registration = NativesVm;

TEST_F(Registration, BindsEveryNativeOfTheTable) {
    EXPECT_TRUE(registered);
    for (const auto& line : registrationLog) ADD_FAILURE() << narrow(line);
    stopVm();
    Report report = readReport(reportPath);
    auto bound = nativesPerClass(report);
    int total = 0;
    for (const auto& [cls, count] : kClassCounts) {
        EXPECT_EQ(bound[cls], count) << cls;
        total += count;
    }
    EXPECT_EQ(total, 82);
    EXPECT_EQ(report.all("native").size(), 82u);
    for (const std::string& line : report.all("native")) EXPECT_EQ(line.find("ShellLink.create0"), std::string::npos);
}

// A class missing from the class path, an export missing from the module, a native of another signature:
// each stops the binding at its class, logged, with the classes before it bound and nothing pending.
TEST_F(Registration, StopsAtTheClassThatFails) {
    const fs::path classes = binDir().parent_path() / "tests" / "java" / "classes";
    const fs::path withoutPicker = freshDir("registration_without_picker") / "classes";
    fs::copy(classes, withoutPicker, fs::copy_options::recursive);
    ASSERT_TRUE(fs::remove(withoutPicker / kWin32Package / "ObjectPicker.class"));
    const fs::path variant = binDir().parent_path() / "tests" / "natives" / "variant_classes";
    ASSERT_TRUE(fs::exists(variant / kWin32Package / "FileVersion.class"));
    OwnedModule partial(LoadLibraryW((binDir() / "partial_natives.dll").c_str()));
    ASSERT_TRUE(partial);

    const std::wstring win32 = widen(kWin32Package);
    struct Case {
        std::string classPath;
        HMODULE module;
        std::wstring log;
        std::map<std::string, int> bound;
    };
    const Case cases[] = {
        {narrow(withoutPicker.wstring()), nullptr, L"could not load class " + win32 + L"ObjectPicker",
         {{"FileVersion", 1}, {"FolderInfo", 7}, {"Misc", 13}}},
        {"", partial.get(), L"did not find Java_com_tarvelink_runtime_installer_platform_win32_Misc_toFront0",
         {{"FileVersion", 1}, {"FolderInfo", 7}}},
        {narrow(variant.wstring()) + ";" + narrow(standinRuntimeJar().wstring()), nullptr,
         L"register " + win32 + L"FileVersion failed -1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.log));
        stopVm();
        startVm(c.classPath, true, c.module);
        ASSERT_NE(env, nullptr);
        EXPECT_FALSE(registered);
        EXPECT_EQ(registrationLog, std::vector<std::wstring>{c.log});
        EXPECT_FALSE(env->ExceptionCheck()) << "an exception is left pending";
        stopVm();
        EXPECT_EQ(nativesPerClass(readReport(reportPath)), c.bound);
    }
}

}  // namespace
