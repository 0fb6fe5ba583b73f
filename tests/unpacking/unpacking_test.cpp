// Unpacking of an included runtime: archives made by the host's tar and gzip, archives written here
// with chosen headers (sizes, long names, unsafe names, missing magic), damaged and cut archives,
// failing writes, and the restoring of packed jars with a stand-in unpack200 tool.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <set>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

#include "background_file_writer.h"
#include "blocked_runtime.h"
#include "gzip_members.h"
#include "owned_handles.h"
#include "launch_state.h"
#include "native_log.h"
#include "own_log.h"
#include "packed_libraries.h"
#include "runtime_unpacking.h"
#include "runtime_archive.h"
#include "test_support.h"

using namespace testing_support;

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

fs::path fixtures() { return binDir().parent_path() / "fixtures" / "unpacking"; }

// --- A small tar writer for archives the host's tar would not make ---

struct TarEntry {
    TarEntry(std::string n, char t, std::string d, std::string field = {})
        : name(std::move(n)), type(t), data(std::move(d)), sizeField(std::move(field)) {}
    std::string name;
    char type;
    std::string data;
    std::string sizeField;  // written as it is instead of the data's size when not empty
};

// A header whose check sum is made again after fields were planted at their offsets.
std::string summed(std::string header, const std::vector<std::pair<size_t, std::string>>& fields = {}) {
    for (const auto& [at, text] : fields) header.replace(at, text.size(), text);
    header.replace(148, 8, "        ");
    unsigned sum = 0;
    for (unsigned char c : header) sum += c;
    char checksum[8];
    snprintf(checksum, sizeof checksum, "%06o", sum);
    header.replace(148, 7, checksum, 7);
    return header;
}

std::string headerOf(const std::string& name, char type, const std::string& sizeField, bool magic = true) {
    std::string header(512, '\0');
    header.replace(0, name.size() < 100 ? name.size() : 100, name, 0, 100);
    header.replace(100, 7, "0000644");
    header.replace(124, sizeField.size(), sizeField);
    header[156] = type;
    if (magic) header.replace(257, 8, std::string("ustar\0" "00", 8));
    return summed(header);
}

// One pax record, "LENGTH KEY=VALUE\n", its length counting its own digits.
std::string paxRecord(const std::string& key, const std::string& value) {
    const size_t rest = 1 + key.size() + 1 + value.size() + 1;
    size_t length = rest + 1;
    while (std::to_string(length).size() + rest != length) ++length;
    return std::to_string(length) + " " + key + "=" + value + "\n";
}

std::string octal(size_t size) {
    char field[13];
    snprintf(field, sizeof field, "%011llo", (unsigned long long)size);
    return field;
}

std::string padded(std::string data) {
    if (data.size() % 512) data.append(512 - data.size() % 512, '\0');
    return data;
}

std::string tarOf(const std::vector<TarEntry>& entries, bool closingRecords = true) {
    std::string tar;
    for (const TarEntry& e : entries) {
        if (e.name.size() >= 100) {
            tar += headerOf("././@LongLink", 'L', octal(e.name.size() + 1));
            tar += padded(e.name + '\0');
        }
        tar += headerOf(e.name, e.type, e.sizeField.empty() ? octal(e.data.size()) : e.sizeField);
        tar += padded(e.data);
    }
    if (closingRecords) tar.append(1024, '\0');
    return tar;
}

