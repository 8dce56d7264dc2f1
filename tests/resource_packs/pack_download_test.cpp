#include "resource_packs/pack_download.hpp"

#include <gtest/gtest.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "support/fake_http_server.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::resource_packs {
namespace {

namespace fs = std::filesystem;
using test::FakeResponse;

const std::string zip_body = std::string("PK\x03\x04", 4) + "rest of a pack";

bool allowed(std::string_view address) {
    auto url = core::http::parse_url(address);
    EXPECT_TRUE(url) << address;
    return url && is_allowed_download_url(*url);
}

TEST(AllowedDownloadUrlTest, HttpsToTheFileHostsOnly) {
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://cdn.modrinth.com/data/x.zip", true},
        {"https://CDN.Modrinth.COM/data/x.zip", true},
        {"https://cdn.modrinth.com:8443/x.zip", true},
        {"https://user:pw@cdn.modrinth.com/x.zip", true},
        {"https://staging-cdn.modrinth.com/x.zip", true},
        {"https://a.b.modrinth.com/x.zip", true},
        {"https://edge.forgecdn.net/files/1/2/x.zip", true},
        {"https://media.forgecdn.net/x.zip", true},
        {"https://mediafilez.forgecdn.net/x.zip", true},
        {"https://cdn.modrinth.com\\@evil.test/x.zip", true},  // "\" ends the host
        {"https://modrinth.com/x.zip", false},
        {"https://evilmodrinth.com/x.zip", false},
        {"https://cdn.modrinth.com.evil.test/x.zip", false},
        {"https://forgecdn.net/x.zip", false},
        {"https://www.forgecdn.net/x.zip", false},
        {"http://cdn.modrinth.com/x.zip", false},
        {"ftp://cdn.modrinth.com/x.zip", false},
        {"https://127.0.0.1/x.zip", false},
        {"https://evil.test/cdn.modrinth.com/x.zip", false},
    };
    for (const auto& c : cases) EXPECT_EQ(allowed(c.url), c.allowed) << c.url;
}

TEST(AllowedDownloadUrlTest, TheHostListsAreConfiguration) {
    test::ScopedEndpoints routes([](core::http::Endpoints& e) {
        e.pack_download_hosts = {"files.example.test"};
        e.pack_download_domains = {};
    });
    EXPECT_TRUE(allowed("https://files.example.test/x.zip"));
    EXPECT_FALSE(allowed("https://cdn.modrinth.com/x.zip"));
    EXPECT_FALSE(allowed("https://a.modrinth.com/x.zip"));
}

TEST(AllowedDownloadUrlTest, EveryFileOfAPublishedModpackIndexPasses) {
    std::ifstream in(fs::path(RUVO_SHARED_FIXTURES) / "modpacks" / "128mbpack-modrinth.index.json");
    ASSERT_TRUE(in);
    const auto index = nlohmann::json::parse(in);
    int seen = 0;
    for (const auto& file : index.at("files")) {
        for (const auto& address : file.at("downloads")) {
            EXPECT_TRUE(allowed(address.get<std::string>())) << address;
            ++seen;
        }
    }
    EXPECT_GT(seen, 0);
}

class PackDownloadTest : public test::TempDirTest {
protected:
    test::FakeHttpServer server{{.https = true, .hosts = {"cdn.modrinth.com", "edge.forgecdn.net"}}};
    test::ScopedEndpoints routes{[this](core::http::Endpoints& e) { server.apply_to(e); }};
    fs::path folder = temp / "resourcepacks";

    std::string cdn(std::string_view path) const { return fmt::format("https://cdn.modrinth.com:{}{}", server.port(), path); }
    std::string edge(std::string_view path) const {
        return fmt::format("https://edge.forgecdn.net:{}{}", server.port(), path);
    }
    Result<std::string> download(std::string_view url, std::string_view name = "Pack.zip",
                                 const PackDownloadLimits& limits = {}) {
        return download_pack_file(folder, url, name, limits);
    }
};

