// mkmedia [-v] LAUNCHER_IMAGE DESCRIPTION OUTPUT: writes a setup file from a launcher image and a
// text description of its block. --help, --version and --list explain the tool and the ids, --check
// checks a description, --show lists what a built setup file holds.

#include "mkmedia.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kUsage[] = "usage: mkmedia [-v] LAUNCHER_IMAGE DESCRIPTION OUTPUT\n"
                          "       mkmedia --check DESCRIPTION | --show SETUP_FILE | --list [PRODUCT] | --help | --version\n";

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
    "                    blocks, included and data files with their sizes; runs nothing\n"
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
    "  config ID TEXT              sets configuration entry ID\n"
    "  config+ ID TEXT             adds another entry with id ID\n"
    "  unset ID                    removes every entry with id ID\n"
    "  message ID TEXT             sets the default text of message ID\n"
    "  language CODE ID TEXT       message ID in language CODE (de, de_CH)\n"
    "  file NAME PATH              an included file, extracted as NAME (\"jre.tar.gz\" is a runtime)\n"
    "  data NAME PATH              a file of the installer data section\n"
    "\n"
    "Refused, as the launcher would refuse or garble them: included names with '..', ':', '/', '*', '?',\n"
    "device names or non-ASCII characters, names that differ only in letter case, an installer without\n"
    "\"tvkruntime.jar\" (unless entry 121 or 132 gives a class path), a \"jre.tar.gz\" the launcher cannot\n"
    "unpack (read through with zlib and checked header by header), an output that is one of the inputs.\n"
    "Warned about: ids no launcher reads.\n"
    "Exit codes: 0 written (or checked), 1 a wrong description or a file that cannot be read or written,\n"
    "2 wrong usage. The format: tools/mkmedia/README.md; a first setup file: docs/guide.md.\n";

// Reports on standard error, naming the description.
void report(const char* descriptionArgument, const std::string& text) {
    std::fprintf(stderr, "mkmedia: %s: %s\n", descriptionArgument, text.c_str());
}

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
    if (!mkmedia::readWholeFile(descriptionPath, bytes, &error)) {
        report(descriptionArgument, error);
        return false;
    }
    const std::string text(bytes.begin(), bytes.end());

    std::filesystem::path baseDir = descriptionPath.parent_path();
    if (baseDir.empty()) baseDir = ".";
    std::vector<std::string> warnings;
    const bool parsed = mkmedia::parseDescription(text, baseDir, description, error, &warnings);
    for (const std::string& warning : warnings) report(descriptionArgument, "warning: " + warning);
    if (parsed) error = mkmedia::launcherRefusal(description);
    if (error.empty()) return true;
    report(descriptionArgument, error);
    return false;
}

std::string fileCounts(const mkmedia::MediaDescription& description) {
    return std::to_string(description.files.size()) + " included files, " +
           std::to_string(description.dataFiles.size()) + " data files";
}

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
    if (!mkmedia::readSetupFile(setupArgument, contents, error)) {
        std::fprintf(stderr, "mkmedia: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: ", setupArgument);
    std::fputs(mkmedia::contentsListing(contents, sources).c_str(), stdout);
    return 0;
}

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
    if (!verbose) return 0;
    // What went in, read back from the written file, with where each file came from.
    std::vector<std::string> sources;
    for (const mkmedia::IncludedFile& file : description.files) sources.push_back(mkmedia::displayPath(file.source));
    for (const mkmedia::DataFile& file : description.dataFiles) sources.push_back(mkmedia::displayPath(file.source));
    return showSetup(outputArgument, sources);
}

}  // namespace

int main(int argc, char** argv) {
    const char* first = argc > 1 ? argv[1] : "";
    if (argc == 2 && (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0)) {
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(first, "--version") == 0) {
        std::printf("mkmedia %s\n", MKMEDIA_VERSION);
        return 0;
    }
    if ((argc == 2 || argc == 3) && std::strcmp(first, "--list") == 0) {
        const std::string product = argc == 3 ? argv[2] : mkmedia::MediaDescription{}.productName;
        std::fputs(mkmedia::idListing(product).c_str(), stdout);
        return 0;
    }
    if (argc == 3 && std::strcmp(first, "--check") == 0) return checkDescription(argv[2]);
    if (argc == 3 && std::strcmp(first, "--show") == 0) return showSetup(argv[2]);
    if (argc == 5 && std::strcmp(first, "-v") == 0) return writeSetup(argv[2], argv[3], argv[4], true);
    if (argc != 4 || first[0] == '-') return usageError();
    return writeSetup(argv[1], argv[2], argv[3], false);
}
