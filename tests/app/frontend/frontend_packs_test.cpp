// The Resource packs, Shaders and Datapacks screens in headless Chromium against the real core in
// a test home: packs made with zip in the game folder, downloads from loopback fakes reached
// through the endpoints record, and what the page did checked on disk afterwards.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <initializer_list>
#include <optional>
#include <algorithm>
#include <vector>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/startup/running_launcher.hpp"
#include "commands/body_lookup.hpp"
#include "core/folders.hpp"
#include "core/http/endpoints.hpp"
#include "settings/instances.hpp"
#include "support/fake_http_server.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace {

namespace fs = std::filesystem;

namespace frontend_packs_e2e {

// Both the folder that holds the scenarios and the working directory node is started in, so
// relative paths in a script resolve against the frontend folder.
const fs::path pack_frontend_dir = RUVO_FRONTEND_DIR;
// Passed to each scenario as its last argument; the tests look for the PNGs here after the run.
const fs::path pack_screenshots = fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend";

// Blocks until node exits and hands back the exit code and output unjudged, so the calling test
// can assert on its own thread and print the output on failure. A test that must act while the
// page is open runs this through std::async.
ToolRun run_pack_scenario(const std::string& scenario, const std::string& address) {
    return run_tool({"node", (pack_frontend_dir / "e2e" / scenario).string(), address, pack_screenshots.string()}, pack_frontend_dir);
}

// The screens need these commands answered by the core; until their bodies are built, the
// scenario has nothing to drive.
std::string missing_command(std::initializer_list<std::string_view> names) {
    // Returns the first name with no body, in the order the caller listed them, and an empty
    // string when all are bound. The tests call it before they build anything, so a skip costs no
    // launcher start.
    for (const auto name : names) {
        if (!commands::has_bound_body(name)) return std::string(name);
    }
    return {};
}

// Reads in binary and whole. A file that can't be opened gives an empty string instead of an
// error, so a missing file shows up as a failed comparison with the expected bytes.
std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ImageMagick's xc: source fills the whole canvas with one colour, and the PNG32: prefix forces
// RGBA output whatever the colour. The image stays in the temp folder under `name`; callers use
// the returned bytes as the content of a pack entry.
std::string png(const TempDir& temp, std::string_view name, std::string_view size, std::string_view colour) {
    const fs::path path = temp.path() / name;
    run_tool_ok({"convert", "-size", std::string(size), "xc:" + std::string(colour), "PNG32:" + path.string()});
    return file_bytes(path);
}

// The nested pairs become objects: mcmeta(6, "Old") gives {"pack": {"description": "Old",
// "pack_format": 6}}, indented by two spaces.
std::string mcmeta(int format, std::string_view description) {
    return nlohmann::json{{"pack", {{"pack_format", format}, {"description", description}}}}.dump(2);
}

// The checksum tools print the hash, spaces and then the file name, so the text before the first
// space is the hex digest alone.
std::string digest(std::string_view tool, const fs::path& file) {
    const auto out = run_tool_ok({std::string(tool), file.string()});
    return out.substr(0, out.find(' '));
}

// Waits for a file the scenario writes; gives up when the scenario ended without it.
bool await_file(const fs::path& path, const std::future<ToolRun>& scenario) {
    // A steady clock keeps the 90 second limit unaffected by changes of the system time.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!fs::exists(path)) {
        // The wait doubles as the 20 ms pause between polls. Once the scenario has ended, the file
        // is looked up one last time, because it may have been written after the loop's check and
        // just before the exit. The future has to come from std::launch::async: a deferred one
        // never reports ready.
        if (scenario.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready) return fs::exists(path);
        if (std::chrono::steady_clock::now() > give_up) return false;
    }
    return true;
}

// Creates missing parents too, and keeps the file's name. No overwrite option is given, so a file
// already there under that name makes the copy throw.
void copy_into(const fs::path& file, const fs::path& folder) {
    fs::create_directories(folder);
    fs::copy_file(file, folder / file.filename());
}

}  // namespace frontend_packs_e2e

