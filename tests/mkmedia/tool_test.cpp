// The command-line tool: help, version, the listing of every entry and message, checking a description,
// and the outputs it refuses.
#include <gtest/gtest.h>

#include <span>

#include "mkmedia.h"
#include "sha256_text.h"
#include "test_support.h"

using namespace testing_support;

namespace {

// Runs mkmedia.exe from the test binaries' folder with the argument string exactly as given, so
// any operand that may contain spaces must carry its own quotes.
ProcessResult runTool(const std::wstring& arguments) { return runProcess(binDir() / "mkmedia.exe", arguments); }

// One command line and what it must produce; the output texts and the error text are each checked
// as contained in their stream, not as the whole stream.
struct Case {
    const wchar_t* arguments;
    DWORD exitCode;
    std::vector<std::string> output;  // texts standard output holds
    const char* error;                // a text standard error holds
};

// Runs the tool once per case; the trace narrows the wide arguments by converting each wchar_t to
// char, which keeps ASCII command lines readable in failure messages.
void checkCases(std::span<const Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.arguments, c.arguments + wcslen(c.arguments)));
        const ProcessResult r = runTool(c.arguments);
        // A wrong exit code does not stop the text checks, so the failure still shows what the
        // tool printed.
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        for (const std::string& text : c.output) EXPECT_TRUE(mentions(r.out, text)) << text << "\n" << r.out;
        EXPECT_TRUE(mentions(r.err, c.error)) << r.err;
    }
}

TEST(Tool, OptionsAnswerOrRefuse) {
    // Fragments the help text must contain, shared by the --help and -h cases.
    const std::vector<std::string> help = {
        "usage: mkmedia [-v] LAUNCHER_IMAGE DESCRIPTION OUTPUT", "--list [PRODUCT]", "--show SETUP_FILE", "--help, -h", "--version",
        "config+ ID TEXT", "unset ID", "language CODE ID TEXT", "file NAME PATH", "data NAME PATH", "checkflag N",
        "--check DESCRIPTION", "2 wrong usage"};
    // Descriptions for --check: a good one and one with a mistake on its third line.
    const fs::path dir = freshDir("mkmedia_tool_check");
    writeFile(dir / "readme.txt", "read me\n");
    // One included and one data file, which the check report counts back as "1 included files, 1
    // data files".
    writeFile(dir / "good.txt", "product Checked\nfile tvkruntime.jar readme.txt\ndata setup.params readme.txt\n");
    writeFile(dir / "bad.txt", "product Checked\nconfig 122 my.Main\nfile ..\\up.txt readme.txt\n");
    // The description path is quoted because the temp folder's path may contain spaces.
    const std::wstring good = L"--check \"" + (dir / "good.txt").wstring() + L"\"";
    const std::wstring bad = L"--check \"" + (dir / "bad.txt").wstring() + L"\"";
    // Exit code 0 answers, 1 is a description with mistakes, and 2 is wrong usage: a missing or
    // extra operand, an empty command line, an unknown option, or -v with only two operands.
    const Case cases[] = {
        {L"--help", 0, help, ""},
        {L"-h", 0, help, ""},
        {L"--version", 0, {"mkmedia 0."}, ""},
        {L"--list \"Acme Tool\"", 0, {"\"Acme Tool_error.log\"", "\"Acme Tool Uninstaller\""}, ""},
        {good.c_str(), 0, {"good.txt: no errors (1 included files, 1 data files)"}, ""},
        {bad.c_str(), 1, {}, "bad.txt: line 3: "},
        {L"--check", 2, {}, "usage: mkmedia"},
        {L"", 2, {}, "usage: mkmedia"},
        {L"--frobnicate", 2, {}, "mkmedia: unknown option '--frobnicate'"},
        {L"--help extra", 2, {}, "usage: mkmedia"},
        {L"--list a b", 2, {}, "usage: mkmedia"},
        {L"--show", 2, {}, "usage: mkmedia"},
        {L"-v launcher.exe description.txt", 2, {}, "usage: mkmedia"},
        {L"launcher.exe description.txt", 2, {}, "usage: mkmedia"},
    };
    checkCases(cases);
}

