#pragma once
// The wording of reading errors, shared by the text and the value reader.

#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json/token.hpp"

namespace ruvo::json::detail {

// Shortest text that reads back as the same double, with ".0" where it would look integral.
std::string format_double(double value);

// The double nearest to the float's shortest decimal text, so that writing it as a double
// prints that text. Infinities and NaN pass through as they are.
double shortest_float_as_double(float value);

// <found> of "invalid type: <found>, expected <expectation>".
std::string describe_bool(bool value);
std::string describe_number(const Number& number);
std::string describe_string(std::string_view text);
std::string describe_value(const nlohmann::ordered_json& value);  // in value_source.cpp

std::string invalid_type_text(std::string_view found, std::string_view expected);
std::string invalid_value_text(const Number& number, std::string_view expected);
std::string invalid_length_text(std::size_t length, std::string_view expected);
std::string missing_field_text(std::string_view key);
std::string duplicate_field_text(std::string_view key);
std::string unknown_field_text(std::string_view key, std::span<const std::string_view> known);
std::string unknown_variant_text(std::string_view name, std::span<const std::string_view> known);

}  // namespace ruvo::json::detail
