// The JNI function tables of the stand-in VM: the JNIEnv functions, the JavaVM functions and the
// tables that hold them.
#include "jni_table.h"

#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "caller_checks.h"
#include "class_files.h"
#include "java_calls.h"
#include "jni_slot_names.h"
#include "launch_report.h"
#include "vm_creation.h"
#include "vm_objects.h"
#include "vm_state.h"
#include "vm_text.h"

namespace standin_jvm {

// The slot-name tables must have exactly one name per pointer slot of each JNI struct. Indexing
// them by slot number in checkedCall and the abort stubs then stays in range.
static_assert(sizeof(JNINativeInterface_) / sizeof(void*) == std::size(kEnvSlotNames));
static_assert(sizeof(JNIInvokeInterface_) / sizeof(void*) == std::size(kVmSlotNames));

namespace {

// These are the process-wide tables that buildTables fills. Every Env's functions pointer, and the
// JavaVM returned by GetJavaVM, point at them.
JNINativeInterface_ envTable;
JNIInvokeInterface_ vmTable;
JavaVM_ javaVm;

// Threads of the launcher may race DestroyJavaVM: the JavaVM functions work on one snapshot of the
// VM, which stays allocated after its destruction.
Env* currentEnv(Vm& current) {
    // The lock is needed because attach and DetachCurrentThread change the envs map from other
    // threads.
    Lock lock(current.lock);
    auto it = current.envs.find(GetCurrentThreadId());
    return it == current.envs.end() ? nullptr : it->second.get();
}

// A reference result is resolved by check and handed back as a new local reference of the calling
// thread's Env. Any other result passes through unchanged.
template <typename R> R asLocal(JNIEnv* env, R result) {
    if constexpr (std::is_convertible_v<R, jobject>) {
        return reinterpret_cast<R>(localRef(envOf(env), check(result, "(result)")));
    } else {
        return result;
    }
}

// Only a null id is rejected. Any other id is taken to be a MethodInfo* handed out by methodId or
// FromReflectedMethod.
MethodInfo* checkMethod(jmethodID id, const char* function) {
    if (!id) fatal("%s: null method id", function);
    return reinterpret_cast<MethodInfo*>(id);
}

// The arguments of a call; the references among them are the objects themselves.
std::vector<jvalue> argumentsFrom(jmethodID id, va_list list, const char* function) {
    const MethodInfo* method = checkMethod(id, function);
    std::string types = parameterTypes(method->descriptor);
    // One spare zeroed slot follows the parameters. invoke reads arguments[0] in some built-in
    // branches even for methods without parameters, and data() of a non-empty vector is never
    // null.
    std::vector<jvalue> arguments(types.size() + 1);
    for (size_t i = 0; i < types.size(); ++i) {
        switch (types[i]) {
        // Variadic promotion delivers boolean, byte, char and short as int and float as double.
        // Each is read at its promoted type and then narrowed, because reading it as its own type
        // through va_arg would be undefined.
        case 'Z': arguments[i].z = jboolean(va_arg(list, int)); break;
        case 'B': arguments[i].b = jbyte(va_arg(list, int)); break;
        case 'C': arguments[i].c = jchar(va_arg(list, int)); break;
        case 'S': arguments[i].s = jshort(va_arg(list, int)); break;
        case 'I': arguments[i].i = va_arg(list, jint); break;
        case 'J': arguments[i].j = va_arg(list, jlong); break;
        case 'F': arguments[i].f = jfloat(va_arg(list, double)); break;
        case 'D': arguments[i].d = va_arg(list, double); break;
        // Every other letter is read as a reference. check resolves it to the object, or aborts on
        // a reference it does not accept.
        default: arguments[i].l = reinterpret_cast<jobject>(check(va_arg(list, jobject), function)); break;
        }
    }
    return arguments;
}

std::vector<jvalue> argumentsFrom(jmethodID id, const jvalue* values, const char* function) {
    const MethodInfo* method = checkMethod(id, function);
    std::string types = parameterTypes(method->descriptor);
    std::vector<jvalue> arguments(types.size() + 1);
    // A method with no parameters may be called with a null array. Copying zero elements from null
    // is well defined.
    if (!types.empty() && !values) fatal("%s: no argument array", method->name.c_str());
    std::copy(values, values + types.size(), arguments.begin());
    for (size_t i = 0; i < types.size(); ++i) {
        // Only references need resolving. Primitive values are copied bit for bit.
        if (types[i] == 'L') arguments[i].l = reinterpret_cast<jobject>(check(arguments[i].l, function));
    }
    return arguments;
}

// The Call<Type> form must agree with the declared return letter. For example, CallIntMethod on a
// method of descriptor "()V" aborts instead of reading a value that does not exist.
void checkReturn(const MethodInfo* method, char type, const char* function) {
    char declared = returnType(method->descriptor);
    if (declared != type) {
        fatal("%s: %s.%s%s does not return that type", function, method->owner->name.c_str(), method->name.c_str(),
              method->descriptor.c_str());
    }
}

// cls is checked to be a class but not compared with the method's owner. The owner's mirror is
// passed on as the receiver.
jvalue callStatic(JNIEnv* env, jclass cls, jmethodID id, std::vector<jvalue> arguments, char type, const char* function) {
    checkClass(cls, function);
    MethodInfo* method = reinterpret_cast<MethodInfo*>(id);
    if (!method->isStatic) fatal("%s: %s.%s is not static", function, method->owner->name.c_str(), method->name.c_str());
    checkReturn(method, type, function);
    return invoke(envOf(env), method, method->owner->mirror, arguments.data());
}

// The receiver must be non-null and an instance of the method's owner or of a subclass. Otherwise
// the call aborts with the message the JVM's own check prints.
jvalue callInstance(JNIEnv* env, jobject object, jmethodID id, std::vector<jvalue> arguments, char type, const char* function) {
    Object* receiver = checkNotNull(object, function);
    MethodInfo* method = reinterpret_cast<MethodInfo*>(id);
    if (method->isStatic) fatal("%s: %s.%s is static", function, method->owner->name.c_str(), method->name.c_str());
    checkReturn(method, type, function);
    if (!isSubclass(receiver->cls, method->owner)) {
        fatal("%s: Wrong object class or methodID passed to JNI call (%s.%s on an object of %s)", function,
              method->owner->name.c_str(), method->name.c_str(), receiver->cls->name.c_str());
    }
    // No virtual dispatch: the built-in behaviour of toString serves every kind of object.
    return invoke(envOf(env), method, receiver, arguments.data());
}

// as<T> reads the union member that fits T. The CALLS and FIELDS macros use it to turn a jvalue
// back into a typed result.
template <typename T> T as(const jvalue& v);
template <> jobject as<jobject>(const jvalue& v) { return v.l; }
template <> jboolean as<jboolean>(const jvalue& v) { return v.z; }
template <> jbyte as<jbyte>(const jvalue& v) { return v.b; }
template <> jchar as<jchar>(const jvalue& v) { return v.c; }
template <> jshort as<jshort>(const jvalue& v) { return v.s; }
template <> jint as<jint>(const jvalue& v) { return v.i; }
template <> jlong as<jlong>(const jvalue& v) { return v.j; }
template <> jfloat as<jfloat>(const jvalue& v) { return v.f; }
template <> jdouble as<jdouble>(const jvalue& v) { return v.d; }

// of<T> is the reverse of as<T>. It builds a zeroed jvalue and sets only the member for T.
template <typename T> jvalue of(T value);
template <> jvalue of<jobject>(jobject value) { jvalue v{}; v.l = value; return v; }
template <> jvalue of<jboolean>(jboolean value) { jvalue v{}; v.z = value; return v; }
template <> jvalue of<jbyte>(jbyte value) { jvalue v{}; v.b = value; return v; }
template <> jvalue of<jchar>(jchar value) { jvalue v{}; v.c = value; return v; }
template <> jvalue of<jshort>(jshort value) { jvalue v{}; v.s = value; return v; }
template <> jvalue of<jint>(jint value) { jvalue v{}; v.i = value; return v; }
template <> jvalue of<jlong>(jlong value) { jvalue v{}; v.j = value; return v; }
template <> jvalue of<jfloat>(jfloat value) { jvalue v{}; v.f = value; return v; }
template <> jvalue of<jdouble>(jdouble value) { jvalue v{}; v.d = value; return v; }

// ---------------------------------------------------------------------------------------------
// The JNIEnv functions

jint JNICALL GetVersion(JNIEnv*) { return JNI_VERSION_10; }

// An unknown name throws NoClassDefFoundError with that name and returns null. A class is handed
// out as its mirror object.
jclass JNICALL FindClass(JNIEnv* env, const char* name) {
    if (!name) fatal("FindClass: null name");
    ClassInfo* cls = findLoadedOrLoad(name);
    if (!cls) {
        throwNew(envOf(env), "java/lang/NoClassDefFoundError", name);
        return nullptr;
    }
    return reinterpret_cast<jclass>(cls->mirror);
}

jclass JNICALL GetSuperclass(JNIEnv*, jclass cls) {
    ClassInfo* info = checkClass(cls, "GetSuperclass");
    // A class whose super is not linked, such as the root of the hierarchy, gives null.
    return info->super ? reinterpret_cast<jclass>(info->super->mirror) : nullptr;
}

jboolean JNICALL IsAssignableFrom(JNIEnv*, jclass from, jclass to) {
    // from is assignable to to when it is to itself or a subclass of it.
    return isSubclass(checkClass(from, "IsAssignableFrom"), checkClass(to, "IsAssignableFrom")) ? JNI_TRUE : JNI_FALSE;
}

jint JNICALL Throw(JNIEnv* env, jthrowable throwable) {
    // Only instances of a Throwable class can be thrown. The new throwable replaces any exception
    // already pending.
    Object* object = checkKind(throwable, Kind::Instance, "Throw");
    if (!isThrowable(object->cls)) fatal("Throw: %s is not a Throwable", object->cls->name.c_str());
    envOf(env)->pending = object;
    return JNI_OK;
}

jint JNICALL ThrowNew(JNIEnv* env, jclass cls, const char* message) {
    ClassInfo* info = checkClass(cls, "ThrowNew");
    if (!isThrowable(info)) fatal("ThrowNew: %s is not a Throwable", info->name.c_str());
    // A null message makes a throwable without a message, whose getMessage returns null. An empty
    // message gives an empty string instead.
    std::u16string text = message ? decodeModifiedUtf8(message) : std::u16string();
    envOf(env)->pending = newThrowable(info->name, message ? &text : nullptr);
    return JNI_OK;
}

jthrowable JNICALL ExceptionOccurred(JNIEnv* env) { return reinterpret_cast<jthrowable>(envOf(env)->pending); }

void JNICALL ExceptionDescribe(JNIEnv* env) {
    Env* e = envOf(env);
    if (!e->pending) return;
    std::string text = toUtf8(throwableText(e->pending));
    // The output imitates the JVM's default report and always names the thread "main". It then
    // clears the exception and records its text.
    std::fprintf(stderr, "Exception in thread \"main\" %s\n\tat (stand-in)\n", text.c_str());
    std::fflush(stderr);
    e->pending = nullptr;
    record("exception.described=" + text);
}

void JNICALL ExceptionClear(JNIEnv* env) { envOf(env)->pending = nullptr; }

void JNICALL FatalError(JNIEnv*, const char* message) { fatal("FatalError: %s", message ? message : ""); }

jboolean JNICALL ExceptionCheck(JNIEnv* env) { return envOf(env)->pending ? JNI_TRUE : JNI_FALSE; }

// Local frames count inside a native call only: a pushed frame may hold `capacity` local references
// of its own; popping it deletes the local references made since its push.
jint JNICALL PushLocalFrame(JNIEnv* env, jint capacity) {
    // A negative capacity fails. Outside a native call there is no frame to push, so the call
    // succeeds and changes nothing.
    if (capacity < 0) return JNI_ERR;
    auto& natives = envOf(env)->natives;
    if (!natives.empty()) {
        NativeFrame& frame = natives.back();
        // The new frame remembers where its cells begin and saves the enclosing frame's count. It
        // then starts counting from zero live references against its own capacity.
        frame.localFrames.push_back(frame.cells.size());
        frame.outerCounts.push_back(frame.count);
        frame.count = LocalCount{0, size_t(capacity)};
    }
    return JNI_OK;
}

jobject JNICALL PopLocalFrame(JNIEnv* env, jobject result) {
    // The result is resolved before its frame's cells are deleted, so the object survives the pop.
    // checkedCall then makes it a new local reference in the enclosing frame.
    Object* kept = check(result, "PopLocalFrame");
    auto& natives = envOf(env)->natives;
    if (!natives.empty() && !natives.back().localFrames.empty()) {
        NativeFrame& frame = natives.back();
        // If the frame began at cell 3 and seven cells exist, cells 3 to 6 become Deleted.
        for (size_t i = frame.localFrames.back(); i < frame.cells.size(); ++i) frame.cells[i]->state = CellState::Deleted;
        frame.localFrames.pop_back();
        // The enclosing frame's count comes back. A pop with no pushed frame changes nothing and
        // still returns the result.
        frame.count = frame.outerCounts.back();
        frame.outerCounts.pop_back();
    }
    return reinterpret_cast<jobject>(kept);
}

// Global references are the objects themselves. NewGlobalRef returns its resolved argument, and
// DeleteGlobalRef only checks its argument.
jobject JNICALL NewGlobalRef(JNIEnv*, jobject object) { return reinterpret_cast<jobject>(check(object, "NewGlobalRef")); }
void JNICALL DeleteGlobalRef(JNIEnv*, jobject object) { check(object, "DeleteGlobalRef"); }

void JNICALL DeleteLocalRef(JNIEnv* env, jobject object) {
    check(object, "DeleteLocalRef");
    // Only local references have a cell. A deleted cell lets a later use of that reference be told
    // apart from a live one.
    if (LocalCell* cell = cellOf(object)) {
        endLocalRef(envOf(env), cell);
        cell->state = CellState::Deleted;
    }
}

// The returned object becomes a fresh local reference in checkedCall.
jobject JNICALL NewLocalRef(JNIEnv*, jobject object) { return reinterpret_cast<jobject>(check(object, "NewLocalRef")); }
// Grants room for `capacity` more local references in the current frame.
jint JNICALL EnsureLocalCapacity(JNIEnv* env, jint capacity) {
    if (capacity < 0) return JNI_ERR;
    auto& natives = envOf(env)->natives;
    if (!natives.empty()) {
        LocalCount& count = natives.back().count;
        // Capacity only grows. With 10 live references and a capacity of 16, a request for 8
        // raises the capacity to 18, while a request for 2 leaves it at 16.
        count.capacity = std::max(count.capacity, count.live + size_t(capacity));
    }
    return JNI_OK;
}
// The objects are compared after resolving, so two different local references to one object are
// the same.
jboolean JNICALL IsSameObject(JNIEnv*, jobject a, jobject b) { return check(a, "IsSameObject") == check(b, "IsSameObject"); }

jobjectRefType JNICALL GetObjectRefType(JNIEnv*, jobject object) {
    // A null reference is invalid. A reference with no cell counts as local, and one whose cell
    // has expired or been deleted is invalid.
    if (!check(object, "GetObjectRefType")) return JNIInvalidRefType;
    LocalCell* cell = cellOf(object);
    return cell && cell->state != CellState::Live ? JNIInvalidRefType : JNILocalRefType;
}

jclass JNICALL GetObjectClass(JNIEnv*, jobject object) {
    Object* o = checkNotNull(object, "GetObjectClass");
    return reinterpret_cast<jclass>(o->cls->mirror);
}

jboolean JNICALL IsInstanceOf(JNIEnv*, jobject object, jclass cls) {
    ClassInfo* info = checkClass(cls, "IsInstanceOf");
    Object* o = check(object, "IsInstanceOf");
    // A null object counts as an instance of every class.
    return !o || isSubclass(o->cls, info) ? JNI_TRUE : JNI_FALSE;
}

// findMethod walks from cls up the super chain and returns the first method that matches name,
// descriptor and static flag. The nearest class's method wins.
MethodInfo* findMethod(ClassInfo* cls, const char* name, const char* descriptor, bool isStatic) {
    for (ClassInfo* c = cls; c; c = c->super) {
        for (auto& method : c->methods) {
            if (method.name == name && method.descriptor == descriptor && method.isStatic == isStatic) return &method;
        }
        // A constructor is looked up in cls alone.
        if (std::strcmp(name, "<init>") == 0) break;  // constructors are not inherited
    }
    return nullptr;
}

jmethodID methodId(JNIEnv* env, jclass cls, const char* name, const char* descriptor, bool isStatic, const char* function) {
    if (!name || !descriptor) fatal("%s: null name or signature", function);
    ClassInfo* info = checkClass(cls, function);
    MethodInfo* method = findMethod(info, name, descriptor, isStatic);
    if (!method) {
        // The error text marks static lookups, as in "static main([Ljava/lang/String;)I".
        throwNew(envOf(env), "java/lang/NoSuchMethodError", std::string(isStatic ? "static " : "") + name + descriptor);
        return nullptr;
    }
    return reinterpret_cast<jmethodID>(method);
}

jmethodID JNICALL GetMethodID(JNIEnv* env, jclass cls, const char* name, const char* descriptor) {
    return methodId(env, cls, name, descriptor, false, "GetMethodID");
}

jmethodID JNICALL GetStaticMethodID(JNIEnv* env, jclass cls, const char* name, const char* descriptor) {
    return methodId(env, cls, name, descriptor, true, "GetStaticMethodID");
}

jobject JNICALL AllocObject(JNIEnv*, jclass cls) {
    ClassInfo* info = checkClass(cls, "AllocObject");
    // A String is allocated as an empty string object, because strings carry their text directly.
    // Any other class gets an instance with no field values, whose fields then read as zero.
    if (info->name == "java/lang/String") return reinterpret_cast<jobject>(newString(u""));
    return reinterpret_cast<jobject>(newObject(Kind::Instance, info));
}

// newObjectWith allocates the object through AllocObject and runs the constructor, which records
// its arguments on it. It returns the object itself, and the caller turns it into a local
// reference.
jobject newObjectWith(JNIEnv* env, jclass cls, jmethodID id, std::vector<jvalue> arguments, const char* function) {
    ClassInfo* info = checkClass(cls, function);
    MethodInfo* method = checkMethod(id, function);
    if (method->name != "<init>") fatal("%s: %s is not a constructor", function, method->name.c_str());
    // The class may be the constructor's owner or any subclass of it. For example, a superclass
    // constructor with a subclass makes a subclass instance.
    if (!isSubclass(info, method->owner)) fatal("%s: the constructor is not one of %s", function, info->name.c_str());
    Object* object = reinterpret_cast<Object*>(AllocObject(env, cls));
    invoke(envOf(env), method, object, arguments.data());
    return reinterpret_cast<jobject>(object);
}

jobject JNICALL NewObjectV(JNIEnv* env, jclass cls, jmethodID id, va_list list) {
    return newObjectWith(env, cls, id, argumentsFrom(id, list, "NewObjectV"), "NewObjectV");
}

jobject JNICALL NewObject(JNIEnv* env, jclass cls, jmethodID id, ...) {
    // Variadic functions are installed unwrapped, so they check for a pending exception and make
    // their local reference themselves.
    faultIfPending(env, "NewObject");
    va_list list;
    va_start(list, id);
    jobject object = newObjectWith(env, cls, id, argumentsFrom(id, list, "NewObject"), "NewObject");
    va_end(list);
    return asLocal(env, object);
}

// The V and A forms are wrapped by checkedCall, which checks for a pending exception and makes the
// result local.
jobject JNICALL NewObjectA(JNIEnv* env, jclass cls, jmethodID id, const jvalue* values) {
    return newObjectWith(env, cls, id, argumentsFrom(id, values, "NewObjectA"), "NewObjectA");
}

// Call<Type>Method(V/A) and CallStatic<Type>Method(V/A); the forms with variable arguments make their
// own local references (the others are made in checkedCall).
#define CALLS(Type, T, code)                                                                                         \
    T JNICALL Call##Type##MethodV(JNIEnv* env, jobject o, jmethodID id, va_list list) {                              \
        const char* function = "Call" #Type "MethodV";                                                               \
        return as<T>(callInstance(env, o, id, argumentsFrom(id, list, function), code, function));                   \
    }                                                                                                                \
    T JNICALL Call##Type##Method(JNIEnv* env, jobject o, jmethodID id, ...) {                                        \
        const char* function = "Call" #Type "Method";                                                                \
        if (faultIfPending(env, function)) return T();                                                               \
        va_list list;                                                                                                \
        va_start(list, id);                                                                                          \
        T r = as<T>(callInstance(env, o, id, argumentsFrom(id, list, function), code, function));                    \
        va_end(list);                                                                                                \
        return asLocal(env, r);                                                                                      \
    }                                                                                                                \
    T JNICALL Call##Type##MethodA(JNIEnv* env, jobject o, jmethodID id, const jvalue* values) {                      \
        const char* function = "Call" #Type "MethodA";                                                               \
        return as<T>(callInstance(env, o, id, argumentsFrom(id, values, function), code, function));                 \
    }                                                                                                                \
    T JNICALL CallStatic##Type##MethodV(JNIEnv* env, jclass c, jmethodID id, va_list list) {                         \
        const char* function = "CallStatic" #Type "MethodV";                                                         \
        return as<T>(callStatic(env, c, id, argumentsFrom(id, list, function), code, function));                     \
    }                                                                                                                \
    T JNICALL CallStatic##Type##Method(JNIEnv* env, jclass c, jmethodID id, ...) {                                   \
        const char* function = "CallStatic" #Type "Method";                                                          \
        if (faultIfPending(env, function)) return T();                                                               \
        va_list list;                                                                                                \
        va_start(list, id);                                                                                          \
        T r = as<T>(callStatic(env, c, id, argumentsFrom(id, list, function), code, function));                      \
        va_end(list);                                                                                                \
        return asLocal(env, r);                                                                                      \
    }                                                                                                                \
    T JNICALL CallStatic##Type##MethodA(JNIEnv* env, jclass c, jmethodID id, const jvalue* values) {                 \
        const char* function = "CallStatic" #Type "MethodA";                                                         \
        return as<T>(callStatic(env, c, id, argumentsFrom(id, values, function), code, function));                   \
    }

