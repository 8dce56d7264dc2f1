/*
 * Supplies the datapack tests with worlds on disk, zip archives, release records and routes on
 * loopback servers. Records are built from bytes and an address, so a file is normally served
 * first and its address, size and digests then go into version_json, whose result serve_versions
 * publishes. point_at_fakes is the one place that sets provider addresses, both for the test
 * process and for the file handed to a child process.
 */
#include "datapack_fixture.hpp"

#include <fstream>

#include "core/digest.hpp"

namespace ruvo::shaders::test_fixture {

namespace fs = std::filesystem;

std::string zip_bytes(const test::TempDir& temp, const test::FileList& files) {
    // Numbers the archives archive-1.zip, archive-2.zip and so on, so that two calls in one temp
    // folder do not meet in the same file.
    static int made = 0;
    const auto archive = test::info_zip(temp, "archive-" + std::to_string(++made) + ".zip", files);
    return test::TempDir::read(archive);
}

nlohmann::ordered_json version_json(std::string_view id, std::string_view project_id,
                                    const std::vector<FileSpec>& files, std::vector<std::string> loaders,
                                    std::vector<std::string> game_versions) {
    // Starts as an explicit array, so a release without files gives [] and not null.
    auto listed = nlohmann::ordered_json::array();
    for (const auto& file : files) {
        listed.push_back({{"hashes", file.hashes},
                          {"url", file.url},
                          {"filename", "pack.zip"},
                          {"primary", file.primary},
                          {"size", file.size}});
    }
    return {{"id", id},
            {"project_id", project_id},
            {"name", "A release"},
            {"version_number", std::string(id) + "-number"},
            {"loaders", std::move(loaders)},
            {"game_versions", std::move(game_versions)},
            {"files", std::move(listed)}};
}

nlohmann::ordered_json hashes_of(std::string_view bytes) {
    return {{"sha1", *core::digest_hex(bytes, "sha1")}, {"sha512", *core::digest_hex(bytes, "sha512")}};
}

fs::path DatapackTest::make_world(std::string_view name, std::chrono::seconds age) const {
    const auto folder = saves() / name;
    fs::create_directories(folder);
    // The unnamed stream is closed at the end of this statement. The file time must be set after
    // that, or the pending write would replace it with the current time.
    std::ofstream(folder / "level.dat") << "level";
    fs::last_write_time(folder / "level.dat", fs::file_time_type::clock::now() - age);
    return folder;
}

void DatapackTest::place(std::string_view world, const std::vector<std::string>& names) const {
    // make_world creates no datapacks folder, and without it the streams below would fail to open
    // without a word.
    fs::create_directories(datapacks(world));
    // The content is plain text such as "old b.zip", so a placed archive cannot be mistaken for a
    // freshly installed one.
    for (const auto& name : names) std::ofstream(datapacks(world) / name) << "old " << name;
}

std::string DatapackTest::serve_file(std::string_view path, std::string bytes) {
    cdn.route("GET", std::string(path), test::FakeResponse{.body = std::move(bytes)});
    return cdn.url(path);
}

void DatapackTest::serve_versions(std::string_view project_id, const std::vector<nlohmann::ordered_json>& versions) {
    // Registered by path without a query, so the same list is returned whatever loader or game
    // version is asked for; tests must put matching records in it themselves.
    api.route("GET", "/v2/project/" + std::string(project_id) + "/version",
              test::FakeResponse{.body = nlohmann::ordered_json(versions).dump()});
    for (const auto& version : versions) {
        // The path holds the release id alone. Two projects that both have a "v1" share this
        // route, so give them different ids if a test needs both.
        api.route("GET", "/v2/version/" + version["id"].get<std::string>(), test::FakeResponse{.body = version.dump()});
    }
}

std::vector<test::RecordedRequest> DatapackTest::api_requests(std::string_view path) const {
    std::vector<test::RecordedRequest> found;
    for (auto& request : api.requests()) {
        // path() leaves out the query, so "/v2/search" also finds a request for
        // "/v2/search?query=...".
        if (request.path() == path) found.push_back(request);
    }
    return found;
}

void DatapackTest::point_at_fakes(core::http::Endpoints& record) const {
    // elsewhere is included here but set in none of the provider fields below, which keeps its
    // address outside the allowed ones.
    for (const auto* fake : {&api, &cdn, &curseforge, &elsewhere}) fake->apply_to(record);
    record.modrinth_api = api.origin();
    record.modrinth_cdn = cdn.origin();
    record.curseforge_edge_files = "https://edge.cf.test";
    record.curseforge_media_files = "https://media.cf.test";
    record.curseforge_mediafilez_files = "https://mediafilez.cf.test";
}

fs::path DatapackTest::endpoints_file() const {
    core::http::Endpoints record;
    point_at_fakes(record);
    // The fields are listed by hand: one newly set in point_at_fakes must be added here as well,
    // or the child process will not receive it.
    const nlohmann::json text{{"modrinth_api", record.modrinth_api},
                              {"modrinth_cdn", record.modrinth_cdn},
                              {"curseforge_edge_files", record.curseforge_edge_files},
                              {"curseforge_media_files", record.curseforge_media_files},
                              {"curseforge_mediafilez_files", record.curseforge_mediafilez_files},
                              {"extra_ca_file", record.extra_ca_file.string()},
                              {"host_map", record.host_map}};
    return temp.write("endpoints.json", text.dump());
}

}  // namespace ruvo::shaders::test_fixture
