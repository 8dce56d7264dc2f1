/*
 * Builds a test environment in which the app's home lies in a temp directory and the Minecraft,
 * Mojang, session and texture services are loopback fakes. The constructor redirects the current
 * process; endpoints_file() and child_environment() hand the same setup to a child process. The
 * remaining helpers produce stored accounts and the JSON the fakes serve.
 */
#include "public_services_fixture.hpp"

#include <nlohmann/json.hpp>

#include "accounts/account_store.hpp"
#include "core/base64.hpp"

namespace ruvo::test {

// Members are initialised in the header's declaration order, not in the order written here. The
// endpoints callback uses all four fakes, so they must stay declared before `endpoints`.
PublicServicesTest::PublicServicesTest()
    : env({{"XDG_CONFIG_HOME", (temp / "config").c_str()},
           {"XDG_DATA_HOME", (temp / "xdg-data").c_str()},
           {"APPDATA", temp.path().c_str()},
           {"HOME", (temp / "home").c_str()}}),
      endpoints([this](core::http::Endpoints& e) {
          services.apply_to(e);
          mojang.apply_to(e);
          session.apply_to(e);
          textures.apply_to(e);
          e.mojang_api = mojang.origin();
          e.session_server = session.origin();
      }),
      app(temp / "RUVO") {}

void PublicServicesTest::save_accounts(std::vector<accounts::StoredAccount> stored) const {
    std::optional<std::string> active;
    // Copies the id before `stored` is moved below; an empty list leaves no account active.
    if (!stored.empty()) active = stored.front().id;
    auto saved = accounts::save_account_store(&app, accounts::AccountStore{std::move(stored), std::move(active)});
    // A failed assertion returns from this function but does not stop the test that called it.
    ASSERT_TRUE(saved) << saved.error();
}

accounts::StoredAccount PublicServicesTest::account(std::string id, std::string access_token) {
    return {.id = id, .username = "Player-" + id, .msa_refresh_token = "msa", .mc_access_token = std::move(access_token),
            .mc_refresh_token = "mcr", .expires_at = 4102444800};
}

std::filesystem::path PublicServicesTest::endpoints_file() const {
    // Takes the endpoints now in force, so the child talks to the same fakes as this process.
    const auto record = core::http::endpoints();
    const nlohmann::json text{{"minecraft_services", record.minecraft_services},
                              {"mojang_api", record.mojang_api},
                              {"session_server", record.session_server},
                              {"extra_ca_file", record.extra_ca_file.string()},
                              {"host_map", record.host_map}};
    return temp.write("endpoints.json", text.dump());
}

std::vector<std::pair<std::string, std::string>> PublicServicesTest::child_environment() const {
    return {{"XDG_CONFIG_HOME", (temp / "config").string()}, {"RUVO_ENDPOINTS", endpoints_file().string()}};
}

// The payload is encoded unchecked, so tests can pass malformed JSON as well.
std::string PublicServicesTest::session_profile_with(std::string_view payload) {
    const nlohmann::json profile{
        {"id", "0f1e2d3c4b5a69788796a5b4c3d2e1f0"},
        {"name", "Someone"},
        {"properties", nlohmann::json::array({{{"name", "textures"}, {"value", core::encode_base64(payload)}}})}};
    return profile.dump();
}

std::string PublicServicesTest::skin_payload(std::string_view url) {
    // The doubled braces make objects; a single pair of strings in braces would become a JSON
    // array.
    return nlohmann::json{{"timestamp", 1}, {"textures", {{"SKIN", {{"url", url}}}}}}.dump();
}

}  // namespace ruvo::test