// Each test gets a fresh home, closed endpoints and an empty temp folder. The launcher is left to
// the test bodies, which start it after their fakes and environment are in place; as a local it is
// also destroyed before these members, while the home still exists.
class FrontendPacksEndToEnd : public ::testing::Test {
protected:
    LauncherHome home;
    // Closed first, for every test; a test that needs a host applies its own fake in a later
    // ScopedEndpoints.
    ScopedEndpoints offline{close_every_endpoint};
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};
    TempDir temp;
};

// The scenario runs on a second thread while this one plays the core's part, emitting two progress
// events at moments the page signals through files. After the page has closed, the game's options
// and the stored sets are read from disk.
TEST_F(FrontendPacksEndToEnd, TheResourcePacksScreenListsEnablesOrdersFollowsConversionsAndKeepsSets) {
    using namespace frontend_packs_e2e;
    if (const auto missing = missing_command({"list_resource_packs", "set_resource_pack_enabled", "create_resource_pack_set",
                                              "clone_resource_pack_set", "delete_resource_pack_set",
                                              "set_active_resource_pack_set", "remove_resource_pack_from_set"});
        !missing.empty()) {
        GTEST_SKIP() << missing << " has no body yet";
    }
    const std::string cover = png(temp, "cover.png", "16x16", "#3080ff");
    // The description starts with a § formatting code, and the same image serves as pack icon and
    // as a texture.
    const fs::path faithful = info_zip(temp, "Faithful.zip", {{"pack.mcmeta", mcmeta(34, "§aFaithful textures")},
                                                               {"pack.png", cover},
                                                               {"assets/minecraft/textures/block/stone.png", cover}});
    // Declares format 6 where the other two packs declare 34; it is the pack the conversion events
    // name.
    const fs::path old_pack = info_zip(temp, "Old Pack.zip", {{"pack.mcmeta", mcmeta(6, "Old")}});
    // Left as a plain folder, so its name carries no .zip in the options and sets checked below.
    const fs::path folder_pack = stage_files(temp, "Folder Pack", {{"pack.mcmeta", mcmeta(34, "A folder")}});
    const fs::path events = home.root() / "events";
    fs::create_directories(events);
    // Set before the launcher and node start. The events folder is where the scenario drops the
    // files `ready` and `next`.
    ScopedEnvSet scenario_env{{"RUVO_E2E_VERSION", "1.21.1"}, {"RUVO_E2E_EVENTS", events.c_str()}};

    RunningLauncher launcher;
    // Asked of the running app, so the packs can only be copied in after the launcher is up; they
    // are in place before the page opens and lists them.
    const fs::path game = settings::active_game_dir(&launcher.app());
    const fs::path packs = game / "resourcepacks";
    copy_into(faithful, packs);
    copy_into(old_pack, packs);
    fs::copy(folder_pack, packs / "Folder Pack", fs::copy_options::recursive);

    const std::string address = launcher.address();
    // The address is fetched beforehand and outlives the future. If an assertion below returns
    // early, the future's destructor still waits for node to end, so the launcher isn't torn down
    // under an open page.
    auto scenario = std::async(std::launch::async, [&] { return run_pack_scenario("resourcepacks.mjs", address); });
    // The core's own event delivery carries a conversion's progress to the page.
    if (await_file(events / "ready", scenario)) {
        // Nothing is emitted before the scenario has written `ready`. If that file never comes,
        // both events are skipped and the scenario's exit code has to tell why.
        ASSERT_TRUE(launcher.app().emit("resource-pack-progress", R"({"message":"Converting…","packName":"Old Pack.zip"})"));
        if (await_file(events / "next", scenario)) {
            // Held back until the scenario writes `next`, which gives it time to look at the page
            // between the two messages.
            ASSERT_TRUE(launcher.app().emit("resource-pack-progress",
                                            R"({"message":"ResourcePackConverter timed out.","packName":"Old Pack.zip"})"));
        }
    }
    // Collected before any file is read, so the checks below see the final state.
    const auto run = scenario.get();
    ASSERT_EQ(run.exit_code, 0) << run.output;

    // Enabled in the game's options, the one put on top last.
    const std::string options = file_bytes(game / "options.txt");
    // Packs from the folder carry the file/ prefix and vanilla comes first. Matching up to the
    // closing bracket also proves that nothing follows Faithful.zip and that Old Pack.zip isn't
    // enabled.
    EXPECT_NE(options.find(R"(resourcePacks:["vanilla","file/Folder Pack","file/Faithful.zip"])"), std::string::npos) << options;

    // PvP is gone; the copy of the full folder is active and lacks the pack taken out of it.
    const auto sets = nlohmann::json::parse(file_bytes(core::launcher_hidden_dir(game) / "resource-pack-sets.json"));
    // Asserted, since the lines below index the first set.
    ASSERT_EQ(sets["sets"].size(), 1u) << sets.dump();
    EXPECT_EQ(sets["sets"][0]["name"], "All installed copy");
    // Two plain strings in braces make a JSON array. Of the three installed packs, Old Pack.zip is
    // the one absent.
    EXPECT_EQ(sets["sets"][0]["packs"], (nlohmann::json{"Faithful.zip", "Folder Pack"}));
    // The id isn't known to the test, so the two places that hold it are compared with each other.
    EXPECT_EQ(sets["activeId"], sets["sets"][0]["id"]) << sets.dump();
    // Sets change no pack's switch.
    EXPECT_EQ(file_bytes(game / "options.txt"), options);

    for (const char* screen : {"resource-packs", "resource-packs-converting", "resource-packs-sets"}) {
        EXPECT_TRUE(fs::exists(pack_screenshots / (std::string(screen) + ".png"))) << screen;
    }
}

