#pragma once
// The background slideshow groups: for each kind of background that can run as a slideshow, a
// list of named groups of items and the active choice. The front end owns their meaning; the
// core stores them, and tidies them only when they are saved.

#include <string>
#include <vector>

#include "core/json/json.hpp"

namespace ruvo::settings {

struct SlideshowGroup {
    std::string id;
    std::string name;
    std::vector<std::string> items;
    bool operator==(const SlideshowGroup&) const = default;
};

struct SlideshowGroupSet {
    std::string active = "all";
    std::vector<SlideshowGroup> groups;
    bool operator==(const SlideshowGroupSet&) const = default;
};

// One set per background kind; the JSON keys are "default", "reactive" and "custom".
struct SlideshowGroups {
    SlideshowGroupSet default_set;
    SlideshowGroupSet reactive_set;
    SlideshowGroupSet custom_set;
    bool operator==(const SlideshowGroups&) const = default;
};

inline SlideshowGroupSet default_slideshow_group_set() { return {}; }
inline SlideshowGroups default_slideshow_groups() { return {}; }

// Whether the writers leave the groups out: no set has a group, and each active is "all" or "".
bool settings_slideshow_groups_is_default(const SlideshowGroups& groups);

// The save path's tidying of one set: at most 10 groups with distinct trimmed ids other than ""
// and "all", names trimmed to 24 characters ("Custom{n}" when blank), items trimmed, non-empty
// and distinct; an active id no kept group has becomes "all".
void normalize_slideshow_group_set(SlideshowGroupSet& set);

constexpr auto json_fields(json::For<SlideshowGroup>) {
    using json::field;
    return json::record<SlideshowGroup>("SlideshowGroup", field("id", &SlideshowGroup::id),
                                        field("name", &SlideshowGroup::name),
                                        field("items", &SlideshowGroup::items).or_empty());
}

constexpr auto json_fields(json::For<SlideshowGroupSet>) {
    using json::field;
    return json::record<SlideshowGroupSet>("SlideshowGroupSet",
                                           field("active", &SlideshowGroupSet::active).or_value("all"),
                                           field("groups", &SlideshowGroupSet::groups).or_empty());
}

constexpr auto json_fields(json::For<SlideshowGroups>) {
    using json::field;
    return json::record<SlideshowGroups>(
        "SlideshowGroups", field("default", &SlideshowGroups::default_set).or_call(default_slideshow_group_set),
        field("reactive", &SlideshowGroups::reactive_set).or_call(default_slideshow_group_set),
        field("custom", &SlideshowGroups::custom_set).or_call(default_slideshow_group_set));
}

}  // namespace ruvo::settings
