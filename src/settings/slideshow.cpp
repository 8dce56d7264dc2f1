/*
 * Decides whether slideshow groups are worth writing and tidies a set before it is saved. Tidying
 * builds a new list in the old order, where the first of several equal ids or items wins, and only
 * then checks the active choice against what was kept.
 */
#include "settings/slideshow.hpp"

#include <algorithm>
#include <set>
#include <string_view>

#include <fmt/format.h>

#include "core/text/utf8.hpp"

namespace ruvo::settings {

namespace {

constexpr std::size_t max_groups = 10;
constexpr std::size_t max_name_characters = 24;

bool set_is_default(const SlideshowGroupSet& set) {
    return set.groups.empty() && (set.active == "all" || set.active.empty());
}

std::vector<std::string> tidy_items(const std::vector<std::string>& items) {
    std::vector<std::string> kept;
    // The views point into the strings of `items`, which stay unchanged while the set lives.
    std::set<std::string_view> seen;
    for (const auto& item : items) {
        const std::string_view trimmed = core::trim_white_space(item);
        if (!trimmed.empty() && seen.insert(trimmed).second) kept.emplace_back(trimmed);
    }
    return kept;
}

}  // namespace

bool settings_slideshow_groups_is_default(const SlideshowGroups& groups) {
    return set_is_default(groups.default_set) && set_is_default(groups.reactive_set) &&
           set_is_default(groups.custom_set);
}

void normalize_slideshow_group_set(SlideshowGroupSet& set) {
    std::vector<SlideshowGroup> kept;
    std::set<std::string> seen_ids;
    for (const auto& group : set.groups) {
        // Counts kept groups only, so skipped ones do not use up the limit.
        if (kept.size() == max_groups) break;
        const std::string id(core::trim_white_space(group.id));
        if (id.empty() || id == "all" || !seen_ids.insert(id).second) continue;
        std::string name(core::truncate_scalar_values(core::trim_white_space(group.name), max_name_characters));
        // Numbered by place among the kept groups: a blank name on the second one gives "Custom2".
        if (name.empty()) name = fmt::format("Custom{}", kept.size() + 1);
        kept.push_back({id, std::move(name), tidy_items(group.items)});
    }
    set.groups = std::move(kept);
    // Runs after the list is replaced, so an active id whose group was dropped falls back to "all"
    // as well.
    const bool known = std::any_of(set.groups.begin(), set.groups.end(),
                                   [&](const SlideshowGroup& g) { return g.id == set.active; });
    if (set.active != "all" && !known) set.active = "all";
}

}  // namespace ruvo::settings
