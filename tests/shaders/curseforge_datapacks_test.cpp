/*
 * Drives install_curseforge_datapack against loopback hosts and checks the name it returns, the
 * archives left on disk and the requests it sent. A test registers its HEAD and GET answers first
 * and then installs into a world made in SetUp. The expected path is one HEAD per address until an
 * answer is no redirect, then a single GET of that last address. Refusals are told apart by their
 * exact text and by how far the requests got.
 */
#include "shaders/curseforge_datapacks.hpp"

#include <cctype>

#include <gtest/gtest.h>

#include "core/digest.hpp"
#include "datapack_fixture.hpp"
#include "support/result_text.hpp"

namespace ruvo::shaders {
namespace {

using test::FakeResponse;

class CurseForgeDatapackTest : public test_fixture::DatapackTest {
protected:
    // Makes the world but not its datapacks folder, so a test can take that folder's absence as
    // proof that a refused install wrote nothing.
    void SetUp() override { make_world("World"); }

    Result<std::string> install(std::string url, std::optional<std::string> sha1 = std::nullopt,
                                std::int64_t mod_id = 12, std::int64_t file_id = 200) {
        return install_curseforge_datapack(game_dir(), CurseForgeInstall{.world = "World",
                                                                          .mod_id = mod_id,
                                                                          .file_id = file_id,
                                                                          .url = std::move(url),
                                                                          .sha1 = std::move(sha1)});
    }
    // The file at /files/pack.zip, its HEAD answered as a plain file.
    std::string serve_pack() {
        curseforge.route("HEAD", "/files/pack.zip", FakeResponse{});
        curseforge.route("GET", "/files/pack.zip", FakeResponse{.body = pack});
        return "https://mediafilez.cf.test/files/pack.zip";
    }
    // Includes the Host header because three CurseForge host names share one fake server; the
    // target alone would not show which of them was asked.
    std::vector<std::string> asked() const {
        std::vector<std::string> seen;
        for (const auto& request : curseforge.requests()) {
            seen.push_back(request.method + " " + request.headers.get("host").value_or("") + request.target);
        }
        return seen;
    }

    std::string pack = test_fixture::zip_bytes(temp);
};

TEST_F(CurseForgeDatapackTest, ThreeRedirectsAcrossTheFileHostsInstall) {
    // The first archive is an older file of project 12 and must be replaced. The second belongs to
    // project 123 and must stay, which fails if the match leaves out the dash after the id.
    place("World", {"ruvo-cf12-100.zip", "ruvo-cf123-5.zip"});
    const auto final_address = serve_pack();
    curseforge.route("HEAD", "/start", FakeResponse::redirect("https://media.cf.test/one"));
    // The address has no host, so it must be resolved against media.cf.test, the host that sent
    // it.
    curseforge.route("HEAD", "/one", FakeResponse::redirect("/two", 301));
    curseforge.route("HEAD", "/two", FakeResponse::redirect(final_address, 307));
    EXPECT_EQ(install("https://edge.cf.test/start").value_or("?"), "ruvo-cf12-200.zip");
    EXPECT_EQ(asked(), (std::vector<std::string>{"HEAD edge.cf.test/start", "HEAD media.cf.test/one",
                                                 "HEAD media.cf.test/two", "HEAD mediafilez.cf.test/files/pack.zip",
                                                 "GET mediafilez.cf.test/files/pack.zip"}));
    EXPECT_EQ(archives("World"), (std::vector<std::string>{"ruvo-cf12-200.zip", "ruvo-cf123-5.zip"}));
    EXPECT_EQ(test::TempDir::read(datapacks("World") / "ruvo-cf12-200.zip"), pack);
}

TEST_F(CurseForgeDatapackTest, AFourthRedirectIsTooMany) {
    const auto first = curseforge.redirect_chain("hop", 4, serve_pack());
    EXPECT_EQ(test::error_of(install("https://edge.cf.test" + first)), "Too many download redirects.");
    // The limit is reached while redirects are still being followed with HEAD, so no GET may
    // appear.
    for (const auto& request : curseforge.requests()) EXPECT_EQ(request.method, "HEAD") << request.target;
    EXPECT_FALSE(std::filesystem::exists(datapacks("World")));
}

TEST_F(CurseForgeDatapackTest, NoRequestReachesAHostOffTheList) {
    // This host would serve the pack if asked, so the address check is what has to stop the
    // install.
    elsewhere.route("HEAD", "/x", FakeResponse{});
    elsewhere.route("GET", "/x", FakeResponse{.body = pack});
    curseforge.route("HEAD", "/start", FakeResponse::redirect(elsewhere.url("/x")));
    const std::string outside = "Download address is outside the allowed provider endpoints.";
    EXPECT_EQ(test::error_of(install("https://edge.cf.test/start")), outside);
    EXPECT_EQ(test::error_of(install(elsewhere.url("/x"))), outside);
    // An allowed host over plain http is refused as well: the scheme counts, not just the host
    // name.
    EXPECT_EQ(test::error_of(install("http://edge.cf.test/start")), outside);
    EXPECT_TRUE(elsewhere.requests().empty());
    // The one request is the HEAD for /start; the other two addresses are refused before anything
    // is sent.
    EXPECT_EQ(curseforge.requests().size(), 1U);
}

TEST_F(CurseForgeDatapackTest, AGivenSha1IsCheckedInEitherCase) {
    std::string sha1 = *core::digest_hex(pack, "sha1");
    for (auto& c : sha1) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto url = serve_pack();
    // The wrong digest has to come first, because the next check needs a world into which nothing
    // has been installed yet.
    EXPECT_EQ(test::error_of(install(url, std::string(40, 'a'))), "Download failed its checksum verification.");
    EXPECT_FALSE(std::filesystem::exists(datapacks("World")));
    EXPECT_TRUE(install(url, sha1));
    EXPECT_TRUE(install(url, ""));
    EXPECT_TRUE(install(url));
}

TEST_F(CurseForgeDatapackTest, IdsBelowOneAreNoProject) {
    const auto url = serve_pack();
    // Each pair has one bad id beside a valid 1, so both ids must be checked on their own; 1 and 1
    // together install below.
    for (const auto& [mod, file] : std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 1}, {1, 0}, {-5, 1}, {1, -7}}) {
        EXPECT_EQ(test::error_of(install(url, std::nullopt, mod, file)), "Invalid project.") << mod << " " << file;
    }
    EXPECT_TRUE(curseforge.requests().empty());
    EXPECT_EQ(install(url, std::nullopt, 1, 1).value_or("?"), "ruvo-cf1-1.zip");
}

TEST_F(CurseForgeDatapackTest, WhatIsNoDatapackIsRefused) {
    curseforge.route("HEAD", "/readme", FakeResponse{});
    curseforge.route("GET", "/readme", FakeResponse{.body = "just text"});
    EXPECT_EQ(test::error_of(install("https://edge.cf.test/readme")), "The download is not a ZIP file.");
    // The address is unusable too, so this error shows that the world is checked before the
    // address.
    const CurseForgeInstall nowhere{.world = "Nowhere", .mod_id = 1, .file_id = 1, .url = "x"};
    EXPECT_EQ(test::error_of(install_curseforge_datapack(game_dir(), nowhere)), "Unknown world.");
}

}  // namespace
}  // namespace ruvo::shaders
