/*
 * Reads the deletion list file whole, turns its UTF-16LE bytes into lines, and gives those lines
 * their meaning in order: the semaphore name, the reboot mode, two marker-ended text blocks only
 * when the mode is non-empty, then files up to the first empty line and directories after it.
 * readDeletionList chains fileBytes, utf16Lines and interpretDeletionList, so a file that cannot
 * be opened, read or sized within 0x7FFFFFFF bytes gives no lines and an empty list.
 */
#include "deletion_list.h"

#include <windows.h>

#include <string_view>

#include "owned_handles.h"

namespace {

constexpr wchar_t kByteOrderMark = 0xFEFF;
constexpr std::wstring_view kBlockEnd = L"EOSMARKER";

bool isBlockEnd(const std::wstring& line) { return line.starts_with(kBlockEnd); }

// The lines of a text block up to its end marker, joined with a line feed; `at` moves past the marker,
// or to the end of the lines when the block is never closed.
std::wstring textBlock(const std::vector<std::wstring>& lines, size_t& at) {
    std::wstring text;
    // Only lines after the first get a leading line feed: "Reboot?", "Now", "EOSMARKER" give
    // "Reboot?\nNow".
    for (bool first = true; at < lines.size(); first = false) {
        const std::wstring& line = lines[at++];
        if (isBlockEnd(line)) return text;
        if (!first) text += L'\n';
        text += line;
    }
    return text;
}

// The whole file; empty when it cannot be opened or read.
std::string fileBytes(const wchar_t* path) {
    OwnedHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string bytes;
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.get(), &size) || size.QuadPart > 0x7FFFFFFF) return bytes;
    bytes.resize((size_t)size.QuadPart);
    DWORD read = 0;
    if (!bytes.empty() && !ReadFile(file.get(), bytes.data(), (DWORD)bytes.size(), &read, nullptr)) read = 0;
    // Only the bytes actually read are kept; a failed read leaves none.
    bytes.resize(read);
    return bytes;
}

}  // namespace

std::vector<std::wstring> utf16Lines(const std::string& bytes) {
    std::wstring text(bytes.size() / 2, L'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = (wchar_t)((unsigned char)bytes[2 * i] | (unsigned char)bytes[2 * i + 1] << 8);
    size_t at = !text.empty() && text[0] == kByteOrderMark ? 1 : 0;
    std::vector<std::wstring> lines;
    while (at < text.size()) {
        size_t end = text.find(L'\n', at);
        if (end == std::wstring::npos) end = text.size();
        size_t kept = end;
        while (kept > at && (text[kept - 1] == L'\r' || text[kept - 1] == L'\n')) --kept;
        lines.emplace_back(text, at, kept - at);
        // A final line feed ends the loop without adding an empty line.
        at = end + 1;
    }
    return lines;
}

DeletionList interpretDeletionList(const std::vector<std::wstring>& lines) {
    DeletionList list;
    size_t at = 0;
    if (at < lines.size()) list.semaphoreName = lines[at++];
    if (at < lines.size()) {
        list.rebootMode = lines[at++];
        // An empty mode line means no question or warning block follows, so the next line is
        // already a file.
        if (!list.rebootMode.empty()) {
            list.question = textBlock(lines, at);
            list.warning = textBlock(lines, at);
        }
    }
    for (; at < lines.size() && !lines[at].empty(); ++at) list.files.push_back(lines[at]);
    // Only the first empty line separates files from directories; later ones are skipped.
    for (; at < lines.size(); ++at)
        if (!lines[at].empty()) list.directories.push_back(lines[at]);
    return list;
}

DeletionList readDeletionList(const wchar_t* path) { return interpretDeletionList(utf16Lines(fileBytes(path))); }
