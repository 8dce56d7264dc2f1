// Modrinth installs with their dependencies, against https fakes of the API and the file host.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "core/digest.hpp"

#include "extension_fixture.hpp"
#include "server/extensions/extension_install.hpp"
#include "server/extensions/install_files.hpp"
#include "server/state/operation_guard.hpp"
#include "server_state_reads.hpp"
#include "support/result_text.hpp"

namespace ruvo::server {
namespace {


// Tests publish releases to the fakes, call install, and compare the error text, the records or
// the folder with what they expect. googletest builds a new fixture for each TEST_F, so routes,
// listings and recorded requests do not carry over between tests. They do carry over between the
// cases of a table inside one test.
class ExtensionInstall : public test::ExtensionTest {
protected:
    Result<void> install(std::string_view ref, std::string_view kind = "plugin") {
        return install_extension_with_dependencies(dir, kind, ref, state);
    }
    // The arguments give four shapes: a project, a project pinned to a version, a version alone
    // whose project must be looked up, and neither, which the install reports as an external
    // dependency. A missing project is written as JSON null, while a missing version is left out.
    static test::OrderedJson required(std::optional<std::string> project, std::optional<std::string> version = std::nullopt) {
        test::OrderedJson dependency{{"dependency_type", "required"}};
        dependency["project_id"] = project ? test::OrderedJson(*project) : test::OrderedJson(nullptr);
        if (version) dependency["version_id"] = *version;
        return dependency;
    }
    // Nothing outside the staging folder changed, none is left, and the claim is gone.
    void expect_untouched(const std::map<std::string, std::string>& before, const std::string& what) {
        // tree() maps paths to content hashes, so a changed, added or deleted file breaks the
        // equality. The snapshot must be taken after the test's own writes to the folder.
        EXPECT_EQ(tree(), before) << what;
        for (const auto& [path, unused] : tree()) EXPECT_FALSE(path.starts_with(".ruvo-stage-")) << what << ": " << path;
        EXPECT_FALSE(state_reads::is_busy(state)) << what;
    }
};

// The graph reaches one project twice: AAAA0001 needs BBBB0002 and the version vc1, and BBBB0002
// needs CCCC0003, to which vc1 belongs. DDDD0004 is only optional, so a lookup of it would show up
// as an extra request.
TEST_F(ExtensionInstall, ASlugWithItsDependenciesIsOneCommit) {
    const auto a = plugin_bytes("a"), b = plugin_bytes("b"), c = plugin_bytes("c");
    publish("AAAA0001", "va1", {.bytes = a, .dependencies = {required("BBBB0002"), required(std::nullopt, "vc1")}}, "alpha",
            {{"icon_url", "https://cdn.modrinth.test/icon.png"}});
    publish("BBBB0002", "vb1", {.bytes = b, .dependencies = {required("CCCC0003"), {{"dependency_type", "optional"}, {"project_id", "DDDD0004"}}}});
    publish("CCCC0003", "vc1", {.bytes = c, .loaders = {"bukkit"}});

    ASSERT_EQ(test::error_of(install("alpha")), "(success)");

    // The order shows the queue at work. The slug is resolved first, then vc1 is looked up because
    // AAAA0001 names it without a project, then BBBB0002 is taken, then vc1. The last listing
    // serves BBBB0002's unpinned need for CCCC0003. The search names paper, spigot and bukkit,
    // which is how vc1 with only the bukkit loader fits a paper server.
    EXPECT_EQ(api_targets(), (std::vector<std::string>{
        "/v2/project/alpha/version?loaders=%5B%22paper%22%2C%22spigot%22%2C%22bukkit%22%5D"
        "&game_versions=%5B%221.21.1%22%5D&include_changelog=false",
        "/v2/project/alpha", "/v2/project/AAAA0001", "/v2/version/vc1",
        "/v2/project/BBBB0002/version?loaders=%5B%22paper%22%2C%22spigot%22%2C%22bukkit%22%5D"
        "&game_versions=%5B%221.21.1%22%5D&include_changelog=false",
        "/v2/project/BBBB0002", "/v2/version/vc1", "/v2/project/CCCC0003",
        "/v2/project/CCCC0003/version?loaders=%5B%22paper%22%2C%22spigot%22%2C%22bukkit%22%5D"
        "&game_versions=%5B%221.21.1%22%5D&include_changelog=false"}));
    EXPECT_EQ(cdn_requests_for("/data/CCCC0003/vc1.jar"), 1U);
    for (const auto& [id, version, bytes] : {std::tuple{"AAAA0001", "va1", a}, {"BBBB0002", "vb1", b}, {"CCCC0003", "vc1", c}}) {
        EXPECT_EQ(test::TempDir::read(dir / fmt::format("plugins/ruvo-{}-{}.jar", id, version)), bytes);
    }
    // The file is compared as text, so key order, indentation and the absence of a final line
    // break are part of the expectation. requires_ has its underscore because requires is a C++20
    // keyword.
    const auto entry = [](std::string_view id, std::string_view version, std::string_view hash, std::string_view icon,
                          std::string_view requires_, std::string_view pins) {
        return fmt::format(R"(  {{
    "icon_url": {},
    "local": false,
    "project_id": "{}",
    "version_id": "{}",
    "title": "Title {}",
    "kind": "plugin",
    "engine": "paper",
    "world": null,
    "path": "plugins/ruvo-{}-{}.jar",
    "hash": "{}",
    "enabled": true,
    "requires": {},
    "required_versions": {},
    "incompatible": [],
    "game_versions": [
      "1.21.1"
    ]
  }})", icon, id, version, id, id, version, hash, requires_, pins);
    };
    // AAAA0001 requires both projects but pins only CCCC0003, which it named by version. BBBB0002
    // requires CCCC0003 without a pin, so its required_versions is empty.
    const std::string golden =
        "[\n" +
        entry("AAAA0001", "va1", test::sha256_of(a), "\"https://cdn.modrinth.test/icon.png\"",
              "[\n      \"BBBB0002\",\n      \"CCCC0003\"\n    ]", "{\n      \"CCCC0003\": \"vc1\"\n    }") +
        ",\n" + entry("BBBB0002", "vb1", test::sha256_of(b), "null", "[\n      \"CCCC0003\"\n    ]", "{}") + ",\n" +
        entry("CCCC0003", "vc1", test::sha256_of(c), "null", "[]", "{}") + "\n]";
    EXPECT_EQ(test::TempDir::read(dir / "ruvo-extensions.json"), golden);
    EXPECT_EQ(state_reads::console_lines(state).back(),
              "Installed 3 project(s), including required dependencies. Start the server to load them.");
    EXPECT_FALSE(state_reads::is_busy(state));
}