// Only Faithful.zip is installed beforehand. The other three packs wait outside the game folder
// and must arrive by drop, import and download; each is then compared byte for byte with its
// source.
TEST_F(FrontendPacksEndToEnd, TheResourcePacksScreenTakesDroppedImportedAndDownloadedPacksAndExports) {
    using namespace frontend_packs_e2e;
    if (const auto missing = missing_command({"list_resource_packs", "create_resource_pack_set", "set_active_resource_pack_set",
                                              "import_resource_packs", "import_resource_pack_bytes",
                                              "download_resource_pack", "export_resource_pack"});
        !missing.empty()) {
        GTEST_SKIP() << missing << " has no body yet";
    }
    const fs::path faithful = info_zip(temp, "Faithful.zip", {{"pack.mcmeta", mcmeta(34, "Faithful")}});
    const fs::path dropped = info_zip(temp, "Dropped.zip", {{"pack.mcmeta", mcmeta(34, "Dropped")}});
    const fs::path imported = info_zip(temp, "Imported.zip", {{"pack.mcmeta", mcmeta(34, "Imported")}});
    const fs::path served = info_zip(temp, "served.zip", {{"pack.mcmeta", mcmeta(34, "Downloaded")}});

    FakeHttpServer cdn({.https = true, .hosts = {"cdn.modrinth.com"}});
    // The space stays encoded in the route and in the recorded request, while the saved file is
    // expected under the decoded name, Downloaded Pack.zip.
    const std::string download_path = "/data/AANobbMI/versions/1.0/Downloaded%20Pack.zip";
    cdn.route("GET", download_path, {.body = file_bytes(served)});
    // Declared after the fake server, so it is undone before the server goes away.
    ScopedEndpoints cdn_endpoint([&](core::http::Endpoints& record) { cdn.apply_to(record); });

    const fs::path exported = temp.path() / "exports" / "Faithful-export.zip";
    // Only the parent folder is made here; the zip itself exists later only if the export wrote
    // it.
    fs::create_directories(exported.parent_path());
    const std::string link = cdn.url(download_path);
    ScopedEnvSet scenario_env{{"RUVO_E2E_VERSION", "1.21.1"},
                              {"RUVO_E2E_DROP", dropped.c_str()},
                              {"RUVO_E2E_IMPORT", imported.c_str()},
                              {"RUVO_E2E_LINK", link.c_str()},
                              {"RUVO_E2E_EXPORT", exported.c_str()}};

    RunningLauncher launcher;
    const fs::path game = settings::active_game_dir(&launcher.app());
    const fs::path packs = game / "resourcepacks";
    copy_into(faithful, packs);

    const auto run = run_pack_scenario("resourcepacks-files.mjs", launcher.address());
    ASSERT_EQ(run.exit_code, 0) << run.output;

    EXPECT_EQ(file_bytes(packs / "Dropped.zip"), file_bytes(dropped));
    EXPECT_EQ(file_bytes(packs / "Imported.zip"), file_bytes(imported));
    EXPECT_EQ(file_bytes(packs / "Downloaded Pack.zip"), file_bytes(served));
    // Exactly one request: neither a repeated fetch nor a pack that came from elsewhere would
    // pass.
    EXPECT_EQ(std::ranges::count(cdn.requests(), download_path, &RecordedRequest::path), 1);
    // Only the pack dropped while PvP was active joined it.
    const auto sets = nlohmann::json::parse(file_bytes(core::launcher_hidden_dir(game) / "resource-pack-sets.json"));
    ASSERT_EQ(sets["sets"].size(), 1u) << sets.dump();
    // Braces around a single string build an array of one element, not a string.
    EXPECT_EQ(sets["sets"][0]["packs"], (nlohmann::json{"Dropped.zip"}));
    // A zip pack exports byte for byte.
    EXPECT_EQ(file_bytes(exported), file_bytes(faithful));
    EXPECT_TRUE(fs::exists(pack_screenshots / "resource-packs-files.png"));
}