// Options stand before, between or after the operands; those that do not go together, an unknown one and
// too many or too few operands are refused with what is wrong.
TEST(Tool, OptionsAreTakenInAnyPosition) {
    const fs::path dir = freshDir("mkmedia_tool_positions");
    writeFile(dir / "readme.txt", "read me\n");
    writeFile(dir / "good.txt", "file tvkruntime.jar readme.txt\n");
    const std::wstring image = L"\"" + launcherImage().wstring() + L"\"";
    const std::wstring good = L"\"" + (dir / "good.txt").wstring() + L"\"";
    const std::wstring out = L"\"" + (dir / "out.exe").wstring() + L"\"";
    const std::vector<std::string> listed = {"mkmedia: wrote ", "included files (1):", "  tvkruntime.jar  8 bytes  from "};
    // Each command line is kept in a named local because Case holds only a pointer to the wide
    // text, which must outlive the cases array.
    const std::wstring writeThenV = image + L" " + good + L" " + out + L" -v";
    const std::wstring writeWithV = image + L" " + good + L" -v " + out;
    const std::wstring checkAfter = good + L" --check";
    const std::wstring checkAndShow = L"--check " + good + L" --show " + out;
    const std::wstring twoChecks = L"--check " + good + L" " + good;
    // -v after or between the operands still writes and lists; --check and --list take an operand
    // standing before them; repeating --version is accepted, while two different actions or a
    // second DESCRIPTION give exit code 2. After "--", "--list" counts as an operand, so writing
    // sees only one of its three.
    const Case cases[] = {
        {writeThenV.c_str(), 0, listed, ""},
        {writeWithV.c_str(), 0, listed, ""},
        {checkAfter.c_str(), 0, {"good.txt: no errors (1 included files, 0 data files)"}, ""},
        {L"\"Acme Tool\" --list", 0, {"\"Acme Tool_error.log\""}, ""},
        {L"--version --version", 0, {"mkmedia 0."}, ""},
        {L"--list -v", 2, {}, "mkmedia: -v goes only with writing a setup file, not with --list"},
        {checkAndShow.c_str(), 2, {}, "mkmedia: --check and --show do not go together"},
        {L"--help --version", 2, {}, "mkmedia: --help and --version do not go together"},
        {L"-x a b c", 2, {}, "mkmedia: unknown option '-x'"},
        {twoChecks.c_str(), 2, {}, "mkmedia: --check takes one DESCRIPTION"},
        {L"a b -v", 2, {}, "mkmedia: writing takes LAUNCHER_IMAGE DESCRIPTION OUTPUT, got 2 of them"},
        {L"-- --list", 2, {}, "got 1 of them"},
    };
    checkCases(cases);
}

