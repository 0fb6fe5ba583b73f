// The "key=value" lines of a settings file, a report or a program's output, for the tests and the
// stand-in programs alike.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// A line ends at "\n", and a "\r" before it is dropped; the key is what stands before the first "=".
// Lines without "=" are left out.
inline std::vector<std::pair<std::string, std::string>> keyValueLines(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t equals = line.find('=');
        if (equals != std::string::npos) lines.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
    return lines;
}

}  // namespace testing_support