// Starts with one folder pack and two zips. The folder pack is the one chosen and exported,
// Sildurs.zip the one deleted, and three more packs come in by drop, import and download.
TEST_F(FrontendPacksEndToEnd, TheShadersScreenChoosesImportsDownloadsExportsAndDeletesPacks) {
    using namespace frontend_packs_e2e;
    if (const auto missing = missing_command({"list_shader_packs", "set_active_shader", "clear_active_shader",
                                              "delete_shader_pack", "download_shader_pack", "import_shader_packs",
                                              "import_shader_pack_bytes", "export_shader_pack"});
        !missing.empty()) {
        GTEST_SKIP() << missing << " has no body yet";
    }
    const std::string wide = png(temp, "wide.png", "200x100", "#c04040");
    // The trailing slash in `empty/` stands for a folder without files, which the export check at
    // the end needs.
    const fs::path bsl = stage_files(temp, "BSL_v8.2", {{"pack.png", wide}, {"shaders/final.fsh", "void main() {}\n"}, {"empty/", ""}});
    const fs::path complementary = info_zip(temp, "Complementary.zip", {{"shaders/composite.fsh", "void main() {}\n"}});
    const fs::path sildurs = info_zip(temp, "Sildurs.zip", {{"shaders/gbuffers.vsh", "void main() {}\n"}});
    const fs::path dropped = info_zip(temp, "Dropped Shader.zip", {{"shaders/a.fsh", "a"}});
    const fs::path imported = info_zip(temp, "Imported Shader.zip", {{"shaders/b.fsh", "b"}});
    const fs::path served = info_zip(temp, "served.zip", {{"shaders/c.fsh", "c"}});

    FakeHttpServer cdn({.https = true, .hosts = {"cdn.modrinth.com"}});
    const std::string download_path = "/data/shader/versions/2/Downloaded%20Shader.zip";
    cdn.route("GET", download_path, {.body = file_bytes(served)});
    ScopedEndpoints cdn_endpoint([&](core::http::Endpoints& record) { cdn.apply_to(record); });

    const fs::path exported = temp.path() / "exports" / "BSL.zip";
    fs::create_directories(exported.parent_path());
    const std::string link = cdn.url(download_path);
    ScopedEnvSet scenario_env{{"RUVO_E2E_DROP", dropped.c_str()},
                              {"RUVO_E2E_IMPORT", imported.c_str()},
                              {"RUVO_E2E_LINK", link.c_str()},
                              {"RUVO_E2E_EXPORT", exported.c_str()}};

    RunningLauncher launcher;
    const fs::path game = settings::active_game_dir(&launcher.app());
    const fs::path shaderpacks = game / "shaderpacks";
    fs::create_directories(shaderpacks);
    // Without the recursive option only the files directly inside the pack would be copied, and
    // shaders/final.fsh would be missing from the export.
    fs::copy(bsl, shaderpacks / "BSL_v8.2", fs::copy_options::recursive);
    copy_into(complementary, shaderpacks);
    copy_into(sildurs, shaderpacks);

    const auto run = run_pack_scenario("shaders.mjs", launcher.address());
    ASSERT_EQ(run.exit_code, 0) << run.output;

    // The choice is in the launcher's record and in the loader's settings.
    EXPECT_EQ(file_bytes(core::launcher_hidden_dir(game) / "active-shader.txt"), "BSL_v8.2");
    // The launcher's record is compared whole, so it may hold no trailing newline; the loader's
    // settings may hold other lines, so only the entry is searched for.
    EXPECT_NE(file_bytes(game / "optionsshaders.txt").find("shaderPack=BSL_v8.2"), std::string::npos);

    // It was copied in before the run, so its absence means the scenario deleted it.
    EXPECT_FALSE(fs::exists(shaderpacks / "Sildurs.zip"));
    EXPECT_EQ(file_bytes(shaderpacks / "Dropped Shader.zip"), file_bytes(dropped));
    EXPECT_EQ(file_bytes(shaderpacks / "Imported Shader.zip"), file_bytes(imported));
    EXPECT_EQ(file_bytes(shaderpacks / "Downloaded Shader.zip"), file_bytes(served));

    // The folder pack's files at the archive's root, nothing for its empty folder.
    EXPECT_EQ(run_tool({"unzip", "-tq", exported.string()}).exit_code, 0);
    // One entry name per line, with no header or totals.
    auto names = run_tool_ok({"zipinfo", "-1", exported.string()});
    std::vector<std::string> entries;
    // Takes the text up to each newline and stops when none is left. For
    // "pack.png\nshaders/final.fsh\n" the first pass has at 0 and end 8, the second at 9 and end
    // 26, and the search from 27 finds nothing. `end` gets its value in the condition, before the
    // body uses it.
    for (std::size_t at = 0, end; (end = names.find('\n', at)) != std::string::npos; at = end + 1) {
        entries.push_back(names.substr(at, end - at));
    }
    // The order of entries in the archive is no part of the check.
    std::ranges::sort(entries);
    // The exact list rules out a leading BSL_v8.2/ folder and any entry for a directory.
    EXPECT_EQ(entries, (std::vector<std::string>{"pack.png", "shaders/final.fsh"}));

    for (const char* screen : {"shaders", "shaders-added"}) {
        EXPECT_TRUE(fs::exists(pack_screenshots / (std::string(screen) + ".png"))) << screen;
    }
}

