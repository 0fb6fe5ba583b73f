// Classes of the stand-in VM. Classes come from the class path of -Djava.class.path= (directories and
// jars, ';'-separated), read with the class files' own declarations of methods, fields and natives,
// plus a small built-in set of java/... classes (kBuiltIns in class_files.cpp).
#pragma once

#include <jni.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace standin_jvm {

struct ClassInfo;
struct Object;

struct MethodInfo {
    ClassInfo* owner;
    std::string name, descriptor;
    bool isStatic, isNative;
    void* function = nullptr;  // registered native
};

struct FieldInfo {
    ClassInfo* owner;
    std::string name, descriptor;
    bool isStatic;
    jvalue value{};  // a static field's value
};

struct ClassInfo {
    std::string name;  // slash form
    std::string superName;
    ClassInfo* super = nullptr;
    bool builtIn = false;
    std::deque<MethodInfo> methods;
    std::deque<FieldInfo> fields;
    Object* mirror = nullptr;
};

struct JarEntry {
    uint16_t method;
    uint32_t compressedSize, size, localOffset;
};

struct ClassPathEntry {
    std::string path;
    bool isJar = false;
    std::vector<unsigned char> bytes;  // the whole jar
    std::map<std::string, JarEntry> entries;
};

// The whole file; false when it cannot be read.
bool readWholeFile(const std::string& path, std::vector<unsigned char>& bytes);
// Adds each entry of a ';'-separated class path to the VM's.
void setClassPath(const std::string& value);
// The class of that name (slash form, or an array's descriptor), loaded when it is not yet; null when
// there is none.
ClassInfo* findLoadedOrLoad(const std::string& name);
// Registers a class with the VM and gives it its class object.
ClassInfo* addClass(std::unique_ptr<ClassInfo> info);
bool isSubclass(const ClassInfo* cls, const ClassInfo* base);
bool isThrowable(const ClassInfo* cls);

// Method descriptors.
std::string parameterTypes(const std::string& descriptor);
char returnType(const std::string& descriptor);

}  // namespace standin_jvm
