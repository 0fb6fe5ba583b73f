// What the launcher would refuse in a whole description, beyond what the description's lines show:
// an installer that cannot start its Java side, an included runtime it cannot unpack.
#pragma once

#include <string>

#include "media_description.h"
#include "runtime_archive.h"

namespace mkmedia {

// The included runtime and the framework's runtime jar, as the launcher looks for them (Windows
// compares file names without regard to case).
constexpr char kRuntimeArchiveName[] = "jre.tar.gz";
constexpr char kRuntimeJarName[] = "tvkruntime.jar";

// Where the launcher looks for an included runtime's JVM library, by the description's entries.
JvmLookup jvmLookup(const MediaDescription& d);

// Empty when the launcher can start what `d` describes; otherwise why not, in a sentence.
std::string launcherRefusal(const MediaDescription& d);

}  // namespace mkmedia