void writeGz(const fs::path& path, const std::string& bytes) {
    gzFile file = gzopen(path.string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    if (!bytes.empty()) {
        EXPECT_EQ(gzwrite(file, bytes.data(), (unsigned)bytes.size()), (int)bytes.size());
    }
    EXPECT_EQ(gzclose(file), Z_OK);
}

std::string gzipped(const std::string& bytes) {
    fs::path scratch = freshDir("gzip_scratch") / "data.gz";
    writeGz(scratch, bytes);
    return readFile(scratch);
}

class RuntimeArchive : public ::testing::Test {
protected:
    void SetUp() override {
        launchState().logRequested = true;
        dir = freshDir(std::string("untar_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir / "jre");
        logMark = logText().size();
    }

    bool untar(const fs::path& archive, const fs::path& target) {
        return untarRuntime(archive.string().c_str(), target.string().c_str(), nullptr, 0);
    }

    bool untarWritten(const std::string& tar) {
        writeGz(dir / "jre.tar.gz", tar);
        return untar(dir / "jre.tar.gz", dir / "jre");
    }

    std::string newLog() { return logSince(logMark); }

    size_t filesUnder(const fs::path& folder) {
        size_t count = 0;
        for (auto& entry : fs::recursive_directory_iterator(folder)) count += entry.is_regular_file() ? 1 : 0;
        return count;
    }

    fs::path dir;
    size_t logMark = 0;
};

TEST_F(RuntimeArchive, HostArchiveUnpacksWithLongNamesDirectoriesAndExactRecords) {
    const fs::path before = fs::current_path();
    ASSERT_TRUE(untar(fixtures() / "normal.tar.gz", dir / "jre")) << newLog();
    EXPECT_EQ(fs::current_path(), before);
    const fs::path src = fixtures() / "src";
    for (const char* name : {"bin/exact512.bin", "lib/exact1024.bin", "lib/empty.txt", "lib/numbers.txt",
                             "lib/target.txt"}) {
        EXPECT_EQ(readFile(dir / "jre" / name), readFile(src / name)) << name;
    }
    const std::string longDir = "lib/" + std::string(120, 'd');
    EXPECT_EQ(readFile(dir / "jre" / longDir / (std::string(110, 'n') + ".txt")), "deep\n");
    EXPECT_TRUE(fs::is_directory(dir / "jre" / "lib" / "ext"));
    EXPECT_FALSE(fs::exists(dir / "jre" / "lib" / "link.txt")) << "symbolic links are skipped";
    EXPECT_EQ(filesUnder(dir / "jre"), 6u);
    std::string log = newLog();
    EXPECT_NE(log.find("extracting bin\\exact512.bin (size 512)"), std::string::npos) << log;
    EXPECT_NE(log.find("extracting lib/" + std::string(120, 'd')), std::string::npos) << "long names keep \"/\"";
    EXPECT_NE(log.find("untaring JRE was successful"), std::string::npos);
}

TEST_F(RuntimeArchive, DamagedOrCutHostArchivesAreCorrupted) {
    for (const char* name : {"truncated.tar.gz", "damaged.tar.gz"}) {
        fs::path target = dir / name;
        fs::create_directories(target);
        EXPECT_FALSE(untar(fixtures() / name, target)) << name;
    }
    EXPECT_NE(newLog().find("ERROR: untaring JRE was unsuccessful"), std::string::npos);
}

TEST_F(RuntimeArchive, ArchiveWithoutClosingRecordsEndsWellAtTheEndOfData) {
    EXPECT_TRUE(untar(fixtures() / "unclosed.tar.gz", dir / "jre")) << newLog();
    EXPECT_EQ(readFile(dir / "jre" / "only.bin"), std::string(700, 'c'));
    EXPECT_TRUE(untarWritten(tarOf({{"a.bin", '0', std::string(512, 'x')}}, false))) << newLog();
}

TEST_F(RuntimeArchive, SizeFieldsAreReadAsOctalText) {
    const std::string data(600, 'z');
    EXPECT_TRUE(untarWritten(tarOf({{"five.bin", '0', data.substr(0, 500), std::string("00000764 \0\0\0", 12)},
                                    {"spaced.bin", '0', data.substr(0, 8), std::string("   10", 5)},
                                    {"after.bin", '0', "after"}})))
        << newLog();
    EXPECT_EQ(readFile(dir / "jre" / "five.bin"), data.substr(0, 500));
    EXPECT_EQ(readFile(dir / "jre" / "spaced.bin"), data.substr(0, 8));
    EXPECT_EQ(readFile(dir / "jre" / "after.bin"), "after");
}

TEST_F(RuntimeArchive, OtherEntryTypesAreSkippedAndDirectoriesMade) {
    EXPECT_TRUE(untarWritten(tarOf({{"dir/", '5', ""},
                                    {"dir/link", '2', ""},
                                    {"dir/fifo", '6', ""},
                                    {"volume label", 'V', ""},
                                    {"dir/other", 'g', paxRecord("comment", "a global header, read and not used")},
                                    {"sized/", '5', "", octal(512)},  // a size, but no data
                                    {"dir/file.txt", '0', "file"},
                                    {"listed/", 'D', std::string("Ya.txt\0", 7)}})))
        << newLog();
    EXPECT_EQ(readFile(dir / "jre" / "dir" / "file.txt"), "file");
    EXPECT_TRUE(fs::is_directory(dir / "jre" / "listed")) << "GNU tar's directory with its listing";
    EXPECT_EQ(filesUnder(dir / "jre"), 1u);
}

TEST_F(RuntimeArchive, ArchivesWithoutAFileAreNotARuntime) {
    struct Case {
        const char* what;
        std::string tar;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"zero first record", std::string(1024, '\0'), "ERROR: no magic number"},
        {"neither magic nor check sum", std::string(512, 'j'), "ERROR: no magic number"},
        {"only a directory", tarOf({{"d/", '5', ""}}, false), "ERROR: unexpected eof"},
        {"empty data", "", "ERROR: unexpected eof"},
    };
    for (const Case& c : cases) {
        logMark = logText().size();
        EXPECT_FALSE(untarWritten(c.tar)) << c.what;
        EXPECT_NE(newLog().find(c.line), std::string::npos) << c.what << "\n" << newLog();
    }
}

TEST_F(RuntimeArchive, UnsafeOrOversizedEntriesEndTheArchiveAsCorrupted) {
    struct Case {
        const char* what;
        std::vector<TarEntry> entries;
        const char* line;
    };
    const std::string huge(6000, 'h');
    const std::vector<Case> cases = {
        {"parent piece", {{"../escaped.txt", '0', "x"}}, "unsafe entry name"},
        {"inner parent piece", {{"lib/../../escaped.txt", '0', "x"}}, "unsafe entry name"},
        {"absolute", {{"/escaped.txt", '0', "x"}}, "unsafe entry name"},
        {"drive letter", {{"C:\\escaped.txt", '0', "x"}}, "unsafe entry name"},
        {"drive-relative", {{"c:escaped.txt", '0', "x"}}, "unsafe entry name"},
        {"long parent piece", {{std::string(150, 'p') + "/../../escaped.txt", '0', "x"}}, "unsafe entry name"},
        {"directory outside", {{"../outside/", '5', ""}}, "unsafe entry name"},
        {"device", {{"dir/", '5', ""}, {"./dir/nul", '0', "null"}}, "unsafe entry name .\\dir\\nul"},
        {"device with extension", {{"bin/COM1.dll", '0', "x"}}, "unsafe entry name bin\\COM1.dll"},
        {"device folder", {{"aux/", '5', ""}}, "unsafe entry name aux\\"},
        {"device with spaces", {{"lpt1 .txt", '0', "x"}}, "unsafe entry name lpt1 .txt"},
        {"trailing dot", {{"lib./a.txt", '0', "x"}}, "unsafe entry name lib.\\a.txt"},
        {"trailing space", {{"a.txt ", '0', "x"}}, "unsafe entry name a.txt "},
        {"names differing in case", {{"First.txt", '0', "x"}}, "entry names differ only in case: First.txt"},
        {"folders differing in case", {{"lib/", '5', ""}, {"lib/a.txt", '0', "x"}, {"LIB/b.txt", '0', "x"}},
         "entry names differ only in case: LIB"},
        {"size of 2^31 beyond the data", {{"cut.bin", '0', "x", "20000000000"}}, "sizes don't match: 1536, 2147483648"},
        {"size of 12 digits beyond the data", {{"cut.bin", '0', "x", "777777777777"}}, "sizes don't match: 1536, 68719476735"},
        {"size with a letter", {{"big.bin", '0', "x", "0000000001a"}}, "entry size out of range"},
        {"negative base-256 size", {{"big.bin", '0', "x", std::string("\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", 12)}},
         "entry size out of range"},
        {"base-256 size beyond 64 bits", {{"big.bin", '0', "x", std::string("\x80\x01\0\0\0\0\0\0\0\0\0\x01", 12)}},
         "entry size out of range"},
        {"long name of 6000 bytes", {{huge, '0', "x"}}, "long file name of 6001 bytes is too long"},
    };
    for (const Case& c : cases) {
        logMark = logText().size();
        std::vector<TarEntry> entries = {{"first.txt", '0', "first"}};
        entries.insert(entries.end(), c.entries.begin(), c.entries.end());
        EXPECT_FALSE(untarWritten(tarOf(entries))) << c.what;
        EXPECT_NE(newLog().find(c.line), std::string::npos) << c.what << "\n" << newLog();
    }
    EXPECT_FALSE(fs::exists(dir / "escaped.txt"));
    EXPECT_FALSE(fs::exists(dir / "outside"));
    EXPECT_FALSE(fs::exists(dir / "jre" / "big.bin"));
}

struct ExpectedFile {
    std::wstring path;
    std::string data;
};

// Archives as other writers make them: names split into prefix and name, pax and GNU extension
// entries, no directory entries, other types of regular files, hard links and UTF-8 names.
TEST_F(RuntimeArchive, EveryCommonFormatFeatureUnpacks) {
    const std::string longPath = "lib/" + std::string(150, 'p') + "/" + std::string(150, 'q') + ".txt";
    const std::wstring longFile = L"lib\\" + std::wstring(150, L'p') + L"\\" + std::wstring(150, L'q') + L".txt";
    auto entry = [&](const std::string& header, const std::string& data) { return header + padded(data); };
    auto pax = [&](char type, const std::string& records) { return entry(headerOf("PaxHeaders/x", type, octal(records.size())), records); };
    struct Case {
        const char* what;
        std::string tar;
        std::vector<ExpectedFile> files;
    };
    const std::vector<Case> cases = {
        {"prefix field", entry(summed(headerOf("name.txt", '0', octal(2)), {{345, "deep/folder"}}), "pf"),
         {{L"deep\\folder\\name.txt", "pf"}}},
        {"pax path, size and a 300-character path",
         pax('x', paxRecord("path", longPath) + paxRecord("size", "5") + paxRecord("mtime", "1.5")) +
             entry(headerOf("cut name", '0', octal(0)), "hello"),
         {{longFile, "hello"}}},
        {"pax global header", pax('g', paxRecord("mtime", "1500000000.0") + paxRecord("comment", "ignored")) + entry(headerOf("own.txt", '0', octal(3)), "own"),
         {{L"own.txt", "own"}}},
        {"no directory entries", entry(headerOf("a/b/c.txt", '0', octal(1)), "c") + entry(headerOf("a/d.txt", '0', octal(1)), "d"),
         {{L"a\\b\\c.txt", "c"}, {L"a\\d.txt", "d"}}},
        {"base-256 size", entry(headerOf("b256.txt", '0', std::string("\x80\0\0\0\0\0\0\0\0\0\0\x04", 12)), "b256"),
         {{L"b256.txt", "b256"}}},
        {"7th Edition headers (no magic), a folder by its slash", entry(headerOf("v7.txt", '\0', octal(2), false), "v7") +
             entry(headerOf("v7dir/", '\0', octal(0), false), "") + entry(headerOf("ustardir/", '0', octal(0)), ""),
         {{L"v7.txt", "v7"}}},
        {"types unknown are files, Solaris' pax header", entry(headerOf("vendor.txt", 'A', octal(6)), "vendor") +
             pax('X', paxRecord("path", "solaris.txt")) + entry(headerOf("cut", '0', octal(3)), "sol"),
         {{L"vendor.txt", "vendor"}, {L"solaris.txt", "sol"}}},
        {"old and contiguous types", entry(headerOf("old.txt", '\0', octal(3)), "old") + entry(headerOf("cont.txt", '7', octal(4)), "cont"),
         {{L"old.txt", "old"}, {L"cont.txt", "cont"}}},
        {"hard links", entry(headerOf("lib/tools.jar", '0', octal(5)), "tools") +
             entry(summed(headerOf("bin/copy.jar", '1', octal(0)), {{157, "lib/tools.jar"}}), "") +
             pax('x', paxRecord("linkpath", "lib/tools.jar")) + entry(headerOf("paxcopy.jar", '1', octal(0)), "") +
             entry(headerOf("././@LongLink", 'K', octal(14)), std::string("lib/tools.jar\0", 14)) +
             entry(headerOf("gnucopy.jar", '1', octal(0)), "") +
             summed(headerOf("sized.jar", '1', octal(5)), {{157, "lib/tools.jar"}}),  // a size, but no data
         {{L"lib\\tools.jar", "tools"}, {L"bin\\copy.jar", "tools"}, {L"paxcopy.jar", "tools"}, {L"gnucopy.jar", "tools"},
          {L"sized.jar", "tools"}}},
        {"UTF-8 names", entry(headerOf("caf\xc3\xa9/\xe2\x82\xac.txt", '0', octal(4)), "euro"),
         {{L"caf\u00e9\\\u20ac.txt", "euro"}}},
    };
    for (const Case& c : cases) {
        const fs::path target = dir / c.what;
        fs::create_directories(target);
        writeGz(dir / "jre.tar.gz", c.tar + std::string(1024, '\0'));
        EXPECT_TRUE(untar(dir / "jre.tar.gz", target)) << c.what << "\n" << newLog();
        for (const ExpectedFile& f : c.files) {
            EXPECT_EQ(readFile(L"\\\\?\\" + target.wstring() + L"\\" + f.path), f.data) << c.what << ": " << narrow(f.path);
        }
        // The standard library's directory listing does not reach past MAX_PATH; the files are read above.
        const bool listable = std::all_of(c.files.begin(), c.files.end(), [](const ExpectedFile& f) { return f.path.size() < 200; });
        if (listable) {
            EXPECT_EQ(filesUnder(target), c.files.size()) << c.what;
        }
    }
}

TEST_F(RuntimeArchive, BrokenExtensionsAndLinksAreRefused) {
    auto paxOf = [](char type, const std::string& records) { return headerOf("PaxHeaders/x", type, octal(records.size())) + padded(records); };
    auto pax = [&](const std::string& records) { return paxOf('x', records); };
    struct Case {
        const char* what;
        std::string tar;
        const char* line;
    };
    const std::string then = headerOf("next.txt", '0', octal(1)) + padded("n");
    const std::vector<Case> cases = {
        {"pax record of a wrong length", pax("99 path=a\n") + then, "ERROR: malformed extended header"},
        {"pax record without '='", pax("9 pathab\n") + then, "ERROR: malformed extended header"},
        {"pax size beyond 63 bits", pax(paxRecord("size", "99999999999999999999")) + then, "ERROR: entry size out of range"},
        {"pax key with a zero byte", pax(paxRecord(std::string("SCHILY.xattr.a\0b", 16), "v")) + then, "ERROR: malformed extended header"},
        {"pax path with a zero byte", pax(paxRecord("path", std::string("next\0.txt", 9))) + then, "ERROR: malformed extended header"},
        {"pax sparse file", pax(paxRecord("GNU.sparse.major", "1") + paxRecord("GNU.sparse.minor", "0")) + then,
         "ERROR: sparse files are not supported"},
        {"old GNU sparse file", headerOf("sparse.bin", 'S', octal(0)), "ERROR: sparse files are not supported"},
        {"file continued from another volume", headerOf("cont.bin", 'M', octal(0)), "ERROR: file continued from another volume"},
        {"global path", paxOf('g', paxRecord("path", "every.txt")) + then, "ERROR: global extended header sets path"},
        {"global size", paxOf('g', paxRecord("size", "1")) + then, "ERROR: global extended header sets size"},
        {"pax path leaving the folder", pax(paxRecord("path", "../up.txt")) + then, "ERROR: unsafe entry name ../up.txt"},
        {"hard link to nothing", summed(headerOf("copy.jar", '1', octal(0)), {{157, "missing.jar"}}),
         "ERROR: hard link to a file not unpacked before: missing.jar"},
        {"hard link outside", summed(headerOf("copy.jar", '1', octal(0)), {{157, "../first.txt"}}),
         "ERROR: hard link to a file not unpacked before: ../first.txt"},
    };
    for (const Case& c : cases) {
        logMark = logText().size();
        EXPECT_FALSE(untarWritten(tarOf({{"first.txt", '0', "first"}}, false) + c.tar + std::string(1024, '\0'))) << c.what;
        EXPECT_NE(newLog().find(c.line), std::string::npos) << c.what << "\n" << newLog();
    }
    EXPECT_FALSE(fs::exists(dir / "up.txt"));
}

// The regular files under a folder by their path inside it, with their contents.
std::map<std::wstring, std::string> filesOf(const fs::path& folder) {
    std::map<std::wstring, std::string> files;
    // Paths past MAX_PATH, which the listing cannot reach, end it; the trees compared then differ.
    std::error_code error;
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        if (entry->is_regular_file()) files[fs::relative(entry->path(), folder).wstring()] = readFile(entry->path());
    }
    return files;
}

// The paths that one tree lacks, has in addition or holds with other contents; empty when alike.
std::string treeDifference(const fs::path& unpacked, const fs::path& expected) {
    const auto ours = filesOf(unpacked), theirs = filesOf(expected);
    std::string difference;
    for (const auto& [path, data] : theirs) {
        auto found = ours.find(path);
        if (found == ours.end()) difference += " missing " + narrow(path);
        else if (found->second != data) difference += " differs " + narrow(path);
    }
    for (const auto& [path, data] : ours) {
        if (!theirs.contains(path)) difference += " extra " + narrow(path);
    }
    return difference;
}

// The start-up work's preparing of `archive` (as "jre.tar.gz") in a temporary directory this start
// made, "work" under `base`, with the probe's `options`: it must end the start as for a corrupted
// runtime and leave nothing of `base`. Returns the log, written to `logDir`.
std::string corruptedStartLog(const fs::path& base, const fs::path& logDir, const std::string& archive,
                              const std::wstring& options = L"") {
    const fs::path work = base / "work";
    fs::create_directories(work);
    fs::create_directories(logDir);
    writeFile(work / "jre.tar.gz", archive);
    RunOptions run;
    run.workingDirectory = base;
    ProcessResult r = runSetup(binDir() / "unpack_probe.exe", L"quiet tempdir \"" + work.wstring() + L"\" new " + options + L"prepare",
                               logDir, run);
    EXPECT_EQ(r.exitCode, 1u) << r.out << r.err;
    EXPECT_NE(r.err.find("The bundled JRE is corrupted."), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(base)) << (fs::is_empty(base) ? "" : fs::directory_iterator(base)->path().string());
    return readLog(logDir);
}

std::vector<TarEntry> numberedFiles(const std::string& prefix, int count) {
    std::vector<TarEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back({prefix + std::to_string(i) + ".bin", '0', std::string(1000, (char)('a' + i % 26))});
    return entries;
}

// --- Blocked archives, as the setup-file builder writes the runtime ---

// `archive` (gzip or a plain tar) rewritten by the builder, in members of `pieceSize` bytes of tar data.
std::string blockedOf(const std::string& archive, size_t pieceSize = mkmedia::kBlockedPieceSize) {
    std::vector<uint8_t> blocked;
    std::string problem;
    EXPECT_TRUE(mkmedia::blockedArchive(bytesOf(archive), blocked, problem, pieceSize)) << problem;
    return {blocked.begin(), blocked.end()};
}

// Where each member of a blocked archive starts, by the length fields.
std::vector<size_t> memberStarts(const std::string& blocked) {
    std::vector<size_t> starts;
    for (size_t at = 0; at < blocked.size();) {
        starts.push_back(at);
        const uint32_t length = blockedMemberLength((const uint8_t*)blocked.data() + at, blocked.size() - at);
        if (length == 0) break;
        at += length;
    }
    return starts;
}

constexpr const char* kBlockedLine = "blocked gzip: inflating on ";

// The stand-in runtime packed by GNU tar in its formats, with "./" names and without directory
// entries, by Python's tarfile and by bsdtar unpacks to GNU tar's tree.
TEST_F(RuntimeArchive, CommonWritersArchivesUnpackAsGnuTarUnpacksThem) {
    const fs::path packers = fixtures() / "packers";
    for (const char* name : {"gnutar-gnu", "gnutar-posix", "gnutar-ustar", "gnutar-oldgnu", "gnutar-dot",
                             "gnutar-files-only", "python-PAX", "python-GNU", "bsdtar", "bsdtar-pax"}) {
        fs::create_directories(dir / name);
        EXPECT_TRUE(untar(packers / (std::string(name) + ".tar.gz"), dir / name)) << name << "\n" << newLog();
        EXPECT_EQ(treeDifference(dir / name, packers / "ref" / name), "") << name;
    }
    EXPECT_EQ(readFile(dir / "bsdtar" / "bin" / "java.exe"), readFile(binDir() / "standin_java.exe"));
}

std::string changed(std::string bytes, size_t at, char value) {
    bytes[at] = value;
    return bytes;
}

// Blocked, the same archives unpack to the same trees, whatever the members' size: one record a
// member, many members in flight at once, or the builder's size; large files written while they are
// unpacked too. The unpacking says that it inflated on several threads.
TEST_F(RuntimeArchive, BlockedArchivesUnpackAsGnuTarUnpacksTheirSource) {
    const fs::path packers = fixtures() / "packers";
    for (size_t pieceSize : {(size_t)512, (size_t)64 * 1024, mkmedia::kBlockedPieceSize}) {
        for (const char* name : {"gnutar-gnu", "gnutar-posix", "python-PAX", "bsdtar-pax"}) {
            SCOPED_TRACE(std::string(name) + ", members of " + std::to_string(pieceSize) + " bytes");
            logMark = logText().size();
            const std::string blocked = blockedOf(readFile(packers / (std::string(name) + ".tar.gz")), pieceSize);
            if (pieceSize == 512) {
                EXPECT_GT(memberStarts(blocked).size(), 100u);
            }
            writeFile(dir / "blocked.tar.gz", blocked);
            const fs::path target = dir / (std::string(name) + std::to_string(pieceSize));
            fs::create_directories(target);
            EXPECT_TRUE(untar(dir / "blocked.tar.gz", target)) << newLog();
            EXPECT_EQ(treeDifference(target, packers / "ref" / name), "");
            EXPECT_TRUE(mentions(newLog(), kBlockedLine)) << newLog();
        }
    }
    // Large files of mixed bytes among small ones.
    std::vector<TarEntry> entries = numberedFiles("small", 300);
    std::string large;
    for (int i = 0; large.size() < (9u << 20); ++i) large += std::to_string(i * 7919u) + (char)(i * 31);
    entries.insert(entries.begin() + 100, {"lib/large.bin", '0', large});
    entries.push_back({"lib/zeros.bin", '0', std::string(6u << 20, '\0')});
    writeFile(dir / "jre.tar.gz", blockedOf(tarOf(entries)));
    fs::create_directories(dir / "large");
    ASSERT_TRUE(untar(dir / "jre.tar.gz", dir / "large")) << newLog();
    for (const TarEntry& entry : entries) EXPECT_EQ(readFile(dir / "large" / entry.name), entry.data) << entry.name;
}

// What the builder says of an archive's unpacking (archives without a runtime in them).
std::string unpackProblem(const std::vector<uint8_t>& archive) { return mkmedia::runtimeUnpackProblem(archive); }

// Damage anywhere in a blocked archive is refused as damage in a gzip stream is: a member whose data,
// check value or length does not hold, a length field that does not lead to the next member, a member
// without one, a cut at any point (also between members: the archive ends with an empty member) and
// bytes after the end. The start ends as for any corrupted runtime, with the reason in the log and
// nothing left of the temporary directory; the builder refuses the same archives. (zlib's reading of
// the whole stream takes the cut between members, the lengths and the bytes after the end.)
TEST_F(RuntimeArchive, DamagedBlockedArchivesAreRefusedAndLeaveNothing) {
    std::vector<TarEntry> entries;
    for (int i = 0; i < 200; ++i)
        entries.push_back({"lib/f" + std::to_string(i) + ".txt", '0', std::string(1500 + i * 13, (char)('a' + i % 26)) + std::to_string(i)});
    const std::string good = blockedOf(tarOf(entries), 4096);
    const std::vector<size_t> starts = memberStarts(good);
    ASSERT_GT(starts.size(), 20u);
    const size_t middle = starts[starts.size() / 2], next = starts[starts.size() / 2 + 1];
    auto flipped = [&](size_t at, uint8_t bits) {
        std::string bytes = good;
        bytes[at] = (char)(bytes[at] ^ bits);
        return bytes;
    };
    auto withLength = [&](int change) {
        std::string bytes = good;
        const uint32_t length = (uint32_t)(next - middle + change);
        for (int i = 0; i < 4; ++i) bytes[middle + 16 + i] = (char)(length >> (8 * i));
        return bytes;
    };
    struct Case {
        const char* what;
        std::string archive;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"deflate data of a middle member", flipped(middle + kBlockedMemberHeaderSize + 40, 0x5A), "ERROR: gzip member "},
        {"a middle member's CRC", flipped(next - 8, 0x01), "incorrect data check"},
        {"a middle member's length in its trailer", flipped(next - 4, 0x01), "ERROR: gzip member "},
        {"a length field one byte longer", withLength(+1), "ERROR: gzip member "},
        {"a length field one byte shorter", withLength(-1), "ERROR: gzip member "},
        {"a member without its length", flipped(middle + 12, 0x20), "no gzip member with its length"},
        {"cut inside a member", good.substr(0, middle + 100), "cut off inside a member"},
        {"cut between members", good.substr(0, middle), "without its closing empty member"},
        {"cut before the empty member", good.substr(0, starts.back()), "without its closing empty member"},
        {"bytes after the empty member", good + "\x1f", "ERROR: gzip member "},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.archive, good);
        EXPECT_FALSE(unpackProblem(bytesOf(c.archive)).empty()) << "the builder takes it";
        const std::string log = corruptedStartLog(dir / std::to_string(index), dir / ("log" + std::to_string(index)), c.archive);
        ++index;
        EXPECT_TRUE(mentions(log, kBlockedLine)) << log;
        EXPECT_TRUE(mentions(log, c.line)) << log;
        EXPECT_TRUE(mentions(log, "ERROR: untaring JRE was unsuccessful")) << log;
    }
    writeFile(dir / "jre.tar.gz", good);
    EXPECT_TRUE(untar(dir / "jre.tar.gz", dir / "jre")) << newLog();
    EXPECT_EQ(unpackProblem(bytesOf(good)), "");
}

