// Fetching and inspecting a modpack archive from the content hosts: the host check, the answers
// remembered by address text, and the temporary archive that never stays behind.

#include "mods/modpack_archive_fetch.hpp"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/http/clients.hpp"

#include "support/fake_http_server.hpp"
#include "support/runtime_task.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::mods {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the archive bytes unchanged. A file that can't be opened gives an empty
// string, not an error.
std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string shared_modpack_fixture(std::string_view name) {
    return file_bytes(fs::path(RUVO_SHARED_FIXTURES) / "modpacks" / name);
}

// Serves archives from a local HTTPS server that stands in for both content hosts, and runs the
// inspection against it with a folder the test can look into.
class ModpackArchiveFetch : public test::TempDirTest {
protected:
    // Declared before the endpoints, whose callback uses it while they are being built; members
    // are destroyed in reverse order, so the server also outlives them.
    test::FakeHttpServer cdn{{.https = true, .hosts = {"cdn.modrinth.com", "edge.forgecdn.net"}}};
    test::ScopedEndpoints endpoints{[this](core::http::Endpoints& e) { cdn.apply_to(e); }};
    fs::path folder = temp / "modpack-inspect";

    // The memory of answers is shared by the whole process, so it is emptied on both sides of a
    // test; an answer left over would spare a request that the next test counts.
    void SetUp() override { modpack_inspection_cache().clear(); }
    void TearDown() override { modpack_inspection_cache().clear(); }

    // The real host name stays in the address, as the host check judges it, and only the port is
    // the local server's.
    std::string url(std::string_view host, std::string_view path) const {
        return fmt::format("https://{}:{}{}", host, cdn.port(), path);
    }
    // The route gets the bytes themselves, so the zip can go at once and the next call can use the
    // same file name again.
    void serve_zip(std::string_view path, const std::vector<test::PyEntry>& entries) {
        const auto zip = test::python_zip(temp, "served.zip", entries);
        cdn.route("GET", std::string(path), test::FakeResponse{.body = file_bytes(zip)});
        fs::remove(zip);
    }
    Result<ModpackInspection> inspect(const std::string& address) {
        return test::run_on_runtime(inspect_modpack_archive_with(core::http::shared_http_client(), folder, address));
    }
    // A folder that was never made counts as empty, so tests that care about the difference check
    // for its existence as well.
    bool folder_is_empty() const { return !fs::exists(folder) || fs::is_empty(folder); }
};

TEST_F(ModpackArchiveFetch, BothPackFormatsAreAnsweredFromTheirIndex) {
    serve_zip("/data/pack.mrpack", {{"modrinth.index.json", shared_modpack_fixture("128mbpack-modrinth.index.json")},
                                    {"overrides/options.txt", "x"}});
    serve_zip("/files/pack.zip", {{"manifest.json", shared_modpack_fixture("nomi-ceu-curseforge-manifest.json")}});

    auto modrinth = inspect(url("cdn.modrinth.com", "/data/pack.mrpack"));
    ASSERT_TRUE(modrinth) << modrinth.error();
    EXPECT_EQ(modrinth->format, "modrinth");
    EXPECT_EQ(modrinth->name, "The 128MB Pack");
    EXPECT_EQ(modrinth->version, "0.0.1a");
    EXPECT_EQ(modrinth->minecraft, "1.20.2");
    EXPECT_EQ(modrinth->loader, "fabric");
    EXPECT_EQ(modrinth->modrinth_files.size(), 8U);
    EXPECT_TRUE(folder_is_empty());

    // The capitals show that the host check ignores letter case.
    auto curseforge = inspect(url("EDGE.FORGECDN.NET", "/files/pack.zip"));
    ASSERT_TRUE(curseforge) << curseforge.error();
    EXPECT_EQ(curseforge->format, "curseforge");
    EXPECT_EQ(curseforge->name, "nomi-ceu");
    EXPECT_EQ(curseforge->version, "0.5.3");
    EXPECT_EQ(curseforge->minecraft, "1.12.2");
    EXPECT_EQ(curseforge->loader, "forge");
    EXPECT_EQ(curseforge->curseforge_files.size(), 129U);
    EXPECT_TRUE(folder_is_empty());
}

TEST_F(ModpackArchiveFetch, TheSameTextIsAnsweredFromMemoryAndOtherTextsAreFetched) {
    serve_zip("/data/pack.mrpack", {{"modrinth.index.json", shared_modpack_fixture("128mbpack-modrinth.index.json")}});
    const std::string address = url("cdn.modrinth.com", "/data/pack.mrpack");
    ASSERT_TRUE(inspect(address));
    ASSERT_TRUE(inspect(address));
    // Both calls above succeeded with one request between them, so the second was answered from
    // memory.
    EXPECT_EQ(cdn.requests().size(), 1U);
    // Another letter case names the same file but is another text.
    ASSERT_TRUE(inspect(url("CDN.modrinth.com", "/data/pack.mrpack")));
    EXPECT_EQ(cdn.requests().size(), 2U);
}

