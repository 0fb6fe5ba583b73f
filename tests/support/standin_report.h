// The report that the stand-in JVM writes: "key=value" lines, read in order and by key.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "key_value_lines.h"
#include "test_support.h"

namespace testing_support {

struct Report {
    std::vector<std::pair<std::string, std::string>> lines;
    std::vector<std::string> all(const std::string& key) const {
        std::vector<std::string> values;
        for (const auto& [k, v] : lines)
            if (k == key) values.push_back(v);
        return values;
    }
    std::string first(const std::string& key) const {
        auto values = all(key);
        return values.empty() ? std::string() : values[0];
    }
    bool has(const std::string& key, const std::string& value) const {
        for (const auto& [k, v] : lines)
            if (k == key && v == value) return true;
        return false;
    }
    // The value of a system property at the last writing of the report.
    std::string property(const std::string& name) const {
        std::string found;
        for (const auto& [k, v] : lines)
            if (k == "property" && v.rfind(name + "=", 0) == 0) found = v.substr(name.size() + 1);
        return found;
    }
};

// How many natives the VM bound per class (the class's simple name), from the "native=CLASS.METHOD
// SIGNATURE" lines.
inline std::map<std::string, int> nativesPerClass(const Report& report) {
    std::map<std::string, int> counts;
    for (const std::string& line : report.all("native")) {
        const std::string method = line.substr(0, line.find(' '));
        const std::string cls = method.substr(0, method.rfind('.'));
        counts[cls.substr(cls.rfind('/') + 1)]++;
    }
    return counts;
}

// A JNI call that the stand-in VM recorded as a fault (made while an exception was pending) fails the
// test that reads the report, unless the test is about such faults.
enum class Faults { Fail, Expected };

inline Report readReport(const fs::path& path, Faults faults = Faults::Fail) {
    Report report;
    report.lines = keyValueLines(readFile(path));
    if (faults == Faults::Fail)
        for (const std::string& fault : report.all("jni.fault"))
            ADD_FAILURE() << "JNI fault: " << fault << " (" << path << ")";
    return report;
}

}  // namespace testing_support