namespace frontend_packs_e2e {

// Modrinth's API and file host and one CurseForge file host, on port 443 as the provider client
// demands.
struct DatapackWorld {
    DatapackWorld() {
        // Filled in the constructor body, when the three fakes already exist and can give their
        // origins.
        endpoints.emplace([this](core::http::Endpoints& e) {
            for (const auto* fake : {&api, &cdn, &forge}) fake->apply_to(e);
            e.modrinth_api = api.origin();
            e.modrinth_cdn = cdn.origin();
            e.curseforge_edge_files = forge.origin();
        });
    }

    // A version of `project` whose one file is `archive`, served by the file host fake; the API
    // answers it by its id too.
    nlohmann::json version(std::string_view project, std::string_view id, std::string_view number, const fs::path& archive) {
        // The project names both the folder and the file: version("abc", "v2", ...) is served at
        // /data/abc/versions/v2/abc.zip.
        const std::string path = fmt::format("/data/{}/versions/{}/{}.zip", project, id, project);
        cdn.route("GET", path, {.body = file_bytes(archive)});
        // Size and hashes are taken from the real archive, so a client that verifies its download
        // against this record finds them matching.
        const nlohmann::json file{{"url", cdn.url(path)},
                                  {"size", fs::file_size(archive)},
                                  {"primary", true},
                                  {"hashes", {{"sha1", digest("sha1sum", archive)}, {"sha512", digest("sha512sum", archive)}}}};
        // The inner braces make loaders, game_versions and files arrays of one element each.
        const nlohmann::json record{{"id", id},           {"project_id", project},         {"version_number", number},
                                    {"loaders", {"datapack"}}, {"game_versions", {"1.21.4"}}, {"files", {file}}};
        // Registers the bare record under its id. The caller gets the same record back and wraps
        // it in an array for the project's version list.
        api.route("GET", fmt::format("/v2/version/{}", id), {.body = record.dump()});
        return record;
    }

