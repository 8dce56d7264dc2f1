// The page's checks at the field in headless Chromium against the real core in a test home: what
// the player types wrong is refused beside the field before the core is asked, what the core refuses
// is said in words there, and nothing the page refused reached the disk.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/startup/running_launcher.hpp"
#include "core/http/endpoints.hpp"
#include "mods/mods_store.hpp"
#include "settings/instance_commands.hpp"
#include "settings/instances.hpp"
#include "settings/settings_commands.hpp"
#include "settings/settings_file.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace {

namespace fs = std::filesystem;

namespace frontend_fields_e2e {

const fs::path fields_frontend_dir = RUVO_FRONTEND_DIR;
const fs::path fields_screenshots = fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend";

std::string pack_meta(int format) {
    return nlohmann::json{{"pack", {{"pack_format", format}, {"description", "test"}}}}.dump();
}

void write_text(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace frontend_fields_e2e

class FrontendFieldsEndToEnd : public ::testing::Test {
protected:
    LauncherHome home;
    ScopedEndpoints offline{close_every_endpoint};
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};
    TempDir temp;
};

TEST_F(FrontendFieldsEndToEnd, EveryFieldRefusesWhatTheCoreWouldTakeOrAnswerInItsOwnWords) {
    using namespace frontend_fields_e2e;
    const fs::path resource_pack = info_zip(temp, "Faithful.zip", {{"pack.mcmeta", pack_meta(34)}});
    const fs::path shader_pack = info_zip(temp, "Sildurs.zip", {{"shaders/final.fsh", "void main() {}"}});
    const fs::path broken = temp.path() / "Broken.zip";
    write_text(broken, "this is no zip, only named so");
    const fs::path a_file = home.root() / "notes.txt";
    write_text(a_file, "a file, not a folder");

    RunningLauncher launcher;
    auto chosen = settings::load_settings(launcher.app());
    chosen.selected_version = "1.21.1";
    ASSERT_TRUE(settings::save_settings(launcher.app(), chosen));
    const auto before = settings::load_settings(launcher.app());
    const auto dirs_before = settings::get_game_instances(launcher.app());
    const fs::path game = settings::active_game_dir(&launcher.app());

    ScopedEnvSet scenario_env{{"RUVO_E2E_RESOURCE_PACK", resource_pack.c_str()},
                              {"RUVO_E2E_SHADER_PACK", shader_pack.c_str()},
                              {"RUVO_E2E_BROKEN", broken.c_str()},
                              {"RUVO_E2E_FILE", a_file.c_str()},
                              {"RUVO_E2E_GAME_DIR", dirs_before.instances.at(0).path.c_str()}};
    const auto run = run_tool({"node", (fields_frontend_dir / "e2e" / "fields.mjs").string(), launcher.address(),
                               fields_screenshots.string()},
                              fields_frontend_dir);
    ASSERT_EQ(run.exit_code, 0) << run.output;

    // The refused Java path and JVM arguments were never saved.
    const auto after = settings::load_settings(launcher.app());
    EXPECT_EQ(after.java_executable, before.java_executable);
    EXPECT_EQ(after.version_jvm_args, before.version_jvm_args);
    // No refused directory joined the list.
    EXPECT_EQ(settings::get_game_instances(launcher.app()).instances.size(), dirs_before.instances.size());
    // Only the packs that fit their folder were copied in.
    EXPECT_FALSE(fs::exists(game / "resourcepacks" / "Broken.zip"));
    EXPECT_FALSE(fs::exists(game / "shaderpacks" / "Faithful.zip"));
    EXPECT_TRUE(fs::exists(game / "shaderpacks" / "Sildurs.zip"));
    // The modpack named like a way out of its folder was never made; the one imported was.
    const auto modpacks = mods::list_modpacks(launcher.app());
    ASSERT_TRUE(modpacks) << modpacks.error();
    std::vector<std::string> names;
    for (const auto& pack : modpacks->modpacks) names.push_back(pack.name);
    EXPECT_NE(std::find(names.begin(), names.end(), "Tools"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "../../etc"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "Second"), names.end());
    // The launch caches were asked about and kept.
    EXPECT_TRUE(launcher.events("launch-caches:cleared").empty());
    for (const char* screen : {"fields-mods", "fields-settings", "fields-skins", "fields-shaders", "fields-maintenance"}) {
        EXPECT_TRUE(fs::exists(fields_screenshots / (std::string(screen) + ".png"))) << screen;
    }
}

}  // namespace
}  // namespace ruvo::test
