// Reading a built setup file back: what its block holds, without running it (`mkmedia --show`).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "media_description.h"

namespace mkmedia {

struct CarriedFile {
    std::string name;
    uint64_t size = 0;
    bool runtime = false;     // the included runtime "jre.tar.gz"
    std::string javaVersion = {};  // the runtime's, from its "release" file; empty when it names none
    // The included runtime "jre.tar.gz": "blocked gzip" or "not blocked"; empty for other files.
    std::string runtimeForm = {};
};

struct SetupContents {
    uint64_t blockOffset = 0;  // where the block starts: after the last section's raw data
    uint64_t contentLength = 0;
    uint32_t checkFlag = 0;
    uint32_t storedCrc = 0;
    uint32_t contentCrc = 0;   // the CRC-32 of the content as it is in the file
    // Configuration entries, messages and language blocks as stored, in their order.
    MediaDescription block;
    // The included files as the launcher extracts them: the names of entry 2003, as many as entry
    // 2002 says; then the files of the installer data section.
    std::vector<CarriedFile> files, dataFiles;
    // Why the data section cannot be read where the launcher hands it to the Java side (after the
    // files entries 2002 and 2003 name); empty when it can.
    std::string dataSectionProblem;
    uint64_t trailingBytes = 0;  // behind the content: padding and a signature
};

// Reads the block of the setup file at `path`; false with `error` set when it is not a setup file
// or its block is cut off or damaged.
bool readSetupFile(const std::filesystem::path& path, SetupContents& contents, std::string& error);

// The listing `--show` prints: the header, every entry and message with its name, each language
// block, the included and data files with their sizes (and the included runtime's Java version). `sources`, when not empty, names where each
// included file (then each data file) came from, in their order.
std::string contentsListing(const SetupContents& contents, const std::vector<std::string>& sources = {});

}  // namespace mkmedia