// Without the length field in its first member, an archive is read as one gzip stream, as before:
// one with another extra field, a plain one followed by blocked members, bytes after the end.
TEST_F(RuntimeArchive, ArchivesWithoutTheLengthFieldUnpackAsOneStream) {
    const std::string tar = tarOf({{"a.txt", '0', "a"}, {"b.txt", '0', std::string(5000, 'b')}});
    writeGz(dir / "plain.tar.gz", tar);
    const std::string plain = readFile(dir / "plain.tar.gz");
    // A member with an extra field of another kind: flags FEXTRA, 6 bytes of subfield "XY".
    std::string otherField = plain.substr(0, 10) + std::string("\x06\0XY\x02\0\1\2", 8) + plain.substr(10);
    otherField[3] = (char)(otherField[3] | 0x04);
    const std::string firstHalf = tar.substr(0, 1024), secondHalf = tar.substr(1024);
    writeGz(dir / "first.gz", firstHalf);
    for (const std::string& archive : {plain, otherField, plain + "trailing bytes", readFile(dir / "first.gz") + blockedOf(secondHalf, 512)}) {
        logMark = logText().size();
        writeFile(dir / "jre.tar.gz", archive);
        EXPECT_TRUE(untar(dir / "jre.tar.gz", dir / "jre")) << newLog();
        EXPECT_FALSE(mentions(newLog(), kBlockedLine)) << newLog();
        EXPECT_EQ(readFile(dir / "jre" / "b.txt"), std::string(5000, 'b'));
    }
}

