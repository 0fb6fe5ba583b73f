// mkmedia [-v] LAUNCHER_IMAGE DESCRIPTION OUTPUT: writes a setup file from a launcher image and a
// text description of its block. --help, --version and --list explain the tool and the ids, --check
// checks a description, --show lists what a built setup file holds. Options may stand anywhere.

#include "mkmedia.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Printed to standard error for every usage error, and to standard output ahead of kHelp for
// --help.
constexpr char kUsage[] = "usage: mkmedia [-v] LAUNCHER_IMAGE DESCRIPTION OUTPUT\n"
                          "       mkmedia --check DESCRIPTION | --show SETUP_FILE | --list [PRODUCT] | --help | --version\n"
                          "       (options may also stand after the operands; \"--\" ends the options)\n";

// Printed only by --help. The exit codes it lists match the returns below: 2 from usageError, 1
// when reading, checking or writing fails, 0 otherwise.
constexpr char kHelp[] =
    "Writes a setup file: the launcher image followed by the block that DESCRIPTION describes.\n"
    "\n"
    "  LAUNCHER_IMAGE    the built launcher (mediastub.exe, or uninstall.exe for an uninstaller)\n"
    "  DESCRIPTION       the description, one directive a line; relative paths are taken from its folder\n"
    "  OUTPUT            the setup file to write\n"
    "\n"
    "Options:\n"
    "  -v                after writing, list what went in: every entry, message and file (read back)\n"
    "  --check DESCRIPTION\n"
    "                    reads the description and checks it as writing does; writes nothing\n"
    "  --show SETUP_FILE the block of a built setup file: entries and messages by id and name, language\n"
    "                    blocks, included and data files with their sizes, the included runtime's Java\n"
    "                    version; runs nothing\n"
    "  --list [PRODUCT]  every configuration entry and message: id, name, meaning and default\n"
    "                    (the defaults name the product PRODUCT, \"Demo Product\" when left out)\n"
    "  --help, -h        this text\n"
    "  --version         the version of mkmedia\n"
    "\n"
    "Directives of a description:\n"
    "  product NAME                the product name in the defaults (first, or after defaults)\n"
    "  defaults installer|uninstaller|none\n"
    "                              the values and messages to start from (installer when left out)\n"
    "  checkflag N                 nonzero: the launcher checks the CRC-32 before it starts\n"
    "  blockruntime on|off         \"jre.tar.gz\" carried as blocked gzip, inflated on every core (on)\n"
    "  config ID TEXT              sets configuration entry ID, given by number or by name (126 or\n"
    "                              MinJavaVersion); TEXT must be of the entry's kind (see --list)\n"
    "  config+ ID TEXT             adds another entry with id ID\n"
    "  unset ID                    removes every entry with id ID\n"
    "  message ID TEXT             sets the default text of message ID\n"
    "  language CODE ID TEXT       message ID in language CODE (de, de_CH)\n"
    "  file NAME PATH              an included file, extracted as NAME (\"jre.tar.gz\" is a runtime)\n"
    "  data NAME PATH              a file of the installer data section\n"
    "  digest SHA256               the SHA-256 (64 hex digits) the downloaded runtime archive must have\n"
    "  digest ADDRESS PATH         the runtime download address (entry 150) and the SHA-256 of PATH, a\n"
    "                              local copy of its archive, checked as an included \"jre.tar.gz\" is\n"
    "\n"
    "Refused, as the launcher would refuse or garble them: included names with '..', ':', '/', '*', '?',\n"
    "device names or non-ASCII characters, names that differ only in letter case, an installer without\n"
    "\"tvkruntime.jar\" (unless entry 121 or 132 gives a class path), a \"jre.tar.gz\" the launcher cannot\n"
    "unpack (read through with zlib and checked header by header) or load (no x64 Windows bin\\server\\jvm.dll\n"
    "or bin\\client\\jvm.dll), a runtime SHA-256 (entry 90150) that is not 64 hex digits, an output that\n"
    "is one of the inputs, a value that is not of its entry's kind (a flag is 0 or 1, a number lies in its\n"
    "range, a Java version and a search sequence read as written), a missing value, an unknown name (with\n"
    "the nearest names).\n"
    "Warned about: ids no launcher reads.\n"
    "Exit codes: 0 written (or checked), 1 a wrong description or a file that cannot be read or written,\n"
    "2 wrong usage. The format: tools/mkmedia/README.md; a first setup file: docs/guide.md.\n";

