#pragma once

#include <string>
#include <vector>

// What a removal could not remove (held open by this or another process, or in use): files, and
// folders deepest first, as absolute UTF-16 paths.
struct RemovalLeftovers {
    std::vector<std::wstring> files;
    std::vector<std::wstring> directories;
    bool empty() const { return files.empty() && directories.empty(); }
};

// Removes the contents of a directory, best effort; with `descend`, the whole tree below it, without
// it only the files and the folders that are empty. A junction or symbolic link is removed itself and
// never followed. Relative paths (beginning with ".") and "" are never touched. Returns what stayed.
RemovalLeftovers emptyDirectory(const char* path, bool descend);
