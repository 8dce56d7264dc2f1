// The launcher's own page in headless Chromium: the real start-up on the headless shell in a test
// home, driven by the scenarios under frontend/e2e (Playwright). Each keeps a screenshot of every
// screen in test-output/frontend, and holds the page's policy against the built scripts.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "accounts/account_store.hpp"
#include "core/http/endpoints.hpp"
#include "media/default_videos.hpp"
#include "media/video_proxy.hpp"
#include "mods/modpack_folders.hpp"
#include "mods/mods_store.hpp"
#include "settings/instance_commands.hpp"
#include "settings/instances.hpp"
#include "settings/settings_commands.hpp"
#include "settings/settings_file.hpp"
#include "app/startup/running_launcher.hpp"
#include "core/base64.hpp"
#include "core/read_file.hpp"
#include "core/runtime.hpp"
#include "skins/skin_library.hpp"
#include "support/fake_http_server.hpp"
#include "support/fake_minecraft_services.hpp"
#include "support/fake_skin_services.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace {

namespace fs = std::filesystem;

const fs::path frontend_dir = RUVO_FRONTEND_DIR;
const fs::path screenshots = fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend";

// The expiry is in Unix seconds, 24 hours from now, so the stored access token is still current
// for the length of a test.
accounts::StoredAccount signed_in(std::string id, std::string name) {
    const auto in_a_day = std::chrono::duration_cast<std::chrono::seconds>(
                              (std::chrono::system_clock::now() + std::chrono::hours(24)).time_since_epoch())
                              .count();
    return {.id = std::move(id), .username = std::move(name), .msa_refresh_token = "msa-refresh",
            .mc_access_token = "mc-access", .mc_refresh_token = "", .expires_at = in_a_day};
}

// The active id repeats the id of the single account, so the page starts with Alex signed in and
// nobody to switch to. Gives false when the store could not be saved.
bool store_only_alex() {
    accounts::AccountStore store;
    store.accounts = {signed_in("00000000000000000000000000000002", "Alex")};
    store.active_account_id = "00000000000000000000000000000002";
    return static_cast<bool>(accounts::save_account_store(nullptr, store));
}

// Passes the scenario its two arguments in the order it is given them throughout: the launcher's
// address, then the folder for screenshots. The caller judges the exit code, and the output
// explains a failure.
ToolRun run_scenario(const std::string& scenario, const std::string& address) {
    return run_tool({"node", (frontend_dir / "e2e" / scenario).string(), address, screenshots.string()}, frontend_dir);
}

// The members are built before a test body and destroyed after it, so the home, the closed
// endpoints and the page's build folder are in place before a launcher starts and remain until it
// is gone. A test that needs a service opens just that endpoint on top.
class FrontendEndToEnd : public ::testing::Test {
protected:
    LauncherHome home;
    ScopedEndpoints offline{close_every_endpoint};
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};
};

