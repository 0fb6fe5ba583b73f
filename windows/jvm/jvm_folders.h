// Where a Java runtime keeps its JVM library: the folders of its bin directory that may hold
// "jvm.dll", in the order the launcher tries them (a preferred folder, configuration entry 152,
// before them). Portable C++ (no Windows headers): the setup-file builder looks for the library of
// an included runtime in the same places.
#pragma once

constexpr const char* kJvmSubdirectories[] = {"server", "client", "j9vm", "hotspot", "jrockit"};
constexpr char kJvmLibraryName[] = "jvm.dll";
