// The scenario of the stand-in VM: its file, its declarations and its instructions.
#include "scenario.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "class_files.h"
#include "java_calls.h"
#include "launch_report.h"
#include "owned_handles.h"
#include "vm_objects.h"
#include "vm_state.h"
#include "vm_text.h"

namespace standin_jvm {

namespace {

// Removes trailing CR, spaces and tabs, then leading spaces and tabs; a line of only blanks
// becomes empty. For example " a=b\r" gives "a=b", which also makes CRLF files read like LF files.
std::string trim(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) text.pop_back();
    size_t start = text.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : text.substr(start);
}

// The parameter descriptors of a method descriptor, one each.
std::vector<std::string> parameterDescriptors(const std::string& descriptor) {
    // Starts at 1 to skip the '('. Each parameter is any '[' prefixes followed by one primitive
    // letter, or by an L type up to its ';'. For example "(I[Ljava/lang/String;J)V" gives "I",
    // "[Ljava/lang/String;" and "J".
    std::vector<std::string> out;
    size_t at = 1;
    while (at < descriptor.size() && descriptor[at] != ')') {
        size_t start = at;
        while (descriptor[at] == '[') ++at;
        // Moves `at` onto the ';', which the increment below then passes.
        if (descriptor[at] == 'L') at = descriptor.find(';', at);
        ++at;
        out.push_back(descriptor.substr(start, at - start));
    }
    return out;
}

// A literal of a scenario call: a number, true, false, null, "text" (escapes \" \\ \n \r \t \0),
// class:NAME, or {literal, ...} for an array.
struct Literal {
    // Word covers every unquoted literal: numbers, true, false, null, class:, pattern: and $NAME.
    // Text is a quoted literal after escape handling, and List holds the elements of braces.
    enum Type { Word, Text, List } type = Word;
    std::string text;
    std::vector<Literal> elements;
};

// Advances `at` past one literal, leaving it on the delimiter after a word or just past a closing
// quote or brace. The caller consumes the separators. Returns false when the input ends before the
// literal is complete.
bool parseLiteral(const std::string& source, size_t& at, Literal& literal) {
    while (at < source.size() && source[at] == ' ') ++at;
    if (at >= source.size()) return false;
    if (source[at] == '"') {
        literal.type = Literal::Text;
        for (++at; at < source.size() && source[at] != '"'; ++at) {
            char c = source[at];
            if (c == '\\' && at + 1 < source.size()) {
                c = source[++at];
                c = c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c == '0' ? '\0' : c;
            }
            literal.text.push_back(c);
        }
        // A quote that is never closed fails.
        if (at >= source.size()) return false;
        ++at;
    } else if (source[at] == '{') {
        literal.type = Literal::List;
        ++at;
        while (at < source.size() && source[at] == ' ') ++at;
        // "{}" gives a List with no elements.
        if (at < source.size() && source[at] == '}') {
            ++at;
        } else {
            for (;;) {
                literal.elements.emplace_back();
                if (!parseLiteral(source, at, literal.elements.back())) return false;
                while (at < source.size() && source[at] == ' ') ++at;
                if (at >= source.size()) return false;
                // After each element, '}' ends the list and ',' continues it; any other character
                // fails.
                if (source[at++] == '}') break;
                if (source[at - 1] != ',') return false;
            }
        }
    } else {
        // A word runs up to the next ',', ')' or '}', so it cannot contain them. It must be
        // followed by one of these delimiters, which is why compareWithLastResult appends ')'.
        size_t end = source.find_first_of(",)}", at);
        if (end == std::string::npos) return false;
        literal.text = trim(source.substr(at, end - at));
        at = end;
    }
    return true;
}

// The result of a call: the method's return descriptor and the value; none after an exception.
struct CallResult {
    // The return descriptor of the called method, such as "[B"; toValue later checks it against
    // kept and expected values.
    std::string descriptor;
    jvalue value{};
    // False when the call ended with an exception. Such a result can be neither kept nor compared.
    bool present = false;
};

// The last call's result (for "keep" and "expect") and the results kept by name (for "$NAME").
CallResult lastResult;
// Keyed by NAME without the '$'. Cleared at the start of each runScenario.
std::map<std::string, CallResult> keptResults;

// The bytes of "pattern:LENGTH:SEED": byte i is the top byte of (i * 2654435761 + SEED * 0x9E3779B9) mod
// 2^32, so that blocks of other seeds, and pieces of a block shifted or repeated (by 64 KiB as well),
// differ from it.
Object* patternBytes(const std::string& text) {
    char* end = nullptr;
    // text + 8 skips "pattern:". Both numbers are decimal, and any other character after them
    // makes the spec invalid, which returns null.
    const unsigned long long length = std::strtoull(text.c_str() + 8, &end, 10);
    if (*end != ':') return nullptr;
    const unsigned long long seed = std::strtoull(end + 1, &end, 10);
    if (*end) return nullptr;
    Object* array = newPrimitiveArrayOf(size_t(length), 'B');
    for (size_t i = 0; i < length; ++i)
        array->data[i] = static_cast<unsigned char>((uint32_t(i) * 2654435761u + uint32_t(seed) * 0x9E3779B9u) >> 24);
    return array;
}

// Turns a literal into a value of the given parameter descriptor, creating VM objects for strings,
// boxes and arrays. Returns false when the literal does not fit that type.
bool toValue(const Literal& literal, const std::string& descriptor, jvalue& value) {
    value = jvalue{};
    char type = descriptor[0];
    if (literal.type == Literal::Word && literal.text == "null" && (type == 'L' || type == '[')) return true;
    // rfind with position 0 is a prefix test. A kept result is accepted only when its descriptor
    // matches exactly; for example a kept "[B" does not fit a parameter declared Object.
    if (literal.type == Literal::Word && literal.text.rfind('$', 0) == 0) {  // a kept result of that type
        auto kept = keptResults.find(literal.text.substr(1));
        if (kept == keptResults.end() || kept->second.descriptor != descriptor) return false;
        value = kept->second.value;
        return true;
    }
    switch (type) {
    case 'Z':
        if (literal.type != Literal::Word || (literal.text != "true" && literal.text != "false")) return false;
        value.z = literal.text == "true";
        return true;
    case 'B': case 'C': case 'S': case 'I': case 'J': {
        if (literal.type != Literal::Word || literal.text.empty()) return false;
        char* end = nullptr;
        // Base 0 accepts decimal, 0x hex and leading-0 octal, so "0x10" is 16 and "010" is 8.
        // Narrower types take the value modulo their width, so 300 as a byte becomes 44.
        long long number = std::strtoll(literal.text.c_str(), &end, 0);
        if (*end) return false;
        if (type == 'B') value.b = jbyte(number);
        else if (type == 'C') value.c = jchar(number);
        else if (type == 'S') value.s = jshort(number);
        else if (type == 'I') value.i = jint(number);
        else value.j = jlong(number);
        return true;
    }
    case 'L':
        if (literal.type == Literal::Text && (descriptor == "Ljava/lang/String;" || descriptor == "Ljava/lang/Object;")) {
            // A quoted text is decoded from modified UTF-8 into a UTF-16 String, for both String
            // and Object parameters.
            value.l = reinterpret_cast<jobject>(newString(decodeModifiedUtf8(literal.text)));
            return true;
        }
        if (literal.type == Literal::Word && literal.text.rfind("class:", 0) == 0 && descriptor == "Ljava/lang/Class;") {
            std::string name = literal.text.substr(6);
            // Dotted class names are converted to slash form, so class:java.lang.String loads
            // java/lang/String.
            std::replace(name.begin(), name.end(), '.', '/');
            ClassInfo* cls = findLoadedOrLoad(name);
            if (!cls) return false;
            value.l = reinterpret_cast<jobject>(cls->mirror);
            return true;
        }
        if (descriptor == "Ljava/lang/Object;" && literal.type == Literal::List) {  // a String[]
            // Retried as String[], so each element must then be text or null.
            return toValue(literal, "[Ljava/lang/String;", value);
        }
        if (descriptor == "Ljava/lang/Object;" && literal.type == Literal::Word) {  // an Integer
            jvalue number{};
            if (!toValue(literal, "I", number)) return false;
            // The Integer box carries its number in `boxed` and its text form in `constructed`.
            Object* box = newObject(Kind::Instance, findLoadedOrLoad("java/lang/Integer"));
            box->boxed = number;
            box->constructed = std::to_string(number.i);
            value.l = reinterpret_cast<jobject>(box);
            return true;
        }
        return false;
    case '[': {
        std::string element = descriptor.substr(1);
        // Takes the bytes of the text after escape handling, not re-encoded; "a\0b" gives three
        // bytes.
        if (element.size() == 1 && literal.type == Literal::Text && element == "B") {  // bytes of a text
            Object* array = newPrimitiveArrayOf(literal.text.size(), 'B');
            std::memcpy(array->data.data(), literal.text.data(), literal.text.size());
            value.l = reinterpret_cast<jobject>(array);
            return true;
        }
        if (element == "B" && literal.type == Literal::Word && literal.text.rfind("pattern:", 0) == 0) {
            Object* array = patternBytes(literal.text);
            value.l = reinterpret_cast<jobject>(array);
            // A malformed pattern leaves patternBytes returning null, and the literal is then
            // refused.
            return array != nullptr;
        }
        if (literal.type != Literal::List) return false;
        std::vector<jvalue> elements(literal.elements.size());
        for (size_t i = 0; i < elements.size(); ++i) {
            if (!toValue(literal.elements[i], element, elements[i])) return false;
        }
        Object* array;
        // A reference array is created from the array class loaded by its full descriptor. A
        // primitive array copies the first elementSize bytes of each jvalue, where the union
        // member of that type begins.
        if (element[0] == 'L' || element[0] == '[') {
            ClassInfo* cls = findLoadedOrLoad(descriptor);
            if (!cls) return false;
            array = newObject(Kind::Array, cls);
            array->length = elements.size();
            for (const jvalue& e : elements) array->elements.push_back(reinterpret_cast<Object*>(e.l));
        } else {
            array = newPrimitiveArrayOf(elements.size(), element[0]);
            size_t size = elementSize(element[0]);
            // For example, {1, 2} as int[] copies 4 bytes per element into 8 bytes of data.
            for (size_t i = 0; i < elements.size(); ++i) std::memcpy(&array->data[i * size], &elements[i], size);
        }
        value.l = reinterpret_cast<jobject>(array);
        return true;
    }
    }
    return false;
}

// A call's result as the report shows it: a Java literal, but an array of more than 64 primitive
// elements only as its type and length ("byte[100000]"), whose elements "expect" compares.
std::string resultText(const jvalue& value, char type) {
    const auto* array = type == 'L' ? reinterpret_cast<const Object*>(value.l) : nullptr;
    // Only a value of type 'L' can be an array. Arrays of reference elements, and primitive arrays
    // of 64 elements or fewer, are written in full by formatValue.
    if (!array || array->kind != Kind::Array || !array->elementType || array->length <= 64) return formatValue(value, type);
    static const std::map<char, const char*> names = {{'Z', "boolean"}, {'B', "byte"}, {'C', "char"}, {'S', "short"},
                                                      {'I', "int"}, {'J', "long"}, {'F', "float"}, {'D', "double"}};
    // For example, a byte[] of 100000 elements becomes "byte[100000]". map::at throws for an
    // element type outside the eight listed.
    return std::string(names.at(array->elementType)) + "[" + std::to_string(array->length) + "]";
}

// expect=LITERAL: how the last call's result compares with the literal of its type: "same", or where
// it differs.
std::string compareWithLastResult(const std::string& text) {
    // Reached before any call, or after a call that ended with an exception.
    if (!lastResult.present) return "differs: no result";
    Literal literal;
    size_t at = 0;
    jvalue expected{};
    // The appended ')' gives a word literal the delimiter it needs. A literal that does not fit
    // the result type ends the run through fatal.
    if (!parseLiteral(text + ")", at, literal) || !toValue(literal, lastResult.descriptor, expected))
        fatal("bad scenario expectation for %s: %s", lastResult.descriptor.c_str(), text.c_str());
    // Array descriptors are treated as 'L', so array results are reached through the object
    // pointers.
    const char type = lastResult.descriptor[0] == '[' ? 'L' : lastResult.descriptor[0];
    const auto* got = type == 'L' ? reinterpret_cast<const Object*>(lastResult.value.l) : nullptr;
    const auto* wanted = type == 'L' ? reinterpret_cast<const Object*>(expected.l) : nullptr;
    // Primitive arrays are compared byte by byte on their data, whatever their size. Arrays of
    // references fall through to the comparison of formatted text.
    if (got && wanted && got->kind == Kind::Array && got->elementType) {
        if (got->length != wanted->length) {
            return "differs: " + std::to_string(got->length) + " elements, not " + std::to_string(wanted->length);
        }
        const auto mismatch = std::mismatch(got->data.begin(), got->data.end(), wanted->data.begin());
        if (mismatch.first == got->data.end()) return "same";
        // The byte offset is divided by the element size, so an int[] that first differs at byte 9
        // differs first at element 2.
        return "differs: first at element " +
               std::to_string(size_t(mismatch.first - got->data.begin()) / elementSize(got->elementType));
    }
    // Any other value counts as the same when both format to identical text.
    if (formatValue(lastResult.value, type) == formatValue(expected, type)) return "same";
    return "differs: " + resultText(lastResult.value, type);
}

// call=CLASS.METHOD(LITERALS): calls the static method of that name and parameter count (a native
// runs its registered function) and records "result=CLASS.METHOD=VALUE", or "result.exception=..."
// when it ended with an exception, which is then cleared.
void scenarioCall(Env* env, const std::string& call) {
    size_t open = call.find('(');
    // The last '.' before '(' separates class from method, so "a.b.C.m(1)" calls m of class a/b/C.
    size_t dot = call.rfind('.', open);
    if (open == std::string::npos || dot == std::string::npos || call.back() != ')') fatal("bad scenario call: %s", call.c_str());
    std::string className = call.substr(0, dot), name = call.substr(dot + 1, open - dot - 1);
    std::replace(className.begin(), className.end(), '.', '/');
    std::vector<Literal> literals;
    size_t at = open + 1;
    while (at < call.size() && call[at] == ' ') ++at;
    // The call is known to end with ')', so `at` stays within the string here.
    if (call[at] != ')') {
        for (;;) {
            literals.emplace_back();
            if (!parseLiteral(call, at, literals.back())) fatal("bad scenario call arguments: %s", call.c_str());
            while (at < call.size() && call[at] == ' ') ++at;
            if (at >= call.size()) fatal("bad scenario call arguments: %s", call.c_str());
            if (call[at++] == ')') break;
            if (call[at - 1] != ',') fatal("bad scenario call arguments: %s", call.c_str());
        }
    }
    ClassInfo* cls = findLoadedOrLoad(className);
    if (!cls) fatal("scenario call: no class %s", className.c_str());
    MethodInfo* method = nullptr;
    // Methods are matched by name and parameter count only. When several match, the last one in
    // the class's list wins.
    for (auto& candidate : cls->methods) {
        if (candidate.isStatic && candidate.name == name && parameterDescriptors(candidate.descriptor).size() == literals.size()) method = &candidate;
    }
    if (!method) fatal("scenario call: no static method %s with %u arguments", call.c_str(), unsigned(literals.size()));
    std::vector<std::string> parameters = parameterDescriptors(method->descriptor);
    // One slot more than there are parameters, all zeroed, so data() is a valid pointer even for a
    // call with no arguments.
    std::vector<jvalue> arguments(parameters.size() + 1);
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (!toValue(literals[i], parameters[i], arguments[i])) {
            fatal("scenario call %s: argument %u does not fit %s", call.c_str(), unsigned(i + 1), parameters[i].c_str());
        }
    }
    // A pending exception, for example from an earlier throw instruction, is set aside so that
    // only this call's own exception is seen. It is restored at the end, which drops any exception
    // this call raised.
    Object* pendingBefore = env->pending;
    env->pending = nullptr;
    jvalue result = invoke(env, method, cls->mirror, arguments.data());
    std::string key = className;
    key.append(".").append(name).append("=");
    // The return descriptor is the part after ')', for example "[B" from "(I)[B".
    lastResult = CallResult{method->descriptor.substr(method->descriptor.find(')') + 1), result, !env->pending};
    if (env->pending) {
        // The exception is recorded as its text only. It does not stay pending, because
        // pendingBefore replaces it below.
        record("result.exception=" + key + toUtf8(throwableText(env->pending)));
    } else {
        char type = returnType(method->descriptor);
        record("result=" + key + (type == 'V' ? std::string("void") : resultText(result, type)));
    }
    env->pending = pendingBefore;
}

}  // namespace

