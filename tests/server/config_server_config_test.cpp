/*
 * Checks how a server config is parsed, validated, serialized, and stored in a file. Most cases
 * start from one valid JSON object, in which `with` sets a key and `without` removes some, so that
 * the changed key accounts for the result. Results are compared by error text through error_of, or
 * as whole configs with ==. The ServerConfigFile tests take the same text through ruvo-server.json
 * in a temporary folder, where the size limit and a missing file come in as well.
 */
#include "server/config/server_config.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/result_text.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::server {
namespace {

using test::error_of;

// ordered_json keeps keys in the order they are inserted. The tests compare serialized text, so
// this order has to match the one the serializer writes.
nlohmann::ordered_json valid_config_json() {
    return {{"id", "local-abc"},
            {"name", "Friends"},
            {"version", "1.21.4"},
            {"memory_mb", 2048},
            {"java_major", 21},
            {"jar_sha1", "0123456789abcdef0123456789abcdef01234567"},
            {"port", 25566},
            {"engine", "vanilla"},
            {"runtime", nullptr}};
}

nlohmann::ordered_json json_of(const std::string& text) { return nlohmann::ordered_json::parse(text); }

// An existing key keeps its place and gets the new value; an unknown one such as "colour" is added
// at the end.
std::string with(const char* key, nlohmann::ordered_json value) {
    auto json = valid_config_json();
    json[key] = std::move(value);
    return json.dump();
}

// Erasing a key that is not there does nothing, so a misspelt key would leave the valid config
// unchanged.
std::string without(std::initializer_list<const char*> keys) {
    auto json = valid_config_json();
    for (const char* key : keys) json.erase(key);
    return json.dump();
}

// Wrong JSON types and numbers that do not fit their field give config_invalid_text, while values
// that fit but break a rule give the text of that rule. For memory, 65536 is invalid input, but
// 511 and 8193 are read as numbers and then fall outside 512 to 8192. The limits are tested on
// both sides, so a change to one shows up in a neighbouring pair of cases.
TEST(ServerConfigRead, FieldRulesInOrder) {
    // "é" takes two bytes in UTF-8. A limit counted in bytes would refuse name48, which must be
    // read, so the pair shows that characters are counted.
    const std::string name48 = std::string(47, 'a') + "é";   // 48 characters, 49 bytes
    const std::string name49 = std::string(48, 'a') + "é";
    const struct {
        const char* label;
        std::string text;
        std::string error;  // empty: read
    } cases[] = {
        {"valid", valid_config_json().dump(), ""},
        {"not json", "{", std::string(config_invalid_text)},
        {"trailing value", valid_config_json().dump() + " 1", std::string(config_invalid_text)},
        {"array form", "[\"local\",\"a\",\"1.21\",2048,21,\"0123456789abcdef0123456789abcdef01234567\",25566]",
         std::string(config_invalid_text)},
        {"duplicate key", "{\"name\":\"a\"," + valid_config_json().dump().substr(1), std::string(config_invalid_text)},
        {"unknown key skipped", with("colour", "red"), ""},
        {"missing name", without({"name"}), std::string(config_invalid_text)},
        {"memory as text", with("memory_mb", "2048"), std::string(config_invalid_text)},
        {"memory 65536", with("memory_mb", 65536), std::string(config_invalid_text)},
        {"port 65536", with("port", 65536), std::string(config_invalid_text)},
        {"negative port", with("port", -1), std::string(config_invalid_text)},
        {"memory 511", with("memory_mb", 511), std::string(memory_and_port_text)},
        {"memory 512", with("memory_mb", 512), ""},
        {"memory 8192", with("memory_mb", 8192), ""},
        {"memory 8193", with("memory_mb", 8193), std::string(memory_and_port_text)},
        {"port 0", with("port", 0), std::string(memory_and_port_text)},
        {"runtime without files", with("runtime", json_of(R"({"args":["-jar","x.jar"]})")), std::string(config_invalid_text)},
        {"runtime as array", with("runtime", json_of(R"([[],[]])")), std::string(config_invalid_text)},
        {"files entry of three", with("runtime", json_of(R"({"args":[],"files":[["a","b","c"]]})")),
         std::string(config_invalid_text)},
        {"files entry of one", with("runtime", json_of(R"({"args":[],"files":[["a"]]})")), std::string(config_invalid_text)},
        {"files entry as object", with("runtime", json_of(R"({"args":[],"files":[{"a":"b"}]})")),
         std::string(config_invalid_text)},
        {"empty runtime lists", with("runtime", json_of(R"({"args":[],"files":[]})")), ""},
        {"name of spaces", with("name", "   "), std::string(server_name_text)},
        {"48 characters", with("name", name48), ""},
        {"49 characters", with("name", name49), std::string(server_name_text)},
        {"tab in name", with("name", "a\tb"), std::string(server_name_text)},
        {"line break in name", with("name", "a\nb"), std::string(server_name_text)},
        {"C1 control in name", with("name", "a\xc2\x85" "b"), std::string(server_name_text)},
        {"spaces around name", with("name", "  Friends  "), ""},
        {"snapshot id", with("version", "24w14a"), ""},
        {"pre-release", with("version", "1.20.1-pre1"), ""},
        {"version with space", with("version", "1.21 "), std::string(server_version_text)},
        {"underscore", with("version", "1_20"), std::string(server_version_text)},
        {"33 bytes", with("version", std::string(33, '1')), std::string(server_version_text)},
        {"empty version", with("version", ""), std::string(server_version_text)},
        {"upper-case sha1", with("jar_sha1", "0123456789ABCDEF0123456789ABCDEF01234567"), ""},
        {"sha1 of 39", with("jar_sha1", std::string(39, 'a')), std::string(server_metadata_text)},
        {"sha1 of 41", with("jar_sha1", std::string(41, 'a')), std::string(server_metadata_text)},
        {"sha1 beyond f", with("jar_sha1", std::string(39, 'a') + "g"), std::string(server_metadata_text)},
        {"java 7", with("java_major", 7), std::string(server_metadata_text)},
        {"java 8", with("java_major", 8), ""},
        {"java 30", with("java_major", 30), ""},
        {"java 31", with("java_major", 31), std::string(server_metadata_text)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto config = parse_server_config(c.text);
        // An empty error stands for "(success)", the text error_of has to give for a config that
        // was read, so one comparison covers both kinds of case.
        EXPECT_EQ(error_of(config), c.error.empty() ? "(success)" : c.error);
    }
}

TEST(ServerConfigRead, TheFieldCheckComesBeforeTheMetadataCheck) {
    auto json = valid_config_json();
    json["name"] = "";
    // Both fields are wrong now, so the error tells which check ran first: the empty name must be
    // reported and not the digest.
    json["jar_sha1"] = "nope";
    EXPECT_EQ(error_of(parse_server_config(json.dump())), server_name_text);
}

TEST(ServerConfigRead, DefaultsAndAbsentRuntimeRoundTripToAllNineKeys) {
    // Six of the nine keys remain. The id and engine must come back as their defaults, and the
    // runtime as nullopt.
    const auto config = parse_server_config(without({"id", "engine", "runtime"}));
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->id, "local");
    EXPECT_EQ(config->engine, default_server_engine());
    EXPECT_EQ(config->engine, "vanilla");
    EXPECT_EQ(config->runtime, std::nullopt);
    // This text still has "runtime": null from the valid object, while the first one had no such
    // key. Both must give equal configs.
    EXPECT_EQ(parse_server_config(without({"id", "engine"})), config) << "runtime null reads as absent";
    EXPECT_EQ(config->name, "Friends");  // not trimmed elsewhere either

    // The comparison is exact: key order, an indent of two spaces, no line break at the end, and
    // an absent runtime written as null instead of being left out.
    EXPECT_EQ(serialize_server_config_pretty(*config),
              "{\n"
              "  \"id\": \"local\",\n"
              "  \"name\": \"Friends\",\n"
              "  \"version\": \"1.21.4\",\n"
              "  \"memory_mb\": 2048,\n"
              "  \"java_major\": 21,\n"
              "  \"jar_sha1\": \"0123456789abcdef0123456789abcdef01234567\",\n"
              "  \"port\": 25566,\n"
              "  \"engine\": \"vanilla\",\n"
              "  \"runtime\": null\n"
              "}");
}

TEST(ServerConfigRead, ARuntimeKeepsItsFilesAsPairs) {
    const std::string digest(64, 'c');
    // The raw string stops just after an opening quote; the digest and the closing text after it
    // complete the pair.
    const auto text =
        with("runtime", json_of(R"({"args":["@libraries/args.txt"],"files":[["libraries/args.txt",")" + digest + "\"]]}"));
    const auto config = parse_server_config(text);
    ASSERT_TRUE(config) << config.error();
    ASSERT_TRUE(config->runtime);
    EXPECT_EQ(config->runtime->args, std::vector<std::string>{"@libraries/args.txt"});
    ASSERT_EQ(config->runtime->files.size(), 1u);
    EXPECT_EQ(config->runtime->files[0].first, "libraries/args.txt");
    EXPECT_EQ(config->runtime->files[0].second, digest);
    // Comparing dumps checks the key order too, and that each file is written back as an array of
    // two and not as an object.
    EXPECT_EQ(serialize_server_config(*config).dump(), nlohmann::ordered_json::parse(text).dump());
    EXPECT_EQ(parse_server_config(serialize_server_config_pretty(*config)), config);
}

