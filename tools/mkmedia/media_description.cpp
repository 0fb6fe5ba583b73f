#include "media_description.h"

#include <algorithm>

#include "included_name.h"

namespace mkmedia {

namespace {

// Sets the first entry of the id in place and drops later ones: they would override the value just
// set, since the launcher keeps the last one.
template <typename Text>
void setEntry(std::vector<std::pair<int32_t, Text>>& entries, int32_t id, const Text& text) {
    const auto hasId = [id](const auto& entry) { return entry.first == id; };
    auto first = std::find_if(entries.begin(), entries.end(), hasId);
    if (first == entries.end()) {
        entries.emplace_back(id, text);
        return;
    }
    first->second = text;
    entries.erase(std::remove_if(std::next(first), entries.end(), hasId), entries.end());
}

}  // namespace

void setConfig(MediaDescription& d, int32_t id, const std::string& text) { setEntry(d.config, id, text); }

void removeConfig(MediaDescription& d, int32_t id) {
    std::erase_if(d.config, [id](const auto& entry) { return entry.first == id; });
}

void setMessage(MediaDescription& d, int32_t id, const std::u16string& text) { setEntry(d.messages, id, text); }

std::string includedNameProblem(const std::string& name) {
    if (name.find(';') != std::string::npos) {
        return "included file name '" + name + "' contains ';', the list separator";
    }
    if (!isSafeIncludedName(name)) {
        return "included file name '" + name +
               "' cannot be extracted: it must be a file name, or one folder, a backslash and a file "
               "name, without '..', ':', '/', device names (CON, COM1, ...) or a piece that ends in a dot or a space";
    }
    return {};
}

}  // namespace mkmedia
