/*
 * Checks how the converter's jar is obtained: taken from the tools folder when it passes the
 * checks, otherwise downloaded, checked and stored there. A local HTTPS server plays the release
 * host and records requests, which is how the tests tell a jar found on disk from a fetched one.
 * The environment points the data folder at a temporary directory, and scoped endpoints carry the
 * download address and the expected digest.
 */
#include "resource_packs/converter_jar.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/digest.hpp"
#include "core/folders.hpp"
#include "support/fake_http_server.hpp"
#include "support/resource_pack_converter/fake_converter.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::resource_packs::converter_jar_test {

namespace fs = std::filesystem;
using test::TempDir;

constexpr const char* jar_route = "/releases/download/2.2.6/ResourcePackConverter.jar";

// A release host over HTTPS serving `body`, configured with the digest of `digest_of`.
class ConverterJar : public ::testing::Test {
protected:
    // The digest comes from digest_of and not from the body, so passing different bytes stages a
    // download with the wrong digest. Calling it again ends the earlier endpoint scope before the
    // new one begins.
    void serve(test::FakeResponse response, const std::string& digest_of) {
        server.route("GET", jar_route, std::move(response));
        endpoints.emplace([&](core::http::Endpoints& e) {
            server.apply_to(e);
            e.resource_pack_converter_url = server.url(jar_route);
            e.resource_pack_converter_sha256 = core::digest_hex(digest_of, "sha256").value();
        });
    }

    std::size_t jar_requests() const { return server.requests().size(); }
    fs::path tools() const { return core::ruvo_data_dir() / "tools"; }
    fs::path jar() const { return tools() / "ResourcePackConverter-2.2.6.jar"; }

    // Filler behind the PK that opens a zip, which is enough because size, first bytes and digest
    // are checked here and the archive is not opened. The size has to be at least 2.
    static std::string jar_like(std::size_t size, char first = 'P') {
        std::string bytes(size, 'j');
        bytes[0] = first;
        bytes[1] = 'K';
        return bytes;
    }

    // The order of these members matters: env needs the path of temp, and destruction runs
    // backwards, so the endpoints go before the server and the environment before the folder.
    TempDir temp;
    test::ScopedEnvSet env{{"APPDATA", temp.path().c_str()}, {"XDG_DATA_HOME", nullptr}};
    test::FakeHttpServer server{{.https = true, .hosts = {"releases.converter.test"}}};
    std::optional<test::ScopedEndpoints> endpoints;
};

TEST_F(ConverterJar, IsFetchedOnceAndThenTakenFromDisk) {
    const std::string& bytes = test::fake_converter_jar().bytes;
    serve({.body = bytes}, bytes);
    auto first = ensure_converter_jar(nullptr);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, jar());
    EXPECT_EQ(TempDir::read(jar()), bytes);
    auto second = ensure_converter_jar(nullptr);
    ASSERT_TRUE(second) << second.error();
    // Still one request after two calls, so the second was answered from disk.
    EXPECT_EQ(jar_requests(), 1U);
    // The jar has to stand alone, with no partial download left beside it.
    EXPECT_EQ(test::names_in(tools()), std::vector<std::string>{"ResourcePackConverter-2.2.6.jar"});
    EXPECT_TRUE(server.requests().front().headers.get("User-Agent") == std::nullopt);
}

