// The registry natives against Wine's registry: the reading and writing tables, both views, recursive
// and only-if-empty deletion, enumeration, saving and restoring, and the inputs that must never reach
// the registry (null paths and values, paths that name no key).
#include <windows.h>
#include <shlobj.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "java_values.h"
#include "natives_vm.h"
#include "owned_handles.h"
#include "privilege.h"
#include "raw_registry.h"
#include "registry_natives.h"
#include "shell_binding.h"
#include "stdout_capture.h"

using namespace testing_support;
using namespace std::string_literals;

namespace {

constexpr char kRegistry[] = "Registry";
// keyExists0 and createKey0 take a root code, a key path and view flags, and answer a boolean.
constexpr char kKeySignature[] = "(ILjava/lang/String;I)Z";
// getValue0 answers an Object whose class follows the stored type, as describe shows, or null.
constexpr char kGetSignature[] = "(ILjava/lang/String;Ljava/lang/String;I)Ljava/lang/Object;";
// setValue0 takes a root, a key path, a value name, the object, a type code and view flags, and
// answers true once the value is stored.
constexpr char kSetSignature[] = "(ILjava/lang/String;Ljava/lang/String;Ljava/lang/Object;II)Z";
constexpr char kDeleteValueSignature[] = "(ILjava/lang/String;Ljava/lang/String;I)V";
// deleteKey0's boolean asks for deletion only if the key is empty.
constexpr char kDeleteKeySignature[] = "(ILjava/lang/String;ZI)V";
constexpr char kFileSignature[] = "(ILjava/lang/String;Ljava/lang/String;I)Z";
// enumSubKeys0 and enumValues0 return the names as a String[], or null when the key does not open.
constexpr char kEnumSignature[] = "(ILjava/lang/String;I)[Ljava/lang/String;";

// Root key codes of the natives.
constexpr jint kCurrentUser = 2;
constexpr jint kLocalMachine = 3;
constexpr jint kCurrentConfig = 5;
// View flags go to the natives as the Windows KEY_WOW64 bits themselves; 0 leaves the view to the
// system.
constexpr jint kView64 = KEY_WOW64_64KEY;
constexpr jint kView32 = KEY_WOW64_32KEY;

// The ASSERT returns from this helper only but still fails the test; the key closes when key
// leaves scope, since only the key's existence is wanted.
void makeKey(HKEY root, const std::wstring& path, REGSAM view = 0) {
    OwnedKey key;
    ASSERT_EQ(createKey(key, root, path.c_str(), KEY_ALL_ACCESS | view), ERROR_SUCCESS);
}

// Checks the registry directly, without the natives: any failure to open, not only a missing key,
// reads as false.
bool rawKeyExists(HKEY root, const std::wstring& path, REGSAM view = 0) {
    OwnedKey key;
    return openKey(key, root, path.c_str(), KEY_READ | view) == ERROR_SUCCESS;
}

// "absent", or the type and the data bytes.
std::string readRaw(HKEY root, const std::wstring& path, const wchar_t* name, REGSAM view = 0) {
    OwnedKey key;
    if (openKey(key, root, path.c_str(), KEY_READ | view) != ERROR_SUCCESS) return "absent";
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return "absent";
    // The first query gave the size, and the second fills data; for a REG_SZ (1) holding "a" and
    // its NUL, the result is "1:" followed by the bytes 61 00 00 00.
    std::string data(size, '\0');
    RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    return std::to_string(type) + ":" + data;
}
// The same form built from a type and bytes, to compare with what readRaw returns.
std::string raw(DWORD type, const std::string& data) { return std::to_string(type) + ":" + data; }

// Empties the key with RegDeleteTreeW (a null subkey means everything below the opened key),
// releases the handle, then deletes the key itself through root in the same view; a key that does
// not open is left as it is.
void removeTree(HKEY root, const std::wstring& path, REGSAM view) {
    OwnedKey key;
    if (openKey(key, root, path.c_str(), KEY_ALL_ACCESS | view) != ERROR_SUCCESS) return;
    RegDeleteTreeW(key.get(), nullptr);
    key.close();
    RegDeleteKeyExW(root, path.c_str(), view, 0);
}

// Reads the process token's privilege list and reports whether name is in it and enabled; a
// privilege missing from the token reads false, as does any failed lookup.
bool privilegeEnabled(const wchar_t* name) {
    HANDLE opened = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) return false;
    OwnedHandle token(opened);
    LUID luid{};
    if (!LookupPrivilegeValueW(nullptr, name, &luid)) return false;
    DWORD size = 0;
    // The first call only learns the size that the list needs.
    GetTokenInformation(token.get(), TokenPrivileges, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token.get(), TokenPrivileges, buffer.data(), size, &size)) return false;
    const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
    for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
        const LUID_AND_ATTRIBUTES& entry = privileges->Privileges[i];
        // LUID has no equality operator, so both halves are compared.
        if (entry.Luid.LowPart == luid.LowPart && entry.Luid.HighPart == luid.HighPart)
            return (entry.Attributes & SE_PRIVILEGE_ENABLED) != 0;
    }
    return false;
}

// A value stored byte for byte under the name label, with describe's text expected for getValue0's
// answer.
struct ReadCase {
    const char* label;
    DWORD type;
    std::string data;
    std::string expected;
};

