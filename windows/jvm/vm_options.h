// The VM options handed to JNI_CreateJavaVM: configured options, version-specific rules, VM options
// files, -J arguments, the class path and the module path, joined module options and argument files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "jni.h"
#include "launch_state.h"

// Complete JVM options in the 8-bit code page of the file functions, in the order the JVM sees them.
using VmOptionList = std::vector<std::string>;

// Class path changes from "-classpath", "-classpath/p" and "-classpath/a" lines; a later line of the
// same kind replaces the earlier one.
struct ClassPathEdits {
    std::optional<std::string> replacement;
    std::optional<std::string> prefix;
    std::optional<std::string> suffix;
};

// Assembles every option. The block and its strings belong to the process and stay valid until the
// next call.
JavaVMInitArgs buildVmInitArgs(const std::vector<std::string>& systemProperties, const ArgumentList& arguments);

// Entry 123, the first matching version-specific rule and the locale options of the command line.
void addConfiguredVmOptions(const ArgumentList& arguments, VmOptionList& options, ClassPathEdits& edits);

// "--add-modules" and its kind followed by a value become one "--add-modules=value" element.
void joinModuleOptions(VmOptionList& options);
