// The values a configuration entry's kind admits: what the launcher reads as it is written. A flag is
// 0 or 1, a number a whole number in the entry's range (read as the launcher reads numbers), a Java
// version and a search sequence are read by the launcher's own readings; a text or a list takes anything.
#pragma once

#include <string>

#include "id_list.h"

namespace mkmedia {

// What an entry of this kind takes, in words: "0 or 1", "a whole number from 0 to 5".
std::string expectedValue(const IdInfo& info);
// A value the entry takes: its installer default when it has one, else one of the kind.
std::string exampleValue(const IdInfo& info);
// Empty when the launcher reads `value` as written for this entry; otherwise why not ("'yes' is not 0
// or 1"). An empty text is no bound, no entries or no text where the kind has such a meaning.
std::string valueProblem(const IdInfo& info, const std::string& value);

}  // namespace mkmedia
