#include "media_description.h"

#include <algorithm>

#include "included_name.h"

namespace mkmedia {

void setConfig(MediaDescription& d, int32_t id, const std::string& text) {
    auto first = std::find_if(d.config.begin(), d.config.end(),
                              [id](const auto& entry) { return entry.first == id; });
    if (first == d.config.end()) {
        d.config.emplace_back(id, text);
        return;
    }
    first->second = text;
    // Later duplicates would override the value just set, since the launcher keeps the last one.
    d.config.erase(std::remove_if(std::next(first), d.config.end(),
                                  [id](const auto& entry) { return entry.first == id; }),
                   d.config.end());
}

void removeConfig(MediaDescription& d, int32_t id) {
    std::erase_if(d.config, [id](const auto& entry) { return entry.first == id; });
}

void setMessage(MediaDescription& d, int32_t id, const std::u16string& text) {
    auto first = std::find_if(d.messages.begin(), d.messages.end(),
                              [id](const auto& message) { return message.first == id; });
    if (first == d.messages.end()) {
        d.messages.emplace_back(id, text);
        return;
    }
    first->second = text;
    d.messages.erase(std::remove_if(std::next(first), d.messages.end(),
                                    [id](const auto& message) { return message.first == id; }),
                     d.messages.end());
}

// Why an included file of this name cannot go into the list of entry 2003 that the launcher extracts;
// empty when it can.
std::string includedNameProblem(const std::string& name) {
    if (name.find(';') != std::string::npos) {
        return "included file name '" + name + "' contains ';', the list separator";
    }
    if (!isSafeIncludedName(name)) {
        return "included file name '" + name +
               "' cannot be extracted: it must be a file name, or one folder, a backslash and a file "
               "name, without '..', ':' or '/'";
    }
    return {};
}

}  // namespace mkmedia