TEST_F(ExtensionInstall, FailuresBeforeTheCommitLeaveTheFolderAsItWas) {
    // This record gives the folder content that must survive, and the conflict case collides with
    // it.
    const auto kept = installed("KEPT0001", "plugins/ruvo-KEPT0001-v1.jar", plugin_bytes("kept"));
    write_records({kept});
    const auto a = plugin_bytes("a"), b = plugin_bytes("b");
    struct Case {
        std::string name;
        // Runs inside the loop just before its own install, because the cases share the fakes and
        // would otherwise replace one another's routes.
        std::function<void()> publish;
        std::string error;
    };
    const std::vector<Case> cases{
        {"a bad last sha512",
         [&] {
             publish("AAAA0001", "va1", {.bytes = a, .dependencies = {required("BBBB0002")}});
             // The bad sha512 sits on the dependency, so the requested project itself is in order,
             // and its file must not stay behind either.
             publish("BBBB0002", "vb1", {.bytes = b, .hashes = {{"sha512", std::string(128, '0')}}});
         },
         "Download failed its checksum verification."},
        {"only a sha256", [&] { publish("AAAA0001", "va1", {.bytes = a, .hashes = {{"sha256", test::sha256_of(a)}}}); },
         "Provider checksum is missing."},
        {"a size over 128 MiB", [&] { publish("AAAA0001", "va1", {.bytes = a, .size = 134217729}); },
         "Content file exceeds its download limit."},
        {"a size that lies", [&] { publish("AAAA0001", "va1", {.bytes = a, .size = a.size() + 1}); },
         "Content file size does not match its metadata."},
        {"another game version", [&] { publish("AAAA0001", "va1", {.bytes = a, .game_versions = {"1.20.4"}}); },
         "Content is not compatible with this server version and loader."},
        {"no dedicated server",
         [&] { publish("AAAA0001", "va1", {.bytes = a}, "", {{"server_side", "unsupported"}}); },
         "This project does not support dedicated servers."},
        {"a slug of another project",
         [&] {
             publish("AAAA0001", "va1", {.bytes = a}, "alpha");
             // Replaces the project answer only. The listing under alpha still names AAAA0001, so
             // the two ids no longer agree.
             api.route("GET", "/v2/project/alpha", test::FakeResponse{.body = R"({"id":"ZZZZ9999"})"});
         },
         "Dependency version belongs to a different project."},
        {"an external dependency",
         [&] { publish("AAAA0001", "va1", {.bytes = a, .dependencies = {required(std::nullopt)}}); },
         "This project requires an external dependency. Install it manually before using the project."},
        {"a conflict with installed content",
         [&] {
             publish("AAAA0001", "va1",
                     {.bytes = a, .dependencies = {{{"dependency_type", "incompatible"}, {"project_id", "KEPT0001"}}}});
         },
         "A required project conflicts with installed content."},
        {"conflicting pins",
         [&] {
             publish("AAAA0001", "va1", {.bytes = a, .dependencies = {required("BBBB0002", "vb1"), required("CCCC0003")}});
             publish("BBBB0002", "vb1", {.bytes = b});
             // vb2 is published last and so heads the listing. CCCC0003 asks for BBBB0002 without
             // a version and gets vb2, while AAAA0001 pins vb1.
             publish("BBBB0002", "vb2", {.bytes = b});
             publish("CCCC0003", "vc1", {.bytes = plugin_bytes("c"), .dependencies = {required("BBBB0002")}});
         },
         "Required dependencies demand conflicting versions."},
        {"a pinned version of a badly named project",
         [&] {
             publish("AAAA0001", "va1", {.bytes = a, .dependencies = {required(std::nullopt, "vz1")}});
             auto odd = publish("ZZZZ0001", "vz1", {.bytes = b});
             // The dependency gives a version and no project, so the project id is learned from
             // this answer. Ids become part of installed file names, and this one would bring a
             // path separator into them.
             odd["project_id"] = "../x";
             api.route("GET", "/v2/version/vz1", test::FakeResponse{.body = odd.dump()});
         },
         "Invalid content project or version ID."},
        {"a provider error", [&] { api.route("GET", "/v2/project/alpha/version", test::FakeResponse{.status = 503}); },
         "Download provider returned an error: 503 Service Unavailable"},
        {"no release", [&] { api.route("GET", "/v2/project/alpha/version", test::FakeResponse{.body = "[]"}); },
         "No compatible server release exists for this project."},
        {"a file that is no plugin",
         [&] { publish("AAAA0001", "va1", {.bytes = zip_bytes({{"fabric.mod.json", "{}"}})}); },
         "The selected download does not contain the expected server content metadata."},
    };
    for (const auto& c : cases) {
        // Clears the slug's routes left by an earlier case, and must come before the case's own
        // setup, which may set them again. The routes by id stay, and the listing of AAAA0001
        // keeps growing; a case's own release counts because it stands at the front.
        api.route("GET", "/v2/project/alpha/version", test::FakeResponse{.status = 404});
        api.route("GET", "/v2/project/alpha", test::FakeResponse{.status = 404});
        c.publish();
        const auto before = tree();
        const std::string ref = c.name == "a slug of another project" || c.name == "a provider error" || c.name == "no release"
                                    ? "alpha"
                                    : "AAAA0001";
        EXPECT_EQ(test::error_of(install(ref)), c.error) << c.name;
        expect_untouched(before, c.name);
    }
}