// Every entry and message of the defaults is listed with its default; ids, names and meanings
// come from the id headers.
TEST(Tool, ListShowsEveryIdWithNameMeaningAndDefault) {
    const ProcessResult r = runTool(L"--list");
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    std::string out = r.out;
    // Carriage returns are removed so the expected rows can use plain \n while the tool writes
    // \r\n.
    std::erase(out, '\r');
    // Each row is matched as a whole fragment, including its indented takes and default lines, so
    // the listing's layout is pinned down; e.g. a backslash in a quoted default shows doubled.
    for (const char* row : {
             "  122  MainClass (text: the main class)\n      default: \"com.tarvelink.runtime.installer.Installer\"; "
             "uninstaller: \"com.tarvelink.runtime.installer.Uninstaller\"\n",
             "  2003  IncludedFileNames (list: separated by \";\")\n      takes: entries separated by ';'; e.g. "
             "lib\\a.jar;lib\\b.jar\n      default: from the file lines\n",
             "  128  JvmSearchSequence (sequence: where the launcher looks for a Java runtime)\n      takes: a search "
             "sequence: entries separated by ';', each a letter A, B, R (a directory), E (an environment variable), S "
             "(the search path) or Y (the registry) and its argument; e.g. R.\\runtime;Y;EJAVA_HOME;EJDK_HOME;\n"
             "      default: \"R.\\\\runtime;Y;EJAVA_HOME;EJDK_HOME;\"; uninstaller: "
             "\"B.\\\\jre;R.\\\\runtime;Y;EJAVA_HOME;EJDK_HOME;\"\n",
             "  107  ExecutableKind (number 0..5: 1 windowed, 5 installer, any other console)\n      takes: a whole "
             "number from 0 to 5; e.g. 5\n      default: \"5\"; uninstaller: \"1\"\n",
             "  10005  SingleInstance (flag)\n      takes: 0 or 1; e.g. 1\n      default: \"1\"\n",
             "  126  MinJavaVersion (version: the oldest Java runtime used; empty for none)\n      takes: a Java version: "
             "numbers joined by '.', '_', '-' or '+' (\"\" for none); e.g. 21\n",
             "  10201  FirstVersionRule (text: a version rule, its options at the next id)\n      default: not set\n",
             "  1010  MainClassNotLoaded\n      default: \"Couldn't load main class.\"\n",
             "  20013  ProductCaption (caption of the installer's own windows and boxes)\n      default: \"Demo "
             "Product\"; uninstaller: not set\n",
         })
        EXPECT_TRUE(mentions(out, row)) << row;
    // Beyond the sampled rows, every entry and message of installerDefaults must appear as its id
    // with two spaces on each side, the way a row begins.
    const mkmedia::MediaDescription defaults = mkmedia::installerDefaults();
    for (const auto& [id, text] : defaults.config)
        EXPECT_TRUE(mentions(out, "  " + std::to_string(id) + "  ")) << "entry " << id;
    for (const auto& [id, text] : defaults.messages)
        EXPECT_TRUE(mentions(out, "  " + std::to_string(id) + "  ")) << "message " << id;
}

// Writing over a file the setup file is made from would lose it: the launcher image, an included
// file or a data file given as the output is refused and left as it was.
TEST(Tool, OutputThatIsAnInputIsRefused) {
    const fs::path dir = freshDir("mkmedia_tool_output");
    // The three kinds of input a setup file is made from: the launcher image (a copy, so the
    // shared one is never at risk), an included file and a data file.
    const fs::path launcher = dir / "mediastub.exe", included = dir / "readme.txt", data = dir / "params.bin";
    fs::copy_file(launcherImage(), launcher);
    writeFile(included, "read me\n");
    writeFile(data, "params\n");
    // The description is built in code rather than parsed, so its files point straight at these
    // paths.
    mkmedia::MediaDescription description = mkmedia::installerDefaults();
    description.files.push_back({"readme.txt", included, {}, false});
    description.dataFiles.push_back({"setup.params", data, {}, false});
    // The last output names readme.txt through a "." component, so the refusal has to recognise a
    // differently spelled path to the same file.
    for (const fs::path& output : {launcher, included, data, dir / "." / "readme.txt"}) {
        SCOPED_TRACE(output.string());
        const std::string before = readFile(output);
        std::string error;
        EXPECT_FALSE(mkmedia::writeSetupFile(launcher, description, output, error));
        EXPECT_TRUE(mentions(error, "it would be overwritten")) << error;
        // The bytes must be unchanged, so the refusal has to come before anything opens the output
        // for writing.
        EXPECT_TRUE(readFile(output) == before);
    }
    std::string error;
    // The same description writes to a fresh name, showing the refusals came from the output
    // alone.
    EXPECT_TRUE(mkmedia::writeSetupFile(launcher, description, dir / "setup.exe", error)) << error;
}

}  // namespace

