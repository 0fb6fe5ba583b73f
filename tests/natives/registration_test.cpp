// registerNatives: the table binds every native of the sixteen classes, and each failure stops the
// binding where it happened, logged, with nothing left pending for the host's next call into Java.
#include <gtest/gtest.h>

#include "natives_vm.h"
#include "standin_report.h"

using namespace testing_support;

namespace {

// The classes in binding order with the number of natives each binds.
const std::pair<const char*, int> kClassCounts[] = {
    {"FileVersion", 1}, {"FolderInfo", 7}, {"Misc", 13}, {"ObjectPicker", 1}, {"ShellLink", 4},
    {"VistaFileChooser", 2}, {"VistaTaskDialog", 2}, {"Win32CommunicationBackend", 10}, {"Win32Proxy", 4},
    {"Win32UserInfo", 10}, {"WinGuiHelper", 2}, {"ACLHandling", 1}, {"Registry", 11}, {"Win32Exec", 1},
    {"Win32Handle", 3}, {"Win32Services", 10}};

// How many natives of each class the VM bound, by the report's "native=CLASS.METHOD SIGNATURE" lines.
std::map<std::string, int> boundPerClass(const Report& report) {
    std::map<std::string, int> counts;
    for (const std::string& line : report.all("native")) {
        std::string cls = line.substr(0, line.find('.'));
        counts[cls.substr(cls.rfind('/') + 1)]++;
    }
    return counts;
}

using Registration = NativesVm;

TEST_F(Registration, BindsEveryNativeOfTheTable) {
    EXPECT_TRUE(registered);
    for (const auto& line : registrationLog) ADD_FAILURE() << narrow(line);
    stopVm();
    Report report = readReport(reportPath);
    auto bound = boundPerClass(report);
    int total = 0;
    for (const auto& [cls, count] : kClassCounts) {
        EXPECT_EQ(bound[cls], count) << cls;
        total += count;
    }
    EXPECT_EQ(total, 82);
    EXPECT_EQ(report.all("native").size(), 82u);
    for (const std::string& line : report.all("native")) EXPECT_EQ(line.find("ShellLink.create0"), std::string::npos);
}

}  // namespace
