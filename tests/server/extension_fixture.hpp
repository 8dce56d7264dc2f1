#pragma once
// The extension tests' server: a server folder with its configuration, Modrinth's API and file
// host and CurseForge's three file hosts as https fakes on port 443, and small archives.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/extensions/extension_records.hpp"
#include "server/state/local_server_state.hpp"
#include "support/fake_http_server.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {

using OrderedJson = nlohmann::ordered_json;

// What one published Modrinth version holds beyond its ids.
struct Release {
    std::string bytes;
    OrderedJson dependencies = OrderedJson::array();
    std::vector<std::string> loaders{"paper"};
    std::vector<std::string> game_versions{"1.21.1"};
    OrderedJson hashes = nullptr;  // null: sha512 and sha1 of the bytes
    std::uint64_t size = 0;  // 0: the bytes' size
};

class ExtensionTest : public TempDirTest {
protected:
    ExtensionTest();

    // ruvo-server.json and server.properties (level-name world).
    void configure(std::string_view engine, std::string_view version = "1.21.1") const;
    // An archive made by Info-ZIP holding `files`, as bytes.
    std::string zip_bytes(const FileList& files, std::string_view name = "content.zip") const;
    std::string plugin_bytes(std::string_view marker = "a") const;

    // Routes /v2/project/{id} (and under `slug`), its version listing (each published version,
    // newest first) and /v2/version/{version}, and the file on the file host.
    OrderedJson publish(std::string_view project_id, std::string_view version_id, const Release& release,
                 std::string_view slug = "", OrderedJson project_extra = OrderedJson::object());
    // The paths (with query) the API fake was asked, in order.
    std::vector<std::string> api_targets() const;
    std::size_t cdn_requests_for(std::string_view path) const;

    // Every entry below the server folder: relative path to SHA-256 (a folder to "dir").
    std::map<std::string, std::string> tree() const;
    std::vector<server::Extension> records() const;
    void write_records(const std::vector<server::Extension>& records) const;
    // An installed record with a file at `path` holding `bytes`.
    server::Extension installed(std::string_view project_id, std::string_view path, std::string_view bytes,
                                std::string_view kind = "plugin") const;

    std::filesystem::path dir;
    server::LocalServerState state;
    FakeHttpServer api{{.https = true, .hosts = {"api.modrinth.test"}, .default_port = true}};
    FakeHttpServer cdn{{.https = true, .hosts = {"cdn.modrinth.test"}, .default_port = true}};
    FakeHttpServer cf_edge{{.https = true, .hosts = {"edge.cf.test"}, .default_port = true}};
    FakeHttpServer cf_mediafilez{{.https = true, .hosts = {"mediafilez.cf.test"}, .default_port = true}};
    FakeHttpServer cf_media{{.https = true, .hosts = {"media.cf.test"}, .default_port = true}};
    FakeHttpServer elsewhere{{.https = true, .hosts = {"elsewhere.test"}, .default_port = true}};
    ScopedEndpoints endpoints;

private:
    std::map<std::string, OrderedJson> listings_;
};

std::string sha256_of(std::string_view bytes);
// A plugin archive built byte for byte the same each time (one stored plugin.yml), optionally
// padded to an exact size.
std::string stored_plugin(std::string_view marker, std::size_t padding = 0);
std::string stored_plugin_of_size(std::string_view marker, std::size_t size);
// Fills in the endpoints record (also for a child's endpoints file).
void point_at_extension_fakes(core::http::Endpoints& record, const std::vector<const FakeHttpServer*>& fakes);

}  // namespace ruvo::test
