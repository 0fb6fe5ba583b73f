// Tests of the description reader: directives, texts, files and the errors that name a line.

#include "mkmedia_test_support.h"

#include <map>

using namespace mkmedia_test;

namespace {

TEST(MkmediaDescription, IncludedFileEntriesAreDerivedUnlessSet) {
    TempDir dir;
    dir.write("a.jar", "AAAA");
    dir.write("b.jar", "B");
    const std::string files = "defaults none\nfile a.jar a.jar\nfile lib\\b.jar b.jar\n";
    struct Case {
        std::string extra;
        ConfigList expected;
        bool readable;  // whether the files can be read back by the count of entry 2002
    };
    const std::vector<Case> cases = {
        {"", {{ConfigId::IncludedFileCount, "2"}, {ConfigId::IncludedFileNames, "a.jar;lib\\b.jar"}}, true},
        // A count larger than the list makes a reader run past the files.
        {"config 2002 3\n",
         {{ConfigId::IncludedFileCount, "3"}, {ConfigId::IncludedFileNames, "a.jar;lib\\b.jar"}},
         false},
        {"config 2003 x;y\n", {{ConfigId::IncludedFileNames, "x;y"}, {ConfigId::IncludedFileCount, "2"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        const auto d = parseOrFail(files + c.extra, dir.path());
        Bytes block;
        std::string error;
        ASSERT_TRUE(mkmedia::buildBlock(d, block, error)) << error;
        DecodedBlock decoded;
        EXPECT_EQ(static_cast<bool>(BlockReader(block).decode(decoded)), c.readable);
        EXPECT_EQ(decoded.config, c.expected);
        if (c.readable) {
            EXPECT_EQ(decoded.files, (std::vector<Bytes>{{'A', 'A', 'A', 'A'}, {'B'}}));
        }
    }
}

TEST(MkmediaDescription, ConfigDirectivesEditEntriesInOrder) {
    struct Case {
        std::string description;
        ConfigList expected;
    };
    const std::vector<Case> cases = {
        {"config 5 a\nconfig 6 b\nconfig 5 c\n", {{5, "c"}, {6, "b"}}},
        {"config+ 5 a\nconfig 6 b\nconfig+ 5 c\n", {{5, "a"}, {6, "b"}, {5, "c"}}},
        {"config+ 5 a\nconfig+ 5 b\nconfig 5 c\n", {{5, "c"}}},
        {"config 5 a\nconfig 6 b\nconfig+ 5 c\nunset 5\n", {{6, "b"}}},
        {"config -7 a\nconfig 2147483647 b\nconfig -2147483648 c\n",
         {{-7, "a"}, {2147483647, "b"}, {-2147483648, "c"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        const auto d = parseOrFail("defaults none\n" + c.description);
        EXPECT_EQ(d.config, c.expected);
        // Duplicates reach the block in the same order.
        const DecodedBlock decoded = buildAndDecode(d);
        ASSERT_EQ(decoded.config.size(), c.expected.size() + 2);
        EXPECT_EQ(ConfigList(decoded.config.begin(), decoded.config.end() - 2), c.expected);
    }
}

TEST(MkmediaDescription, DefaultsCarryTheProductName) {
    const auto d = parseOrFail("# header\nproduct \"Acme Tool\"\n\nconfig+ 126 17\nunset 150\n");
    EXPECT_EQ(d.productName, "Acme Tool");
    EXPECT_EQ(d.checkFlag, 1u);
    const auto find = [&](int32_t id) {
        std::vector<std::string> texts;
        for (const auto& [entryId, text] : d.config) {
            if (entryId == id) texts.push_back(text);
        }
        return texts;
    };
    EXPECT_EQ(find(101), std::vector<std::string>{"Acme Tool"});
    EXPECT_EQ(find(103), std::vector<std::string>{"Acme Tool_error.log"});
    EXPECT_EQ(find(107), std::vector<std::string>{"5"});
    EXPECT_EQ(find(126), (std::vector<std::string>{"21", "17"}));
    EXPECT_TRUE(find(150).empty());
    EXPECT_TRUE(find(2002).empty());
    EXPECT_TRUE(find(2003).empty());
    EXPECT_EQ(find(128), std::vector<std::string>{"R.\\runtime;Y;EJAVA_HOME;EJDK_HOME;"});

    std::map<int32_t, std::u16string> messages(d.messages.begin(), d.messages.end());
    EXPECT_EQ(messages.size(), d.messages.size()) << "a message id repeats";
    EXPECT_EQ(messages[20013], u"Acme Tool");
    EXPECT_EQ(messages[20001].rfind(u"Acme Tool is downloading", 0), 0u);
    EXPECT_NE(messages[1016].find(u"an installed {0}-bit JDK or JRE"), std::u16string::npos);
    EXPECT_EQ(messages[1000], u"Error");

    const auto none = parseOrFail("defaults none\nproduct X\n");
    EXPECT_TRUE(none.config.empty());
    EXPECT_TRUE(none.messages.empty());
    EXPECT_EQ(none.productName, "X");
}

// --- Description: texts --------------------------------------------------------------------------

TEST(MkmediaDescription, ConfigTextsKeepBytesAndDecodeEscapes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(config 5 R.\runtime;Y;)", "R.\\runtime;Y;"},
        {"config 5   two  words  ", "two  words"},
        {"config 5", ""},
        {R"(config 5 "")", ""},
        {R"(config 5 "  kept  " )", "  kept  "},
        {R"(config 5 "a\n\r\t\\\"b")", "a\n\r\t\\\"b"},
        {R"(config 5 "\xff\x00\x41")", std::string("\xFF\0A", 3)},
        {R"(config 5 "\u00e9\u20AC")", "\xC3\xA9\xE2\x82\xAC"},
        {"config 5 \xC3\xA9 \"q\"", "\xC3\xA9 \"q\""},  // literal text: quotes inside stay
    };
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(line);
        const auto d = parseOrFail("defaults none\n" + line + "\n");
        EXPECT_EQ(d.config, (ConfigList{{5, expected}}));
    }
}

TEST(MkmediaDescription, MessageTextsBecomeUtf16) {
    const std::vector<std::pair<std::string, std::u16string>> cases = {
        {"message 5 plain {0} text", u"plain {0} text"},
        {"message 5 \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00e9\u20ac\U0001F600"},
        {R"(message 5 "\xe9\u20ac\uD83D\uDE00")", u"\u00e9\u20ac\U0001F600"},
        {"message 5 \"line\\nnext \xC3\xA9\"", u"line\nnext \u00e9"},
        {"message 5", u""},
    };
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(line);
        const auto d = parseOrFail("defaults none\n" + line + "\n");
        EXPECT_EQ(d.messages, (MessageList{{5, expected}}));
    }

    // Language blocks keep the order of first appearance and every message given.
    const auto d = parseOrFail(
        "defaults none\nlanguage de 20013 Produkt\nlanguage fr_FR 20013 \"Produit \\u00e9\"\n"
        "language de 1000 Fehler\nmessage 1000 Error\nmessage 1000 Failure\n");
    ASSERT_EQ(d.languages.size(), 2u);
    EXPECT_EQ(d.languages[0].code, "de");
    EXPECT_EQ(d.languages[0].messages,
              (MessageList{{MessageId::ProductCaption, u"Produkt"}, {MessageId::ErrorCaption, u"Fehler"}}));
    EXPECT_EQ(d.languages[1].code, "fr_FR");
    EXPECT_EQ(d.languages[1].messages, (MessageList{{MessageId::ProductCaption, u"Produit \u00e9"}}));
    EXPECT_EQ(d.messages, (MessageList{{MessageId::ErrorCaption, u"Failure"}}));
}

TEST(MkmediaDescription, UninstallerDefaultsMakeABlockWithoutFilesOrData) {
    const auto d = parseOrFail("defaults uninstaller\nproduct Acme\n");
    const DecodedBlock block = buildAndDecode(d);
    EXPECT_EQ(block.checkFlag, 0u);
    std::map<int32_t, std::string> config(block.config.begin(), block.config.end());
    const std::vector<std::pair<int32_t, std::string>> expected = {
        {101, "Acme Uninstaller"}, {102, "0"}, {103, "error.log"}, {106, "1"}, {107, "1"}, {108, "0"},
        {122, "com.tarvelink.runtime.installer.Uninstaller"}, {125, "1"},
        {128, "B.\\jre;R.\\runtime;Y;EJAVA_HOME;EJDK_HOME;"}, {146, ".."}, {151, "0"}, {154, "1"},
        {156, "0"}, {160, ""}, {166, "1"}, {2001, "i"}, {2002, "0"}, {2003, ""}, {10003, "."},
        {10004, ".\\.tarvelink;.\\.tarvelink\\user"}, {10005, "1"},
    };
    for (const auto& [id, text] : expected) {
        ASSERT_TRUE(config.count(id)) << id;
        EXPECT_EQ(config[id], text) << id;
    }
    ASSERT_EQ(block.messages.size(), 21u);
    EXPECT_EQ(block.messages.front().first, MessageId::ErrorCaption);
    EXPECT_EQ(block.messages.back().first, MessageId::Jvm64BitDamaged);
    EXPECT_TRUE(block.files.empty());
    EXPECT_TRUE(block.dataFiles.empty());  // the data section: its magic and a count of 0
}

TEST(MkmediaDescription, BadDescriptionsNameTheLine) {
    TempDir dir;
    dir.write("x.bin", "x");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"defaults none\n\nfrobnicate 1\n", "line 3: unknown directive 'frobnicate'"},
        {"config 12x a\n", "line 1: bad id '12x'"},
        {"# comment\nconfig 2147483648 a\n", "line 2: bad id"},
        {"config +5 a\n", "line 1: bad id"},
        {"config 0x10 a\n", "line 1: bad id"},
        {"config\n", "line 1: missing id"},
        {"checkflag 1\nunset\n", "line 2: missing id"},
        {"message 5five text\n", "line 1: bad id '5five'"},
        {"language de\n", "line 1: missing id"},
        {"language\n", "line 1: missing language code"},
        {"config 5 ok\nconfig 5 \"open\n", "line 2: missing closing quote"},
        {"config 5 \"a\\q\"\n", "line 1: unknown escape \\q"},
        {"config 5 \"\\x4\"\n", "line 1: \\x needs 2 hex digits"},
        {"message 5 \"\\u12G4\"\n", "line 1: \\u needs 4 hex digits"},
        {"config 5 \"a\" b\n", "line 1: unexpected text after the closing quote"},
        {"message 5 \xC3(\n", "line 1: text is not valid UTF-8"},
        {"file\n", "line 1: missing file name"},
        {"file a.jar\n", "line 1: missing path"},
        {"data p   \n", "line 1: missing path"},
        {"file a.jar missing.jar\n", "line 1: 'missing.jar': cannot read "},
        {"file a.jar .\n", "line 1: '.': cannot read "},
        {"file a.jar x.bin\nfile A.JAR x.bin\n",
         "line 2: included file name 'A.JAR' differs from 'a.jar' (line 1) only in letter case"},
        {"file a*.jar x.bin\n", "line 1: included file name 'a*.jar' contains '*', which Windows does not allow"},
        {"file user\\a?.jar x.bin\n", "line 1: included file name 'user\\a?.jar' contains '?'"},
        {"file caf\xC3\xA9.txt x.bin\n", "line 1: included file name 'caf\xC3\xA9.txt' contains a control or non-ASCII"},
        {"file \"a\\tb\" x.bin\n", "line 1: included file name 'a\tb' contains a control or non-ASCII"},
        {"file a.jar x.bin\nfile b.jar x.bin\nfile a.jar x.bin\n",
         "line 3: included file name 'a.jar' repeats (first on line 1)"},
        {"file a;b x.bin\n", "line 1: included file name 'a;b' contains ';'"},
        {"file a.jar x.bin\nfile user\\..\\..\\a.jar x.bin\n",
         "line 2: included file name 'user\\..\\..\\a.jar' cannot be extracted"},
        {"checkflag 0\nproduct Late\n", "line 2: 'product' must come before"},
        {"product P\nconfig 5 a\ndefaults none\n", "line 3: 'defaults' must come before"},
        {"defaults some\n", "line 1: 'defaults' takes 'installer', 'uninstaller' or 'none'"},
        {"checkflag yes\n", "line 1: 'checkflag' takes one unsigned number"},
        {"blockruntime no\n", "line 1: 'blockruntime' takes 'on' or 'off'"},
        {"blockruntime off now\n", "line 1: 'blockruntime' takes 'on' or 'off'"},
        {"product\n", "line 1: missing product name"},
        {"defaults uninstaller\nfile a.jar x.bin\n", "line 2: an uninstaller block carries no included files"},
        {"defaults uninstaller\ndata p x.bin\n", "line 2: an uninstaller block carries no installer data"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        mkmedia::MediaDescription d;
        std::string error;
        EXPECT_FALSE(mkmedia::parseDescription(text, dir.path(), d, error));
        EXPECT_EQ(error.rfind(expected, 0), 0u) << "error: " << error;
    }
}

// Ids the launchers do not read are accepted with a warning that names the line; a message given as
// a configuration entry of its id and the version rules that entry 10200 counts are read.
TEST(MkmediaDescription, UnknownIdsAreWarnedAboutByLine) {
    const std::string text =
        "config 122 my.Main\n"          // 1 known
        "config 999 x\n"                // 2
        "config 1010 as an entry\n"     // 3 a message's id
        "message 31337 hello\n"         // 4
        "language de 4242 hallo\n"      // 5
        "config 10200 1\n"              // 6
        "config 10202 -Xmx1g\n"         // 7 the first rule's options
        "config 10203 17\n";            // 8 a second rule, not counted
    mkmedia::MediaDescription d;
    std::string error;
    std::vector<std::string> warnings;
    ASSERT_TRUE(mkmedia::parseDescription(text, ".", d, error, &warnings)) << error;
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "line 2: configuration entry 999 is not one the launchers read (see mkmedia --list)",
                            "line 4: message 31337 is not one the launchers show (see mkmedia --list)",
                            "line 5: message 4242 is not one the launchers show (see mkmedia --list)",
                            "line 8: configuration entry 10203 is not one the launchers read (see mkmedia --list)",
                        }));
}

// --- Files -----------------------------------------------------------------------------------------

TEST(MkmediaDescription, FilesAreReadRelativeToTheDescription) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "sub dir");
    dir.write("sub dir/runtime.jar", Bytes{0xA7, 0x00, 0xFF});
    dir.write("empty.txt", Bytes{});
    dir.write("params.bin", "P1");
    const auto d = parseOrFail(
        "defaults none\n"
        "file \"user\\\\lib one.jar\" sub dir/runtime.jar\n"
        "file empty.txt \"empty.txt\"\n"
        "data setup.params params.bin\n",
        dir.path());
    const DecodedBlock decoded = buildAndDecode(d);
    EXPECT_EQ(decoded.config, (ConfigList{{ConfigId::IncludedFileCount, "2"},
                                          {ConfigId::IncludedFileNames, "user\\lib one.jar;empty.txt"}}));
    EXPECT_EQ(decoded.files, (std::vector<Bytes>{{0xA7, 0x00, 0xFF}, {}}));
    ASSERT_EQ(decoded.dataFiles.size(), 1u);
    EXPECT_EQ(decoded.dataFiles[0].first, "setup.params");
    EXPECT_EQ(decoded.dataFiles[0].second, (Bytes{'P', '1'}));
}

}  // namespace
