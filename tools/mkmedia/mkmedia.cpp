// Builds the data block that the launchers read behind their executable image.

#include "mkmedia.h"

#include "included_name.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <iterator>
#include <set>
#include <string_view>
#include <system_error>

namespace mkmedia {

namespace {

// The same value opens the little-endian header of the block and, written big-endian, the
// data-file section that buildBlock writes after the included files.
constexpr uint32_t kBlockMagic = 0xE8E413D5;
// buildBlock XORs each byte of an included file's content with this key; data files are stored as
// they are.
constexpr uint8_t kScrambleKey = 0xA7;
// Ids of the two config entries that buildBlock adds (the included-file count and the
// ';'-separated name list) unless the description already sets them.
constexpr int32_t kIncludedFileCountId = 2002;
constexpr int32_t kIncludedFileNamesId = 2003;

// ---------------------------------------------------------------------------------------------
// Byte output

void putLE(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    // Writes the low `bytes` bytes of value, least significant first, and drops any higher bytes;
    // e.g. 0x12345678 with 4 gives 78 56 34 12.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Most significant first: 0x12345678 with 4 gives 12 34 56 78.
void putBE(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void putBytes(std::vector<uint8_t>& out, std::string_view bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Each UTF-16 unit becomes two little-endian bytes; a surrogate pair is written as its two units,
// unchanged.
void putUtf16LE(std::vector<uint8_t>& out, const std::u16string& text) {
    for (char16_t unit : text) putLE(out, unit, 2);
}

// Layout: a 4-byte count, then for each message its id, its length in bytes (twice the number of
// UTF-16 units) and the units themselves.
void putMessages(std::vector<uint8_t>& out,
                 const std::vector<std::pair<int32_t, std::u16string>>& messages) {
    putLE(out, messages.size(), 4);
    for (const auto& [id, text] : messages) {
        putLE(out, static_cast<uint32_t>(id), 4);
        putLE(out, text.size() * 2, 4);
        putUtf16LE(out, text);
    }
}

// Returns false only when the file cannot be opened or a read error sets badbit; reaching end of
// file is the normal stop. `bytes` is replaced, not appended to.
bool readWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::string displayPath(const std::filesystem::path& path) {
    // The path's UTF-8 form is copied byte for byte into a std::string, so error messages carry
    // UTF-8 whatever the platform's narrow encoding is.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The bytes of a carried file, from memory or from its source file.
bool fileContent(const std::string& name, const std::filesystem::path& source,
                 const std::vector<uint8_t>& bytes, bool useBytes, std::vector<uint8_t>& content,
                 std::string& error) {
    // A description built in code can carry content in `bytes`, while parsed descriptions only set
    // `source`. content is overwritten in both branches, so a buffer reused across files keeps
    // nothing from the previous file.
    if (useBytes) {
        content = bytes;
        return true;
    }
    if (!readWholeFile(source, content)) {
        error = "cannot read file '" + displayPath(source) + "' for '" + name + "'";
        return false;
    }
    return true;
}

// Why an included file of this name cannot go into the list of entry 2003 that the launcher extracts;
// empty when it can.
std::string includedNameProblem(const std::string& name) {
    // Checked before isSafeIncludedName so the separator gets its own message; a ';' would split
    // one name into two in the list.
    if (name.find(';') != std::string::npos) {
        return "included file name '" + name + "' contains ';', the list separator";
    }
    if (!isSafeIncludedName(name)) {
        return "included file name '" + name +
               "' cannot be extracted: it must be a file name, or one folder, a backslash and a file "
               "name, without '..', ':' or '/'";
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// UTF-8

// Strict decoding: overlong forms, surrogates and values above U+10FFFF are refused.
bool decodeUtf8(std::string_view text, std::u16string& out, bool replaceInvalid) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<uint8_t>(text[i]);
        uint32_t cp = 0;
        size_t length = 0;
        uint32_t minimum = 0;
        // The lead byte gives the sequence length, its payload bits and the smallest code point
        // that length may encode; a lead of 0x80 to 0xBF, or 0xF8 and above, leaves length 0 and
        // is invalid.
        if (lead < 0x80) {
            cp = lead, length = 1;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1F, length = 2, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0F, length = 3, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07, length = 4, minimum = 0x10000;
        }
        // These all fail: length 0, a sequence cut off by the end of the text, a non-continuation
        // byte, an overlong form (C0 80 gives 0, below 0x80), a surrogate, or a value above
        // 0x10FFFF. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        bool valid = length != 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<uint8_t>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        valid = valid && cp >= minimum && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        // With replacement, one U+FFFD stands for the lead byte only and decoding resumes at the
        // next byte, so each stray continuation byte after it yields its own U+FFFD. Without
        // replacement, out may already hold units from earlier sequences when false is returned.
        if (!valid) {
            if (!replaceInvalid) return false;
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        // Split into a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving 0xD800 + 0x3D =
        // 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += length;
    }
    return true;
}

// A single UTF-16 unit written into an 8-bit text; a lone surrogate gets its 3-byte form.
void appendUtf8(std::string& out, char16_t unit) {
    // 0xE9 gives C3 A9 and 0x20AC gives E2 82 AC; every unit of 0x800 or more takes the three-byte
    // branch.
    if (unit < 0x80) {
        out.push_back(static_cast<char>(unit));
    } else if (unit < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (unit >> 6)));
        out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
        out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    }
}

// ---------------------------------------------------------------------------------------------
// Description parsing

bool isBlank(char c) {
    // Newline is not blank here: parseDescription splits on it first, so a line never contains
    // one. '\r' counts as blank, so CRLF line ends are trimmed away.
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

void skipBlanks(std::string_view& rest) {
    while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
}

// The next whitespace-separated word; `rest` keeps what follows it.
std::string_view takeWord(std::string_view& rest) {
    // Leading blanks are skipped first; when only blanks remain an empty view comes back, which
    // callers treat as a missing argument.
    skipBlanks(rest);
    size_t end = 0;
    while (end < rest.size() && !isBlank(rest[end])) ++end;
    const std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
}

// Accepts only a whole decimal int32, with an optional leading '-'. "12x", "+5" and out-of-range
// values fail, because from_chars must consume every character without error.
bool parseId(std::string_view word, int32_t& id) {
    if (word.empty()) return false;
    const char* first = word.data();
    const char* last = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(first, last, id, 10);
    return ec == std::errc() && ptr == last;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// No length limit here: callers pass exactly 2 or 4 digits, so the value fits, and an empty string
// gives 0.
bool parseHex(std::string_view digits, uint32_t& value) {
    value = 0;
    for (char c : digits) {
        const int v = hexValue(c);
        if (v < 0) return false;
        value = value * 16 + static_cast<uint32_t>(v);
    }
    return true;
}

// Where a text goes: 8-bit configuration bytes, or UTF-16 message units.
enum class TextKind { Bytes, Utf16 };

// Collects a text; for messages the literal UTF-8 runs are converted between escapes.
class TextBuilder {
public:
    // kind_ fixes the target for the builder's whole life: Bytes collects everything in pending_,
    // while Utf16 decodes pending_ into units_ at each escape and at finish.
    explicit TextBuilder(TextKind kind) : kind_(kind) {}

    void literal(char c) { pending_.push_back(c); }

    // In Utf16 mode a \x byte becomes one unit of the same value (\xE9 becomes U+00E9) rather than
    // part of a UTF-8 sequence. Flushing first keeps it after the literal text that precedes it.
    void rawByte(uint8_t b) {
        if (kind_ == TextKind::Bytes) {
            pending_.push_back(static_cast<char>(b));
        } else {
            flushPending();
            units_.push_back(b);
        }
    }

    void unit(char16_t u) {
        if (kind_ == TextKind::Bytes) {
            appendUtf8(pending_, u);
        } else {
            flushPending();
            units_.push_back(u);
        }
    }

    // Only one output is filled, bytes in Bytes mode or units in Utf16 mode; the other comes back
    // empty.
    bool finish(std::string& bytes, std::u16string& units, std::string& why) {
        if (!flushPending()) {
            why = "text is not valid UTF-8";
            return false;
        }
        bytes = kind_ == TextKind::Bytes ? pending_ : std::string();
        units = units_;
        return true;
    }

private:
    // Decoding runs separately on each literal run between escapes, so a \x escape can never
    // complete a UTF-8 sequence. invalid_ stays set once any run fails, so finish reports the
    // error even if later runs were valid.
    bool flushPending() {
        if (kind_ == TextKind::Bytes) return true;
        if (!decodeUtf8(pending_, units_, false)) {
            invalid_ = true;
        }
        pending_.clear();
        return !invalid_;
    }

    TextKind kind_;
    std::string pending_;
    std::u16string units_;
    bool invalid_ = false;
};

// A quoted string starting at rest[0] == '"'. On success `rest` keeps what follows the
// closing quote.
bool parseQuoted(std::string_view& rest, TextKind kind, std::string& bytes,
                 std::u16string& units, std::string& why) {
    // i starts just after the opening quote and ends just past the closing one. Example: for
    // "a\x41" tail the text is aA and rest becomes " tail".
    TextBuilder text(kind);
    size_t i = 1;
    for (;;) {
        if (i >= rest.size()) {
            why = "missing closing quote";
            return false;
        }
        const char c = rest[i++];
        if (c == '"') break;
        if (c != '\\') {
            text.literal(c);
            continue;
        }
        // A backslash as the last character leaves the quote unclosed.
        if (i >= rest.size()) {
            why = "missing closing quote";
            return false;
        }
        const char e = rest[i++];
        switch (e) {
            case 'n': text.literal('\n'); break;
            case 'r': text.literal('\r'); break;
            case 't': text.literal('\t'); break;
            case '\\': text.literal('\\'); break;
            case '"': text.literal('"'); break;
            case 'x':
            case 'u': {
                const size_t digits = e == 'x' ? 2 : 4;
                uint32_t value = 0;
                if (i + digits > rest.size() || !parseHex(rest.substr(i, digits), value)) {
                    why = std::string("\\") + e + " needs " + std::to_string(digits) +
                          " hex digits";
                    return false;
                }
                i += digits;
                if (e == 'x') text.rawByte(static_cast<uint8_t>(value));
                else text.unit(static_cast<char16_t>(value));
                break;
            }
            default:
                why = std::string("unknown escape \\") + e;
                return false;
        }
    }
    rest.remove_prefix(i);
    return text.finish(bytes, units, why);
}

// TEXT at the end of a line: taken literally, or a quoted string with nothing after it.
bool parseText(std::string_view rest, TextKind kind, std::string& bytes, std::u16string& units,
               std::string& why) {
    // Unquoted text runs to the end of the line, keeping inner blanks and '#' as written; trailing
    // blanks were already trimmed by parseDescription. No text at all gives an empty text, which
    // config accepts.
    skipBlanks(rest);
    if (!rest.empty() && rest.front() == '"') {
        if (!parseQuoted(rest, kind, bytes, units, why)) return false;
        // Blanks after the closing quote are allowed; anything else is an error.
        if (!trim(rest).empty()) {
            why = "unexpected text after the closing quote";
            return false;
        }
        return true;
    }
    bytes.clear();
    units.clear();
    if (kind == TextKind::Bytes) {
        bytes.assign(rest);
    } else if (!decodeUtf8(rest, units, false)) {
        why = "text is not valid UTF-8";
        return false;
    }
    return true;
}

// A file name: one word, or a quoted string when it contains spaces.
bool parseName(std::string_view& rest, std::string& name, std::string& why) {
    skipBlanks(rest);
    if (!rest.empty() && rest.front() == '"') {
        std::u16string unused;
        return parseQuoted(rest, TextKind::Bytes, name, unused, why);
    }
    name.assign(takeWord(rest));
    return true;
}

std::filesystem::path pathFromUtf8(const std::string& text) {
    // Going through u8string makes the bytes count as UTF-8 whatever the platform's narrow
    // encoding is, which matches displayPath.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// Parser holds references, so baseDir and the description must outlive it; parseDescription keeps
// both on its stack for the whole parse.
struct Parser {
    Parser(const std::filesystem::path& base, MediaDescription& result)
        : baseDir(base), out(result) {}

    const std::filesystem::path& baseDir;
    MediaDescription& out;

    // `product` and `defaults` are collected until the first other directive builds the
    // description from them.
    bool started = false;
    bool withDefaults = true;
    // Starts as the name of a default-constructed MediaDescription, so `defaults` without
    // `product` keeps that name.
    std::string productName = MediaDescription().productName;

    // Line numbers let a repeated name point to its first occurrence. Included and data names are
    // checked separately, so the same name may appear in both lists.
    std::map<std::string, int> includedNames;  // name -> line that added it
    std::map<std::string, int> dataNames;

    // Runs once. After it, product and defaults are refused and every later directive edits `out`.
    // With defaults the description starts from installerDefaults; otherwise it starts empty apart
    // from the product name.
    void start() {
        if (started) return;
        started = true;
        if (withDefaults) {
            out = installerDefaults(productName);
        } else {
            out = MediaDescription();
            out.productName = productName;
        }
    }

    // Checks run in this order: name present, name valid for its list, path present, file exists,
    // name not yet used. So a repeated name whose file is missing is reported as not found.
    bool fileDirective(std::string_view rest, bool included, int lineNo, std::string& why) {
        std::string name;
        if (!parseName(rest, name, why)) return false;
        if (name.empty()) {
            why = "missing file name";
            return false;
        }
        if (included) {
            why = includedNameProblem(name);
            if (!why.empty()) return false;
        }
        // buildBlock writes a data file name with a 2-byte length, so 65535 bytes is the limit.
        if (!included && name.size() > 0xFFFF) {
            why = "data file name is longer than 65535 bytes";
            return false;
        }
        std::string pathText;
        std::u16string unused;
        skipBlanks(rest);
        if (rest.empty()) {
            why = "missing path of '" + name + "'";
            return false;
        }
        if (!parseText(rest, TextKind::Bytes, pathText, unused, why)) return false;
        if (pathText.empty()) {
            why = "missing path of '" + name + "'";
            return false;
        }
        std::filesystem::path source = pathFromUtf8(pathText);
        // Relative paths are resolved against the description's folder, not the working directory.
        if (source.is_relative()) source = baseDir / source;
        std::error_code ec;
        // The error_code overload reports an inaccessible path as not a file instead of throwing.
        if (!std::filesystem::is_regular_file(source, ec)) {
            why = "file not found: " + pathText;
            return false;
        }
        auto& seen = included ? includedNames : dataNames;
        const auto [it, inserted] = seen.emplace(name, lineNo);
        if (!inserted) {
            why = std::string(included ? "included" : "data") + " file name '" + name +
                  "' repeats (first on line " + std::to_string(it->second) + ")";
            return false;
        }
        if (included) {
            IncludedFile file;
            file.name = name;
            file.source = source;
            out.files.push_back(std::move(file));
        } else {
            DataFile file;
            file.name = name;
            file.source = source;
            out.dataFiles.push_back(std::move(file));
        }
        return true;
    }

    bool idArgument(std::string_view& rest, int32_t& id, std::string& why) {
        const std::string_view word = takeWord(rest);
        if (word.empty()) {
            why = "missing id";
            return false;
        }
        if (!parseId(word, id)) {
            why = "bad id '" + std::string(word) + "'";
            return false;
        }
        return true;
    }

    // text is already trimmed and is not a comment. Every branch reports failure through why, and
    // parseDescription adds the line number.
    bool line(std::string_view text, int lineNo, std::string& why) {
        std::string_view rest = text;
        const std::string_view directive = takeWord(rest);

        // Both are valid only before start(); a second `product` before it simply replaces the
        // name.
        if (directive == "product" || directive == "defaults") {
            if (started) {
                why = "'" + std::string(directive) + "' must come before all other directives";
                return false;
            }
            if (directive == "product") {
                // The name goes into configuration texts as it is and into messages as UTF-16.
                std::u16string unused;
                if (!parseText(rest, TextKind::Bytes, productName, unused, why)) return false;
                if (productName.empty()) {
                    why = "missing product name";
                    return false;
                }
                // Bytes mode does not check UTF-8, so the name is decoded here once only to
                // validate it; the decoded result is discarded.
                if (!decodeUtf8(productName, unused, false)) {
                    why = "product name is not valid UTF-8";
                    return false;
                }
                return true;
            }
            const std::string_view choice = takeWord(rest);
            // Exactly one of the two words, with nothing after it.
            if ((choice != "installer" && choice != "none") || !trim(rest).empty()) {
                why = "'defaults' takes 'installer' or 'none'";
                return false;
            }
            withDefaults = choice == "installer";
            return true;
        }

        // Any other word, known or not, ends the product/defaults phase first.
        start();
        int32_t id = 0;
        std::string bytes;
        std::u16string units;
        if (directive == "checkflag") {
            const std::string_view word = takeWord(rest);
            uint32_t flag = 0;
            // from_chars without a base reads decimal; a value above 4294967295 fails with an
            // out-of-range error.
            const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), flag);
            if (word.empty() || ec != std::errc() || ptr != word.data() + word.size() ||
                !trim(rest).empty()) {
                why = "'checkflag' takes one unsigned number";
                return false;
            }
            out.checkFlag = flag;
        } else if (directive == "config" || directive == "config+") {
            if (!idArgument(rest, id, why)) return false;
            if (!parseText(rest, TextKind::Bytes, bytes, units, why)) return false;
            // `config` leaves one entry for the id, at the place of the first one. `config+`
            // appends another entry even when the id exists, so the block can carry that id
            // several times.
            if (directive == "config") setConfig(out, id, bytes);
            else out.config.emplace_back(id, bytes);
        } else if (directive == "unset") {
            if (!idArgument(rest, id, why)) return false;
            if (!trim(rest).empty()) {
                why = "unexpected text after the id";
                return false;
            }
            // Removes every entry with the id; an absent id is not an error. If the id is 2002 or
            // 2003, buildBlock adds a generated entry again.
            removeConfig(out, id);
        } else if (directive == "message") {
            if (!idArgument(rest, id, why)) return false;
            if (!parseText(rest, TextKind::Utf16, bytes, units, why)) return false;
            setMessage(out, id, units);
        } else if (directive == "language") {
            const std::string code(takeWord(rest));
            if (code.empty()) {
                why = "missing language code";
                return false;
            }
            if (!idArgument(rest, id, why)) return false;
            if (!parseText(rest, TextKind::Utf16, bytes, units, why)) return false;
            // Language blocks stay in order of first appearance. Messages inside a block are
            // appended, so a repeated id is kept twice rather than replaced.
            auto block = std::find_if(out.languages.begin(), out.languages.end(),
                                      [&](const LanguageBlock& b) { return b.code == code; });
            if (block == out.languages.end()) {
                out.languages.push_back(LanguageBlock{code, {}});
                block = std::prev(out.languages.end());
            }
            block->messages.emplace_back(id, units);
        } else if (directive == "file" || directive == "data") {
            return fileDirective(rest, directive == "file", lineNo, why);
        } else {
            why = "unknown directive '" + std::string(directive) + "'";
            return false;
        }
        return true;
    }
};

}  // namespace

// -------------------------------------------------------------------------------------------------

uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc) {
    // Built once, on the first call: entry n is n run through eight shift rounds with the
    // reflected CRC-32 polynomial 0xEDB88320.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Inverting before and after lets a previous result be passed back as crc to continue over
    // more data. With crc 0, "123456789" gives 0xCBF43926.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::u16string utf16(const std::string& utf8) {
    std::u16string out;
    // Invalid UTF-8 does not fail here: each bad byte becomes U+FFFD.
    decodeUtf8(utf8, out, true);
    return out;
}

// Keeps the position of the first entry with the id and removes the rest. Example:
// (101,a),(102,b),(101,c) set to x becomes (101,x),(102,b).
void setConfig(MediaDescription& d, int32_t id, const std::string& text) {
    auto first = std::find_if(d.config.begin(), d.config.end(),
                              [id](const auto& entry) { return entry.first == id; });
    if (first == d.config.end()) {
        d.config.emplace_back(id, text);
        return;
    }
    first->second = text;
    // Later duplicates would override the value just set, since the launcher keeps the last one.
    d.config.erase(std::remove_if(std::next(first), d.config.end(),
                                  [id](const auto& entry) { return entry.first == id; }),
                   d.config.end());
}

void removeConfig(MediaDescription& d, int32_t id) {
    std::erase_if(d.config, [id](const auto& entry) { return entry.first == id; });
}

// Same rule as setConfig, applied to messages: the first position is kept and later entries with
// the id are removed.
void setMessage(MediaDescription& d, int32_t id, const std::u16string& text) {
    auto first = std::find_if(d.messages.begin(), d.messages.end(),
                              [id](const auto& message) { return message.first == id; });
    if (first == d.messages.end()) {
        d.messages.emplace_back(id, text);
        return;
    }
    first->second = text;
    d.messages.erase(std::remove_if(std::next(first), d.messages.end(),
                                    [id](const auto& message) { return message.first == id; }),
                     d.messages.end());
}

// productName is copied as bytes into config entries 101 and 103, and as UTF-16 into messages
// 20001, 20007 and 20013. checkFlag goes into the block header written by buildBlock.
MediaDescription installerDefaults(const std::string& productName) {
    MediaDescription d;
    d.checkFlag = 1;
    d.productName = productName;
    d.config = {
        {101, productName},
        {102, "1"},
        {103, productName + "_error.log"},
        {104, "0"},
        {105, "output.log"},
        {106, "0"},
        {107, "5"},
        {108, "0"},
        {121, ""},
        {122, "com.tarvelink.runtime.installer.Installer"},
        {123, ""},
        {124, ""},
        {125, "1"},
        {126, "21"},
        {127, ""},
        {128, "R.\\runtime;Y;EJAVA_HOME;EJDK_HOME;"},
        {130, "0"},
        {131, "0"},
        {132, ""},
        {133, "0"},
        {141, "0"},
        {142, "0"},
        {145, "1"},
        {146, "."},
        {149, ""},
        {150, ""},
        {151, "135809536"},
        {152, ""},
        {153, "0"},
        {154, "0"},
        {155, "0"},
        {156, "0"},
        {157, "0"},
        {158, "0"},
        {159, "0"},
        {160, "0000-0000-0000-0001"},
        {161, "0"},
        {163, "0"},
        {164, "1"},
        {165, "0"},
        {166, "0"},
        {2001, "i"},
        {10003, "."},
        {10004, "${launcher:sys.launcherTempDirectory}\\user"},
        {10005, "1"},
        {10008, "1"},
        {10009, "0"},
        {10010, "0"},
        {10012, "1"},
        // Splash text settings: the version line, then a second line below it.
        {10109, "20"},       // x
        {10110, "175"},      // y
        {10111, "Version 1.0"},
        {10112, "Dialog"},   // font name, not handed to the Java side
        {10113, "12"},       // font size
        {10114, "0,0,0"},    // colour
        {10115, "1"},        // font weight (bold)
        {10116, "20"},
        {10117, "195"},
        {10118, ""},
        {10119, "Dialog"},
        {10120, "11"},
        {10121, "0,0,0"},
        {10122, "0"},
        {10200, "0"},
    };

    // Converted with replacement, so a name that is not UTF-8 still yields messages;
    // parseDescription has already refused such names.
    const std::u16string product = utf16(productName);
    const std::u16string vendor = u"https://adoptium.net";
    d.messages = {
        {1000, u"Error"},
        {1001, u"No JVM could be found on your system.\nPlease define ZOLTA_JAVA_HOME\n"
               u"to point to an installed JDK or JRE or download a JRE from " + vendor + u"."},
        {1002, u"The JVM found in your path is damaged.\nPlease reinstall or define "
               u"ZOLTA_JAVA_HOME\nto point to an installed JDK or JRE."},
        {1003, u"The {0} environment variable does not\npoint to a working JDK or JRE."},
        {1004, u"The JVM found at {0} is damaged.\nPlease reinstall or define ZOLTA_JAVA_HOME\n"
               u"to point to an installed JDK or JRE."},
        {1005, u"The JVM could not be started. The maximum heap size (-Xmx) might be too large "
               u"or an antivirus or firewall tool could block the execution."},
        {1006, u"File or directory {0} not found or empty\n"},
        {1007, u"Wrong Parameter Usage"},
        {1008, u"The environment variable {0} has to be defined"},
        {1009, u"An internal error occurred (error code: {0})"},
        {1010, u"Couldn't load main class."},
        {1011, u"Main method not found."},
        {1012, u"Error"},
        {1013, u"Ok"},
        {1014, u"An error occurred while starting up {0}:"},
        {1015, u"You must be at least Poweruser to run this program."},
        {1016, u"No JVM could be found on your system.\nPlease define ZOLTA_JAVA_HOME\n"
               u"to point to an installed {0}-bit JDK or JRE or download a JRE from " +
                   vendor + u"."},
        {1017, u"The {0} environment variable does not\npoint to a working 32-bit JDK or JRE."},
        {1018, u"The {0} environment variable does not\npoint to a working 64-bit JDK or JRE."},
        {1019, u"The JVM found at {0} is damaged.\nPlease reinstall or define ZOLTA_JAVA_HOME\n"
               u"to point to an installed 32-bit JDK or JRE."},
        {1020, u"The JVM found at {0} is damaged.\nPlease reinstall or define ZOLTA_JAVA_HOME\n"
               u"to point to an installed 64-bit JDK or JRE."},
        {20001, product + u" is downloading the Java(TM) Runtime Environment. Please wait."},
        {20002, u"Cannot initialize wininet.dll. Please install\nInternet Explorer 3.0 or higher."},
        {20003, u"Error downloading the Java(TM) Runtime Environment.\nPlease check your "
                u"internet connection and start setup again."},
        {20004, u"Please choose the file \"java.exe\" of the JRE"},
        {20005, u"The tarvelink wizard could not find a Java(TM) Runtime Environment on your "
                u"system. You can locate or download a suitable %S-bit JRE."},
        {20006, u"The tarvelink wizard could not find a Java(TM) Runtime Environment on your "
                u"system. Please locate a suitable %S-bit JRE."},
        {20007, product + u" is preparing the wizard which will guide you through the rest of "
                          u"the setup process."},
        {20008, u"%.2f MB of %.2f MB (%.1f%%) at %.1f kb/s"},
        {20009, u"Initializing connection ..."},
        {20010, u"Download"},
        {20011, u"Locate"},
        {20012, u"Cancel"},
        {20013, product},
        {20014, u"The Java(TM) VM could not be started. Please restart\nthe installation.You may "
                u"use the parameter \"/manual\"\nto download or manually select a different VM."},
        {20015, u"The installer did not start up correctly on the last run.\nThis is probably "
                u"caused by a corrupted Java VM.\nDo you want to download or manually select "
                u"the JVM?"},
        {20016, u"The installation file is corrupted. If it is a download please try it again."},
        {20018, u"Not Enough Disk Space"},
        {20019, u"minimum version:"},
        {20020, u"maximum version:"},
    };
    return d;
}

// Lines are split on '\n' only. Line numbers count every line from 1, blank and comment lines
// included, so they match an editor's numbering.
bool parseDescription(const std::string& text, const std::filesystem::path& baseDir,
                      MediaDescription& out, std::string& error) {
    // Everything is built in a local description, so `out` is replaced only when the whole text
    // parses.
    MediaDescription result;
    Parser parser(baseDir, result);
    std::string_view rest = text;
    // A byte order mark left by an editor is not part of the first directive.
    if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
    int lineNo = 0;
    while (!rest.empty()) {
        ++lineNo;
        const size_t end = rest.find('\n');
        const std::string_view line = trim(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        // '#' starts a comment only at the beginning of a trimmed line; anywhere else it is text.
        if (line.empty() || line.front() == '#') continue;
        std::string why;
        if (!parser.line(line, lineNo, why)) {
            error = "line " + std::to_string(lineNo) + ": " + why;
            return false;
        }
    }
    // Needed when no directive follows product and defaults, even for an empty text: the result is
    // still the default or empty description.
    parser.start();
    out = std::move(result);
    return true;
}

// The checks repeat the parser's because a description can also be built in code.
bool buildBlock(const MediaDescription& d, std::vector<uint8_t>& block, std::string& error) {
    std::set<std::string> seen;
    for (const IncludedFile& file : d.files) {
        if (!seen.insert(file.name).second) {
            error = "included file name '" + file.name + "' repeats";
            return false;
        }
    }
    seen.clear();
    for (const DataFile& file : d.dataFiles) {
        if (!seen.insert(file.name).second) {
            error = "data file name '" + file.name + "' repeats";
            return false;
        }
        if (file.name.size() > 0xFFFF) {
            error = "data file name '" + file.name.substr(0, 40) + "...' is too long";
            return false;
        }
    }

    auto hasEntry = [&](int32_t id) {
        return std::any_of(d.config.begin(), d.config.end(),
                           [id](const auto& entry) { return entry.first == id; });
    };
    // The automatic entries go into this copy, so `d` stays unchanged.
    auto config = d.config;
    if (!hasEntry(kIncludedFileCountId)) {
        config.emplace_back(kIncludedFileCountId, std::to_string(d.files.size()));
    }
    // Names are checked only when the list is built here; a description that sets 2003 itself
    // keeps its own list unchecked. Example: files a.txt and b.dll give "a.txt;b.dll".
    if (!hasEntry(kIncludedFileNamesId)) {
        std::string names;
        for (const IncludedFile& file : d.files) {
            error = includedNameProblem(file.name);
            if (!error.empty()) return false;
            if (!names.empty()) names += ';';
            names += file.name;
        }
        config.emplace_back(kIncludedFileNamesId, names);
    }

    // The first 20 bytes are reserved for magic, check flag, CRC and an 8-byte content length.
    // They are written last because the CRC and the length cover everything that follows.
    std::vector<uint8_t> out(20);  // header, filled in once the content is known
    // Each config entry is a 4-byte id, a 4-byte byte length, then its bytes with no terminator,
    // all little-endian.
    putLE(out, config.size(), 4);
    for (const auto& [id, text] : config) {
        putLE(out, static_cast<uint32_t>(id), 4);
        putLE(out, text.size(), 4);
        putBytes(out, text);
    }
    putMessages(out, d.messages);
    // Each language is a 4-byte code length, the code bytes, then its messages in the same layout
    // as the main list.
    putLE(out, d.languages.size(), 4);
    for (const LanguageBlock& language : d.languages) {
        putLE(out, language.code.size(), 4);
        putBytes(out, language.code);
        putMessages(out, language.messages);
    }

    std::vector<uint8_t> content;
    for (const IncludedFile& file : d.files) {
        if (!fileContent(file.name, file.source, file.bytes, file.useBytes, content, error)) {
            return false;
        }
        // An 8-byte length, then the scrambled content. Only these lengths separate the files,
        // which follow the order of d.files and so of the generated name list.
        putLE(out, content.size(), 8);
        for (uint8_t b : content) out.push_back(b ^ kScrambleKey);
    }

    // The installer data section belongs to the Java side, which reads big-endian.
    putBE(out, kBlockMagic, 4);
    // For each data file: a 2-byte name length, the name bytes, an 8-byte content length and the
    // raw content, all big-endian and unscrambled.
    putBE(out, d.dataFiles.size(), 4);
    for (const DataFile& file : d.dataFiles) {
        if (!fileContent(file.name, file.source, file.bytes, file.useBytes, content, error)) {
            return false;
        }
        putBE(out, file.name.size(), 2);
        putBytes(out, file.name);
        putBE(out, content.size(), 8);
        out.insert(out.end(), content.begin(), content.end());
    }

    // Everything after the header, before padding. Example: 1001 content bytes make a 1021-byte
    // block, which is padded to 1024.
    const uint64_t contentLength = out.size() - 20;
    std::vector<uint8_t> header;
    putLE(header, kBlockMagic, 4);
    putLE(header, d.checkFlag, 4);
    putLE(header, crc32(out.data() + 20, contentLength), 4);
    putLE(header, contentLength, 8);
    // Overwrites the 20 reserved bytes. The CRC was computed over out from byte 20 on, so the
    // header itself is not covered.
    std::copy(header.begin(), header.end(), out.begin());

    // The zero padding to a multiple of 8 lies outside contentLength and the CRC.
    out.resize((out.size() + 7) / 8 * 8, 0);
    block = std::move(out);
    return true;
}

namespace {

constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr uint32_t kCertificateDirectory = 4;

// No bounds check here: the caller must ensure offset + 4 <= size. The last byte is widened first
// so that shifting it by 24 stays in unsigned range.
uint32_t readLE32(const std::vector<uint8_t>& bytes, size_t offset) {
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

// The launcher looks for its block right after the raw data of the last entry of the section
// table, so the image is cut there: a symbol table or signature behind it would hide the block.
bool imageEnd(const std::vector<uint8_t>& image, size_t& end, std::string& why) {
    // 64 bytes covers the DOS header, whose 4-byte field at offset 60 gives the PE header's
    // offset.
    if (image.size() < 64 || image[0] != 'M' || image[1] != 'Z') {
        why = "not a Windows executable";
        return false;
    }
    const size_t peOffset = readLE32(image, 60);
    // The PE header needs 24 bytes: 4 signature bytes and the 20-byte COFF file header.
    if (peOffset > image.size() || image.size() - peOffset < 24 ||
        readLE32(image, peOffset) != 0x00004550) {  // "PE\0\0"
        why = "not a Windows executable (no PE header)";
        return false;
    }
    // Read from the COFF header: the section count at +6 and the optional header size at +20. The
    // section table follows the optional header, at 40 bytes per entry.
    const size_t sections = image[peOffset + 6] | image[peOffset + 7] << 8;
    const size_t optionalHeaderSize = image[peOffset + 20] | image[peOffset + 21] << 8;
    // Example: PE at 0x80, a 0xF0-byte optional header and 5 sections give tableEnd = 128 + 24 +
    // 240 + 200 = 592, and the last header starts at 552.
    const size_t tableEnd = peOffset + 24 + optionalHeaderSize + 40 * sections;
    if (sections == 0 || tableEnd > image.size()) {
        why = "the section table is missing or cut off";
        return false;
    }
    const size_t lastHeader = tableEnd - 40;
    // In a section header the raw data size sits at +16 and its file offset at +20; the sums use
    // 64 bits so large 32-bit values cannot wrap.
    const uint64_t rawSize = readLE32(image, lastHeader + 16);
    const uint64_t rawOffset = readLE32(image, lastHeader + 20);
    if (rawOffset + rawSize > image.size()) {
        why = "the last section ends after the end of the file";
        return false;
    }
    end = static_cast<size_t>(rawOffset + rawSize);
    // What lies behind that point is cut off: no other section's data and no signature may be there.
    const size_t tableStart = peOffset + 24 + optionalHeaderSize;
    // Only sections before the last are checked. One with no raw data is skipped; any other must
    // end at or before `end`.
    for (size_t index = 0; index + 1 < sections; ++index) {
        const size_t header = tableStart + 40 * index;
        const uint64_t size = readLE32(image, header + 16);
        if (size != 0 && readLE32(image, header + 20) + size > end) {
            why = "the data of section " + std::to_string(index + 1) + " lies after the last section's";
            return false;
        }
    }
    const size_t optionalHeader = peOffset + 24;
    const uint16_t magic = optionalHeaderSize >= 2 ? image[optionalHeader] | image[optionalHeader + 1] << 8 : 0;
    // The certificate table is data directory 4; its address is a file offset.
    const size_t directories = magic == kPe32PlusMagic ? 112 : magic == kPe32Magic ? 96 : 0;
    const size_t certificateEntry = directories + 8 * kCertificateDirectory;
    // The directory count, stored in the 4 bytes just before the directories, must include entry
    // 4, and the optional header must be long enough to hold that entry.
    if (directories != 0 && certificateEntry + 8 <= optionalHeaderSize &&
        readLE32(image, optionalHeader + directories - 4) > kCertificateDirectory) {
        const uint64_t offset = readLE32(image, optionalHeader + certificateEntry);
        const uint64_t size = readLE32(image, optionalHeader + certificateEntry + 4);
        if (size != 0 && offset + size > end) {
            why = "its certificate table lies after the last section; sign the setup file, not the launcher image";
            return false;
        }
    }
    return true;
}

}  // namespace

// Reads the image, cuts it after the last section, clears symbol table fields that pointed past
// the cut, builds the block, then writes the image followed by the block. The block is built
// before the output is opened, so a description that fails leaves an existing output file
// untouched.
bool writeSetupFile(const std::filesystem::path& launcherImage, const MediaDescription& d,
                    const std::filesystem::path& output, std::string& error) {
    std::vector<uint8_t> image;
    if (!readWholeFile(launcherImage, image)) {
        error = "cannot read launcher image '" + displayPath(launcherImage) + "'";
        return false;
    }
    size_t end = 0;
    std::string why;
    if (!imageEnd(image, end, why)) {
        error = "launcher image '" + displayPath(launcherImage) + "': " + why;
        return false;
    }
    // Everything behind the last section's raw data is dropped, so the block follows it directly.
    image.resize(end);
    // A symbol table is among the bytes cut off; its header fields would point into the block.
    const size_t fileHeader = readLE32(image, 60) + 4;
    if (readLE32(image, fileHeader + 8) >= end) {
        std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(fileHeader + 8), 8, uint8_t{0});
    }

    std::vector<uint8_t> block;
    if (!buildBlock(d, block, error)) return false;

    // trunc replaces any earlier content of the output file.
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    if (out) {
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(block.size()));
        out.close();
    }
    // Checked after close so that a failed final flush also counts. The partial file is removed,
    // and the error_code overload keeps a failed removal from throwing.
    if (!out) {
        error = "cannot write '" + displayPath(output) + "'";
        std::error_code ec;
        std::filesystem::remove(output, ec);
        return false;
    }
    return true;
}

}  // namespace mkmedia
