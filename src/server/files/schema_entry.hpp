#pragma once
// One editable setting of the administration view: a server property or a game rule.

#include <cstdint>
#include <string>
#include <vector>

#include "core/json/json.hpp"

namespace ruvo::server {

struct SchemaEntry {
    std::string key;
    std::string label;
    std::string kind;  // "boolean", "select", "number" or "text"
    std::string default_value;
    std::int64_t min = 0;
    std::int64_t max = 0;  // for "text": the longest value in characters
    std::vector<std::string> options;
    std::string note;

    bool operator==(const SchemaEntry&) const = default;
};

// All eight keys, always, in this order.
constexpr auto json_fields(json::For<SchemaEntry>) {
    using json::field;
    return json::record<SchemaEntry>("SchemaEntry", field("key", &SchemaEntry::key),
                                     field("label", &SchemaEntry::label), field("kind", &SchemaEntry::kind),
                                     field("default", &SchemaEntry::default_value), field("min", &SchemaEntry::min),
                                     field("max", &SchemaEntry::max), field("options", &SchemaEntry::options),
                                     field("note", &SchemaEntry::note))
        .object_only();
}

}  // namespace ruvo::server
