/*
 * Compares two JSON trees recursively: integers are settled first, then differing kinds, then
 * objects and arrays call back for each child, and the remaining kinds use nlohmann's own
 * comparison.
 */
#include "crash/fixes/json_equal.hpp"

#include <cstdint>

namespace ruvo::crash {

namespace json_equal_detail {

using Json = nlohmann::ordered_json;

// Signed and unsigned integers are one kind: the reader picks between them by sign only.
bool integers_equal(const Json& a, const Json& b) {
    const bool a_negative = a.is_number_integer() && !a.is_number_unsigned() && a.get<std::int64_t>() < 0;
    const bool b_negative = b.is_number_integer() && !b.is_number_unsigned() && b.get<std::int64_t>() < 0;
    // Without this test -1 would equal 18446744073709551615, since both give the same bits when
    // read as unsigned.
    if (a_negative != b_negative) return false;
    if (a_negative) return a.get<std::int64_t>() == b.get<std::int64_t>();
    return a.get<std::uint64_t>() == b.get<std::uint64_t>();
}

bool objects_equal(const Json& a, const Json& b) {
    // With equal sizes, finding each key of `a` in `b` also proves that `b` has no extra key.
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a.items()) {
        const auto found = b.find(key);
        if (found == b.end() || !json_values_equal(value, *found)) return false;
    }
    return true;
}

bool arrays_equal(const Json& a, const Json& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!json_values_equal(a[i], b[i])) return false;
    }
    return true;
}

}  // namespace json_equal_detail

bool json_values_equal(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b) {
    using namespace json_equal_detail;
    // Must precede the type test, which would tell a signed 5 from an unsigned 5. A 5 and a 5.0
    // still differ there.
    if (a.is_number_integer() && b.is_number_integer()) return integers_equal(a, b);
    if (a.type() != b.type()) return false;
    if (a.is_object()) return objects_equal(a, b);
    if (a.is_array()) return arrays_equal(a, b);
    if (a.is_number_float()) return a.get<double>() == b.get<double>();
    return a == b;
}

}  // namespace ruvo::crash
