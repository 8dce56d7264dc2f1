// The records the page hands to the mod commands: each reading rule on the record readers, and
// the framed argument errors of the record-taking rows through ruvo-call, with no body run.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "mods/mod_file_records.hpp"
#include "modpack_calls.hpp"
#include "mods/modpack_records.hpp"
#include "mods/ruvoui_records.hpp"
#include "mods/shared_modpack_import.hpp"

namespace ruvo::mods {
namespace {

using Json = nlohmann::ordered_json;

// Malformed JSON throws out of the parse, so an error in the returned Result comes from the record
// reader and not from a typing slip in a test's text.
template <class T>
Result<T> read(std::string_view text) {
    return json::read_value<T>(Json::parse(text));
}

// One JSON text and a part of the error it must give.
struct RecordCase {
    std::string_view text;
    std::string_view fault;  // empty: the record reads
};

// A fault is looked for anywhere in the error text, so a case pins the telling word and not the
// full message. A text that reads although a fault was expected is reported by itself, since there
// is no error to search.
template <class T>
void expect_cases(std::initializer_list<RecordCase> cases) {
    for (const auto& c : cases) {
        auto value = read<T>(c.text);
        if (c.fault.empty()) {
            // The streamed part is evaluated only when the check fails, so error() is not called
            // on a value that was read.
            EXPECT_TRUE(value) << c.text << ": " << value.error();
        } else if (value) {
            ADD_FAILURE() << c.text << " was read";
        } else {
            EXPECT_NE(value.error().find(c.fault), std::string::npos) << c.text << ": " << value.error();
        }
    }
}

// Stops right after the size key, so a test completes the record with a number and a closing
// brace.
constexpr std::string_view spec_head = R"({"version":"2.0","filename":"r.jar","url":"https://x/r.jar","minecraft":"1.21","size":)";

// In a shared payload the overrides may be an array with any items or an object with string
// values; null and a number as a value are refused. performance_enabled has to be there.
TEST(ModRecordArgs, SharedPayloadOverridesAndUnsignedSizes) {
    expect_cases<SharedModpackPayload>({
        {R"({"base":"custom","performance_enabled":false,"mods":[],"dependency_overrides":[]})", ""},
        {R"({"base":"custom","performance_enabled":false,"mods":[],"dependency_overrides":[1,{"a":2},null]})", ""},
        {R"({"base":"custom","performance_enabled":false,"mods":[],"dependency_overrides":{"p":"v"}})", ""},
        {R"({"base":"custom","performance_enabled":false,"mods":[],"dependency_overrides":null})", "null"},
        {R"({"base":"custom","performance_enabled":false,"mods":[],"dependency_overrides":{"p":1}})", "integer"},
        {R"({"base":"custom","mods":[]})", "performance_enabled"},
    });
    // The Modpack record is stricter than the shared payload: even an empty array is refused as
    // its overrides.
    expect_cases<Modpack>({{R"({"id":"m","name":"M","base":"custom","dependency_overrides":[]})", "sequence"}});

    const std::string head(spec_head);
    // The bounds are those of an unsigned 64-bit number. 18446744073709551615 is the largest that
    // reads; one more no longer fits an integer, so the parser makes it a floating point number
    // and the error says so. 5.0 and 1e3 are refused although their values are whole, and null
    // reads as no size.
    const std::pair<std::string, std::string_view> sizes[] = {
        {"0", ""}, {"18446744073709551615", ""}, {"null", ""}, {"5.0", "floating point"}, {"1e3", "floating point"},
        {"-1", "integer"}, {"18446744073709551616", "floating point"},
    };
    for (const auto& [size, fault] : sizes) {
        auto spec = read<RuvoUiExternalSpec>(head + size + "}");
        EXPECT_EQ(spec.has_value(), fault.empty()) << size;
        // The error text is looked at only where a refusal was expected and came; a wrong outcome
        // has already been reported by the check above.
        if (!spec && !fault.empty()) {
            EXPECT_NE(spec.error().find(fault), std::string::npos) << size << ": " << spec.error();
        }
    }
}

// A record may also come as an array, its fields taken in a fixed order. Each of the eight
// elements has a value of its own, so two swapped positions would show.
TEST(ModRecordArgs, TheInterfaceModSpecByPosition) {
    auto full = read<RuvoUiExternalSpec>(R"(["2.0","2025-01-01T00:00:00Z","r.jar","https://x/r.jar",40,"ab","1.21","any loader"])");
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->version, "2.0");
    EXPECT_EQ(full->last_updated, "2025-01-01T00:00:00Z");
    EXPECT_EQ(full->filename, "r.jar");
    EXPECT_EQ(full->url, "https://x/r.jar");
    EXPECT_EQ(full->size, 40U);
    EXPECT_EQ(full->sha256, "ab");
    EXPECT_EQ(full->minecraft, "1.21");
    EXPECT_EQ(full->loader, "any loader");

    // The loader is last and may be left out, while the nulls keep the places of the optional
    // fields before minecraft.
    auto seven = read<RuvoUiExternalSpec>(R"(["2.0",null,"r.jar","https://x/r.jar",null,null,"1.21"])");
    ASSERT_TRUE(seven) << seven.error();
    EXPECT_EQ(seven->loader, std::nullopt);
    // Four and six elements both give 6, which is the index of minecraft, the first absent element
    // that must be there; size and sha256 before it are optional. The ModFileSpec below follows
    // suit: with the filename alone, the url at index 1 is what is missing.
    for (const std::string_view short_form : {R"(["2.0",null,"r.jar","u"])", R"(["2.0",null,"r.jar","u",1,"ab"])"}) {
        auto refused = read<RuvoUiExternalSpec>(short_form);
        ASSERT_FALSE(refused) << short_form;
        EXPECT_NE(refused.error().find("invalid length 6"), std::string::npos) << refused.error();
    }
    expect_cases<ModFileSpec>({{R"(["a.jar","https://x/a.jar"])", ""}, {R"(["a.jar"])", "invalid length 1"}});
}

class ModRecordCalls : public test_support::ModpackCallTest {};

// Each row has one bad record argument, and the error must name that argument and the command. The
// last two lines use the disk to show that no command got as far as its body.
TEST_F(ModRecordCalls, BadRecordArgumentsAreRefusedBeforeAnyBody) {
    // A well-formed entry, so that in the add_mods_to_modpack row the number after it is the only
    // fault, and one bad element refuses the whole list.
    const Json entry = Json::parse(R"({"slug":"a","title":"A","enabled":true})");
    const struct {
        std::string command;
        Json args;
        std::string error;  // the whole text, or its start
    } cases[] = {
        {"install_mod_files", {{"folder", "x"}, {"files", Json::parse(R"([{"filename":"a.jar"}])")}},
         "invalid args `files` for command `install_mod_files`: missing field `url`"},
        {"verify_mod_files", {{"folder", "x"}, {"files", Json::parse(R"([["a.jar"]])")}},
         "invalid args `files` for command `verify_mod_files`: "},
        {"ensure_ruvoui_external", {{"folder", "x"}},
         "invalid args `spec` for command `ensure_ruvoui_external`: command ensure_ruvoui_external missing required key spec"},
        {"ensure_ruvoui_external", {{"folder", "x"}, {"spec", Json::parse(std::string(spec_head) + "5.0}")}},
         "invalid args `spec` for command `ensure_ruvoui_external`: "},
        {"import_shared_modpack",
         {{"name", "n"}, {"modpack", Json::parse(R"({"base":"custom","performance_enabled":false,"mods":[],"dependency_overrides":null})")}},
         "invalid args `modpack` for command `import_shared_modpack`: "},
        {"get_modpack_folder", {{"mcVersion", "1.21"}, {"modpack", 3}}, "invalid args `modpack` for command `get_modpack_folder`: "},
        {"clear_modpack_cache", {{"mcVersion", "1.21"}, {"modpack", Json::object()}},
         "invalid args `modpack` for command `clear_modpack_cache`: "},
        {"add_mod_to_modpack", {{"modpackId", "p"}, {"modEntry", nullptr}}, "invalid args `modEntry` for command `add_mod_to_modpack`: "},
        {"add_mods_to_modpack", {{"modpackId", "p"}, {"modEntries", Json::array({entry, 1})}},
         "invalid args `modEntries` for command `add_mods_to_modpack`: "},
    };
    // One prefix check serves rows that give the whole text and rows that stop before the reader's
    // own wording.
    for (const auto& c : cases) {
        const std::string error = refused(c.command, c.args);
        EXPECT_TRUE(error.starts_with(c.error)) << c.command << ": " << error;
    }
    // Checked once after all the rows, so a body run by any of them that made the store file or
    // the folder is caught.
    EXPECT_FALSE(std::filesystem::exists(store_file())) << "no body loaded the store";
    EXPECT_FALSE(std::filesystem::exists(game_dir() / "cloud-mods"));
}

}  // namespace
}  // namespace ruvo::mods
