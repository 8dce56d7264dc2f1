/*
 * Checks how a listing finds covers for zip packs that carry no picture. The listing sends the
 * SHA-1 of such packs to a faked Modrinth API, asks for the matching projects, fetches their icons
 * from a second fake host and keeps the results in .ruvo/shader-covers.json. A test creates packs,
 * sets the answers with serve and then calls refreshed, in that order. Request counts add up over
 * a whole test, so an unchanged count after another listing means that the cache answered.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/http/user_agent.hpp"
#include "core/digest.hpp"
#include "shader_fixtures.hpp"
#include "shaders/shader_cover.hpp"
#include "shaders/shader_covers.hpp"
#include "support/fake_http_server.hpp"
#include "support/scoped_endpoints.hpp"

namespace ruvo::shaders {
namespace {

namespace fs = std::filesystem;
using test_fixtures::png_bytes;

std::string sha1_of(const fs::path& file) { return *core::digest_hex(test::TempDir::read(file), "sha1"); }

class ShaderCoversTest : public test_fixtures::ShaderFolderTest {
protected:
    // The body runs after all members are built, so icon already holds the picture when the route
    // copies it.
    ShaderCoversTest() {
        cdn.route("GET", "/icon.png", {.body = icon});
    }

    // Modrinth knows the files in `projects` (SHA-1 → project) and the projects' icons.
    void serve(std::map<std::string, std::string> projects, nlohmann::json project_answer) {
        // The handler runs after serve has returned, so it holds its own copy of projects. A hash
        // that isn't in the map is left out of the answer, which is how an unknown file looks to
        // the caller.
        api.route("POST", "/v2/version_files", [projects](const test::RecordedRequest& request) {
            const auto asked = nlohmann::json::parse(request.body);
            nlohmann::json answer = nlohmann::json::object();
            for (const auto& sha1 : asked["hashes"]) {
                const auto found = projects.find(sha1.get<std::string>());
                if (found != projects.end()) answer[found->first] = {{"project_id", found->second}, {"files", {}}};
            }
            return test::FakeResponse{.body = answer.dump()};
        });
        // This answer is fixed and doesn't depend on the ids asked for, so tests check the ids in
        // the recorded request.
        api.route("GET", "/v2/projects", {.body = project_answer.dump()});
    }

    ShaderPackList refreshed() {
        auto list = list_shader_packs_with_covers(game());
        EXPECT_TRUE(list) << list.error();
        return list ? *list : ShaderPackList{};
    }
    std::vector<test::RecordedRequest> api_requests() const { return api.requests(); }
    std::string cache_text() const { return test::TempDir::read(game() / ".ruvo" / "shader-covers.json"); }
    // A new file renamed over the cache has another inode number even when its text is the same,
    // so this reveals a needless rewrite that comparing text would miss. It is 0 when there is no
    // file.
    ino_t cache_inode() const {
        struct stat info{};
        return ::stat((game() / ".ruvo" / "shader-covers.json").c_str(), &info) == 0 ? info.st_ino : 0;
    }
    std::string icon_address() const { return cdn.url("/icon.png"); }

    std::string icon = png_bytes(200, 100);
    test::FakeHttpServer api{{.https = true, .hosts = {"api.modrinth.test"}}};
    test::FakeHttpServer cdn{{.https = true, .hosts = {"cdn.modrinth.test"}}};
    // Has to be declared after api and cdn: members are built in declaration order, and this
    // callback reads both servers. Closing every endpoint comes first so that the settings after
    // it stand.
    test::ScopedEndpoints endpoints{[this](core::http::Endpoints& record) {
        test::close_every_endpoint(record);
        api.apply_to(record);
        cdn.apply_to(record);
        record.host_map = {"api.modrinth.test", "cdn.modrinth.test"};
        record.modrinth_api = api.origin();
        record.modrinth_cdn = cdn.origin();
    }};
};

TEST_F(ShaderCoversTest, LooksUpEveryUncoveredZipOnceAndCachesWhatItLearns) {
    // The packs cover the separate cases: a and its copy share one hash, b has a project without
    // an icon, c is unknown, own.zip brings its own picture and Folder is no zip.
    const auto a = zip_pack("a.zip", {{"shaders/a.fsh", "a"}});
    fs::copy_file(a, packs() / "a-copy.zip");
    const auto b = zip_pack("b.zip", {{"shaders/b.fsh", "b"}});
    const auto c = zip_pack("c.zip", {{"shaders/c.fsh", "c"}});
    zip_pack("own.zip", {{"pack.png", png_bytes(8, 8)}});
    write("shaderpacks/Folder/x", "x");
    serve({{sha1_of(a), "p-z"}, {sha1_of(b), "p-a"}},
          nlohmann::json::array({{{"id", "p-z"}, {"icon_url", icon_address()}}, {{"id", "p-a"}, {"icon_url", nullptr}}}));

    const auto list = refreshed();
    const auto requests = api_requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    // Hashes go out in list order with duplicates kept, so a's hash appears twice, for a-copy.zip
    // and a.zip. The hash of own.zip is absent because that pack already has a cover.
    EXPECT_EQ(nlohmann::json::parse(requests[0].body),
              (nlohmann::json{{"hashes", {sha1_of(a), sha1_of(a), sha1_of(b), sha1_of(c)}}, {"algorithm", "sha1"}}));
    EXPECT_EQ(requests[0].headers.get("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].headers.get("Accept"), "application/json");
    EXPECT_EQ(requests[0].headers.get("User-Agent"), core::http::public_user_agent());
    // Decoded, the ids are ["p-a","p-z"]: sorted, although the pack of p-z comes first in the
    // list.
    EXPECT_EQ(requests[1].target, "/v2/projects?ids=%5B%22p-a%22%2C%22p-z%22%5D");
    // Two packs show this icon, yet it is fetched once.
    EXPECT_EQ(cdn.requests().size(), 1u);

    const auto expected_icon = shader_pack_cover(icon);
    ASSERT_EQ(list.shaders.size(), 6u);
    EXPECT_EQ(list.shaders[0].name, "a-copy.zip");
    EXPECT_EQ(list.shaders[0].cover_png_base64, expected_icon);
    EXPECT_EQ(list.shaders[1].cover_png_base64, expected_icon);
    EXPECT_EQ(list.shaders[2].cover_png_base64, std::nullopt);
    EXPECT_EQ(list.shaders[3].cover_png_base64, std::nullopt);
    EXPECT_EQ(list.shaders[4].cover_png_base64, std::nullopt) << "folder packs are not looked up";
    EXPECT_EQ(list.shaders[5].name, "own.zip");

    // The copies share one entry. "No icon" and "unknown file" are stored as null, which keeps b
    // and c from being looked up again by the next listing.
    std::map<std::string, std::optional<std::string>> entries{
        {sha1_of(a), expected_icon}, {sha1_of(b), std::nullopt}, {sha1_of(c), std::nullopt}};
    EXPECT_EQ(cache_text(), json::write_record_compact(CoverCache{entries}));

    const auto inode = cache_inode();
    const auto text = cache_text();
    const auto again = refreshed();
    EXPECT_EQ(api_requests().size(), 2u) << "a second listing sends nothing";
    EXPECT_EQ(cdn.requests().size(), 1u);
    EXPECT_EQ(cache_inode(), inode);
    EXPECT_EQ(cache_text(), text);
    EXPECT_EQ(again.shaders[1].cover_png_base64, expected_icon);
}

TEST_F(ShaderCoversTest, IconsOffTheFileHostOrUnreadableAreNeverCached) {
    const auto a = zip_pack("a.zip", {{"a", "a"}});
    const auto b = zip_pack("b.zip", {{"b", "b"}});
    // Host, port and path match the working icon, so only the scheme can be the reason for leaving
    // it out.
    const auto http_icon = "http://cdn.modrinth.test:" + std::to_string(cdn.port()) + "/icon.png";
    cdn.route("GET", "/text.png", {.body = "no picture"});
    serve({{sha1_of(a), "p-http"}, {sha1_of(b), "p-text"}},
          nlohmann::json::array({{{"id", "p-http"}, {"icon_url", http_icon}},
                                 {{"id", "p-text"}, {"icon_url", cdn.url("/text.png")}}}));

    refreshed();
    EXPECT_EQ(cdn.requests().size(), 1u) << "only the https icon is fetched";
    // Neither failure counts as an answer, so there was nothing to store and no cache file was
    // made.
    EXPECT_FALSE(fs::exists(game() / ".ruvo" / "shader-covers.json"));
    refreshed();
    // Two requests for each of the two listings.
    EXPECT_EQ(api_requests().size(), 4u) << "both are looked up again";
}

TEST_F(ShaderCoversTest, AnIconOfTheLimitIsConvertedAndOneByteMoreIsCachedAsNoCover) {
    const auto a = zip_pack("a.zip", {{"a", "a"}});
    const auto b = zip_pack("b.zip", {{"b", "b"}});
    // Bytes after the picture's end are not read by the decoder.
    const auto padded = [&](std::size_t size) { return icon + std::string(size - icon.size(), '\0'); };
    cdn.route("GET", "/exact.png", {.body = padded(cover_source_limit)});
    cdn.route("GET", "/over.png", {.body = padded(cover_source_limit + 1)});
    serve({{sha1_of(a), "p-exact"}, {sha1_of(b), "p-over"}},
          nlohmann::json::array({{{"id", "p-exact"}, {"icon_url", cdn.url("/exact.png")}},
                                 {{"id", "p-over"}, {"icon_url", cdn.url("/over.png")}}}));
    refreshed();
    // An oversized icon is a lasting answer and is stored as null, unlike the unreadable icon in
    // the test above, which is tried again.
    EXPECT_EQ(cache_text(), json::write_record_compact(
                                CoverCache{{{sha1_of(a), shader_pack_cover(icon)}, {sha1_of(b), std::nullopt}}}));
}

TEST_F(ShaderCoversTest, FailedLookupsApplyOnlyTheCacheAndWriteNothing) {
    const auto a = zip_pack("a.zip", {{"a", "a"}});
    const auto b = zip_pack("b.zip", {{"b", "b"}});
    write(".ruvo/shader-covers.json", json::write_record_compact(CoverCache{{{sha1_of(a), "Y292ZXI="}}}));
    const auto before = cache_text();
    // The body "{}" would be a valid answer that knows no file, and with a good status b would be
    // cached as having no cover. The status alone must prevent that.
    for (const auto status : {500, 404}) {
        api.route("POST", "/v2/version_files", {.status = status, .body = "{}"});
        const auto list = refreshed();
        EXPECT_EQ(list.shaders[0].cover_png_base64, "Y292ZXI=");
        EXPECT_EQ(list.shaders[1].cover_png_base64, std::nullopt);
        EXPECT_EQ(cache_text(), before);
    }
    serve({{sha1_of(b), "p"}}, nlohmann::json::array());
    // Replaces the project route that serve has just set, so it must come after it. The hash
    // lookup now succeeds and only the second step fails.
    api.route("GET", "/v2/projects", {.status = 503});
    refreshed();
    EXPECT_EQ(cache_text(), before) << "a failed project lookup caches nothing";
}

TEST_F(ShaderCoversTest, AMalformedCacheCountsAsEmptyAndIsRewrittenWhole) {
    const auto a = zip_pack("a.zip", {{"a", "a"}});
    // A single entry that is neither text nor null discards the whole cache, not just that entry.
    write(".ruvo/shader-covers.json", R"({"entries":{"x":1},"other":true})");
    EXPECT_EQ(load_shader_covers(game()), CoverCache{});
    write(".ruvo/shader-covers.json", R"({"entries":{"x":"Y292ZXI=","y":null},"other":true})");
    EXPECT_EQ(load_shader_covers(game()).entries.size(), 2u) << "other keys are ignored";

    write(".ruvo/shader-covers.json", R"({"entries":{"x":1}})");
    serve({}, nlohmann::json::array());
    refreshed();
    // The bad entry "x" is gone and only the pack looked up now is stored, so nothing of the old
    // file was merged in.
    EXPECT_EQ(cache_text(), json::write_record_compact(CoverCache{{{sha1_of(a), std::nullopt}}}));
}

}  // namespace
}  // namespace ruvo::shaders