// A throwable of a scenario: "CLASS:MESSAGE", or "CLASS" without a message (CLASS in '/' or '.' form).
Object* scenarioThrowable(const std::string& text) {
    // Without a colon, substr takes the whole text, and the null message means the throwable has
    // no message at all. "CLASS:" instead gives an empty message.
    size_t colon = text.find(':');
    std::string className = text.substr(0, colon);
    std::replace(className.begin(), className.end(), '.', '/');
    std::u16string message = decodeModifiedUtf8(colon == std::string::npos ? "" : text.c_str() + colon + 1);
    return newThrowable(className, colon == std::string::npos ? nullptr : &message);
}

namespace {

using Instructions = std::vector<std::pair<std::string, std::string>>;

// The scenario file's instructions as key and value, in order; false when there is none or it cannot be read.
bool readScenario(Instructions& instructions, bool& named) {
    auto path = vm->properties.find("standin.scenario");
    // `named` lets the caller tell a scenario that is not given, which is skipped, from one that
    // cannot be read, which is an error.
    named = path != vm->properties.end();
    std::vector<unsigned char> bytes;
    if (!named || !readWholeFile(path->second, bytes)) return false;
    std::string text(bytes.begin(), bytes.end());
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        size_t equals = line.find('=');
        // Only the first '=' splits the line, so the value may contain more '=' signs. A line
        // without '=' becomes a key with an empty value.
        instructions.emplace_back(line.substr(0, equals), equals == std::string::npos ? "" : line.substr(equals + 1));
    }
    return true;
}

}  // namespace

