// Classes of the stand-in VM: the class path's directories and jars, class files, the built-in
// java/... classes, and the lookup that loads a class at its first use.
#include "class_files.h"

#include <windows.h>

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "vm_objects.h"
#include "vm_state.h"

namespace standin_jvm {

namespace {

// These are the ACC_STATIC and ACC_NATIVE bits of the access flags of a class file member.
constexpr uint16_t kAccStatic = 0x0008;
constexpr uint16_t kAccNative = 0x0100;

}  // namespace

// Returns false only when the file cannot be opened. An empty file gives empty bytes and true.
bool readWholeFile(const std::string& path, std::vector<unsigned char>& bytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    bytes.clear();
    // The file is read in 64 KiB pieces, each appended to bytes.
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    return true;
}

namespace {

// Zip headers store their numbers little-endian, unlike class files.
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const unsigned char* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

// Reads a jar's central directory; false when the file is not a zip archive.
bool indexJar(ClassPathEntry& jar) {
    const auto& b = jar.bytes;
    if (b.size() < 22) return false;
    // The end-of-central-directory record is at least 22 bytes and may be followed by a comment of
    // up to 65535 bytes. The search therefore goes back from size - 22, but no further than that
    // comment allows. For a 100-byte file, it starts at 78 and may go down to 0.
    size_t end = b.size() - 22;
    size_t stop = b.size() > 22 + 65535 ? b.size() - 22 - 65535 : 0;
    // 0x06054b50 is the signature of the end-of-central-directory record.
    while (le32(&b[end]) != 0x06054b50) {
        if (end == stop) return false;
        --end;
    }
    // The record holds the number of entries at offset 10 and the offset of the central directory
    // at offset 16.
    size_t count = le16(&b[end + 10]);
    size_t at = le32(&b[end + 16]);
    for (size_t i = 0; i < count; ++i) {
        // Each central directory header has 46 fixed bytes, starting with the signature
        // 0x02014b50. A truncated or foreign header makes the whole jar unreadable.
        if (at + 46 > b.size() || le32(&b[at]) != 0x02014b50) return false;
        size_t nameLength = le16(&b[at + 28]);
        if (at + 46 + nameLength > b.size()) return false;
        std::string name(reinterpret_cast<const char*>(&b[at + 46]), nameLength);
        // The entry keeps the method (offset 10), the compressed size (20), the uncompressed size
        // (24) and the offset of the local header (42). A repeated name keeps the last entry.
        jar.entries[name] = JarEntry{le16(&b[at + 10]), le32(&b[at + 20]), le32(&b[at + 24]), le32(&b[at + 42])};
        // The next header follows the name, the extra field (length at offset 30) and the comment
        // (length at offset 32).
        at += 46 + nameLength + le16(&b[at + 30]) + le16(&b[at + 32]);
    }
    return true;
}

bool readJarEntry(const ClassPathEntry& jar, const JarEntry& entry, std::vector<unsigned char>& out) {
    const auto& b = jar.bytes;
    size_t at = entry.localOffset;
    if (at + 30 > b.size() || le32(&b[at]) != 0x04034b50) return false;
    // The data start is taken from the local header's own name and extra lengths (offsets 26 and
    // 28), which can differ from those in the central directory.
    size_t start = at + 30 + le16(&b[at + 26]) + le16(&b[at + 28]);
    if (start + entry.compressedSize > b.size()) return false;
    out.assign(entry.size, 0);
    // Method 0 is stored data, copied as is, so the two sizes must agree.
    if (entry.method == 0) {
        if (entry.compressedSize != entry.size) return false;
        std::memcpy(out.data(), &b[start], entry.size);
        return true;
    }
    if (entry.method != 8) return false;
    z_stream stream{};
    // A negative window size tells zlib to read raw deflate data without its header, the form of
    // zip method 8.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(&b[start]);
    stream.avail_in = entry.compressedSize;
    stream.next_out = out.data();
    stream.avail_out = entry.size;
    int result = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    // The entry counts only when the stream ends and yields exactly the size the central directory
    // gave.
    return result == Z_STREAM_END && stream.total_out == entry.size;
}

// Reads a class file's name, super class, fields and methods; false when it is not a class file.
bool parseClassFile(const std::vector<unsigned char>& b, ClassInfo& info) {
    size_t at = 0;
    auto need = [&](size_t n) { return at + n <= b.size(); };
    auto u1 = [&]() { return b[at++]; };
    auto u2 = [&]() { uint16_t v = uint16_t((b[at] << 8) | b[at + 1]); at += 2; return v; };
    // The first 10 bytes are the magic 0xCAFEBABE, the minor and major versions (2 bytes each),
    // and the constant pool count.
    if (!need(10) || b[0] != 0xca || b[1] != 0xfe || b[2] != 0xba || b[3] != 0xbe) return false;
    at = 8;
    uint16_t count = u2();
    // Constant pool slots run from 1 to count - 1. Utf8 entries and Class entries are kept by
    // slot, so names can be resolved later.
    std::vector<std::string> utf8(count);
    std::vector<uint16_t> classNameIndex(count);
    for (uint16_t i = 1; i < count; ++i) {
        if (!need(1)) return false;
        uint8_t tag = u1();
        switch (tag) {
        case 1: {
            if (!need(2)) return false;
            uint16_t length = u2();
            if (!need(length)) return false;
            utf8[i].assign(reinterpret_cast<const char*>(&b[at]), length);
            at += length;
            break;
        }
        // A Class entry holds the slot of the Utf8 entry with its name.
        case 7: if (!need(2)) return false; classNameIndex[i] = u2(); break;
        case 8: case 16: case 19: case 20: at += 2; break;
        case 15: at += 3; break;
        case 3: case 4: case 9: case 10: case 11: case 12: case 17: case 18: at += 4; break;
        // A Long or Double entry takes two slots, so the next slot is skipped.
        case 5: case 6: at += 8; ++i; break;
        default: return false;
        }
    }
    if (!need(8)) return false;
    u2();  // access flags
    uint16_t thisClass = u2();
    uint16_t superClass = u2();
    if (thisClass >= count) return false;
    info.name = utf8[classNameIndex[thisClass]];
    // A super class of 0 means none, which gives an empty superName.
    info.superName = superClass && superClass < count ? utf8[classNameIndex[superClass]] : std::string();
    uint16_t interfaces = u2();
    // Each interface is a 2-byte index and is skipped.
    at += 2 * interfaces;
    // Each attribute is a 2-byte name index, a 4-byte big-endian length, and that many bytes. The
    // final check rejects a length that runs past the end.
    auto skipAttributes = [&]() {
        if (!need(2)) return false;
        uint16_t attributes = u2();
        for (uint16_t a = 0; a < attributes; ++a) {
            if (!need(6)) return false;
            at += 2;
            size_t length = (size_t(b[at]) << 24) | (size_t(b[at + 1]) << 16) | (size_t(b[at + 2]) << 8) | b[at + 3];
            at += 4 + length;
        }
        return need(0);
    };
    // Fields and then methods share the same layout: flags, name, descriptor and attributes. Pass
    // 0 reads fields and pass 1 reads methods.
    for (int pass = 0; pass < 2; ++pass) {
        if (!need(2)) return false;
        uint16_t members = u2();
        for (uint16_t m = 0; m < members; ++m) {
            if (!need(6)) return false;
            uint16_t flags = u2(), name = u2(), descriptor = u2();
            if (name >= count || descriptor >= count) return false;
            if (pass == 0) {
                // The member points back to info. This pointer stays valid because the ClassInfo
                // lives in a unique_ptr, and only the pointer moves into vm->classes.
                info.fields.push_back(FieldInfo{&info, utf8[name], utf8[descriptor], (flags & kAccStatic) != 0});
            } else {
                info.methods.push_back(MethodInfo{&info, utf8[name], utf8[descriptor], (flags & kAccStatic) != 0,
                                                  (flags & kAccNative) != 0});
            }
            if (!skipAttributes()) return false;
        }
    }
    return true;
}

// The java/... classes the VM itself provides. Members: "+" static, "-" instance; a method has a
// descriptor in parentheses, a field "name:descriptor".
struct BuiltInClass {
    const char* name;
    const char* super;
    const char* members;
};

// Lookups search this table before the class path, so a class path cannot replace these classes.
constexpr BuiltInClass kBuiltIns[] = {
    {"java/lang/Object", "", "-<init>()V -toString()Ljava/lang/String; -hashCode()I -equals(Ljava/lang/Object;)Z "
                             "-getClass()Ljava/lang/Class;"},
    {"java/lang/String", "java/lang/Object", "-<init>()V -toString()Ljava/lang/String; -length()I -isEmpty()Z "
                                             "-getBytes()[B +valueOf(Ljava/lang/Object;)Ljava/lang/String;"},
    {"java/lang/Class", "java/lang/Object", "-getName()Ljava/lang/String;"},
    {"java/lang/System", "java/lang/Object",
     "+setProperty(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String; "
     "+getProperty(Ljava/lang/String;)Ljava/lang/String; +exit(I)V +currentTimeMillis()J"},
    {"java/lang/Number", "java/lang/Object", "-intValue()I -longValue()J"},
    {"java/lang/Integer", "java/lang/Number", "-<init>(I)V +valueOf(I)Ljava/lang/Integer;"},
    {"java/lang/Long", "java/lang/Number", "-<init>(J)V +valueOf(J)Ljava/lang/Long;"},
    {"java/lang/Boolean", "java/lang/Object", "-<init>(Z)V -booleanValue()Z +valueOf(Z)Ljava/lang/Boolean;"},
    {"java/lang/Thread", "java/lang/Object", "+currentThread()Ljava/lang/Thread; -getName()Ljava/lang/String;"},
    {"java/lang/reflect/Method", "java/lang/Object",
     "-invoke(Ljava/lang/Object;[Ljava/lang/Object;)Ljava/lang/Object; -getName()Ljava/lang/String;"},
    {"java/awt/Window", "java/lang/Object", "-isVisible()Z"},
    {"java/lang/Throwable", "java/lang/Object", "-<init>()V -<init>(Ljava/lang/String;)V "
                                                "-getMessage()Ljava/lang/String; -printStackTrace()V"},
    {"java/lang/Exception", "java/lang/Throwable", "-<init>()V -<init>(Ljava/lang/String;)V"},
    {"java/lang/Error", "java/lang/Throwable", "-<init>()V -<init>(Ljava/lang/String;)V"},
    {"java/lang/RuntimeException", "java/lang/Exception", "-<init>()V -<init>(Ljava/lang/String;)V"},
    {"java/io/IOException", "java/lang/Exception", "-<init>()V -<init>(Ljava/lang/String;)V"},
    {"java/lang/ClassNotFoundException", "java/lang/Exception", "-<init>()V -<init>(Ljava/lang/String;)V"},
    {"java/lang/IllegalStateException", "java/lang/RuntimeException", "-<init>()V -<init>(Ljava/lang/String;)V"},
    {"java/lang/IllegalArgumentException", "java/lang/RuntimeException", "-<init>()V -<init>(Ljava/lang/String;)V"},
    {"java/lang/NullPointerException", "java/lang/RuntimeException", "-<init>()V -<init>(Ljava/lang/String;)V"},
    {"java/lang/ArrayIndexOutOfBoundsException", "java/lang/RuntimeException", "-<init>()V -<init>(Ljava/lang/String;)V"},
    {"java/lang/ArrayStoreException", "java/lang/RuntimeException", "-<init>()V -<init>(Ljava/lang/String;)V"},
    {"java/lang/LinkageError", "java/lang/Error", "-<init>()V -<init>(Ljava/lang/String;)V"},
    {"java/lang/NoClassDefFoundError", "java/lang/LinkageError", "-<init>()V -<init>(Ljava/lang/String;)V"},
    {"java/lang/UnsatisfiedLinkError", "java/lang/LinkageError", "-<init>()V -<init>(Ljava/lang/String;)V"},
    {"java/lang/IncompatibleClassChangeError", "java/lang/LinkageError", "-<init>()V -<init>(Ljava/lang/String;)V"},
    {"java/lang/NoSuchMethodError", "java/lang/IncompatibleClassChangeError", "-<init>()V -<init>(Ljava/lang/String;)V"},
    {"java/lang/NoSuchFieldError", "java/lang/IncompatibleClassChangeError", "-<init>()V -<init>(Ljava/lang/String;)V"},
    {"java/lang/OutOfMemoryError", "java/lang/Error", "-<init>()V -<init>(Ljava/lang/String;)V"},
};

// For example, "-getName()Ljava/lang/String;" becomes an instance method named getName with the
// descriptor "()Ljava/lang/String;". A token with no parenthesis is split at ':' into a field name
// and its descriptor.
void addBuiltInMembers(ClassInfo& info, const char* members) {
    const char* p = members;
    while (*p) {
        while (*p == ' ') ++p;
        if (!*p) break;
        // Any first character other than '+' makes the member an instance member.
        bool isStatic = *p++ == '+';
        const char* end = std::strchr(p, ' ');
        std::string token(p, end ? end : p + std::strlen(p));
        p += token.size();
        size_t paren = token.find('(');
        if (paren != std::string::npos) {
            info.methods.push_back(MethodInfo{&info, token.substr(0, paren), token.substr(paren), isStatic, false});
        } else {
            size_t colon = token.find(':');
            info.fields.push_back(FieldInfo{&info, token.substr(0, colon), token.substr(colon + 1), isStatic});
        }
    }
}

}  // namespace

ClassInfo* addClass(std::unique_ptr<ClassInfo> info) {
    ClassInfo* raw = info.get();
    // The class is registered before its mirror class and super class are looked up, so a
    // recursive lookup that reaches this name finds it rather than loading it again.
    vm->classes[raw->name] = std::move(info);
    raw->mirror = newObject(Kind::Class, nullptr);
    raw->mirror->described = raw;
    // java/lang/Class's own mirror points at itself, since looking it up from inside its own
    // addClass would load it a second time.
    raw->mirror->cls = raw->name == "java/lang/Class" ? raw : findLoadedOrLoad("java/lang/Class");
    // If the super class cannot be found, super stays unset, and isSubclass stops there.
    if (!raw->superName.empty()) raw->super = findLoadedOrLoad(raw->superName);
    return raw;
}

namespace {

std::unique_ptr<ClassInfo> loadFromClassPath(const std::string& name) {
    std::string file = name + ".class";
    // Entries are tried in class path order. A file that fails to parse, or whose class has
    // another name, lets the search go on to the next entry.
    for (const auto& entry : vm->classPath) {
        std::vector<unsigned char> bytes;
        bool found = false;
        if (entry.isJar) {
            auto it = entry.entries.find(file);
            found = it != entry.entries.end() && readJarEntry(entry, it->second, bytes);
        } else {
            std::string path = entry.path;
            // A directory entry gets a separator before the relative name, so "lib" and "lib\"
            // both lead to "lib\NAME.class".
            if (!path.empty() && path.back() != '\\' && path.back() != '/') path.push_back('\\');
            path.append(file);
            found = readWholeFile(path, bytes);
        }
        if (!found) continue;
        auto info = std::make_unique<ClassInfo>();
        if (parseClassFile(bytes, *info) && info->name == name) return info;
    }
    return nullptr;
}

}  // namespace

ClassInfo* findLoadedOrLoad(const std::string& name) {
    // vm->lock is held for the whole lookup, including any class it loads.
    Lock lock(vm->lock);
    auto it = vm->classes.find(name);
    if (it != vm->classes.end()) return it->second.get();
    // Names use slashes, so a dotted name is never found.
    if (name.empty() || name.find('.') != std::string::npos) return nullptr;
    // For an array name, the element type must exist. "[[Ljava/lang/String;" skips two '[' and
    // loads java/lang/String. "[I" must end right after a primitive letter.
    if (name[0] == '[') {
        size_t at = 1;
        while (at < name.size() && name[at] == '[') ++at;
        if (at >= name.size()) return nullptr;
        if (name[at] == 'L') {
            // For "[Ljava/lang/String;" (19 characters, at = 1), substr(2, 16) gives
            // "java/lang/String".
            if (name.back() != ';' || !findLoadedOrLoad(name.substr(at + 1, name.size() - at - 2))) return nullptr;
        } else if (at + 1 != name.size() || !std::strchr("ZBCSIJFD", name[at])) {
            return nullptr;
        }
        auto info = std::make_unique<ClassInfo>();
        info->name = name;
        // Array classes get java/lang/Object as their super class and no members.
        info->superName = "java/lang/Object";
        info->builtIn = true;
        return addClass(std::move(info));
    }
    for (const auto& builtIn : kBuiltIns) {
        if (name == builtIn.name) {
            auto info = std::make_unique<ClassInfo>();
            info->name = name;
            info->superName = builtIn.super;
            info->builtIn = true;
            addBuiltInMembers(*info, builtIn.members);
            return addClass(std::move(info));
        }
    }
    if (auto info = loadFromClassPath(name)) return addClass(std::move(info));
    return nullptr;
}

// A class counts as a subclass of itself. A null cls gives false.
bool isSubclass(const ClassInfo* cls, const ClassInfo* base) {
    for (; cls; cls = cls->super) {
        if (cls == base) return true;
    }
    return false;
}

bool isThrowable(const ClassInfo* cls) { return isSubclass(cls, findLoadedOrLoad("java/lang/Throwable")); }

// The parameter types of a method descriptor, one character each ('L' for references and arrays).
std::string parameterTypes(const std::string& descriptor) {
    std::string types;
    size_t at = 1;
    while (at < descriptor.size() && descriptor[at] != ')') {
        char type = descriptor[at];
        while (descriptor[at] == '[') ++at;
        if (descriptor[at] == 'L') at = descriptor.find(';', at);
        ++at;
        types.push_back(type == '[' ? 'L' : type);
    }
    return types;
}

char returnType(const std::string& descriptor) {
    // A return type of "[B" is reported as 'L', like parameters.
    char type = descriptor[descriptor.find(')') + 1];
    return type == '[' ? 'L' : type;
}

void setClassPath(const std::string& value) {
    size_t start = 0;
    // The loop runs while start <= size, so the last piece after the final ';' is read too.
    // "a.jar;;dir" gives "a.jar", an empty piece that is skipped, and "dir".
    while (start <= value.size()) {
        size_t end = value.find(';', start);
        if (end == std::string::npos) end = value.size();
        std::string path = value.substr(start, end - start);
        start = end + 1;
        if (path.empty()) continue;
        ClassPathEntry entry;
        entry.path = path;
        DWORD attributes = GetFileAttributesA(path.c_str());
        // Any existing path that is not a directory is taken as a jar. One that cannot be read or
        // indexed stays listed with no entries.
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            entry.isJar = true;
            if (!readWholeFile(path, entry.bytes) || !indexJar(entry)) entry.entries.clear();
            // The bytes are kept after indexing because readJarEntry reads each class from them.
            entry.bytes.shrink_to_fit();
        }
        vm->classPath.push_back(std::move(entry));  // a missing entry stays listed and finds nothing
    }
}

}  // namespace standin_jvm
