/*
 * Builds the listing of every configuration entry and message id, with its meaning, the value it
 * takes, and its defaults. idListing fetches the installer's and the uninstaller's default
 * descriptions for the product. It then formats each id through line, which looks up both defaults
 * with valueOf. The id tables come from the included table file, and configIds and messageIds also
 * expose them as spans.
 */
#include "id_list.h"

#include <optional>
#include <type_traits>

#include "installer_defaults.h"
#include "utf8.h"
#include "value_kinds.h"

namespace mkmedia {

namespace {

#include "id_table.inc"

// Every entry is scanned rather than stopping at the first match, so a repeated id yields its last
// value; for example, {(5,"a"),(5,"b")} gives "b" for id 5.
template <typename Text>
std::optional<Text> valueOf(const std::vector<std::pair<int32_t, Text>>& entries, int32_t id) {
    std::optional<Text> found;
    for (const auto& [entry, text] : entries)
        if (entry == id) found = text;
    return found;
}

template <typename Text>
std::string defaultText(const std::optional<Text>& value) {
    // An id absent from the defaults shows as "not set", which keeps it apart from one set to an
    // empty text.
    if (!value) return "not set";
    return quotedText(*value);
}

// One line: id, name and meaning, then what a configuration entry takes unless it is any text, then the
// defaults (the uninstaller's only where it differs).
template <typename Text>
std::string line(const IdInfo& info, const std::vector<std::pair<int32_t, Text>>& installer,
                 const std::vector<std::pair<int32_t, Text>>& uninstaller, const char* derived) {
    std::string text = "  " + std::to_string(info.id) + "  " + info.name;
    if (info.meaning[0]) text += std::string(" (") + info.meaning + ")";
    // This branch compiles only when Text is std::string; for any other Text type the takes part
    // is left out.
    if constexpr (std::is_same_v<Text, std::string>) {
        if (info.kind != ValueKind::Text) text += "\n      takes: " + expectedValue(info) + "; e.g. " + exampleValue(info);
    }
    // A derived default replaces both lookups, so the stored installer and uninstaller values are
    // never shown for that id.
    if (derived) return text + "\n      default: " + derived + "\n";
    const std::optional<Text> ours = valueOf(installer, info.id), theirs = valueOf(uninstaller, info.id);
    text += "\n      default: " + defaultText(ours);
    // The optionals compare presence and value. For example, installer "x" with the uninstaller
    // not set prints "default: "x"; uninstaller: not set".
    if (theirs != ours) text += "; uninstaller: " + defaultText(theirs);
    return text + "\n";
}

}  // namespace

std::span<const IdInfo> configIds() { return kConfigIds; }
std::span<const IdInfo> messageIds() { return kMessageIds; }

std::string idListing(const std::string& productName) {
    const MediaDescription installer = installerDefaults(productName);
    const MediaDescription uninstaller = uninstallerDefaults(productName);
    std::string text = "Configuration entries (config ID TEXT; unset ID; ID a number or a name), defaults for product \"" + productName +
                       "\":\n";
    for (const IdInfo& info : configIds()) {
        // These two entries are filled from the description's file lines, so a fixed text stands
        // in place of their stored defaults.
        const bool fromFiles = info.id == ConfigId::IncludedFileCount || info.id == ConfigId::IncludedFileNames;
        text += line(info, installer.config, uninstaller.config, fromFiles ? "from the file lines" : nullptr);
    }
    text += "\nMessages (message ID TEXT; language CODE ID TEXT):\n";
    for (const IdInfo& info : messageIds()) text += line(info, installer.messages, uninstaller.messages, nullptr);
    return text;
}

}  // namespace mkmedia