// Each line makes the six call forms for one return type. The letter code must equal what
// returnType gives for matching methods, or checkReturn aborts.
CALLS(Object, jobject, 'L')
CALLS(Boolean, jboolean, 'Z')
CALLS(Byte, jbyte, 'B')
CALLS(Char, jchar, 'C')
CALLS(Short, jshort, 'S')
CALLS(Int, jint, 'I')
CALLS(Long, jlong, 'J')
CALLS(Float, jfloat, 'F')
CALLS(Double, jdouble, 'D')

void JNICALL CallVoidMethodV(JNIEnv* env, jobject o, jmethodID id, va_list list) {
    // The void forms are written out separately, because as<void> cannot exist and there is
    // nothing to return.
    callInstance(env, o, id, argumentsFrom(id, list, "CallVoidMethodV"), 'V', "CallVoidMethodV");
}
void JNICALL CallVoidMethod(JNIEnv* env, jobject o, jmethodID id, ...) {
    if (faultIfPending(env, "CallVoidMethod")) return;
    va_list list;
    va_start(list, id);
    callInstance(env, o, id, argumentsFrom(id, list, "CallVoidMethod"), 'V', "CallVoidMethod");
    va_end(list);
}
void JNICALL CallVoidMethodA(JNIEnv* env, jobject o, jmethodID id, const jvalue* values) {
    callInstance(env, o, id, argumentsFrom(id, values, "CallVoidMethodA"), 'V', "CallVoidMethodA");
}
void JNICALL CallStaticVoidMethodV(JNIEnv* env, jclass c, jmethodID id, va_list list) {
    callStatic(env, c, id, argumentsFrom(id, list, "CallStaticVoidMethodV"), 'V', "CallStaticVoidMethodV");
}
void JNICALL CallStaticVoidMethod(JNIEnv* env, jclass c, jmethodID id, ...) {
    if (faultIfPending(env, "CallStaticVoidMethod")) return;
    va_list list;
    va_start(list, id);
    callStatic(env, c, id, argumentsFrom(id, list, "CallStaticVoidMethod"), 'V', "CallStaticVoidMethod");
    va_end(list);
}
void JNICALL CallStaticVoidMethodA(JNIEnv* env, jclass c, jmethodID id, const jvalue* values) {
    callStatic(env, c, id, argumentsFrom(id, values, "CallStaticVoidMethodA"), 'V', "CallStaticVoidMethodA");
}

