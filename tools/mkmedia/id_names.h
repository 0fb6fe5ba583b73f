// Configuration entries and messages given by name in a description ("config MinJavaVersion 17"), and
// the names nearest to one that no id has.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "id_list.h"

namespace mkmedia {

// The id of that exact name, or of that number; nullptr when none has it.
const IdInfo* idNamed(std::span<const IdInfo> ids, std::string_view name);
const IdInfo* idNumbered(std::span<const IdInfo> ids, int32_t id);

// The names most like `name`, best first, at most `count`: those that differ in letter case or in a few
// letters, and those that hold it or that it holds, no more than one letter farther than the nearest.
// Empty when none is near.
std::vector<std::string> nearestNames(std::span<const IdInfo> ids, std::string_view name, size_t count = 3);

}  // namespace mkmedia