class ServerConfigFile : public test::TempDirTest {};

TEST_F(ServerConfigFile, SizeLimitAndMissingFile) {
    // The folder is still empty here, so this has to run before the writes below.
    EXPECT_EQ(error_of(load_server_config(temp.path())), config_missing_text);

    std::string exact = valid_config_json().dump();
    // Spaces after the JSON value are allowed, so padding brings the file to exactly the limit
    // without making it invalid. The subtraction is unsigned and needs the text to be shorter than
    // the limit.
    exact.append(server_config_limit - exact.size(), ' ');
    temp.write("ruvo-server.json", exact);
    EXPECT_TRUE(load_server_config(temp.path()));

    // One more space is still valid JSON, so only the size can cause this error.
    temp.write("ruvo-server.json", exact + " ");
    EXPECT_EQ(error_of(load_server_config(temp.path())), config_too_large_text);
}

TEST_F(ServerConfigFile, AFolderInItsPlaceIsMissing) {
    // A folder under the config's name must give the same error as no file, not a read or parse
    // error.
    std::filesystem::create_directory(temp / "ruvo-server.json");
    EXPECT_EQ(error_of(load_server_config(temp.path())), config_missing_text);
}

TEST_F(ServerConfigFile, WrittenConfigReadsBackTheSame) {
    const auto config = parse_server_config(valid_config_json().dump());
    ASSERT_TRUE(config);
    ASSERT_TRUE(write_server_config(temp.path(), *config));
    EXPECT_EQ(load_server_config(temp.path()), config);
    // The file holds exactly the pretty text, with nothing added before or after it.
    EXPECT_EQ(test::TempDir::read(temp / "ruvo-server.json"), serialize_server_config_pretty(*config));
}

// The values are passed without any JSON, yet they must give the same error texts as the parser.
// Each failing call has one bad value: an empty name, a slash in the version, or port 0.
TEST(ServerConfigValidate, ChecksTheValuesAnInstallWouldWrite) {
    EXPECT_TRUE(validate_server_config("My server", "1.21.4", 1024, 25566));
    EXPECT_EQ(error_of(validate_server_config("", "1.21.4", 1024, 25566)), server_name_text);
    EXPECT_EQ(error_of(validate_server_config("a", "1.21/4", 1024, 25566)), server_version_text);
    EXPECT_EQ(error_of(validate_server_config("a", "1.21.4", 1024, 0)), memory_and_port_text);
}

}  // namespace
}  // namespace ruvo::server
