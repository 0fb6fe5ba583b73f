#include "included_name.h"

#include <string>

namespace {

constexpr std::string_view kSeparators = "\\/";

// Calls `piece` with each piece between separators, empty ones included; stops at the first false.
template <typename PieceCheck>
bool everyPiece(std::string_view name, PieceCheck piece) {
    for (size_t start = 0;;) {
        const size_t end = name.find_first_of(kSeparators, start);
        if (!piece(name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)))
            return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

// Windows opens a device instead of a file for these names, whatever the folder, the extension or
// the case, and ignores trailing spaces before the extension.
bool namesDevice(std::string_view piece) {
    std::string_view base = piece.substr(0, piece.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    if (base.size() > 7) return false;
    std::string upper(base);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    }
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (upper == device) return true;
    }
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
           upper[3] <= '9';
}

// A piece Windows writes under a name of its own: it drops trailing dots and spaces.
bool windowsChangesPiece(std::string_view piece) {
    return piece != "." && !piece.empty() && (piece.back() == '.' || piece.back() == ' ');
}

}  // namespace

bool staysInsideFolder(std::string_view name) {
    if (name.empty() || kSeparators.find(name.front()) != std::string_view::npos) return false;
    if (name.find(':') != std::string_view::npos) return false;
    return everyPiece(name, [](std::string_view piece) {
        return piece != ".." && !namesDevice(piece) && !windowsChangesPiece(piece);
    });
}

bool windowsRefusesInName(char c) {
    return (c > 0 && c < ' ') || std::string_view("<>\"|?*").find(c) != std::string_view::npos;
}

bool isSafeIncludedName(std::string_view name) {
    if (!staysInsideFolder(name) || name.find('/') != std::string_view::npos) return false;
    // The extraction creates one folder level only, and every piece names something it creates.
    int pieces = 0;
    return everyPiece(name, [&pieces](std::string_view piece) { return !piece.empty() && ++pieces <= 2; });
}