// Starts from two accounts with Alex active and ends with Steve alone and active, so the checks
// below can pass only if the page's account changes were written to the store.
TEST_F(FrontendEndToEnd, EveryScreenWorksAgainstTheRealCore) {
    accounts::AccountStore store;
    store.accounts = {signed_in("00000000000000000000000000000001", "Steve"),
                      signed_in("00000000000000000000000000000002", "Alex")};
    store.active_account_id = "00000000000000000000000000000002";
    ASSERT_TRUE(accounts::save_account_store(nullptr, store));
    // The folder is made beforehand and its path handed to the scenario through the environment;
    // it comes back below as the second game directory, named Modded.
    const fs::path modded = home.root() / "games" / "modded";
    fs::create_directories(modded);
    ScopedEnv game_dir("RUVO_E2E_GAME_DIR", modded.c_str());

    RunningLauncher launcher;
    const auto run = run_scenario("screens.mjs", launcher.address());
    // Fatal, unlike most checks below, because the stores are worth reading only after the
    // scenario has run to its end.
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(launcher.await_events("page-ready", 1));

    // What the page did reached the stores.
    const auto accounts_now = accounts::load_account_store(nullptr);
    ASSERT_TRUE(accounts_now);
    // The count is fatal because the next line indexes the first account.
    ASSERT_EQ(accounts_now->accounts.size(), 1u);
    EXPECT_EQ(accounts_now->accounts[0].username, "Steve");
    EXPECT_EQ(accounts_now->active_account_id, "00000000000000000000000000000001");

    const auto instances = settings::get_game_instances(launcher.app());
    // A failure prints the whole configuration. The entry at index 1 is the added directory, and
    // it must also have become the active one.
    ASSERT_EQ(instances.instances.size(), 2u) << settings::serialize_instances_config(instances);
    EXPECT_EQ(instances.instances[1].name, "Modded");
    EXPECT_EQ(instances.active_id, instances.instances[1].id);

    const auto saved = settings::load_settings(launcher.app());
    EXPECT_EQ(saved.ram_gb, 3u);
    EXPECT_TRUE(saved.minimize_on_launch);

    for (const char* screen : {"play", "accounts", "game-directories", "settings", "maintenance"}) {
        EXPECT_TRUE(fs::exists(screenshots / (std::string(screen) + ".png"))) << screen;
    }
}

// Needs one stored account so that the first screen has a player to show. The scenario's exit code
// is the whole verdict here; nothing is read back from disk.
TEST_F(FrontendEndToEnd, TheBuiltPageShowsTheFirstScreenAndTheAppTakesItOver) {
    ASSERT_TRUE(store_only_alex());

    RunningLauncher launcher;
    const auto run = run_scenario("first_screen.mjs", launcher.address());
    EXPECT_EQ(run.exit_code, 0) << run.output;
}

TEST_F(FrontendEndToEnd, AClickOnTheBuiltFirstScreenBeforeTheAppRanLeadsToItsScreen) {
    ASSERT_TRUE(store_only_alex());

    RunningLauncher launcher;
    const auto run = run_scenario("early_click.mjs", launcher.address());
    EXPECT_EQ(run.exit_code, 0) << run.output;
}

// The file, or the part a "bytes=N-" or "bytes=N-M" Range asks for, as a web server answers it.
FakeHandler ranged_file(std::string body) {
    // The handler owns the body, so the caller may pass a temporary. For 1000 bytes, "bytes=100-"
    // gives first 100 and last 999: a 206 with 900 bytes and "bytes 100-999/1000".
    return [body = std::move(body)](const RecordedRequest& request) {
        // Without a usable Range the whole file goes out as 200. Accept-Ranges tells the player
        // that it may ask for parts, which seeking depends on.
        FakeResponse answer{.status = 200, .headers = {{"Content-Type", "video/webm"}, {"Accept-Ranges", "bytes"}},
                            .body = body};
        const auto range = request.headers.get("Range");
        if (!range || !range->starts_with("bytes=")) return answer;
        // The last byte stands in as the end until the request names one, which covers the open
        // form "bytes=N-".
        std::size_t first = 0, last = body.size() - 1;
        // Skips the six characters of "bytes=", leaving for example "100-199".
        const std::string_view spec = std::string_view(*range).substr(6);
        const auto dash = spec.find('-');
        std::from_chars(spec.data(), spec.data() + dash, first);
        // Runs only when something follows the dash: in "100-" the dash is at 3 and the size is 4,
        // so the end keeps its default.
        if (dash + 1 < spec.size()) std::from_chars(spec.data() + dash + 1, spec.data() + spec.size(), last);
        // An end past the file is cut to its last byte: "900-5000" of 1000 bytes becomes 900 to
        // 999.
        last = std::min(last, body.size() - 1);
        answer.status = 206;
        // Both ends are inclusive, hence the + 1: 100 to 199 is 100 bytes.
        answer.body = body.substr(first, last - first + 1);
        answer.headers.add("Content-Range", fmt::format("bytes {}-{}/{}", first, last, body.size()));
        return answer;
    };
}

