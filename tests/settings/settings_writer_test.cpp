// The three writers of the record: keys in table order, optional keys left out rather than
// written as null, the file pretty without a final line break, the answer compact.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "settings/settings.hpp"
#include "settings_env.hpp"

namespace ruvo::settings {
namespace {

using nlohmann::ordered_json;

// Fixes the RAM figure, so the golden text and the comparisons below rest on a known number.
Settings record_default_with_ram(std::uint32_t ram_gb) {
    Settings s;
    s.ram_gb = ram_gb;
    return s;
}

// Every kind of key holding a value.
Settings full_record() {
    Settings s;
    s.glass_style = "liquid";
    s.solid_color = "#112233";
    s.solid_follow_accent = true;
    s.ram_gb = 6;
    s.selected_version = "1.21.4";
    s.minimize_on_launch = true;
    s.app_icon = "dark";
    s.background_video_enabled = true;
    s.background_mode = "default";
    s.background_custom_path = "/home/player/Videos/clip.mp4";
    s.background_custom_type = "video";
    s.background_color = "#202020";
    s.background_custom_accent = "#abcdef";
    // A negative number, so the sign has to survive both writing and reading.
    s.background_accent_shift = -12;
    s.background_accent_override = "#ffffff";
    s.background_default_video = "Galaxy.mp4";
    s.background_default_accent = "#334455";
    // Holds a character outside ASCII and double quotes, so the golden files also pin down how
    // text is escaped.
    s.background_reactive_text = "RUVO \u2603 \"snow\"";
    s.background_reactive_options = {{"speed", 1.5}};
    s.background_slideshow_enabled = false;
    // Only the custom set is given a value. The other sets keep their defaults beside it.
    s.background_slideshow_groups.custom_set = {"g1", {{"g1", "Favourites", {"a.mp4", "b.png"}}}};
    s.unfocus_video_when_window_unfocused = true;
    s.notify_friend_activity = false;
    s.last_seen_app_version = "0.19.3";
    s.java_executable = "/usr/lib/jvm/java-21/bin/java";
    s.java_major_version = 21;
    s.version_jvm_args = {{"1.21.4", "-Xss4m"}};
    s.ruvoui_language = "en";
    return s;
}

// Compares bytes for the file text and the answer, so a change of key order, spacing or escaping
// fails here even if the JSON means the same.
TEST(SettingsWriter, MatchesTheGoldenFiles) {
    EXPECT_EQ(settings_file_text(record_default_with_ram(4)), fixture::golden("settings-default.json"));
    EXPECT_EQ(settings_file_text(full_record()), fixture::golden("settings-full.json"));
    EXPECT_EQ(serialize_settings(full_record()), fixture::golden("settings-full-answer.json"));
    // ordered_json keeps its keys in insertion order and compares them in that order, so this also
    // checks the order of the keys in the value.
    EXPECT_EQ(settings_to_json_value(full_record()), ordered_json::parse(fixture::golden("settings-full.json")));
}

// Takes both ways back, through text and through a JSON value, for a nearly empty record and a
// full one. A field that is written but not read, or the reverse, shows up as a difference.
TEST(SettingsWriter, WhatItWritesReadsBackUnchanged) {
    for (const Settings& s : {record_default_with_ram(4), full_record()}) {
        // value() throws when the read failed, which fails the test instead of comparing nothing.
        EXPECT_EQ(read_settings(settings_file_text(s)).value(), s);
        EXPECT_EQ(settings_from_json_value(settings_to_json_value(s)).value(), s);
    }
}

TEST(SettingsWriter, LeavesAbsentKeysOutAndWritesZeroes) {
    Settings s = record_default_with_ram(4);
    // Zero is a value and is written as 0. Only an optional without a value loses its key, as the
    // version on the next line does.
    s.java_major_version = 0;
    s.selected_version.reset();
    const auto value = settings_to_json_value(s);
    EXPECT_EQ(value.at("java_major_version"), 0);
    EXPECT_FALSE(value.contains("selected_version"));
    EXPECT_EQ(value.at("background_accent_shift"), 0);
    // Pins the number of keys for this record. A new key that is written by default changes the
    // count and has to be added here.
    EXPECT_EQ(value.size(), 28u);
}

TEST(SettingsWriter, LeavesDefaultGroupsOutEvenWithEmptyActives) {
    Settings s = record_default_with_ram(4);
    // An empty active id counts the same as "all" when there are no groups, so all three sets are
    // at their default and the key is left out.
    s.background_slideshow_groups = {{"", {}}, {"all", {}}, {"", {}}};
    const std::string text = serialize_settings(s);
    EXPECT_EQ(text.find("background_slideshow_groups"), std::string::npos);
    // The missing key reads back as the default groups, so the empty active ids are not preserved.
    EXPECT_EQ(read_settings(text)->background_slideshow_groups, default_slideshow_groups());

    // One departure is enough to keep the key: an active id "x" without any groups, or a single
    // group under "all". Both must come back exactly as they were.
    for (const SlideshowGroups& kept :
         {SlideshowGroups{{"x", {}}, {}, {}}, SlideshowGroups{{}, {"all", {{"a", "", {}}}}, {}}}) {
        s.background_slideshow_groups = kept;
        EXPECT_EQ(read_settings(serialize_settings(s))->background_slideshow_groups, kept);
    }
}

TEST(SettingsWriter, DropsUnknownAndMiscasedKeys) {
    // Keys are matched by exact case. Glass_Style is therefore as unknown as extra, its "solid" is
    // ignored, and the written record shows the default "frosted".
    auto read = read_settings(R"({"ram_gb":4,"Glass_Style":"solid","extra":{"a":[1]}})");
    ASSERT_TRUE(read);
    const std::string written = serialize_settings(*read);
    EXPECT_EQ(written.find("Glass_Style"), std::string::npos);
    EXPECT_EQ(written.find("extra"), std::string::npos);
    EXPECT_NE(written.find(R"("glass_style":"frosted")"), std::string::npos);
}

}  // namespace
}  // namespace ruvo::settings
