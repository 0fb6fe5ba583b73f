#include "id_names.h"

#include <algorithm>

namespace mkmedia {

namespace {

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// The number of letters to insert, remove or replace to make one text of the other.
size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

const IdInfo* idNamed(std::span<const IdInfo> ids, std::string_view name) {
    const auto found = std::find_if(ids.begin(), ids.end(), [&](const IdInfo& info) { return name == info.name; });
    return found == ids.end() ? nullptr : &*found;
}

const IdInfo* idNumbered(std::span<const IdInfo> ids, int32_t id) {
    const auto found = std::find_if(ids.begin(), ids.end(), [id](const IdInfo& info) { return info.id == id; });
    return found == ids.end() ? nullptr : &*found;
}

std::vector<std::string> nearestNames(std::span<const IdInfo> ids, std::string_view name, size_t count) {
    const std::string wanted = lowerCase(name);
    // A few changes count as near, more for a longer name; a name that holds the other counts by the
    // letters it has beyond it.
    const size_t nearEnough = std::max<size_t>(2, wanted.size() / 2);
    std::vector<std::pair<size_t, std::string>> near;
    for (const IdInfo& info : ids) {
        const std::string candidate = lowerCase(info.name);
        size_t distance = editDistance(wanted, candidate);
        if (wanted.size() >= 3 && (candidate.find(wanted) != std::string::npos || wanted.find(candidate) != std::string::npos))
            distance = std::min(distance, nearEnough);
        if (distance <= nearEnough) near.emplace_back(distance, info.name);
    }
    std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Names much farther than the nearest one would only distract from it.
    std::vector<std::string> names;
    for (const auto& [distance, candidate] : near) {
        if (names.size() == count || distance > near.front().first + 1) break;
        if (std::find(names.begin(), names.end(), candidate) == names.end()) names.push_back(candidate);
    }
    return names;
}

}  // namespace mkmedia
