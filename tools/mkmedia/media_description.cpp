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

std::string configValue(const MediaDescription& d, int32_t id) {
    std::string value;
    for (const auto& [entry, text] : d.config)
        if (entry == id) value = text;
    return value;
}

std::string caseFreeName(std::string name) {
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}

std::string includedNameProblem(const std::string& name) {
    if (name.find(';') != std::string::npos) {
        return "included file name '" + name + "' contains ';', the list separator";
    }
    // Windows creates no file whose name holds one of these; the launcher would end with an
    // internal error when it extracts it.
    // (control characters are named by the next check)
    const auto refused =
        std::find_if(name.begin(), name.end(), [](char c) { return c >= ' ' && windowsRefusesInName(c); });
    if (refused != name.end()) {
        return "included file name '" + name + "' contains '" + *refused +
               "', which Windows does not allow in a file name";
    }
    // The launcher creates the files through the 8-bit file functions, which read the name in the
    // ANSI code page of the machine it runs on: UTF-8 bytes would make another name there.
    const auto notAscii = [](char c) { return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E; };
    if (std::any_of(name.begin(), name.end(), notAscii)) {
        return "included file name '" + name +
               "' contains a control or non-ASCII character: the launcher creates its files through the "
               "code page of the machine it runs on, where the name would read differently; use ASCII names";
    }
    if (!isSafeIncludedName(name)) {
        return "included file name '" + name +
               "' cannot be extracted: it must be a file name, or one folder, a backslash and a file "
               "name, without '..', ':', '/', device names (CON, COM1, ...) or a piece that ends in a dot or a space";
    }
    return {};
}

}  // namespace mkmedia