TEST_F(PackDownloadTest, NameAndAddressAreJudgedBeforeAnyRequest) {
    const struct {
        const char* name;
        const char* url;
        const char* error;
    } cases[] = {
        {"..", "https://cdn.modrinth.com/x.zip", "Invalid resource pack name."},
        {"", "https://cdn.modrinth.com/x.zip", "Invalid resource pack name."},
        {".hidden.zip", "https://cdn.modrinth.com/x.zip", "Invalid resource pack name."},
        {"a:b.zip", "https://cdn.modrinth.com/x.zip", "Invalid resource pack name."},
        {"Pack.rar", "not an address", "Only .zip files can be downloaded into this folder."},
        {"Pack.zip", "not an address", "Invalid download URL."},
        {"Pack.zip", "http://cdn.modrinth.com/x.zip", "Downloads are only accepted from Modrinth or CurseForge."},
        {"Pack.zip", "https://modrinth.com/x.zip", "Downloads are only accepted from Modrinth or CurseForge."},
    };
    for (const auto& c : cases) {
        auto saved = download(c.url, c.name);
        ASSERT_FALSE(saved) << c.name << " " << c.url;
        EXPECT_EQ(saved.error(), c.error) << c.name << " " << c.url;
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(PackDownloadTest, ThreeRedirectsAcrossTheHostsAreFollowed) {
    server.route("GET", "/a", FakeResponse::redirect(edge("/b")));
    server.route("GET", "/b", FakeResponse::redirect("/c", 301));  // relative: stays on the edge host
    server.route("GET", "/c", FakeResponse::redirect(cdn("/final.zip"), 307));
    server.route("GET", "/final.zip", {.body = zip_body});

    auto saved = download(cdn("/a"), "sub\\Pack.ZIP");
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(*saved, "Pack.ZIP");
    EXPECT_EQ(test::TempDir::read(folder / "Pack.ZIP"), zip_body);
    EXPECT_EQ(test::names_in(folder), std::vector<std::string>{"Pack.ZIP"});
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 4U);
    EXPECT_EQ(seen[2].headers.get("host"), fmt::format("edge.forgecdn.net:{}", server.port()));
    for (const auto& request : seen) EXPECT_FALSE(request.headers.contains("user-agent"));
}

TEST_F(PackDownloadTest, TheBackslashAddressNeverLeavesTheCdnHost) {
    server.route("GET", "/@evil.test/x.zip", {.body = zip_body});
    auto saved = download(fmt::format("https://cdn.modrinth.com:{}\\@evil.test/x.zip", server.port()));
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_EQ(server.requests().size(), 1U);
    EXPECT_EQ(server.requests()[0].headers.get("host"), fmt::format("cdn.modrinth.com:{}", server.port()));
}

TEST_F(PackDownloadTest, FailedDownloadsLeaveTheFolderAsItWas) {
    const std::string big = std::to_string(max_pack_download_bytes + 1);
    const struct {
        const char* label;
        FakeResponse answer;
        const char* error;
    } cases[] = {
        {"a fourth redirect", FakeResponse::redirect("/hop1"), "Too many download redirects."},
        {"to http", FakeResponse::redirect("http://cdn.modrinth.com/x.zip"),
         "Refusing a download redirect to another site."},
        {"to another host", FakeResponse::redirect("https://evil.test/x.zip"),
         "Refusing a download redirect to another site."},
        {"no Location", {.status = 302}, "Download redirect is missing a target."},
        {"a Location with a non-ASCII byte", FakeResponse::redirect("/caf\xC3\xA9.zip"),
         "Download redirect is missing a target."},
        {"a Location that does not resolve", FakeResponse::redirect("https://[::1"), "Invalid download redirect."},
        {"404", {.status = 404, .body = "gone"}, "Download failed (HTTP 404 Not Found)."},
        {"599", {.status = 599}, "Download failed (HTTP 599 <unknown status code>)."},
        {"an HTML page", {.body = "<!doctype html><p>sign in first</p>"}, "The downloaded file is not a zip pack."},
        {"an empty body", {.body = ""}, "The downloaded file is not a zip pack."},
        {"one byte", {.body = "P"}, "The downloaded file is not a zip pack."},
        // Announced and never sent: only a check of the announcement ends this one.
        {"announced above 512 MiB", {.headers = {{"Content-Length", big}}}, "The downloaded file is too large."},
    };
    server.route("GET", "/hop1", FakeResponse::redirect("/hop2"));
    server.route("GET", "/hop2", FakeResponse::redirect("/hop3"));
    server.route("GET", "/hop3", FakeResponse::redirect("/hop4"));
    server.route("GET", "/hop4", {.body = zip_body});
    fs::create_directories(folder);
    temp.write("resourcepacks/Pack.zip", "mine");
    for (const auto& c : cases) {
        server.route("GET", "/start", c.answer);
        auto saved = download(cdn("/start"));
        ASSERT_FALSE(saved) << c.label;
        EXPECT_EQ(saved.error(), c.error) << c.label;
        EXPECT_EQ(test::names_in(folder), std::vector<std::string>{"Pack.zip"}) << c.label;
    }
    EXPECT_EQ(test::TempDir::read(folder / "Pack.zip"), "mine");
}

TEST_F(PackDownloadTest, TheCapHoldsForBodiesWithoutALength) {
    const std::string body = "PK" + std::string(8, 'x');
    server.route("GET", "/ten.zip", {.body = body, .chunked = true});
    server.route("GET", "/eleven.zip", {.body = body + "x", .chunked = true});
    const PackDownloadLimits ten_bytes{.max_bytes = 10};

    auto exact = download(cdn("/ten.zip"), "Ten.zip", ten_bytes);
    ASSERT_TRUE(exact) << exact.error();
    auto over = download(cdn("/eleven.zip"), "Eleven.zip", ten_bytes);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "The downloaded file is too large.");
    EXPECT_EQ(test::names_in(folder), std::vector<std::string>{"Ten.zip"});
}

TEST_F(PackDownloadTest, AStalledHostEndsTheDownload) {
    server.route("GET", "/stall.zip", {.stall = true});
    server.route("GET", "/trickle.zip", {.body = zip_body, .trickle = test::Trickle{.bytes = 2, .every = std::chrono::seconds(3)}});
    const PackDownloadLimits quick{.idle_timeout = std::chrono::seconds(1)};
    for (const char* path : {"/stall.zip", "/trickle.zip"}) {
        auto saved = download(cdn(path), "Pack.zip", quick);
        ASSERT_FALSE(saved) << path;
        EXPECT_TRUE(saved.error().starts_with("Download failed: ")) << saved.error();
        EXPECT_NE(saved.error().find("timed out"), std::string::npos) << saved.error();
    }
    EXPECT_TRUE(!fs::exists(folder) || test::names_in(folder).empty());
}

TEST_F(PackDownloadTest, ATakenNameGivesTheNextFreeOne) {
    server.route("GET", "/x.zip", {.body = zip_body});
    fs::create_directories(folder);
    temp.write("resourcepacks/Pack.zip", "mine");
    auto saved = download(cdn("/x.zip"));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(*saved, "Pack (2).zip");
    EXPECT_EQ(test::TempDir::read(folder / "Pack.zip"), "mine");
    EXPECT_EQ(test::TempDir::read(folder / "Pack (2).zip"), zip_body);
}

}  // namespace
}  // namespace ruvo::resource_packs
