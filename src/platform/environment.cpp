/*
 * Builds the list of "NAME=value" entries that a child gets. set() and unset() only record changes
 * and check nothing; entries() replays them in order over a copy of the base, so a bad name shows
 * up only there. Without a stored base, this process's own variables are read at that moment.
 */
#include "platform/environment.hpp"

#include <algorithm>
#include <string_view>

#include <unistd.h>

#include <fmt/format.h>

namespace ruvo::platform {
namespace {

bool is_valid_name(std::string_view name) {
    return !name.empty() && name.find('=') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string_view name_of(std::string_view entry) { return entry.substr(0, entry.find('=')); }

Result<void> check_variable(std::string_view name, std::string_view value) {
    if (!is_valid_name(name)) {
        return fail(fmt::format("\"{}\" cannot be the name of an environment variable.", name));
    }
    if (value.find('\0') != std::string_view::npos) {
        return fail(fmt::format("The environment variable {} holds a NUL byte.", name));
    }
    return {};
}

std::vector<std::string> own_environment() {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
    return entries;
}

}  // namespace

Environment Environment::exactly(std::vector<std::pair<std::string, std::string>> variables) {
    Environment environment;
    // An engaged but empty base keeps this process's variables out, even when the list given is
    // empty.
    environment.base_.emplace();
    for (auto& [name, value] : variables) environment.set(std::move(name), std::move(value));
    return environment;
}

Environment& Environment::set(std::string name, std::string value) {
    changes_.push_back({std::move(name), std::move(value)});
    return *this;
}

Environment& Environment::unset(std::string name) {
    changes_.push_back({std::move(name), std::nullopt});
    return *this;
}

Result<std::vector<std::string>> Environment::entries() const {
    auto entries = base_ ? *base_ : own_environment();
    for (const auto& change : changes_) {
        // A removal has no value, so an empty one stands in and only the name matters.
        if (auto valid = check_variable(change.name, change.value.value_or("")); !valid) {
            return fail(valid.error());
        }
        // Old entries go first, so a changed name stays single and moves to the end: A=1, B=2 with
        // A set to 3 gives B=2, A=3.
        std::erase_if(entries, [&](const std::string& entry) {
            return name_of(entry) == change.name;
        });
        if (change.value) entries.push_back(change.name + "=" + *change.value);
    }
    return entries;
}

}  // namespace ruvo::platform
