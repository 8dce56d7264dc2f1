#pragma once
// What a page's `local_server_status` says the server printed.

#include <string_view>

#include <nlohmann/json.hpp>

namespace ruvo::test {

// True when one of the status's kept log lines ends with `line`.
inline bool logs_hold(const nlohmann::json& status, std::string_view line) {
    for (const auto& kept : status["logs"]) {
        if (kept.get<std::string>().ends_with(line)) return true;
    }
    return false;
}

}  // namespace ruvo::test
