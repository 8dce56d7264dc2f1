/*
 * Builds what the extension tests run against: a server folder on disk, https fakes for the
 * providers, and releases whose metadata fits the bytes the file host hands out. The constructor
 * points the endpoints at the fakes and writes a paper configuration; a test then publishes
 * projects, runs an install and compares the folder and its records with what it expects.
 * Published versions gather in listings_, from which a later publish of the same project rewrites
 * the listing routes.
 */
#include "extension_fixture.hpp"

#include <fmt/format.h>

#include "core/digest.hpp"
#include "server/files/server_json.hpp"

namespace ruvo::test {

namespace fs = std::filesystem;

std::string sha256_of(std::string_view bytes) { return *core::digest_hex(bytes, "sha256"); }

void point_at_extension_fakes(core::http::Endpoints& record, const std::vector<const FakeHttpServer*>& fakes) {
    for (const auto* fake : fakes) fake->apply_to(record);
    // These assignments follow apply_to, so they win over whatever it put in the same five fields.
    record.modrinth_api = "https://api.modrinth.test";
    record.modrinth_cdn = "https://cdn.modrinth.test";
    record.curseforge_edge_files = "https://edge.cf.test";
    record.curseforge_media_files = "https://media.cf.test";
    record.curseforge_mediafilez_files = "https://mediafilez.cf.test";
}

// Member order matters: the fakes are declared before endpoints, so they exist by the time its
// lambda can run.
ExtensionTest::ExtensionTest()
    : dir(temp / "server"),
      endpoints([this](core::http::Endpoints& record) {
          point_at_extension_fakes(record, {&api, &cdn, &cf_edge, &cf_mediafilez, &cf_media, &elsewhere});
      }) {
    fs::create_directories(dir);
    configure("paper");
}

void ExtensionTest::configure(std::string_view engine, std::string_view version) const {
    // Doubled braces are fmt's escape for literal ones. The version stands before the engine in
    // the text, so the arguments run opposite to the parameters.
    temp.write("server/ruvo-server.json",
               fmt::format(R"({{"name":"Friends","version":"{}","memory_mb":2048,"java_major":21,)"
                           R"("jar_sha1":"0123456789abcdef0123456789abcdef01234567","port":25566,"engine":"{}"}})",
                           version, engine));
    temp.write("server/server.properties", "level-name=world\n");
}

std::string ExtensionTest::zip_bytes(const FileList& files, std::string_view name) const {
    const auto archive = info_zip(temp, "archives/" + std::string(name), files);
    return TempDir::read(archive);
}

std::string ExtensionTest::plugin_bytes(std::string_view marker) const { return stored_plugin(marker); }

std::string stored_plugin(std::string_view marker, std::size_t padding) {
    // The padding is a line of '#', a YAML comment, so plugin.yml means the same at any length.
    // Marker "a" without padding gives 8 bytes.
    const std::string content = "name: " + std::string(marker) + "\n" + std::string(padding, '#');
    return raw_zip({RawEntry{.name = "plugin.yml", .data = content, .crc32 = crc32_of(content), .size = content.size()}});
}

std::string stored_plugin_of_size(std::string_view marker, std::size_t size) {
    // The entry is stored uncompressed, so a byte of padding makes the archive a byte longer. If
    // the unpadded archive took 130 bytes, a size of 1000 would need 870 of padding. The size must
    // not be below the unpadded one, as the subtraction is unsigned.
    const std::size_t overhead = stored_plugin(marker).size();
    return stored_plugin(marker, size - overhead);
}

OrderedJson ExtensionTest::publish(std::string_view project_id, std::string_view version_id, const Release& release,
                            std::string_view slug, OrderedJson project_extra) {
    const std::string file_path = fmt::format("/data/{}/{}.jar", project_id, version_id);
    OrderedJson hashes = release.hashes;
    // Digests are worked out only when the release gives no hashes, so a test can publish a wrong
    // sha512 or just a sha256.
    if (hashes.is_null()) {
        hashes = {{"sha512", *core::digest_hex(release.bytes, "sha512")}, {"sha1", *core::digest_hex(release.bytes, "sha1")}};
    }
    const OrderedJson version{{"id", version_id},
                       {"project_id", project_id},
                       {"name", fmt::format("{} {}", project_id, version_id)},
                       {"version_number", "1.0"},
                       {"game_versions", release.game_versions},
                       {"loaders", release.loaders},
                       {"files",
                        {{{"url", cdn.url(file_path)},
                          {"filename", fmt::format("{}.jar", project_id)},
                          {"size", release.size != 0 ? release.size : release.bytes.size()},
                          {"primary", true},
                          {"hashes", hashes}}}},
                       {"dependencies", release.dependencies}};
    auto& listing = listings_[std::string(project_id)];
    if (listing.is_null()) listing = OrderedJson::array();
    // Goes in front to keep the newest first: vb1 and then vb2 gives [vb2, vb1].
    listing.insert(listing.begin(), version);
    OrderedJson project{{"id", project_id}, {"slug", slug.empty() ? project_id : slug}, {"title", fmt::format("Title {}", project_id)},
                 {"server_side", "required"}};
    project.update(project_extra);
    // The bodies are dumped to text here, so a listing route does not follow later changes and has
    // to be set again at each publish.
    for (const auto name : {project_id, slug}) {
        if (name.empty()) continue;
        api.route("GET", fmt::format("/v2/project/{}", name), FakeResponse{.body = project.dump()});
        api.route("GET", fmt::format("/v2/project/{}/version", name), FakeResponse{.body = listing.dump()});
    }
    api.route("GET", fmt::format("/v2/version/{}", version_id), FakeResponse{.body = version.dump()});
    cdn.route("GET", file_path, FakeResponse{.body = release.bytes});
    return version;
}

std::vector<std::string> ExtensionTest::api_targets() const {
    std::vector<std::string> targets;
    for (const auto& request : api.requests()) targets.push_back(request.target);
    return targets;
}

std::size_t ExtensionTest::cdn_requests_for(std::string_view path) const {
    std::size_t count = 0;
    for (const auto& request : cdn.requests()) count += request.path() == path ? 1 : 0;
    return count;
}

std::map<std::string, std::string> ExtensionTest::tree() const {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string relative = fs::relative(entry.path(), dir).generic_string();
        // Hashing the content reveals an edit even when the file's size stays the same.
        entries[relative] = entry.is_directory() ? "dir" : sha256_of(TempDir::read(entry.path()));
    }
    return entries;
}

std::vector<server::Extension> ExtensionTest::records() const {
    auto read = server::read_extensions(dir);
    // EXPECT and not ASSERT, which needs a void function; after a failed read the test goes on
    // with an empty list.
    EXPECT_TRUE(read) << read.error();
    return read ? *read : std::vector<server::Extension>{};
}

void ExtensionTest::write_records(const std::vector<server::Extension>& list) const {
    ASSERT_TRUE(server::write_extensions_json(dir / "ruvo-extensions.json", list));
}

server::Extension ExtensionTest::installed(std::string_view project_id, std::string_view path, std::string_view bytes,
                                           std::string_view kind) const {
    // Writes the file but only returns the record, which the caller may adjust and pass to
    // write_records. The hash is of these same bytes, so the file counts as unedited until a test
    // changes it.
    temp.write("server/" + std::string(path), bytes);
    server::Extension record;
    record.project_id = std::string(project_id);
    record.version_id = "v1";
    record.title = "Title " + std::string(project_id);
    record.kind = std::string(kind);
    record.engine = "paper";
    record.path = std::string(path);
    record.hash = sha256_of(bytes);
    record.enabled = true;
    record.game_versions = {"1.21.1"};
    return record;
}

}  // namespace ruvo::test
