#pragma once
// A command scope as stored: entries that admit a value and entries that refuse one.

#include <vector>

#include <nlohmann/json.hpp>

namespace ruvo::config {

struct ScopeRecord {
    std::vector<nlohmann::ordered_json> allow;
    std::vector<nlohmann::ordered_json> deny;  // prevails over allow
};

}  // namespace ruvo::config
