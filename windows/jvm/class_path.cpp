// Class path and module path entries of the configuration, and the archives of a directory.
#include "class_path.h"

#include <windows.h>

#include "appended_block.h"
#include "error_exit.h"
#include "launcher_variables.h"
#include "native_log.h"
#include "owned_handles.h"
#include "path_exists.h"
#include "path_text.h"
#include "resolve_path.h"

namespace {

// Every entry, the last one too, ends in ';', so later entries can be appended directly.
void appendEntry(std::string& accumulator, const std::string& text) {
    accumulator.append(text);
    accumulator.push_back(';');
}

// A missing path and a plain file both give false.
bool isDirectory(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// The pattern is "directory\*.extension", e.g. "C:\app\lib\*.jar"; an existing directory with no
// match still returns true, and subdirectories that match are skipped.
bool addArchivesOfDirectory(const std::string& directory, const char* extension, std::string& accumulator) {
    if (directory.empty() || !isDirectory(directory)) return false;
    std::string pattern = directory;
    pattern.append("\\*.");
    pattern.append(extension);
    WIN32_FIND_DATAA found;
    OwnedFind search(FindFirstFileA(pattern.c_str(), &found));
    if (!search) return true;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        std::string file = directory;
        file.push_back('\\');
        file.append(found.cFileName);
        appendEntry(accumulator, resolvePath(file));
    } while (FindNextFileA(search.get(), &found));
    return true;
}

// Each ';'-separated item is a type letter, then '1' when mandatory, then the name from its third
// character on; e.g. "A1lib\a.jar" is type A, mandatory, name "lib\a.jar".
void addPathEntries(int entry, std::string& accumulator) {
    std::string text(kTextUnits, '\0');
    text.resize(getConfigString(entry, text.data(), text.size()));
    NativeLog::log(L"entry %S", text.c_str());
    std::vector<std::string> entries = nonEmptyPieces(text, ';');
    NativeLog::log(L"entries %d", (int)entries.size());
    for (const std::string& item : entries) {
        const char type = item[0];
        const bool mandatory = item.size() > 1 && item[1] == '1';
        std::string name = item.size() > 2 ? item.substr(2) : std::string();
        expandLauncherVariablesAnsi(name);
        switch (type) {
        case 'A':
        case 'D': {
            std::string resolved;
            // After variable expansion the name may hold several paths; each is resolved, and they
            // are joined again with ';'.
            for (const std::string& part : nonEmptyPieces(name, ';')) {
                if (!resolved.empty()) resolved.push_back(';');
                resolved.append(resolvePath(part));
            }
            if (mandatory && !pathExists(resolved.c_str()))
                fatalMessageWithTextA(MessageId::PathEntryNotFound, name.c_str());
            appendEntry(accumulator, resolved);
            break;
        }
        case 'E': {
            // With no buffer the call returns the size including the terminator; zero with
            // ERROR_ENVVAR_NOT_FOUND means the variable is not set at all.
            DWORD size = GetEnvironmentVariableA(name.c_str(), nullptr, 0);
            if (size == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                if (mandatory) fatalMessageWithTextA(MessageId::VariableNotDefined, name.c_str());
                break;
            }
            std::string value(size, '\0');
            // The second call returns the length without the terminator, so the resize drops it.
            value.resize(GetEnvironmentVariableA(name.c_str(), value.data(), size));
            // Surrounding double quotes are stripped: a value "C:\x" in quotes becomes C:\x.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value.pop_back();
                value.erase(0, 1);
            }
            if (value.empty()) break;  // set but empty: nothing to add
            // The value is added as it stands, not resolved, and gets a ';' only when it does not
            // already end in one.
            accumulator.append(value);
            if (value.back() != ';') accumulator.push_back(';');
            break;
        }
        case 'S': {
            std::string resolved = resolvePath(name);
            // For the class path the directory contributes its .jar files, then its .zip files;
            // zip files are looked for only when the directory exists. For the module path the
            // directory itself is the entry.
            if (entry == ConfigId::ClassPath) {
                bool present = addArchivesOfDirectory(resolved, "jar", accumulator);
                if (present) addArchivesOfDirectory(resolved, "zip", accumulator);
                else if (mandatory) fatalMessageWithTextA(MessageId::PathEntryNotFound, name.c_str());
            } else {
                if (mandatory && !pathExists(resolved.c_str()))
                fatalMessageWithTextA(MessageId::PathEntryNotFound, name.c_str());
                appendEntry(accumulator, resolved);
            }
            break;
        }
        default:
            NativeLog::error(L"unknown path entry type %S", item.c_str());
            break;
        }
    }
}

// E.g. an application directory "C:\App" appends "C:\App\.tarvelink\tvkruntime.jar;".
void addRuntimeJarToClassPath(std::string& classPath) {
    if (!isTarvelinkProduct()) return;
    classPath.append(fullPath(dupConfigString(ConfigId::ApplicationDirectory), PathCase::Keep));
    if (classPath.empty() || classPath.back() != '\\') classPath.push_back('\\');
    classPath.append(".tarvelink\\tvkruntime.jar;");
}