TEST(FrontendDefaultVideo, ANotDownloadedVideoPlaysAndSeeksThroughTheProxy) {
    LauncherHome home;
    TempDir clips;
    const fs::path clip = clips / "clip.webm";
    // Thirty seconds at a target of 3 Mbit/s come to about 11 MB. At 25 frames a second, -g 25
    // puts a key frame at least once a second, so a seek has a near place to start decoding.
    const auto made = run_tool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                // Long and large enough that the player cannot have read ahead to the seek.
                                "testsrc2=size=640x360:rate=25:d=30", "-c:v", "libvpx-vp9", "-b:v", "3M", "-g", "25",
                                "-deadline", "realtime", "-cpu-used", "8",
                                clip.string()});
    ASSERT_EQ(made.exit_code, 0) << "ffmpeg makes the clip (scripts/install-deps installs it): " << made.output;
    FakeHttpServer service;
    // Both methods share the handler, so a HEAD reports the same type and range support as the
    // GET.
    for (const char* method : {"GET", "HEAD"}) service.route(method, "/backend/videos/clip.webm", ranged_file(TempDir::read(clip)));
    // Only the backend is opened again after everything was closed, so the clip can come from the
    // loopback fake and nowhere else.
    ScopedEndpoints endpoints{[&](core::http::Endpoints& record) {
        close_every_endpoint(record);
        record.maker_backend = service.origin();
    }};
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};

    RunningLauncher launcher;
    // The loaded settings are changed and saved as a whole, which keeps the other values as they
    // were. This has to happen before the scenario opens the page, so that the page finds the
    // video already chosen.
    auto chosen = settings::load_settings(launcher.app());
    chosen.background_mode = "default";
    chosen.background_default_video = "clip.webm";
    ASSERT_TRUE(settings::save_settings(launcher.app(), chosen));
    // The process's proxy, started here so that the scenario knows its origin.
    const fs::path data_dir = settings::launcher_data_dir(&launcher.app());
    const auto port = media::video_proxy_port([data_dir] { return data_dir; });
    ASSERT_TRUE(port);
    // A child process copies the environment when it starts, so this must be set before node is
    // run.
    ScopedEnv origin{"RUVO_E2E_PROXY_ORIGIN", fmt::format("http://127.0.0.1:{}", *port).c_str()};

    const auto run = run_tool({"node", (fs::path(RUVO_FRONTEND_DIR) / "e2e" / "default_video.mjs").string(),
                               launcher.address(), (fs::path(RUVO_TEST_OUTPUT_DIR) / "frontend").string()},
                              RUVO_FRONTEND_DIR);
    EXPECT_EQ(run.exit_code, 0) << run.output;

    std::vector<std::string> ranges;
    // Gathers the Range headers that reached the service for the clip; requests without one are
    // left out.
    for (const auto& request : service.requests()) {
        if (request.path() == "/backend/videos/clip.webm" && request.headers.get("Range")) {
            ranges.push_back(*request.headers.get("Range"));
        }
    }
    EXPECT_FALSE(ranges.empty());
    // "bytes=0-" is how a player opens a file from its start. A range that differs shows that a
    // seek travelled through the proxy to the service instead of being served from what was
    // already read.
    EXPECT_TRUE(std::ranges::any_of(ranges, [](const std::string& range) { return range != "bytes=0-"; }))
        << "the seek asks for a later part";
    // Playing through the proxy must not leave a finished download in the launcher's folder.
    EXPECT_FALSE(fs::exists(media::default_video_path(data_dir, "clip.webm")));
}