// Seventeen answers fit. Each query makes a new address text for the same archive, so each one is
// fetched and remembered separately.
TEST_F(ModpackArchiveFetch, TheEighteenthAddressEmptiesTheMemoryFirst) {
    serve_zip("/data/pack.mrpack", {{"modrinth.index.json", shared_modpack_fixture("128mbpack-modrinth.index.json")}});
    for (int n = 1; n <= 17; ++n) ASSERT_TRUE(inspect(url("cdn.modrinth.com", fmt::format("/data/pack.mrpack?n={}", n))));
    EXPECT_EQ(modpack_inspection_cache().size(), 17U);
    ASSERT_TRUE(inspect(url("cdn.modrinth.com", "/data/pack.mrpack?n=18")));
    // The eighteenth answer finds the memory full, which is then emptied as a whole before the new
    // one goes in, leaving 1 and not 17.
    EXPECT_EQ(modpack_inspection_cache().size(), 1U);
    ASSERT_TRUE(inspect(url("cdn.modrinth.com", "/data/pack.mrpack?n=1")));
    // 17 requests, one for n=18 and one more for n=1 make 19; had only some other entry been
    // dropped, n=1 would have been answered without a request.
    EXPECT_EQ(cdn.requests().size(), 19U) << "the first address was forgotten with the rest";
}

TEST_F(ModpackArchiveFetch, RefusedAddressesMakeNoRequest) {
    // The refused forms are plain http, a subdomain of an allowed host, the parent domain of
    // another, and an allowed name placed as user info, where the real host is evil.test. The last
    // has no host at all.
    const std::pair<std::string, std::string> cases[] = {
        {url("cdn.modrinth.com", "/x.zip").replace(0, 5, "http"), std::string(modpack_host_refused_text)},
        {url("eu.cdn.modrinth.com", "/x.zip"), std::string(modpack_host_refused_text)},
        {url("forgecdn.net", "/x.zip"), std::string(modpack_host_refused_text)},
        {"https://cdn.modrinth.com@evil.test/x.zip", std::string(modpack_host_refused_text)},
        {"/data/pack.mrpack", ""},  // the parser's own text
    };
    for (const auto& [address, error] : cases) {
        auto answer = inspect(address);
        ASSERT_FALSE(answer) << address;
        if (!error.empty()) {
            EXPECT_EQ(answer.error(), error) << address;
        } else {
            EXPECT_FALSE(answer.error().empty());
        }
    }
    EXPECT_TRUE(cdn.requests().empty());
    // The refusal comes before the folder is made, unlike the failures of the next test, which
    // leave an empty one.
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(ModpackArchiveFetch, FailuresLeaveNoArchiveAndAreNotRemembered) {
    cdn.route("GET", "/missing.zip", test::FakeResponse{.status = 404});
    cdn.route("GET", "/damaged.zip", test::FakeResponse{.body = "not a zip at all"});
    // An index in a subfolder doesn't count; only the name at the archive's root does.
    serve_zip("/plain.zip", {{"readme.txt", "x"}, {"sub/modrinth.index.json", "{}"}});
    // The manifest here is good, so an error that names modrinth.index.json shows that a broken
    // index is not passed over for it.
    serve_zip("/broken.zip", {{"modrinth.index.json", "{"}, {"manifest.json", shared_modpack_fixture("nomi-ceu-curseforge-manifest.json")}});
    struct Case {
        std::string path;
        std::string starts;
    };
    // An empty start fits any text, so for the 404 only the failure itself is pinned.
    const Case cases[] = {{"/missing.zip", ""},
                          {"/damaged.zip", "Modpack archive is damaged: "},
                          {"/plain.zip", "This file is not a Modrinth or CurseForge modpack."},
                          {"/broken.zip", "modrinth.index.json: "}};
    for (const auto& c : cases) {
        auto answer = inspect(url("edge.forgecdn.net", c.path));
        ASSERT_FALSE(answer) << c.path;
        EXPECT_TRUE(answer.error().starts_with(c.starts)) << c.path << ": " << answer.error();
        EXPECT_TRUE(fs::exists(folder));
        EXPECT_TRUE(folder_is_empty()) << c.path;
    }
    // Nothing was stored for the four failures, so asking again would fetch again.
    EXPECT_EQ(modpack_inspection_cache().size(), 0U);
}

// Claiming a path also creates the file, which is how the second call sees that the name is taken
// and adds -1.
TEST(ModpackArchivePath, TwoCallsInOneNanosecondGetTwoFiles) {
    test::TempDir temp;
    auto first = claim_inspect_archive_path(temp.path(), 1234);
    auto second = claim_inspect_archive_path(temp.path(), 1234);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->filename(), "pack-1234.zip");
    EXPECT_EQ(second->filename(), "pack-1234-1.zip");
    // The first call's guard removing its own file leaves the second's archive alone.
    fs::remove(*first);
    EXPECT_TRUE(fs::exists(*second));
    // With the first file removed, its plain name is free and is given out again, even though the
    // -1 file is still there.
    EXPECT_EQ(claim_inspect_archive_path(temp.path(), 1234).value().filename(), "pack-1234.zip");
}

}  // namespace
}  // namespace ruvo::mods
