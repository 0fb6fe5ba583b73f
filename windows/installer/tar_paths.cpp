#include "tar_paths.h"

#include <algorithm>
#include <cstdio>

#include "included_name.h"

namespace {

constexpr size_t kNone = (size_t)-1;

// Calls `visit` with each piece of a name between separators ('\' and '/'), "." and empty pieces
// left out, as the unpacking writes them; stops at the first false.
template <typename Visit>
bool everyWrittenPiece(std::string_view name, Visit visit) {
    for (size_t start = 0; start <= name.size();) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view piece = name.substr(start, end - start);
        if (!piece.empty() && piece != "." && !visit(piece)) return false;
        start = end + 1;
    }
    return true;
}

// UTF-16 units of UTF-8 text: one a character, two for one beyond the basic plane (a byte of an
// older archive's code page counts about as much).
size_t utf16Units(std::string_view text) {
    size_t units = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++units;  // not a continuation byte
        if (c >= 0xF0) ++units;           // starts four bytes: a surrogate pair
    }
    return units;
}

// The path's length in UTF-16 units once written below the target folder.
size_t writtenUnits(const TarTree& tree, std::string_view name) {
    size_t units = tree.targetUnits;
    everyWrittenPiece(name, [&units](std::string_view piece) {
        units += 1 + utf16Units(piece);
        return true;
    });
    return units;
}

// A name in a refusal: control characters (a line feed would break the log's line) as "\xNN".
std::string printable(std::string_view name) {
    std::string text;
    for (char c : name) {
        if (c > 0 && c < ' ') {
            char escape[5];
            snprintf(escape, sizeof escape, "\\x%02x", (unsigned)c);
            text += escape;
        } else {
            text += c;
        }
    }
    return text;
}

std::string joined(const std::vector<std::string>& pieces, size_t count) {
    std::string path;
    for (size_t i = 0; i < count; ++i) path.append(i ? "\\" : "").append(pieces[i]);
    return path;
}

// The node a name stands for, without adding any; kNone when nothing was made there.
size_t findNode(const TarTree& tree, std::string_view name) {
    if (writtenUnits(tree, name) > kLongestWindowsPath) return kNone;
    size_t node = 0;
    const bool found = everyWrittenPiece(name, [&](std::string_view piece) {
        const auto child = tree.children.find({node, tree.caseFree(piece)});
        if (child == tree.children.end()) return false;
        node = child->second;
        return true;
    });
    return found ? node : kNone;
}

}  // namespace

TarPlacement placeTarEntry(TarTree& tree, const TarEntry& entry) {
    TarPlacement placed;
    const bool directory = entry.kind.directory, link = entry.type == '1';
    if (!entry.kind.regular && !directory && !link) return placed;
    // Measured before anything is taken apart: a name may be megabytes long.
    const size_t units = writtenUnits(tree, entry.name);
    if (units > kLongestWindowsPath) {
        placed.refusal = "entry name of " + std::to_string(units) + " UTF-16 units with the target folder is too long for a Windows path";
        return placed;
    }
    everyWrittenPiece(entry.name, [&placed](std::string_view piece) {
        placed.pieces.emplace_back(piece);
        return true;
    });
    const bool creatable =
        std::none_of(entry.name.begin(), entry.name.end(), windowsRefusesInName) &&
        std::all_of(placed.pieces.begin(), placed.pieces.end(), [](const std::string& piece) { return utf16Units(piece) <= kLongestWindowsName; });
    if (!creatable) placed.refusal = "entry name Windows cannot create: " + printable(entry.name);
    else if (placed.pieces.empty() && !directory) placed.refusal = "entry name names no file: " + printable(entry.name);
    if (!placed.refusal.empty()) return placed;
    if (link) {
        const size_t target = staysInsideFolder(entry.linkName) ? findNode(tree, entry.linkName) : kNone;
        if (target == kNone || tree.nodes[target].folder)
            placed.refusal = "hard link to a file not unpacked before: " + printable(entry.linkName);
        else if (target == findNode(tree, entry.name))
            placed.refusal = "hard link to itself: " + printable(entry.name);
        if (!placed.refusal.empty()) return placed;
    }
    size_t node = 0;
    bool madeBefore = true;
    for (size_t i = 0; i < placed.pieces.size(); ++i) {
        const std::string& piece = placed.pieces[i];
        const bool folder = directory || i + 1 < placed.pieces.size();
        const auto [child, added] = tree.children.try_emplace({node, tree.caseFree(piece)}, tree.nodes.size());
        if (added) {
            tree.nodes.push_back({node, piece, folder});
            madeBefore = false;
        } else {
            const TarTreeNode& known = tree.nodes[child->second];
            // Windows would write both spellings to one file.
            if (known.spelling != piece) placed.refusal = "entry names differ only in case: ";
            else if (known.folder && !folder) placed.refusal = "a folder where a file must go: ";
            else if (!known.folder && folder) placed.refusal = "a file where a folder must go: ";
            if (!placed.refusal.empty()) {
                placed.refusal += joined(placed.pieces, i + 1);
                return placed;
            }
            if (madeBefore && folder) placed.madeFolders = i + 1;
        }
        node = child->second;
    }
    return placed;
}