TEST_F(ExtensionInstall, ThirtyThreeProjectsAreTooMany) {
    // A chain in which a project needs the next one: PROJ0000 needs PROJ0001, and so on to
    // PROJ0032, which needs nothing. From PROJ0000 that makes 33 projects, from PROJ0001 exactly
    // 32.
    for (int i = 0; i < 33; ++i) {
        test::OrderedJson dependencies = test::OrderedJson::array();
        if (i < 32) dependencies.push_back(required(fmt::format("PROJ{:04}", i + 1)));
        publish(fmt::format("PROJ{:04}", i), fmt::format("v{}", i), {.bytes = plugin_bytes(std::to_string(i)), .dependencies = dependencies});
    }
    const auto before = tree();
    EXPECT_EQ(test::error_of(install("PROJ0000")), "Content dependency graph exceeds 32 projects.");
    expect_untouched(before, "33 projects");
    // Files are fetched while the graph is walked: 32 downloads are done when the 33rd project is
    // refused, and they must leave no trace in the folder.
    EXPECT_EQ(cdn.requests().size(), 32U);
    ASSERT_EQ(test::error_of(install("PROJ0001")), "(success)") << "exactly 32 install";
    EXPECT_EQ(records().size(), 32U);
}

TEST_F(ExtensionInstall, RefusesBadIdsBeforeTheClaimAndWhileTheServerIsBusy) {
    EXPECT_EQ(test::error_of(install(std::string(81, 'a'))), "Invalid content project or version ID.");
    EXPECT_EQ(test::error_of(install("a.b")), "Invalid content project or version ID.");
    {
        // held keeps the claim until the end of this block. The bad id still gets the id text,
        // which shows that ids are checked before the claim, while the well-formed alpha gets the
        // busy text.
        auto held = ensure_server_stopped(state);
        ASSERT_TRUE(held);
        EXPECT_EQ(test::error_of(install("a.b")), "Invalid content project or version ID.");
        EXPECT_EQ(test::error_of(install("alpha")), "Stop the server and wait for it to finish before changing its files.");
    }
    EXPECT_TRUE(api.requests().empty());
    EXPECT_EQ(test::error_of(install("alpha", "mod")), "Choose server software that supports this content type first.");
}