// The process's one try at the video proxy finds no descriptor free, so the proxy never starts
// in this process.
void leave_the_video_proxy_unstarted(const fs::path& data_dir) {
    // The runtime starts while descriptors are still to be had, since it may need some of its own;
    // under the lowered limit it could fail for a reason this test is not about.
    core::start_runtime();
    // dup returns the lowest free descriptor number. It is closed again at once, so the number is
    // known and free when the limit is set to it.
    const int lowest_free = ::dup(0);
    ASSERT_GE(lowest_free, 0);
    ::close(lowest_free);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit none = old;
    // The soft limit is one above the highest number that may be handed out. If 0 to 11 are taken,
    // the lowest free is 12, and a limit of 12 makes the next open fail; descriptors already open
    // keep working. The hard limit stays as it was, so the old soft limit can be put back without
    // privileges.
    none.rlim_cur = static_cast<rlim_t>(lowest_free);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    // The one call made under the lowered limit. The old limit returns straight after it, before
    // the assertion, so that a failure cannot leave the process short of descriptors.
    const auto port = media::video_proxy_port([data_dir] { return data_dir; });
    ::setrlimit(RLIMIT_NOFILE, &old);
    // A port here would mean that the proxy runs, and the scenario would then no longer show
    // playback without it.
    ASSERT_FALSE(port) << "the proxy started on " << *port;
}

TEST(FrontendDefaultVideo, WithoutTheProxyANotDownloadedVideoPlaysFromTheServicesOwnAddress) {
    LauncherHome home;
    TempDir clips;
    const fs::path clip = clips / "clip.webm";
    // Five seconds at a small size are enough: this test checks that the clip is fetched and
    // played, not which ranges are asked for.
    const auto made = run_tool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                "testsrc2=size=320x180:rate=25:d=5", "-c:v", "libvpx-vp9", "-deadline", "realtime",
                                "-cpu-used", "8", clip.string()});
    ASSERT_EQ(made.exit_code, 0) << "ffmpeg makes the clip (scripts/install-deps installs it): " << made.output;
    FakeHttpServer stand_in;
    for (const char* method : {"GET", "HEAD"}) stand_in.route(method, "/backend/videos/clip.webm", ranged_file(TempDir::read(clip)));
    // The service as the launcher names it: an https address that refuses, which the page's
    // requests reach through the scenario's stand-in.
    const std::string service = "https://127.0.0.1:1";
    ScopedEndpoints endpoints{[&](core::http::Endpoints& record) {
        close_every_endpoint(record);
        record.maker_backend = service;
    }};
    ScopedEnv dist{"RUVO_E2E_DIST", RUVO_FRONTEND_DIST};
    // The scenario gets both addresses: the one the page will ask for and the one that really
    // answers.
    ScopedEnv origin{"RUVO_E2E_SERVICE_ORIGIN", service.c_str()};
    ScopedEnv answering{"RUVO_E2E_SERVICE_STAND_IN", stand_in.origin().c_str()};

    RunningLauncher launcher;
    auto chosen = settings::load_settings(launcher.app());
    chosen.background_mode = "default";
    chosen.background_default_video = "clip.webm";
    ASSERT_TRUE(settings::save_settings(launcher.app(), chosen));
    const fs::path data_dir = settings::launcher_data_dir(&launcher.app());
    // Must come before the scenario opens the page, since a page that asked for the proxy first
    // could get it started.
    leave_the_video_proxy_unstarted(data_dir);

    const auto run = run_scenario("default_video_service.mjs", launcher.address());
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_FALSE(stand_in.requests().empty());
    EXPECT_FALSE(fs::exists(media::default_video_path(data_dir, "clip.webm")));
}

