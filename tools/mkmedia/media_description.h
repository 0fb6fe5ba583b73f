// What a setup file's block holds, as the builder assembles it, and the edits of its entries.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "config_ids.h"
#include "message_ids.h"

namespace mkmedia {

// One file carried in the block; its bytes are taken from `source` unless `bytes` is given.
struct IncludedFile {
    std::string name;                     // name as listed in configuration entry 2003
    // Read when the block is built; with `bytes` used, empty or the file they were made from.
    std::filesystem::path source;
    std::vector<uint8_t> bytes;
    bool useBytes = false;
};

// A file of the installer data section (read only by the Java side).
struct DataFile {
    std::string name;
    std::filesystem::path source;
    std::vector<uint8_t> bytes;
    bool useBytes = false;
};

struct LanguageBlock {
    std::string code;                     // such as "de" or "de_DE"
    std::vector<std::pair<int32_t, std::u16string>> messages;
};

struct MediaDescription {
    uint32_t checkFlag = 1;
    // The included runtime "jre.tar.gz" is carried as blocked gzip, which the launcher inflates on
    // every core (blocked_runtime.h); off: as it is.
    bool blockRuntime = true;
    // An uninstaller's block: the launcher extracts nothing and takes the installation's runtime jar.
    bool uninstaller = false;
    std::string productName = "Demo Product";
    // Configuration entries and messages in the order they are written; a later duplicate id is
    // written too (the launcher keeps the last one).
    std::vector<std::pair<int32_t, std::string>> config;
    std::vector<std::pair<int32_t, std::u16string>> messages;
    std::vector<LanguageBlock> languages;
    std::vector<IncludedFile> files;
    std::vector<DataFile> dataFiles;
};

// Sets or replaces (in place, keeping its position) a configuration entry or message.
void setConfig(MediaDescription& d, int32_t id, const std::string& text);
void removeConfig(MediaDescription& d, int32_t id);
void setMessage(MediaDescription& d, int32_t id, const std::u16string& text);
// The entry's value as the launcher sees it (the last entry of the id); empty when absent.
std::string configValue(const MediaDescription& d, int32_t id);

// The name as Windows compares file names: A to Z lower-cased (the names are ASCII).
std::string caseFreeName(std::string name);

// Why an included file of this name cannot go into the list of entry 2003 that the launcher extracts;
// empty when it can.
std::string includedNameProblem(const std::string& name);

}  // namespace mkmedia
