#pragma once
// The services a skin look-up talks to, as loopback fakes under their real names over https:
// Minecraft services (own profile), the Mojang API, the session server and the texture host;
// a home whose accounts.json is written by the accounts store itself.

#include <filesystem>
#include <string>
#include <string_view>

#include "accounts/account_records.hpp"
#include "support/fake_http_server.hpp"
#include "support/fake_minecraft_services.hpp"
#include "support/recording_app_handle.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::test {

inline constexpr std::string_view skin_texture_host = "textures.minecraft.net";

class PublicServicesTest : public TempDirTest {
protected:
    PublicServicesTest();

    // Saves the accounts through the accounts store, the first one active.
    void save_accounts(std::vector<accounts::StoredAccount> stored) const;
    static accounts::StoredAccount account(std::string id, std::string access_token);

    // The endpoints record as a file for a child process.
    std::filesystem::path endpoints_file() const;
    // The environment a ruvo-call child needs beside its home.
    std::vector<std::pair<std::string, std::string>> child_environment() const;

    // A session profile whose textures property holds `payload` (JSON text) in base64.
    static std::string session_profile_with(std::string_view payload);
    // A textures payload with a SKIN entry at `url`.
    static std::string skin_payload(std::string_view url);

    std::string texture_url(std::string_view path) const { return textures.url(path); }

    ScopedEnvSet env;
    FakeMinecraftServices services;
    FakeHttpServer mojang{{.https = true, .hosts = {"api.mojang.com"}}};
    FakeHttpServer session{{.https = true, .hosts = {"sessionserver.mojang.com"}}};
    FakeHttpServer textures{{.https = true, .hosts = {std::string(skin_texture_host)}}};
    ScopedEndpoints endpoints;
    RecordingAppHandle app;
};

}  // namespace ruvo::test
