/*
 * Keeps the list of runtime places a search refused, each with its reason, and writes it to the
 * log together with the accepted version bounds. The list lives in one function-local static:
 * forgetRefusedRuntimes empties it, noteRefusedRuntime appends to it without duplicates, and
 * refusedRuntimes and logRefusedRuntimes read it.
 */
#include "refused_runtimes.h"

#include "appended_block.h"
#include "native_log.h"

namespace {

// Written only by the thread that searches; read after the search ended.
std::vector<RefusedRuntime>& record() {
    static std::vector<RefusedRuntime> refused;
    return refused;
}

std::string boundText(int32_t id) {
    const std::string bound = dupConfigString(id);
    // An unset bound is logged as none.
    return bound.empty() ? "none" : bound;
}

}  // namespace

void forgetRefusedRuntimes() { record().clear(); }

void noteRefusedRuntime(const std::string& place, const std::string& reason) {
    for (const RefusedRuntime& noted : record())
        if (noted.place == place && noted.reason == reason) return;
    record().push_back({place, reason});
}

const std::vector<RefusedRuntime>& refusedRuntimes() { return record(); }

void logRefusedRuntimes() {
    NativeLog::log(L"Java versions accepted: minimum %S, maximum %S", boundText(ConfigId::MinJavaVersion).c_str(),
                   boundText(ConfigId::MaxJavaVersion).c_str());
    if (record().empty()) NativeLog::log(L"No place was searched for a Java runtime");
    for (const RefusedRuntime& refused : record())
        NativeLog::log(L"Searched %S: %S", refused.place.c_str(), refused.reason.c_str());
}
