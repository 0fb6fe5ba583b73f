#include "helper_library.h"

#include <string>
#include <vector>

#include "appended_block.h"
#include "native_log.h"
#include "resolve_path.h"

HMODULE loadHelperLibrary() {
    std::vector<wchar_t> directory(4000);
    getConfigWideString(ConfigId::ApplicationDirectory, directory.data(), directory.size());
    // Built up as a growing text: a long installation path is neither cut nor overrun.
    std::wstring path = fullPath(std::wstring(directory.data()), DirectoryForm::Long, PathCase::Keep);
    if (path.empty() || path.back() != L'\\') path.push_back(L'\\');
    path.append(L".tarvelink\\tvkinst.dll");
    // Kept loaded for the process: the bound natives live in it as long as the JVM does.
    HMODULE module = LoadLibraryW(path.c_str());
    NativeLog::log(L"helper dll %p %s", module, path.c_str());
    return module;
}
