// What the entries of a tar archive make inside the target folder, and the rules each entry's path
// must meet before anything is made for it: a path Windows can hold, names Windows can create (no
// character it refuses, none too long), a file never where a folder must go nor the reverse, one
// spelling per name, hard links to files made before and never to themselves. The runtime unpacking applies them as it writes; the setup-file
// builder walks an included runtime with them, so that it refuses what the unpacking would refuse.
// Portable C++ (no Windows headers).
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tar_entries.h"

// The longest path Windows can hold, in UTF-16 units, with its "\\?\" prefix.
constexpr size_t kLongestWindowsPath = 32767;
// The longest name of one file or folder Windows can hold, in UTF-16 units.
constexpr size_t kLongestWindowsName = 255;
// The shortest target folder the unpacking can have: "\\?\", a drive, the launcher's temporary
// directory (one character at the least) and "jre". The builder measures names against it.
constexpr size_t kShortestTargetFolder = std::string_view("\\\\?\\C:\\t\\jre").size();

struct TarTreeNode {
    size_t parent;
    std::string spelling;  // the piece as the archive first spelled it
    bool folder;
};

// The folders and files made so far, one node for each (node 0 is the target folder): the memory it
// takes grows with what is made, not with the length of the names.
struct TarTree {
    // A piece's case-free form: Windows takes names that differ only in case for one name.
    std::string (*caseFree)(std::string_view piece) = nullptr;
    // The target folder's path in UTF-16 units, with its "\\?\" prefix.
    size_t targetUnits = 0;
    std::vector<TarTreeNode> nodes = {{0, {}, true}};
    std::map<std::pair<size_t, std::string>, size_t> children = {};  // by parent node and case-free piece
};

// Where an entry goes inside the target folder.
struct TarPlacement {
    // The pieces of its path, "." and empty pieces left out. Empty for the target folder itself and
    // for entries that make nothing (symbolic links, devices, ...).
    std::vector<std::string> pieces;
    // How many leading pieces name folders that earlier entries made: the writer makes the folders
    // the path names from there on.
    size_t madeFolders = 0;
    // Why the entry cannot be written, as the unpacking logs it; empty when it can.
    std::string refusal;
};

// The path of a regular file, a folder or a hard link (entry.name; a hard link's target in
// entry.linkName, names in UTF-8) checked by the rules above and, when accepted, recorded as made.
TarPlacement placeTarEntry(TarTree& tree, const TarEntry& entry);