// Fields are looked up through the super chain, static ones as well. Unlike constructors, no case
// stops the walk early.
FieldInfo* findField(ClassInfo* cls, const char* name, const char* descriptor, bool isStatic) {
    for (ClassInfo* c = cls; c; c = c->super) {
        for (auto& field : c->fields) {
            if (field.name == name && field.descriptor == descriptor && field.isStatic == isStatic) return &field;
        }
    }
    return nullptr;
}

jfieldID fieldId(JNIEnv* env, jclass cls, const char* name, const char* descriptor, bool isStatic, const char* function) {
    if (!name || !descriptor) fatal("%s: null name or signature", function);
    FieldInfo* field = findField(checkClass(cls, function), name, descriptor, isStatic);
    if (!field) {
        // The error's text holds only the field name, without its descriptor.
        throwNew(envOf(env), "java/lang/NoSuchFieldError", name);
        return nullptr;
    }
    return reinterpret_cast<jfieldID>(field);
}

jfieldID JNICALL GetFieldID(JNIEnv* env, jclass cls, const char* name, const char* descriptor) {
    return fieldId(env, cls, name, descriptor, false, "GetFieldID");
}

jfieldID JNICALL GetStaticFieldID(JNIEnv* env, jclass cls, const char* name, const char* descriptor) {
    return fieldId(env, cls, name, descriptor, true, "GetStaticFieldID");
}

