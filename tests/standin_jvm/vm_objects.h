// Objects of the stand-in VM: class objects, strings, arrays and instances (throwables among them).
// They live as long as the process: the stand-in collects no garbage.
#pragma once

#include <jni.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace standin_jvm {

struct ClassInfo;
struct Env;
struct FieldInfo;
struct MethodInfo;

enum class Kind { Class, String, Array, Instance };

constexpr uint32_t kObjectMagic = 0x4a4f424a;

struct Object {
    uint32_t magic = kObjectMagic;
    Kind kind;
    ClassInfo* cls;                    // the object's class (for a class object: java/lang/Class)
    ClassInfo* described = nullptr;    // a class object's class
    std::u16string text;               // a string's characters
    std::vector<Object*> elements;     // an object array's elements
    std::vector<unsigned char> data;   // a primitive array's elements
    size_t length = 0;                 // an array's length
    char elementType = 0;              // a primitive array's element type
    std::map<const FieldInfo*, jvalue> fields;
    bool hasMessage = false;           // a throwable's message
    std::u16string message;
    std::string constructed;           // the constructor's arguments, as report text
    jvalue boxed{};                    // value of Integer, Long and Boolean
    MethodInfo* reflected = nullptr;   // the method a java/lang/reflect/Method stands for
};

// The size of one element of a primitive array of that type.
size_t elementSize(char type);
Object* newObject(Kind kind, ClassInfo* cls);
Object* newString(std::u16string text);
Object* newPrimitiveArrayOf(size_t length, char type);
// Gives back the memory of a primitive array's elements and leaves the array empty, as a collecting
// VM reuses the memory of an array nothing refers to any more: for a caller that will never use the
// array again and would otherwise keep every array it was given in memory.
void discardElements(Object* array);
// A throwable of that class (slash form), made up on the spot when the class path does not hold it;
// without a message when `message` is null.
Object* newThrowable(const std::string& className, const std::u16string* message);
// Makes a new throwable the thread's pending exception.
void throwNew(Env* env, const std::string& className, const std::string& message);
// "CLASS: MESSAGE", as Throwable.toString gives it.
std::u16string throwableText(const Object* throwable);

}  // namespace standin_jvm