namespace {

// A description's mistakes as the tool reports them: each case names the line or the file, the
// resolved path and the system's reason where there is one; warnings do not stop the writing.
TEST(Tool, MistakesAreRefusedOrWarnedAboutWithWhatToMend) {
    const fs::path dir = freshDir("mkmedia_tool_mistakes");
    writeFile(dir / "tvkruntime.jar", "PK jar\n");
    // A file named as a runtime archive whose content is neither gzip data nor a tar archive.
    writeFile(dir / "not-gzip.tar.gz", "plain text, not a runtime\n");
    const std::string jar = "file tvkruntime.jar tvkruntime.jar\n";
    struct Case {
        const char* what;
        std::string description;
        DWORD exitCode;
        std::vector<std::string> err;  // texts standard error holds
    };
    const Case cases[] = {
        {"no runtime jar", "product P\nfile readme.txt tvkruntime.jar\n", 1,
         {"desc.txt: no included file \"tvkruntime.jar\"", "WinLauncher", "Couldn't load main class."}},
        {"runtime jar in the user folder", "file user\\TVKRuntime.jar tvkruntime.jar\n", 0, {}},
        {"class path given instead", "config 121 A1C:\\lib\\tvkruntime.jar\n", 0, {}},
        {"uninstaller", "defaults uninstaller\n", 0, {}},
        {"sibling product family", "config 2001 e\n", 0, {}},
        {"runtime not gzip", jar + "file jre.tar.gz not-gzip.tar.gz\n", 1,
         {"'jre.tar.gz' (" + (dir / "not-gzip.tar.gz").string() + ") is not a runtime the launcher can unpack: ",
          "neither gzip data nor a tar archive"}},
        {"runtime named in another case", jar + "file JRE.tar.gz not-gzip.tar.gz\n", 1, {"'JRE.tar.gz' ("}},
        {"missing file", jar + "data setup.params missing.bin\n", 1,
         {"desc.txt: line 2: 'missing.bin': cannot read " + (dir / "missing.bin").string() + ": "}},
        {"unknown ids", jar + "config 999 x\nmessage 4242 y\n", 0,
         {"desc.txt: warning: line 2: configuration entry 999 is not one the launchers read",
          "desc.txt: warning: line 3: message 4242 is not one the launchers show"}},
        {"case twins", jar + "file a.txt tvkruntime.jar\nfile A.TXT tvkruntime.jar\n", 1,
         {"desc.txt: line 3: included file name 'A.TXT' differs from 'a.txt' (line 2) only in letter case"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir / "desc.txt", c.description);
        // The old setup.exe is removed, so its presence afterwards shows only whether this run
        // wrote one.
        fs::remove(dir / "setup.exe");
        const ProcessResult r = runTool(L"\"" + launcherImage().wstring() + L"\" \"" + (dir / "desc.txt").wstring() +
                                        L"\" \"" + (dir / "setup.exe").wstring() + L"\"");
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        // A refusal leaves no output file, while warnings alone still write it.
        EXPECT_EQ(fs::exists(dir / "setup.exe"), c.exitCode == 0);
        for (const std::string& text : c.err) EXPECT_TRUE(mentions(r.err, text)) << text << "\n" << r.err;
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "");
        }
        // --check says the same without writing.
        const ProcessResult checked = runTool(L"--check \"" + (dir / "desc.txt").wstring() + L"\"");
        EXPECT_EQ(checked.exitCode, c.exitCode);
        // Standard error must match exactly, so checking and writing report the same messages in
        // the same order.
        EXPECT_EQ(checked.err, r.err);
    }
    writeFile(dir / "desc.txt", jar);
    // The launcher image is read as an input too: a missing one is reported with its path and the
    // system's reason after "cannot read ".
    const ProcessResult r = runTool(L"\"" + (dir / "missing.exe").wstring() + L"\" \"" + (dir / "desc.txt").wstring() +
                                    L"\" \"" + (dir / "setup.exe").wstring() + L"\"");
    EXPECT_EQ(r.exitCode, 1u);
    EXPECT_TRUE(mentions(r.err, "launcher image: cannot read " + (dir / "missing.exe").string() + ": ")) << r.err;
}