TEST_F(FrontendEndToEnd, TheCustomBackgroundShowsThroughTheAssetProtocolAndTintsThePage) {
    RunningLauncher launcher;
    // The folder the start-up made and opened to the pages; a red picture made by ImageMagick.
    const fs::path folder = settings::launcher_data_dir(&launcher.app()) / "backgrounds";
    // Checks the start-up's own work: the test never creates this folder, and writing the picture
    // below depends on it.
    ASSERT_TRUE(fs::is_directory(folder));
    const fs::path picture = folder / "red.png";
    ASSERT_EQ(run_tool({"convert", "-size", "96x54", "xc:#ff0000", picture.string()}).exit_code, 0);
    auto chosen = settings::load_settings(launcher.app());
    // Mode, path and type are set together, as the custom picture is described by all three.
    chosen.background_mode = "custom";
    chosen.background_custom_path = picture.string();
    chosen.background_custom_type = "image";
    ASSERT_TRUE(settings::save_settings(launcher.app(), chosen));
    // The picture is one flat #ff0000, so the accent taken from it has an exact expected value.
    ScopedEnv accent("RUVO_E2E_ACCENT", "#ff0000");

    const auto run = run_scenario("background.mjs", launcher.address());
    ASSERT_EQ(run.exit_code, 0) << run.output;

    const auto saved = settings::load_settings(launcher.app());
    // The scenario leaves the page on a plain colour with solid glass, so these values differ from
    // those saved above and prove that the page's later choices were stored.
    EXPECT_EQ(saved.background_mode, "color");
    EXPECT_EQ(saved.background_color, "#2050a0");
    EXPECT_EQ(saved.glass_style, "solid");
    // The picture stays the custom one for when the player goes back to it.
    EXPECT_EQ(saved.background_custom_path, picture.string());
    // The picture imported, renamed and removed on the page is gone again.
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"red.png"});
    for (const char* screen : {"background", "settings-background"}) {
        EXPECT_TRUE(fs::exists(screenshots / (std::string(screen) + ".png"))) << screen;
    }
}

// The player search's two public services and the skin services, all loopback fakes by name.
struct SkinWorld {
    static constexpr std::string_view notch_id = "069a79f444e94726a5befca90e38aaf5";

    // The body runs after every member is built, including those declared further down, so the
    // texture host can already give addresses. A search takes two steps: the name Notch leads to
    // an id here, and the session route below turns that id into a profile.
    SkinWorld() {
        mojang.route("GET", "/users/profiles/minecraft/Notch",
                     {.body = nlohmann::json{{"id", notch_id}, {"name", "Notch"}}.dump()});
        // The session service wraps this document in base64 as the value of the "textures"
        // property. The model "slim" in it is what the test later expects as the saved skin's
        // variant.
        const nlohmann::json textures{
            {"timestamp", 1},
            {"textures", {{"SKIN", {{"url", texture_host.url("/texture/notch")}, {"metadata", {{"model", "slim"}}}}}}}};
        const nlohmann::json session_profile{
            {"id", notch_id},
            {"name", "Notch"},
            {"properties", nlohmann::json::array({{{"name", "textures"}, {"value", core::encode_base64(textures.dump())}}})}};
        session.route("GET", "/session/minecraft/profile/" + std::string(notch_id), {.body = session_profile.dump()});
    }

    // The order matters: profile is built from the two fakes above it, and endpoints, whose
    // callback uses all of them, comes last. Destruction runs the other way, so the endpoints are
    // let go before the servers they point to.
    FakeMinecraftServices services;
    FakeTextureHost texture_host;
    FakeSkinProfile profile{services, texture_host};
    // These two answer over https under their public host names, which the page asks for.
    FakeHttpServer mojang{{.https = true, .hosts = {"api.mojang.com"}}};
    FakeHttpServer session{{.https = true, .hosts = {"sessionserver.mojang.com"}}};
    ScopedEndpoints endpoints{[this](core::http::Endpoints& e) {
        services.apply_to(e);
        texture_host.apply_to(e);
        mojang.apply_to(e);
        session.apply_to(e);
        e.mojang_api = mojang.origin();
        e.session_server = session.origin();
    }};
};

