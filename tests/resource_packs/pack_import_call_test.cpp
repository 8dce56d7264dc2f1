// The import and download commands as the front end reaches them, through ruvo-call in a home of
// the test's own (its game folder is <home>/.minecraft).

#include <gtest/gtest.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "support/fake_http_server.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"
#include "tools/ruvo_call_child.hpp"

namespace ruvo::resource_packs {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Runs each command as a child process against a home made for the test, then checks both its
// printed answer and the files it left behind.
class PackImportCallTest : public test::TempDirTest {
protected:
    // These initialisers build on one another, packs on game and game on the base class's temp, so
    // their order matters.
    fs::path game = temp / ".minecraft";
    fs::path packs = game / "resourcepacks";

    // The source zip lies outside the game folder because a file already in the pack folder is
    // refused. The pack folder itself is not created, which lets a later test check that refusals
    // do not create it either.
    void SetUp() override {
        faithful = test::info_zip(temp, "outside/Faithful.zip", {{"pack.mcmeta", std::string(pack_mcmeta)}});
        // One stored set is active, so new packs must join it.
        temp.write(".minecraft/.ruvo/resource-pack-sets.json",
                   R"({"activeId": "rp-1", "sets": [{"id": "rp-1", "name": "Mine", "packs": []}]})");
    }

    // Points the configuration directory into the temporary home, and passes an endpoints file
    // only if the test has set one. Standard error must stay empty even for refusals, whose text
    // arrives on standard output. One trailing newline is cut so that texts can be compared
    // exactly.
    tools::call_child::RuvoCallOutcome run(std::vector<std::string> args) {
        std::vector<std::pair<std::string, std::string>> env{{"XDG_CONFIG_HOME", (temp / "config").string()}};
        if (!endpoints_file.empty()) env.emplace_back("RUVO_ENDPOINTS", endpoints_file.string());
        auto outcome = tools::call_child::run_ruvo_call(temp.path(), std::move(args), env);
        EXPECT_EQ(outcome.err, "");
        if (outcome.out.ends_with('\n')) outcome.out.pop_back();
        return outcome;
    }
    // For commands that must succeed with exit code 0. Parsing runs without exceptions, so output
    // that is no JSON becomes a discarded value after the exit code has been checked.
    Json answer(std::vector<std::string> args) {
        auto outcome = run(std::move(args));
        EXPECT_EQ(outcome.code, 0) << outcome.out;
        return Json::parse(outcome.out, nullptr, false);
    }
    // For commands that must fail with exit code 1; the output is then the plain error text, not
    // JSON.
    std::string refusal(std::vector<std::string> args) {
        auto outcome = run(std::move(args));
        EXPECT_EQ(outcome.code, 1) << outcome.out;
        return outcome.out;
    }
    // The arguments are built as a Json value and dumped, so that special characters in a path are
    // escaped properly.
    Json import(const std::vector<fs::path>& paths) {
        Json list = Json::array();
        for (const auto& path : paths) list.push_back(path.string());
        return answer({"import_resource_packs", Json{{"paths", list}, {"mcVersion", "1.21.4"}}.dump()});
    }
    // Keeps the order of the listing, which the tests compare as well.
    static std::vector<std::string> pack_names(const Json& listing) {
        std::vector<std::string> names;
        for (const auto& pack : listing.at("packs")) names.push_back(pack.at("name"));
        return names;
    }
    // Gives null if no set has the active id, so a comparison with the expected packs fails
    // instead of the lookup ending the test.
    static Json active_set_packs(const Json& listing) {
        for (const auto& set : listing.at("sets")) {
            if (set.at("id") == listing.at("activeSetId")) return set.at("packs");
        }
        return nullptr;
    }

