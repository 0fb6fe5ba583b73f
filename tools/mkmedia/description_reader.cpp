/*
 * Reads a line-based media description into a MediaDescription. parseDescription splits the text
 * at newlines, skips blank and '#' lines and hands each line to Parser::line, which dispatches on
 * the first word. 'product' and 'defaults' only set up the starting description; start() builds it
 * when the first other directive arrives, or at the end, and later directives change it. Texts go
 * through parseText and parseQuoted, where TextBuilder keeps configuration texts as bytes and
 * turns message texts into UTF-16. Ids the tables do not name are collected and become warnings
 * after the last line; on any error `out` is left untouched.
 */
#include "description_reader.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <map>
#include <span>
#include <string_view>
#include <system_error>

#include "file_bytes.h"
#include "id_list.h"
#include "id_names.h"
#include "installer_defaults.h"
#include "runtime_archive.h"
#include "sha256.h"
#include "utf8.h"
#include "value_kinds.h"

namespace mkmedia {

namespace {

// '\n' is not blank because lines are split at it first; '\r' is blank, so CRLF line ends trim
// away.
bool isBlank(char c) {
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
    skipBlanks(rest);
    size_t end = 0;
    while (end < rest.size() && !isBlank(rest[end])) ++end;
    const std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
}

// Decimal only, with an optional '-'. Trailing characters ("12a") or a value outside int32_t make
// it fail.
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

// Called only with 2 or 4 digits, so the value fits; any non-hex character fails.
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
    // In Bytes mode everything collects in pending_ as it arrives. In Utf16 mode pending_ holds a
    // run of literal UTF-8, which is decoded into units_ before each escaped unit, so escapes and
    // literal text keep their order.
    explicit TextBuilder(TextKind kind) : kind_(kind) {}

    void literal(char c) { pending_.push_back(c); }

    // A \x byte. In Utf16 mode its value becomes one unit, e.g. \xE9 gives U+00E9.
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