TEST_F(ExtensionInstall, TheVersionChangeRefusesIdsThatNameNoModrinthProject) {
    // This project can be found on the fake API, so the refusal below rests on the id alone, and
    // the empty request list confirms that nothing was looked up.
    publish("cf-12345", "v1", {.bytes = plugin_bytes("squatter")});
    LocalServerState private_state;
    for (const auto id : {"cf-12345", "local-0123"}) {
        EXPECT_EQ(test::error_of(install_extension_with_dependencies_for_version(dir, "plugin", id, private_state)),
                  "It was not installed from Modrinth.");
    }
    EXPECT_TRUE(api.requests().empty());
    publish("AAAA0001", "va1", {.bytes = plugin_bytes("a")});
    EXPECT_EQ(test::error_of(install_extension_with_dependencies_for_version(dir, "plugin", "AAAA0001", private_state)),
              "(success)");
    // Messages go to the state that was passed in, so the fixture's own state gets no console
    // lines.
    EXPECT_EQ(state_reads::console_lines(private_state).size(), 1U);
    EXPECT_TRUE(state_reads::console_lines(state).empty());
}

TEST_F(ExtensionInstall, ReinstallReplacesTheManagedFileButNeverAnEditedOne) {
    const auto v1 = plugin_bytes("one");
    publish("AAAA0001", "va1", {.bytes = v1});
    ASSERT_EQ(test::error_of(install("AAAA0001")), "(success)");
    // The target file already exists here, but it is the recorded one with its recorded hash, so
    // it does not block the install and the record is not doubled.
    ASSERT_EQ(test::error_of(install("AAAA0001")), "(success)") << "the same version again";
    EXPECT_EQ(records().size(), 1U);
    const auto v2 = plugin_bytes("two");
    // va2 now heads the listing, so a plain install by id acts as an update: the va1 file goes and
    // the single record moves to va2.
    publish("AAAA0001", "va2", {.bytes = v2});
    ASSERT_EQ(test::error_of(install("AAAA0001")), "(success)");
    EXPECT_FALSE(std::filesystem::exists(dir / "plugins/ruvo-AAAA0001-va1.jar"));
    ASSERT_EQ(records().size(), 1U);
    EXPECT_EQ(records()[0].version_id, "va2");

    // The content no longer matches the hash in the record, so the update to va3 has to stop
    // before it replaces this file.
    temp.write("server/plugins/ruvo-AAAA0001-va2.jar", "edited");
    publish("AAAA0001", "va3", {.bytes = plugin_bytes("three")});
    const auto before = tree();
    EXPECT_EQ(test::error_of(install("AAAA0001")), std::string(installed_file_changed_text));
    expect_untouched(before, "edited");

    std::filesystem::remove(dir / "plugins/ruvo-AAAA0001-va2.jar");
    // va3 is still the version to install, so this file sits exactly where the download would go,
    // and no record names it. The edited file above had a record, hence the different text.
    temp.write("server/plugins/ruvo-AAAA0001-va3.jar", "left by hand");
    EXPECT_EQ(test::error_of(install("AAAA0001")), std::string(foreign_file_text));
}

