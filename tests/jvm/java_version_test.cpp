// Version texts and the loose comparisons made with them.
#include <gtest/gtest.h>

#include "appended_block.h"
#include "java_version.h"

namespace {

// Each pair holds a text and the components parse gives it. The cases show these rules: pieces
// split at '.', '_', '-' and '+'; each piece yields its leading digits; a non-empty piece with no
// leading digits yields 0; empty pieces vanish. So "14b.beta" gives 14, 0, and "-.21..0_" gives
// 21, 0. A leading space is passed over, so " 7. 8" gives 7, 8. An oversized number stops at
// 2147483647.
TEST(JavaVersionParse, SplitsAtEverySeparatorAndReadsLeadingDigits) {
    const std::pair<const char*, std::vector<int32_t>> cases[] = {
        {"1.8.0_45", {1, 8, 0, 45}},
        {"1.8.0_45-b14", {1, 8, 0, 45, 0}},
        {"9.0.4+11", {9, 0, 4, 11}},
        {"11-ea", {11, 0}},
        {"17.0.2+8", {17, 0, 2, 8}},
        {"14b.beta", {14, 0}},
        {"..__--++", {}},
        {"", {}},
        {"-.21..0_", {21, 0}},
        {" 7. 8", {7, 8}},
        {"99999999999.1", {2147483647, 1}},
        {"abc", {0}},
    };
    // The text streamed after the check names the failing input in the test output.
    for (const auto& [text, components] : cases) EXPECT_EQ(JavaVersion::parse(text).components, components) << text;
    // A null pointer parses like the empty text, to no components at all.
    EXPECT_TRUE(JavaVersion::parse(nullptr).components.empty());
}

// One row of the parameterised suite; each candidate is judged in both modes against the same two
// bounds.
struct RangeCase {
    const char* minimum;
    const char* maximum;
    const char* candidate;
    bool acceptable;  // full mode, pre-release runtimes not allowed
    bool inRange;     // prefix mode
};

// Lets the test framework name a failing parameter by its three texts rather than by its bytes.
void PrintTo(const RangeCase& c, std::ostream* out) {
    *out << "min_" << c.minimum << "_max_" << c.maximum << "_candidate_" << c.candidate;
}

class VersionRange : public ::testing::TestWithParam<RangeCase> {};

// The refusal text must be empty exactly when the full check accepts, so the two functions cannot
// disagree. Prefix mode differs from full mode: "21-ea" against minimum 21 is in range there, yet
// full mode refuses it as a pre-release.
TEST_P(VersionRange, JudgesAgainstTheBounds) {
    const RangeCase& c = GetParam();
    // An empty text parses to no components, which the cases use for a missing bound.
    VersionBounds bounds{JavaVersion::parse(c.minimum), JavaVersion::parse(c.maximum)};
    EXPECT_EQ(isAcceptableVersion(c.candidate, bounds, false), c.acceptable);
    EXPECT_EQ(versionRefusal(c.candidate, bounds, false).empty(), c.acceptable) << "the reason follows the rule";
    EXPECT_EQ(isVersionInRange(c.candidate, bounds), c.inRange);
}

// The reason a refused version is logged with names the bound as it is compared.
TEST(VersionRefusal, NamesTheBoundThatRefused) {
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        {"17", "", "16.0.2", "below 17"},       {"", "1.8", "9", "above 1.8"},
        {"11", "17", "18", "above 17"},         {"1.8.0_45", "", "1.8", "below 1.8.0.45"},
        {"", "", "17-beta", "a pre-release"},   {"17", "", "16-ea", "a pre-release"},
        {"17", "21", "21.0.2", ""},
    };
    for (const auto& [minimum, maximum, candidate, reason] : cases) {
        VersionBounds bounds{JavaVersion::parse(minimum), JavaVersion::parse(maximum)};
        EXPECT_EQ(versionRefusal(candidate, bounds, false), reason) << candidate;
    }
}

// A candidate longer than the maximum passes when its leading components equal it, as with
// 1.8.0_451 under 1.8 and 11.0.20 under 11. "17-beta" is refused while "17-Beta" is accepted, so
// the pre-release mark is matched with its case. Against minimum 1.8.0_45, "1.8" is in range by
// prefix but not acceptable in full.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionRange,
    ::testing::Values(RangeCase{"21", "", "21", true, true}, RangeCase{"21", "", "21.0.1", true, true},
                      RangeCase{"21", "", "17.0.9", false, false}, RangeCase{"21", "", "21-ea", false, true},
                      RangeCase{"1.8.0_45", "", "1.8.0_121", true, true}, RangeCase{"1.8.0_45", "", "1.8", false, true},
                      RangeCase{"1.8.0", "", "1.8", true, true}, RangeCase{"", "1.8", "9", false, false},
                      RangeCase{"", "1.8", "1.8.0_451", true, true}, RangeCase{"", "11", "11.0.20", true, true},
                      RangeCase{"1.8.0_45", "", "1.8.0_45-b14", true, true}, RangeCase{"", "", "", true, true},
                      RangeCase{"", "", "17-beta", false, true}, RangeCase{"", "", "17-Beta", true, true},
                      RangeCase{"", "", "21-rc1", false, true}, RangeCase{"11", "17", "17.0.9", true, true},
                      RangeCase{"11", "17", "18", false, false}, RangeCase{"11", "17", "10.0.2", false, false}));

