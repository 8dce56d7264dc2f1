// Search, CurseForge installs, update checks and the start check against the provider fakes.

#include <fmt/format.h>
#include <cctype>
#include <gtest/gtest.h>

#include "core/digest.hpp"
#include "extension_fixture.hpp"
#include "server/extensions/curseforge_install.hpp"
#include "server/extensions/extension_search.hpp"
#include "server/extensions/extension_updates.hpp"
#include "server/extensions/verify_extensions.hpp"
#include "server/state/operation_guard.hpp"
#include "server_state_reads.hpp"
#include "support/result_text.hpp"

namespace ruvo::server {
namespace {

namespace fs = std::filesystem;
using test::error_of;

// Runs content search, CurseForge installs, update lookup and the check before a start against
// fake HTTP hosts and a server directory in a temporary folder. A test first routes canned answers
// or writes records with their files, then calls the function under test and compares its result
// with the requests the fakes logged and what lies on disk. Order matters, because a later route
// for the same path takes the place of the earlier one, and several tests rewrite the store
// between calls. Errors are compared as text, and error_of yields "(success)" for a result without
// one.
class ExtensionSearch : public test::ExtensionTest {};

TEST_F(ExtensionSearch, SendsOneEncodedPageAndPassesTheAnswerOn) {
    const std::string answer = R"({"hits":[{"slug":"x","title":"X"}],"offset":24,"limit":12,"total_hits":25})";
    api.route("GET", "/v2/search", test::FakeResponse{.body = answer});
    auto found = search_server_extensions(dir, "mod", "a b&c#", 24, "fabric");
    ASSERT_TRUE(found) << found.error();
    // The canned body is compact JSON whose keys are not in alphabetical order, so equal text
    // shows that nothing was dropped, added or reordered on the way through.
    EXPECT_EQ(found->dump(), answer);
    ASSERT_EQ(api_targets().size(), 1U);
    // The space becomes +, & becomes %26 and # becomes %23, so typed text cannot open another
    // parameter or cut the address short. Decoded, the facets are four lists, one each for loader,
    // game version, server side and project type. The loader is the engine argument, fabric, while
    // the game version 1.21.1 was not passed in and has to come from the server directory.
    EXPECT_EQ(api_targets()[0],
              "/v2/search?query=a+b%26c%23&facets=%5B%5B%22categories%3Afabric%22%5D%2C%5B%22versions%3A1.21.1%22%5D%2C"
              "%5B%22server_side%21%3Dunsupported%22%5D%2C%5B%22all_project_types%3Amod%22%5D%5D&limit=12&offset=24"
              "&index=relevance");
    // Two loaders share one inner list and so count as alternatives, while separate inner lists
    // must all hold. An empty query still sends its parameter.
    EXPECT_EQ(extension_search_path("", 0, "1.21.1", {"spigot", "bukkit"}, "plugin"),
              "/v2/search?query=&facets=%5B%5B%22categories%3Aspigot%22%2C%22categories%3Abukkit%22%5D%2C%5B%22versions"
              "%3A1.21.1%22%5D%2C%5B%22server_side%21%3Dunsupported%22%5D%2C%5B%22all_project_types%3Aplugin%22%5D%5D"
              "&limit=12&offset=0&index=relevance");
}

TEST_F(ExtensionSearch, BoundsAndSoftwareAreCheckedInOrder) {
    api.route("GET", "/v2/search", test::FakeResponse{.body = "[]"});
    std::string wide;
    // The character takes three bytes in UTF-8, so 40 of them fill 120 bytes. One more makes 123
    // bytes in only 41 characters, which is refused below: the limit counts bytes, not characters.
    for (int i = 0; i < 40; ++i) wide += "\xe2\x82\xac";
    const std::string too_large(search_too_large_text);
    struct Case {
        std::string kind, query;
        std::uint32_t offset;
        std::optional<std::string> engine;
        std::string error;  // empty: searched
    };
    // The first row sits on both limits at once, 120 bytes and offset 10000, and the rows with 121
    // and 10001 step over one of them each. An engine of nullopt is accepted for this server,
    // whereas an empty string counts as an unknown name. Unknown software is refused even for a
    // datapack, while vanilla is known and fails only for the plugin kind.
    const std::vector<Case> cases{
        {"plugin", std::string(120, 'a'), 10000, std::nullopt, ""},
        {"plugin", std::string(121, 'a'), 0, std::nullopt, too_large},
        {"plugin", wide, 0, std::nullopt, ""},
        {"plugin", wide + "\xe2\x82\xac", 0, std::nullopt, too_large},
        {"plugin", "", 10001, std::nullopt, too_large},
        {"datapack", "", 0, "bukkit", "Unknown server software."},
        {"datapack", "", 0, "", "Unknown server software."},
        {"plugin", "", 0, "vanilla", "Choose server software that supports this content type first."},
        {"datapack", "", 0, "vanilla", ""},
    };
    for (const auto& c : cases) {
        const auto found = search_server_extensions(dir, c.kind, c.query, c.offset, c.engine);
        EXPECT_EQ(found ? std::string() : found.error(), c.error) << c.query.size() << " bytes, " << c.offset;
    }
    // This directory exists but holds no server. A query that is too long still gets the size
    // error here, so the bounds are checked before the server is read. The one-letter query passes
    // the bounds and must not end in that same text.
    const auto no_server = temp / "nowhere";
    fs::create_directories(no_server);
    EXPECT_EQ(error_of(search_server_extensions(no_server, "plugin", std::string(121, 'a'), 0, std::nullopt)), too_large);
    EXPECT_NE(error_of(search_server_extensions(no_server, "plugin", "a", 0, std::nullopt)), too_large);
}

class CurseForgeInstall : public test::ExtensionTest {
protected:
    // Routes the GET of `path` on `fake` as a redirect to `target`, while a HEAD there answers as
    // though the file lay at `path` itself: so a client that asks HEAD first is led astray.
    static void redirect(test::FakeHttpServer& fake, const std::string& path, const std::string& target) {
        fake.route("GET", path, test::FakeResponse::redirect(target));
        fake.route("HEAD", path, test::FakeResponse{});
    }
    // "GET /path" for each request the hosts were sent, in order per host, the hosts in turn.
    std::vector<std::string> cf_requests() const {
        std::vector<std::string> sent;
        // Requests are grouped by host, not by time. A whole redirect chain can be compared with
        // this list only if it visits the hosts in the order edge, mediafilez, media.
        for (const auto* host : {&cf_edge, &cf_mediafilez, &cf_media}) {
            for (const auto& request : host->requests()) sent.push_back(request.method + " " + request.target);
        }
        return sent;
    }
    // Describes a download whose SHA-1 is worked out from `bytes`, so it matches as long as the
    // host serves those same bytes. The line break in the title lets a test see whether the stored
    // title was cleaned.
    CurseForgeFile file(std::string url, std::string_view bytes, std::uint64_t file_id = 67890) const {
        return {.kind = "plugin", .mod_id = 12345, .file_id = file_id, .url = std::move(url),
                .sha1 = *core::digest_hex(bytes, "sha1"), .title = "Nice\nPlugin", .icon_url = "https://media.cf.test/i.png"};
    }
    Result<void> install(const CurseForgeFile& chosen) { return install_curseforge_file(state, dir, chosen); }
};

// Follows one install from the first address to the stored record, then installs another file of
// the same project over it.
TEST_F(CurseForgeInstall, FollowsTheThreeHostsAndCommitsOneRecord) {
    const auto bytes = plugin_bytes("cf");
    redirect(cf_edge, "/files/1/file.jar", "https://mediafilez.cf.test/f/1/file.jar");
    redirect(cf_mediafilez, "/f/1/file.jar", "/m/1/file.jar");  // relative: the same host
    redirect(cf_mediafilez, "/m/1/file.jar", "https://media.cf.test/f/1/file.jar");
    cf_media.route("GET", "/f/1/file.jar", test::FakeResponse{.body = bytes});
    auto chosen = file("https://edge.cf.test/files/1/file.jar", bytes);
    // Upper-case hex digits must match as well, so the checksum comparison may not depend on case.
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (auto& c : chosen.sha1) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_EQ(error_of(install(chosen)), "(success)");
    // The chain goes edge, mediafilez, mediafilez again through the relative target, then media.
    // That is the order in which cf_requests lists the hosts, so the list equals the real
    // sequence.
    EXPECT_EQ(cf_requests(), (std::vector<std::string>{"GET /files/1/file.jar", "GET /f/1/file.jar", "GET /m/1/file.jar",
                                                       "GET /f/1/file.jar"}))
        << "three redirects cost four requests, each a GET";
    // The name on disk is built from the mod id and file id, not from the last part of the address
    // or the title.
    EXPECT_EQ(test::TempDir::read(dir / "plugins/ruvo-cf-12345-67890.jar"), bytes);
    const auto list = records();
    ASSERT_EQ(list.size(), 1U);
    EXPECT_EQ(list[0].project_id, "cf-12345");
    EXPECT_EQ(list[0].version_id, "67890");
    // The line break is removed and no space is put in its place.
    EXPECT_EQ(list[0].title, "NicePlugin");
    EXPECT_EQ(list[0].icon_url, "https://media.cf.test/i.png");
    // file() passes no game version, so this value has to come from the server being installed to.
    EXPECT_EQ(list[0].game_versions, std::vector<std::string>{"1.21.1"});
    EXPECT_EQ(state_reads::console_lines(state).back(),
              "Installed 1 project(s), including required dependencies. Start the server to load them.");
    // A finished install must leave no staging entry behind in the server directory.
    for (const auto& [path, unused] : tree()) EXPECT_FALSE(path.starts_with(".ruvo-stage-")) << path;

    const auto second = plugin_bytes("cf2");
    cf_media.route("GET", "/f/2/file.jar", test::FakeResponse{.body = second});
    // Same mod id 12345 but file id 2, and this time the address starts at the last host with no
    // redirect. The project id alone decides what is replaced, so one record remains and the first
    // jar is gone.
    ASSERT_EQ(error_of(install(file("https://media.cf.test/f/2/file.jar", second, 2))), "(success)");
    ASSERT_EQ(records().size(), 1U) << "file 2 replaces file 1";
    EXPECT_EQ(records()[0].version_id, "2");
    EXPECT_FALSE(fs::exists(dir / "plugins/ruvo-cf-12345-67890.jar"));
}

TEST_F(CurseForgeInstall, RefusesBadArgumentsHostsAndRedirects) {
    const auto bytes = plugin_bytes("cf");
    // Hops 0 and 2 lie on edge and point to media, hops 1 and 3 lie on media and point back.
    // Starting at /loop/0, three redirects lead to /loop/3, whose own redirect to /loop/4 is the
    // fourth and must end the download.
    for (int hop = 0; hop < 4; ++hop) {
        redirect(hop % 2 == 0 ? cf_edge : cf_media, fmt::format("/loop/{}", hop),
                 fmt::format("https://{}/loop/{}", hop % 2 == 0 ? "media.cf.test" : "edge.cf.test", hop + 1));
    }
    redirect(cf_edge, "/away", "https://elsewhere.test/file.jar");
    cf_edge.route("GET", "/text", test::FakeResponse{.body = "plain text"});
    cf_edge.route("GET", "/gone", test::FakeResponse{.status = 404});
    // A 302 without a Location header, so there is nowhere to go on to.
    cf_edge.route("GET", "/nowhere", test::FakeResponse{.status = 302});
    const auto base = file("https://edge.cf.test/loop/0", bytes);
    struct Case {
        std::string name;
        CurseForgeFile chosen;
        std::string error;
    };
    // Copies the base and changes only what the case names. The base itself runs into the redirect
    // loop, so a case that keeps its address and still reports a bad id or checksum was refused
    // before the loop could end it.
    auto with = [&](auto change) {
        auto changed = base;
        change(changed);
        return changed;
    };
    const std::string outside = "Download address is outside the allowed provider endpoints.";
    // The first case has both a zero mod id and a malformed checksum and reports the id, which
    // fixes the order of those two checks. Dropping one character leaves 39 hex digits, and g is
    // not a hex digit, so both count as a missing checksum. The address must use https, an allowed
    // host and no foreign port.
    const std::vector<Case> cases{
        {"mod id 0", with([](auto& f) { f.mod_id = 0; f.sha1 = "x"; }), "Invalid CurseForge project."},
        {"file id 0", with([](auto& f) { f.file_id = 0; }), "Invalid CurseForge project."},
        {"a short sha1", with([](auto& f) { f.sha1.pop_back(); }), "Provider checksum is missing."},
        {"a g in the sha1", with([](auto& f) { f.sha1[0] = 'g'; }), "Provider checksum is missing."},
        {"four redirects", base, "Too many download redirects."},
        {"a hop off the hosts", with([](auto& f) { f.url = "https://edge.cf.test/away"; }), outside},
        {"http", with([](auto& f) { f.url = "http://edge.cf.test/x"; }), outside},
        {"port 8443", with([](auto& f) { f.url = "https://edge.cf.test:8443/x"; }), outside},
        {"another host", with([](auto& f) { f.url = "https://elsewhere.test/x"; }), outside},
        {"no address", with([](auto& f) { f.url = "edge.cf.test/x"; }), "Invalid download address."},
        {"a wrong sha1", with([](auto& f) { f.url = "https://edge.cf.test/text"; }), "Download failed its checksum verification."},
        {"a redirect without its target", with([](auto& f) { f.url = "https://edge.cf.test/nowhere"; }),
         "Download redirect is missing a target."},
        {"an error status", with([](auto& f) { f.url = "https://edge.cf.test/gone"; }),
         "Download provider returned an error: 404 Not Found"},
    };
    {
        // While `running` lives, the server is claimed, and an install that got as far as claiming
        // would meet that first. The inner block ends the claim before the table below, whose
        // cases need a free server.
        auto running = ensure_server_stopped(state);
        EXPECT_EQ(error_of(install(cases[0].chosen)), "Invalid CurseForge project.") << "checked before the claim";
    }
    // Every refusal is compared with this one snapshot, so a partial download or stray staging
    // entry from any case would show up at once.
    const auto before = tree();
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(install(c.chosen)), c.error) << c.name;
        EXPECT_EQ(tree(), before) << c.name;
    }
    // The redirect to this host has to be refused before a request is sent, not after its answer
    // arrives.
    EXPECT_TRUE(elsewhere.requests().empty());
    for (const auto& sent : cf_requests()) {
        EXPECT_NE(sent, "GET /loop/4") << "a fourth redirect is not followed";
        EXPECT_FALSE(sent.starts_with("HEAD ")) << sent;
    }
    // Failed installs must give their claim back, or the next operation would find the server
    // busy.
    EXPECT_FALSE(state_reads::is_busy(state));
    auto text = with([](auto& f) { f.url = "https://edge.cf.test/text"; });
    // With the right checksum for the same body, the install gets past the point where the wrong
    // sha1 case stopped and fails on the archive check. The checksum is therefore compared before
    // the content is opened.
    text.sha1 = *core::digest_hex("plain text", "sha1");
    EXPECT_EQ(error_of(install(text)), "Content is not a valid ZIP/JAR.");
}

