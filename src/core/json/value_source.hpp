#pragma once
// The value reader's side of the sources: an already parsed nlohmann::ordered_json, read with
// the same rules as text but without positions. Objects are visited in ascending byte order of
// their keys, as from a sorted map, so that the first fault reported does not depend on how the
// value was built.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/token.hpp"

namespace ruvo::json::detail {

// The numeric reading of a number value; integers stored as signed but not negative count
// as unsigned, as they would have been parsed.
Number number_of(const nlohmann::ordered_json& value);

class ValueSource {
public:
    ValueSource(const nlohmann::ordered_json* value, std::string* error) : value_(value), error_(error) {}

    Kind kind();
    bool expected(Kind kind, std::string_view expectation);
    bool read_null() { return true; }
    bool read_bool(bool& out);
    bool read_number(Number& out);
    bool read_string(std::string& out);
    bool read_raw(nlohmann::ordered_json& out);
    bool fail(std::string message);

    const nlohmann::ordered_json& value() const { return *value_; }
    ValueSource at(const nlohmann::ordered_json& value) const { return {&value, error_}; }

private:
    const nlohmann::ordered_json* value_;
    std::string* error_;
};

class ValueSeq {
public:
    explicit ValueSeq(const ValueSource& array) : array_(&array.value()), current_(array) {}
    int next();
    ValueSource& element() { return current_; }
    bool skip_element() { return true; }
    // A record's fields are read; any element beyond them is an error.
    bool close_record_array(std::size_t fields);
    bool fail(std::string message) { return current_.fail(std::move(message)); }

private:
    const nlohmann::ordered_json* array_;
    std::size_t index_ = 0;
    ValueSource current_;
};

class ValueMap {
public:
    // `without` names a key left out of the visit (the tag of a tagged union).
    ValueMap(const ValueSource& object, std::string_view without = {});
    int next_key(std::string_view& key);
    bool begin_value() { return true; }
    ValueSource& value() { return current_; }
    bool skip_value() { return true; }
    bool fail(std::string message) { return current_.fail(std::move(message)); }

private:
    using Member = nlohmann::ordered_json::object_t::value_type;
    std::vector<const Member*> members_;
    std::size_t index_ = 0;
    ValueSource current_;
};

inline std::optional<ValueSeq> open_seq(ValueSource& source) { return ValueSeq(source); }
inline std::optional<ValueMap> open_map(ValueSource& source) { return ValueMap(source); }

}  // namespace ruvo::json::detail