    FakeHttpServer api{{.https = true, .hosts = {"api.modrinth.com"}, .default_port = true}};
    FakeHttpServer cdn{{.https = true, .hosts = {"cdn.modrinth.com"}, .default_port = true}};
    FakeHttpServer forge{{.https = true, .hosts = {"edge.forgecdn.net"}, .default_port = true}};
    // The last member, so it is destroyed first and the endpoints stop pointing at the fakes
    // before those shut down.
    std::optional<ScopedEndpoints> endpoints;
};

// Sorted because a directory iterator promises no order. Doesn't descend into subfolders, and
// throws when the folder is missing.
std::vector<std::string> folder_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

}  // namespace frontend_packs_e2e

// New World starts with an outdated pack and one of the player's own; the scenario updates the
// first, removes the second and installs one pack from each provider. Old World is there to show
// that nothing spills into another save.
TEST_F(FrontendPacksEndToEnd, TheDatapacksScreenUpdatesSearchesInstallsFromBothProvidersAndRemoves) {
    using namespace frontend_packs_e2e;
    if (const auto missing = missing_command({"client_worlds", "client_datapack_remove", "client_datapack_search",
                                              "client_datapack_install", "client_datapack_install_cf",
                                              "client_datapack_updates"});
        !missing.empty()) {
        GTEST_SKIP() << missing << " has no body yet";
    }
    // Shared by the three archives; the file under data/ is what makes their bytes and hashes
    // differ.
    const std::string datapack_meta = R"({"pack":{"pack_format":61,"description":"x"}})";
    const fs::path abc_v2 = info_zip(temp, "abc-v2.zip", {{"pack.mcmeta", datapack_meta}, {"data/abc/v2.txt", "2"}});
    const fs::path trees = info_zip(temp, "trees.zip", {{"pack.mcmeta", datapack_meta}, {"data/trees/t.txt", "t"}});
    const fs::path cf_file = info_zip(temp, "cf.zip", {{"pack.mcmeta", datapack_meta}, {"data/cf/c.txt", "c"}});

    DatapackWorld world;
    // The call to version() also registers the file and the by-id route, so listing the version is
    // enough to make it downloadable. Only v2 is listed, which makes the installed ruvo-abc-v1.zip
    // out of date.
    world.api.route("GET", "/v2/project/abc/version",
                    {.body = nlohmann::json::array({world.version("abc", "v2", "2.0", abc_v2)}).dump()});
    world.api.route("GET", "/v2/project/trees/version",
                    {.body = nlohmann::json::array({world.version("trees", "t1", "1.0", trees)}).dump()});
    // `hits` is an array holding one object, whose project_id leads to the trees version list
    // registered above.
    const nlohmann::json search{
        {"hits", {{{"project_id", "trees"}, {"slug", "better-trees"}, {"title", "Better Trees"}, {"description", "Taller trees."},
                   {"downloads", 1234}}}},
        {"offset", 0},
        {"limit", 20},
        {"total_hits", 1}};
    world.api.route("GET", "/v2/search", {.body = search.dump()});
    const std::string cf_path = "/files/4567/200/cf.zip";
    world.forge.route("GET", cf_path, {.body = file_bytes(cf_file)});
    // Routes are set per method, so a client that asks for the headers before it downloads gets an
    // answer too.
    world.forge.route("HEAD", cf_path, {.status = 200});
    const std::string cf_url = world.forge.url(cf_path);
    const std::string cf_sha1 = digest("sha1sum", cf_file);
    // Only CurseForge's file host is faked, not its API, so the scenario is told the file's
    // address and SHA-1 through the environment.
    ScopedEnvSet scenario_env{{"RUVO_E2E_VERSION", "1.21.4"}, {"RUVO_E2E_CF_URL", cf_url.c_str()}, {"RUVO_E2E_CF_SHA1", cf_sha1.c_str()}};

    RunningLauncher launcher;
    const fs::path saves = settings::active_game_dir(&launcher.app()) / "saves";
    const FileList old_files{{"level.dat", "old"}};
    // The two packs hold placeholder text, not real archives. The v1 file name follows the
    // ruvo-project-version pattern that the expected names below share.
    const FileList new_files{{"level.dat", "new"}, {"datapacks/MyOwn.zip", "PK own"}, {"datapacks/ruvo-abc-v1.zip", "PK v1"}};
    // fs::copy creates the world's own folder but not missing parents, so saves has to exist
    // first.
    fs::create_directories(saves);
    fs::copy(stage_files(temp, "Old World", old_files), saves / "Old World", fs::copy_options::recursive);
    fs::copy(stage_files(temp, "New World", new_files), saves / "New World", fs::copy_options::recursive);
    // One reading serves both worlds. The times are set after the copies, which would otherwise
    // leave both level.dat files looking freshly written; now New World is the more recent by 47
    // hours.
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(saves / "Old World" / "level.dat", now - std::chrono::hours(48));
    fs::last_write_time(saves / "New World" / "level.dat", now - std::chrono::hours(1));

    const auto run = run_pack_scenario("datapacks.mjs", launcher.address());
    ASSERT_EQ(run.exit_code, 0) << run.output;

    // The full list shows additions and removals at once: v1 has given way to v2, MyOwn.zip is
    // gone, and one pack from each provider has arrived.
    EXPECT_EQ(folder_names(saves / "New World" / "datapacks"),
              (std::vector<std::string>{"ruvo-abc-v2.zip", "ruvo-cf12-200.zip", "ruvo-trees-t1.zip"}));
    EXPECT_EQ(file_bytes(saves / "New World" / "datapacks" / "ruvo-abc-v2.zip"), file_bytes(abc_v2));
    EXPECT_EQ(file_bytes(saves / "New World" / "datapacks" / "ruvo-cf12-200.zip"), file_bytes(cf_file));
    // The world was created without a datapacks folder, so even an empty one would mean it had
    // been touched.
    EXPECT_FALSE(fs::exists(saves / "Old World" / "datapacks"));

    // The search went out with the version's facet.
    const auto requests = world.api.requests();
    // Matches on the path without its query and finds the first search sent. `requests` is a
    // local, so the iterator stays valid for the checks on it.
    const auto searched = std::ranges::find(requests, "/v2/search", &RecordedRequest::path);
    ASSERT_NE(searched, requests.end());
    // The target keeps the query as sent, still encoded: %3A is the colon of versions:1.21.4.
    EXPECT_NE(searched->target.find("versions%3A1.21.4"), std::string::npos) << searched->target;
    EXPECT_NE(searched->target.find("query=trees"), std::string::npos) << searched->target;

    for (const char* screen : {"datapacks", "datapacks-installed"}) {
        EXPECT_TRUE(fs::exists(pack_screenshots / (std::string(screen) + ".png"))) << screen;
    }
}

}  // namespace
}  // namespace ruvo::test
