// Moves and deletions scheduled for the next reboot: Wine keeps them in PendingFileRenameOperations as
// Windows does, a pair of names each ("\??\" and the path; an empty second name for a deletion). The
// value is shared by the prefix, so these cases run alone and put the value back.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "natives_vm.h"

using namespace testing_support;

namespace {

constexpr wchar_t kSessionManager[] = L"System\\CurrentControlSet\\Control\\Session Manager";
constexpr wchar_t kPending[] = L"PendingFileRenameOperations";
constexpr char kMoveSignature[] = "(Ljava/lang/String;Ljava/lang/String;)Z";

// The value's pairs of names, empty second names included; `present` says whether the value exists.
std::vector<std::wstring> pendingNames(bool* present = nullptr) {
    std::vector<std::wstring> names;
    DWORD size = 0;
    const bool there = RegGetValueW(HKEY_LOCAL_MACHINE, kSessionManager, kPending, RRF_RT_REG_MULTI_SZ, nullptr, nullptr,
                                    &size) == ERROR_SUCCESS;
    if (present) *present = there;
    if (!there) return names;
    std::wstring text(size / sizeof(wchar_t), L'\0');
    RegGetValueW(HKEY_LOCAL_MACHINE, kSessionManager, kPending, RRF_RT_REG_MULTI_SZ, nullptr, text.data(), &size);
    text.resize(size / sizeof(wchar_t));
    std::vector<std::wstring> strings;
    size_t start = 0;
    for (size_t end = text.find(L'\0'); end != std::wstring::npos; end = text.find(L'\0', start = end + 1)) {
        strings.push_back(text.substr(start, end - start));
    }
    // Pairs of names up to the end of the list: an existing name is never empty.
    for (size_t i = 0; i + 1 < strings.size() && !strings[i].empty(); i += 2) {
        names.push_back(strings[i]);
        names.push_back(strings[i + 1]);
    }
    return names;
}

class PendingRenames : public NativesVm {
protected:
    void SetUp() override {
        NativesVm::SetUp();
        dir = freshDir("pending_renames");
        before = pendingNames(&hadValue);
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ, &key), ERROR_SUCCESS);
        DWORD type = 0, size = 0;
        saved.clear();
        if (RegQueryValueExW(key, kPending, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
            saved.resize(size);
            RegQueryValueExW(key, kPending, nullptr, &type, saved.data(), &size);
        }
        RegCloseKey(key);
    }
    void TearDown() override {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            if (hadValue) {
                RegSetValueExW(key, kPending, 0, REG_MULTI_SZ, saved.data(), static_cast<DWORD>(saved.size()));
            } else {
                RegDeleteValueW(key, kPending);
            }
            RegCloseKey(key);
        }
        NativesVm::TearDown();
    }
    jboolean move(jvalue from, jvalue to) { return callBoolean("Misc", "moveWithDelayUntilReboot0", kMoveSignature, {from, to}); }

    fs::path dir;
    std::vector<std::wstring> before;
    bool hadValue = false;
    std::vector<BYTE> saved;
};

// A move adds the pair of names, a null new name a deletion (an empty second name); a null existing
// name schedules nothing.
TEST_F(PendingRenames, moves_and_deletions_are_added_as_pairs) {
    const fs::path from = dir / L"old \u00e9.txt", to = dir / "new.txt", doomed = dir / "doomed.txt";
    writeFile(from, "x");
    writeFile(doomed, "y");
    EXPECT_TRUE(move(str(from.wstring()), str(to.wstring())));
    EXPECT_TRUE(move(str(doomed.wstring()), nullArg()));
    EXPECT_FALSE(move(nullArg(), str(to.wstring())));
    std::vector<std::wstring> expected = before;
    for (const std::wstring& name : {L"\\??\\" + from.wstring(), L"\\??\\" + to.wstring(), L"\\??\\" + doomed.wstring(), std::wstring()})
        expected.push_back(name);
    EXPECT_EQ(pendingNames(), expected);
}

}  // namespace
