#include "handle_natives.h"

#include <winternl.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "java_values.h"
#include "owned_handles.h"

namespace {

constexpr LONG kStatusSuccess = 0;
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);
constexpr LONG kStatusBufferTooSmall = static_cast<LONG>(0xC0000023);

// The extended handle list: full-width process ids and handle values. The older list (class 16) keeps
// only the low 16 bits of a handle value, which past 65535 names another handle.
constexpr ULONG kSystemExtendedHandleInformation = 64;
constexpr ULONG kObjectNameInformation = 1;
constexpr ULONG kObjectTypeInformation = 2;
constexpr ULONG kFirstListSize = 65536;
constexpr ULONG kFirstObjectInfoSize = 4096;
// Pipe ends are opened with this access, and a name query on a synchronous pipe can wait for good:
// handles granted exactly this are never asked for their names.
constexpr ACCESS_MASK kUnqueriedAccess = 0x0012019F;
constexpr std::wstring_view kFileTypeName = L"File";

struct ExtendedHandleEntry {
    void* object;
    ULONG_PTR processId;
    ULONG_PTR handleValue;
    ULONG grantedAccess;
    USHORT creatorBackTraceIndex;
    USHORT objectTypeIndex;
    ULONG attributes;
    ULONG reserved;
};
struct ExtendedHandleList {
    ULONG_PTR count;
    ULONG_PTR reserved;
    ExtendedHandleEntry entries[1];
};

using QuerySystemInformationFunction = LONG(NTAPI*)(ULONG informationClass, void* buffer, ULONG size, ULONG* needed);
using DuplicateObjectFunction = LONG(NTAPI*)(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target,
                                             ACCESS_MASK access, ULONG attributes, ULONG options);
using OpenSymbolicLinkFunction = LONG(NTAPI*)(HANDLE* link, ACCESS_MASK access, OBJECT_ATTRIBUTES* attributes);
using QuerySymbolicLinkFunction = LONG(NTAPI*)(HANDLE link, UNICODE_STRING* target, ULONG* length);

ObjectQueryFunction objectQueryForTesting = nullptr;

// An ntdll function by name, looked up on every call (ntdll is always loaded).
template <typename Function>
Function ntdllFunction(const char* name) {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(ntdll, name))) : nullptr;
}

// Object information of class `informationClass` into `buffer`, grown once to the size the first
// answer asked for; false when either query fails.
bool queryObjectInformation(ObjectQueryFunction query, HANDLE object, ULONG informationClass,
                            std::vector<unsigned char>& buffer) {
    buffer.assign(kFirstObjectInfoSize, 0);
    ULONG needed = 0;
    if (query(object, informationClass, buffer.data(), static_cast<ULONG>(buffer.size()), &needed) == kStatusSuccess)
        return true;
    if (needed <= buffer.size()) return false;
    buffer.assign(needed, 0);
    return query(object, informationClass, buffer.data(), static_cast<ULONG>(buffer.size()), &needed) == kStatusSuccess;
}

// The counted text at the start of a type or name answer; its length is the counted one, never a
// search for a terminator.
std::wstring_view countedText(const std::vector<unsigned char>& answer) {
    UNICODE_STRING counted;
    std::memcpy(&counted, answer.data(), sizeof counted);
    if (!counted.Buffer) return {};
    return {counted.Buffer, counted.Length / sizeof(wchar_t)};
}

// The handle list of the system; empty with `status` set when the query failed for another reason
// than the buffer's size.
std::vector<unsigned char> systemHandleList(QuerySystemInformationFunction query, LONG& status) {
    std::vector<unsigned char> list(kFirstListSize);
    for (;;) {
        ULONG needed = 0;
        status = query(kSystemExtendedHandleInformation, list.data(), static_cast<ULONG>(list.size()), &needed);
        if (status != kStatusInfoLengthMismatch) break;
        list.assign(list.size() * 2, 0);
    }
    if (status != kStatusSuccess) list.clear();
    return list;
}

