// The caller checks of the stand-in VM: local references and their cells, lent characters and
// elements, and JNI calls made while an exception is pending.
#include "caller_checks.h"

#include <algorithm>

#include "launch_report.h"
#include "vm_state.h"
#include "vm_text.h"

namespace standin_jvm {

LocalCell* cellOf(jobject reference) {
    auto* cell = reinterpret_cast<LocalCell*>(reference);
    return reference && cell->magic == kCellMagic ? cell : nullptr;
}

// The object of a reference: raw, or a local reference's cell, whose use once it is gone is a fault.
Object* check(jobject reference, const char* function) {
    if (!reference) return nullptr;
    if (LocalCell* cell = cellOf(reference)) {
        if (cell->state == CellState::Deleted) recordFault(std::string(function) + " with a deleted local reference");
        if (cell->state == CellState::Expired) recordFault(std::string(function) + " with a local reference of a native that returned");
        return cell->object;
    }
    auto* object = reinterpret_cast<Object*>(reference);
    if (object->magic != kObjectMagic) fatal("%s: %p is not a reference", function, static_cast<void*>(reference));
    return object;
}

// A reference handed to a native: a new local reference while a native runs on the thread, else the object.
// Past its frame's capacity it is a fault, as -Xcheck:jni warns.
jobject localRef(Env* env, Object* object) {
    if (!object || env->natives.empty()) return reinterpret_cast<jobject>(object);
    NativeFrame& frame = env->natives.back();
    auto* cell = new LocalCell{kCellMagic, object, CellState::Live, env->natives.size() - 1, frame.localFrames.size()};
    frame.cells.push_back(cell);
    if (++frame.count.live > frame.count.capacity && !frame.pastCapacity) {
        frame.pastCapacity = true;
        recordFault(frame.method + " holds " + std::to_string(frame.count.live) +
                    " local references, more than its capacity of " + std::to_string(frame.count.capacity));
    }
    return reinterpret_cast<jobject>(cell);
}

// A live local reference that goes is taken off the count of the frame it was made in.
void endLocalRef(Env* env, LocalCell* cell) {
    if (cell->state != CellState::Live || cell->native >= env->natives.size()) return;
    NativeFrame& frame = env->natives[cell->native];
    LocalCount& count = cell->localFrame < frame.outerCounts.size() ? frame.outerCounts[cell->localFrame] : frame.count;
    if (count.live) --count.live;
}

void lend(JNIEnv* env, const void* pointer, const char* function) {
    Env* e = envOf(env);
    if (!e->natives.empty()) e->natives.back().lent.push_back(Lent{pointer, function});
}

// Released characters or elements are taken off the native call that holds them.
void giveBack(JNIEnv* env, const void* pointer) {
    auto& natives = envOf(env)->natives;
    for (auto frame = natives.rbegin(); frame != natives.rend(); ++frame) {
        auto& lent = frame->lent;
        auto it = std::find_if(lent.begin(), lent.end(), [&](const Lent& l) { return l.pointer == pointer; });
        if (it != lent.end()) {
            lent.erase(it);
            return;
        }
    }
}

Object* checkNotNull(jobject reference, const char* function) {
    if (!reference) fatal("%s: null reference", function);
    return check(reference, function);
}

ClassInfo* checkClass(jclass reference, const char* function) {
    Object* object = checkNotNull(reference, function);
    if (object->kind != Kind::Class) fatal("%s: the reference is not a class", function);
    return object->described;
}

Object* checkKind(jobject reference, Kind kind, const char* function) {
    Object* object = checkNotNull(reference, function);
    if (object->kind != kind) fatal("%s: the reference has the wrong kind", function);
    return object;
}

// A JNI call made while an exception is pending (see caller_checks.h); true when the call is
// to do nothing.
bool faultIfPending(JNIEnv* env, const char* function) {
    const Object* pending = envOf(env)->pending;
    if (!pending) return false;
    const std::string name = function;
    for (const char* allowed : {"Exception", "Release", "Delete"}) {
        if (name.rfind(allowed, 0) == 0) return false;
    }
    if (name == "PushLocalFrame" || name == "PopLocalFrame" || name == "FatalError") return false;
    recordFault(name + " with " + toUtf8(throwableText(pending)) + " pending");
    return name == "FindClass" || name.rfind("Call", 0) == 0;
}

}  // namespace standin_jvm
