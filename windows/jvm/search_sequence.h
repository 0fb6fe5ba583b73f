// The search sequence of configuration entry 128: entries separated by ';', each a type letter and its
// argument. Portable C++: the setup-file builder checks a configured sequence with the same reading.
#pragma once

#include <string>
#include <vector>

// The entries in order; empty ones (";;", a trailing ';') are dropped.
std::vector<std::string> searchSequenceEntries(const std::string& sequence);

// A, B and R: a directory, taken as a Java home.
bool isDirectoryEntry(char type);
// The letters the search acts on: A, B, R, E (an environment variable), S (the Windows search path),
// Y (the Windows Java registry and the located runtimes). An entry with any other letter is passed over.
bool isSearchEntryType(char type);

// Empty when the search acts on every entry of `sequence` as written; otherwise which entry it would
// pass over and why.
std::string searchSequenceProblem(const std::string& sequence);