// Reports on standard error, naming the description.
void report(const char* descriptionArgument, const std::string& text) {
    // Each report is one line, prefixed with the tool name and the description argument as typed,
    // such as "mkmedia: setup.txt: warning: ...".
    std::fprintf(stderr, "mkmedia: %s: %s\n", descriptionArgument, text.c_str());
}

// Always returns 2, and main returns that value directly as its exit code.
int usageError() {
    std::fputs(kUsage, stderr);
    return 2;
}

// Reads and checks the description as the launcher will take it; failures and warnings are
// reported on standard error.
bool readDescription(const char* descriptionArgument, mkmedia::MediaDescription& description) {
    const std::filesystem::path descriptionPath = descriptionArgument;
    std::vector<uint8_t> bytes;
    std::string error;
    // readWholeFile fills in `error`; a read failure is reported and stops everything before
    // parsing.
    if (!mkmedia::readWholeFile(descriptionPath, bytes, &error)) {
        report(descriptionArgument, error);
        return false;
    }
    // The bytes are copied unchanged into the string, with no decoding, so parseDescription gets
    // the raw text.
    const std::string text(bytes.begin(), bytes.end());

    // Relative paths in the description are taken from its folder. A bare argument such as
    // "setup.txt" has an empty parent path, so "." is used and the paths resolve against the
    // working directory.
    std::filesystem::path baseDir = descriptionPath.parent_path();
    if (baseDir.empty()) baseDir = ".";
    std::vector<std::string> warnings;
    const bool parsed = mkmedia::parseDescription(text, baseDir, description, error, &warnings);
    // Warnings are reported whether or not parsing succeeded, and always before the error.
    for (const std::string& warning : warnings) report(descriptionArgument, "warning: " + warning);
    // After a successful parse, `error` is replaced by launcherRefusal's result, so an empty
    // string means accepted. After a failed parse it keeps parseDescription's message.
    if (parsed) error = mkmedia::launcherRefusal(description);
    if (error.empty()) return true;
    report(descriptionArgument, error);
    return false;
}

// Counts as the description lists them, always in plural form, such as "1 included files, 0 data
// files".
std::string fileCounts(const mkmedia::MediaDescription& description) {
    return std::to_string(description.files.size()) + " included files, " +
           std::to_string(description.dataFiles.size()) + " data files";
}

// Runs the same reading and checks as writing, but writes nothing. Failures have already been
// reported by readDescription, so only the exit code 1 is left to return.
int checkDescription(const char* descriptionArgument) {
    mkmedia::MediaDescription description;
    if (!readDescription(descriptionArgument, description)) return 1;
    std::printf("mkmedia: %s: no errors (%s)\n", descriptionArgument, fileCounts(description).c_str());
    return 0;
}

// The listing of a built setup file; `sources` names where its files came from, when known.
int showSetup(const char* setupArgument, const std::vector<std::string>& sources = {}) {
    mkmedia::SetupContents contents;
    std::string error;
    // Unlike description errors, this message does not name the setup argument separately; the
    // error text is printed as it is.
    if (!mkmedia::readSetupFile(setupArgument, contents, error)) {
        std::fprintf(stderr, "mkmedia: %s\n", error.c_str());
        return 1;
    }
    // The listing continues on the same line as the file name.
    std::printf("%s: ", setupArgument);
    std::fputs(mkmedia::contentsListing(contents, sources).c_str(), stdout);
    return 0;
}

// The description is read and checked completely before writeSetupFile touches the launcher image
// or the output.
int writeSetup(const char* launcherArgument, const char* descriptionArgument, const char* outputArgument,
               bool verbose) {
    mkmedia::MediaDescription description;
    if (!readDescription(descriptionArgument, description)) return 1;
    std::string error;
    if (!mkmedia::writeSetupFile(launcherArgument, description, outputArgument, error)) {
        std::fprintf(stderr, "mkmedia: %s\n", error.c_str());
        return 1;
    }
    std::printf("mkmedia: wrote %s (%s)\n", outputArgument, fileCounts(description).c_str());
    // Without -v, the one-line summary is all that is printed.
    if (!verbose) return 0;
    // What went in, read back from the written file, with where each file came from.
    std::vector<std::string> sources;
    // The sources are collected in the description's order, included files first and then data
    // files.
    for (const mkmedia::IncludedFile& file : description.files) sources.push_back(mkmedia::displayPath(file.source));
    for (const mkmedia::DataFile& file : description.dataFiles) sources.push_back(mkmedia::displayPath(file.source));
    // The read-back listing's result becomes writeSetup's exit code, so a failed read-back returns
    // 1 even though the file was written.
    return showSetup(outputArgument, sources);
}

