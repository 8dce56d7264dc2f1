#pragma once
// A game folder with worlds, datapack archives made by Info-ZIP, and loopback fakes of the
// Modrinth API, its file host and the CurseForge file hosts, all on port 443 as the public ones.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/fake_http_server.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::shaders::test_fixture {

// The bytes of a zip archive holding `files`; a datapack by default.
std::string zip_bytes(const test::TempDir& temp, const test::FileList& files = {{"pack.mcmeta", "{}"}});

struct FileSpec {
    std::string url;
    std::uint64_t size = 0;
    bool primary = true;
    nlohmann::ordered_json hashes = nlohmann::ordered_json::object();
};

// A Modrinth version record with the keys read here.
nlohmann::ordered_json version_json(std::string_view id, std::string_view project_id,
                                    const std::vector<FileSpec>& files,
                                    std::vector<std::string> loaders = {"datapack"},
                                    std::vector<std::string> game_versions = {"1.21.1"});

// "sha1" and "sha512" of `bytes`.
nlohmann::ordered_json hashes_of(std::string_view bytes);

class DatapackTest : public test::TempDirTest {
protected:
    // Where ruvo-call finds the game with its home at the test folder.
    std::filesystem::path game_dir() const { return temp / ".minecraft"; }
    std::filesystem::path saves() const { return game_dir() / "saves"; }
    // saves/<name> with a level.dat written `age` before now.
    std::filesystem::path make_world(std::string_view name, std::chrono::seconds age = std::chrono::seconds(0)) const;
    std::filesystem::path datapacks(std::string_view world) const { return saves() / world / "datapacks"; }
    // Files placed in a world's datapacks folder.
    void place(std::string_view world, const std::vector<std::string>& names) const;
    std::vector<std::string> archives(std::string_view world) const { return test::names_in(datapacks(world)); }

    // Serves `bytes` on the Modrinth file host; gives its address.
    std::string serve_file(std::string_view path, std::string bytes);
    // Serves the version list of a project (newest first) and each version at /v2/version/{id}.
    void serve_versions(std::string_view project_id, const std::vector<nlohmann::ordered_json>& versions);
    // The requests the API fake got for that path.
    std::vector<test::RecordedRequest> api_requests(std::string_view path) const;

    // Writes an endpoints file naming the fakes, for ruvo-call.
    std::filesystem::path endpoints_file() const;

    test::FakeHttpServer api{{.https = true, .hosts = {"api.modrinth.test"}, .default_port = true}};
    test::FakeHttpServer cdn{{.https = true, .hosts = {"cdn.modrinth.test"}, .default_port = true}};
    test::FakeHttpServer curseforge{
        {.https = true, .hosts = {"edge.cf.test", "media.cf.test", "mediafilez.cf.test"}, .default_port = true}};
    test::FakeHttpServer elsewhere{{.https = true, .hosts = {"elsewhere.test"}, .default_port = true}};
    test::ScopedEndpoints endpoints{[this](core::http::Endpoints& e) { point_at_fakes(e); }};

private:
    void point_at_fakes(core::http::Endpoints& record) const;
};

}  // namespace ruvo::shaders::test_fixture
