#pragma once
// One loopback server in place of the Forge files server, the Forge and NeoForge maven
// repositories and the Fabric metadata service, with the lists these tests serve.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/http/endpoints.hpp"
#include "support/fake_http_server.hpp"

namespace ruvo::loaders::fakes {

inline constexpr std::string_view promotions_path = "/net/minecraftforge/forge/promotions_slim.json";
inline constexpr std::string_view neoforge_list_path = "/api/maven/versions/releases/net/neoforged/neoforge";
inline constexpr std::string_view neoforge_legacy_list_path = "/api/maven/versions/releases/net/neoforged/forge";

// Shaped as the Forge files server publishes it.
inline constexpr std::string_view promotions_body = R"({
  "homepage": "https://files.example/forge",
  "promos": {
    "1.20.1-latest": "47.3.0",
    "1.20.1-recommended": "47.2.0",
    "1.19.4-latest": "45.1.0",
    "1.18.2-recommended": "40.2.0/../../../evil",
    "1.18.2-latest": "40.2.10"
  }
})";

inline constexpr std::string_view neoforge_body =
    R"({"isSnapshot": false, "versions": ["20.4.10", "21.1.1-beta", "21.1.5", "21.1.77", "21.1.78-beta",)"
    R"( "21.1.99/../../../x"]})";
// Only the legacy artifact lists builds for 1.20.1.
inline constexpr std::string_view neoforge_legacy_body =
    R"({"isSnapshot": false, "versions": ["47.1.0", "1.20.1-47.1.3", "1.20.1-47.1.106", "1.20.1-47.1.107-beta"]})";

inline std::string read_fixture(std::string_view relative) {
    std::ifstream in(std::filesystem::path(RUVO_SHARED_FIXTURES) / relative, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The published loader list as the per-version endpoint serves it: each entry under "loader".
inline std::string fabric_loader_list_body() {
    auto entries = nlohmann::json::array();
    for (auto& info : nlohmann::json::parse(read_fixture("fabric/meta-v2/loader.json"))) {
        entries.push_back({{"loader", info}, {"intermediary", {{"version", "1.21.1"}, {"stable", true}}}});
    }
    return entries.dump();
}

class LoaderServices {
public:
    LoaderServices() {
        server.route("GET", std::string(promotions_path), test::FakeResponse{.body = std::string(promotions_body)});
        server.route("GET", std::string(neoforge_list_path), test::FakeResponse{.body = std::string(neoforge_body)});
        server.route("GET", std::string(neoforge_legacy_list_path),
                     test::FakeResponse{.body = std::string(neoforge_legacy_body)});
        server.route("GET", "/v2/versions/loader/1.21.1", test::FakeResponse{.body = fabric_loader_list_body()});
        server.route("GET", "/v2/versions/loader/1.0", test::FakeResponse{.body = "[]"});
    }

    void apply_to(core::http::Endpoints& endpoints) const {
        endpoints.fabric_meta = endpoints.forge_files = endpoints.forge_maven = endpoints.neoforge_maven =
            server.origin();
    }

    // The endpoints file a child process reads.
    std::string endpoints_json() const {
        const std::string origin = server.origin();
        return fmt::format(R"({{"fabric_meta":"{0}","forge_files":"{0}","forge_maven":"{0}","neoforge_maven":"{0}"}})",
                           origin);
    }

    std::size_t requests_to(std::string_view path) const {
        const auto all = server.requests();
        return static_cast<std::size_t>(
            std::ranges::count_if(all, [&](const test::RecordedRequest& request) { return request.path() == path; }));
    }

    std::size_t request_count() const { return server.requests().size(); }

    test::FakeHttpServer server;
};

// Where nothing listens: every request fails to connect.
inline constexpr std::string_view closed_origin = "http://127.0.0.1:9";

inline void point_at_closed_port(core::http::Endpoints& endpoints) {
    endpoints.fabric_meta = endpoints.forge_files = endpoints.forge_maven = endpoints.neoforge_maven =
        std::string(closed_origin);
}

}  // namespace ruvo::loaders::fakes
