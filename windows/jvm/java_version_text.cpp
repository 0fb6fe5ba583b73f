/*
 * Splits version texts at '.', '_', '-' and '+' into numbers, compares them with bounds and checks
 * that a text reads as written. parse and versionTextProblem both walk the pieces through
 * forEachToken and read them with tokenValue, so a configured version is checked exactly as it
 * will be compared: "1.8.0_45" gives 1, 8, 0, 45, and "21-ea" gives 21, 0.
 */
#include "java_version_text.h"

#include <climits>

namespace {

bool isSeparator(char c) { return c == '.' || c == '_' || c == '-' || c == '+'; }

// Calls `use` with each piece between the separators, in order; runs of separators and separators at
// either end make no piece.
template <typename Use>
void forEachToken(const char* text, Use use) {
    // A null text gives no pieces, so parse returns an empty version.
    if (!text) return;
    for (const char* p = text; *p;) {
        if (isSeparator(*p)) {
            ++p;
            continue;
        }
        const char* end = p;
        while (*end && !isSeparator(*end)) ++end;
        use(p, (size_t)(end - p));
        p = end;
    }
}

// The leading decimal digits of a token, after blanks; no digits give 0, too many the largest value.
int32_t tokenValue(const char* token, size_t length) {
    size_t i = 0;
    while (i < length && (token[i] == ' ' || (token[i] >= '\t' && token[i] <= '\r'))) ++i;
    int64_t value = 0;
    for (; i < length && token[i] >= '0' && token[i] <= '9'; ++i) {
        value = value * 10 + (token[i] - '0');
        // The sum is kept in 64 bits and clamped after each digit, so it never exceeds INT32_MAX *
        // 10 + 9 before the check.
        if (value > INT32_MAX) return INT32_MAX;
    }
    return (int32_t)value;
}

}  // namespace

JavaVersion JavaVersion::parse(const char* text) {
    JavaVersion version;
    forEachToken(text, [&](const char* token, size_t length) { version.components.push_back(tokenValue(token, length)); });
    return version;
}

bool JavaVersion::meetsBound(const JavaVersion& candidate, const JavaVersion& bound, bool isMaximum, bool prefixMode) {
    for (size_t i = 0; i < bound.components.size(); ++i) {
        // In prefix mode, passing at this point lets a candidate "17" meet a minimum of "17.0.3".
        if (i >= candidate.components.size() && prefixMode) return true;
        int32_t have = i < candidate.components.size() ? candidate.components[i] : 0;
        int32_t limit = bound.components[i];
        // The first differing component decides: a maximum needs the candidate below it, a minimum
        // needs it above.
        if (have != limit) return isMaximum ? have < limit : have > limit;
    }
    return true;
}

int JavaVersion::featureNumber(const JavaVersion& version) {
    const std::vector<int32_t>& c = version.components;
    if (c.empty()) return -1;
    // The old "1.x" scheme reads its second component: 1.8.0_45 gives 8. A lone "1" gives 1.
    return c[0] == 1 && c.size() > 1 ? c[1] : c[0];
}

std::string JavaVersion::text() const {
    std::string joined;
    for (int32_t component : components) {
        if (!joined.empty()) joined += '.';
        joined += std::to_string(component);
    }
    return joined;
}

std::string versionTextProblem(const std::string& text) {
    std::string problem;
    size_t pieces = 0;
    forEachToken(text.c_str(), [&](const char* token, size_t length) {
        ++pieces;
        // Only the first problem is kept, but counting goes on through every piece.
        if (!problem.empty()) return;
        const std::string piece(token, length);
        const std::string value = std::to_string(tokenValue(token, length));
        // Any non-digit reports the value parse would use: "ea" reads as 0, "45b" as 45.
        if (piece.find_first_not_of("0123456789") != std::string::npos) {
            problem = "'" + piece + "' reads as " + value;
            return;
        }
        // An all-digit piece differs from its value only when clamped: "99999999999" reads as
        // 2147483647. Leading zeros and "000" pass.
        const size_t firstDigit = piece.find_first_not_of('0');
        if (firstDigit != std::string::npos && piece.substr(firstDigit) != value)
            problem = "'" + piece + "' reads as " + value + ", the largest number a version holds";
    });
    // "" and "..." have no pieces.
    if (problem.empty() && pieces == 0) problem = "it has no number";
    return problem;
}
