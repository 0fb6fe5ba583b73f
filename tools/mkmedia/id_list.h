// The configuration entries and messages by name, id and meaning, with the defaults a description
// starts from: what `mkmedia --list` prints.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace mkmedia {

// The kind of value a configuration entry holds, as the launcher reads it.
enum class ValueKind { Text, List, Flag, Number, Version, Sequence };

struct IdInfo {
    const char* name;
    int32_t id;
    const char* meaning;  // the id header's comment; may be empty
    ValueKind kind;       // Text for the messages
    int64_t low, high;    // the range of a Number
};

// Every named id of the id headers, in their order.
std::span<const IdInfo> configIds();
std::span<const IdInfo> messageIds();

// The listing: one line per entry and message, with the installer's and the uninstaller's defaults
// for `productName`.
std::string idListing(const std::string& productName);

}  // namespace mkmedia
