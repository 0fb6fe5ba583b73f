#include "included_name.h"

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

}  // namespace

bool staysInsideFolder(std::string_view name) {
    if (name.empty() || kSeparators.find(name.front()) != std::string_view::npos) return false;
    if (name.find(':') != std::string_view::npos) return false;
    return everyPiece(name, [](std::string_view piece) { return piece != ".."; });
}

bool isSafeIncludedName(std::string_view name) {
    if (!staysInsideFolder(name) || name.find('/') != std::string_view::npos) return false;
    // The extraction creates one folder level only, and every piece names something it creates.
    int pieces = 0;
    return everyPiece(name, [&pieces](std::string_view piece) { return !piece.empty() && ++pieces <= 2; });
}