// The declarations of the scenario, read when the VM is created (see scenario.h).
void readScenarioDeclarations() {
    Instructions instructions;
    bool named = false;
    if (!readScenario(instructions, named)) return;  // a scenario that cannot be read fails when main runs
    for (const auto& [key, value] : instructions) {
        if (key == "hold") {
            // Never closed: held until the process ends, as a VM holds the jars of its class path.
            if (CreateFileA(value.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr) ==
                INVALID_HANDLE_VALUE)
                fatal("cannot hold %s open: %lu", value.c_str(), GetLastError());
            record("scenario.hold=" + value);
            continue;
        }
        if (key != "throwFrom" && key != "remove") continue;
        // For throwFrom the method name ends at the value's first '='; for remove it runs to the
        // end of the value. For example "a.B.m=java.lang.Error:x" gives class a/B, method m and
        // throwable "java.lang.Error:x", and dots in the message are ignored because the search
        // for the dot stops at that '='.
        const size_t equals = key == "throwFrom" ? value.find('=') : value.size();
        const size_t dot = value.rfind('.', equals);
        if (equals == std::string::npos || dot == std::string::npos) {
            fatal("bad scenario declaration: %s=%s", key.c_str(), value.c_str());
        }
        std::string className = value.substr(0, dot);
        std::replace(className.begin(), className.end(), '.', '/');
        const std::string method = value.substr(dot + 1, equals - dot - 1);
        if (key == "throwFrom") {
            // Keyed by the slashed class name, a dot and the method name. A later declaration for
            // the same method replaces an earlier one.
            vm->throwFrom[className + "." + method] = value.substr(equals + 1);
            continue;
        }
        ClassInfo* cls = findLoadedOrLoad(className);
        if (!cls) fatal("scenario declaration: no class %s", className.c_str());
        // Every overload of that name is removed. The class is loaded here, so the removal is in
        // effect before main runs.
        std::erase_if(cls->methods, [&](const MethodInfo& m) { return m.name == method; });
    }
}

