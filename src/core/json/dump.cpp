/*
 * Both forms leave non-ASCII characters unescaped; the indent of -1 is what makes the library
 * print on one line.
 */
#include "core/json/dump.hpp"

namespace ruvo::json {

std::string dump_pretty(const nlohmann::ordered_json& value) {
    return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string dump_compact(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace ruvo::json
