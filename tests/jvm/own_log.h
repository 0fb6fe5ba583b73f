// The native log of this test program: every process that reads it asks for one before its first line.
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

inline std::string logText() {
    const wchar_t* path = NativeLog::path();
    return path ? testing_support::readFile(path) : std::string();
}

// The lines written since the mark: logSince(logText().size()).
inline std::string logSince(size_t mark) {
    std::string text = logText();
    return text.size() > mark ? text.substr(mark) : std::string();
}