// Pre-release runtimes are admitted either by the third argument or by the configuration entry.
// Erasing the entry restores refusal and leaves the shared configuration as it was found.
TEST(VersionPreRelease, AllowedByTheCallerOrByConfiguration) {
    VersionBounds bounds{JavaVersion::parse("21"), {}};
    EXPECT_TRUE(isAcceptableVersion("21-ea", bounds, true)) << "taken as 21, 0";
    launcherConfig().insert_or_assign(ConfigId::AllowPreReleaseJava, std::string(1, '1'));
    EXPECT_TRUE(isAcceptableVersion("21-ea", bounds, false));
    launcherConfig().erase(ConfigId::AllowPreReleaseJava);
    EXPECT_FALSE(isAcceptableVersion("21-ea", bounds, false));
}

// Each row is (a, b, a newer than b). Equal texts are never newer, and a longer text with an equal
// prefix wins even when its extra component is 0: "1.8.0_45-b14" beats "1.8.0_45". An empty text
// loses to any version.
TEST(VersionNewer, IsStrictAndLongerWinsOnAnEqualPrefix) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"11.0.2", "11.0.2", false}, {"11.0.2.1", "11.0.2", true}, {"11.0.2", "11.0.2.1", false},
        {"1.8.0_45", "1.8.0_45-b14", false}, {"1.8.0_45-b14", "1.8.0_45", true}, {"17", "", true},
        {"", "17", false}, {"", "", false}, {"1.8.0_121", "1.8.0_45", true}, {"9", "11", false},
    };
    for (const auto& [a, b, newer] : cases) EXPECT_EQ(isNewerVersion(a, b), newer) << a << " vs " << b;
}

// The feature number skips a leading 1 only when more components follow: "1.8.0_45" gives 8, "1"
// alone gives 1, and no components give -1.
TEST(VersionFeature, SkipsTheLeadingOneOfOldVersions) {
    const std::pair<const char*, int> cases[] = {{"1.8.0_45", 8}, {"11.0.2", 11}, {"1", 1}, {"", -1}, {"21-ea", 21}};
    for (const auto& [text, feature] : cases) EXPECT_EQ(JavaVersion::featureNumber(JavaVersion::parse(text)), feature);
}

// A configured version is taken by the setup-file builder only when it reads as written: every piece
// between the separators is the number it shows. A taken text's components are its pieces' numbers.
TEST(JavaVersionParse, TextsThatReadAsWrittenAreTheOnesWithoutAProblem) {
    // Each row holds a text and the problem versionTextProblem reports, empty when the text reads
    // exactly as written.
    const std::pair<const char*, const char*> cases[] = {
        {"17", ""},
        {"1.8.0_45", ""},
        {"17.0.2+8", ""},
        {"-.21..0_", ""},
        {"2147483647", ""},
        {"007", ""},
        {"seventeen", "'seventeen' reads as 0"},
        {"21-ea", "'ea' reads as 0"},
        {"14b.1", "'14b' reads as 14"},
        {" 7", "' 7' reads as 7"},
        {"1.2147483648", "'2147483648' reads as 2147483647, the largest number a version holds"},
        {"..__--++", "it has no number"},
        {"", "it has no number"},
    };
    for (const auto& [text, problem] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(versionTextProblem(text), problem);
        // A non-empty problem ends the row; only accepted texts are compared with the hand split
        // below.
        if (problem[0]) continue;
        std::vector<int32_t> pieces;
        std::string digits;
        // The loop also visits the terminator, so a digit run at the very end is still flushed
        // into pieces.
        for (const char* p = text;; ++p) {
            if (*p >= '0' && *p <= '9') {
                digits += *p;
                continue;
            }
            // std::stoi cannot overflow here: every accepted text keeps its numbers within
            // 2147483647, and "007" simply gives 7.
            if (!digits.empty()) pieces.push_back(std::stoi(digits));
            digits.clear();
            if (!*p) break;
        }
        EXPECT_EQ(JavaVersion::parse(text).components, pieces);
    }
}

}  // namespace
