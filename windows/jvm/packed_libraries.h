// Jar files of a Java runtime shipped compressed with pack200 ("NAME.jar.pack"): restored with the
// runtime's own unpack200 tool, for an included runtime and for one that the search finds.
#pragma once

// Restores the packed jars of the "lib" and "lib\ext" folders of `runtimeFolder` whose jar is missing.
void unpackPackedJars(const char* runtimeFolder);

// Restores one jar from `packFile` with the unpack200 tool of `javaHome` and deletes the pack file.
// Ends the process when the tool cannot be started.
void unpackJar(const char* javaHome, const char* packFile);