TEST(CurseForgeNames, TitleAndIconFollowTheirRules) {
    // The icon rule reads the configured media host, so the override has to stay alive for the
    // whole test.
    test::ScopedEndpoints endpoints([](core::http::Endpoints& e) { e.curseforge_media_files = "https://media.cf.test"; });
    // A title with nothing visible left falls back to the project id. Control characters are
    // removed, but outer spaces stay when there is other text, as in " ab ". The cut comes at 80
    // characters.
    EXPECT_EQ(curseforge_title("   ", "cf-12345"), "cf-12345");
    EXPECT_EQ(curseforge_title("\x01\n", "cf-1"), "cf-1");
    EXPECT_EQ(curseforge_title(" a\tb ", "cf-1"), " ab ");
    EXPECT_EQ(curseforge_title(std::string(100, 'x'), "cf-1"), std::string(80, 'x'));
    // The two bytes c2 85 encode the single control character U+0085, so cleaning has to work on
    // decoded characters. Dropping single bytes could leave broken UTF-8.
    EXPECT_EQ(curseforge_title("\xc2\x85x", "cf-1"), "x") << "C1 controls go too";
    // The accepted address is stored in normal form: host in lower case, default port 443 left
    // out, space percent-encoded. Plain http, another host, unreadable text and an absent address
    // all give no icon instead of an error.
    EXPECT_EQ(curseforge_icon("https://MEDIA.cf.test:443/a b.png"), "https://media.cf.test/a%20b.png");
    EXPECT_EQ(curseforge_icon("http://media.cf.test/a.png"), std::nullopt);
    EXPECT_EQ(curseforge_icon("https://edge.cf.test/a.png"), std::nullopt);
    EXPECT_EQ(curseforge_icon("not an address"), std::nullopt);
    EXPECT_EQ(curseforge_icon(std::nullopt), std::nullopt);
}

