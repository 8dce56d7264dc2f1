/*
 * Keeps the fields in one vector in the order they were added and answers each lookup by a linear
 * scan that compares names through iequals, so a name keeps the spelling it was added with.
 */
#include "core/http/headers.hpp"

#include <algorithm>

namespace ruvo::core::http {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool iequals(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

void Headers::add(std::string name, std::string value) {
    fields_.emplace_back(std::move(name), std::move(value));
}

// remove reads `name` through a view, so it has to run before the move. The new field goes to the
// end, not to the place of the old one.
void Headers::set(std::string name, std::string value) {
    remove(name);
    add(std::move(name), std::move(value));
}

std::size_t Headers::remove(std::string_view name) {
    return std::erase_if(fields_, [&](const Field& field) { return iequals(field.first, name); });
}

std::optional<std::string> Headers::get(std::string_view name) const {
    for (const auto& [key, value] : fields_) {
        if (iequals(key, name)) return value;
    }
    return std::nullopt;
}

std::vector<std::string> Headers::get_all(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : fields_) {
        if (iequals(key, name)) values.push_back(value);
    }
    return values;
}

}  // namespace ruvo::core::http
