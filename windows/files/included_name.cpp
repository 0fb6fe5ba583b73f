#include "included_name.h"

namespace {

bool isUsablePiece(std::string_view piece) { return !piece.empty() && piece != ".."; }

}  // namespace

bool isSafeIncludedName(std::string_view name) {
    if (name.find_first_of(":/") != std::string_view::npos) return false;
    const size_t slash = name.find('\\');
    if (slash == std::string_view::npos) return isUsablePiece(name);
    // The extraction creates one folder level only.
    const std::string_view file = name.substr(slash + 1);
    return isUsablePiece(name.substr(0, slash)) && isUsablePiece(file) && file.find('\\') == std::string_view::npos;
}
