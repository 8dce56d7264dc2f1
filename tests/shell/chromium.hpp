#pragma once
// Headless Chromium driven over its DevTools protocol: a fresh profile, loopback only, one
// page whose script really runs.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::test {

class Chromium {
public:
    Chromium();  // throws std::runtime_error when the browser does not come up
    ~Chromium();

    void navigate(const std::string& url);
    // The value of an expression; promises are awaited.
    nlohmann::json evaluate(const std::string& expression);
    // Evaluates until the value is truthy or the time is up; the last value.
    nlohmann::json wait_for(const std::string& expression, std::chrono::seconds limit = std::chrono::seconds(60));

private:
    nlohmann::json send(const std::string& method, nlohmann::json params);

    TempDir profile_;
    std::optional<platform::Process> browser_;
    struct Connection;
    std::unique_ptr<Connection> connection_;
    int next_id_ = 1;
};

}  // namespace ruvo::test
