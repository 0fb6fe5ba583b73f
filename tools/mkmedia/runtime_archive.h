// The included runtime "jre.tar.gz": whether the launcher can unpack it and then load its JVM.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mkmedia {

// Where the launcher looks for the unpacked runtime's JVM library, as the description sets it.
struct JvmLookup {
    std::string preferredFolder;  // configuration entry 152, tried before the usual folders
    bool jdkRequired = false;     // configuration entry 131: the java executable is jre\bin\java.exe
};

struct RuntimeArchiveFindings {
    // Why the launcher cannot unpack it (the reason the unpacking logs, where it refuses the
    // archive); empty when it can.
    std::string unpackProblem;
    // Why the unpacked runtime is not one the 64-bit launcher can load, with what it holds instead:
    // no x64 Windows "jvm.dll" where the launcher looks for it. Empty when there is one (or when it
    // cannot be unpacked).
    std::string runtimeProblem;
    // JAVA_VERSION of the runtime's "release" file; empty when it has none.
    std::string javaVersion;
};

// Reads the gzip-compressed tar archive through with the launcher's tar reader: the gzip data and its
// trailer (check value and length), every header, the extensions (pax and GNU long names) and what
// they name, entry sizes, names that stay inside the target folder, the end of the archive and at
// least one file; every path by the rules the unpacking writes with (tar_paths.h); and the headers
// of the JVM libraries it holds and its "release" file.
RuntimeArchiveFindings inspectRuntimeArchive(const uint8_t* archive, size_t size, const JvmLookup& lookup = {});

// Empty when the launcher can unpack the archive and load the runtime's JVM library, otherwise what
// is wrong: the unpacking's problem first, then the runtime's.
std::string runtimeArchiveProblem(const std::vector<uint8_t>& archive, const JvmLookup& lookup = {});
std::string runtimeArchiveProblem(const uint8_t* archive, size_t size, const JvmLookup& lookup = {});
// Empty when the launcher can unpack the archive, otherwise why not (its JVM library unchecked).
std::string runtimeUnpackProblem(const std::vector<uint8_t>& archive);

// The builder's refusal of a runtime archive, naming it by `where`: empty when the launcher can unpack
// it and load its JVM library.
std::string runtimeArchiveRefusal(const std::string& where, const std::vector<uint8_t>& archive, const JvmLookup& lookup);

// The archive's tar data as the launcher's unpacking inflates it, handed to `take` in pieces of
// `pieceSize` bytes (the last one shorter, or none for no data); empty when it was read to its end,
// otherwise why not.
std::string readArchiveData(const uint8_t* archive, size_t size, size_t pieceSize,
                            const std::function<void(const uint8_t*, size_t)>& take);

}  // namespace mkmedia