class ExtensionUpdates : public test::ExtensionTest {};

TEST_F(ExtensionUpdates, ExamineTheFirst64ProviderRecordsAndAskOnlyModrinth) {
    std::vector<Extension> list;
    // The three local records stand at the front so that they would use up part of the 64 if they
    // were counted.
    for (int i = 0; i < 3; ++i) {
        auto mine = installed(fmt::format("local-{}", i), fmt::format("plugins/local-{}.jar", i), "x");
        mine.local = true;
        list.push_back(mine);
    }
    list.push_back(installed("cf-12345", "plugins/ruvo-cf-12345-1.jar", "cf"));
    for (int i = 0; i < 69; ++i) {
        const auto id = fmt::format("PROJ{:04}", i);
        list.push_back(installed(id, "plugins/" + id + ".jar", id));
        // Projects 0, 10, 20 and so on up to 60 offer v2 and the others offer v1, the version
        // already installed, so only every tenth has an update.
        publish(id, i % 10 == 0 ? "v2" : "v1", {.bytes = "x"});
    }
    // These two datapack records share their project id with the plugin PROJ0010, yet the id may
    // appear only once in the result.
    auto pack = installed("PROJ0010", "world/datapacks/p.zip", "p", "datapack");
    pack.world = "world";
    auto other_world = pack;
    other_world.world = "other";
    list.insert(list.begin() + 10, pack);
    list.insert(list.begin() + 11, other_world);
    list[5].enabled = false;  // disabled records are examined too
    write_records(list);
    // An answer is ready for the CurseForge id, so its absence from the targets below shows that
    // it was never asked for.
    api.route("GET", "/v2/project/cf-12345/version", test::FakeResponse{.body = "[]"});

    auto updates = find_extension_updates(dir);
    ASSERT_TRUE(updates) << updates.error();
    // 64 examined after the local ones: cf-12345, two datapack records, PROJ0000 to PROJ0060.
    EXPECT_EQ(*updates, (std::vector<std::string>{"PROJ0000", "PROJ0010", "PROJ0020", "PROJ0030", "PROJ0040",
                                                  "PROJ0050", "PROJ0060"}));
    const auto targets = api_targets();
    // The 61 plugins PROJ0000 to PROJ0060 cost one request each and the two datapack records share
    // one, which makes 62; the CurseForge record takes a place among the 64 but costs none. This
    // count is what proves the limit: PROJ0061 to PROJ0068 have no update, so the list above would
    // look the same without it.
    EXPECT_EQ(targets.size(), 62U);
    for (const auto& target : targets) {
        EXPECT_FALSE(target.starts_with("/v2/project/cf-") || target.starts_with("/v2/project/local-")) << target;
    }
    EXPECT_NE(targets[0].find("loaders=%5B%22paper%22%2C%22spigot%22%2C%22bukkit%22%5D"), std::string::npos) << targets[0];
    EXPECT_EQ(std::ranges::count_if(targets, [](const auto& t) { return t.starts_with("/v2/project/PROJ0010/"); }), 2)
        << "the datapack in two worlds is asked once, the plugin of the same project once";
}