TEST_F(ExtensionInstall, FileDownloadsKeepTheProviderTexts) {
    const auto a = plugin_bytes("a");
    const auto version = publish("AAAA0001", "va1", {.bytes = a});
    const std::string file = "/data/AAAA0001/va1.jar";
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string error;
    };
    // The first four cases replace the file host's answer; the last one changes the listing
    // instead. Nothing is restored in between, so an arrange step has to set the whole answer its
    // case depends on.
    const std::vector<Case> cases{
        {"a body that breaks off", [&] { cdn.route("GET", file, test::FakeResponse{.body = a, .break_after = 10}); },
         "Download was interrupted."},
        {"a missing file", [&] { cdn.route("GET", file, test::FakeResponse{.status = 404}); },
         "Download provider returned an error: 404 Not Found"},
        {"a redirect", [&] { cdn.route("GET", file, test::FakeResponse::redirect("https://cdn.modrinth.test/x")); },
         "Download provider returned an error: 302 Found"},
        {"more than announced", [&] { cdn.route("GET", file, test::FakeResponse{.body = a + "x"}); },
         "Content file size does not match its metadata."},
        {"a file off the file host",
         [&] {
             auto moved = version;
             // This host is one of the fakes but serves the API, so the address is refused for not
             // being the file host, not for being unreachable.
             moved["files"][0]["url"] = "https://api.modrinth.test/data/AAAA0001/va1.jar";
             api.route("GET", "/v2/project/AAAA0001/version", test::FakeResponse{.body = test::OrderedJson::array({moved}).dump()});
         },
         "Download address is outside the allowed provider endpoints."},
    };
    const auto before = tree();
    for (const auto& c : cases) {
        c.arrange();
        EXPECT_EQ(test::error_of(install("AAAA0001")), c.error) << c.name;
        expect_untouched(before, c.name);
    }
}

TEST_F(ExtensionInstall, ProjectsThatNeedEachOtherAreTakenOnce) {
    // The two projects form a cycle. It ends because a project already taken is not taken again,
    // so two records and two downloads are enough.
    publish("AAAA0001", "va1", {.bytes = plugin_bytes("a"), .dependencies = {required("BBBB0002")}});
    publish("BBBB0002", "vb1", {.bytes = plugin_bytes("b"), .dependencies = {required("AAAA0001")}});
    ASSERT_EQ(test::error_of(install("AAAA0001")), "(success)");
    EXPECT_EQ(records().size(), 2U);
    EXPECT_EQ(cdn.requests().size(), 2U);
}

TEST_F(ExtensionInstall, TheFirstFileServesWhenNoneIsPrimaryAndSha1Suffices) {
    const auto bytes = plugin_bytes("a");
    auto version = publish("AAAA0001", "va1", {.bytes = bytes, .hashes = {{"sha1", *core::digest_hex(bytes, "sha1")}}});
    version["files"][0]["primary"] = false;
    // The copy differs only in its url, so the requests for /elsewhere.jar tell which file was
    // chosen.
    auto second = version["files"][0];
    second["url"] = cdn.url("/elsewhere.jar");
    version["files"].push_back(second);
    api.route("GET", "/v2/project/AAAA0001/version",
              test::FakeResponse{.body = test::OrderedJson::array({version}).dump()});
    ASSERT_EQ(test::error_of(install("AAAA0001")), "(success)");
    EXPECT_EQ(cdn_requests_for("/elsewhere.jar"), 0U);
}

