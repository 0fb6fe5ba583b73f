// The name of the semaphore that marks a start of the launcher, built from the executable's path.
#pragma once

#include <cstddef>
#include <string>

// Windows refuses a semaphore name longer than this many characters (MAX_PATH with its terminator).
constexpr size_t kMaxSemaphoreNameChars = 259;
// Room a counted name keeps for its counter: the largest counter, 100000, has six digits.
constexpr size_t kSemaphoreCounterDigits = 6;

// The path key of the launcher: its full 8-bit path, lower-cased A to Z, backslash runs collapsed.
std::string launcherPathKey();

// "Global\" or "Local\" followed by the path key with every '\' and ' ' turned into '_'. A name that
// would not fit kMaxSemaphoreNameChars (with `counterDigits` more for a counter) keeps its prefix and
// as much of the key's start as fits, and ends in a hash of the whole key, so every start of that
// path still meets the same name.
std::string semaphoreBaseName(const std::string& pathKey, bool global, size_t counterDigits);
