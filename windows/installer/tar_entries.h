// The entries of a tar archive, read from its records: the names and sizes that pax extended headers
// and GNU long names give the entry after them, the end of the archive, and the reasons an archive
// is refused. Portable C++ (no Windows headers): the runtime unpacking writes the entries, the
// setup-file builder reads them through to check an included runtime by the same rules.
#pragma once

#include <string>
#include <vector>

#include "tar_records.h"

// Where the tar data comes from. read fills up to size bytes and returns how many; fewer only at the
// end of the data, where it returns 0; -1 when the data is damaged (the source says why itself).
struct TarSource {
    int (*read)(void* context, char* data, unsigned size);
    void* context;
};

struct TarEntry {
    std::string name;      // after the extensions before it; slashes of a plain header made backslashes
    std::string linkName;  // a link's target
    char type = 0;
    TarEntryKind kind{};
    long long size = 0;  // of its data: 0 for entries that carry none, whatever their size field says
};

enum class TarStep { entry, end, refused };

struct TarReader {
    TarSource source;
    TarEntry entry = {};
    // When refused: the reason as the unpacking logs it; empty when the source said why.
    std::string refusal = {};
    bool cut = false;     // the data ended before the archive did
    bool noFile = false;  // the archive ended without a file
    bool sawFile = false;
    long long unread = 0;   // of the current entry's data
    long long padding = 0;  // after it
    std::vector<char> scratch = {};
};

// The next entry, the good end of the archive (after at least one file or hard link, with the data
// read to its end so that the source checks what follows), or a refusal. What the caller did not read
// of the previous entry's data is passed over.
TarStep tarNextEntry(TarReader& reader);

// Reads the current entry's data, up to what is left of it: what was read, 0 at its end or at the end
// of the source, -1 for damage.
int tarReadData(TarReader& reader, char* data, unsigned size);
