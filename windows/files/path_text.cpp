/*
 * Tests and edits path texts without touching the file system. Each public pair, 8-bit and UTF-16,
 * shares one template. The 8-bit lower-casing goes through UTF-16 and keeps the original when
 * converting back loses characters.
 */
#include "path_text.h"

#include <string_view>

#include "ansi_path.h"

namespace {

template <typename Char>
bool isRelative(std::basic_string_view<Char> p) {
    if (!p.empty() && p[0] == '"') {
        // A quoted "\"C:" has only 3 characters and counts as relative; from 4 characters on, the
        // quote is cut and the rest is tested as usual.
        if (p.size() < 4) return true;
        p.remove_prefix(1);
    }
    if (p.size() < 3) return true;
    if (p[1] == ':' && p[2] == '\\') return false;
    return !(p[0] == '\\' && p[1] == '\\');
}

template <typename Char>
size_t collapse(Char* path) {
    size_t read = 0, write = 0;
    // The text must be null-terminated: "\\\srv\\x" is collapsed to "\\srv\x", because every
    // leading backslash after the first two is skipped.
    if (path[0] == '\\' && path[1] == '\\') {  // a network path keeps its two leading backslashes
        path[write++] = '\\';
        path[write++] = '\\';
        while (path[read] == '\\') ++read;
    }
    while (path[read]) {
        Char c = path[read++];
        path[write++] = c;
        if (c == '\\')
            while (path[read] == '\\') ++read;
    }
    path[write] = 0;
    // The returned length lets the string overloads resize to the collapsed text.
    return write;
}

}  // namespace

bool isRelativePath(const char* path) { return isRelative(std::string_view(path)); }
bool isRelativePath(const wchar_t* path) { return isRelative(std::wstring_view(path)); }

size_t collapseBackslashes(char* path) { return collapse(path); }
size_t collapseBackslashes(wchar_t* path) { return collapse(path); }

size_t collapseBackslashes(std::string& path) {
    path.resize(collapse(path.data()));
    return path.size();
}

size_t collapseBackslashes(std::wstring& path) {
    path.resize(collapse(path.data()));
    return path.size();
}

bool endsWithExe(const char* path) {
    std::string_view p(path);
    // ".exe" alone has 4 characters and is not taken as a name with that extension.
    if (p.size() < 5) return false;
    std::string_view tail = p.substr(p.size() - 4);
    static const char exe[] = ".exe";
    for (size_t i = 0; i < 4; ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        if (c != exe[i]) return false;
    }
    return true;
}

void toLowerPath(std::wstring& path) {
    for (wchar_t& c : path)
        if (c >= L'A' && c <= L'Z') c = (wchar_t)(c - L'A' + L'a');
}

void toLowerPath(std::string& path) {
    std::wstring wide = fromAnsiPath(path);
    if (wide.empty()) return;
    toLowerPath(wide);
    bool lossless = false;
    std::string lowered = toAnsiPath(wide, &lossless);
    // When converting back loses characters, the path keeps its original case.
    if (lossless) path = lowered;
}
