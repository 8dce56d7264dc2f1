#pragma once
// Equality of JSON values as the fix journal needs it: same kind and value, so an integer never
// equals a number written with a fraction or an exponent, and objects compare by their pairs in
// any order (nlohmann's == does neither).

#include <nlohmann/json.hpp>

namespace ruvo::crash {

bool json_values_equal(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b);

}  // namespace ruvo::crash