// The command line: options may stand before, between or after the operands; "--" ends the options.
struct CommandLine {
    // Points to a string literal, either an entry of `modes` or "--help". The empty literal stands
    // for writing.
    const char* mode = "";  // "--help", "--version", "--list", "--check", "--show"; empty for writing
    bool verbose = false;
    std::vector<const char*> operands;
};

// Empty when the arguments make a command line; otherwise what is wrong with them.
std::string readCommandLine(int argc, char** argv, CommandLine& line) {
    // "-h" is accepted as an alias and is stored as "--help".
    static const char* const modes[] = {"--help", "-h", "--version", "--list", "--check", "--show"};
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        // An argument counts as an operand after "--", when it does not start with '-', or when it
        // is "-" alone, so "-" can name a file. argument[1] is only read when argument[0] is '-',
        // so the string has at least that character and its terminator.
        if (optionsEnded || argument[0] != '-' || argument[1] == '\0') {
            line.operands.push_back(argument);
        } else if (std::strcmp(argument, "--") == 0) {
            // "--" itself is neither an option nor an operand.
            optionsEnded = true;
        } else if (std::strcmp(argument, "-v") == 0) {
            line.verbose = true;
        } else {
            const auto mode = std::find_if(std::begin(modes), std::end(modes),
                                           [&](const char* known) { return std::strcmp(argument, known) == 0; });
            // The first unknown dash argument rejects the whole command line.
            if (mode == std::end(modes)) return std::string("unknown option '") + argument + "'";
            const char* chosen = std::strcmp(*mode, "-h") == 0 ? "--help" : *mode;
            // Repeating a mode is accepted, and "-h --help" counts as one mode because "-h" is
            // folded first. Two different modes, such as "--check --show", are refused.
            if (line.mode[0] && std::strcmp(line.mode, chosen) != 0)
                return std::string(line.mode) + " and " + argument + " do not go together";
            line.mode = chosen;
        }
    }
    // Checked only after every argument has been read, so "-v" is refused with any mode wherever
    // it stands.
    if (line.verbose && line.mode[0]) return std::string("-v goes only with writing a setup file, not with ") + line.mode;
    const size_t count = line.operands.size();
    const std::string mode = line.mode;
    // Operand counts by mode: writing takes exactly 3, --list takes 0 or 1, --check and --show
    // take exactly 1, and --help and --version take none.
    const bool fits = mode.empty()                                   ? count == 3
                      : mode == "--list"                             ? count <= 1
                      : mode == "--check" || mode == "--show"        ? count == 1
                                                                     : count == 0;
    if (fits) return {};
    if (mode.empty()) return "writing takes LAUNCHER_IMAGE DESCRIPTION OUTPUT, got " + std::to_string(count) + " of them";
    return mode + (mode == "--list" ? " takes at most one PRODUCT" : mode == "--check" ? " takes one DESCRIPTION"
                                      : mode == "--show"                            ? " takes one SETUP_FILE"
                                                                                    : " takes nothing more");
}

}  // namespace

// Any error from readCommandLine ends in usageError with exit code 2.
int main(int argc, char** argv) {
    CommandLine line;
    const std::string wrong = readCommandLine(argc, argv, line);
    if (!wrong.empty()) {
        // A bare "mkmedia" fails the count check (0 operands where writing needs 3), but only the
        // usage text is printed, without a reason line.
        if (argc > 1) std::fprintf(stderr, "mkmedia: %s\n", wrong.c_str());
        return usageError();
    }
    const std::string mode = line.mode;
    const std::vector<const char*>& operands = line.operands;
    if (mode == "--help") {
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (mode == "--version") {
        std::printf("mkmedia %s\n", MKMEDIA_VERSION);
        return 0;
    }
    if (mode == "--list") {
        // Without PRODUCT, the name comes from a freshly built MediaDescription, which is "Demo
        // Product".
        const std::string product = operands.empty() ? mkmedia::MediaDescription{}.productName : operands[0];
        std::fputs(mkmedia::idListing(product).c_str(), stdout);
        return 0;
    }
    // Indexing the operands is safe here because readCommandLine has already checked each mode's
    // operand count.
    if (mode == "--check") return checkDescription(operands[0]);
    if (mode == "--show") return showSetup(operands[0]);
    return writeSetup(operands[0], operands[1], operands[2], line.verbose);
}
