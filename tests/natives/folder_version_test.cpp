// The folder natives against Wine's shell, registry and file system (special folders, installation
// directories from the registry, Windows and system directories, drive types, short and universal
// names), and the file version comparison of small libraries whose version resources windres wrote.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "allocation_counting.h"
#include "file_version_natives.h"
#include "folder_info_natives.h"
#include "natives_vm.h"
#include "owned_handles.h"
#include "raw_registry.h"

using namespace testing_support;
using namespace std::string_literals;

namespace {

constexpr char kFolderInfo[] = "FolderInfo";
constexpr char kFileVersion[] = "FileVersion";
constexpr char kSpecialFolderSignature[] = "(IZ)Ljava/lang/String;";
constexpr char kTextOfTextSignature[] = "(Ljava/lang/String;)Ljava/lang/String;";
constexpr char kDirectorySignature[] = "()Ljava/lang/String;";
constexpr char kDriveTypeSignature[] = "(Ljava/lang/String;)I";
constexpr char kCompareSignature[] = "(Ljava/lang/String;Ljava/lang/String;)I";

constexpr wchar_t kCurrentVersionKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion";

std::wstring environment(const wchar_t* name) {
    wchar_t value[MAX_PATH * 2] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH * 2);
    return length && length < MAX_PATH * 2 ? std::wstring(value, length) : L"(unset " + std::wstring(name) + L")";
}

bool isDirectory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A name of 8.3 form: at most eight characters, then at most a dot and three more.
bool isShortName(const std::wstring& name) {
    const size_t dot = name.find(L'.');
    const size_t base = dot == std::wstring::npos ? name.size() : dot;
    const size_t extension = dot == std::wstring::npos ? 0 : name.size() - dot - 1;
    return base >= 1 && base <= 8 && extension <= 3 && name.find(L' ') == std::wstring::npos &&
           (dot == std::wstring::npos || name.find(L'.', dot + 1) == std::wstring::npos);
}

fs::path versioned(const std::string& versions) { return binDir() / ("versioned_" + versions + ".dll"); }

// A copy of `source` whose root version block states a fixed-information length of `valueLength`
// bytes; the fixed information itself stays in place after the key.
fs::path withFixedLength(const fs::path& source, const fs::path& copy, WORD valueLength) {
    std::string image = readFile(source);
    const std::string key = utf16(std::string("VS_VERSION_INFO"));
    const size_t at = image.find(key);
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(image.find(key, at + 1), std::string::npos);
    // The block starts with its length, the value's length and its type, then the key.
    if (at != std::string::npos && at >= 6) {
        image[at - 4] = char(valueLength & 0xff);
        image[at - 3] = char(valueLength >> 8);
    }
    writeFile(copy, image);
    return copy;
}

class FolderVersionNatives : public NativesVm {
protected:
    jobject specialFolder(jint code, bool allUsers) {
        return callObject(kFolderInfo, "getSpecialFolder0", kSpecialFolderSignature, {intArg(code), boolArg(allUsers)});
    }
    jobject pathFromRegistry(jvalue name) {
        return callObject(kFolderInfo, "getPathFromRegistry0", kTextOfTextSignature, {name});
    }
    jobject shortPathName(jvalue path) { return callObject(kFolderInfo, "getShortPathName0", kTextOfTextSignature, {path}); }
    jobject universalPathName(jvalue path) {
        return callObject(kFolderInfo, "getUniversalPathName0", kTextOfTextSignature, {path});
    }
    jint driveType(jvalue root) { return callInt(kFolderInfo, "getDriveType0", kDriveTypeSignature, {root}); }
    jint compare(jvalue first, jvalue second) { return callInt(kFileVersion, "compare0", kCompareSignature, {first, second}); }
    jint compare(const fs::path& first, const fs::path& second) {
        return compare(str(first.wstring()), str(second.wstring()));
    }
};

struct FolderCase {
    jint code;
    bool allUsers;
    std::wstring expected;  // "(null)" for none
};