class RegistryNatives : public NativesVm {
protected:
    void SetUp() override {
        NativesVm::SetUp();
        // Each test works in a key named after it, e.g.
        // Software\TvkRegistryTest\NullKeyPathIsNoKey, so no two tests of this fixture share a
        // key.
        keyPath = L"Software\\TvkRegistryTest\\" + widen(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Also cleared before the test, so keys left by an interrupted earlier run do not show.
        removeTestKeys();
    }
    void TearDown() override {
        removeTestKeys();
        NativesVm::TearDown();
    }
    void removeTestKeys() {
        removeTree(HKEY_CURRENT_USER, keyPath, 0);
        // HKLM is cleared in both views, since the view tests write to each; HKCU is cleared only
        // in the default view.
        removeTree(HKEY_LOCAL_MACHINE, keyPath, KEY_WOW64_64KEY);
        removeTree(HKEY_LOCAL_MACHINE, keyPath, KEY_WOW64_32KEY);
    }

    // No argument gives keyPath itself; "a\b" gives keyPath\a\b.
    jvalue path(const std::wstring& below = L"") { return str(below.empty() ? keyPath : keyPath + L"\\" + below); }
    // A null pointer becomes a Java null, which names the key's default value.
    jvalue name(const wchar_t* text) { return text ? str(text) : nullArg(); }

    bool keyExists(jint root, jvalue key, jint view = 0) {
        return callBoolean(kRegistry, "keyExists0", kKeySignature, {intArg(root), key, intArg(view)});
    }
    bool createKey(jint root, jvalue key, jint view = 0) {
        return callBoolean(kRegistry, "createKey0", kKeySignature, {intArg(root), key, intArg(view)});
    }
    jobject getValue(jint root, jvalue key, jvalue value, jint view = 0) {
        return callObject(kRegistry, "getValue0", kGetSignature, {intArg(root), key, value, intArg(view)});
    }
    // From the write cases: code 1 writes text, 2 an Integer, 3 a String[], 4 a byte[] and 5
    // expand text; 0, 6 or an object of the wrong class writes nothing.
    bool setValue(jint root, jvalue key, jvalue value, jvalue object, jint code, jint view = 0) {
        return callBoolean(kRegistry, "setValue0", kSetSignature, {intArg(root), key, value, object, intArg(code), intArg(view)});
    }
    void deleteValue(jint root, jvalue key, jvalue value, jint view = 0) {
        call(kRegistry, "deleteValue0", kDeleteValueSignature, {intArg(root), key, value, intArg(view)});
    }
    void deleteKey(jint root, jvalue key, bool onlyIfEmpty, jint view = 0) {
        call(kRegistry, "deleteKey0", kDeleteKeySignature, {intArg(root), key, boolArg(onlyIfEmpty), intArg(view)});
    }
    bool saveKey(jint root, jvalue key, jvalue file, jint view = 0) {
        return callBoolean(kRegistry, "saveKey0", kFileSignature, {intArg(root), key, file, intArg(view)});
    }
    bool restoreKey(jint root, jvalue key, jvalue file, jint view = 0) {
        return callBoolean(kRegistry, "restoreKey0", kFileSignature, {intArg(root), key, file, intArg(view)});
    }
    jobject enumSubKeys(jint root, jvalue key, jint view = 0) {
        return callObject(kRegistry, "enumSubKeys0", kEnumSignature, {intArg(root), key, intArg(view)});
    }
    jobject enumValues(jint root, jvalue key, jint view = 0) {
        return callObject(kRegistry, "enumValues0", kEnumSignature, {intArg(root), key, intArg(view)});
    }

    // setValue0 takes an Object, so an integer goes as a java.lang.Integer.
    jvalue integer(jint number) {
        jvalue value{};
        value.l = newObjectWithInt(env, "java/lang/Integer", number);
        return value;
    }

    // A Java result as text: S:string, E:expand-string object, B:hex bytes, I:integer, M:["a","b"], null.
    std::string describe(jobject value) {
        if (!value) return "null";
        const std::string cls = className(value);
        auto escaped = [](const std::wstring& text) {
            std::string out;
            // NULs show as the two characters \0, so the expected texts can spell them out: a
            // stored "abc" with two NULs reads S:abc\0.
            for (wchar_t c : text) out += c ? narrow(std::wstring(1, c)) : "\\0";
            return out;
        };
        if (cls == "java.lang.String") return "S:" + escaped(text(value));
        if (cls == "java.lang.Integer") return "I:" + std::to_string(intValue(value));
        if (cls == "[B") {
            std::string hex;
            // Two lowercase hex digits per byte, high nibble first: 0x7f gives 7f.
            for (unsigned char c : byteData(value)) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
            return "B:" + hex;
        }
        if (cls == "[Ljava.lang.String;") {
            std::string out = "M:[";
            std::vector<std::wstring> elements = texts(value);
            // Elements are quoted and joined by commas: a and b give M:["a","b"].
            for (size_t i = 0; i < elements.size(); ++i) out += (i ? ",\"" : "\"") + escaped(elements[i]) + "\"";
            return out + "]";
        }
        // The stand-in VM does not run Java code: Object.toString shows the class and what its
        // constructor was given.
        jmethodID toString = env->GetMethodID(env->FindClass("java/lang/Object"), "toString", "()Ljava/lang/String;");
        return "E:" + narrow(text(env->CallObjectMethod(value, toString)));
    }

    // Each case stored under its label as value name, then read by getValue0.
    template <size_t N>
    void expectReads(const ReadCase (&cases)[N]) {
        for (const ReadCase& c : cases) {
            SCOPED_TRACE(c.label);
            const std::wstring valueName = widen(c.label);
            // Stored raw, each case under its own name, so no NUL is added and no case overwrites
            // another.
            putRaw(HKEY_CURRENT_USER, keyPath, valueName.c_str(), c.type, c.data);
            EXPECT_EQ(describe(getValue(kCurrentUser, path(), name(valueName.c_str()))), c.expected);
        }
    }

    // Enumeration order is not fixed, so comparisons sort the names first.
    std::vector<std::wstring> sortedTexts(jobject array) {
        std::vector<std::wstring> result = texts(array);
        std::sort(result.begin(), result.end());
        return result;
    }

    std::wstring keyPath;
};


TEST_F(RegistryNatives, ReadsEachTypeByTheReadingTable) {
    // The stored text has one backslash; the toString text shows it doubled inside quotes, with
    // %TEMP% left unexpanded.
    const std::string kExpand = "E:com/tarvelink/api/windows/WinRegistry$ExpandString(\"%TEMP%\\\\x\")";
    // From the cases: REG_SZ drops one final NUL and an odd last byte but keeps any other NUL;
    // REG_DWORD needs at least four bytes and reads the first four little-endian, so 78 56 34 12
    // is 0x12345678 = 305419896; REG_MULTI_SZ splits at NULs, so a single NUL or no data gives no
    // elements while two NULs give one empty element; REG_QWORD, REG_NONE and the big-endian dword
    // read as null.
    const ReadCase cases[] = {
        {"text without NUL", REG_SZ, utf16("abc"), "S:abc"},
        {"text with one NUL", REG_SZ, utf16("abc\0"s), "S:abc"},
        {"text with two NULs keeps one", REG_SZ, utf16("abc\0\0"s), "S:abc\\0"},
        {"text with an inner NUL", REG_SZ, utf16("a\0b\0"s), "S:a\\0b"},
        {"text of an odd byte count", REG_SZ, utf16("abc") + "x", "S:abc"},
        {"empty text", REG_SZ, "", "S:"},
        {"expand text", REG_EXPAND_SZ, utf16("%TEMP%\\x\0"s), kExpand},
        {"bytes", REG_BINARY, "\x00\x7f\x80\xff"s, "B:007f80ff"},
        {"no bytes", REG_BINARY, "", "B:"},
        {"dword", REG_DWORD, "\x78\x56\x34\x12"s, "I:305419896"},
        {"negative dword", REG_DWORD, "\xfe\xff\xff\xff"s, "I:-2"},
        {"dword with more than four bytes", REG_DWORD, "\x01\x00\x00\x00\x09\x09"s, "I:1"},
        {"dword of two bytes", REG_DWORD, "\x01\x02"s, "null"},
        {"multi a b", REG_MULTI_SZ, utf16("a\0b\0\0"s), "M:[\"a\",\"b\"]"},
        {"multi of two NULs", REG_MULTI_SZ, utf16("\0\0"s), "M:[\"\"]"},
        {"multi of one NUL", REG_MULTI_SZ, utf16("\0"s), "M:[]"},
        {"multi without data", REG_MULTI_SZ, "", "M:[]"},
        {"multi with an empty element", REG_MULTI_SZ, utf16("a\0\0b\0\0"s), "M:[\"a\",\"\",\"b\"]"},
        {"multi without final NULs", REG_MULTI_SZ, utf16("ab"), "M:[\"ab\"]"},
        {"multi with one final NUL", REG_MULTI_SZ, utf16("a\0bc\0"s), "M:[\"a\",\"bc\"]"},
        {"qword", REG_QWORD, "\x01\x00\x00\x00\x00\x00\x00\x00"s, "null"},
        {"none", REG_NONE, "\x01"s, "null"},
        {"big-endian dword", REG_DWORD_BIG_ENDIAN, "\x00\x00\x00\x01"s, "null"},
    };
    expectReads(cases);
}

// Values as large as the 100000-byte buffer read whole, never past the data; a larger one reads as null.
TEST_F(RegistryNatives, ReadsValuesUpToTheBufferSize) {
    // 100000 bytes are 50000 UTF-16 characters: 50000 'm' or 't' fill the buffer with no NUL, and
    // 49999 'u' fill it with their NUL; 100001 binary bytes exceed it by one and read as null.
    const ReadCase cases[] = {
        {"multi filling the buffer without NULs", REG_MULTI_SZ, utf16(std::string(50000, 'm')),
         "M:[\"" + std::string(50000, 'm') + "\"]"},
        {"text filling the buffer", REG_SZ, utf16(std::string(50000, 't')), "S:" + std::string(50000, 't')},
        {"text filling the buffer with its NUL", REG_SZ, utf16(std::string(49999, 'u') + "\0"s), "S:" + std::string(49999, 'u')},
        {"bytes beyond the buffer", REG_BINARY, std::string(100001, 'b'), "null"},
    };
    expectReads(cases);
}

// The key's default value is the one of a null value name, for reading, writing and deleting.
TEST_F(RegistryNatives, NullValueNameIsTheDefaultValue) {
    // Code 1 stores REG_SZ with a terminating NUL, as readRaw shows.
    EXPECT_TRUE(setValue(kCurrentUser, path(), nullArg(), str(L"default"), 1));
    EXPECT_EQ(readRaw(HKEY_CURRENT_USER, keyPath, nullptr), raw(REG_SZ, utf16("default\0"s)));
    EXPECT_EQ(describe(getValue(kCurrentUser, path(), nullArg())), "S:default");
    deleteValue(kCurrentUser, path(), nullArg());
    EXPECT_EQ(readRaw(HKEY_CURRENT_USER, keyPath, nullptr), "absent");
}

struct WriteCase {
    const char* label;
    jint code;
    std::function<jvalue()> value;
    std::string expected;  // what the registry holds afterwards, by readRaw
};

TEST_F(RegistryNatives, WritesEachCodeByTheWritingTable) {
    const std::string text60000(60000, 'x');
    std::string bytes150000(150000, '\0');
    // char(i * 7) wraps modulo 256, so the bytes vary along the buffer and a copy cut or shifted
    // at the wrong place would differ.
    for (size_t i = 0; i < bytes150000.size(); ++i) bytes150000[i] = char(i * 7);
    // 49998 characters plus the element's NUL and the list's NUL make 50000, exactly 100000 bytes;
    // 49999 characters need 100002 bytes and are refused.
    const std::wstring fits(49998, L'f');
    const std::wstring tooLong(49999, L'g');
    // From the expectations: text is cut at an embedded NUL and to 49999 characters, whose NUL
    // brings it to 100000 bytes; bytes are cut to 100000; a text array beyond the buffer, or one
    // with an empty or a null element, is refused, and so is a null object, an unknown code or an
    // object of the wrong class.
    const WriteCase cases[] = {
        {"text", 1, [&] { return str(L"text"); }, raw(REG_SZ, utf16("text\0"s))},
        {"text cut at an embedded NUL", 1, [&] { return str(L"ab\0cd"s); }, raw(REG_SZ, utf16("ab\0"s))},
        {"empty text", 1, [&] { return str(L""); }, raw(REG_SZ, utf16("\0"s))},
        {"text cut to 49999 characters", 1, [&] { return str(widen(text60000)); },
         raw(REG_SZ, utf16(text60000.substr(0, 49999) + "\0"s))},
        {"expand text", 5, [&] { return str(L"%TEMP%\\y"); }, raw(REG_EXPAND_SZ, utf16("%TEMP%\\y\0"s))},
        {"integer", 2, [&] { return integer(-2); }, raw(REG_DWORD, "\xfe\xff\xff\xff"s)},
        {"texts", 3, [&] { return strings({L"a", L"bc"}); }, raw(REG_MULTI_SZ, utf16("a\0bc\0\0"s))},
        {"no texts", 3, [&] { return strings({}); }, raw(REG_MULTI_SZ, utf16("\0"s))},
        {"texts filling the buffer", 3, [&] { return strings({fits.c_str()}); },
         raw(REG_MULTI_SZ, utf16(fits + L'\0' + L'\0'))},
        {"texts beyond the buffer", 3, [&] { return strings({tooLong.c_str()}); }, "absent"},
        {"texts with an empty element", 3, [&] { return strings({L"a", L""}); }, "absent"},
        {"texts with a null element", 3, [&] { return strings({L"a", nullptr}); }, "absent"},
        {"bytes", 4, [&] { return bytes("\x00\x01\xff"s); }, raw(REG_BINARY, "\x00\x01\xff"s)},
        {"bytes cut to 100000", 4, [&] { return bytes(bytes150000); },
         raw(REG_BINARY, bytes150000.substr(0, 100000))},
        {"unknown code 6", 6, [&] { return str(L"six"); }, "absent"},
        {"unknown code 0", 0, [&] { return str(L"zero"); }, "absent"},
        {"null text", 1, [] { return nullArg(); }, "absent"},
        {"null integer", 2, [] { return nullArg(); }, "absent"},
        {"null texts", 3, [] { return nullArg(); }, "absent"},
        {"null bytes", 4, [] { return nullArg(); }, "absent"},
        {"null expand text", 5, [] { return nullArg(); }, "absent"},
        {"integer code with a text", 2, [&] { return str(L"7"); }, "absent"},
        {"text code with bytes", 1, [&] { return bytes("b"); }, "absent"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::wstring valueName = widen(c.label);
        // The value goes under sub\key, which does not exist yet, so each accepted write also
        // creates both keys.
        const bool written = setValue(kCurrentUser, path(L"sub\\key"), name(valueName.c_str()), c.value(), c.code);
        // setValue0 answers true exactly when a value ends up stored.
        EXPECT_EQ(written, c.expected != "absent");
        const std::string stored = readRaw(HKEY_CURRENT_USER, keyPath + L"\\sub\\key", valueName.c_str());
        // Sizes are compared first, then a check that prints only the first 40 bytes, so a
        // mismatch in a 100000-byte value stays readable.
        EXPECT_EQ(stored.size(), c.expected.size());
        EXPECT_TRUE(stored == c.expected) << stored.substr(0, 40);
    }
}

// A refused value creates no key on its way.
TEST_F(RegistryNatives, RefusedValueCreatesNoKey) {
    // Code 6 is refused before anything is created: neither new nor keyPath itself appears.
    EXPECT_FALSE(setValue(kCurrentUser, path(L"new"), name(L"v"), str(L"x"), 6));
    EXPECT_FALSE(rawKeyExists(HKEY_CURRENT_USER, keyPath));
}

// A write the registry refuses is reported on standard output with its error code.
TEST_F(RegistryNatives, FailedWritePrintsItsErrorCode) {
    // A name of 20000 characters, beyond what the registry accepts.
    const std::wstring overlongName(20000, L'n');
    StdoutCapture capture(freshDir("registry_failed_write") / "stdout.txt");
    // Everything the native prints until finish is compared whole: the message and the error code.
    const bool written = setValue(kCurrentUser, path(), name(overlongName.c_str()), str(L"x"), 1);
    const std::string printed = capture.finish();
    EXPECT_FALSE(written);
    // Wine refuses a value name beyond 16383 characters with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(printed, "no success 87\n");
}

TEST_F(RegistryNatives, CreatesAndFindsKeysAndDeletesValues) {
    EXPECT_FALSE(keyExists(kCurrentUser, path(L"a\\b")));
    EXPECT_TRUE(createKey(kCurrentUser, path(L"a\\b")));
    EXPECT_TRUE(rawKeyExists(HKEY_CURRENT_USER, keyPath + L"\\a\\b"));
    EXPECT_TRUE(keyExists(kCurrentUser, path(L"a\\b")));
    // Creating a key that already exists still answers true.
    EXPECT_TRUE(createKey(kCurrentUser, path(L"a\\b")));
    putRaw(HKEY_CURRENT_USER, keyPath, L"doomed", REG_SZ, utf16("x\0"s));
    putRaw(HKEY_CURRENT_USER, keyPath, L"kept", REG_SZ, utf16("x\0"s));
    deleteValue(kCurrentUser, path(), name(L"doomed"));
    // Deleting a value under a missing key touches nothing: kept stays, and missing is not
    // created.
    deleteValue(kCurrentUser, path(L"missing"), name(L"kept"));
    EXPECT_EQ(readRaw(HKEY_CURRENT_USER, keyPath, L"doomed"), "absent");
    EXPECT_NE(readRaw(HKEY_CURRENT_USER, keyPath, L"kept"), "absent");
    EXPECT_FALSE(rawKeyExists(HKEY_CURRENT_USER, keyPath + L"\\missing"));
}

// KEY_WOW64_32KEY under HKLM\Software reaches the 32-bit view, WOW6432Node, and only that.
TEST_F(RegistryNatives, ViewSelectsThe32BitOr64BitKey) {
    EXPECT_TRUE(setValue(kLocalMachine, path(), name(L"v"), str(L"in32"), 1, kView32));
    // Swaps the leading Software for Software\WOW6432Node, so Software\TvkRegistryTest\X becomes
    // Software\WOW6432Node\TvkRegistryTest\X; it is read in the 64-bit view, where the 32-bit key
    // shows.
    const std::wstring node = L"Software\\WOW6432Node" + keyPath.substr(std::wstring(L"Software").size());
    EXPECT_EQ(readRaw(HKEY_LOCAL_MACHINE, node, L"v", KEY_WOW64_64KEY), raw(REG_SZ, utf16("in32\0"s)));
    EXPECT_FALSE(rawKeyExists(HKEY_LOCAL_MACHINE, keyPath, KEY_WOW64_64KEY));
    EXPECT_TRUE(keyExists(kLocalMachine, path(), kView32));
    EXPECT_FALSE(keyExists(kLocalMachine, path(), kView64));
    EXPECT_EQ(describe(getValue(kLocalMachine, path(), name(L"v"), kView32)), "S:in32");
    EXPECT_EQ(describe(getValue(kLocalMachine, path(), name(L"v"), kView64)), "null");
    // The reverse case: a key made in the 64-bit view is absent from the 32-bit one.
    EXPECT_TRUE(createKey(kLocalMachine, path(L"only64"), kView64));
    EXPECT_TRUE(rawKeyExists(HKEY_LOCAL_MACHINE, keyPath + L"\\only64", KEY_WOW64_64KEY));
    EXPECT_FALSE(rawKeyExists(HKEY_LOCAL_MACHINE, keyPath + L"\\only64", KEY_WOW64_32KEY));
    // Only this test's key is found, since every test clears its HKLM keys in both views.
    EXPECT_EQ(texts(enumSubKeys(kLocalMachine, str(L"Software\\TvkRegistryTest"), kView32)),
              std::vector<std::wstring>{L"ViewSelectsThe32BitOr64BitKey"});
}

struct TreeCase {
    const char* label;
    jint root;
    jint view;
    REGSAM otherView;  // where a key of the same path must survive
};

// A whole tree goes, children before their parents, in the view asked for; the same path in the other
// view stays.
TEST_F(RegistryNatives, DeletesTheWholeTreeInItsView) {
    // HKCU has no second view here (0); for HKLM the opposite view gets a key named other at the
    // same path, and it must survive.
    const TreeCase cases[] = {
        {"current user", kCurrentUser, 0, 0},
        {"32-bit view", kLocalMachine, kView32, KEY_WOW64_64KEY},
        {"64-bit view", kLocalMachine, kView64, KEY_WOW64_32KEY},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.label);
        HKEY root = c.root == kCurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
        const REGSAM view = static_cast<REGSAM>(c.view);
        // putRaw creates the chain a\b\c, so keyPath holds a tree three levels deep with a value
        // at its bottom.
        putRaw(root, keyPath + L"\\a\\b\\c", L"deep", REG_SZ, utf16("x\0"s), view);
        makeKey(root, keyPath + L"\\a\\d", view);
        makeKey(root, keyPath + L"\\e", view);
        putRaw(root, keyPath, L"top", REG_DWORD, "\x01\x00\x00\x00"s, view);
        if (c.otherView) makeKey(root, keyPath + L"\\other", c.otherView);
        deleteKey(c.root, path(), false, c.view);
        EXPECT_FALSE(rawKeyExists(root, keyPath, view));
        if (c.otherView) {
            EXPECT_TRUE(rawKeyExists(root, keyPath + L"\\other", c.otherView));
        }
        // Cleared between cases, the other view's key included, so each case starts from nothing.
        removeTestKeys();
    }
}

struct OnlyIfEmptyCase {
    const char* label;
    bool withValue;
    bool withSubKey;
    bool onlyIfEmpty;
    bool survives;
};

TEST_F(RegistryNatives, OnlyIfEmptyDeletesNothingFromAKeyWithContent) {
    // Only the flag protects content: a value or a subkey keeps the key, while an empty key, or
    // the flag turned off, lets it go.
    const OnlyIfEmptyCase cases[] = {
        {"one value", true, false, true, true},
        {"one subkey", false, true, true, true},
        {"empty", false, false, true, false},
        {"one value without the flag", true, false, false, false},
    };
    for (const OnlyIfEmptyCase& c : cases) {
        SCOPED_TRACE(c.label);
        makeKey(HKEY_CURRENT_USER, keyPath);
        if (c.withValue) putRaw(HKEY_CURRENT_USER, keyPath, L"v", REG_SZ, utf16("x\0"s));
        if (c.withSubKey) makeKey(HKEY_CURRENT_USER, keyPath + L"\\sub");
        deleteKey(kCurrentUser, path(), c.onlyIfEmpty);
        EXPECT_EQ(rawKeyExists(HKEY_CURRENT_USER, keyPath), c.survives);
        if (c.survives && c.withValue) {
            EXPECT_NE(readRaw(HKEY_CURRENT_USER, keyPath, L"v"), "absent");
        }
        removeTestKeys();
    }
}

// A missing key: nothing deleted, nothing created, nothing reported.
TEST_F(RegistryNatives, DeletingAMissingKeyDoesNothing) {
    makeKey(HKEY_CURRENT_USER, keyPath);
    StdoutCapture capture(freshDir("registry_missing_key") / "stdout.txt");
    // Both modes, on a key that is not there.
    deleteKey(kCurrentUser, path(L"missing"), true);
    deleteKey(kCurrentUser, path(L"missing"), false);
    // No message at all, unlike a refused write, which prints its error code.
    EXPECT_EQ(capture.finish(), "");
    EXPECT_TRUE(rawKeyExists(HKEY_CURRENT_USER, keyPath));
    EXPECT_FALSE(rawKeyExists(HKEY_CURRENT_USER, keyPath + L"\\missing"));
}

// An unknown root code is no key: nothing found, read, written or deleted.
TEST_F(RegistryNatives, UnknownRootCodeIsNoKey) {
    putRaw(HKEY_CURRENT_USER, keyPath, L"v", REG_SZ, utf16("x\0"s));
    // None of 6, 0 or -1 is a root code; each round ends by checking that the HKCU value at the
    // same path is untouched.
    for (jint root : {6, 0, -1}) {
        SCOPED_TRACE(root);
        EXPECT_FALSE(keyExists(root, path()));
        EXPECT_EQ(describe(getValue(root, path(), name(L"v"))), "null");
        EXPECT_FALSE(createKey(root, path(L"new")));
        EXPECT_FALSE(setValue(root, path(), name(L"w"), str(L"x"), 1));
        // Enumeration answers null, as it does for a missing key.
        EXPECT_EQ(enumSubKeys(root, path()), nullptr);
        EXPECT_EQ(enumValues(root, path()), nullptr);
        deleteValue(root, path(), name(L"v"));
        deleteKey(root, path(), false);
        EXPECT_NE(readRaw(HKEY_CURRENT_USER, keyPath, L"v"), "absent");
    }
}

// A null key path never opens the root itself.
TEST_F(RegistryNatives, NullKeyPathIsNoKey) {
    const jvalue file = str((freshDir("registry_null_path") / "saved.reg").wstring());
    EXPECT_FALSE(keyExists(kCurrentUser, nullArg()));
    EXPECT_FALSE(createKey(kCurrentUser, nullArg()));
    EXPECT_EQ(describe(getValue(kCurrentUser, nullArg(), nullArg())), "null");
    // A distinctive name: if the null path reached the root itself, readRaw with an empty path
    // would find this value.
    EXPECT_FALSE(setValue(kCurrentUser, nullArg(), name(L"TvkRegistryTestNullPath"), str(L"x"), 1));
    EXPECT_EQ(readRaw(HKEY_CURRENT_USER, L"", L"TvkRegistryTestNullPath"), "absent");
    EXPECT_EQ(enumSubKeys(kCurrentUser, nullArg()), nullptr);
    EXPECT_EQ(enumValues(kCurrentUser, nullArg()), nullptr);
    EXPECT_FALSE(saveKey(kCurrentUser, nullArg(), file));
    EXPECT_FALSE(restoreKey(kCurrentUser, nullArg(), file));
    deleteValue(kCurrentUser, nullArg(), name(L"TvkRegistryTestNullPath"));
}

// A key path that names no key below the root (null, empty, only separators) deletes nothing: the
// deletion would otherwise start at the root and empty it. The root is HKEY_CURRENT_CONFIG, where a
// failure does the least harm to the other tests.
TEST_F(RegistryNatives, DeletingWithoutAKeyNameLeavesTheRootAlone) {
    const std::wstring sentinel = L"TvkRegistryTestSentinel";
    makeKey(HKEY_CURRENT_CONFIG, sentinel + L"\\child");
    // Null, empty and separator-only paths, each in both modes; the sentinel's child would vanish
    // if any of them reached the root.
    for (bool onlyIfEmpty : {false, true}) {
        deleteKey(kCurrentConfig, nullArg(), onlyIfEmpty);
        deleteKey(kCurrentConfig, str(L""), onlyIfEmpty);
        deleteKey(kCurrentConfig, str(L"\\"), onlyIfEmpty);
    }
    EXPECT_TRUE(rawKeyExists(HKEY_CURRENT_CONFIG, sentinel + L"\\child"));
    removeTree(HKEY_CURRENT_CONFIG, sentinel, 0);
}

// A key that is there but does not open for writing (here: refused by the seam that opens keys, as a
// key whose rights allow reading and deleting but not setting values) may hold anything: only a key
// that is not found goes on to the deletion.
LONG writeOpenAnswer = ERROR_SUCCESS;
// Any open that asks for KEY_SET_VALUE gets writeOpenAnswer without opening anything; other opens
// reach RegOpenKeyExW, so reading still works.
LONG WINAPI openAnsweringWrites(HKEY root, const wchar_t* path, DWORD options, REGSAM access, HKEY* key) {
    if (access & KEY_SET_VALUE) return writeOpenAnswer;
    return RegOpenKeyExW(root, path, options, access, key);
}

TEST_F(RegistryNatives, OnlyIfEmptyGoesOnOnlyForAKeyNotFound) {
    // Each answer paired with whether keyPath\sub must survive an only-if-empty deletion of
    // keyPath: only ERROR_FILE_NOT_FOUND lets the deletion go on.
    const std::pair<LONG, bool> cases[] = {
        {ERROR_ACCESS_DENIED, true},
        {ERROR_NOT_ENOUGH_MEMORY, true},
        {ERROR_FILE_NOT_FOUND, false},
    };
    setRegistryKeyOpenForTesting(openAnsweringWrites);
    for (const auto& [answer, survives] : cases) {
        SCOPED_TRACE(answer);
        writeOpenAnswer = answer;
        // The value under sub gives keyPath content, so any deletion that goes ahead removes sub
        // with it.
        putRaw(HKEY_CURRENT_USER, keyPath + L"\\sub", L"v", REG_SZ, utf16("x\0"s));
        deleteKey(kCurrentUser, path(), true);
        EXPECT_EQ(rawKeyExists(HKEY_CURRENT_USER, keyPath + L"\\sub"), survives);
        removeTestKeys();
    }
    // The seam is reset so later tests open keys normally.
    setRegistryKeyOpenForTesting(nullptr);
}

// However many names, the result is made holding only a few local references at once (the VM
// checks the capacity a native is granted).
TEST_F(RegistryNatives, EnumeratesAThousandSubKeysAndValues) {
    // The names n10000 to n10999 all have five digits, so sorting them as text keeps their numeric
    // order and matches expected as it was built.
    std::vector<std::wstring> expected;
    for (int i = 0; i < 1000; ++i) {
        expected.push_back(L"n" + std::to_wstring(10000 + i));
        makeKey(HKEY_CURRENT_USER, keyPath + L"\\" + expected.back());
        // Each name is also a value of keyPath, so both enumerations list 1000 names.
        putRaw(HKEY_CURRENT_USER, keyPath, expected.back().c_str(), REG_DWORD, "\x01\x00\x00\x00"s);
    }
    EXPECT_EQ(sortedTexts(enumSubKeys(kCurrentUser, path())), expected);
    EXPECT_EQ(sortedTexts(enumValues(kCurrentUser, path())), expected);
}

TEST_F(RegistryNatives, ReadsAMultiStringOf25000Elements) {
    std::vector<std::wstring> expected;
    std::wstring data;
    for (int i = 0; i < 25000; ++i) {
        // Every fourth element (i = 0, 4, 8 and so on) is empty, and the rest are one letter each;
        // for example, i = 1 gives "b".
        expected.push_back(i % 4 ? std::wstring(1, wchar_t(L'a' + i % 26)) : L"");
        data += expected.back() + L'\0';
    }
    // This second NUL ends the list: 6250 empty and 18750 one-letter elements with their NULs,
    // plus this one, make 43751 characters, or 87502 bytes, within the 100000-byte buffer.
    data += L'\0';
    putRaw(HKEY_CURRENT_USER, keyPath, L"many", REG_MULTI_SZ, utf16(data));
    EXPECT_EQ(texts(getValue(kCurrentUser, path(), name(L"many"))), expected);
}

TEST_F(RegistryNatives, EnumeratesSubKeysAndValueNamesWhole) {
    // 16383 characters, the longest value name accepted (FailedWritePrintsItsErrorCode shows a
    // longer one refused).
    const std::wstring longest(16383, L'z');
    const std::wstring beyondOldBuffer(5000, L'y');
    // c\deeper makes c with a child of its own; only direct children are listed.
    for (const wchar_t* sub : {L"a", L"b", L"c\\deeper"}) makeKey(HKEY_CURRENT_USER, keyPath + L"\\" + sub);
    for (const std::wstring& value : {std::wstring(L"x"), longest, beyondOldBuffer})
        putRaw(HKEY_CURRENT_USER, keyPath, value.c_str(), REG_SZ, utf16("v\0"s));
    // The default value is listed under an empty name.
    putRaw(HKEY_CURRENT_USER, keyPath, nullptr, REG_SZ, utf16("default\0"s));
    EXPECT_EQ(sortedTexts(enumSubKeys(kCurrentUser, path())), (std::vector<std::wstring>{L"a", L"b", L"c"}));
    EXPECT_EQ(sortedTexts(enumValues(kCurrentUser, path())), (std::vector<std::wstring>{L"", L"x", beyondOldBuffer, longest}));
    // A key without subkeys or values gives an empty array, while a missing key gives null.
    EXPECT_EQ(describe(enumSubKeys(kCurrentUser, path(L"a"))), "M:[]");
    EXPECT_EQ(describe(enumValues(kCurrentUser, path(L"a"))), "M:[]");
    EXPECT_EQ(enumSubKeys(kCurrentUser, path(L"missing")), nullptr);
    EXPECT_EQ(enumValues(kCurrentUser, path(L"missing")), nullptr);
}

// Wine writes its own text format rather than a hive: the file shows which key was saved.
TEST_F(RegistryNatives, SaveKeyEnablesTheBackupPrivilegeAndSavesTheKey) {
    putRaw(HKEY_CURRENT_USER, keyPath, L"marker", REG_SZ, utf16("saved-text\0"s));
    const fs::path dir = freshDir("registry_save_key");
    // Disabled first, so its being enabled afterwards shows that saveKey0 enabled it.
    ASSERT_TRUE(setPrivilege(L"SeBackupPrivilege", false));
    ASSERT_FALSE(privilegeEnabled(L"SeBackupPrivilege"));
    EXPECT_TRUE(saveKey(kCurrentUser, path(), str((dir / "saved.reg").wstring())));
    EXPECT_TRUE(privilegeEnabled(L"SeBackupPrivilege"));
    const std::string saved = readFile(dir / "saved.reg");
    EXPECT_TRUE(mentions(saved, "\"marker\"=\"saved-text\"")) << saved;
    // A missing key fails, and no file is created.
    EXPECT_FALSE(saveKey(kCurrentUser, path(L"missing"), str((dir / "missing.reg").wstring())));
    EXPECT_FALSE(fs::exists(dir / "missing.reg"));
    EXPECT_FALSE(saveKey(kCurrentUser, path(), nullArg()));
}

// Wine's RegRestoreKeyW accepts any file and restores nothing, refusing only a missing or empty path:
// what shows is the privileges, the key created for the restore, and the path reaching the call.
TEST_F(RegistryNatives, RestoreKeyEnablesBothPrivilegesAndCreatesTheKey) {
    const fs::path file = freshDir("registry_restore_key") / "hive";
    writeFile(file, "hive");
    ASSERT_TRUE(setPrivilege(L"SeBackupPrivilege", false));
    ASSERT_TRUE(setPrivilege(L"SeRestorePrivilege", false));
    EXPECT_TRUE(restoreKey(kCurrentUser, path(L"restored"), str(file.wstring())));
    EXPECT_TRUE(privilegeEnabled(L"SeBackupPrivilege"));
    EXPECT_TRUE(privilegeEnabled(L"SeRestorePrivilege"));
    // The key restored into is created, here keyPath\restored.
    EXPECT_TRUE(rawKeyExists(HKEY_CURRENT_USER, keyPath + L"\\restored"));
    EXPECT_FALSE(restoreKey(kCurrentUser, path(L"restored"), str(L"")));
    // A null file is refused before the key is made: other does not appear.
    EXPECT_FALSE(restoreKey(kCurrentUser, path(L"other"), nullArg()));
    EXPECT_FALSE(rawKeyExists(HKEY_CURRENT_USER, keyPath + L"\\other"));
}

// Each call reads through a buffer of its own: two threads reading different values at once each see
// their own.
TEST_F(RegistryNatives, ThreadsReadingAtOnceSeeTheirOwnValues) {
    // 40000 characters are 80000 bytes, within the 100000-byte buffer; each reader checks every
    // character of each answer.
    const size_t length = 40000;
    putRaw(HKEY_CURRENT_USER, keyPath, L"a", REG_SZ, utf16(std::string(length, 'a')));
    putRaw(HKEY_CURRENT_USER, keyPath, L"b", REG_SZ, utf16(std::string(length, 'b')));
    std::atomic<int> wrong{0};
    std::atomic<int> read{0};
    auto reader = [&](const wchar_t* valueName, wchar_t letter) {
        JNIEnv* threadEnv = nullptr;
        // Each thread attaches for a JNIEnv of its own; if attaching fails, read falls short of
        // 300 and the test fails.
        if (vm->AttachCurrentThread(reinterpret_cast<void**>(&threadEnv), nullptr) != JNI_OK) return;
        jclass cls = threadEnv->FindClass((std::string(kWin32Package) + kRegistry).c_str());
        jmethodID getValue0 = threadEnv->GetStaticMethodID(cls, "getValue0", kGetSignature);
        jstring key = threadEnv->NewString(reinterpret_cast<const jchar*>(keyPath.c_str()), jsize(keyPath.size()));
        // Length 1: the value name is just "a" or "b".
        jstring value = threadEnv->NewString(reinterpret_cast<const jchar*>(valueName), 1);
        std::wstring got(length, L'\0');
        for (int i = 0; i < 150; ++i) {
            auto result = static_cast<jstring>(threadEnv->CallStaticObjectMethod(cls, getValue0, kCurrentUser, key, value, 0));
            // A null or wrongly sized answer counts as wrong and is not read further.
            if (!result || threadEnv->GetStringLength(result) != jsize(length)) {
                ++wrong;
                continue;
            }
            threadEnv->GetStringRegion(result, 0, jsize(length), reinterpret_cast<jchar*>(got.data()));
            if (got.find_first_not_of(letter) != std::wstring::npos) ++wrong;
            ++read;
            // Dropped each round so that 150 results do not pile up as local references.
            threadEnv->DeleteLocalRef(result);
        }
        vm->DetachCurrentThread();
    };
    std::thread first(reader, L"a", L'a');
    std::thread second(reader, L"b", L'b');
    first.join();
    second.join();
    // Two threads with 150 reads each.
    EXPECT_EQ(read.load(), 300);
    EXPECT_EQ(wrong.load(), 0);
}

struct ShellNotification {
    LONG eventId;
    UINT flags;
    const void* item1;
    const void* item2;
};
// A global, since the seam takes a plain function pointer with no context.
std::vector<ShellNotification> shellNotifications;
void WINAPI recordShellNotification(LONG eventId, UINT flags, const void* item1, const void* item2) {
    shellNotifications.push_back({eventId, flags, item1, item2});
}

// The association change reaches the shell's SHChangeNotify, once, with no items.
TEST_F(RegistryNatives, ChangeNotifyAssociationsTellsTheShell) {
    shellNotifications.clear();
    setShellChangeNotifyForTesting(recordShellNotification);
    call(kRegistry, "changeNotifyAssociations0", "()V", {});
    // Reset right after the call; bindShell at the end checks that the shell still binds
    // afterwards.
    setShellChangeNotifyForTesting(nullptr);
    ASSERT_EQ(shellNotifications.size(), 1u);
    EXPECT_EQ(shellNotifications[0].eventId, SHCNE_ASSOCCHANGED);
    // SHCNF_IDLIST with both items null: the notification names no particular item.
    EXPECT_EQ(shellNotifications[0].flags, UINT(SHCNF_IDLIST));
    EXPECT_EQ(shellNotifications[0].item1, nullptr);
    EXPECT_EQ(shellNotifications[0].item2, nullptr);
    EXPECT_TRUE(bindShell());
}

}  // namespace