// A listed open file: its handle value and its object name.
struct ListedFile {
    ULONG_PTR handleValue;
    std::wstring name;
};

// The name of an open file behind `entry`, or empty when it is no file, a pipe, or one of the handles
// never asked for its name. Works on a duplicate, so a handle another thread closes meanwhile only
// makes the duplication fail.
std::wstring fileObjectName(DuplicateObjectFunction duplicate, ObjectQueryFunction query, const ExtendedHandleEntry& entry) {
    HANDLE copy = nullptr;
    if (duplicate(GetCurrentProcess(), reinterpret_cast<HANDLE>(entry.handleValue), GetCurrentProcess(), &copy, 0, 0, 0) !=
        kStatusSuccess)
        return {};
    const OwnedHandle duplicateHandle(copy);
    std::vector<unsigned char> answer;
    if (!queryObjectInformation(query, duplicateHandle.get(), kObjectTypeInformation, answer)) return {};
    // Only files are asked for names: a name query of another type (or of a pipe) can block.
    if (countedText(answer) != kFileTypeName) return {};
    if (entry.grantedAccess == kUnqueriedAccess) return {};
    if (GetFileType(duplicateHandle.get()) == FILE_TYPE_PIPE) return {};
    if (!queryObjectInformation(query, duplicateHandle.get(), kObjectNameInformation, answer)) return {};
    return std::wstring(countedText(answer));
}

// Object[] {int[] handle values, String[] names}; null when an array cannot be made.
jobjectArray newHandleListResult(JNIEnv* env, const std::vector<ListedFile>& files) {
    const jsize count = static_cast<jsize>(files.size());
    const jintArray handles = env->NewIntArray(count);
    if (!handles) {
        env->ExceptionClear();
        return nullptr;
    }
    std::vector<jint> values;
    std::vector<std::wstring_view> names;
    for (const ListedFile& file : files) {
        values.push_back(static_cast<jint>(file.handleValue));
        names.push_back(file.name);
    }
    if (count > 0) env->SetIntArrayRegion(handles, 0, count, values.data());
    const jobjectArray nameArray = newStringArray(env, names, MissingString::NoArray);
    const jclass objectClass = nameArray ? env->FindClass("java/lang/Object") : nullptr;
    const jobjectArray result = objectClass ? env->NewObjectArray(2, objectClass, nullptr) : nullptr;
    if (!result) {
        env->ExceptionClear();
    } else {
        env->SetObjectArrayElement(result, 0, handles);
        env->SetObjectArrayElement(result, 1, nameArray);
    }
    if (objectClass) env->DeleteLocalRef(objectClass);
    if (nameArray) env->DeleteLocalRef(nameArray);
    env->DeleteLocalRef(handles);
    return result;
}

void printAndFlush(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

}  // namespace

void setObjectQueryForTesting(ObjectQueryFunction query) { objectQueryForTesting = query; }