// The builder's SHA-256 against the standard's own examples (FIPS 180-4 and its test vectors).
TEST(Tool, Sha256GivesTheStandardsDigests) {
    const std::string million(1000000, 'a');
    const struct {
        std::string bytes;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {million, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        // Only the first 20 characters go into the trace, keeping the million-byte case's message
        // short.
        SCOPED_TRACE(c.bytes.substr(0, 20));
        // The span views the string's chars as bytes; the expected digests are lowercase hex,
        // which sha256Text must produce.
        EXPECT_EQ(sha256Text(mkmedia::sha256(std::span((const uint8_t*)c.bytes.data(), c.bytes.size()))), c.digest);
    }
}

// The digest line gives the downloaded runtime's SHA-256, or the download address and a local copy of
// its archive, whose SHA-256 is written and which is checked as an included runtime is. A digest that
// is not 64 hex digits is refused, from the digest line with its line, from a config line as well.
TEST(Tool, DigestLineWritesTheDownloadedRuntimesSha256) {
    const fs::path dir = freshDir("mkmedia_tool_digest");
    writeFile(dir / "tvkruntime.jar", "PK jar\n");
    writeFile(dir / "not-gzip.tar.gz", "plain text, not a runtime\n");
    // The copy's name holds a space, to test both quoted and unquoted local-copy paths.
    fs::copy_file(binDir().parent_path() / "fixtures" / "startup" / "jre.tar.gz", dir / "jre copy.tar.gz");
    const std::string archive = readFile(dir / "jre copy.tar.gz");
    // The expected digest is computed from the archive itself, so the test does not depend on the
    // fixture's exact bytes.
    const std::string digest = sha256Text(mkmedia::sha256(std::span((const uint8_t*)archive.data(), archive.size())));
    std::string upper = digest;
    // A capitalised digest, expected to be shown in lowercase after writing.
    for (char& c : upper) c = (char)toupper((unsigned char)c);
    const std::string jar = "file tvkruntime.jar tvkruntime.jar\n";
    const std::string address = "https://downloads.example.com/jre.tar.gz";
    struct Case {
        const char* what;
        std::string line;
        std::string err;          // empty: written, the entries below shown
        std::string shownDigest;  // entry 90150 as --show gives it
        std::string shownAddress;  // entry 150, when the line sets it
    };
    // "one digit short" drops the first character, leaving 63 digits, and "config line" drops two,
    // leaving 62. In "local copy path unquoted" the rest of the line after the address, space
    // included, is the path, and the upper-case scheme HTTP is accepted.
    const Case cases[] = {
        {"digest", "digest " + digest, "", digest, ""},
        {"digest in capitals", "digest " + upper, "", digest, ""},
        {"address and local copy", "digest " + address + " \"jre copy.tar.gz\"", "", digest, address},
        {"local copy path unquoted", "digest HTTP://example.com/r.tgz jre copy.tar.gz", "", digest,
         "HTTP://example.com/r.tgz"},
        {"one digit short", "digest " + digest.substr(1), "line 2: '" + digest.substr(1) +
                                                               "' is not a SHA-256 digest: 64 hex digits", "", ""},
        {"not hex", "digest " + digest.substr(1) + "g", "line 2: '" + digest.substr(1) + "g' is not a SHA-256", "", ""},
        {"nothing", "digest", "line 2: 'digest' takes the archive's SHA-256 (64 hex digits), or its address", "", ""},
        {"not an http address", "digest ftp://example.com/jre.tar.gz \"jre copy.tar.gz\"",
         "line 2: 'ftp://example.com/jre.tar.gz' is not an http:// or https:// address", "", ""},
        {"missing local copy", "digest " + address + " missing.tar.gz",
         "line 2: 'missing.tar.gz': cannot read " + (dir / "missing.tar.gz").string() + ": ", "", ""},
        {"local copy no runtime", "digest " + address + " not-gzip.tar.gz",
         "line 2: 'not-gzip.tar.gz' (" + (dir / "not-gzip.tar.gz").string() +
             ") is not a runtime the launcher can unpack: neither gzip data nor a tar archive", "", ""},
        {"config line", "config 90150 " + digest.substr(2),
         "configuration entry 90150 (the downloaded runtime's SHA-256) is not 64 hex digits: '" + digest.substr(2) +
             "'", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir / "desc.txt", jar + c.line + "\n");
        fs::remove(dir / "setup.exe");
        const ProcessResult r = runTool(L"\"" + launcherImage().wstring() + L"\" \"" + (dir / "desc.txt").wstring() +
                                        L"\" \"" + (dir / "setup.exe").wstring() + L"\"");
        // A refused line must give exit code 1, name the description file, and write no setup
        // file.
        if (!c.err.empty()) {
            EXPECT_EQ(r.exitCode, 1u) << r.err;
            EXPECT_TRUE(mentions(r.err, "desc.txt: " + c.err)) << c.err << "\n" << r.err;
            EXPECT_FALSE(fs::exists(dir / "setup.exe"));
            continue;
        }
        // ASSERT, because running --show on a setup file that was not written would only add
        // unrelated failures.
        ASSERT_EQ(r.exitCode, 0u) << r.err;
        EXPECT_EQ(r.err, "");
        const ProcessResult shown = runTool(L"--show \"" + (dir / "setup.exe").wstring() + L"\"");
        // Every accepted form, capitals included, must show the same lowercase digest in entry
        // 90150.
        EXPECT_TRUE(mentions(shown.out, "  90150  RuntimeDownloadSha256  \"" + c.shownDigest + "\"\r\n")) << shown.out;
        // Entry 150 is checked only for lines that give an address.
        if (!c.shownAddress.empty()) {
            EXPECT_TRUE(mentions(shown.out, "  150  RuntimeDownloadAddress  \"" + c.shownAddress + "\"\r\n")) << shown.out;
        }
    }
    // --list names the entry and its meaning.
    const ProcessResult listed = runTool(L"--list");
    EXPECT_TRUE(mentions(listed.out, "  90150  RuntimeDownloadSha256 (text: SHA-256 of the archive at "
                                     "RuntimeDownloadAddress, 64 hex digits; empty: not checked)"))
        << listed.out;
}

// --show reads a built setup file back: header, entries and messages by id and name (texts quoted as
// a description writes them), language blocks, included and data files with their sizes; -v lists the
// same after writing, with where each file came from. A file that is no setup file or is cut short is
// refused.
TEST(Tool, ShowListsWhatASetupFileHolds) {
    const fs::path dir = freshDir("mkmedia_tool_show");
    // 1234 bytes give the jar a size that stands out in the listing, and its repeated byte lets
    // the scrambled content be found in the written file later.
    writeFile(dir / "tvkruntime.jar", std::string(1234, 'j'));
    writeFile(dir / "params.bin", "params");
    // Covers quoted texts with escapes, an id without a name, a message with quotes and a newline,
    // a language line with non-ASCII UTF-8 text, and an included file under user\. The literal is
    // split after the last hex escape so that escape does not take in the following 'e'.
    writeFile(dir / "desc.txt", "product Shown\nconfig 122 my.Main\nconfig 999 \"tab\\there\\x01\"\n"
                                "message 1010 \"Kein \\\"Main\\\"\\nda\"\nlanguage de 20013 Gr\xC3\xBC\xC3\x9F" "e\n"
                                "file tvkruntime.jar tvkruntime.jar\nfile user\\empty.txt params.bin\n"
                                "data setup.params params.bin\n");
    const std::wstring setup = (dir / "setup.exe").wstring();
    // -v makes writing print the same listing as --show, plus where each file came from.
    const ProcessResult written = runTool(L"-v \"" + launcherImage().wstring() + L"\" \"" + (dir / "desc.txt").wstring() +
                                          L"\" \"" + setup + L"\"");
    ASSERT_EQ(written.exitCode, 0u) << written.err;
    const ProcessResult shown = runTool(L"--show \"" + setup + L"\"");
    ASSERT_EQ(shown.exitCode, 0u) << shown.err;
    // Each fragment must appear in both the --show output and the -v output.
    for (const char* line : {
             "check flag 1, CRC-32 ", "(matches the content)\r\n", "  122  MainClass  \"my.Main\"\r\n",
             "  999  (no name)  \"tab\\there\\x01\"\r\n", "  1010  MainClassNotLoaded  \"Kein \\\"Main\\\"\\nda\"\r\n",
             "language de (1 messages):\r\n  20013  ProductCaption  \"Gr\xC3\xBC\xC3\x9F" "e\"\r\n",
             "  2003  IncludedFileNames  \"tvkruntime.jar;user\\\\empty.txt\"\r\n",
         }) {
        EXPECT_TRUE(mentions(shown.out, line)) << line << "\n" << shown.out;
        EXPECT_TRUE(mentions(written.out, line)) << line << "\n" << written.out;
    }
    EXPECT_TRUE(mentions(shown.out, "included files (2):\r\n  tvkruntime.jar  1234 bytes\r\n  user\\empty.txt  6 bytes\r\n"
                                    "\r\ndata files (1):\r\n  setup.params  6 bytes\r\n"))
        << shown.out;
    // Source paths are printed after "  from " as the folder joined with a backslash.
    const std::string from = "  from " + dir.string() + "\\";
    EXPECT_TRUE(mentions(written.out, "included files (2):\r\n  tvkruntime.jar  1234 bytes" + from + "tvkruntime.jar\r\n"
                                      "  user\\empty.txt  6 bytes" + from + "params.bin\r\n\r\ndata files (1):\r\n"
                                      "  setup.params  6 bytes" + from + "params.bin\r\n"))
        << written.out;

    // A changed content byte shows as a CRC that does not match; a cut file and a bare launcher are refused.
    std::string bytes = readFile(dir / "setup.exe");
    // Included files are stored with each byte XORed with 0xA7, so 64 scrambled 'j' bytes find the
    // jar's content inside the setup file.
    const size_t jarAt = bytes.find(std::string(64, 'j' ^ 0xA7));
    ASSERT_NE(jarAt, std::string::npos);
    // One changed content byte leaves the file readable, so --show still lists it and reports the
    // CRC mismatch.
    bytes[jarAt] = 'x';
    writeFile(dir / "changed.exe", bytes);
    EXPECT_TRUE(mentions(runTool(L"--show \"" + (dir / "changed.exe").wstring() + L"\"").out, "(does NOT match the content)"));
    // Cutting the file just before the jar's content leaves that file's stored length running past
    // the end.
    writeFile(dir / "cut.exe", bytes.substr(0, jarAt));
    const ProcessResult cut = runTool(L"--show \"" + (dir / "cut.exe").wstring() + L"\"");
    EXPECT_EQ(cut.exitCode, 1u);
    EXPECT_TRUE(mentions(cut.err, "reaches beyond the end of the file")) << cut.err;
    // The launcher image alone has no setup block, so --show refuses it.
    const ProcessResult bare = runTool(L"--show \"" + launcherImage().wstring() + L"\"");
    EXPECT_EQ(bare.exitCode, 1u);
    EXPECT_TRUE(mentions(bare.err, "no setup block after the last section")) << bare.err;
}

}  // namespace