TEST_F(ConverterJar, AJarOnDiskIsUsedOnlyWhenItPassesEveryCheck) {
    struct Case {
        const char* what;
        std::string on_disk;
        std::size_t requests;
    };
    const std::string exact = jar_like(100'000);
    // 100,000 bytes are accepted, so that lower limit is inclusive. The last file has an
    // acceptable size and start, which leaves the digest to turn it away.
    const Case cases[] = {
        {"exactly 100,000 bytes with the digest", exact, 0},
        {"one byte short", jar_like(99'999), 1},
        {"not starting with PK", jar_like(100'000, 'X'), 1},
        {"the right size but another digest", jar_like(100'001), 1},
    };
    serve({.body = exact}, exact);
    std::size_t before = 0;
    for (const Case& c : cases) {
        fs::create_directories(tools());
        std::ofstream(jar(), std::ios::binary) << c.on_disk;
        auto ensured = ensure_converter_jar(nullptr);
        ASSERT_TRUE(ensured) << c.what << ": " << ensured.error();
        // The server's count runs on through the cases, so only the growth is compared: the second
        // case raises it from 0 to 1, the third from 1 to 2.
        EXPECT_EQ(jar_requests() - before, c.requests) << c.what;
        EXPECT_EQ(TempDir::read(jar()), exact) << c.what;
        before = jar_requests();
    }
}

TEST_F(ConverterJar, FailedDownloadsLeaveNoJar) {
    struct Case {
        const char* what;
        test::FakeResponse response;
        std::string error;
    };
    const std::string good = jar_like(150'000);
    // The good bytes are never served and only supply the digest. The body of 150,001 bytes is
    // long enough and starts with PK, so the digest alone rejects it.
    const Case cases[] = {
        {"not found", {.status = 404, .body = "missing"}, "Could not download ResourcePackConverter (HTTP 404 Not Found)."},
        {"too short", {.body = jar_like(50'000)}, "Downloaded ResourcePackConverter is not a valid jar."},
        {"another digest", {.body = jar_like(150'001)}, "Downloaded ResourcePackConverter is not a valid jar."},
        {"no zip", {.body = jar_like(150'000, 'Z')}, "Downloaded ResourcePackConverter is not a valid jar."},
    };
    for (const Case& c : cases) {
        fs::create_directories(tools());
        // Planted so that the empty folder below also proves that a bad jar is removed when no
        // replacement arrives.
        std::ofstream(jar(), std::ios::binary) << "an old broken jar";
        serve(c.response, good);
        auto ensured = ensure_converter_jar(nullptr);
        ASSERT_FALSE(ensured) << c.what;
        EXPECT_EQ(ensured.error(), c.error) << c.what;
        EXPECT_TRUE(test::names_in(tools()).empty()) << c.what;
    }
}

TEST_F(ConverterJar, AnAnswerAbove64MiBIsRefusedByItsLength) {
    // This is 67,108,865 bytes, one above the limit. The expected error is a download failure and
    // not the invalid-jar message, so the body is given up before the jar checks see it.
    const std::string huge(64 * 1024 * 1024 + 1, 'P');
    serve({.body = huge}, huge);
    auto ensured = ensure_converter_jar(nullptr);
    ASSERT_FALSE(ensured);
    EXPECT_TRUE(ensured.error().starts_with("Could not download ResourcePackConverter: ")) << ensured.error();
    EXPECT_FALSE(fs::exists(jar()));
}

TEST_F(ConverterJar, WithoutAConfiguredDigestNoJarIsAccepted) {
    const std::string& bytes = test::fake_converter_jar().bytes;
    serve({.body = bytes}, bytes);
    core::http::Endpoints record = core::http::endpoints();
    record.resource_pack_converter_sha256.clear();
    // The whole record is replaced, so it was copied first and only the digest cleared.
    core::http::set_endpoints(record);
    fs::create_directories(tools());
    std::ofstream(jar(), std::ios::binary) << bytes;
    auto ensured = ensure_converter_jar(nullptr);
    ASSERT_FALSE(ensured);
    EXPECT_EQ(ensured.error(), "Downloaded ResourcePackConverter is not a valid jar.");
    // With no digest to compare against no download could pass, so the host is not even asked.
    EXPECT_EQ(jar_requests(), 0U);
}

TEST_F(ConverterJar, AnUnreachableHostReadsAsADownloadFailure) {
    // The port is on the local machine and expected to have no listener, so connecting fails. The
    // digest is 64 hex digits, a well-formed SHA-256, which keeps the refusal for a missing digest
    // from coming first.
    endpoints.emplace([](core::http::Endpoints& e) {
        e.resource_pack_converter_url = "https://127.0.0.1:9/ResourcePackConverter.jar";
        e.resource_pack_converter_sha256 = std::string(64, 'a');
    });
    auto ensured = ensure_converter_jar(nullptr);
    ASSERT_FALSE(ensured);
    EXPECT_TRUE(ensured.error().starts_with("Could not download ResourcePackConverter: ")) << ensured.error();
}

}  // namespace ruvo::resource_packs::converter_jar_test
