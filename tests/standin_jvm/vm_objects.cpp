// Objects of the stand-in VM: class objects, strings, arrays and throwables.
#include "vm_objects.h"

#include "class_files.h"
#include "vm_state.h"
#include "vm_text.h"

namespace standin_jvm {

size_t elementSize(char type) {
    switch (type) {
    case 'Z': case 'B': return 1;
    case 'C': case 'S': return 2;
    case 'I': case 'F': return 4;
    case 'J': case 'D': return 8;
    }
    fatal("bad primitive array type %c", type);
}

Object* newObject(Kind kind, ClassInfo* cls) {
    auto* object = new Object();  // objects live as long as the process: the stand-in collects no garbage
    object->kind = kind;
    object->cls = cls;
    return object;
}

Object* newString(std::u16string text) {
    Object* string = newObject(Kind::String, findLoadedOrLoad("java/lang/String"));
    string->text = std::move(text);
    return string;
}

Object* newThrowable(const std::string& className, const std::u16string* message) {
    ClassInfo* cls = findLoadedOrLoad(className);
    if (!cls) {  // an exception class the class path does not hold: made up on the spot
        Lock lock(vm->lock);
        auto info = std::make_unique<ClassInfo>();
        info->name = className;
        info->superName = "java/lang/RuntimeException";
        info->builtIn = true;
        cls = addClass(std::move(info));
    }
    Object* throwable = newObject(Kind::Instance, cls);
    if (message) {
        throwable->hasMessage = true;
        throwable->message = *message;
    }
    return throwable;
}

void throwNew(Env* env, const std::string& className, const std::string& message) {
    std::u16string text = fromAscii(message);
    env->pending = newThrowable(className, &text);
}

std::u16string throwableText(const Object* throwable) {
    std::u16string text = fromAscii(dotted(throwable->cls->name));
    if (throwable->hasMessage) {
        text.append(u": ");
        text.append(throwable->message);
    }
    return text;
}

Object* newPrimitiveArrayOf(size_t length, char type) {
    Object* array = newObject(Kind::Array, findLoadedOrLoad(std::string("[") + type));
    array->elementType = type;
    array->length = length;
    array->data.assign(length * elementSize(type), 0);
    array->data.reserve(1);  // the elements of an empty array are lent as a pointer that is not null
    return array;
}

void discardElements(Object* array) {
    if (array->kind != Kind::Array || !array->elementType) fatal("discardElements: not a primitive array");
    std::vector<unsigned char> none;
    none.reserve(1);  // as an empty array's
    array->data.swap(none);
    array->length = 0;
}

}  // namespace standin_jvm
