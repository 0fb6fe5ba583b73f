// Runtimes that registries list: the Windows Java registry, located runtimes and previous installations.
// Paths and texts are 8-bit; the outputs change only when something is found.
#pragma once

#include <windows.h>

#include <string>

#include "java_version.h"

// Installation directories that earlier installers recorded, in a value named by entry 160.
constexpr char kInstallationsKey[] = "SOFTWARE\\korvalent\\tarvelink\\installations";
// Only located runtimes below a folder of this name are admitted when entry 165 is set.
constexpr char kBundledRuntimesFolder[] = "tvk_jres";

// The Windows Java registry (unless entry 165 is set) against the located runtimes of both roots;
// a registry runtime wins only when it is strictly newer.
bool findRegisteredJava(std::string& javaExe, std::string& version, const VersionBounds& bounds);
// The runtimes that the Windows Java registry lists under HKEY_LOCAL_MACHINE\SOFTWARE\JavaSoft.
bool findJavaSoftRuntime(std::string& javaExe, std::string& version, const VersionBounds& bounds);
// The newest usable runtime of the located-JVM list under one root (pre-release allowed); unless
// `admitAll`, only paths containing kBundledRuntimesFolder are looked at.
bool findLocatedJvm(HKEY root, bool admitAll, std::string& javaExe, std::string& version,
                    const VersionBounds& bounds);
// The first installation directory of the value named by entry 160 whose "jre" folder holds a usable
// runtime. An empty entry 160 switches the step off.
bool findPreviousInstallationJava(HKEY root, std::string& javaExe, std::string& version,
                                  const VersionBounds& bounds);
