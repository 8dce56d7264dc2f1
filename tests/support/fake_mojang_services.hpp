#pragma once
// A loopback fake of the game's file hosts: the version manifest and version records (metadata
// host), the client jars and libraries, the asset index and asset objects (asset host), all on
// one https FakeHttpServer with a test CA certificate for the public host names, which the
// endpoints record maps to loopback.
//
//     FakeMojangServices mojang({.client_jar = fake_game_jar()});
//     ScopedEndpoints endpoints([&](auto& e) { mojang.apply_to(e); });
//     ... launch "1.20.1" ...
//     mojang.count(mojang.manifest_path())          // 1
//     mojang.hold(mojang.client_jar_path("1.20.1")) // the next request waits until release()
//
// The published records (the manifest and the versions of the shared fixtures) are served
// re-serialised, with every url, sha1 and size rewritten to what the fake itself serves: each
// library file is a small generated jar (a "natives-linux" one holds LWJGL-style ".so" files),
// the asset index lists `asset_count` generated objects, and the client jar is the caller's file
// (or a small generated jar). Editing a record re-publishes it, and the manifest follows, so the
// checksum chain from the manifest down stays true.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/http/endpoints.hpp"
#include "support/fake_http_server.hpp"

namespace ruvo::test {

namespace mojang_hosts {
inline constexpr std::string_view meta = "piston-meta.mojang.com";
inline constexpr std::string_view data = "piston-data.mojang.com";  // client and server jars
inline constexpr std::string_view launcher = "launcher.mojang.com";   // older versions' server jars
inline constexpr std::string_view libraries = "libraries.minecraft.net";
inline constexpr std::string_view assets = "resources.download.minecraft.net";
}  // namespace mojang_hosts

struct FakeMojangOptions {
    // The versions served, read from the shared fixtures' "mojang/versions/{id}.json".
    std::vector<std::string> versions{"1.20.1"};
    // Served as every version's client jar; empty: a small generated jar.
    std::filesystem::path client_jar;
    // Served as every version's server jar (`downloads.server`, on the host its record names);
    // empty: a small generated jar.
    std::filesystem::path server_jar;
    std::size_t asset_count = 50;
    // Addresses without a port, as the public hosts have: apply_to sends each host's port 443
    // to the fake. For callers that refuse any other port.
    bool default_port = false;
};

// One request path and how often it was asked for.
struct PathCount {
    std::string path;
    std::size_t count = 0;
};

class FakeMojangServices {
public:
    explicit FakeMojangServices(FakeMojangOptions options = {});
    ~FakeMojangServices();
    FakeMojangServices(const FakeMojangServices&) = delete;
    FakeMojangServices& operator=(const FakeMojangServices&) = delete;

    // Sets mojang_meta and mojang_assets, maps the five host names to loopback, trusts the CA.
    void apply_to(core::http::Endpoints& endpoints) const;
    std::string origin(std::string_view host) const;  // "https://piston-meta.mojang.com:40123"
                                                      // ("https://piston-meta.mojang.com": default_port)

    // Paths of what is served (the host does not matter: paths never clash). Library files and
    // the client jar are on the hosts `mojang_hosts::libraries` and `mojang_hosts::data`, which
    // no endpoint names: the records' urls carry them. Every version serves the same client jar.
    static std::string manifest_path();  // "/mc/game/version_manifest_v2.json"
    std::string version_path(std::string_view version_id) const;
    std::string client_jar_path(std::string_view version_id) const;
    // Empty for a version whose record has no server download.
    std::string server_jar_path(std::string_view version_id) const;
    std::string asset_index_path(std::string_view version_id) const;
    static std::string asset_object_path(std::string_view hash);  // "/ab/abcdef…"
    // "/" + the artifact's path below the libraries folder.
    static std::string library_path(std::string_view artifact_path);

    // The records as they are served now.
    nlohmann::ordered_json manifest() const;
    nlohmann::ordered_json version_record(std::string_view version_id) const;
    nlohmann::ordered_json asset_index(std::string_view version_id) const;
    // The bytes served at a path; empty when nothing is.
    std::string served(std::string_view path) const;

    // Re-publishes a version record (and the manifest) after `edit`. Paths the edit names but
    // the fake does not serve answer 404.
    void edit_version(std::string_view version_id, const std::function<void(nlohmann::ordered_json&)>& edit);
    // Re-publishes the version's asset index after `edit`, then its record and the manifest.
    void edit_asset_index(std::string_view version_id, const std::function<void(nlohmann::ordered_json&)>& edit);
    // Serves `bytes` at `path` from now on (a file a test adds to a record).
    void publish(std::string path, std::string bytes);

    // Every request's path, in arrival order, and the counts per path (first arrival order).
    std::vector<std::string> request_paths() const;
    std::vector<PathCount> request_counts() const;
    std::size_t count(std::string_view path) const;
    void clear_journal();

    // The next request on `path` waits (journalled, before it is answered) until release().
    void hold(std::string_view path);
    // Waits until a request waits on the held path; false after `timeout`.
    bool wait_until_held(std::string_view path, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    void release(std::string_view path);

    // Answers `path` with `status` (empty body) from now on; `times` 0 means every time.
    void fail(std::string_view path, int status, std::size_t times = 0);
    // Sends the first `after` bytes of `path`'s body and closes the connection, as a download
    // broken off; `times` 0 means every time.
    void cut(std::string_view path, std::size_t after, std::size_t times = 0);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ruvo::test
