// The native log of this test program: every process that reads it asks for one before its first line.
// Test programs that include this link the launcher's core.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "launch_state.h"
#include "native_log.h"
#include "test_support.h"

struct OwnLogRequest : ::testing::Environment {
    void SetUp() override { launchState().logRequested = true; }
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