// Each code through its CSIDL or known folder; the expected folders come from the prefix's environment.
TEST_F(FolderVersionNatives, SpecialFoldersByCode) {
    const std::wstring profile = environment(L"USERPROFILE");
    const std::wstring desktop = profile + L"\\Desktop";
    const FolderCase cases[] = {
        {1, false, desktop},
        {1, true, environment(L"PUBLIC") + L"\\Desktop"},
        {6, false, environment(L"WINDIR") + L"\\Fonts"},
        {6, true, environment(L"WINDIR") + L"\\Fonts"},
        {7, false, environment(L"APPDATA")},
        {7, true, environment(L"ProgramData")},
        {8, false, profile + L"\\Documents"},
        {11, false, environment(L"LOCALAPPDATA")},
        {11, true, environment(L"LOCALAPPDATA")},
        // Codes without a folder of their own up to 1000 are the desktop (CSIDL_DESKTOP).
        {12, false, desktop},
        {12, true, desktop},
        {0, false, desktop},
        {-3, true, desktop},
        {1000, false, desktop},
        {1001, false, profile + L"\\Downloads"},
        {1001, true, profile + L"\\Downloads"},
        // Wine knows neither FOLDERID_UserProgramFiles nor FOLDERID_UserProgramFilesCommon (E_INVALIDARG,
        // checked below): no folder.
        {1002, false, L"(null)"},
        {1003, false, L"(null)"},
        // Any other code above 1000 is the profile.
        {1004, false, profile},
        {1004, true, profile},
        {99999, false, profile},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code) + (c.allUsers ? " all users" : " per user"));
        const std::wstring got = text(specialFolder(c.code, c.allUsers));
        EXPECT_EQ(_wcsicmp(got.c_str(), c.expected.c_str()), 0) << narrow(got) << " / " << narrow(c.expected);
    }
}

// What Wine answers for the two known folders it lacks, asked directly: the natives' null is Wine's.
TEST_F(FolderVersionNatives, WineLacksTheUserProgramFilesFolders) {
    const GUID userProgramFiles = {0x5CD7AEE2, 0x2219, 0x4A67, {0xB8, 0x5D, 0x6C, 0x9C, 0xE1, 0x56, 0x60, 0xCB}};
    const GUID userProgramFilesCommon = {0xBCBD3057, 0xCA5C, 0x4622, {0xB4, 0x2D, 0xBC, 0x56, 0xDB, 0x0A, 0xE5, 0x16}};
    for (const GUID* folder : {&userProgramFiles, &userProgramFilesCommon}) {
        wchar_t* path = nullptr;
        const HRESULT result = SHGetKnownFolderPath(*folder, 0, nullptr, &path);
        OwnedCoTaskMemory pathMemory(path);
        EXPECT_EQ(result, E_INVALIDARG);
    }
}

