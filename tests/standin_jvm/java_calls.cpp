// What calling a Java method does in the stand-in VM: natives, main and the built-in classes' methods.
#include "java_calls.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "caller_checks.h"
#include "class_files.h"
#include "launch_report.h"
#include "scenario.h"
#include "vm_objects.h"
#include "vm_state.h"
#include "vm_text.h"

namespace standin_jvm {

// The hook runs first, so a test can see the exit code. The flush makes stdio output written so
// far reach its files, because ExitProcess ends the process without the C runtime's exit
// processing.
[[noreturn]] void exitProcess(int code) {
    if (vm->exitHook) vm->exitHook(code);
    std::fflush(nullptr);
    ExitProcess(UINT(code));
}

namespace {

using NativeFunction = uint64_t (*)(void*, void*, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t,
                                    uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t,
                                    uint64_t, uint64_t, uint64_t, uint64_t, uint64_t);
// NativeFunction passes env, the receiver and twenty 64-bit slots. Every native is called with all
// twenty, the unused ones zero. Under the x64 convention each integer argument takes one register
// or stack slot and the caller clears the stack, so a callee reads only the slots it declares.
constexpr size_t kMaxNativeArguments = 20;

// callNative widens each argument into a 64-bit slot by its descriptor letter. It calls the
// registered function with a NativeFrame pushed, then reports what the native left behind and
// narrows the returned register to the declared type.
jvalue callNative(Env* env, MethodInfo* method, Object* receiver, const jvalue* arguments) {
    std::string types = parameterTypes(method->descriptor);
    if (types.size() > kMaxNativeArguments) fatal("%s.%s: too many arguments", method->owner->name.c_str(), method->name.c_str());
    uint64_t slots[kMaxNativeArguments] = {};
    for (size_t i = 0; i < types.size(); ++i) {
        switch (types[i]) {
        case 'Z': slots[i] = arguments[i].z; break;
        // Signed types are sign-extended. A byte of -1 becomes 0xFFFFFFFFFFFFFFFF, so a callee
        // that reads the whole register also sees -1. Boolean and char are unsigned and are
        // zero-extended.
        case 'B': slots[i] = uint64_t(int64_t(arguments[i].b)); break;
        case 'C': slots[i] = arguments[i].c; break;
        case 'S': slots[i] = uint64_t(int64_t(arguments[i].s)); break;
        case 'I': slots[i] = uint64_t(int64_t(arguments[i].i)); break;
        case 'J': slots[i] = uint64_t(arguments[i].j); break;
        case 'L': slots[i] = reinterpret_cast<uintptr_t>(arguments[i].l); break;
        // A float or double travels in a floating-point register, which these integer slots cannot
        // supply, so such methods abort instead of being called.
        default: fatal("%s.%s: floating-point arguments are not supported", method->owner->name.c_str(), method->name.c_str());
        }
    }
    auto function = reinterpret_cast<NativeFunction>(method->function);
    // The frame is pushed before the call so that JNI functions called from inside the native can
    // attach local references, lent buffers and local frames to it. It is moved out and popped
    // only after the native returns.
    env->natives.emplace_back();
    env->natives.back().method = method->owner->name + "." + method->name;
    uint64_t r = function(env, receiver, slots[0], slots[1], slots[2], slots[3], slots[4], slots[5], slots[6], slots[7],
                          slots[8], slots[9], slots[10], slots[11], slots[12], slots[13], slots[14], slots[15],
                          slots[16], slots[17], slots[18], slots[19]);
    NativeFrame frame = std::move(env->natives.back());
    env->natives.pop_back();
    // What the native left behind; its local references end with it.
    const std::string returned = method->owner->name + "." + method->name + " returned";
    // A native that returns with an exception pending, or with a buffer still lent, is recorded as
    // a fault under the method's name. The call's result is still produced.
    if (env->pending) recordFault(returned + " with " + toUtf8(throwableText(env->pending)) + " pending");
    for (const Lent& lent : frame.lent) recordFault(returned + " with " + lent.function + " unreleased");
    jvalue result{};
    switch (returnType(method->descriptor)) {
    // Only the low bits of the return register belong to a narrow type, and the rest may hold
    // anything. For example, r = 0x12340001 gives z = 1.
    case 'Z': result.z = jboolean(r & 0xff); break;
    case 'B': result.b = jbyte(r & 0xff); break;
    case 'C': result.c = jchar(r & 0xffff); break;
    case 'S': result.s = jshort(r & 0xffff); break;
    // The register is truncated to 32 bits and then read as signed, so r = 0x00000000FFFFFFFF
    // gives -1.
    case 'I': result.i = jint(int32_t(uint32_t(r))); break;
    case 'J': result.j = jlong(r); break;
    // A returned reference is resolved and checked like any argument. Its diagnostics name the
    // method through the returned text.
    case 'L': result.l = reinterpret_cast<jobject>(check(reinterpret_cast<jobject>(uintptr_t(r)), returned.c_str())); break;
    case 'V': break;
    default: fatal("%s.%s: floating-point results are not supported", method->owner->name.c_str(), method->name.c_str());
    }
    // Local references still live when the native returns become Expired rather than Deleted. A
    // later use of one can then be told apart from a use after DeleteLocalRef.
    for (LocalCell* cell : frame.cells) {
        if (cell->state == CellState::Live) cell->state = CellState::Expired;
    }
    return result;
}

// No bytecode runs. Under the VM lock, runMain records that main was called, its class, its string
// arguments (a null element as "null"), the thread and its stack size, and writes the report. It
// then follows the scenario and writes the report again with any exception left pending.
jvalue runMain(Env* env, MethodInfo* method, const jvalue* arguments) {
    Object* array = check(arguments[0].l, "main");
    {
        Lock lock(vm->lock);
        vm->mainCalled = true;
        vm->mainClass = method->owner->name;
        vm->mainArguments.clear();
        if (array) {
            for (Object* element : array->elements) vm->mainArguments.push_back(element ? toUtf8(element->text) : "null");
        }
        vm->mainThread = GetCurrentThreadId();
        ULONG_PTR low = 0, high = 0;
        GetCurrentThreadStackLimits(&low, &high);
        // The stack size is the span of the thread's stack limits. For example, limits of 0x1000
        // and 0x101000 give 0x100000, which is 1 MiB.
        vm->mainStack = high - low;
        // The report is written before the scenario runs, so it exists even when the scenario ends
        // the process.
        writeReport();
    }
    runScenario(env);
    if (env->pending) vm->mainException = toUtf8(throwableText(env->pending));
    writeReport();
    return jvalue{};
}

}  // namespace

// What calling a method does; see java_calls.h.
jvalue invoke(Env* env, MethodInfo* method, Object* receiver, const jvalue* arguments) {
    // invoke tries these cases in order: natives, then a launcher class's main, then constructors,
    // then any other method of a class that is not built in. Last come the built-in behaviours,
    // chosen mostly by method name alone.
    const std::string& cls = method->owner->name;
    const std::string& name = method->name;
    const std::string& descriptor = method->descriptor;
    jvalue result{};
    if (method->isNative) {
        if (!method->function) {
            // A native with no registered function throws UnsatisfiedLinkError. Its text is the
            // dotted class name, the method name and the descriptor, such as "a.B.run()V".
            throwNew(env, "java/lang/UnsatisfiedLinkError", dotted(cls) + "." + name + descriptor);
            return result;
        }
        return callNative(env, method, receiver, arguments);
    }
    // A null string argument reads as "". A non-null argument must be a String object, or
    // checkKind rejects it.
    auto string = [&](int i) { return arguments[i].l ? toUtf8(checkKind(arguments[i].l, Kind::String, name.c_str())->text) : ""; };
    // Only main of a class that is not built in starts the scenario. A built-in class's main falls
    // through to the cases below.
    if (method->isStatic && name == "main" && descriptor == "([Ljava/lang/String;)V" && !method->owner->builtIn) {
        return runMain(env, method, arguments);
    }
    // A constructor runs no body and records its formatted arguments on the object. A Throwable's
    // (String) constructor keeps the message, and a null one leaves hasMessage false so that
    // getMessage returns null. Any other four-character descriptor, such as "(I)V", keeps its
    // single primitive argument as the boxed value.
    if (name == "<init>") {
        receiver->constructed = formatArguments(method, arguments);
        if (isThrowable(receiver->cls) && descriptor == "(Ljava/lang/String;)V") {
            receiver->hasMessage = arguments[0].l != nullptr;
            if (arguments[0].l) receiver->message = checkKind(arguments[0].l, Kind::String, "<init>")->text;
        } else if (descriptor.size() == 4) {
            receiver->boxed = arguments[0];
        }
        return result;
    }
    if (!method->owner->builtIn) {
        std::string event = "call=";
        event.append(cls).append(".").append(name).append("(").append(formatArguments(method, arguments)).append(")");
        record(std::move(event));
        // Forwarded command lines arrive on a listener thread of the launcher: which one is part of the call.
        if (cls == "com/zolta/Controller" && name == "startupPerformed")
            record("startupPerformed.thread=" + std::to_string(GetCurrentThreadId()));
        // The scenario's throwFrom entries are keyed by "class.name" without a descriptor. Every
        // overload of a listed method leaves that throwable pending after it is recorded.
        auto thrown = vm->throwFrom.find(cls + "." + name);
        if (thrown != vm->throwFrom.end()) env->pending = scenarioThrowable(thrown->second);
        return result;
    }
    if (cls == "java/lang/System" && name == "setProperty") {
        // A null key or value throws NullPointerException, and nothing is stored or recorded.
        if (!arguments[0].l || !arguments[1].l) {
            throwNew(env, "java/lang/NullPointerException", "setProperty");
            return result;
        }
        std::string key = string(0), value = string(1);
        Lock lock(vm->lock);
        auto old = vm->properties.find(key);
        // The previous value is returned as a new String, or null when the key was not set. The
        // new value replaces it under the lock.
        if (old != vm->properties.end()) result.l = reinterpret_cast<jobject>(newString(decodeModifiedUtf8(old->second)));
        vm->properties[key] = value;
        record("setProperty=" + key + "=" + value);
    } else if (cls == "java/lang/System" && name == "getProperty") {
        Lock lock(vm->lock);
        auto it = vm->properties.find(string(0));
        if (it != vm->properties.end()) result.l = reinterpret_cast<jobject>(newString(decodeModifiedUtf8(it->second)));
    } else if (cls == "java/lang/System" && name == "exit") {
        record("exit=" + std::to_string(arguments[0].i));
        exitProcess(arguments[0].i);
    } else if (cls == "java/lang/System" && name == "currentTimeMillis") {
        // GetTickCount64 counts milliseconds since the system started, so only the difference
        // between two calls carries meaning.
        result.j = jlong(GetTickCount64());
    } else if (name == "toString" || name == "getMessage" || name == "getName" || name == "valueOf") {
        Object* self = name == "valueOf" ? check(arguments[0].l, "valueOf") : receiver;
        // On Integer, Long and Boolean, each of these four names yields a new box holding the
        // first argument. valueOf therefore boxes its parameter.
        if (cls == "java/lang/Integer" || cls == "java/lang/Long" || cls == "java/lang/Boolean") {
            Object* box = newObject(Kind::Instance, method->owner);
            box->boxed = arguments[0];
            box->constructed = formatArguments(method, arguments);
            result.l = reinterpret_cast<jobject>(box);
        } else if (!self) {
            result.l = reinterpret_cast<jobject>(newString(u"null"));
        } else if (self->kind == Kind::String) {
            result.l = reinterpret_cast<jobject>(self);
        } else if (self->kind == Kind::Class) {
            // A Class object's text is the dotted name of the class it describes, so
            // java/lang/String gives "java.lang.String".
            result.l = reinterpret_cast<jobject>(newString(fromAscii(dotted(self->described->name))));
        } else if (name == "getMessage") {
            result.l = self->hasMessage ? reinterpret_cast<jobject>(newString(self->message)) : nullptr;
        } else if (self->kind == Kind::Instance && isThrowable(self->cls)) {
            result.l = reinterpret_cast<jobject>(newString(throwableText(self)));
        } else {
            result.l = reinterpret_cast<jobject>(newString(decodeModifiedUtf8(formatObject(self))));
        }
    } else if (name == "printStackTrace") {
        std::fprintf(stderr, "%s\n\tat (stand-in)\n", toUtf8(throwableText(receiver)).c_str());
    } else if (name == "intValue" || name == "longValue" || name == "booleanValue") {
        // Unboxing copies the whole jvalue and then widens or narrows where the types differ.
        // Integer.longValue sign-extends the int, and Long.intValue keeps the low 32 bits, so
        // 0x100000002 gives 2.
        result = receiver->boxed;
        if (name == "longValue" && receiver->cls->name == "java/lang/Integer") result.j = receiver->boxed.i;
        if (name == "intValue" && receiver->cls->name == "java/lang/Long") result.i = jint(receiver->boxed.j);
    } else if (name == "length") {
        result.i = jint(receiver->text.size());
    } else if (name == "getClass") {
        // The class of a Class object is java/lang/Class's mirror. Any other object gives its own
        // class's mirror.
        result.l = reinterpret_cast<jobject>(receiver->kind == Kind::Class ? findLoadedOrLoad("java/lang/Class")->mirror : receiver->cls->mirror);
    } else if (name == "hashCode") {
        // The hash is the object's address shifted right by 4, so it stays the same for as long as
        // the object lives.
        result.i = jint(reinterpret_cast<uintptr_t>(receiver) >> 4);
    } else if (name == "equals") {
        // equals compares identity only. Two distinct strings with the same text are not equal.
        result.z = receiver == check(arguments[0].l, "equals");
    } else {
        // Any other method of a built-in class is recorded in the same form as a launcher method's
        // call and returns zero or null.
        std::string event = "call=";
        event.append(cls).append(".").append(name).append("(").append(formatArguments(method, arguments)).append(")");
        record(std::move(event));
    }
    return result;
}

}  // namespace standin_jvm