// A skin PNG drawn by ImageMagick: green head, red face, blue body and limbs.
std::string make_skin_png(const fs::path& path) {
    // Corners are inclusive, so 0,0 to 31,15 is 32 by 16 pixels. The face, 8 by 8, is drawn after
    // the head because it lies on top of it. The PNG32 prefix forces four channels, which keeps
    // the undrawn part transparent.
    const auto made = run_tool({"convert", "-size", "64x64", "xc:none", "-fill", "#30a050", "-draw", "rectangle 0,0 31,15",
                                "-fill", "#ff0000", "-draw", "rectangle 8,8 15,15", "-fill", "#3050c0", "-draw",
                                "rectangle 0,16 55,31", "-draw", "rectangle 16,48 47,63", "PNG32:" + path.string()});
    EXPECT_EQ(made.exit_code, 0) << made.output;
    // An unreadable file gives an empty string rather than stopping the test here.
    return core::read_file_bytes(path).value_or("");
}

TEST_F(FrontendEndToEnd, TheSkinsScreenUploadsWearsFindsAPlayerPicksACapeAndKeepsPaintedSkins) {
    SkinWorld world;
    const auto& fake = world.services.account();
    const std::string worn_png = make_skin_png(home.root() / "worn.png");
    // Both addresses serve the same picture, so the checks below tell the worn skin and the found
    // one apart by address, label and id, not by their pixels.
    world.texture_host.serve("/texture/worn", worn_png);
    world.texture_host.serve("/texture/notch", worn_png);
    const std::string worn_url = world.texture_host.url("/texture/worn");
    world.profile.set_skins({{.state = "ACTIVE", .url = worn_url, .variant = "CLASSIC"}});
    world.profile.set_capes({{.id = "cape-1", .url = world.texture_host.url("/texture/cape-1"), .alias = "Migrator"},
                             {.id = "cape-2", .url = world.texture_host.url("/texture/cape-2"), .alias = "Pan"}});

    auto signed_in_account = signed_in(fake.profile_id, fake.profile_name);
    // The default token of signed_in is replaced by the one the fake account holds, so that the
    // launcher's calls carry this account's token.
    signed_in_account.mc_access_token = fake.minecraft_access_token;
    ASSERT_TRUE(accounts::save_account_store(nullptr, accounts::AccountStore{{signed_in_account}, fake.profile_id}));
    const fs::path upload = home.root() / "e2e-upload.png";
    // The bytes are kept to compare with what arrives at the service, which shows that the upload
    // was not altered on the way.
    const std::string upload_png = make_skin_png(upload);
    ScopedEnv file("RUVO_E2E_SKIN_FILE", upload.c_str());
    ScopedEnv player("RUVO_E2E_PLAYER", "Notch");
    ScopedEnv account("RUVO_E2E_ACCOUNT", fake.profile_name.c_str());
    ScopedEnv cape("RUVO_E2E_CAPE", "Migrator");
    // Only the path is set here; the file appears when the scenario exports the painted skin, and
    // identify below reads it.
    const fs::path exported = home.root() / "painted.png";
    ScopedEnv export_to("RUVO_E2E_EXPORT", exported.c_str());

    RunningLauncher launcher;
    const auto run = run_scenario("skins.mjs", launcher.address());
    ASSERT_EQ(run.exit_code, 0) << run.output;

    // The services saw the file upload, then the earlier skin worn again by its address.
    const auto wearing = world.services.journal(fake_routes::minecraft_skins);
    ASSERT_EQ(wearing.size(), 2u);
    const auto& sent = wearing[0].request;
    // The boundary between the parts is named in the Content-Type header, so the header and the
    // body are both needed. A missing header becomes an empty string.
    const auto parts = read_multipart_form(sent.headers.get("Content-Type").value_or(""), sent.body);
    const auto file_part = std::ranges::find(parts, "file", &FormPart::name);
    // Stops the test before the next line would dereference the end iterator.
    ASSERT_NE(file_part, parts.end());
    EXPECT_EQ(file_part->body, upload_png);
    // The empty default makes a request without "url" fail the comparison instead of throwing.
    EXPECT_EQ(nlohmann::json::parse(wearing[1].request.body).value("url", ""), worn_url);
    ASSERT_EQ(world.profile.skins().size(), 1u);
    EXPECT_EQ(world.profile.skins()[0].url, worn_url);

    const auto capes = world.profile.capes();
    ASSERT_EQ(capes.size(), 2u);
    // The account began without an active cape in this setup, so the state shows that the pick of
    // "Migrator", the first of the two, reached the service while "Pan" stayed off.
    EXPECT_EQ(capes[0].state, "ACTIVE");
    EXPECT_EQ(capes[1].state, "INACTIVE");

    const auto library = skins::saved_skins_for_account(&launcher.app(), fake.profile_id);
    ASSERT_TRUE(library) << library.error();
    std::vector<std::string> labels;
    for (const auto& skin : *library) labels.push_back(skin.label);
    // Compares order as well as content: the account's own skin, the player found by search, then
    // the painted one. The index 1 used below rests on this order.
    EXPECT_EQ(labels, (std::vector<std::string>{fake.profile_name, "Notch", "Painted by me"}));
    EXPECT_EQ(library->at(1).source_uuid, std::string(SkinWorld::notch_id));
    EXPECT_EQ(library->at(1).variant, "slim");
    // The creator's file is the PNG the page painted: 64 × 64.
    const auto size = run_tool({"identify", "-format", "%m %wx%h", exported.string()});
    EXPECT_EQ(size.exit_code, 0) << size.output;
    // Looks for the text within the output, so anything else the tool prints does not matter.
    EXPECT_NE(size.output.find("PNG 64x64"), std::string::npos) << size.output;
    for (const char* screen : {"skins", "skins-search"}) {
        EXPECT_TRUE(fs::exists(screenshots / (std::string(screen) + ".png"))) << screen;
    }
}