// A folder that is absent is created by the call (the favorites: an empty folder of the prefix, not one
// of the profile folders that Wine links to the host's home).
TEST_F(FolderVersionNatives, SpecialFolderIsCreatedWhenAbsent) {
    const std::wstring favorites = text(specialFolder(10, false));
    ASSERT_TRUE(isDirectory(favorites)) << narrow(favorites);
    ASSERT_FALSE(GetFileAttributesW(favorites.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
    ASSERT_TRUE(RemoveDirectoryW(favorites.c_str())) << GetLastError();
    ASSERT_FALSE(isDirectory(favorites));
    EXPECT_EQ(text(specialFolder(10, false)), favorites);
    EXPECT_TRUE(isDirectory(favorites));
}

// SHGetFolderPathW is looked for once: when its library is missing the first time, later calls find
// nothing either, though the library is back. Known folders are bound apart and still resolve.
TEST_F(FolderVersionNatives, MissingFolderFunctionStaysMissing) {
    if (!inOwnProcess()) return;
    setFolderPathLibraryForTesting(L"tvk_missing_shell.dll");
    EXPECT_EQ(text(specialFolder(12, false)), L"(null)");
    setFolderPathLibraryForTesting(L"shell32.dll");
    EXPECT_EQ(text(specialFolder(12, false)), L"(null)");
    EXPECT_EQ(text(specialFolder(7, true)), L"(null)");
    EXPECT_EQ(_wcsicmp(text(specialFolder(1004, false)).c_str(), environment(L"USERPROFILE").c_str()), 0);
}

struct RegistryCase {
    const char* label;  // also the value's name, after "tvk "
    DWORD type;
    std::string data;
    std::wstring expected;
};

// Values of HKLM\...\CurrentVersion as stored: the text ends at its first NUL or at the end of the data
// (an odd last byte dropped), whatever the type; a value beyond 32767 bytes is none.
TEST_F(FolderVersionNatives, PathFromRegistryEndsAtTheValuesLength) {
    const std::wstring full(16383, L'x');
    const RegistryCase cases[] = {
        {"text with NUL", REG_SZ, utf16("C:\\Apps\0"s), L"C:\\Apps"},
        {"text without NUL", REG_SZ, utf16("abc"), L"abc"},
        {"text with an inner NUL", REG_SZ, utf16("a\0b\0"s), L"a"},
        {"empty", REG_SZ, "", L""},
        {"expand text is not expanded", REG_EXPAND_SZ, utf16("%TEMP%\\x\0"s), L"%TEMP%\\x"},
        {"dword", REG_DWORD, "\x42\x00\x43\x00"s, L"BC"},
        {"bytes of odd length", REG_BINARY, "x\0y\0z"s, L"xy"},
        {"exactly 32767 bytes", REG_SZ, utf16(full) + "y", full},
        {"exactly 32766 bytes", REG_SZ, utf16(full), full},
        {"32768 bytes", REG_SZ, utf16(full + L"z"), L"(null)"},
    };
    // A long value first, so that a shorter one read after it into a reused buffer shows what lies
    // past its end if it is not cut at its length.
    for (int pass = 0; pass < 2; ++pass) {
        for (const RegistryCase& c : cases) {
            SCOPED_TRACE(c.label);
            const std::wstring name = L"tvk " + widen(c.label);
            putRaw(HKEY_LOCAL_MACHINE, kCurrentVersionKey, name.c_str(), c.type, c.data);
            const std::wstring got = text(pathFromRegistry(str(name)));
            RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kCurrentVersionKey, name.c_str());
            EXPECT_EQ(got.size(), c.expected.size());
            EXPECT_TRUE(got == c.expected) << narrow(got.substr(0, 40));
        }
    }
}

TEST_F(FolderVersionNatives, PathFromRegistryOfTheSystemsValues) {
    EXPECT_EQ(_wcsicmp(text(pathFromRegistry(str(L"ProgramFilesDir"))).c_str(), environment(L"ProgramFiles").c_str()), 0);
    EXPECT_EQ(text(pathFromRegistry(str(L"tvk no such value"))), L"(null)");
}

TEST_F(FolderVersionNatives, WindowsAndSystemDirectories) {
    const std::wstring windows = environment(L"WINDIR");
    EXPECT_EQ(_wcsicmp(text(callObject(kFolderInfo, "getWindowsDirectory0", kDirectorySignature, {})).c_str(),
                       windows.c_str()), 0);
    EXPECT_EQ(_wcsicmp(text(callObject(kFolderInfo, "getSystemDirectory0", kDirectorySignature, {})).c_str(),
                       (windows + L"\\system32").c_str()), 0);
}

TEST_F(FolderVersionNatives, DriveTypes) {
    // A letter that names no drive of the prefix.
    std::wstring unmapped;
    const DWORD drives = GetLogicalDrives();
    for (wchar_t letter = L'Y'; letter >= L'D' && unmapped.empty(); --letter)
        if (!(drives & (1u << (letter - L'A')))) unmapped = std::wstring(1, letter) + L":\\";
    ASSERT_FALSE(unmapped.empty());
    struct DriveCase {
        std::wstring root;
        jint expected;
    } const cases[] = {
        {L"C:\\", DRIVE_FIXED},
        {unmapped, DRIVE_NO_ROOT_DIR},
        {L"C:\\no such folder\\", DRIVE_NO_ROOT_DIR},
    };
    for (const DriveCase& c : cases) {
        SCOPED_TRACE(narrow(c.root));
        EXPECT_EQ(driveType(str(c.root)), c.expected);
    }
}

// Wine's short names are hashed 8.3 names; each names the long path again. A path that does not exist
// comes back as the very string passed.
TEST_F(FolderVersionNatives, ShortPathNames) {
    const fs::path folder = freshDir("folder_natives_short") / "a folder of long name";
    fs::create_directories(folder);
    const fs::path file = folder / "a file of long name.text";
    writeFile(file, "x");
    for (const fs::path& longPath : {folder, file}) {
        SCOPED_TRACE(longPath.string());
        const std::wstring shortPath = text(shortPathName(str(longPath.wstring())));
        ASSERT_NE(shortPath, longPath.wstring());
        EXPECT_TRUE(isShortName(fs::path(shortPath).filename().wstring())) << narrow(shortPath);
        EXPECT_TRUE(isShortName(fs::path(shortPath).parent_path().filename().wstring())) << narrow(shortPath);
        wchar_t again[MAX_PATH * 2] = {};
        ASSERT_GT(GetLongPathNameW(shortPath.c_str(), again, MAX_PATH * 2), 0u);
        EXPECT_EQ(_wcsicmp(again, longPath.wstring().c_str()), 0);
    }
    const std::wstring alreadyShort = environment(L"WINDIR");
    EXPECT_EQ(_wcsicmp(text(shortPathName(str(alreadyShort))).c_str(), alreadyShort.c_str()), 0);
    const jvalue missing = str((folder / "missing file of long name.text").wstring());
    const jobject got = shortPathName(missing);
    EXPECT_TRUE(env->IsSameObject(got, missing.l));
    EXPECT_EQ(text(got), (folder / "missing file of long name.text").wstring());
    EXPECT_EQ(shortPathName(nullArg()), nullptr);
}

// Wine has no network provider: every path, local or not, gives ERROR_NOT_CONNECTED (2250) in the
// error form. A universal name that is found cannot be shown here.
TEST_F(FolderVersionNatives, UniversalNameOfALocalPathIsTheErrorForm) {
    for (const wchar_t* path : {L"C:\\windows", L"C:\\", L"Z:\\tmp\\no such file"}) {
        SCOPED_TRACE(narrow(path));
        EXPECT_EQ(text(universalPathName(str(path))), L";2250");
    }
}

// Every native on each of its paths, found and not found, many times over: no string copy, buffer or
// COM text is left behind (the VM checks the JNI side: string characters and local references).
TEST_F(FolderVersionNatives, EveryPathReleasesWhatItAllocated) {
    const fs::path dir = freshDir("folder_natives_release");
    writeFile(dir / "text.txt", "x");
    const fs::path shortBlock = withFixedLength(versioned("1_2_3_4"), dir / "short.dll", 20);
    putRaw(HKEY_LOCAL_MACHINE, kCurrentVersionKey, L"tvk too long", REG_SZ, std::string(40000, 'l'));
    auto everyPath = [&] {
        for (jint code : {7, 12, 1001, 1002, 1004}) env->DeleteLocalRef(specialFolder(code, true));
        for (const wchar_t* name : {L"ProgramFilesDir", L"tvk no such value", L"tvk too long"})
            env->DeleteLocalRef(pathFromRegistry(str(name)));
        env->DeleteLocalRef(pathFromRegistry(nullArg()));
        env->DeleteLocalRef(callObject(kFolderInfo, "getWindowsDirectory0", kDirectorySignature, {}));
        env->DeleteLocalRef(callObject(kFolderInfo, "getSystemDirectory0", kDirectorySignature, {}));
        driveType(str(L"C:\\"));
        for (const fs::path& path : {dir, dir / "missing"}) env->DeleteLocalRef(shortPathName(str(path.wstring())));
        env->DeleteLocalRef(universalPathName(str(dir.wstring())));
        env->DeleteLocalRef(universalPathName(nullArg()));
        compare(versioned("1_2_3_4"), versioned("1_2_3_5"));
        compare(versioned("1_2_3_4"), dir / "text.txt");
        compare(dir / "missing", versioned("1_2_3_4"));
        compare(versioned("1_2_3_5"), shortBlock);
    };
    everyPath();  // the bindings are made once
    const RoundLeftovers left = leftoversOfRounds(20, everyPath);
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kCurrentVersionKey, L"tvk too long");
    ASSERT_TRUE(left.spyRegistered);
    EXPECT_EQ(left.operatorNewBlocks, 0);
    EXPECT_EQ(left.taskMemoryBlocks, 0);
}

