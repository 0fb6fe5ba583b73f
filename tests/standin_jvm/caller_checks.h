// The caller checks of the stand-in VM.
//
// It checks its caller as a real VM run with -Xcheck:jni does: a JNI function called while an
// exception is pending, other than the exception functions (ExceptionOccurred, ExceptionDescribe,
// ExceptionClear, ExceptionCheck), the release and delete-reference functions, the local-frame
// functions and FatalError (the JNI's own list), is a fault of the caller and is recorded;
// FindClass and the Call functions then do nothing and return null or zero, as a real VM does, the
// others go on. An instance method called on an object that is not of the method's class ends the
// process ("Wrong object class or methodID passed to JNI call").
// It checks each call of a registered native as well, on the thread that made it:
//   - "jni.fault=CLASS.METHOD returned with TEXT pending": the launcher's natives never throw;
//   - "jni.fault=CLASS.METHOD returned with FUNCTION unreleased", once for each string's characters
//     (GetStringChars, GetStringUTFChars, GetStringCritical) and array's elements (Get<Type>ArrayElements,
//     GetPrimitiveArrayCritical) that the native took and did not release; a release with JNI_COMMIT
//     keeps them taken;
//   - "jni.fault=FUNCTION with a deleted local reference": a local reference used after DeleteLocalRef
//     or after the PopLocalFrame of its frame, and "jni.fault=FUNCTION with a local reference of a
//     native that returned" (FUNCTION is "CLASS.METHOD returned" for a native's own result). Every
//     reference the JNI hands to a running native is a local reference of its own (a cell that
//     names the object, never freed, so a stale one stays readable); the arguments of a native,
//     global references and the references the launcher's own code receives are the objects
//     themselves. A use of a stale reference goes on with its object.
//   - "jni.fault=CLASS.METHOD holds N local references, more than its capacity of M", once a call:
//     a native may hold 16 live local references at once (its arguments not counted), more when
//     EnsureLocalCapacity grants them; a frame of PushLocalFrame may hold what the push asked for.
// The JNI functions (jni_table.cpp) enter through faultIfPending, resolve references with check and
// hand them to a native with localRef; a native's call (java_calls.cpp) opens a NativeFrame and
// records, when the native returns, what it left behind.
#pragma once

#include <jni.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vm_objects.h"

namespace standin_jvm {

struct ClassInfo;
struct Env;

// A local reference made inside a native call is a cell of its own, so that a use after DeleteLocalRef,
// PopLocalFrame or the native's return can be told from a use of a live one. Cells are never freed: a
// stale one stays readable, as the objects do.
constexpr uint32_t kCellMagic = 0x4c4f4341;

enum class CellState { Live, Deleted, Expired };

struct LocalCell {
    uint32_t magic = kCellMagic;
    Object* object;
    CellState state = CellState::Live;
    size_t native = 0;      // the depth of the native call that made it
    size_t localFrame = 0;  // the number of local frames pushed in that call when it was made
};

// The local references a native may hold at once without asking for more, as a real VM guarantees.
constexpr size_t kLocalCapacity = 16;

// The live local references of a local frame and how many it may hold.
struct LocalCount {
    size_t live = 0;
    size_t capacity = kLocalCapacity;
};

// What the JNI lent a native: characters of a string or elements of an array, until released.
struct Lent {
    const void* pointer;
    const char* function;
};

// A native call running on a thread: its local references and what it has not released yet.
struct NativeFrame {
    std::string method;  // "CLASS.METHOD"
    std::vector<LocalCell*> cells;
    std::vector<size_t> localFrames;  // the number of cells at each PushLocalFrame
    std::vector<Lent> lent;
    LocalCount count;                    // of the innermost local frame
    std::vector<LocalCount> outerCounts;  // of the frames below each PushLocalFrame
    bool pastCapacity = false;           // recorded once a call
};

// References: the cell of a local reference, the object of any reference (a stale one is a fault), a
// new local reference for the running native, and the end of one.
LocalCell* cellOf(jobject reference);
Object* check(jobject reference, const char* function);
jobject localRef(Env* env, Object* object);
void endLocalRef(Env* env, LocalCell* cell);
// Characters or elements lent to the running native, and given back by a release.
void lend(JNIEnv* env, const void* pointer, const char* function);
void giveBack(JNIEnv* env, const void* pointer);
// The object of a reference that must not be null, of a class reference, of a reference of that kind;
// a misuse aborts.
Object* checkNotNull(jobject reference, const char* function);
ClassInfo* checkClass(jclass reference, const char* function);
Object* checkKind(jobject reference, Kind kind, const char* function);
// A JNI call made while an exception is pending; true when the call is to do nothing.
bool faultIfPending(JNIEnv* env, const char* function);

}  // namespace standin_jvm