    // `bytes` is filled only for Bytes text, and `units` stays empty for it.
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
    // invalid_ stays set once any run fails to decode, because rawByte and unit ignore the result;
    // finish reports it.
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
    TextBuilder text(kind);
    // Starting at 1 skips the opening quote.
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
        // A backslash at the end of the line also leaves the quote unclosed.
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
    // `rest` now begins just after the closing quote.
    rest.remove_prefix(i);
    return text.finish(bytes, units, why);
}

// TEXT at the end of a line: taken literally, or a quoted string with nothing after it.
bool parseText(std::string_view rest, TextKind kind, std::string& bytes, std::u16string& units,
               std::string& why) {
    skipBlanks(rest);
    // A quoted text must fill the rest of the line, so `"a" b` fails. Unquoted text is taken as it
    // stands, backslashes and inner quotes included; the caller has already trimmed the line's
    // end.
    if (!rest.empty() && rest.front() == '"') {
        if (!parseQuoted(rest, kind, bytes, units, why)) return false;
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
    // A quoted name is kept as bytes; an unquoted one ends at the first blank.
    if (!rest.empty() && rest.front() == '"') {
        std::u16string unused;
        return parseQuoted(rest, TextKind::Bytes, name, unused, why);
    }
    name.assign(takeWord(rest));
    return true;
}

// Built from char8_t so the text is read as UTF-8 whatever the platform's narrow encoding.
std::filesystem::path pathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

struct Parser {
    Parser(const std::filesystem::path& base, MediaDescription& result)
        : baseDir(base), out(result) {}

    // Both are references: the base directory and the result must outlive the parser, as they do
    // in parseDescription.
    const std::filesystem::path& baseDir;
    MediaDescription& out;

    // `product` and `defaults` are collected until the first other directive builds the
    // description from them.
    bool started = false;
    enum class Defaults { Installer, Uninstaller, None } defaults = Defaults::Installer;
    // A default-constructed description's product name until 'product' replaces it.
    std::string productName = MediaDescription().productName;

    // Included names by their case-free form (Windows would write two spellings to one file), data
    // names as they are; each with its name and the line that added it.
    std::map<std::string, std::pair<std::string, int>> includedNames;
    std::map<std::string, std::pair<std::string, int>> dataNames;
    // Ids the id tables do not name, with their lines; checked once the description is read.
    struct UnknownId {
        int32_t id;
        bool message;
        int lineNo;
    };
    std::vector<UnknownId> unknownIds;

    // Runs once and replaces `out` wholly, so nothing may be written to `out` before it. line()
    // calls it before every other directive, and parseDescription calls it at the end for a
    // description of only 'product' and 'defaults'.
    void start() {
        if (started) return;
        started = true;
        if (defaults == Defaults::Installer) {
            out = installerDefaults(productName);
        } else if (defaults == Defaults::Uninstaller) {
            out = uninstallerDefaults(productName);
        } else {
            out = MediaDescription();
            out.productName = productName;
        }
    }

    bool fileDirective(std::string_view rest, bool included, int lineNo, std::string& why) {
        // The uninstaller extracts nothing and hands no installer data to its Java side.
        if (defaults == Defaults::Uninstaller) {
            why = included ? "an uninstaller block carries no included files"
                           : "an uninstaller block carries no installer data";
            return false;
        }
        // Checks run in order: name, its form and length, then the path and the file on disk, then
        // repeats, so a repeated name with a missing file reports the file.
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
        // A quoted "" path counts as missing too.
        if (pathText.empty()) {
            why = "missing path of '" + name + "'";
            return false;
        }
        std::filesystem::path source = pathFromUtf8(pathText);
        // Relative paths are taken from baseDir, not from the working directory.
        if (source.is_relative()) source = baseDir / source;
        // The file is only checked here; buildBlock reads its contents later.
        why = regularFileProblem(source);
        if (!why.empty()) {
            why = "'" + pathText + "': " + why;
            return false;
        }
        auto& seen = included ? includedNames : dataNames;
        // Included names are keyed case-free, so "Readme.txt" after "README.TXT" is refused with
        // the letter-case message, while data names that differ in any letter are both kept.
        const auto [it, inserted] = seen.emplace(included ? caseFreeName(name) : name, std::pair(name, lineNo));
        if (!inserted) {
            const auto& [firstName, firstLine] = it->second;
            why = std::string(included ? "included" : "data") + " file name '" + name + "' ";
            why += firstName == name ? "repeats (first on line " + std::to_string(firstLine) + ")"
                                     : "differs from '" + firstName + "' (line " + std::to_string(firstLine) +
                                           ") only in letter case: Windows would write both to one file";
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

    // "digest HEX" gives the SHA-256 of the archive at the download address; "digest ADDRESS PATH"
    // sets the address and takes the SHA-256 of a local copy of its archive, which must be a runtime
    // the launcher can unpack and load, as an included one must.
    bool digestDirective(std::string_view rest, std::string& why) {
        std::string first;
        if (!parseName(rest, first, why)) return false;
        skipBlanks(rest);
        if (first.empty()) {
            why = "'digest' takes the archive's SHA-256 (64 hex digits), or its address and a local copy";
            return false;
        }
        // One word is a digest, stored in the form sha256Text writes; two are an address and a
        // local copy. The digest-only form leaves the address entry as it was.
        if (rest.empty()) {
            const std::optional<Sha256Digest> digest = parseSha256Text(first);
            if (!digest) {
                why = "'" + first + "' is not a SHA-256 digest: 64 hex digits";
                return false;
            }
            setConfig(out, ConfigId::RuntimeDownloadSha256, sha256Text(*digest));
            return true;
        }
        const std::string scheme = caseFreeName(first.substr(0, first.find("://") + 3));
        if (scheme != "http://" && scheme != "https://") {
            why = "'" + first + "' is not an http:// or https:// address";
            return false;
        }
        std::string pathText;
        std::u16string unused;
        if (!parseText(rest, TextKind::Bytes, pathText, unused, why)) return false;
        std::filesystem::path source = pathFromUtf8(pathText);
        if (source.is_relative()) source = baseDir / source;
        std::vector<uint8_t> archive;
        if (!readWholeFile(source, archive, &why)) {
            why = "'" + pathText + "': " + why;
            return false;
        }
        // The local copy must pass the same refusal check as an included runtime before the
        // address and digest are set.
        why = runtimeArchiveRefusal("'" + pathText + "' (" + displayPath(source) + ")", archive, {});
        if (!why.empty()) return false;
        setConfig(out, ConfigId::RuntimeDownloadAddress, first);
        setConfig(out, ConfigId::RuntimeDownloadSha256, sha256Text(sha256(archive)));
        return true;
    }

    // An id by number, or by the name `ids` give it; an unknown name is answered with the nearest ones.
    static bool idArgument(std::string_view& rest, std::span<const IdInfo> ids, int32_t& id, std::string& why) {
        const std::string_view word = takeWord(rest);
        if (word.empty()) {
            why = "missing id";
            return false;
        }
        // A word starting with an ASCII letter is a name; anything else, "-1" included, is parsed
        // as a number.
        const bool byName = (word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= 'a' && word[0] <= 'z');
        if (!byName) {
            if (parseId(word, id)) return true;
            why = "bad id '" + std::string(word) + "'";
            return false;
        }
        if (const IdInfo* info = idNamed(ids, word)) {
            id = info->id;
            return true;
        }
        why = "no id is named '" + std::string(word) + "'";
        const std::vector<std::string> near = nearestNames(ids, word);
        // E.g. three near names A, B, C give "; did you mean A, B or C?", one gives "; did you
        // mean A?", and none points to --list.
        for (size_t i = 0; i < near.size(); ++i) why += (i == 0 ? "; did you mean " : i + 1 == near.size() ? " or " : ", ") + near[i];
        why += near.empty() ? " (see mkmedia --list)" : "?";
        return false;
    }

    // The value of a configuration entry the launcher reads as the kind of the entry says.
    static bool checkValue(std::string_view rest, int32_t id, const std::string& value, std::string& why) {
        // Ids the configuration table does not name are not checked.
        const IdInfo* info = idNumbered(configIds(), id);
        if (!info) return true;
        std::string problem = valueProblem(*info, value);
        // `rest` still holds the text after the id, because parseText took it by value. It is
        // empty only when nothing follows the id, while a written "" reaches valueProblem.
        if (trim(rest).empty())
            problem = problem.empty() ? "the value is missing (write \"\" for an empty value)" : "the value is missing";
        if (problem.empty()) return true;
        why = "entry " + std::to_string(id) + " " + info->name + " takes " + expectedValue(*info) +
              ", e.g. \"config " + info->name + " " + exampleValue(*info) + "\"; " + problem;
        return false;
    }

    static bool named(std::span<const IdInfo> ids, int32_t id) { return idNumbered(ids, id) != nullptr; }

    void noteUnknownIds(int32_t id, bool message, int lineNo) {
        // A message may also be given as a configuration entry of its id.
        const bool known = named(messageIds(), id) || (!message && named(configIds(), id));
        if (!known) unknownIds.push_back({id, message, lineNo});
    }

    // The ids no launcher reads, in the order of their lines; the version-specific option pairs
    // follow the first rule's id, as many as entry VersionRuleCount says.
    void warnUnknownIds(std::vector<std::string>& warnings) const {
        // Read from the finished description, so the order of lines does not matter; a missing or
        // non-numeric count gives 0.
        const long pairs = std::strtol(configValue(out, ConfigId::VersionRuleCount).c_str(), nullptr, 10);
        for (const UnknownId& unknown : unknownIds) {
            const std::string line = "line " + std::to_string(unknown.lineNo) + ": ";
            if (unknown.message) {
                warnings.push_back(line + "message " + std::to_string(unknown.id) +
                                   " is not one the launchers show (see mkmedia --list)");
            } else if (unknown.id <= ConfigId::FirstVersionRule || unknown.id >= ConfigId::FirstVersionRule + 2 * pairs) {
                warnings.push_back(line + "configuration entry " + std::to_string(unknown.id) +
                                   " is not one the launchers read (see mkmedia --list)");
            }
        }
    }

    bool line(std::string_view text, int lineNo, std::string& why) {
        std::string_view rest = text;
        const std::string_view directive = takeWord(rest);

        // Either word is refused after any other directive, since start() has already used the
        // earlier values.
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
                // Checked as UTF-8 here because messages take the name as UTF-16.
                if (!decodeUtf8(productName, unused, false)) {
                    why = "product name is not valid UTF-8";
                    return false;
                }
                return true;
            }
            const std::string_view choice = takeWord(rest);
            // Exactly one of the three words, with nothing after it.
            if ((choice != "installer" && choice != "uninstaller" && choice != "none") || !trim(rest).empty()) {
                why = "'defaults' takes 'installer', 'uninstaller' or 'none'";
                return false;
            }
            defaults = choice == "installer"     ? Defaults::Installer
                       : choice == "uninstaller" ? Defaults::Uninstaller
                                                 : Defaults::None;
            return true;
        }

        start();
        int32_t id = 0;
        std::string bytes;
        std::u16string units;
        if (directive == "checkflag") {
            const std::string_view word = takeWord(rest);
            uint32_t flag = 0;
            // from_chars for an unsigned type takes no sign; overflow and trailing text both fail.
            const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), flag);
            if (word.empty() || ec != std::errc() || ptr != word.data() + word.size() ||
                !trim(rest).empty()) {
                why = "'checkflag' takes one unsigned number";
                return false;
            }
            out.checkFlag = flag;
        } else if (directive == "blockruntime") {
            const std::string_view word = takeWord(rest);
            if ((word != "on" && word != "off") || !trim(rest).empty()) {
                why = "'blockruntime' takes 'on' or 'off'";
                return false;
            }
            out.blockRuntime = word == "on";
        } else if (directive == "config" || directive == "config+") {
            if (!idArgument(rest, configIds(), id, why)) return false;
            if (!parseText(rest, TextKind::Bytes, bytes, units, why)) return false;
            if (!checkValue(rest, id, bytes, why)) return false;
            // 'config' goes through setConfig, while 'config+' appends another entry even when the
            // id already has one.
            if (directive == "config") setConfig(out, id, bytes);
            else out.config.emplace_back(id, bytes);
            noteUnknownIds(id, false, lineNo);
        } else if (directive == "unset") {
            if (!idArgument(rest, configIds(), id, why)) return false;
            if (!trim(rest).empty()) {
                why = "unexpected text after the id";
                return false;
            }
            removeConfig(out, id);
        } else if (directive == "message") {
            if (!idArgument(rest, messageIds(), id, why)) return false;
            if (!parseText(rest, TextKind::Utf16, bytes, units, why)) return false;
            setMessage(out, id, units);
            noteUnknownIds(id, true, lineNo);
        } else if (directive == "language") {
            const std::string code(takeWord(rest));
            if (code.empty()) {
                why = "missing language code";
                return false;
            }
            if (!idArgument(rest, messageIds(), id, why)) return false;
            if (!parseText(rest, TextKind::Utf16, bytes, units, why)) return false;
            // Language blocks are matched by exact code and made on first use; a repeated id
            // within one language adds a second message.
            auto block = std::find_if(out.languages.begin(), out.languages.end(),
                                      [&](const LanguageBlock& b) { return b.code == code; });
            if (block == out.languages.end()) {
                out.languages.push_back(LanguageBlock{code, {}});
                block = std::prev(out.languages.end());
            }
            block->messages.emplace_back(id, units);
            noteUnknownIds(id, true, lineNo);
        } else if (directive == "digest") {
            // These directives report their own results.
            return digestDirective(rest, why);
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

bool parseDescription(const std::string& text, const std::filesystem::path& baseDir,
                      MediaDescription& out, std::string& error, std::vector<std::string>* warnings) {
    MediaDescription result;
    Parser parser(baseDir, result);
    std::string_view rest = text;
    // A byte order mark left by an editor is not part of the first directive.
    if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
    int lineNo = 0;
    while (!rest.empty()) {
        // Skipped lines are counted too, so line numbers match the file.
        ++lineNo;
        const size_t end = rest.find('\n');
        const std::string_view line = trim(rest.substr(0, end));
        // The last line may lack '\n'.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        std::string why;
        // Parsing stops at the first bad line; `out` is not touched.
        if (!parser.line(line, lineNo, why)) {
            error = "line " + std::to_string(lineNo) + ": " + why;
            return false;
        }
    }
    // A description of only 'product' and 'defaults' still gets its defaults.
    parser.start();
    // Warnings are appended to whatever the caller's vector already holds.
    if (warnings) parser.warnUnknownIds(*warnings);
    out = std::move(result);
    return true;
}

}  // namespace mkmedia
