/*
 * Decides which argument entries of a version record take part in a launch and turns them into
 * finished strings. append_argument_entries walks the entries in order, asks rules_allow about a
 * guard, and sends what is left through argument_value_strings to substitute_placeholders. JSON of
 * an unexpected type raises no error here: it is skipped or treated as absent. The functions share
 * no state, so results depend on the arguments alone.
 */
#include "launch/basics/argument_rules.hpp"

#include <algorithm>

#include "versions/records/library_rules.hpp"

namespace ruvo::launch {
namespace argument_rules_detail {

using Json = nlohmann::ordered_json;

// Null stands both for a missing key and for a value that is no object, so lookups can be chained
// ("os", then "name") without type checks in between. The pointer leads into `object` and is valid
// only while that JSON lives unchanged.
const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

bool is_string_other_than(const Json* value, std::string_view text) {
    return value != nullptr && value->is_string() && value->get_ref<const std::string&>() != text;
}

bool asks_for_a_feature(const Json& rule) {
    const Json* features = member(rule, "features");
    if (features == nullptr || !features->is_object()) return false;
    // A feature listed as false does not hold the rule back: {"a": false} asks for nothing, {"a":
    // true} does.
    return std::any_of(features->begin(), features->end(), [](const Json& on) { return on.is_boolean() && on.get<bool>(); });
}

bool rule_applies(const Json& rule) {
    if (const Json* os = member(rule, "os")) {
        if (is_string_other_than(member(*os, "name"), versions::host_os_name)) return false;
        const Json* arch = member(*os, "arch");
        if (arch != nullptr && arch->is_string() && arch->get_ref<const std::string&>() == "x86") return false;
    }
    return !asks_for_a_feature(rule);
}

bool rule_allows(const Json& rule) {
    const Json* action = member(rule, "action");
    return action == nullptr || !action->is_string() || action->get_ref<const std::string&>() == "allow";
}

template <class Rules>
bool verdict_of(const Rules& rules) {
    if (rules.begin() == rules.end()) return true;
    bool allowed = false;
    // There is no early exit, because a later rule may overturn an earlier one. With "allow" for
    // everyone followed by "disallow" for another system, the first sets true and the second is
    // passed over, so the entry stays; if the second named this system, the result would be false.
    for (const Json& rule : rules) {
        if (rule_applies(rule)) allowed = rule_allows(rule);
    }
    return allowed;
}

}  // namespace argument_rules_detail

bool rules_allow(const std::vector<nlohmann::ordered_json>& rules) { return argument_rules_detail::verdict_of(rules); }

bool rules_allow(const nlohmann::ordered_json& rules) {
    // A rules value that is no list counts as no rules.
    if (!rules.is_array()) return true;
    return argument_rules_detail::verdict_of(rules);
}

std::vector<std::string> argument_value_strings(const nlohmann::ordered_json& value, const PlaceholderMap& placeholders) {
    std::vector<std::string> out;
    if (value.is_string()) {
        out.push_back(substitute_placeholders(value.get_ref<const std::string&>(), placeholders));
    } else if (value.is_array()) {
        for (const auto& element : value) {
            if (element.is_string()) out.push_back(substitute_placeholders(element.get_ref<const std::string&>(), placeholders));
        }
    }
    return out;
}

std::string substitute_placeholders(std::string_view text, const PlaceholderMap& placeholders) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find("${", i);
        if (open == std::string_view::npos) break;
        out.append(text.substr(i, open - i));
        const std::size_t close = text.find('}', open + 2);
        const auto found = close == std::string_view::npos ? placeholders.end()
                                                           : placeholders.find(text.substr(open, close - open + 1));
        // An unknown or unclosed token gives up only its "$", and the search resumes one character
        // later, so a placeholder inside it is still filled. If only "${b}" is known, as 7,
        // "${a${b}" gives "$", then "{a", then 7.
        if (found == placeholders.end()) {
            out += '$';
            i = open + 1;
        } else {
            out += found->second;
            i = close + 1;
        }
    }
    out.append(text.substr(std::min(i, text.size())));
    return out;
}

void append_argument_entries(const std::vector<nlohmann::ordered_json>& entries, const PlaceholderMap& placeholders,
                             std::vector<std::string>& out) {
    using argument_rules_detail::member;
    for (const auto& entry : entries) {
        if (entry.is_string()) {
            out.push_back(substitute_placeholders(entry.get_ref<const std::string&>(), placeholders));
        } else if (entry.is_object()) {
            const auto* rules = member(entry, "rules");
            // An object without "rules" is unguarded and goes straight to its value.
            if (rules != nullptr && !rules_allow(*rules)) continue;
            if (const auto* value = member(entry, "value")) {
                auto values = argument_value_strings(*value, placeholders);
                out.insert(out.end(), std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
            }
        }
    }
}

std::string strip_hyphens(std::string_view text) {
    std::string out;
    std::copy_if(text.begin(), text.end(), std::back_inserter(out), [](char c) { return c != '-'; });
    return out;
}

}  // namespace ruvo::launch