TEST_F(ExtensionInstall, ADatapackBelongsToTheActiveWorld) {
    const auto pack = zip_bytes({{"pack.mcmeta", "{}"}});
    publish("PACK0001", "vp1", {.bytes = pack, .loaders = {"datapack"}});
    // The target world comes from level-name. Its folder does not exist beforehand, so an install
    // into the active world creates what it needs, whereas a world passed by name must already
    // exist.
    ASSERT_EQ(test::error_of(install("PACK0001", "datapack")), "(success)");
    // Switching the active world makes the same project a second record, since records are told
    // apart by world as well as by project.
    temp.write("server/server.properties", "level-name=second\n");
    ASSERT_EQ(test::error_of(install("PACK0001", "datapack")), "(success)");
    const auto list = records();
    ASSERT_EQ(list.size(), 2U) << "the copy in the other world stays";
    EXPECT_EQ(list[0].world, "world");
    EXPECT_EQ(list[0].path, "world/datapacks/ruvo-PACK0001-vp1.zip");
    EXPECT_EQ(list[1].world, "second");
    EXPECT_EQ(test::TempDir::read(dir / "second/datapacks/ruvo-PACK0001-vp1.zip"), pack);
    EXPECT_TRUE(std::filesystem::exists(dir / list[0].path));
}

// An update replaces the record in its own scope: a datapack of a world that is not active stays
// in that world, and a disabled record comes back disabled.
TEST_F(ExtensionInstall, AnUpdateKeepsTheRecordsWorldAndItsEnabledState) {
    const auto pack = zip_bytes({{"pack.mcmeta", "{}"}});
    const auto pack2 = zip_bytes({{"pack.mcmeta", R"({"v":2})"}});
    struct Case {
        std::string name;
        std::string kind;
        std::optional<std::string> world;
        bool enabled;
        std::string old_path;
        std::string new_path;
    };
    const std::vector<Case> cases{
        {"an enabled plugin", "plugin", std::nullopt, true, "plugins/ruvo-PLUG0001-v1.jar", "plugins/ruvo-PLUG0001-v2.jar"},
        {"a disabled plugin", "plugin", std::nullopt, false, "plugins/ruvo-PLUG0001-v1.jar.disabled",
         "plugins/ruvo-PLUG0001-v2.jar.disabled"},
        {"a datapack of another world", "datapack", "second", true, "second/datapacks/ruvo-PACK0001-v1.zip",
         "second/datapacks/ruvo-PACK0001-v2.zip"},
        {"a disabled datapack of another world", "datapack", "second", false,
         "second/datapacks/ruvo-PACK0001-v1.zip.disabled", "second/datapacks/ruvo-PACK0001-v2.zip.disabled"},
    };
    for (const auto& c : cases) {
        const bool datapack = c.kind == "datapack";
        const std::string id = datapack ? "PACK0001" : "PLUG0001";
        const auto bytes = datapack ? pack : plugin_bytes("old");
        const auto newer = datapack ? pack2 : plugin_bytes("new");
        auto record = installed(id, c.old_path, bytes, c.kind);
        record.world = c.world;
        record.enabled = c.enabled;
        // The active world holds the same datapack, enabled: another record, which stays as it is.
        auto in_active = installed(id, "world/datapacks/ruvo-PACK0001-v1.zip", pack, "datapack");
        in_active.world = "world";
        // The bystander goes first, so back() is the updated record and front() the one that must
        // not change. In the plugin cases its file is on disk too, but no record lists it.
        write_records(datapack ? std::vector{in_active, record} : std::vector{record});
        publish(id, "v2", {.bytes = newer, .loaders = {datapack ? "datapack" : "paper"}});

        // The world is passed because an install without one goes to the active world, where the
        // other copy is. The enabled state is not passed: it has to come from the existing record.
        ASSERT_EQ(test::error_of(install_extension_with_dependencies(dir, c.kind, id, state, c.world)), "(success)") << c.name;
        const auto list = records();
        ASSERT_EQ(list.size(), datapack ? 2U : 1U) << c.name;
        const auto& updated = list.back();
        EXPECT_EQ(updated.version_id, "v2") << c.name;
        EXPECT_EQ(updated.world, c.world) << c.name;
        EXPECT_EQ(updated.enabled, c.enabled) << c.name;
        EXPECT_EQ(updated.path, c.new_path) << c.name;
        EXPECT_EQ(test::TempDir::read(dir / c.new_path), newer) << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir / c.old_path)) << c.name;
        if (datapack) {
            EXPECT_EQ(list.front().path, in_active.path) << c.name;
            EXPECT_EQ(list.front().version_id, "v1") << c.name;
            EXPECT_FALSE(std::filesystem::exists(dir / "world/datapacks/ruvo-PACK0001-v2.zip")) << c.name;
        }
        // Removes this case's files before the next one. The records need no clearing, because
        // write_records sets the list anew.
        for (const auto* folder : {"plugins", "second", "world"}) std::filesystem::remove_all(dir / folder);
    }
}

