// The changes a load makes to an old record, and the rules a save applies to what the front
// end sends.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/settings_file.hpp"
#include "settings/settings_save.hpp"
#include "settings/slideshow.hpp"

namespace ruvo::settings {
namespace {

// Sets ram_gb to 4 before the change runs, so both sides of a comparison start from the same
// record and a case names just the fields it is about. A change that sets ram_gb itself wins,
// because it runs last.
Settings with(void (*change)(Settings&)) {
    Settings s;
    s.ram_gb = 4;
    change(s);
    return s;
}

// The default mode with the video switch in both states: loads and saves both set it from the mode.
void default_mode_video_off(Settings& s) {
    s.background_mode = "default";
    s.background_video_enabled = false;
}
// Differs from default_mode_video_off in the switch alone, so the two serve as the before and
// after of one case in both tables below.
void default_mode_video_on(Settings& s) {
    s.background_mode = "default";
    s.background_video_enabled = true;
}

// Builds a record from before, migrates it, and compares the whole record with one built from
// after. Comparing records instead of single fields also catches a migration that touches
// something the case does not mention.
TEST(SettingsMigration, BringsOldValuesUpToDate) {
    const struct {
        const char* name;
        void (*before)(Settings&);
        void (*after)(Settings&);
        // The expected return value of migrate_settings, which is true for revision 0 and false
        // for the cases that change something else, such as classic to color.
        bool revision_was_zero;
    } cases[] = {
        {"revision 0 without the preset",
         [](Settings& s) {
             // With revision 0 and both reactive fields absent, the expected side is an unchanged
             // fresh record. The migration therefore has to bring the revision, the id and the
             // text to the values a new Settings has.
             s.background_preset_revision = 0;
             s.background_reactive_id.reset();
             s.background_reactive_text.reset();
         },
         [](Settings&) {}, true},
        {"revision 0 keeps its own reactive id",
         [](Settings& s) {
             s.background_preset_revision = 0;
             // An id that is already set survives the step from revision 0. The absent text still
             // ends as in a fresh record, so the two fields are handled one by one.
             s.background_reactive_id = "waves";
             s.background_reactive_text.reset();
         },
         [](Settings& s) { s.background_reactive_id = "waves"; }, true},
        {"a later revision keeps an absent preset",
         [](Settings& s) {
             // Filling in the id is tied to revision 0. At revision 3 an absent id stays absent,
             // and the revision itself is not moved.
             s.background_preset_revision = 3;
             s.background_reactive_id.reset();
         },
         [](Settings& s) {
             s.background_preset_revision = 3;
             s.background_reactive_id.reset();
         },
         false},
        {"classic becomes color", [](Settings& s) { s.background_mode = "classic"; },
         [](Settings& s) { s.background_mode = "color"; }, false},
        {"Classic stays", [](Settings& s) { s.background_mode = "Classic"; },
         [](Settings& s) { s.background_mode = "Classic"; }, false},
        {"default.mp4 in capitals", [](Settings& s) { s.background_default_video = "Default.MP4"; },
         [](Settings& s) { s.background_default_video = "Galaxy.mp4"; }, false},
        {"default.mp4 with a space stays", [](Settings& s) { s.background_default_video = "default.mp4 "; },
         [](Settings& s) { s.background_default_video = "default.mp4 "; }, false},
        {"the video switch follows the default mode", default_mode_video_off, default_mode_video_on, false},
        {"and is off for any other mode",
         [](Settings& s) {
             s.background_mode = "custom";
             // The expected side sets the mode and leaves the switch at its default, so the true
             // given here has to be undone by the migration.
             s.background_video_enabled = true;
         },
         [](Settings& s) { s.background_mode = "custom"; }, false},
    };
    for (const auto& c : cases) {
        // A copy of its own per case, since migrate_settings changes the record it is given.
        Settings record = with(c.before);
        // This call does the migration as well as returning the flag, so it has to come before the
        // comparison of the records.
        EXPECT_EQ(migrate_settings(record), c.revision_was_zero) << c.name;
        EXPECT_EQ(record, with(c.after)) << c.name;
    }
}

// Sends each incoming record through settings_to_store against one stored record and a RAM maximum
// of 8. An empty stored function means the field ends at the value of a fresh record, which is
// also what the stored record holds there. For example " DARK " is trimmed and lowered to "dark",
// while "red" is no known icon and is not taken over.
TEST(SettingsSave, KeepsStoredValuesInTheirRangesAndForms) {
    const struct {
        const char* name;
        void (*incoming)(Settings&);
        void (*stored)(Settings&);
    } cases[] = {
        {"ram below 2", [](Settings& s) { s.ram_gb = 0; }, [](Settings& s) { s.ram_gb = 2; }},
        {"ram above the machine's maximum", [](Settings& s) { s.ram_gb = 64; }, [](Settings& s) { s.ram_gb = 8; }},
        {"glass Solid", [](Settings& s) { s.glass_style = "Solid"; }, [](Settings&) {}},
        {"glass liquid", [](Settings& s) { s.glass_style = "liquid"; }, [](Settings& s) { s.glass_style = "liquid"; }},
        {"colour in capitals", [](Settings& s) { s.solid_color = "#ABCDEF"; },
         [](Settings& s) { s.solid_color = "#abcdef"; }},
        {"three-digit colour", [](Settings& s) { s.solid_color = "#abc"; }, [](Settings&) {}},
        {"colour with a non-digit", [](Settings& s) { s.solid_color = "#12345g"; }, [](Settings&) {}},
        {"icon DARK", [](Settings& s) { s.app_icon = " DARK "; }, [](Settings& s) { s.app_icon = "dark"; }},
        {"icon red", [](Settings& s) { s.app_icon = "red"; }, [](Settings&) {}},
        {"shift too far", [](Settings& s) { s.background_accent_shift = -500; },
         [](Settings& s) { s.background_accent_shift = -100; }},
        {"override Black", [](Settings& s) { s.background_accent_override = "  Black "; },
         [](Settings& s) { s.background_accent_override = "#000000"; }},
        {"override #FFFFFF", [](Settings& s) { s.background_accent_override = "#FFFFFF"; },
         [](Settings& s) { s.background_accent_override = "#ffffff"; }},
        {"override red", [](Settings& s) { s.background_accent_override = "red"; }, [](Settings&) {}},
        {"language EN", [](Settings& s) { s.ruvoui_language = " EN "; }, [](Settings& s) { s.ruvoui_language = "en"; }},
        {"language fr", [](Settings& s) { s.ruvoui_language = "fr"; }, [](Settings&) {}},
        {"no version keeps the stored one", [](Settings& s) { s.selected_version.reset(); },
         [](Settings& s) { s.selected_version = "1.20.1"; }},
        {"a version replaces it", [](Settings& s) { s.selected_version = "1.21"; },
         [](Settings& s) { s.selected_version = "1.21"; }},
        {"an older revision keeps the stored one", [](Settings& s) { s.background_preset_revision = 0; },
         [](Settings& s) { s.background_preset_revision = 3; }},
        {"video switch from the mode", default_mode_video_off, default_mode_video_on},
        {"video switch off otherwise", [](Settings& s) { s.background_video_enabled = true; }, [](Settings&) {}},
    };
    // The stored record differs from a fresh one in the two fields a save may carry over from it:
    // the selected version and the preset revision.
    const Settings current = with([](Settings& s) {
        s.selected_version = "1.20.1";
        s.background_preset_revision = 3;
    });
    for (const auto& c : cases) {
        // The stored functions describe the field under test. The next two lines add what the
        // stored record contributes to every case, so the table need not repeat it.
        Settings expected = with(c.stored);
        // An incoming record without a version must not erase the stored one, so a case that names
        // no version expects 1.20.1. The case with 1.21 already has a value and skips this line.
        if (!expected.selected_version) expected.selected_version = "1.20.1";
        // The revision does not go backwards: an incoming 0 against a stored 3 gives 3. The 3u
        // keeps both arguments of std::max the same unsigned type, which its template needs.
        expected.background_preset_revision = std::max(expected.background_preset_revision, 3u);
        // The last argument is the upper limit for ram_gb, so 64 comes back as 8 and 0 is raised
        // to 2.
        EXPECT_EQ(settings_to_store(current, with(c.incoming), 8), expected) << c.name;
    }
}

TEST(SettingsSave, NeverTakesTheMaximumBelowTwo) {
    // With a maximum of 1 the lower bound of 2 wins, so 9 becomes 2 and not 1. The limit itself
    // has to be raised before clamping, because std::clamp has no defined result when its upper
    // bound lies below its lower one.
    EXPECT_EQ(settings_to_store({}, with([](Settings& s) { s.ram_gb = 9; }), 1).ram_gb, 2u);
}

TEST(SlideshowNormalisation, KeepsTenDistinctNamedGroups) {
    SlideshowGroupSet set{"g2", {}};
    // Makes g1 to g12, two more than are kept. The first ten stay in their order, so the last is
    // g10, and the active g2 is among the survivors.
    for (int i = 1; i <= 12; ++i) set.groups.push_back({"g" + std::to_string(i), "G", {}});
    normalize_slideshow_group_set(set);
    ASSERT_EQ(set.groups.size(), 10u);
    EXPECT_EQ(set.groups.back().id, "g10");
    EXPECT_EQ(set.active, "g2");
}

// Compares the whole set after normalising, so the order of the groups counts as well. The first
// of two equal ids is the one that stays: " a " is trimmed to "a" and kept, and the later "a"
// named D goes.
TEST(SlideshowNormalisation, TidiesIdsNamesItemsAndTheActiveChoice) {
    // In the blank name case the group with the empty id is dropped first, leaving a, b and c. The
    // nameless c is then the third kept group and becomes Custom3, although it came fourth in the
    // input.
    const struct {
        const char* name;
        // The long name has padding that is trimmed before the cut, so the spaces do not use up
        // any of the 24. The letter used takes two bytes in UTF-8, which makes a cut by bytes give
        // a shorter name and fail the case.
        SlideshowGroupSet before;
        // The active id is compared as it stands with the tidied group ids. An active " a" falls
        // back to "all" even though group a exists, while an active "a" matches a group that came
        // in as " a".
        SlideshowGroupSet after;
    } cases[] = {
        {"ids trimmed, blank and all and repeated ones dropped",
         {"all", {{" a ", "A", {}}, {"  ", "B", {}}, {"all", "C", {}}, {"a", "D", {}}, {"b", "E", {}}}},
         {"all", {{"a", "A", {}}, {"b", "E", {}}}}},
        {"a blank name counts kept groups",
         {"all", {{"a", "A", {}}, {"", "x", {}}, {"b", "B", {}}, {"c", " \t ", {}}}},
         {"all", {{"a", "A", {}}, {"b", "B", {}}, {"c", "Custom3", {}}}}},
        {"names cut to 24 characters",
         {"all", {{"a", " \u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4"
                        "\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4 ",
                   {}}}},
         {"all", {{"a", "\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4"
                        "\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4",
                   {}}}}},
        {"items trimmed, blank and repeated ones dropped",
         {"all", {{"a", "A", {" x ", "", "y", "x", "  "}}}},
         {"all", {{"a", "A", {"x", "y"}}}}},
        {"an unknown active id", {"zzz", {{"a", "A", {}}}}, {"all", {{"a", "A", {}}}}},
        {"an active id with padding", {" a", {{"a", "A", {}}}}, {"all", {{"a", "A", {}}}}},
        {"an empty active id", {"", {}}, {"all", {}}},
        {"a known active id", {"a", {{" a", "A", {}}}}, {"a", {{"a", "A", {}}}}},
    };
    for (const auto& c : cases) {
        // The table is const and the normalisation works in place, so each case runs on a copy.
        SlideshowGroupSet set = c.before;
        normalize_slideshow_group_set(set);
        EXPECT_EQ(set, c.after) << c.name;
    }
}

}  // namespace
}  // namespace ruvo::settings
