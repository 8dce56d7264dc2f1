#pragma once
// HTTP header fields in arrival order, with case-insensitive lookup by name.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ruvo::core::http {

// ASCII case-insensitive equality, the rule for header names.
bool iequals(std::string_view a, std::string_view b);

class Headers {
public:
    using Field = std::pair<std::string, std::string>;

    Headers() = default;
    Headers(std::initializer_list<Field> fields) : fields_(fields) {}

    void add(std::string name, std::string value);
    // Replaces every field of that name by one.
    void set(std::string name, std::string value);
    // Removes every field of that name; gives how many there were.
    std::size_t remove(std::string_view name);
    void clear() { fields_.clear(); }

    // The first field of that name.
    std::optional<std::string> get(std::string_view name) const;
    std::vector<std::string> get_all(std::string_view name) const;
    bool contains(std::string_view name) const { return get(name).has_value(); }

    std::size_t size() const { return fields_.size(); }
    bool empty() const { return fields_.empty(); }
    auto begin() const { return fields_.begin(); }
    auto end() const { return fields_.end(); }

    bool operator==(const Headers&) const = default;

private:
    std::vector<Field> fields_;
};

}  // namespace ruvo::core::http
