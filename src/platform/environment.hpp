#pragma once
// The environment a child process starts with: this process's own, or one given whole, with
// variables set or removed on top.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace ruvo::platform {

class Environment {
public:
    // This process's environment as it is when the child starts.
    Environment() = default;
    static Environment inherited() { return {}; }
    // Exactly these variables, in this order.
    static Environment exactly(std::vector<std::pair<std::string, std::string>> variables);

    // Changes apply in the order they are made; a later one wins.
    Environment& set(std::string name, std::string value);
    Environment& unset(std::string name);

    // "NAME=value" entries for the child, or an error naming a variable that cannot be passed
    // (an empty name, a name holding "=", a NUL byte anywhere).
    Result<std::vector<std::string>> entries() const;

private:
    struct Change {
        std::string name;
        std::optional<std::string> value;  // none: remove
    };
    std::optional<std::vector<std::string>> base_;  // none: this process's environment
    std::vector<Change> changes_;
};

}  // namespace ruvo::platform