extern "C" {

JNIEXPORT jobjectArray JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Handle_list0(JNIEnv* env, jclass) {
    const auto querySystem = ntdllFunction<QuerySystemInformationFunction>("NtQuerySystemInformation");
    const auto duplicate = ntdllFunction<DuplicateObjectFunction>("NtDuplicateObject");
    const auto ntdllQuery = ntdllFunction<ObjectQueryFunction>("NtQueryObject");
    if (!querySystem || !duplicate || !ntdllQuery) return nullptr;
    const ObjectQueryFunction query = objectQueryForTesting ? objectQueryForTesting : ntdllQuery;

    LONG status = kStatusSuccess;
    const std::vector<unsigned char> listBuffer = systemHandleList(querySystem, status);
    if (status != kStatusSuccess) {
        printAndFlush("NtQuerySystemInformation failed!\n");
        return nullptr;
    }
    const auto* list = reinterpret_cast<const ExtendedHandleList*>(listBuffer.data());
    const ULONG_PTR capacity = (listBuffer.size() - offsetof(ExtendedHandleList, entries)) / sizeof(ExtendedHandleEntry);
    const ULONG_PTR count = list->count < capacity ? list->count : capacity;
    const ULONG_PTR ownProcess = GetCurrentProcessId();
    std::vector<ListedFile> files;
    for (ULONG_PTR i = 0; i < count; ++i) {
        const ExtendedHandleEntry& entry = list->entries[i];
        if (entry.processId != ownProcess) continue;
        std::wstring name = fileObjectName(duplicate, query, entry);
        if (!name.empty()) files.push_back({entry.handleValue, std::move(name)});
    }
    std::fflush(stdout);
    return newHandleListResult(env, files);
}

JNIEXPORT jboolean JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Handle_close0(JNIEnv*, jclass, jint handleValue) {
    const auto duplicate = ntdllFunction<DuplicateObjectFunction>("NtDuplicateObject");
    if (!duplicate) return JNI_FALSE;
    // The handle value comes as a Java int and is sign-extended, as the system does with handle values.
    const HANDLE source = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(handleValue));
    HANDLE copy = nullptr;
    if (duplicate(GetCurrentProcess(), source, GetCurrentProcess(), &copy, 0, 0, DUPLICATE_CLOSE_SOURCE) != kStatusSuccess)
        return JNI_FALSE;
    const OwnedHandle closedCopy(copy);
    return JNI_TRUE;
}

JNIEXPORT jstring JNICALL Java_com_tarvelink_runtime_installer_platform_win32_Win32Handle_getDeviceName0(JNIEnv* env, jclass,
                                                                                                         jstring linkName) {
    JavaStringCopy name;
    if (!copyJavaArgument(env, linkName, name) || !name) return nullptr;
    const auto openLink = ntdllFunction<OpenSymbolicLinkFunction>("NtOpenSymbolicLinkObject");
    const auto queryLink = ntdllFunction<QuerySymbolicLinkFunction>("NtQuerySymbolicLinkObject");
    if (!openLink || !queryLink) {
        printAndFlush("did not find functions\n");
        return nullptr;
    }
    const size_t nameLength = std::wcslen(name.get());
    UNICODE_STRING countedName{};
    countedName.Buffer = name.get();
    countedName.Length = static_cast<USHORT>(nameLength * sizeof(wchar_t));
    countedName.MaximumLength = countedName.Length;
    OBJECT_ATTRIBUTES attributes{};
    attributes.Length = sizeof attributes;
    attributes.ObjectName = &countedName;
    HANDLE opened = nullptr;
    const LONG openStatus = openLink(&opened, GENERIC_READ, &attributes);
    if (openStatus != kStatusSuccess) {
        // The status as the system C runtime prints a pointer: 16 upper-case hexadecimal digits.
        std::printf("could not open link %ls %016llX\n", name.get(),
                    static_cast<unsigned long long>(static_cast<ULONG>(openStatus)));
        std::fflush(stdout);
        return nullptr;
    }
    const OwnedHandle link(opened);
    UNICODE_STRING target{};
    ULONG targetBytes = 0;
    if (queryLink(link.get(), &target, &targetBytes) != kStatusBufferTooSmall) {
        std::printf("could not query link length %ls\n", name.get());
        std::fflush(stdout);
        return nullptr;
    }
    const auto targetText = std::make_unique<wchar_t[]>(targetBytes / sizeof(wchar_t) + 1);
    target.Buffer = targetText.get();
    target.MaximumLength = static_cast<USHORT>(targetBytes + sizeof(wchar_t));
    if (queryLink(link.get(), &target, &targetBytes) != kStatusSuccess) {
        std::printf("could not query link %ls\n", name.get());
        std::fflush(stdout);
        return nullptr;
    }
    return newJavaString(env, target.Buffer, target.Length / sizeof(wchar_t));
}

}  // extern "C"
