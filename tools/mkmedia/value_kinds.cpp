/*
 * Describes, gives examples of and checks the values that each kind of configuration entry admits.
 * exampleValue offers the installer default only when valueProblem accepts it. Version texts and
 * search sequences are checked by their own readers.
 */
#include "value_kinds.h"

#include <cerrno>
#include <cstdlib>

#include "installer_defaults.h"
#include "java_version_text.h"
#include "search_sequence.h"

namespace mkmedia {

std::string expectedValue(const IdInfo& info) {
    switch (info.kind) {
    case ValueKind::Flag:
        return "0 or 1";
    case ValueKind::Number:
        return "a whole number from " + std::to_string(info.low) + " to " + std::to_string(info.high);
    case ValueKind::Version:
        return "a Java version: numbers joined by '.', '_', '-' or '+' (\"\" for none)";
    case ValueKind::Sequence:
        return "a search sequence: entries separated by ';', each a letter A, B, R (a directory), E (an "
               "environment variable), S (the search path) or Y (the registry) and its argument";
    case ValueKind::List:
        return "entries separated by ';'";
    case ValueKind::Text:
        break;
    }
    return "a text";
}

std::string exampleValue(const IdInfo& info) {
    const std::string standard = configValue(installerDefaults(), info.id);
    // The default is offered only when it is not empty and passes the entry's own check; otherwise
    // a fixed value of the kind is used.
    if (!standard.empty() && valueProblem(info, standard).empty()) return standard;
    switch (info.kind) {
    case ValueKind::Flag:
        return "1";
    case ValueKind::Number:
        // The in-range value nearest zero: low 5 and high 10 give 5, low -10 and high -3 give -3,
        // low -5 and high 5 give 0.
        return std::to_string(info.low > 0 ? info.low : info.high < 0 ? info.high : 0);
    case ValueKind::Version:
        return "17";
    case ValueKind::Sequence:
        return "R.\\runtime;Y;EJAVA_HOME;";
    case ValueKind::List:
        return "lib\\a.jar;lib\\b.jar";
    case ValueKind::Text:
        break;
    }
    return "\"some text\"";
}

std::string valueProblem(const IdInfo& info, const std::string& value) {
    const std::string quoted = "'" + value + "'";
    switch (info.kind) {
    case ValueKind::Flag:
        return value == "0" || value == "1" ? std::string() : quoted + " is not 0 or 1";
    case ValueKind::Number: {
        // The launcher reads numbers with strtol: what it does not read whole reads as its leading
        // number or as 0.
        errno = 0;
        char* end = nullptr;
        const long long number = std::strtoll(value.c_str(), &end, 10);
        // The whole text must be read: "12abc" stops at 'a' and is refused, and so is an empty
        // text.
        if (value.empty() || end != value.c_str() + value.size()) return quoted + " is not a whole number";
        // strtoll sets errno on overflow, so a number too large for long long is reported as out
        // of range, like one outside the entry's bounds.
        if (errno != 0 || number < info.low || number > info.high) return quoted + " is out of range";
        return {};
    }
    case ValueKind::Version:
        // An empty version means none and is accepted; a search sequence, empty or not, is left to
        // searchSequenceProblem.
        return value.empty() ? std::string() : versionTextProblem(value);
    case ValueKind::Sequence:
        return searchSequenceProblem(value);
    case ValueKind::List:
    case ValueKind::Text:
        break;
    }
    return {};
}

}  // namespace mkmedia
