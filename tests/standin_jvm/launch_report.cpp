// The report of the stand-in VM: values as Java literals, the events and the report file.
#include "launch_report.h"

#include <cstdio>
#include <cstring>

#include "class_files.h"
#include "vm_objects.h"
#include "vm_state.h"
#include "vm_text.h"

namespace standin_jvm {

namespace {

// One line of report text: CR and LF escaped.
std::string lineText(const std::string& text) {
    // Only CR and LF are replaced, each by a backslash and a letter, so one value never spans two
    // report lines; "a\nb" becomes the four characters a, \, n, b.
    std::string out;
    for (char c : text) {
        if (c == '\n') out.append("\\n");
        else if (c == '\r') out.append("\\r");
        else out.push_back(c);
    }
    return out;
}

}  // namespace

// type is a field descriptor character; 'L', '[' and any other character fall to the default and
// are formatted as an object reference.
std::string formatValue(const jvalue& value, char type) {
    char buffer[64];
    switch (type) {
    case 'Z': return value.z ? "true" : "false";
    // jbyte and jshort are promoted to int for %d, so negative values keep their sign, e.g. -2.
    case 'B': std::snprintf(buffer, sizeof buffer, "%d", value.b); return buffer;
    case 'C': {
        std::string out = "'";
        // The single UTF-16 unit is converted to UTF-8 and wrapped in single quotes, without
        // escaping.
        out.append(toUtf8(std::u16string(1, char16_t(value.c)))).push_back('\'');
        return out;
    }
    case 'S': std::snprintf(buffer, sizeof buffer, "%d", value.s); return buffer;
    case 'I': std::snprintf(buffer, sizeof buffer, "%ld", static_cast<long>(value.i)); return buffer;
    case 'J': std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value.j)); return buffer;
    // %g prints 1.5 as 1.5 and 1e20 as 1e+20.
    case 'F': std::snprintf(buffer, sizeof buffer, "%g", double(value.f)); return buffer;
    case 'D': std::snprintf(buffer, sizeof buffer, "%g", value.d); return buffer;
    default: return formatObject(reinterpret_cast<const Object*>(value.l));
    }
}

namespace {

// Backslash and double quote get a preceding backslash, CR and LF become \r and \n; He said "hi"
// becomes "He said \"hi\"".
std::string quoted(const std::u16string& text) {
    std::string out = "\"";
    for (char c : toUtf8(text)) {
        if (c == '"' || c == '\\') out.push_back('\\');
        if (c == '\n') out.append("\\n");
        else if (c == '\r') out.append("\\r");
        else out.push_back(c);
    }
    out.push_back('"');
    return out;
}

}  // namespace

std::string formatObject(const Object* object) {
    if (!object) return "null";
    switch (object->kind) {
    case Kind::String: return quoted(object->text);
    case Kind::Class: {
        std::string out = "class ";
        out.append(object->described->name);
        return out;
    }
    case Kind::Array: {
        std::string out = "[";
        for (size_t i = 0; i < object->length; ++i) {
            if (i) out.append(", ");
            // A nonzero elementType marks a primitive array whose values lie packed in data; other
            // arrays hold object pointers in elements and are formatted recursively.
            if (object->elementType) {
                jvalue value{};
                size_t size = elementSize(object->elementType);
                // Each element is copied into the start of a zeroed jvalue, whose members all
                // begin at the union's first byte; an int array holding 1 and 2 prints as [1, 2].
                std::memcpy(&value, &object->data[i * size], size);
                out.append(formatValue(value, object->elementType));
            } else {
                out.append(formatObject(object->elements[i]));
            }
        }
        out.push_back(']');
        return out;
    }
    case Kind::Instance:
        // Throwables print as their throwable text; any other instance prints its class name with
        // the constructed text in parentheses.
        if (isThrowable(object->cls)) return toUtf8(throwableText(object));
        std::string out = object->cls->name;
        out.push_back('(');
        out.append(object->constructed);
        out.push_back(')');
        return out;
    }
    // Reached only for a kind the switch does not handle.
    return "?";
}

std::string formatArguments(const MethodInfo* method, const jvalue* arguments) {
    // parameterTypes yields one character per parameter, used as the type of the matching
    // argument, so arguments must hold at least that many values.
    std::string types = parameterTypes(method->descriptor), out;
    for (size_t i = 0; i < types.size(); ++i) {
        if (i) out.append(", ");
        out.append(formatValue(arguments[i], types[i]));
    }
    return out;
}

void writeReport() {
    // record and recordFault call this while already holding vm->lock, so the same thread takes
    // that lock again here.
    Lock lock(vm->lock);
    auto path = vm->properties.find("standin.report");
    // Without standin.report nothing is written, though events still gather.
    if (path == vm->properties.end()) return;
    std::string text;
    auto line = [&](const char* key, const std::string& value) {
        text.append(key);
        text.push_back('=');
        text.append(lineText(value));
        text.push_back('\n');
    };
    for (const auto& option : vm->options) line("option", option);
    for (const auto& entry : vm->classPath) line("classpath", entry.path);
    line("main.class", vm->mainClass);
    for (const auto& argument : vm->mainArguments) line("arg", argument);
    line("main.thread", std::to_string(vm->mainThread));
    line("main.stack", std::to_string(vm->mainStack));
    line("create.thread", std::to_string(vm->createThread));
    for (const auto& variable : vm->javaOptionVariables) line("environment", variable);
    line("commoncontrols", vm->commonControlsLoaded ? "loaded" : "not loaded");
    for (const auto& event : vm->events) {
        text.append(lineText(event));
        text.push_back('\n');
    }
    for (const auto& [key, value] : vm->properties) line("property", key + "=" + value);
    if (!vm->mainException.empty()) line("main.exception", vm->mainException);
    if (vm->destroyed) line("destroyed", "true");
    if (vm->unreleasedStrings) line("unreleased.strings", std::to_string(vm->unreleasedStrings));
    // The whole report is rebuilt and the file overwritten on each call; binary mode keeps every
    // line ending a lone LF.
    FILE* file = std::fopen(path->second.c_str(), "wb");
    if (!file) fatal("cannot write the report %s", path->second.c_str());
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

void record(std::string event) {
    Lock lock(vm->lock);
    vm->events.push_back(std::move(event));
    // Before main is called, events only gather; the first write after main is called includes all
    // of them.
    if (vm->mainCalled) writeReport();
}

// A fault of the caller (see caller_checks.h), written at once.
void recordFault(const std::string& fault) {
    Lock lock(vm->lock);
    // Written at once regardless of mainCalled, so a fault shows even when main is never reached.
    vm->events.push_back("jni.fault=" + fault);
    writeReport();
}

}  // namespace standin_jvm