// One project answers with status 500 and one with cut-off JSON. Both are skipped and the result
// is an empty list, not an error.
TEST_F(ExtensionUpdates, PassOverEveryFailureOnceTheStoreIsRead) {
    auto mod = installed("MODS0001", "mods/m.jar", "m", "mod");
    auto gone = installed("GONE0001", "plugins/g.jar", "g");
    auto broken = installed("BROK0001", "plugins/b.jar", "b");
    write_records({mod, gone, broken});
    api.route("GET", "/v2/project/GONE0001/version", test::FakeResponse{.status = 500});
    api.route("GET", "/v2/project/BROK0001/version", test::FakeResponse{.body = "{"});
    auto updates = find_extension_updates(dir);
    ASSERT_TRUE(updates) << updates.error();
    EXPECT_TRUE(updates->empty());
    EXPECT_EQ(api_targets().size(), 2U) << "a mod on a Paper server is not asked for";
    // Valid JSON, but the entry is a number instead of a record. An unreadable store is reported,
    // because without it there is nothing to look up.
    temp.write("server/ruvo-extensions.json", "[1]");
    EXPECT_TRUE(error_of(find_extension_updates(dir)).starts_with("Could not read server data: "));
}

class ExtensionVerify : public test::ExtensionTest {
protected:
    Result<void> verify() { return verify_server_extensions(dir); }
};