    // Format 46 is the one for 1.21.4, the version these commands pass.
    static constexpr std::string_view pack_mcmeta = R"({"pack": {"pack_format": 46, "description": "x"}})";
    fs::path faithful;
    fs::path endpoints_file;
};

TEST_F(PackImportCallTest, OneZipImportedTwiceGetsTwoNamesInTheActiveSet) {
    import({faithful});
    const auto listing = import({faithful});
    // The blank in "Faithful (2).zip" sorts before the dot in "Faithful.zip", so the second import
    // leads the listing. The active set keeps the order in which the packs were added.
    EXPECT_EQ(pack_names(listing), (std::vector<std::string>{"Faithful (2).zip", "Faithful.zip"}));
    EXPECT_EQ(listing.at("mcVersion"), "1.21.4");
    EXPECT_EQ(listing.at("notice"), nullptr);
    EXPECT_EQ(active_set_packs(listing), (Json{"Faithful.zip", "Faithful (2).zip"}));
}

TEST_F(PackImportCallTest, FailedPathsBecomeTheNoticeOrTheFailure) {
    temp.write("outside/notes.txt", "hi");
    // A folder without pack.mcmeta, so that it is refused for that and not for its kind.
    temp.write("outside/NoMeta/readme.txt", "hi");
    EXPECT_EQ(refusal({"import_resource_packs", R"({"paths": [], "mcVersion": "1.21.4"})"}), "No files were dropped.");
    // Nothing imported and nothing there: the texts are the failure, one per line.
    EXPECT_EQ(refusal({"import_resource_packs",
                       Json{{"paths", {(temp / "outside/notes.txt").string(), (temp / "outside/NoMeta").string()}},
                            {"mcVersion", "1.21.4"}}
                           .dump()}),
              "Only .zip resource packs or pack folders can be added.\nNoMeta has no pack.mcmeta.");
    // One path imports: the listing answers and the texts join by blanks in its notice.
    const auto listing =
        import({temp / "outside/notes.txt", faithful, temp / "outside/NoMeta", packs / "Faithful.zip"});
    // Three of the four paths fail, and their texts follow the order of the paths. The last path
    // names the copy that the second one has just made, so it is refused as already present and
    // gets no second name.
    EXPECT_EQ(pack_names(listing), std::vector<std::string>{"Faithful.zip"});
    EXPECT_EQ(listing.at("notice"),
              "Only .zip resource packs or pack folders can be added. NoMeta has no pack.mcmeta. "
              "That pack is already in this resource pack folder.");
}

TEST_F(PackImportCallTest, ALinkDeepInAPickedFolderCopiesNothing) {
    // The folder is a valid pack apart from one link, which lies three folders down beside an
    // ordinary file. A check of the top level alone would miss it.
    temp.write("outside/Deep/pack.mcmeta", std::string(pack_mcmeta));
    temp.write("outside/Deep/assets/minecraft/textures/a.png", "png");
    fs::create_symlink("/etc/hostname", temp / "outside/Deep/assets/minecraft/textures/b.png");
    EXPECT_EQ(refusal({"import_resource_packs",
                       Json{{"paths", {(temp / "outside/Deep").string()}}, {"mcVersion", "1.21.4"}}.dump()}),
              "Symlinks are not copied.");
    // A missing pack folder and an empty one both count as nothing copied; names_in is asked only
    // if the folder exists.
    EXPECT_TRUE(!fs::exists(packs) || test::names_in(packs).empty());
}

TEST_F(PackImportCallTest, ADroppedFileKeepsOnlyTheLastPartOfItsName) {
    // The file's bytes travel as the body, its name and the version as headers. The name is cut at
    // backslashes too, although Linux allows them inside a file name, so only "My Pack.zip" is
    // left.
    const auto listing = answer({"import_resource_pack_bytes", "--body", faithful.string(), "--header",
                                 "x-file-name: C:\\Downloads\\My Pack.zip", "--header", "x-mc-version: 1.21.4"});
    EXPECT_EQ(pack_names(listing), std::vector<std::string>{"My Pack.zip"});
    EXPECT_EQ(listing.at("mcVersion"), "1.21.4");
    EXPECT_EQ(active_set_packs(listing), Json{"My Pack.zip"});
    // The stored file must equal the source byte for byte.
    EXPECT_EQ(test::TempDir::read(packs / "My Pack.zip"), test::TempDir::read(faithful));
}

TEST_F(PackImportCallTest, DroppedFilesAreRefusedWithTheirTexts) {
    const auto html = temp.write("outside/page.html", "<!doctype html>");
    const auto empty = temp.write("outside/empty", "");
    // The name field holds the whole header line. Each row breaks one rule: "../" has no last part
    // left, .rar is the wrong ending, and the last two have a good name but an empty body or one
    // that is no zip.
    const struct {
        fs::path body;
        const char* name;
        const char* error;
    } cases[] = {
        {faithful, "x-file-name: ../", "Invalid resource pack name."},
        {faithful, "x-file-name: Pack.rar", "Only .zip resource packs can be dropped this way."},
        {empty, "x-file-name: Pack.zip", "Expected file contents."},
        {html, "x-file-name: Pack.zip", "The dropped file is not a zip resource pack."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusal({"import_resource_pack_bytes", "--body", c.body.string(), "--header", c.name}), c.error)
            << c.name;
    }
    // The name and content checks come before any write, so not even the folder may appear.
    EXPECT_FALSE(fs::exists(packs));
}

TEST_F(PackImportCallTest, ADownloadLandsInThePackFolderAndTheActiveSet) {
    test::FakeHttpServer server({.https = true, .hosts = {"files.packs.test"}});
    server.route("GET", "/v/Pack.zip", {.body = test::TempDir::read(faithful)});
    core::http::Endpoints routes;
    // Collects the server's certificate file and host mapping. The command runs in another process
    // and cannot see this object, so both are written to the endpoints file below.
    server.apply_to(routes);
    // The allowed hosts come from the endpoints file, like every other address.
    endpoints_file = temp.write("endpoints.json", Json{{"extra_ca_file", routes.extra_ca_file.string()},
                                                       {"host_map", routes.host_map},
                                                       {"pack_download_hosts", {"files.packs.test"}},
                                                       {"pack_download_domains", Json::array()}}
                                                      .dump());
    const auto url = fmt::format("https://files.packs.test:{}/v/Pack.zip", server.port());
    const auto listing =
        answer({"download_resource_pack", Json{{"url", url}, {"fileName", "Pack.zip"}, {"mcVersion", "1.21.4"}}.dump()});
    EXPECT_EQ(pack_names(listing), std::vector<std::string>{"Pack.zip"});
    EXPECT_EQ(active_set_packs(listing), Json{"Pack.zip"});

    // The same port and path are refused once the host is not in the endpoints file, even though
    // the host is a Modrinth one. The configured lists decide, not the names in the message.
    EXPECT_EQ(refusal({"download_resource_pack",
                       Json{{"url", fmt::format("https://cdn.modrinth.com:{}/v/Pack.zip", server.port())},
                            {"fileName", "Pack.zip"},
                            {"mcVersion", "1.21.4"}}
                           .dump()}),
              "Downloads are only accepted from Modrinth or CurseForge.");
}

}  // namespace
}  // namespace ruvo::resource_packs
