// Values of the wrong kind, entries by name and the names near a misspelt one, as the description
// reader refuses or takes them.

#include "mkmedia_test_support.h"

using namespace mkmedia_test;

namespace {

std::string refusal(const std::string& text) {
    mkmedia::MediaDescription d;
    std::string error;
    if (mkmedia::parseDescription(text, ".", d, error)) return "(taken)";
    return error;
}

// Each kind refuses what the launcher would read otherwise than written, naming the entry, what it
// takes and an example, then what is wrong.
TEST(MkmediaValueKinds, WrongValuesAreRefusedWithTheEntryWhatItTakesAndAnExample) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        // flag
        {"config 10005 yes",
         "entry 10005 SingleInstance takes 0 or 1, e.g. \"config SingleInstance 1\"; 'yes' is not 0 or 1"},
        {"config 102 2", "entry 102 RedirectErrorOutput takes 0 or 1, e.g. \"config RedirectErrorOutput 1\"; '2' is not 0 or 1"},
        {"config 108 \"\"", "'' is not 0 or 1"},
        // number with its range
        {"config 107 windowed",
         "entry 107 ExecutableKind takes a whole number from 0 to 5, e.g. \"config ExecutableKind 5\"; "
         "'windowed' is not a whole number"},
        {"config 107 1.5", "'1.5' is not a whole number"},
        {"config 107 6", "'6' is out of range"},
        {"config 107 -1", "'-1' is out of range"},
        {"config 151 99999999999", "entry 151 UnpackedRuntimeSize takes a whole number from 0 to 2147483647"},
        {"config 10113 0", "entry 10113 SplashFirstLineFontSize takes a whole number from 1 to 1000, e.g. "
                           "\"config SplashFirstLineFontSize 12\"; '0' is out of range"},
        {"config 10109 0x10", "'0x10' is not a whole number"},
        // Java version: what the launcher would read as another number
        {"config 126 seventeen",
         "entry 126 MinJavaVersion takes a Java version: numbers joined by '.', '_', '-' or '+' (\"\" for "
         "none), e.g. \"config MinJavaVersion 21\"; 'seventeen' reads as 0"},
        {"config 127 21-ea", "'ea' reads as 0"},
        {"config 126 14b", "'14b' reads as 14"},
        {"config 126 \" 17\"", "' 17' reads as 17"},
        {"config 126 1.8.0_99999999999", "'99999999999' reads as 2147483647"},
        {"config 126 ...", "it has no number"},
        // search sequence: entries the search would pass over
        {"config 128 r.\\runtime", "entry 128 JvmSearchSequence takes a search sequence"},
        {"config 128 r.\\runtime", "e.g. \"config JvmSearchSequence R.\\runtime;Y;EJAVA_HOME;EJDK_HOME;\"; the entry "
                                   "'r.\\runtime' does not begin with one of the letters A, B, R, E, S, Y"},
        {"config 128 R.\\runtime; Y", "the entry ' Y' does not begin with one of the letters"},
        {"config 128 Y;E;", "the entry 'E' names no environment variable"},
        // a missing value, of every kind
        {"config 126", "entry 126 MinJavaVersion takes a Java version"},
        {"config 126", "; the value is missing"},
        {"config+ 10005   ", "entry 10005 SingleInstance takes 0 or 1, e.g. \"config SingleInstance 1\"; the value is missing"},
        {"config MainClass", "entry 122 MainClass takes a text, e.g. \"config MainClass "
                             "com.tarvelink.runtime.installer.Installer\"; the value is missing (write \"\" for an empty value)"},
        {"config 121", "entry 121 ClassPath takes entries separated by ';', e.g. \"config ClassPath lib\\a.jar;lib\\b.jar\""},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const std::string error = refusal("# a description\n" + text + "\n");
        EXPECT_NE(error.find(expected), std::string::npos) << error;
        EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
    }
}

TEST(MkmediaValueKinds, ValuesOfTheirKindAreTaken) {
    for (const char* text : {
             "config 10005 0", "config 10005 1", "config 107 5", "config 107 0", "config 10109 -5",
             "config 151 2147483647", "config 126 17", "config 126 1.8.0_45", "config 127 17.0.2+8",
             "config 127 \"\"", "config 126 \"\"", "config 128 R.\\runtime;;Y;EJAVA_HOME;SAny;B", "config 128 \"\"",
             "config 122 \"\"", "config 121 \"\"", "config 123 -Xmx1g -Dx=\"y\"",
             // ids no launcher reads and messages given as entries take any text
             "config 999 anything", "config 1010 \"Couldn't load.\"",
         }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(refusal(text + std::string("\n")), "(taken)");
    }
}

// An entry or a message by name is the same as by number; unset takes names too.
TEST(MkmediaValueKinds, EntriesAndMessagesAreTakenByName) {
    const auto byName = parseOrFail(
        "defaults none\n"
        "config MinJavaVersion 17\n"
        "config+ MinJavaVersion 18\n"
        "config JvmSearchSequence R.\\jre\n"
        "config 10005 1\nunset SingleInstance\n"
        "message MainClassNotLoaded Nope\n"
        "language de ErrorCaption Fehler\n");
    const auto byNumber = parseOrFail(
        "defaults none\n"
        "config 126 17\n"
        "config+ 126 18\n"
        "config 128 R.\\jre\n"
        "config 10005 1\nunset 10005\n"
        "message 1010 Nope\n"
        "language de 1000 Fehler\n");
    EXPECT_EQ(byName.config, byNumber.config);
    EXPECT_EQ(byName.config, (ConfigList{{126, "17"}, {126, "18"}, {128, "R.\\jre"}}));
    EXPECT_EQ(byName.messages, byNumber.messages);
    ASSERT_EQ(byName.languages.size(), 1u);
    EXPECT_EQ(byName.languages[0].messages, byNumber.languages[0].messages);
}

// A name no id has is answered with the names nearest to it: letter case, a few letters, a part of the
// name; configuration entries for config and unset, messages for message and language.
TEST(MkmediaValueKinds, UnknownNamesSuggestTheNearestNames) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"config minjavaversion 17", "line 1: no id is named 'minjavaversion'; did you mean MinJavaVersion?"},
        {"config MinJavaVersoin 17", "line 1: no id is named 'MinJavaVersoin'; did you mean MinJavaVersion"},
        {"config MinVersion 17", "did you mean MinJavaVersion"},
        {"config JavaVersion 17", "did you mean MinJavaVersion or MaxJavaVersion?"},
        {"unset SingleInstanse", "did you mean SingleInstance"},
        {"config+ SearchSequence R.", "did you mean JvmSearchSequence"},
        {"message MainClassNotLoad x", "did you mean MainClassNotLoaded"},
        {"language de errorcaption x", "did you mean ErrorCaption"},
        // A message name is no configuration entry's, and the other way round.
        {"config ErrorCaption x", "line 1: no id is named 'ErrorCaption'"},
        {"message MinJavaVersion x", "line 1: no id is named 'MinJavaVersion'"},
        {"config Frobnicate 1", "line 1: no id is named 'Frobnicate' (see mkmedia --list)"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const std::string error = refusal(text + "\n");
        EXPECT_NE(error.find(expected), std::string::npos) << error;
    }
}

}  // namespace