FieldInfo* checkField(jfieldID id, char type, bool isStatic, const char* function) {
    if (!id) fatal("%s: null field id", function);
    auto* field = reinterpret_cast<FieldInfo*>(id);
    // An array field counts as a reference, so the Object field functions serve it. For example,
    // "[I" and "Ljava/lang/String;" both give 'L'.
    char declared = field->descriptor[0] == '[' ? 'L' : field->descriptor[0];
    if (declared != type || field->isStatic != isStatic) {
        fatal("%s: field %s.%s %s does not fit", function, field->owner->name.c_str(), field->name.c_str(), field->descriptor.c_str());
    }
    return field;
}

// An event reads kind=owner.name=value, with the value formatted by its type letter.
std::string fieldEvent(const char* kind, const FieldInfo* field, const jvalue& value, char type) {
    std::string event = kind;
    event.append("=").append(field->owner->name).append(".").append(field->name).append("=").append(formatValue(value, type));
    return event;
}

// A reference a field keeps is the object itself, never a local reference.
template <typename T> T resolved(T value, const char*) { return value; }
// For jobject this non-template overload wins over the template. A stored reference is therefore
// the object itself and outlives the local reference it arrived in.
jobject resolved(jobject value, const char* function) { return reinterpret_cast<jobject>(check(value, function)); }

