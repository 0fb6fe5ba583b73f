// Registry lists of Java executables: the per-user version cache and the runtimes located by hand.
#pragma once

#include <windows.h>

#include <string>

// Per-user version cache; an entry's key is this followed by jvmCacheKey of the executable.
constexpr char kJvmCacheKey[] = "SOFTWARE\\korvalent\\zolta\\jvms\\";
// Runtimes a user located by hand: one empty key per executable, under HKLM or else HKCU.
constexpr char kLocatedJvmsKey[] = "SOFTWARE\\korvalent\\zolta\\locatedjvms\\";
// The cached version of an executable whose probe ended with an error; never trusted.
constexpr char kFailedProbeVersion[] = "1.0.0";

// A path as a registry key name: every backslash becomes a slash.
std::string jvmCacheKey(const std::string& path);

// The cached version of an executable, trusted only while "LastWriteTime" equals `lastWrite`.
// The texts "1.7.", "1.6." and "1.5." are not trusted; the marker "1.0.0" is returned as it is.
bool readJvmCache(const std::string& javaExe, const FILETIME& lastWrite, std::string& version);
// Stores the version with the executable's last write time; failures are silent.
void writeJvmCache(const std::string& javaExe, const FILETIME& lastWrite, const std::string& version);

// Records a runtime the user chose by hand, under HKLM or, failing that, HKCU; failures are silent.
void registerLocatedJvm(const std::string& javaExe);
