#include "crash/crash_analysis.hpp"

namespace ruvo::crash {
namespace crash_analysis_detail {

// nlohmann::json keeps its objects in a sorted map, so rebuilding the tree sorts every level.
nlohmann::json sorted_tree(const nlohmann::ordered_json& value) {
    if (value.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [key, member] : value.items()) out[key] = sorted_tree(member);
        return out;
    }
    if (value.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& element : value) out.push_back(sorted_tree(element));
        return out;
    }
    return nlohmann::json(value);
}

}  // namespace crash_analysis_detail

std::string write_crash_event_payload(const CrashEventPayload& payload) { return json::write_record_compact(payload); }

nlohmann::json launch_failure_payload_tree(const LaunchFailurePayload& payload) {
    return crash_analysis_detail::sorted_tree(json::to_json_value(payload));
}

}  // namespace ruvo::crash