// Get/Set<Type>Field and GetStatic/SetStatic<Type>Field.
#define FIELDS(Type, T, code)                                                                                 \
    T JNICALL Get##Type##Field(JNIEnv*, jobject o, jfieldID id) {                                              \
        FieldInfo* field = checkField(id, code, false, "Get" #Type "Field");                                  \
        Object* object = checkNotNull(o, "Get" #Type "Field");                                                  \
        auto it = object->fields.find(field);                                                                  \
        return it == object->fields.end() ? T() : as<T>(it->second);                                           \
    }                                                                                                          \
    void JNICALL Set##Type##Field(JNIEnv*, jobject o, jfieldID id, T value) {                                  \
        FieldInfo* field = checkField(id, code, false, "Set" #Type "Field");                                  \
        jvalue stored = of<T>(resolved(value, "Set" #Type "Field"));                                           \
        checkNotNull(o, "Set" #Type "Field")->fields[field] = stored;                                          \
        record(fieldEvent("field", field, stored, code));                                                      \
    }                                                                                                          \
    T JNICALL GetStatic##Type##Field(JNIEnv*, jclass, jfieldID id) {                                           \
        return as<T>(checkField(id, code, true, "GetStatic" #Type "Field")->value);                            \
    }                                                                                                          \
    void JNICALL SetStatic##Type##Field(JNIEnv*, jclass c, jfieldID id, T value) {                             \
        checkClass(c, "SetStatic" #Type "Field");                                                              \
        FieldInfo* field = checkField(id, code, true, "SetStatic" #Type "Field");                              \
        field->value = of<T>(resolved(value, "SetStatic" #Type "Field"));                                      \
        record(fieldEvent("static", field, field->value, code));                                               \
    }

// Instance values live in each object's fields map, keyed by FieldInfo*, and an unset field reads
// as zero. Static values live in the FieldInfo itself. Each set is recorded, while the static
// getter ignores its class argument.
FIELDS(Object, jobject, 'L')
FIELDS(Boolean, jboolean, 'Z')
FIELDS(Byte, jbyte, 'B')
FIELDS(Char, jchar, 'C')
FIELDS(Short, jshort, 'S')
FIELDS(Int, jint, 'I')
FIELDS(Long, jlong, 'J')
FIELDS(Float, jfloat, 'F')
FIELDS(Double, jdouble, 'D')

jstring JNICALL NewString(JNIEnv*, const jchar* characters, jsize length) {
    // A length of zero is allowed with null characters. The characters are copied into the new
    // string.
    if (length < 0 || (length && !characters)) fatal("NewString: bad arguments");
    return reinterpret_cast<jstring>(newString(std::u16string(reinterpret_cast<const char16_t*>(characters), size_t(length))));
}

jsize JNICALL GetStringLength(JNIEnv*, jstring string) {
    return jsize(checkKind(string, Kind::String, "GetStringLength")->text.size());
}

// GetStringChars and GetStringCritical.
const jchar* lendStringChars(JNIEnv* env, jstring string, jboolean* isCopy, const char* function) {
    Object* s = checkKind(string, Kind::String, function);
    Lock lock(vm->lock);
    // The failure flag is one-shot. The next call throws OutOfMemoryError, returns null and clears
    // the flag, so later calls succeed.
    if (vm->failGetStringChars) {
        vm->failGetStringChars = false;
        throwNew(envOf(env), "java/lang/OutOfMemoryError", "GetStringChars");
        return nullptr;
    }
    // The string's own buffer is lent, not a copy, so the release must give back that same
    // pointer.
    if (isCopy) *isCopy = JNI_FALSE;
    // unreleasedStrings counts outstanding lends across all threads under the VM lock, and each
    // release decrements it.
    ++vm->unreleasedStrings;
    lend(env, s->text.c_str(), function);
    return reinterpret_cast<const jchar*>(s->text.c_str());
}

const jchar* JNICALL GetStringChars(JNIEnv* env, jstring string, jboolean* isCopy) {
    return lendStringChars(env, string, isCopy, "GetStringChars");
}

void JNICALL ReleaseStringChars(JNIEnv* env, jstring string, const jchar* characters) {
    Object* s = checkKind(string, Kind::String, "ReleaseStringChars");
    if (reinterpret_cast<const char16_t*>(characters) != s->text.c_str()) fatal("ReleaseStringChars: not this string's characters");
    Lock lock(vm->lock);
    --vm->unreleasedStrings;
    giveBack(env, characters);
}

jstring JNICALL NewStringUTF(JNIEnv*, const char* bytes) {
    // A null argument gives null without an exception.
    if (!bytes) return nullptr;
    return reinterpret_cast<jstring>(newString(decodeModifiedUtf8(bytes)));
}

jsize JNICALL GetStringUTFLength(JNIEnv*, jstring string) {
    const auto& text = checkKind(string, Kind::String, "GetStringUTFLength")->text;
    // The length is in modified UTF-8 bytes, not characters. U+00E9 takes 2 bytes, and so does
    // U+0000, which modified UTF-8 never writes as a single zero byte.
    return jsize(encodeModifiedUtf8(text.data(), text.size()).size());
}

const char* JNICALL GetStringUTFChars(JNIEnv* env, jstring string, jboolean* isCopy) {
    const auto& text = checkKind(string, Kind::String, "GetStringUTFChars")->text;
    std::string bytes = encodeModifiedUtf8(text.data(), text.size());
    // The bytes are copied, with a terminating NUL, into a new[] buffer. ReleaseStringUTFChars
    // delete[]s it, so only a pointer from this function may be released there.
    char* copy = new char[bytes.size() + 1];
    std::memcpy(copy, bytes.c_str(), bytes.size() + 1);
    if (isCopy) *isCopy = JNI_TRUE;
    Lock lock(vm->lock);
    ++vm->unreleasedStrings;
    lend(env, copy, "GetStringUTFChars");
    return copy;
}

void JNICALL ReleaseStringUTFChars(JNIEnv* env, jstring string, const char* bytes) {
    checkKind(string, Kind::String, "ReleaseStringUTFChars");
    giveBack(env, bytes);
    delete[] bytes;
    Lock lock(vm->lock);
    --vm->unreleasedStrings;
}

void JNICALL GetStringRegion(JNIEnv* env, jstring string, jsize start, jsize length, jchar* buffer) {
    const auto& text = checkKind(string, Kind::String, "GetStringRegion")->text;
    // The sum is taken in size_t after both values are known to be non-negative, so it cannot
    // overflow. For example, start 2 and length 3 on a 4-character string give 5 > 4 and an
    // exception.
    if (start < 0 || length < 0 || size_t(start) + size_t(length) > text.size()) {
        throwNew(envOf(env), "java/lang/StringIndexOutOfBoundsException", "GetStringRegion");
        return;
    }
    // Each jchar takes two bytes, so 3 characters copy 6 bytes.
    std::memcpy(buffer, text.data() + start, size_t(length) * 2);
}

void JNICALL GetStringUTFRegion(JNIEnv* env, jstring string, jsize start, jsize length, char* buffer) {
    const auto& text = checkKind(string, Kind::String, "GetStringUTFRegion")->text;
    // The bounds are counted in UTF-16 units. The region is then encoded, and its bytes plus a NUL
    // are written, so the buffer must hold the encoded length plus one.
    if (start < 0 || length < 0 || size_t(start) + size_t(length) > text.size()) {
        throwNew(envOf(env), "java/lang/StringIndexOutOfBoundsException", "GetStringUTFRegion");
        return;
    }
    std::string bytes = encodeModifiedUtf8(text.data() + start, size_t(length));
    std::memcpy(buffer, bytes.c_str(), bytes.size() + 1);
}

const jchar* JNICALL GetStringCritical(JNIEnv* env, jstring string, jboolean* isCopy) {
    return lendStringChars(env, string, isCopy, "GetStringCritical");
}

// The critical forms share the plain forms' behaviour, lend accounting and injected failure
// included.
void JNICALL ReleaseStringCritical(JNIEnv* env, jstring string, const jchar* characters) {
    ReleaseStringChars(env, string, characters);
}

jsize JNICALL GetArrayLength(JNIEnv*, jarray array) {
    return jsize(checkKind(array, Kind::Array, "GetArrayLength")->length);
}

jobjectArray JNICALL NewObjectArray(JNIEnv* env, jsize length, jclass elementClass, jobject initial) {
    ClassInfo* element = checkClass(elementClass, "NewObjectArray");
    if (length < 0) {
        throwNew(envOf(env), "java/lang/NegativeArraySizeException", std::to_string(length));
        return nullptr;
    }
    // The array class name comes from the element's name. "java/lang/String" gives
    // "[Ljava/lang/String;", and "[I" gives "[[I".
    std::string name = element->name[0] == '[' ? "[" + element->name : "[L" + element->name + ";";
    Object* array = newObject(Kind::Array, findLoadedOrLoad(name));
    array->length = size_t(length);
    // Every element starts as the resolved initial value.
    array->elements.assign(size_t(length), check(initial, "NewObjectArray"));
    return reinterpret_cast<jobjectArray>(array);
}

bool inBounds(JNIEnv* env, const Object* array, jsize index) {
    if (index >= 0 && size_t(index) < array->length) return true;
    throwNew(envOf(env), "java/lang/ArrayIndexOutOfBoundsException", std::to_string(index));
    return false;
}

jobject JNICALL GetObjectArrayElement(JNIEnv* env, jobjectArray array, jsize index) {
    Object* a = checkKind(array, Kind::Array, "GetObjectArrayElement");
    // A non-zero elementType marks a primitive array, and object arrays have none.
    if (a->elementType) fatal("GetObjectArrayElement: a primitive array");
    return inBounds(env, a, index) ? reinterpret_cast<jobject>(a->elements[size_t(index)]) : nullptr;
}

void JNICALL SetObjectArrayElement(JNIEnv* env, jobjectArray array, jsize index, jobject value) {
    Object* a = checkKind(array, Kind::Array, "SetObjectArrayElement");
    if (a->elementType) fatal("SetObjectArrayElement: a primitive array");
    Object* v = check(value, "SetObjectArrayElement");
    if (!inBounds(env, a, index)) return;
    const std::string& arrayName = a->cls->name;
    // The element class comes back out of the array's name. "[Ljava/lang/String;" gives
    // "java/lang/String", and "[[I" gives "[I".
    std::string elementName = arrayName[1] == 'L' ? arrayName.substr(2, arrayName.size() - 3) : arrayName.substr(1);
    // Storing null is always allowed. Otherwise the value's class must be the element class or a
    // subclass of it.
    if (v && !isSubclass(v->cls, findLoadedOrLoad(elementName))) {
        throwNew(envOf(env), "java/lang/ArrayStoreException", dotted(v->cls->name));
        return;
    }
    a->elements[size_t(index)] = v;
}

Object* newPrimitiveArray(JNIEnv* env, jsize length, char type) {
    if (length < 0) {
        throwNew(envOf(env), "java/lang/NegativeArraySizeException", std::to_string(length));
        return nullptr;
    }
    return newPrimitiveArrayOf(size_t(length), type);
}

Object* checkPrimitiveArray(jarray array, char type, const char* function) {
    Object* a = checkKind(array, Kind::Array, function);
    // The array's element letter must equal the code of the function used. An int array passed to
    // a long function aborts.
    if (a->elementType != type) fatal("%s: the array's elements are not of that type", function);
    return a;
}

bool regionInBounds(JNIEnv* env, const Object* array, jsize start, jsize length) {
    // The check follows GetStringRegion's, with the start as the exception's text. Start 3 and
    // length 2 on an array of 4 fail.
    if (start >= 0 && length >= 0 && size_t(start) + size_t(length) <= array->length) return true;
    throwNew(envOf(env), "java/lang/ArrayIndexOutOfBoundsException", std::to_string(start));
    return false;
}

// Release<Type>ArrayElements and ReleasePrimitiveArrayCritical: JNI_COMMIT writes back and keeps the elements lent.
void releaseElements(JNIEnv* env, const Object* array, const void* elements, jint mode, const char* function) {
    // The lent pointer is the array's own storage, so writes have already landed. Only the lend
    // bookkeeping depends on mode.
    if (elements != array->data.data()) fatal("%s: not this array's elements", function);
    if (mode != JNI_COMMIT) giveBack(env, elements);
}

void* JNICALL GetPrimitiveArrayCritical(JNIEnv* env, jarray array, jboolean* isCopy) {
    Object* a = checkKind(array, Kind::Array, "GetPrimitiveArrayCritical");
    // An object array has no raw storage to lend, so it aborts.
    if (!a->elementType) fatal("GetPrimitiveArrayCritical: not a primitive array");
    if (isCopy) *isCopy = JNI_FALSE;
    lend(env, a->data.data(), "GetPrimitiveArrayCritical");
    return a->data.data();
}

void JNICALL ReleasePrimitiveArrayCritical(JNIEnv* env, jarray array, void* elements, jint mode) {
    releaseElements(env, checkKind(array, Kind::Array, "ReleasePrimitiveArrayCritical"), elements, mode,
                    "ReleasePrimitiveArrayCritical");
}

// New<Type>Array, Get/Release<Type>ArrayElements, Get/Set<Type>ArrayRegion.
#define ARRAYS(Type, T, code)                                                                                      \
    T##Array JNICALL New##Type##Array(JNIEnv* env, jsize length) {                                                  \
        return reinterpret_cast<T##Array>(newPrimitiveArray(env, length, code));                                    \
    }                                                                                                               \
    T* JNICALL Get##Type##ArrayElements(JNIEnv* env, T##Array array, jboolean* isCopy) {                            \
        Object* a = checkPrimitiveArray(array, code, "Get" #Type "ArrayElements");                                  \
        if (isCopy) *isCopy = JNI_FALSE;                                                                            \
        lend(env, a->data.data(), "Get" #Type "ArrayElements");                                                     \
        return reinterpret_cast<T*>(a->data.data());                                                                \
    }                                                                                                               \
    void JNICALL Release##Type##ArrayElements(JNIEnv* env, T##Array array, T* elements, jint mode) {                \
        releaseElements(env, checkPrimitiveArray(array, code, "Release" #Type "ArrayElements"), elements, mode,     \
                        "Release" #Type "ArrayElements");                                                           \
    }                                                                                                               \
    void JNICALL Get##Type##ArrayRegion(JNIEnv* env, T##Array array, jsize start, jsize length, T* buffer) {        \
        Object* a = checkPrimitiveArray(array, code, "Get" #Type "ArrayRegion");                                    \
        if (regionInBounds(env, a, start, length)) std::memcpy(buffer, a->data.data() + size_t(start) * sizeof(T), size_t(length) * sizeof(T)); \
    }                                                                                                               \
    void JNICALL Set##Type##ArrayRegion(JNIEnv* env, T##Array array, jsize start, jsize length, const T* buffer) {  \
        Object* a = checkPrimitiveArray(array, code, "Set" #Type "ArrayRegion");                                    \
        if (regionInBounds(env, a, start, length)) std::memcpy(a->data.data() + size_t(start) * sizeof(T), buffer, size_t(length) * sizeof(T)); \
    }

// Each line makes the five array functions for one element type. Regions are scaled by sizeof(T):
// an int region starting at 2 begins 8 bytes into the data.
ARRAYS(Boolean, jboolean, 'Z')
ARRAYS(Byte, jbyte, 'B')
ARRAYS(Char, jchar, 'C')
ARRAYS(Short, jshort, 'S')
ARRAYS(Int, jint, 'I')
ARRAYS(Long, jlong, 'J')
ARRAYS(Float, jfloat, 'F')
ARRAYS(Double, jdouble, 'D')

jint JNICALL RegisterNatives(JNIEnv* env, jclass cls, const JNINativeMethod* methods, jint count) {
    // Each entry must match, by name and signature, a native method that cls itself declares.
    // Methods of superclasses are not searched.
    ClassInfo* info = checkClass(cls, "RegisterNatives");
    if (count < 0 || (count && !methods)) fatal("RegisterNatives: bad arguments");
    for (jint i = 0; i < count; ++i) {
        const JNINativeMethod& entry = methods[i];
        if (!entry.name || !entry.signature) fatal("RegisterNatives: null name or signature");
        MethodInfo* method = nullptr;
        for (auto& candidate : info->methods) {
            if (candidate.name == entry.name && candidate.descriptor == entry.signature && candidate.isNative) method = &candidate;
        }
        std::string text = info->name;
        text.append(".").append(entry.name).append(" ").append(entry.signature);
        // A mismatch or a null function stops the loop. Entries before it stay registered, and the
        // failure is recorded and thrown as NoSuchMethodError.
        if (!method || !entry.fnPtr) {
            record("native.failed=" + text);
            std::string message = "Method '";
            message.append(entry.name).append(entry.signature).append("' name or signature does not match");
            throwNew(envOf(env), "java/lang/NoSuchMethodError", message);
            return JNI_ERR;
        }
        method->function = entry.fnPtr;
        record("native=" + text);
    }
    return JNI_OK;
}

jint JNICALL UnregisterNatives(JNIEnv*, jclass cls) {
    ClassInfo* info = checkClass(cls, "UnregisterNatives");
    // Every method of the class loses its function. Calling one of its natives afterwards throws
    // UnsatisfiedLinkError in invoke.
    for (auto& method : info->methods) method.function = nullptr;
    record("natives.unregistered=" + info->name);
    return JNI_OK;
}

jint JNICALL GetJavaVM(JNIEnv*, JavaVM** result) {
    *result = &javaVm;
    return JNI_OK;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The JavaVM functions

Env* attach(Vm& current) {
    // attach refuses once DestroyJavaVM has marked the VM destroyed. A thread that attaches again
    // gets the same Env, created only on its first attach.
    Lock lock(current.lock);
    if (current.destroyed) return nullptr;
    auto& slot = current.envs[GetCurrentThreadId()];
    if (!slot) {
        slot = std::make_unique<Env>();
        slot->functions = &envTable;
        slot->thread = GetCurrentThreadId();
    }
    return slot.get();
}

namespace {

jint JNICALL AttachCurrentThread(JavaVM*, void** penv, void*) {
    // The global is read once, so a concurrent DestroyJavaVM that clears it does not change which
    // VM this call works on. The old VM stays allocated.
    Vm* current = vm;
    if (!current) return JNI_ERR;
    Env* env = attach(*current);
    if (!env) return JNI_ERR;
    *penv = env;
    return JNI_OK;
}

// Daemon threads are treated like any other thread.
jint JNICALL AttachCurrentThreadAsDaemon(JavaVM* java, void** penv, void* arguments) {
    return AttachCurrentThread(java, penv, arguments);
}

jint JNICALL DetachCurrentThread(JavaVM*) {
    Vm* current = vm;
    if (!current) return JNI_ERR;
    Lock lock(current->lock);
    // Detaching a thread that is not attached gives JNI_EDETACHED. Erasing the entry destroys the
    // thread's Env.
    return current->envs.erase(GetCurrentThreadId()) ? JNI_OK : JNI_EDETACHED;
}

jint JNICALL GetEnv(JavaVM*, void** penv, jint version) {
    *penv = nullptr;
    Vm* current = vm;
    if (!current) return JNI_EDETACHED;
    // An unsupported version fails before the attachment is looked at.
    if (!supportedVersion(version)) return JNI_EVERSION;
    Env* env = currentEnv(*current);
    if (!env) return JNI_EDETACHED;
    *penv = env;
    return JNI_OK;
}

jint JNICALL DestroyJavaVM(JavaVM*) {
    if (!vm) return JNI_ERR;
    {
        Lock lock(vm->lock);
        // The flag and the final report are set together under the lock. A thread still holding
        // this VM then fails to attach.
        vm->destroyed = true;
        writeReport();
    }
    vm = nullptr;  // what the old VM made stays allocated: references handed out stay readable
    return JNI_OK;
}

// ---------------------------------------------------------------------------------------------
// Unimplemented slots: each says which one it is and aborts.

template <size_t Slot> [[noreturn]] void JNICALL missingEnvFunction() {
    // Each slot gets its own instantiation, so the abort names the slot. The stub takes no
    // parameters and never returns, so whatever the caller passed is ignored.
    fatal("JNIEnv function %s (slot %u) is not implemented", kEnvSlotNames[Slot], unsigned(Slot));
}

template <size_t Slot> [[noreturn]] void JNICALL missingVmFunction() {
    fatal("JavaVM function %s (slot %u) is not implemented", kVmSlotNames[Slot], unsigned(Slot));
}

// The fold writes a stub into every slot. SET then overwrites the implemented ones.
template <size_t... Slots> void fillMissingEnv(void** slots, std::index_sequence<Slots...>) {
    ((slots[Slots] = reinterpret_cast<void*>(&missingEnvFunction<Slots>)), ...);
}

template <size_t... Slots> void fillMissingVm(void** slots, std::index_sequence<Slots...>) {
    ((slots[Slots] = reinterpret_cast<void*>(&missingVmFunction<Slots>)), ...);
}

// Reflected methods: a java/lang/reflect/Method made by ToReflectedMethod stands for its method.
jobject JNICALL ToReflectedMethod(JNIEnv*, jclass cls, jmethodID id, jboolean isStatic) {
    checkClass(cls, "ToReflectedMethod");
    MethodInfo* method = checkMethod(id, "ToReflectedMethod");
    // The static flag given must agree with the method's own.
    if (method->isStatic != (isStatic != JNI_FALSE))
        fatal("ToReflectedMethod: %s.%s static does not fit", method->owner->name.c_str(), method->name.c_str());
    Object* reflected = newObject(Kind::Instance, findLoadedOrLoad("java/lang/reflect/Method"));
    reflected->reflected = method;
    return reinterpret_cast<jobject>(reflected);
}

jmethodID JNICALL FromReflectedMethod(JNIEnv*, jobject method) {
    Object* reflected = checkNotNull(method, "FromReflectedMethod");
    // Only objects made by ToReflectedMethod carry a method.
    if (!reflected->reflected) fatal("FromReflectedMethod: the object is no reflected method");
    return reinterpret_cast<jmethodID>(reflected->reflected);
}

// Every implemented JNIEnv function is entered through its check for a pending exception; the
// functions with variable arguments check for themselves.
void* checkedEnvFunctions[std::size(kEnvSlotNames)];

// A reference it returns to a running native is a local reference, except NewGlobalRef's.
template <size_t Slot, typename R, typename... A> R JNICALL checkedCall(JNIEnv* env, A... arguments) {
    // With an exception pending the real function is not called, and a zero value of R is
    // returned.
    if (faultIfPending(env, kEnvSlotNames[Slot])) return R();
    // checkedCall takes no function parameter, so the per-slot table carries the real function
    // that checked stored.
    auto function = reinterpret_cast<R(JNICALL*)(JNIEnv*, A...)>(checkedEnvFunctions[Slot]);
    // The slot number is computed as in SET, so only NewGlobalRef's result stays the object
    // itself.
    if constexpr (std::is_convertible_v<R, jobject> && Slot != offsetof(JNINativeInterface_, NewGlobalRef) / sizeof(void*)) {
        return asLocal(env, function(env, arguments...));
    } else {
        return function(env, arguments...);
    }
}

// checked stores the real function for its slot and installs the per-slot wrapper in its place.
template <size_t Slot, typename R, typename... A> auto checked(R(JNICALL* function)(JNIEnv*, A...)) {
    checkedEnvFunctions[Slot] = reinterpret_cast<void*>(function);
    return &checkedCall<Slot, R, A...>;
}

// A C variadic function type matches only this overload, and it is installed as it stands. That is
// why the variadic functions check for pending exceptions and make local references themselves.
template <size_t Slot, typename R, typename... A> auto checked(R(JNICALL* function)(JNIEnv*, A..., ...)) {
    return function;
}

}  // namespace

// Stubs go in first and implemented functions last, so any slot left out aborts with its name
// instead of jumping to null.
void buildTables() {
    fillMissingEnv(reinterpret_cast<void**>(&envTable), std::make_index_sequence<std::size(kEnvSlotNames)>());
    envTable.reserved0 = envTable.reserved1 = envTable.reserved2 = envTable.reserved3 = nullptr;
// The slot is the field's byte offset divided by the pointer size. FindClass lands in slot 6,
// after the four reserved slots, GetVersion and DefineClass.
#define SET(name) envTable.name = checked<offsetof(JNINativeInterface_, name) / sizeof(void*)>(name)
    SET(GetVersion); SET(FindClass); SET(GetSuperclass); SET(IsAssignableFrom);
    SET(Throw); SET(ThrowNew); SET(ExceptionOccurred); SET(ExceptionDescribe); SET(ExceptionClear); SET(FatalError);
    SET(ExceptionCheck); SET(PushLocalFrame); SET(PopLocalFrame); SET(NewGlobalRef); SET(DeleteGlobalRef);
    SET(DeleteLocalRef); SET(NewLocalRef); SET(EnsureLocalCapacity); SET(IsSameObject); SET(GetObjectRefType);
    SET(AllocObject); SET(NewObject); SET(NewObjectV); SET(NewObjectA); SET(GetObjectClass); SET(IsInstanceOf);
    SET(GetMethodID); SET(GetStaticMethodID); SET(GetFieldID); SET(GetStaticFieldID);
#define SET_CALLS(Type)                                                                                     \
    SET(Call##Type##Method); SET(Call##Type##MethodV); SET(Call##Type##MethodA); SET(CallStatic##Type##Method); \
    SET(CallStatic##Type##MethodV); SET(CallStatic##Type##MethodA)
    // SET_CALLS(Void) picks up the hand-written void forms, which have the same names as the
    // macro's.
    SET_CALLS(Object); SET_CALLS(Boolean); SET_CALLS(Byte); SET_CALLS(Char); SET_CALLS(Short); SET_CALLS(Int);
    SET_CALLS(Long); SET_CALLS(Float); SET_CALLS(Double); SET_CALLS(Void);
#define SET_FIELDS(Type) SET(Get##Type##Field); SET(Set##Type##Field); SET(GetStatic##Type##Field); SET(SetStatic##Type##Field)
    SET_FIELDS(Object); SET_FIELDS(Boolean); SET_FIELDS(Byte); SET_FIELDS(Char); SET_FIELDS(Short); SET_FIELDS(Int);
    SET_FIELDS(Long); SET_FIELDS(Float); SET_FIELDS(Double);
    SET(NewString); SET(GetStringLength); SET(GetStringChars); SET(ReleaseStringChars); SET(NewStringUTF);
    SET(GetStringUTFLength); SET(GetStringUTFChars); SET(ReleaseStringUTFChars); SET(GetStringRegion);
    SET(GetStringUTFRegion); SET(GetStringCritical); SET(ReleaseStringCritical);
    SET(GetArrayLength); SET(NewObjectArray); SET(GetObjectArrayElement); SET(SetObjectArrayElement);
    SET(GetPrimitiveArrayCritical); SET(ReleasePrimitiveArrayCritical);
#define SET_ARRAYS(Type)                                                                                    \
    SET(New##Type##Array); SET(Get##Type##ArrayElements); SET(Release##Type##ArrayElements);                 \
    SET(Get##Type##ArrayRegion); SET(Set##Type##ArrayRegion)
    SET_ARRAYS(Boolean); SET_ARRAYS(Byte); SET_ARRAYS(Char); SET_ARRAYS(Short); SET_ARRAYS(Int); SET_ARRAYS(Long);
    SET_ARRAYS(Float); SET_ARRAYS(Double);
    SET(RegisterNatives); SET(UnregisterNatives); SET(GetJavaVM);
    SET(ToReflectedMethod); SET(FromReflectedMethod);
#undef SET

    // The invocation table gets the same treatment: stubs first, three reserved nulls, then the
    // five functions implemented here.
    fillMissingVm(reinterpret_cast<void**>(&vmTable), std::make_index_sequence<std::size(kVmSlotNames)>());
    vmTable.reserved0 = vmTable.reserved1 = vmTable.reserved2 = nullptr;
    vmTable.DestroyJavaVM = DestroyJavaVM;
    vmTable.AttachCurrentThread = AttachCurrentThread;
    vmTable.DetachCurrentThread = DetachCurrentThread;
    vmTable.GetEnv = GetEnv;
    vmTable.AttachCurrentThreadAsDaemon = AttachCurrentThreadAsDaemon;
    javaVm.functions = &vmTable;
}

// The process has one JavaVM, whose table buildTables fills.
JavaVM* javaVmInterface() { return &javaVm; }

}  // namespace standin_jvm