struct CompareCase {
    const char* first;
    const char* second;
    jint expected;
};

// File versions compared as two unsigned numbers, most significant first; product versions are not
// looked at; a file without a version resource, or none at all, gives 3.
TEST_F(FolderVersionNatives, CompareFileVersions) {
    const fs::path dir = freshDir("file_version_compare");
    writeFile(dir / "text.txt", "no version resource here\r\n");
    const CompareCase cases[] = {
        {"1_2_3_4", "1_2_3_5", 2},
        {"1_2_3_5", "1_2_3_4", 1},
        {"2_0_0_0", "1_9_9_9", 1},
        {"1_9_9_9", "2_0_0_0", 2},
        {"65535_0_0_0", "1_0_0_0", 1},
        {"1_0_0_0", "65535_0_0_0", 2},
        {"1_0_65535_0", "1_0_1_0", 1},
        {"1_2_3_4", "1_2_3_4", 0},
        {"1_2_3_4", "1_2_3_4_p9_9_9_9", 0},
        {"1_2_3_4", "text", 3},
        {"text", "1_2_3_4", 3},
        {"1_2_3_4", "missing", 3},
        {"missing", "1_2_3_4", 3},
    };
    auto file = [&](const std::string& name) {
        if (name == "text") return dir / "text.txt";
        if (name == "missing") return dir / "missing.dll";
        return versioned(name);
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " against " + c.second);
        EXPECT_EQ(compare(file(c.first), file(c.second)), c.expected);
    }
    EXPECT_EQ(compare(nullArg(), str(versioned("1_2_3_4").wstring())), 3);
    EXPECT_EQ(compare(str(versioned("1_2_3_4").wstring()), nullArg()), 3);
}