TEST_F(ExtensionInstall, ANamedWorldMustBeOneFolderThatExists) {
    publish("PACK0001", "vp1", {.bytes = zip_bytes({{"pack.mcmeta", "{}"}}), .loaders = {"datapack"}});
    temp.write("server/world/level.dat", "level");
    // This nested folder exists, so deep/inside is refused for being more than one folder name,
    // not for being absent. The case gone is the opposite: a proper name without a folder.
    temp.write("server/deep/inside/level.dat", "level");
    const auto before = tree();
    const struct {
        const char* world;
        const char* error;
    } cases[] = {
        {"gone", "World folder was not found."},
        {"deep/inside", "Invalid server file or folder name."},
        {"..", "Invalid server file or folder name."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test::error_of(install_extension_with_dependencies(dir, "datapack", "PACK0001", state, std::string(c.world))),
                  c.error)
            << c.world;
    }
    expect_untouched(before, "named worlds");
    EXPECT_TRUE(cdn.requests().empty());
}

// A release that lists more required projects than the queue may hold: the second item finds
// 1025 waiting behind it.
TEST_F(ExtensionInstall, AQueueOfMoreThan1024WaitingItemsFailsTheRun) {
    test::OrderedJson dependencies = test::OrderedJson::array();
    // The entries name the same project, so the limit counts waiting items and not distinct
    // projects, of which there are only two here. AAAA0001 queues 1026 items, and taking one
    // leaves 1025, one above the limit.
    for (int i = 0; i < 1026; ++i) dependencies.push_back(required("BBBB0002"));
    publish("AAAA0001", "va1", {.bytes = plugin_bytes("a"), .dependencies = dependencies});
    publish("BBBB0002", "vb1", {.bytes = plugin_bytes("b")});
    const auto before = tree();
    EXPECT_EQ(test::error_of(install("AAAA0001")), "Dependency queue is too large.");
    expect_untouched(before, "1026 waiting");
    EXPECT_EQ(cdn_requests_for("/data/BBBB0002/vb1.jar"), 0U) << "refused before its download";
}

// A set of downloads at the run's limit: four files of 128 MiB and one byte more.
TEST_F(ExtensionInstall, DownloadsPastHalfAGibibyteFailTheRun) {
    // 134217728 bytes is the largest size a single file may have; one byte more is refused in the
    // failure table. It has to be a real plugin archive, or its content would be refused instead
    // of the total.
    const auto big = test::stored_plugin_of_size("big", 134217728);
    ASSERT_EQ(big.size(), 134217728U);
    const test::OrderedJson hashes{{"sha1", *core::digest_hex(big, "sha1")}};
    // A chain from BIG00000 to BIG00003 and then TINY0001. The four big files add up to 536870912
    // bytes, exactly 512 MiB, and the tiny one makes it 536870913.
    for (int i = 0; i < 4; ++i) {
        const auto id = fmt::format("BIG{:05}", i);
        test::OrderedJson dependencies = test::OrderedJson::array({required(i < 3 ? fmt::format("BIG{:05}", i + 1) : "TINY0001")});
        // The release's bytes stay empty, so no copy of the archive is kept per project. Size and
        // hash are given explicitly, and the route set next replaces the empty body.
        publish(id, "v1", {.bytes = "", .dependencies = dependencies, .hashes = hashes, .size = big.size()});
        // The handler holds big by reference and builds a body per request, so big must live until
        // the last download.
        cdn.route("GET", fmt::format("/data/{}/v1.jar", id), [&big](const test::RecordedRequest&) {
            return test::FakeResponse{.body = big};
        });
    }
    // "x" is no plugin archive, so the total has to be checked before the content, or the metadata
    // error would come first.
    publish("TINY0001", "v1", {.bytes = "x", .hashes = {{"sha1", *core::digest_hex("x", "sha1")}}});
    const auto before = tree();
    EXPECT_EQ(test::error_of(install("BIG00000")), "Combined dependency downloads exceed 512 MB.");
    expect_untouched(before, "512 MiB + 1");
}

}  // namespace
}  // namespace ruvo::server