// Damage after a good first entry is never a good end: a header whose check sum does not match, a
// record without the magic, a zero record followed by more entries.
TEST_F(RuntimeArchive, DamagedHeadersAreRefused) {
    const std::string first = tarOf({{"first.txt", '0', "first"}}, false);
    const std::string second = tarOf({{"second.txt", '0', "second"}});
    struct Case {
        const char* what;
        std::string tar;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"name changed after summing", first + changed(second, 0, 'S'), "ERROR: header check sum is wrong"},
        {"size changed after summing", first + changed(second, 134, '1'), "ERROR: header check sum is wrong"},
        {"check sum field blank", first + std::string(second).replace(148, 8, 8, ' '), "ERROR: header check sum is wrong"},
        {"first header changed", changed(first, 1, 'X') + second, "ERROR: header check sum is wrong"},
        {"record without the magic", first + std::string(512, 'j') + second, "ERROR: no magic number"},
        {"lone zero record", first + std::string(512, '\0') + second, "ERROR: a lone zero record inside the archive"},
        {"part of a header at the end", first + second.substr(0, 100), "ERROR: gzread failed"},
    };
    for (const Case& c : cases) {
        logMark = logText().size();
        EXPECT_FALSE(untarWritten(c.tar)) << c.what;
        EXPECT_NE(newLog().find(c.line), std::string::npos) << c.what << "\n" << newLog();
    }
    // The end: two zero records, or one (or a part of one) and the end of the data; what follows two is
    // not read as entries.
    for (const std::string& end : {std::string(512, '\0'), std::string(4, '\0'), std::string(516, '\0'),
                                   std::string(1023, '\0') + "\n",  // what Maven's archiver ends with
                                   std::string(1024, '\0') + second}) {
        EXPECT_TRUE(untarWritten(first + end)) << newLog();
    }
    EXPECT_FALSE(fs::exists(dir / "jre" / "second.txt"));
}

// A gzip stream cut anywhere, even in its check value after the last record, is damage: zlib's
// reading returns what it has and then 0 as at a good end.
TEST_F(RuntimeArchive, EveryCutOfTheStreamIsRefused) {
    writeGz(dir / "whole.tar.gz", tarOf({{"a.txt", '0', "some data"}, {"b.txt", '0', std::string(3000, 'b')}}));
    const std::string whole = readFile(dir / "whole.tar.gz");
    for (size_t size = 1; size < whole.size(); ++size) {
        writeFile(dir / "jre.tar.gz", whole.substr(0, size));
        EXPECT_FALSE(untar(dir / "jre.tar.gz", dir / "jre")) << "cut to " << size << " of " << whole.size();
    }
    writeFile(dir / "jre.tar.gz", whole);
    EXPECT_TRUE(untar(dir / "jre.tar.gz", dir / "jre")) << newLog();
}