TEST_F(ExtensionVerify, ChecksWhatTakesEffectAndNamesTheContent) {
    // A server without a store passes, and the check must not create the file as a side effect.
    EXPECT_EQ(error_of(verify()), "(success)");
    EXPECT_FALSE(fs::exists(dir / "ruvo-extensions.json"));

    auto plugin = installed("PLUG0001", "plugins/p.jar", "plugin");
    auto foreign = installed("SPIG0001", "plugins/s.jar", "spigot only");
    // On this Paper server a Spigot record would fail, and so would the pack below with game
    // version 1.8. Both are kept out of the check, the first by being disabled and the second by
    // its world.
    foreign.engine = "spigot";
    foreign.enabled = false;
    auto elsewhere_pack = installed("PACK0001", "other/datapacks/p.zip", "pack", "datapack");
    elsewhere_pack.world = "other";
    elsewhere_pack.game_versions = {"1.8"};
    auto pack = installed("PACK0002", "world/datapacks/p.zip", "pack", "datapack");
    pack.world = "world";
    // The datapack in the active world names vanilla as its engine and still passes, so the
    // software rule that stops the Spigot plugin does not bind datapacks.
    pack.engine = "vanilla";
    write_records({plugin, foreign, elsewhere_pack, pack});
    EXPECT_EQ(error_of(verify()), "(success)") << "disabled content and other worlds are not examined";

    foreign.enabled = true;
    write_records({plugin, foreign});
    EXPECT_EQ(error_of(verify()), "Title SPIG0001 needs different server software. Disable or replace it in Software & extensions.");

    auto old = plugin;
    old.game_versions = {"1.20.4"};
    write_records({old});
    EXPECT_EQ(error_of(verify()), "Title PLUG0001 is not compatible with Minecraft 1.21.1. Disable it or install a matching release.");

    // The record keeps its old hash while the bytes change, which is what the check has to notice.
    temp.write("server/plugins/p.jar", "replaced");
    write_records({plugin});
    EXPECT_EQ(error_of(verify()), "Title PLUG0001 was changed or is missing. Reinstall it before starting.");
    fs::remove(dir / "plugins/p.jar");
    EXPECT_EQ(error_of(verify()), "No such file or directory (os error 2)");

    auto needs = installed("NEED0001", "plugins/n.jar", "n");
    // The file of this record is intact and only the project it requires is absent from the store,
    // so the dependency rule alone can fail.
    needs.requires_ = {"PLUG0001"};
    write_records({needs});
    EXPECT_EQ(error_of(verify()), "An enabled project is missing a required dependency.");
    // Each record so far carried its game versions, so no check had a reason to use the network.
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(ExtensionVerify, FillsMissingGameVersionsOnceAndThenWorksOffline) {
    auto record = installed("PLUG0001", "plugins/p.jar", "plugin");
    record.version_id = "pv1";
    // An empty list is what makes the check ask the provider for the version record.
    record.game_versions = {};
    auto dotted = record;
    // The dot makes this an invalid Modrinth id. It has to be refused before it becomes part of a
    // request path, hence no request.
    dotted.version_id = "1.0";
    write_records({dotted});
    EXPECT_EQ(error_of(verify()), "Invalid content project or version ID.");
    EXPECT_TRUE(api.requests().empty());

    write_records({record});
    api.route("GET", "/v2/version/pv1", test::FakeResponse{.status = 503});
    // Kept to show that a failed lookup leaves the store byte for byte as it was.
    const auto store = test::TempDir::read(dir / "ruvo-extensions.json");
    EXPECT_EQ(error_of(verify()),
              "Cannot verify Title PLUG0001 for this server: Download provider returned an error: 503 Service Unavailable "
              "Check your connection or disable the project before starting.");
    EXPECT_EQ(test::TempDir::read(dir / "ruvo-extensions.json"), store);

    // The version id matches but its project does not. Without this comparison the game versions
    // of a foreign project would be written into the record.
    publish("OTHR0001", "pv1", {.bytes = "x", .game_versions = {"1.21", "1.21.1"}});
    EXPECT_EQ(error_of(verify()), "Installed content metadata belongs to a different project.");
    publish("PLUG0001", "pv1", {.bytes = "x", .game_versions = {"1.21.1"}, });
    ASSERT_EQ(error_of(verify()), "(success)");
    EXPECT_EQ(records()[0].game_versions, std::vector<std::string>{"1.21.1"});
    // Another lookup would now fail, so success together with an unchanged request count shows
    // that the versions came from the store.
    api.route("GET", "/v2/version/pv1", test::FakeResponse{.status = 503});
    const auto asked = api.requests().size();
    EXPECT_EQ(error_of(verify()), "(success)") << "offline after the filled list was stored";
    EXPECT_EQ(api.requests().size(), asked);
}

}  // namespace
}  // namespace ruvo::server
