/*
 * Checks which server.properties settings are offered for editing in a given Minecraft version,
 * and how one setting is sent as JSON. The schema is built from the version text alone, so the
 * tests compare its size and the presence of chosen keys across versions.
 */
#include "server/admin/property_schema.hpp"

#include <algorithm>

#include <gtest/gtest.h>

namespace ruvo::server {
namespace {

bool lists(const std::vector<SchemaEntry>& schema, std::string_view key) {
    return std::any_of(schema.begin(), schema.end(), [&](const SchemaEntry& e) { return e.key == key; });
}

TEST(AdminPropertySchema, KeepsTheKeysEachVersionHas) {
    // The counts follow from the keys: 34, plus accepts-transfers from 1.20.5 makes 35, plus
    // pause-when-empty-seconds from 1.21.5 makes 36, minus the six pvp-group keys from 1.21.9
    // makes 30. Parts compare as numbers, so 1.21.10 comes after 1.21.9. A release candidate still
    // has the older set, and unreadable text gets the smallest early one.
    const struct {
        const char* version;
        std::size_t count;
        bool pvp, transfers, pause;
    } cases[] = {
        {"1.20.4", 34, true, false, false},  {"1.20.5", 35, true, true, false},   {"1.21", 35, true, true, false},
        {"1.21.4", 35, true, true, false},   {"1.21.5", 36, true, true, true},    {"1.21.8", 36, true, true, true},
        {"1.21.9", 30, false, true, true},   {"1.21.10", 30, false, true, true},  {"1.22", 30, false, true, true},
        {"26.1", 30, false, true, true},     {"1.21.5-rc1", 35, true, true, false}, {"snapshot", 34, true, false, false},
    };
    for (const auto& c : cases) {
        const auto schema = server_properties_schema(c.version);
        EXPECT_EQ(schema.size(), c.count) << c.version;
        // These six keys disappear together, so the pvp column answers for all of them.
        for (const auto* key : {"pvp", "spawn-npcs", "allow-nether", "spawn-animals", "spawn-monsters", "enable-command-block"}) {
            EXPECT_EQ(lists(schema, key), c.pvp) << c.version << " " << key;
        }
        EXPECT_EQ(lists(schema, "accepts-transfers"), c.transfers) << c.version;
        EXPECT_EQ(lists(schema, "pause-when-empty-seconds"), c.pause) << c.version;
        for (const auto* forced : {"server-port", "server-ip", "online-mode", "enable-rcon", "level-name"}) {
            EXPECT_FALSE(lists(schema, forced)) << c.version << " " << forced;
        }
    }
}

TEST(AdminPropertySchema, EntriesTravelAsEightKeysInOrder) {
    const auto schema = server_properties_schema("1.21.5");
    // Defaults travel as text even for a boolean, and min and max stay 0 where they have no
    // meaning.
    EXPECT_EQ(serialize_schema_entry(schema.front()).dump(),
              R"({"key":"motd","label":"Server description","kind":"text","default":"RUVO Local Server","min":0,)"
              R"("max":120,"options":[],"note":"Shown in Minecraft's server list."})");
    EXPECT_EQ(serialize_schema_entry(schema[1]).dump(),
              R"({"key":"difficulty","label":"Difficulty","kind":"select","default":"easy","min":0,"max":0,)"
              R"("options":["peaceful","easy","normal","hard"],"note":""})");
    EXPECT_EQ(serialize_schema_entry(schema.back()).dump(),
              R"({"key":"sync-chunk-writes","label":"Synchronous chunk writes","kind":"boolean","default":"true",)"
              R"("min":0,"max":0,"options":[],"note":"Changes apply after the server restarts."})");
}

}  // namespace
}  // namespace ruvo::server