// The setup-file builder checks an included runtime by the unpacking's rules, without unpacking it:
// what the unpacking refuses, the builder refuses, and what it unpacks, the builder takes.
TEST_F(RuntimeArchive, TheBuilderRefusesWhatTheUnpackingRefuses) {
    const std::string first = tarOf({{"first.txt", '0', "first"}}, false);
    const std::string second = tarOf({{"second.txt", '0', "second"}});
    struct Case {
        const char* what;
        std::string tar;
        bool unpacks;
        const char* problem;  // what the builder says, when it refuses
    };
    const std::vector<Case> cases = {
        {"two files", first + second, true, ""},
        {"no closing records", tarOf({{"a.bin", '0', std::string(512, 'x')}}, false), true, ""},
        {"long name, directory, global header",
         tarOf({{"d/", '5', ""}, {"g", 'g', paxRecord("comment", "c")}, {"d/" + std::string(120, 'n'), '0', "x"}}),
         true, ""},
        {"check sum", first + changed(second, 0, 'S'), false, "check sum is wrong"},
        {"no magic", first + std::string(512, 'j') + second, false, "no magic number"},
        {"lone zero record", first + std::string(512, '\0') + second, false, "a lone zero record"},
        {"no file", tarOf({{"d/", '5', ""}}), false, "holds no file"},
        {"empty", "", false, "holds no file"},
        {"parent piece", tarOf({{"lib/../../escaped.txt", '0', "x"}}), false, "unsafe entry name"},
        {"device", tarOf({{"bin/COM1.dll", '0', "x"}}), false, "unsafe entry name"},
        {"size of 2^31 beyond the data", tarOf({{"big.bin", '0', "x", "20000000000"}}), false, "cut off inside an entry"},
        {"negative base-256 size", tarOf({{"big.bin", '0', "x", std::string(12, '\xff')}}), false, "entry size out of range"},
        {"7th Edition headers, a folder by its slash, a link's size without data",
         headerOf("v7/", '\0', octal(512), false) + headerOf("v7/a.txt", '\0', octal(1), false) + padded("a") +
             summed(headerOf("copy.txt", '1', octal(5), false), {{157, "v7/a.txt"}}) + std::string(1024, '\0'),
         true, ""},
        {"a type not known is a file", tarOf({{"vendor.txt", 'A', "vendor"}}), true, ""},
        {"sparse file", first + tarOf({{"sparse.bin", 'S', ""}}), false, "sparse file"},
        {"pax sparse file", first + tarOf({{"x", 'x', paxRecord("GNU.sparse.major", "1") + paxRecord("GNU.sparse.minor", "0")},
                                            {"sparse.bin", '0', "map and data"}}),
         false, "sparse files are not supported"},
        {"zero byte in a pax key", first + tarOf({{"x", 'x', paxRecord(std::string("comm\0ent", 8), "c")}, {"a.txt", '0', "a"}}),
         false, "malformed extended header"},
        {"zero byte in a pax path", first + tarOf({{"x", 'x', paxRecord("path", std::string("a.txt\0.exe", 10))}, {"b", '0', "b"}}),
         false, "malformed extended header"},
        {"name by a pax header", tarOf({{"x", 'x', paxRecord("path", "lib/" + std::string(150, 'p'))}, {"short", '0', "p"}}), true, ""},
        {"unsafe name by a pax header", tarOf({{"x", 'x', paxRecord("path", "../escaped.txt")}, {"safe.txt", '0', "x"}}),
         false, "unsafe entry name ../escaped.txt"},
        {"global path", first + tarOf({{"g", 'g', paxRecord("path", "every.txt")}, {"a.txt", '0', "a"}}), false,
         "global extended header sets path"},
        {"global size", first + tarOf({{"g", 'g', paxRecord("size", "1")}, {"a.txt", '0', "a"}}), false,
         "global extended header sets size"},
        {"names differing only in case", tarOf({{"Lib/a.txt", '0', "a"}, {"lib/b.txt", '0', "b"}}), false,
         "entry names differ only in case: lib"},
        {"one name twice, in one spelling", tarOf({{"./lib/a.txt", '0', "a"}, {"lib/a.txt", '0', "b"}}), true, ""},
        {"hard link to a later file", summed(headerOf("copy.txt", '1', octal(0)), {{157, "a.txt"}}) + tarOf({{"a.txt", '0', "a"}}),
         false, "hard link to a file not unpacked before: a.txt"},
        {"hard link in another spelling",
         tarOf({{"lib/A.txt", '0', "a"}}, false) + summed(headerOf("copy.txt", '1', octal(0)), {{157, "./LIB/a.txt"}}) +
             std::string(1024, '\0'),
         true, ""},
        {"Maven's archiver's end", first + std::string(1023, '\0') + "\n", true, ""},
        {"part of a zero record at the end", first + std::string(516, '\0'), true, ""},
        {"cut inside an entry", (first + second).substr(0, 1024 + 100), false, "cut off inside an entry"},
        // What the unpacking could not write.
        {"a file where a folder must go", tarOf({{"x", '0', "x"}, {"x/y", '0', "y"}}), false, "a file where a folder must go: x"},
        {"a folder entry over a file", tarOf({{"x", '0', "x"}, {"x/", '5', ""}}), false, "a file where a folder must go: x"},
        {"a folder where a file must go", tarOf({{"x/", '5', ""}, {"x", '0', "x"}}), false, "a folder where a file must go: x"},
        {"a folder made by a path, then a file of its name", tarOf({{"lib/a.txt", '0', "a"}, {"./lib", '0', "x"}}), false,
         "a folder where a file must go: lib"},
        {"a file named \".\"", tarOf({{".", '0', "dot"}}), false, "entry name names no file: ."},
        {"'?' in a name", tarOf({{"what?.txt", '0', "?"}}), false, "entry name Windows cannot create: what?.txt"},
        {"a line feed in a name", tarOf({{"line\nfeed.txt", '0', "n"}}), false,
         "entry name Windows cannot create: line\\x0afeed.txt"},
        {"'*' in a folder's name", tarOf({{"lib*/a.txt", '0', "a"}}), false, "entry name Windows cannot create: lib*"},
        {"a name of 256 characters", tarOf({{"lib/" + std::string(256, 'n'), '0', "n"}}), false,
         "entry name Windows cannot create: lib/nnnn"},
        {"hard link to itself", tarOf({{"a", '0', "a"}}, false) + summed(headerOf("a", '1', octal(0)), {{157, "./a"}}) +
             std::string(1024, '\0'),
         false, "hard link to itself: a"},
        {"hard link to a folder", tarOf({{"d/", '5', ""}, {"f", '0', "f"}}, false) + summed(headerOf("copy", '1', octal(0)), {{157, "d"}}) +
             std::string(1024, '\0'),
         false, "hard link to a file not unpacked before: d"},
        {"a name of 255 characters", tarOf({{"lib/" + std::string(255, 'n'), '0', "n"}}), true, ""},
        {"a folder made by a path, then named", tarOf({{"x/y", '0', "y"}, {"x/", '5', ""}, {"x/z", '0', "z"}}), true, ""},
        {"the target folder as \"./\"", tarOf({{"./", '5', ""}, {"./a.txt", '0', "a"}}), true, ""},
        {"a file written again", tarOf({{"lib/a.txt", '0', "a"}, {"lib/a.txt", '0', "again"}}), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logMark = logText().size();
        fs::remove_all(dir / "jre");
        fs::create_directories(dir / "jre");
        EXPECT_EQ(untarWritten(c.tar), c.unpacks) << newLog();
        const std::string problem = unpackProblem(bytesOf(readFile(dir / "jre.tar.gz")));
        EXPECT_EQ(problem.empty(), c.unpacks) << problem;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        // Where the builder names the reason the unpacking stops with, the unpacking logs it.
        const std::string stops = "it stops with \"";
        if (problem.starts_with(stops)) {
            EXPECT_NE(newLog().find("ERROR: " + problem.substr(stops.size(), problem.size() - stops.size() - 1) + "\r\n"),
                      std::string::npos)
                << newLog();
        }
    }
    // The gzip layer: a damaged check value in the trailer, a second member, bytes after the stream, a
    // plain tar (zlib's file reading passes it through), every cut of the stream.
    writeGz(dir / "whole.tar.gz", first + second);
    const std::string whole = readFile(dir / "whole.tar.gz");
    writeGz(dir / "first.tar.gz", first);
    writeGz(dir / "second.tar.gz", second);
    std::string badTrailer = whole;
    badTrailer[whole.size() - 6] ^= 0x55;
    const std::vector<std::pair<std::string, bool>> streams = {
        {badTrailer, false},
        {readFile(dir / "first.tar.gz") + readFile(dir / "second.tar.gz"), true},
        {whole + "trailing bytes", true},
        {first + second, true},
    };
    for (const auto& [gz, unpacks] : streams) {
        writeFile(dir / "jre.tar.gz", gz);
        EXPECT_EQ(untar(dir / "jre.tar.gz", dir / "jre"), unpacks);
        const std::string problem = unpackProblem(bytesOf(gz));
        EXPECT_EQ(problem.empty(), unpacks) << problem;
    }
    EXPECT_NE(unpackProblem(bytesOf(badTrailer)).find("gzip data is damaged"), std::string::npos);
    for (size_t size = 0; size < whole.size(); ++size)
        EXPECT_FALSE(unpackProblem(bytesOf(whole.substr(0, size))).empty()) << "cut to " << size;
}

// The builder takes an included runtime only when the 64-bit launcher can load its JVM library: an
// x64 Windows "jvm.dll" in a folder the launcher tries, below the bin directory it looks at. What the
// archive holds instead is named. Its "release" file gives the Java version.
TEST_F(RuntimeArchive, TheBuilderTakesOnlyAWindowsX64Runtime) {
    const fs::path standin = binDir().parent_path() / "standin";
    const std::string x64 = readFile(standin / "x64" / "jvm.dll"), x86 = readFile(standin / "x86" / "jvm.dll");
    ASSERT_FALSE(x64.empty() || x86.empty());
    const std::string elf = "\x7f" "ELF" + std::string(60, '\2'), macho = "\xcf\xfa\xed\xfe" + std::string(60, '\0');
    const TarEntry java{"bin/java.exe", '0', x64}, release{"release", '0', "IMPLEMENTOR=\"X\"\nJAVA_VERSION=\"17.0.2\"\r\n"};
    struct Case {
        const char* what;
        std::vector<TarEntry> entries;
        mkmedia::JvmLookup lookup;
        const char* problem;  // "" when taken
    };
    const std::vector<Case> cases = {
        {"x64 server", {java, {"bin/server/jvm.dll", '0', x64}, release}, {}, ""},
        {"x64 client, in capitals", {{"./BIN/Client/JVM.DLL", '0', x64}}, {}, ""},
        {"JDK 8: x64 in jre\\bin\\server", {java, {"jre/bin/server/jvm.dll", '0', x64}}, {}, ""},
        {"x86 server, x64 client: the launcher goes on to client",
         {java, {"bin/server/jvm.dll", '0', x86}, {"bin/client/jvm.dll", '0', x64}}, {}, ""},
        {"x64 in the preferred folder (entry 152)", {java, {"bin/custom/jvm.dll", '0', x64}}, {"custom", false}, ""},
        {"x86", {java, {"bin/server/jvm.dll", '0', x86}}, {},
         "is not a Windows x64 runtime: the 64-bit launcher loads an x64 bin\\server\\jvm.dll or bin\\client\\jvm.dll, and "
         "bin\\server\\jvm.dll is a 32-bit (x86) Windows image"},
        {"a later x86 entry replaces the x64 one", {java, {"bin/server/jvm.dll", '0', x64}, {"bin/server/jvm.dll", '0', x86}}, {},
         "bin\\server\\jvm.dll is a 32-bit (x86) Windows image"},
        {"Linux (ELF)", {{"bin/java", '0', elf}, {"lib/server/libjvm.so", '0', elf}, release}, {},
         "and it holds lib\\server\\libjvm.so, an ELF image (Linux) instead"},
        {"macOS (Mach-O)", {{"Contents/Home/lib/server/libjvm.dylib", '0', macho}}, {},
         "and it holds Contents\\Home\\lib\\server\\libjvm.dylib, a Mach-O image (macOS) instead"},
        {"no jvm.dll", {java, {"lib/modules", '0', "modules"}}, {}, "and it holds no JVM library at all"},
        {"not an image", {java, {"bin/server/jvm.dll", '0', "text"}}, {}, "bin\\server\\jvm.dll is not an executable image"},
        {"packed with its own folder", {{"jdk-17/bin/java.exe", '0', x64}, {"jdk-17/bin/server/jvm.dll", '0', x64}}, {},
         "and jdk-17\\bin\\server\\jvm.dll is not where it looks"},
        {"a folder the launcher does not try", {java, {"bin/custom/jvm.dll", '0', x64}}, {},
         "and bin\\custom\\jvm.dll is not where it looks"},
        // With jre\bin\java.exe, or a JDK required (entry 131), the launcher looks in jre\bin only.
        {"jre\\bin\\java.exe beside bin\\server", {java, {"jre/bin/java.exe", '0', x64}, {"bin/server/jvm.dll", '0', x64}}, {},
         "loads an x64 jre\\bin\\server\\jvm.dll or jre\\bin\\client\\jvm.dll, and bin\\server\\jvm.dll is not where it looks"},
        {"a JDK required", {java, {"bin/server/jvm.dll", '0', x64}}, {"", true}, "loads an x64 jre\\bin\\server\\jvm.dll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeGz(dir / "runtime.tar.gz", tarOf(c.entries));
        const std::vector<uint8_t> archive = bytesOf(readFile(dir / "runtime.tar.gz"));
        const std::string problem = mkmedia::runtimeArchiveProblem(archive, c.lookup);
        if (*c.problem) EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        else EXPECT_EQ(problem, "");
        const mkmedia::RuntimeArchiveFindings findings = mkmedia::inspectRuntimeArchive(archive.data(), archive.size(), c.lookup);
        EXPECT_EQ(findings.unpackProblem, "");
        const bool released = std::any_of(c.entries.begin(), c.entries.end(), [](const TarEntry& e) { return e.name == "release"; });
        EXPECT_EQ(findings.javaVersion, released ? "17.0.2" : "");
    }
}

// The figures a probe prints after a keyword: "KEYWORD ... ms T peak BEFORE AFTER" (KiB).
struct ProbeFigures {
    unsigned long long ms = 0, peakBefore = 0, peakAfter = 0;
    bool found = false;
};
ProbeFigures probeFigures(const std::string& out) {
    ProbeFigures figures;
    const size_t at = out.find(" ms ");
    figures.found = at != std::string::npos &&
                    sscanf(out.c_str() + at, " ms %llu peak %llu %llu", &figures.ms, &figures.peakBefore, &figures.peakAfter) == 3;
    return figures;
}

// A pax path of 32,000 one-letter pieces gzips to a few hundred bytes, but names a path twice as long
// as Windows can hold: the builder and the unpacking refuse it before anything is made, in a
// few megabytes. (Keeping every leading part of the path as a key cost gigabytes; creating its
// folders one by one, minutes.)
TEST_F(RuntimeArchive, ADeepPathOfAFewHundredBytesIsRefusedInAFewMegabytes) {
    std::string deep = "a";
    for (int i = 1; i < 32000; ++i) deep += "/a";
    const std::string records = paxRecord("path", deep);
    writeGz(dir / "deep.tar.gz", headerOf("PaxHeaders/deep", 'x', octal(records.size())) + padded(records) +
                                      headerOf("deep", '0', octal(1)) + padded("d") + std::string(1024, '\0'));
    const uintmax_t archiveSize = fs::file_size(dir / "deep.tar.gz");
    EXPECT_LT(archiveSize, 1000u);
    constexpr unsigned long long kFewMegabytesKiB = 16 * 1024;

    RunOptions options;
    options.timeoutMs = 120000;
    const ProcessResult check = runProcess(binDir() / "unpack_probe.exe", L"check \"" + (dir / "deep.tar.gz").wstring() + L"\"", options);
    const ProbeFigures builder = probeFigures(check.out);
    ASSERT_TRUE(builder.found) << check.out;
    EXPECT_NE(check.out.find("is too long for a Windows path"), std::string::npos) << check.out;
    EXPECT_LT(builder.peakAfter - builder.peakBefore, kFewMegabytesKiB) << check.out;

    const fs::path logDir = dir / "log";
    fs::create_directories(logDir);
    const ProcessResult untar = runSetup(binDir() / "unpack_probe.exe",
                                         L"quiet untar \"" + (dir / "deep.tar.gz").wstring() + L"\" \"" + (dir / "jre").wstring() + L"\" 0",
                                         logDir, options);
    const ProbeFigures unpacking = probeFigures(untar.out);
    ASSERT_TRUE(unpacking.found) << untar.out << " timed out: " << untar.timedOut;
    EXPECT_TRUE(untar.out.starts_with("untar 0")) << untar.out;
    EXPECT_LT(unpacking.peakAfter - unpacking.peakBefore, kFewMegabytesKiB) << untar.out;
    EXPECT_TRUE(mentions(readLog(logDir), "ERROR: entry name of ") && mentions(readLog(logDir), " is too long for a Windows path"))
        << readLog(logDir);
    EXPECT_TRUE(fs::is_empty(dir / "jre"));
    printf("[ figures  ] archive %ju bytes; builder %llu ms, peak %llu KiB (before %llu KiB); "
           "unpacking %llu ms, peak %llu KiB (before %llu KiB)\n",
           archiveSize, builder.ms, builder.peakAfter, builder.peakBefore, unpacking.ms, unpacking.peakAfter, unpacking.peakBefore);
}

// An archive of more than 4 GiB is read to its end by the builder: a plain tar whose first entry
// holds 4 GiB of zeros, then a file and the closing records. The memory is committed but never
// written, so it costs no more than the pages written at its ends.
TEST_F(RuntimeArchive, TheBuilderReadsArchivesPastFourGibibytes) {
    constexpr size_t kLarge = (size_t)4 << 30;
    const std::string head = headerOf("large.bin", '0', octal(kLarge));
    const std::string tail = tarOf({{"after.txt", '0', "after"}});
    const size_t size = head.size() + kLarge + tail.size();
    OwnedVirtualMemory memory(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_TRUE(memory) << GetLastError();
    uint8_t* bytes = (uint8_t*)memory.get();
    std::copy(head.begin(), head.end(), bytes);
    std::copy(tail.begin(), tail.end(), bytes + head.size() + kLarge);
    EXPECT_EQ(mkmedia::inspectRuntimeArchive(bytes, size).unpackProblem, "");
    // Cut inside the large entry, the same archive is refused.
    EXPECT_NE(mkmedia::runtimeArchiveProblem(bytes, size - tail.size() - 1).find("cut off inside an entry"), std::string::npos);
}

// Archives the unpacking cannot write end the start as a corrupted runtime, with the reason in the
// log, before anything is written where it cannot go; the temporary directory is removed.
// So does memory that cannot be had, on the reading thread ("failalloc": the 3 MiB of a file) or on
// a writer ("failalloc-writers"), instead of ending the process.
TEST_F(RuntimeArchive, ArchivesThatCannotBeWrittenEndTheStartCleanly) {
    struct Case {
        const char* what;
        std::string tar;
        std::wstring options;
        const char* line;
    };
    // (a writer allocates the file's path, some 350 characters, for its key and its log line)
    const std::string longName = std::string(250, 'n') + ".txt";
    const std::vector<Case> cases = {
        {"a file where a folder must go", tarOf({{"x", '0', "x"}, {"x/y", '0', "y"}}), L"", "a file where a folder must go: x"},
        {"a folder where a file must go", tarOf({{"x/", '5', ""}, {"x", '0', "x"}}), L"", "a folder where a file must go: x"},
        {"a file named \".\"", tarOf({{"a", '0', "a"}, {".", '0', "dot"}}), L"", "entry name names no file: ."},
        {"'?' in a name", tarOf({{"what?.txt", '0', "?"}}), L"", "entry name Windows cannot create: what?.txt"},
        {"a line feed in a name", tarOf({{"line\nfeed.txt", '0', "n"}}), L"", "entry name Windows cannot create: line\\x0afeed.txt"},
        {"hard link to itself", tarOf({{"a", '0', "a"}}, false) + summed(headerOf("a", '1', octal(0)), {{157, "a"}}) + std::string(1024, '\0'),
         L"", "hard link to itself: a"},
        {"memory on the reading thread", tarOf({{"a.txt", '0', "a"}, {"large.bin", '0', std::string(3u << 20, 'l')}}),
         L"failalloc 2097152 ", "out of memory while unpacking"},
        {"memory on a writer", tarOf({{longName, '0', "long"}}), L"failalloc-writers 512 ", "out of memory while writing files"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string log = corruptedStartLog(dir / std::to_string(index), dir / ("log" + std::to_string(index)), gzipped(c.tar), c.options);
        ++index;
        EXPECT_TRUE(hasLogLine(log, std::string("ERROR: ") + c.line)) << log;
    }
}

TEST_F(RuntimeArchive, LongNameOfExactlyTheBufferIsRefusedWithoutOverflow) {
    // 6000 bytes of long name data (5999 characters and the zero byte) would leave no room for the end.
    std::string tar = headerOf("././@LongLink", 'L', octal(6000)) + padded(std::string(6000, 'q'));
    tar += headerOf("ignored", '0', octal(1)) + padded("x");
    EXPECT_FALSE(untarWritten(tarOf({{"first.txt", '0', "first"}}, false) + tar));
    EXPECT_NE(newLog().find("long file name of 6000 bytes is too long"), std::string::npos) << newLog();
}

TEST_F(RuntimeArchive, MissingTargetFolderFailsWithoutWritingHere) {
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    bool result = untar(fixtures() / "unclosed.tar.gz", dir / "missing");
    fs::current_path(before);
    EXPECT_FALSE(result);
    EXPECT_FALSE(fs::exists(dir / "only.bin"));
    EXPECT_NE(newLog().find("ERROR: could not use the folder"), std::string::npos) << newLog();
}

TEST_F(RuntimeArchive, MissingArchiveIsReported) {
    EXPECT_FALSE(untar(dir / "none.tar.gz", dir / "jre"));
    EXPECT_NE(newLog().find("ERROR: Could not open gz-file"), std::string::npos);
}

TEST_F(RuntimeArchive, FailedWriteOfAFileFailsTheEntry) {
    // small.txt in that folder is a link to /dev/full: the open succeeds, the writes fail.
    EXPECT_FALSE(untar(fixtures() / "small.tar.gz", fixtures() / "full"));
    std::string log = newLog();
    EXPECT_NE(log.find("ERROR: stream error"), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR: extract file failed"), std::string::npos) << log;
}

// Entries over 4 MiB are written while they are unpacked, by the reading thread, in many chunks.
TEST_F(RuntimeArchive, LargeEntriesAreWrittenWhileUnpacked) {
    std::string large(5u << 20 | 123, '\0');
    for (size_t i = 0; i < large.size(); ++i) large[i] = (char)(i * 7 % 251);  // no two chunks alike
    const std::string cut = tarOf({{"large.bin", '0', large}}, false).substr(0, 512 + (3u << 20));
    // Runs of zeros, which are passed over rather than written: in the middle and at the end.
    std::string zeros = large;
    std::fill(zeros.begin() + (1u << 20), zeros.begin() + (3u << 20), '\0');
    std::fill(zeros.end() - (1u << 20) - 123, zeros.end(), '\0');
    struct Case {
        const char* what;
        std::string tar;
        fs::path target;
        bool unpacked;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"whole", tarOf({{"large.bin", '0', large}, {"after.txt", '0', "after"}}), dir / "whole", true,
         "extracting large.bin (size 5243003)"},
        {"failing writes", tarOf({{"large.bin", '0', large}}), fixtures() / "full", false, "ERROR: stream error"},
        {"cut short", cut, dir / "cut", false, "ERROR: sizes don't match: 3145728, 5243003"},
        {"zeros", tarOf({{"zeros.bin", '0', zeros}}), dir / "zeros", true, "extracting zeros.bin (size 5243003)"},
    };
    for (const Case& c : cases) {
        logMark = logText().size();
        fs::create_directories(c.target);
        writeGz(dir / "jre.tar.gz", c.tar);
        EXPECT_EQ(untar(dir / "jre.tar.gz", c.target), c.unpacked) << c.what << "\n" << newLog();
        EXPECT_NE(newLog().find(c.line), std::string::npos) << c.what << "\n" << newLog();
        if (!c.unpacked) {
            EXPECT_NE(newLog().find("ERROR: extract file failed"), std::string::npos) << c.what;
        }
    }
    EXPECT_TRUE(readFile(dir / "whole" / "large.bin") == large);
    EXPECT_EQ(readFile(dir / "whole" / "after.txt"), "after");
    EXPECT_TRUE(readFile(dir / "zeros" / "zeros.bin") == zeros);
}

// The first error line of a native log, without its time stamp and "ERROR: ".
std::string firstError(const std::string& log) {
    const size_t at = log.find("] ERROR: ");
    if (at == std::string::npos) return {};
    const size_t start = at + 9;
    return log.substr(start, log.find('\r', start) - start);
}

// Other projects' test archives (the shared corpus beside the source tree), each unpacked by a child
// process as the launcher does (a file that cannot be created ends it): the result is GNU tar's tree
// (regular files by path, size and content), or a refusal of an archive GNU tar fails on too or
// whose tree holds no regular file (no runtime), or an outcome listed here with its reason.
TEST_F(RuntimeArchive, SharedCorpusUnpacksAsGnuTarOrIsRefusedForAListedReason) {
    const fs::path corpus = fixtures() / "corpus";
    if (!fs::exists(corpus)) GTEST_SKIP() << "the shared tar corpus (../shared/tar-corpus beside the source tree) is absent";
    // Archives GNU tar extracts and this reader refuses, by the error it logs.
    std::map<std::string, std::string> refusals = {
        // A zero byte inside a pax path: no name holds one (GNU tar cuts the name there).
        {"go/pax-nul-path.tar.gz", "malformed extended header"},
    };
    // Sparse files (GNU tar's -S, in its old headers and in pax records) are refused rather than
    // unpacked: their data is a map and pieces of the file, and a runtime is not packed so.
    for (const char* sparse : {"go/gnu-incremental.tar.gz", "go/gnu-nil-sparse-data.tar.gz", "go/gnu-nil-sparse-hole.tar.gz",
                               "go/gnu-sparse-big.tar.gz", "go/pax-nil-sparse-data.tar.gz", "go/pax-nil-sparse-hole.tar.gz",
                               "go/pax-sparse-big.tar.gz", "libarchive/test_read_format_gtar_sparse_1_13.tar.gz",
                               "libarchive/test_read_format_gtar_sparse_1_17.tar.gz",
                               "libarchive/test_read_format_gtar_sparse_1_17_posix00.tar.gz",
                               "libarchive/test_read_format_gtar_sparse_1_17_posix01.tar.gz",
                               "libarchive/test_read_format_gtar_sparse_1_17_posix10.tar.gz",
                               "libarchive/test_read_format_gtar_sparse_length.tar.gz",
                               "libarchive/test_read_format_gtar_sparse_reuse.tar.gz",
                               "libarchive/test_read_format_gtar_sparse_skip_entry.tar.gz", "python/testtar.tar.gz"}) {
        refusals.emplace(sparse, "sparse files are not supported");
    }
    // Archives this reader unpacks to GNU tar's tree while GNU tar reports a failure.
    const std::set<std::string> acceptedWhereGnuTarFails = {
        // Text after the last gzip member: gzip only warns of it (and GNU tar then fails), but the tar
        // data ended with its closing records and every member's check value matched.
        "gzraw/test_compat_gzip_2.tgz",
    };
    std::vector<fs::path> archives;
    for (const auto& folder : fs::directory_iterator(corpus)) {
        if (!folder.is_directory()) continue;
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            if (entry.path().extension() == ".status") archives.push_back(entry.path().parent_path() / entry.path().stem());
        }
    }
    std::sort(archives.begin(), archives.end());
    EXPECT_GT(archives.size(), 50u);
    int index = 0;
    for (const fs::path& archive : archives) {
        const std::string name = fs::relative(archive, corpus).generic_string();
        const fs::path target = dir / std::to_string(index), logDir = dir / ("log" + std::to_string(index++));
        fs::create_directories(target);
        fs::create_directories(logDir);
        ProcessResult r = runSetup(binDir() / "unpack_probe.exe",
                                   L"quiet untar \"" + archive.wstring() + L"\" \"" + target.wstring() + L"\" 0", logDir);
        const bool unpacked = r.out.starts_with("untar 1");
        const bool gnuTarExtracts = readFile(archive.string() + ".status").starts_with("0");
        const fs::path reference = archive.string() + ".ref";
        const std::string error = firstError(readLog(logDir));
        if (unpacked) {
            EXPECT_EQ(treeDifference(target, reference), "") << name;
            EXPECT_EQ(gnuTarExtracts, !acceptedWhereGnuTarFails.contains(name)) << name << ": GNU tar's status differs from the list";
            EXPECT_FALSE(refusals.contains(name)) << name << ": listed as refused, but unpacked";
        } else if (refusals.contains(name)) {
            EXPECT_EQ(error, refusals.at(name)) << name;
        } else if (gnuTarExtracts) {
            // Without a regular file there is no runtime, whatever GNU tar makes of the archive.
            EXPECT_EQ(readFile(archive.string() + ".files"), "0\n") << name << ": refused, not listed (" << error << ")" << r.out << r.err;
        }
    }
}

// The bytes at `offset` of a file, read without reading the file whole.
std::string bytesAt(const fs::path& path, long long offset, size_t size) {
    std::ifstream in(path, std::ios::binary);
    in.seekg((std::streamoff)offset);
    std::string bytes(size, '\0');
    in.read(bytes.data(), (std::streamsize)size);
    return bytes.substr(0, (size_t)in.gcount());
}

// More than 2 GiB of tar data, in one entry of 2.2 GiB followed by a small file: sizes and positions
// are 64-bit. The gzip file is a chain of members, which zlib reads as one stream: one member of
// 64 MiB of zeros, repeated, keeps it at a few megabytes; the zeros of the large file are not
// written (they become a hole), so the disk holds little of it either.
TEST_F(RuntimeArchive, ArchivesAndEntriesPastTwoGibibytesUnpack) {
    constexpr long long kZerosMember = 64ll << 20, kMembers = 35, kEdge = 1 << 20;
    constexpr long long kLargeSize = kEdge + kMembers * kZerosMember + kEdge;
    std::string head = std::string("HEAD") + std::string(kEdge - 4, '\0');
    std::string tail = std::string(kEdge - 4, '\0') + "TAIL";
    auto member = [&](const std::string& bytes) {
        writeGz(dir / "member.gz", bytes);
        return readFile(dir / "member.gz");
    };
    const std::string zeros = member(std::string((size_t)kZerosMember, '\0'));
    std::string archive = member(headerOf("large.bin", '0', octal((size_t)kLargeSize)) + head);
    for (int i = 0; i < kMembers; ++i) archive += zeros;
    archive += member(tail + tarOf({{"after.txt", '0', "after"}}));
    writeFile(dir / "jre.tar.gz", archive);
    EXPECT_LT(archive.size(), 5u << 20);

    EXPECT_TRUE(untar(dir / "jre.tar.gz", dir / "jre")) << newLog();
    const fs::path large = dir / "jre" / "large.bin";
    EXPECT_EQ(fs::file_size(large), (uintmax_t)kLargeSize);
    EXPECT_EQ(bytesAt(large, 0, 8), std::string("HEAD\0\0\0\0", 8));
    EXPECT_EQ(bytesAt(large, kLargeSize / 2, 8), std::string(8, '\0'));
    EXPECT_EQ(bytesAt(large, kLargeSize - 8, 8), std::string("\0\0\0\0TAIL", 8));
    EXPECT_EQ(readFile(dir / "jre" / "after.txt"), "after");
    EXPECT_NE(newLog().find("extracting large.bin (size " + std::to_string(kLargeSize) + ")"), std::string::npos) << newLog();
    fs::remove_all(dir);
}

// A file of the archive that cannot be created ("sub", where a folder of that name was there before
// the unpacking) ends the launcher while the writers still have files to write. Large, the reading
// thread writes it; small, a writer thread does. Either way the end waits for the writers: nothing
// lands beside the temporary directory (the current directory moves there when the fatal end empties
// it), and the directory goes, archive and all.
TEST_F(RuntimeArchive, FileThatCannotBeCreatedEndsAfterTheWritersStopped) {
    struct Case {
        const char* what;
        size_t failingSize;
        bool blocked = false;  // its members inflated on several threads
    };
    for (const Case& c : {Case{"streamed", 5u << 20}, Case{"queued", 10}, Case{"streamed, blocked", 5u << 20, true},
                          Case{"queued, blocked", 10, true}}) {
        const fs::path base = dir / c.what, work = base / "work";
        fs::create_directories(work / "jre" / "sub");
        std::vector<TarEntry> entries = numberedFiles("f", 2000);
        entries.push_back({"sub", '0', std::string(c.failingSize, 's')});
        for (TarEntry& later : numberedFiles("g", 2000)) entries.push_back(later);
        if (c.blocked) writeFile(work / "jre.tar.gz", blockedOf(tarOf(entries), 64 * 1024));
        else writeGz(work / "jre.tar.gz", tarOf(entries));

        RunOptions options;
        options.workingDirectory = base;
        ProcessResult r = runProcess(binDir() / "unpack_probe.exe",
                                     L"quiet tempdir \"" + work.wstring() + L"\" untar jre.tar.gz jre 0", options);
        EXPECT_EQ(r.exitCode, 1u) << c.what << "\n" << r.out;
        EXPECT_EQ(r.err.rfind("Could not open file sub\r\n", 0), 0u) << c.what << "\n" << r.err;
        EXPECT_EQ(r.out.find("untar"), std::string::npos) << c.what;
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(base)) left.push_back(entry.path().filename().string());
        EXPECT_TRUE(left.empty()) << c.what << ": " << left.size() << " entries left, the first " << left[0];
    }
}

// The unpacking's lines are gathered and written together; an unpacking that fails still leaves every
// line it logged. A damaged header ends the reading; a file that cannot be created ends the launcher
// inside the unpacking, with lines still gathered (no temporary directory to remove here, so the end
// follows at once).
TEST_F(RuntimeArchive, AFailedUnpackingLeavesEveryLineInTheLog) {
    struct Case {
        const char* what;
        std::string after;  // what follows the 2000 good files
        bool folderInTheWay;
        const char* failure;
        DWORD exitCode;
    };
    const std::vector<Case> cases = {
        {"damaged header", changed(tarOf({{"second.txt", '0', "second"}}), 0, 'S'), false, "ERROR: header check sum is wrong", 0},
        {"file that cannot be created", tarOf({{"sub", '0', "s"}}), true, "ERROR: Could not open file sub", 1},
    };
    const std::string files = tarOf(numberedFiles("f", 2000), false);
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path base = dir / std::to_string(index), work = base / "work", logDir = dir / ("log" + std::to_string(index++));
        fs::create_directories(work / "jre");
        if (c.folderInTheWay) fs::create_directories(work / "jre" / "sub");
        fs::create_directories(logDir);
        writeGz(work / "jre.tar.gz", files + c.after);
        RunOptions options;
        options.workingDirectory = work;
        ProcessResult r = runSetup(binDir() / "unpack_probe.exe", L"quiet untar jre.tar.gz jre 0", logDir, options);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        const std::string log = readLog(logDir), end = log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
        size_t missing = 0;
        for (int i = 0; i < 2000; ++i)
            missing += countLogLines(log, "extracting f" + std::to_string(i) + ".bin (size 1000)") == 1 ? 0 : 1;
        EXPECT_EQ(missing, 0u) << end;
        EXPECT_EQ(countLogLines(log, c.failure), 1u) << end;
        EXPECT_TRUE(hasLogLine(log, "ERROR: untaring JRE was unsuccessful")) << end;
    }
}

// Archives appended to with "tar -r" repeat names: the later entry wins, as with a single writer,
// whichever thread writes each copy and however the name's path is written.
TEST_F(RuntimeArchive, RepeatedNamesKeepTheLastEntry) {
    auto copies = [](const std::string& name, int count) {
        std::vector<TarEntry> entries;
        for (int i = 0; i < count; ++i)
            entries.push_back({name, '0', "copy " + std::to_string(i) + std::string((size_t)i * 37, 'x')});
        return entries;
    };
    auto join = [](std::vector<TarEntry> first, const std::vector<TarEntry>& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    const TarEntry streamed{"same.bin", '0', std::string(5u << 20, 'L')};
    struct Case {
        const char* what;
        std::vector<TarEntry> entries;
    };
    const std::vector<Case> cases = {
        {"200 queued copies", copies("same.bin", 200)},
        {"queued copies, then a streamed one", join(copies("same.bin", 20), {streamed})},
        {"a streamed copy, then queued ones", join({streamed}, copies("same.bin", 20))},
        {"names spelled alike", join(copies("same.bin", 30), join(copies("./same.bin", 30), copies(".//same.bin", 30)))},
    };
    for (const Case& c : cases) {
        fs::path target = dir / c.what;
        fs::create_directories(target);
        writeGz(dir / "jre.tar.gz", tarOf(c.entries));
        EXPECT_TRUE(untar(dir / "jre.tar.gz", target)) << c.what << "\n" << newLog();
        EXPECT_TRUE(readFile(target / "same.bin") == c.entries.back().data) << c.what;
        EXPECT_EQ(filesUnder(target), 1u) << c.what;
    }
}

// --- The background writers ---

// A named pipe that nobody reads until the test drains it: a writer thread writing a file there
// waits in the write, so the test decides when the writers move on.
struct HeldPipe {
    std::wstring path;
    OwnedHandle server;
    explicit HeldPipe(const std::string& name)
        : path(L"\\\\.\\pipe\\tvk_writers_" + std::to_wstring(GetCurrentProcessId()) + L"_" + widen(name)),
          server(CreateNamedPipeW(path.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 4096, 0,
                                  nullptr)) {}
    // Waits for the writer to open the file, then reads what it sends until it closes its end.
    void drain() {
        const bool connected = ConnectNamedPipe(server.get(), nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
        EXPECT_TRUE(connected) << GetLastError();
        std::vector<char> buffer(1 << 16);
        DWORD got = 0;
        while (ReadFile(server.get(), buffer.data(), (DWORD)buffer.size(), &got, nullptr)) {
        }
    }
};

constexpr size_t kMiB = 1 << 20;

FileWriteJob jobOf(const fs::path& path, size_t size, char fill) {
    return {path.wstring(), path.filename().string(), std::vector<char>(size, fill)};
}

size_t queuedBytes(BackgroundFileWriter& writer) {
    std::lock_guard<std::mutex> guard(writer.lock);
    return writer.queuedBytes;
}

// With both writer threads held, the producer queues files until 32 MiB wait (the held files'
// included) and no further; once the threads move on, every file is written.
TEST(BackgroundWriters, ProducerWaitsWhile32MiBAreQueued) {
    const fs::path dir = freshDir("writers_back_pressure");
    HeldPipe first("first"), second("second");
    ASSERT_TRUE(first.server && second.server);
    BackgroundFileWriter writer;
    startFileWriters(writer);
    ASSERT_TRUE(queueFileWrite(writer, FileWriteJob{first.path, "first", std::vector<char>(kMiB, 'f')}));
    ASSERT_TRUE(queueFileWrite(writer, FileWriteJob{second.path, "second", std::vector<char>(kMiB, 's')}));
    constexpr int kFiles = 40;
    std::atomic<int> queued{0};
    std::thread producer([&] {
        for (int i = 0; i < kFiles && queueFileWrite(writer, jobOf(dir / (std::to_string(i) + ".bin"), kMiB, (char)i)); ++i)
            ++queued;
    });
    // The producer is held at the limit; a producer that is not runs on to the end meanwhile.
    for (int waited = 0; waited < 600 && queued < kFiles && queuedBytes(writer) < 32 * kMiB; ++waited) Sleep(50);
    Sleep(500);
    EXPECT_EQ(queued.load(), 30);
    EXPECT_EQ(queuedBytes(writer), 32 * kMiB);
    first.drain();
    second.drain();
    producer.join();
    EXPECT_EQ(queued.load(), kFiles);
    EXPECT_TRUE(finishFileWriters(writer));
    for (int i = 0; i < kFiles; ++i) {
        EXPECT_TRUE(readFile(dir / (std::to_string(i) + ".bin")) == std::string(kMiB, (char)i)) << i;
    }
}

// After a failed file the writers drop what waits and take nothing more. Both threads are held
// while the failing file and later ones are queued; the thread let go first meets the failure
// before any later file, so none of them is written, and the producer is refused from then on.
TEST(BackgroundWriters, FailedFileStopsTheWork) {
    const fs::path dir = freshDir("writers_failure");
    struct Case {
        const char* what;
        fs::path failing;
        std::wstring fatalText;
    };
    const std::vector<Case> cases = {
        {"write fails", fixtures() / "full" / "small.txt", L""},
        {"cannot be created", dir / "missing" / "x.bin", L"Could not open file x.bin\n"},
    };
    for (const Case& c : cases) {
        HeldPipe first(std::string(c.what) + " first"), second(std::string(c.what) + " second");
        ASSERT_TRUE(first.server && second.server) << c.what;
        const fs::path later = dir / c.what;
        fs::create_directories(later);
        BackgroundFileWriter writer;
        startFileWriters(writer);
        EXPECT_TRUE(queueFileWrite(writer, FileWriteJob{first.path, "first", std::vector<char>(kMiB, 'f')}));
        EXPECT_TRUE(queueFileWrite(writer, FileWriteJob{second.path, "second", std::vector<char>(kMiB, 's')}));
        EXPECT_TRUE(queueFileWrite(writer, jobOf(c.failing, 10, 'x')));
        for (int i = 0; i < 20; ++i) EXPECT_TRUE(queueFileWrite(writer, jobOf(later / (std::to_string(i) + ".bin"), 1000, 'l')));
        second.drain();
        EXPECT_FALSE(waitForPath(writer, c.failing.wstring())) << c.what;
        EXPECT_FALSE(queueFileWrite(writer, jobOf(later / "after.bin", 10, 'a'))) << c.what;
        first.drain();
        EXPECT_FALSE(finishFileWriters(writer)) << c.what;
        EXPECT_TRUE(writer.fatalText == c.fatalText) << c.what << ": " << narrow(writer.fatalText);
        EXPECT_TRUE(fs::is_empty(later)) << c.what;
    }
}

// --- Packed jars ---

class PackedJars : public RuntimeArchive {
protected:
    void SetUp() override {
        RuntimeArchive::SetUp();
        home = dir / "jre";
        fs::create_directories(home / "bin");
        fs::create_directories(home / "lib" / "ext");
        fs::copy_file(binDir() / "standin_unpack200.exe", home / "bin" / "unpack200.exe");
    }
    fs::path home;
};

TEST_F(PackedJars, MissingJarsAreRestoredAndTheirPacksDeleted) {
    writeFile(home / "lib" / "rt.jar.pack", gzipped("rt jar bytes"));
    writeFile(home / "lib" / "ext" / "nashorn.jar.pack", gzipped("nashorn bytes"));
    writeFile(home / "lib" / "ext" / "kept.jar.pack", gzipped("new"));
    writeFile(home / "lib" / "ext" / "kept.jar", "old");
    unpackPackedJars(home.string().c_str());
    EXPECT_EQ(readFile(home / "lib" / "rt.jar"), "rt jar bytes");
    EXPECT_EQ(readFile(home / "lib" / "ext" / "nashorn.jar"), "nashorn bytes");
    EXPECT_FALSE(fs::exists(home / "lib" / "rt.jar.pack"));
    EXPECT_FALSE(fs::exists(home / "lib" / "ext" / "nashorn.jar.pack"));
    EXPECT_EQ(readFile(home / "lib" / "ext" / "kept.jar"), "old") << "an unpacked jar is left alone";
    EXPECT_TRUE(fs::exists(home / "lib" / "ext" / "kept.jar.pack"));
    std::string log = newLog();
    const std::string rt = (home / "lib" / "rt.jar").string();
    EXPECT_NE(log.find("checking " + rt), std::string::npos) << log;
    EXPECT_NE(log.find("-r \"" + rt + ".pack\" \"" + rt + "\""), std::string::npos) << log;
    size_t start = log.find("Unpacking JRE\r\n");
    EXPECT_NE(start, std::string::npos);
    EXPECT_EQ(log.find("Unpacking JRE\r\n", start + 1), std::string::npos) << "announced once";
    EXPECT_NE(log.find("Unpacking JRE done"), std::string::npos);
}

TEST_F(PackedJars, NothingToUnpackSaysNothing) {
    writeFile(home / "lib" / "ext" / "kept.jar.pack", gzipped("new"));
    writeFile(home / "lib" / "ext" / "kept.jar", "old");
    unpackPackedJars(home.string().c_str());
    unpackPackedJars((dir / "no_runtime").string().c_str());
    EXPECT_EQ(newLog().find("Unpacking JRE"), std::string::npos);
}

TEST_F(PackedJars, MissingPackIsLoggedAndLeftAlone) {
    unpackJar(home.string().c_str(), (home / "lib" / "gone.jar.pack").string().c_str());
    EXPECT_NE(newLog().find("pack path doesn't exists"), std::string::npos);
    EXPECT_FALSE(fs::exists(home / "lib" / "gone.jar"));
}

// A pack the tool cannot read whole (a cut stream) leaves no part of a jar, and the pack stays.
TEST_F(PackedJars, FailedToolKeepsThePackAndLeavesNoJar) {
    std::string pack = gzipped(std::string(200000, 'r') + "rt jar bytes");
    pack.resize(pack.size() / 2);
    writeFile(home / "lib" / "rt.jar.pack", pack);
    unpackPackedJars(home.string().c_str());
    EXPECT_FALSE(fs::exists(home / "lib" / "rt.jar"));
    EXPECT_EQ(readFile(home / "lib" / "rt.jar.pack"), pack);
    std::string log = newLog();
    EXPECT_NE(log.find("] ERROR: unpack200 failed with exit code 3, keeping " + (home / "lib" / "rt.jar.pack").string() + "\r\n"),
              std::string::npos)
        << log;
}

TEST_F(PackedJars, ToolThatCannotStartEndsTheLauncher) {
    writeFile(dir / "a.jar.pack", gzipped("a"));
    mkmedia::MediaDescription description;
    description.messages = {{MessageId::InternalError, u"An internal error occurred (error code: {0})"}};
    std::string error;
    ASSERT_TRUE(mkmedia::writeSetupFile(binDir() / "unpack_probe.exe", description, dir / "probe.exe", error));
    ProcessResult r = runSetup(dir / "probe.exe",
                               L"quiet unpackjar " + (dir / "no_home").wstring() + L" " + (dir / "a.jar.pack").wstring(),
                               dir);
    EXPECT_EQ(r.exitCode, 1u) << r.out;
    EXPECT_NE(r.err.find("An internal error occurred (error code: 20)"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("unpacked"), std::string::npos);
    EXPECT_NE(readLog(dir).find("could not create unpack process"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "a.jar.pack"));
}

}  // namespace
