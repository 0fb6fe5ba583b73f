// The native log of this test program: every process that reads it asks for one before its first line.
// Test programs that include this link the launcher's core.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "launch_state.h"
#include "native_log.h"
#include "test_support.h"

// The log goes to the system's temporary folder, which the tests point at a folder of their own.
inline std::wstring systemTempFolder() {
    wchar_t folder[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    return n > 0 && n <= MAX_PATH ? std::wstring(folder, n) : std::wstring();
}

struct OwnLogRequest : ::testing::Environment {
    void SetUp() override {
        launchState().logRequested = true;
        NativeLog::setFolderSource(systemTempFolder);
    }
};
inline const ::testing::Environment* const ownLogRequest = ::testing::AddGlobalTestEnvironment(new OwnLogRequest);

// The log's text without its byte-order mark; empty while nothing was logged.
inline std::string logText() {
    const wchar_t* path = NativeLog::path();
    std::string text = path ? testing_support::readFile(path) : std::string();
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    return text;
}

// The lines written since the mark: logSince(logText().size()).
inline std::string logSince(size_t mark) {
    std::string text = logText();
    return text.size() > mark ? text.substr(mark) : std::string();
}