namespace frontend_mods_e2e {

// Holds one download until the scenario has seen its progress and asks for the rest.
class HeldDownload {
public:
    // Called when the scenario requests the release address. The flag is set under the lock so
    // that a waiting answer cannot miss it, and the lock is dropped before notifying so that the
    // woken thread need not wait for it.
    FakeResponse release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
        return {.status = 200, .body = "released"};
    }
    // Waiting gives the mutex up, which lets release() in. If the release came first, the
    // condition already holds and the body goes out at once. After 20 seconds without one the same
    // body is sent anyway. The flag is never reset, so later requests are not held.
    FakeResponse answer(std::string body) {
        std::unique_lock lock(mutex_);
        // Never holds the fake's thread for good when the scenario gave up.
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return released_; });
        return {.status = 200, .body = std::move(body)};
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
};

// Reads in binary so that jars compare byte for byte. A file that cannot be opened gives an empty
// string.
std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Doubled braces are literal ones in a fmt pattern. The id and name go in unescaped, so they must
// not contain quotes or backslashes.
std::string fabric_mod_json(std::string_view id, std::string_view name) {
    return fmt::format(R"({{"schemaVersion":1,"id":"{}","version":"1.0.0","name":"{}"}})", id, name);
}

}  // namespace frontend_mods_e2e