// A root block whose fixed information is stated shorter than its structure holds no version, though
// the bytes of a whole structure follow it.
TEST_F(FolderVersionNatives, ShortFixedVersionBlockGivesNoVersion) {
    const fs::path dir = freshDir("file_version_short_block");
    const fs::path lower = versioned("1_2_3_4");
    const fs::path higher = versioned("1_2_3_5");
    // The whole length, as windres wrote it, still compares.
    EXPECT_EQ(compare(withFixedLength(lower, dir / "whole.dll", sizeof(VS_FIXEDFILEINFO)), higher), 2);
    for (WORD length : {WORD(0), WORD(20), WORD(sizeof(VS_FIXEDFILEINFO) - 1)}) {
        SCOPED_TRACE("fixed information of " + std::to_string(length) + " bytes");
        const fs::path shortened = withFixedLength(lower, dir / ("short" + std::to_string(length) + ".dll"), length);
        EXPECT_EQ(compare(shortened, higher), 3);
        EXPECT_EQ(compare(higher, shortened), 3);
    }
}

// The version functions are bound once: a library missing at the first comparison stays missing.
TEST_F(FolderVersionNatives, MissingVersionLibraryIsNotLoadedAgain) {
    if (!inOwnProcess()) return;
    setVersionLibraryForTesting(L"tvk_missing_version.dll");
    EXPECT_EQ(compare(versioned("1_2_3_4"), versioned("1_2_3_5")), 3);
    setVersionLibraryForTesting(L"version.dll");
    EXPECT_EQ(compare(versioned("1_2_3_4"), versioned("1_2_3_5")), 3);
}

}  // namespace