namespace {

// The thread of the scenario's window: waits, opens it and keeps it answering messages.
DWORD WINAPI showWindowAfter(void* parameter) {
    // The delay travels in the bits of the thread parameter.
    Sleep(DWORD(reinterpret_cast<uintptr_t>(parameter)));
    HWND window = CreateWindowExW(0, L"STATIC", L"standin window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                                  nullptr, nullptr, nullptr, nullptr);
    if (!window) fatal("cannot open the scenario's window: %lu", GetLastError());
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}

void openWindowLater(DWORD millis) {
    // The thread keeps running after this function returns; only its handle is held here.
    OwnedHandle thread(CreateThread(nullptr, 0, showWindowAfter, reinterpret_cast<void*>(uintptr_t(millis)), 0, nullptr));
    if (!thread) fatal("cannot start the scenario's window thread: %lu", GetLastError());
}

// "KEY\NAME=NUMBER" under HKEY_CURRENT_USER, "{pid}" replaced by the process id.
void setRegistryValue(std::string text) {
    const std::string pid = std::to_string(GetCurrentProcessId());
    // Replaces every "{pid}"; with process id 1234, "Software\T{pid}\v=7" becomes
    // "Software\T1234\v=7".
    for (size_t at; (at = text.find("{pid}")) != std::string::npos;) text.replace(at, 5, pid);
    const size_t equals = text.rfind('=');
    // The last '=' sets off the number, and the last backslash before it sets off the value name.
    // The key may contain backslashes, but the name cannot.
    const size_t slash = text.rfind('\\', equals);
    if (equals == std::string::npos || slash == std::string::npos) fatal("bad scenario value: %s", text.c_str());
    // The number is read as decimal; text that is not digits gives 0.
    const DWORD number = DWORD(std::strtoul(text.c_str() + equals + 1, nullptr, 10));
    const std::string key = text.substr(0, slash), name = text.substr(slash + 1, equals - slash - 1);
    if (RegSetKeyValueA(HKEY_CURRENT_USER, key.c_str(), name.c_str(), REG_DWORD, &number, sizeof number) != ERROR_SUCCESS)
        fatal("cannot write the scenario's value %s", text.c_str());
}

}  // namespace

void runScenario(Env* env) {
    // Reset so that results from an earlier run in the same process cannot be kept or compared.
    lastResult = CallResult{};
    keptResults.clear();
    Instructions instructions;
    bool named = false;
    if (!readScenario(instructions, named)) {
        // A scenario that is named but cannot be read was skipped silently when the VM was
        // created; it fails here.
        if (named) fatal("cannot read the scenario %s", vm->properties["standin.scenario"].c_str());
        return;
    }
    for (const auto& [key, value] : instructions) {
        if (key == "throw") {
            // Stays pending through later call instructions, which set it aside and restore it, so
            // main ends with it.
            env->pending = scenarioThrowable(value);
            record("scenario.throw=" + value);
        } else if (key == "wait") {
            record("scenario.wait=" + value);
            Sleep(DWORD(std::strtoul(value.c_str(), nullptr, 10)));
        } else if (key == "await") {
            record("scenario.await=" + value);
            // The event uses manual reset and starts unset; if an event of that name already
            // exists, it is opened instead. A failure to create it and a 30-second timeout are
            // recorded alike, and the scenario goes on.
            OwnedHandle event(CreateEventA(nullptr, TRUE, FALSE, value.c_str()));
            if (!event || WaitForSingleObject(event.get(), 30000) != WAIT_OBJECT_0)
                record("scenario.await.timedOut=" + value);
        } else if (key == "call") {
            record("scenario.call=" + value);
            scenarioCall(env, value);
        } else if (key == "keep") {
            record("scenario.keep=" + value);
            // Fails when no call was made yet or the last call ended with an exception.
            if (!lastResult.present) fatal("scenario: no result to keep as %s", value.c_str());
            keptResults[value] = lastResult;
        } else if (key == "expect") {
            record("scenario.expect=" + value);
            record("expect=" + compareWithLastResult(value));
        } else if (key == "exit") {
            record("scenario.exit=" + value);
            exitProcess(std::atoi(value.c_str()));
        } else if (key == "window") {
            record("scenario.window=" + value);
            openWindowLater(DWORD(std::strtoul(value.c_str(), nullptr, 10)));
        } else if (key == "setValue") {
            record("scenario.setValue=" + value);
            setRegistryValue(value);
        } else if (key == "fail" && value == "GetStringChars") {
            record("scenario.fail=" + value);
            // Set under the VM's lock, because GetStringChars may run on another thread.
            Lock lock(vm->lock);
            vm->failGetStringChars = true;
        } else if (key != "throwFrom" && key != "remove" && key != "hold") {  // declarations were read when the VM was created
            fatal("unknown scenario instruction: %s=%s", key.c_str(), value.c_str());
        }
    }
}

}  // namespace standin_jvm
