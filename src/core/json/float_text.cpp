/*
 * Prints the float as its shortest text and parses that text as a double: 0.1f gives 0.1, where a
 * plain cast gives 0.10000000149011612.
 */
#include <charconv>
#include <cmath>
#include <system_error>

#include "core/json/messages.hpp"

namespace ruvo::json::detail {

double shortest_float_as_double(float value) {
    if (!std::isfinite(value)) return static_cast<double>(value);
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double wide = 0.0;
    const auto read = std::from_chars(text, written.ptr, wide);
    if (written.ec != std::errc{} || read.ec != std::errc{}) return static_cast<double>(value);
    return wide;
}

}  // namespace ruvo::json::detail