TEST_F(FrontendEndToEnd, TheModsScreenMakesAModpackTakesADroppedJarAndInstallsFromTheCdn) {
    using namespace frontend_mods_e2e;
    TempDir temp;
    // A jar is a zip archive, so an archive holding just this description is enough of a Fabric
    // mod for the test.
    const fs::path dropped = info_zip(temp, "tiny-mod.jar", {{"fabric.mod.json", fabric_mod_json("tiny", "Tiny Mod")}});
    const fs::path served = info_zip(temp, "served.jar", {{"fabric.mod.json", fabric_mod_json("cdnmod", "Cdn Mod")}});
    const std::string served_bytes = file_bytes(served);
    // sha1sum prints the digest followed by the file name. A SHA-1 is 160 bits, or 40 hexadecimal
    // digits, so the first 40 characters are the digest alone.
    const std::string served_sha1 = run_tool_ok({"sha1sum", served.string()}).substr(0, 40);

    // The page takes mod files from https addresses only: the CDN fake answers by its public name;
    // the scenario's own lever is a plain loopback server beside it.
    FakeHttpServer cdn({.https = true, .hosts = {"cdn.modrinth.com"}});
    FakeHttpServer lever;
    HeldDownload held;
    const std::string jar_path = "/data/cdnmod/versions/1.0.0/cdn-mod.jar";
    // The request stays open in answer() until the lever is pulled, which gives the scenario time
    // to see and photograph the download in progress.
    cdn.route("GET", jar_path, [&](const RecordedRequest&) { return held.answer(served_bytes); });
    lever.route("GET", "/release", [&](const RecordedRequest&) { return held.release(); });
    // Adds the CDN to the record that the fixture has closed; the lever needs no entry because
    // only the scenario calls it.
    ScopedEndpoints cdn_endpoint([&](core::http::Endpoints& record) { cdn.apply_to(record); });
    const std::string cdn_url = cdn.url(jar_path);
    const std::string release_url = lever.url("/release");
    ScopedEnvSet scenario_env{{"RUVO_E2E_JAR", dropped.c_str()},
                              {"RUVO_E2E_CDN_URL", cdn_url.c_str()},
                              {"RUVO_E2E_CDN_SHA1", served_sha1.c_str()},
                              {"RUVO_E2E_RELEASE", release_url.c_str()}};

    RunningLauncher launcher;
    const auto run = run_scenario("mods.mjs", launcher.address());
    ASSERT_EQ(run.exit_code, 0) << run.output;

    mods::ModsStore store;
    {
        // The lock is held while the list is read and copied, then dropped, so the checks below
        // work on a copy without blocking the store.
        std::lock_guard lock(mods::MODS_STORE_LOCK);
        auto listed = mods::list_modpacks(launcher.app());
        ASSERT_TRUE(listed) << listed.error();
        store = *listed;
    }
    // Beside the default modpacks the store starts with.
    EXPECT_EQ(std::ranges::count(store.modpacks, "Survival", &mods::Modpack::name), 1);
    const auto active = std::ranges::find(store.modpacks, store.active_modpack_id, &mods::Modpack::id);
    ASSERT_NE(active, store.modpacks.end());
    EXPECT_EQ(active->name, "Tech");
    // Only the dropped jar is listed as a mod of the pack. The CDN file is checked on disk further
    // down, since the install puts it in the folder without adding it to this list.
    ASSERT_EQ(active->mods.size(), 1u);
    EXPECT_EQ(active->mods[0].title, "Tiny Mod");
    EXPECT_EQ(active->mods[0].local_file, "tiny-mod.jar");

    // The downloaded jar and the kept local one are in the modpack's folder for that version.
    const fs::path folder = settings::active_game_dir(&launcher.app()) / "cloud-mods" /
                            mods::modpack_install_folder_name(*active, "1.20.1");
    // Comparing the full contents shows that the held download was written completely and that the
    // local jar was copied unchanged.
    EXPECT_EQ(file_bytes(folder / "cdn-mod.jar"), served_bytes);
    EXPECT_EQ(file_bytes(folder / "tiny-mod.jar"), file_bytes(dropped));
    const auto requests = cdn.requests();
    // Exactly one request means that the jar was neither fetched twice nor retried after the hold.
    EXPECT_EQ(std::ranges::count(requests, jar_path, &RecordedRequest::path), 1);

    for (const char* screen : {"mods-modpacks", "mods-installing", "mods"}) {
        EXPECT_TRUE(fs::exists(screenshots / (std::string(screen) + ".png"))) << screen;
    }
}

}  // namespace
}  // namespace ruvo::test
