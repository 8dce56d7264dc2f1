#pragma once
// The skin and cape routes of the Minecraft services on a FakeMinecraftServices, over one profile
// that they change as the service would, and a texture host serving the skins by name.
//
//     FakeMinecraftServices services;
//     FakeTextureHost textures;
//     FakeSkinProfile profile(services, textures);
//     ScopedEndpoints endpoints([&](auto& e) { services.apply_to(e); textures.apply_to(e); });
//     profile.set_skins({{.state = "ACTIVE", .url = textures.url("/texture/a"), .variant = "CLASSIC"}});
//
// The profile route answers the profile for the default account's token (401 otherwise); an
// upload wears the file under a texture address of its own on the texture host; a skin by
// address wears that address; a cape PUT shows a cape the profile owns (400 for another id), a
// DELETE hides the shown one. Scripted answers pushed on a route come first, as everywhere.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_http_server.hpp"
#include "support/fake_minecraft_services.hpp"

namespace ruvo::test {

namespace fake_routes {
inline constexpr FakeRoute minecraft_skins{fake_hosts::minecraft_services, "POST", "/minecraft/profile/skins"};
inline constexpr FakeRoute show_cape{fake_hosts::minecraft_services, "PUT", "/minecraft/profile/capes/active"};
inline constexpr FakeRoute hide_cape{fake_hosts::minecraft_services, "DELETE", "/minecraft/profile/capes/active"};
}  // namespace fake_routes

inline constexpr std::string_view fake_texture_host = "textures.minecraft.net";

// An https server answering as the texture host; skins are served at the paths given them.
class FakeTextureHost {
public:
    FakeTextureHost();
    void serve(std::string path, std::string bytes);
    std::string url(std::string_view path) const;  // "https://textures.minecraft.net:40123/texture/a"
    void apply_to(core::http::Endpoints& endpoints) const { server.apply_to(endpoints); }
    // The number of GET requests for `path`.
    std::size_t downloads(std::string_view path) const;

    FakeHttpServer server;
};

struct FakeSkin {
    std::string id = "skin-id";
    std::string state = "ACTIVE";
    std::string url;
    std::string variant = "CLASSIC";
};

struct FakeCape {
    std::string id;
    std::string state = "INACTIVE";
    std::string url;
    std::string alias;
};

// One part of a multipart form as the fake read it.
struct FormPart {
    std::string name;
    std::string file_name;     // empty for a text part
    std::string content_type;  // empty when the part names none
    std::string body;
};

// The parts of a multipart/form-data body, in order; empty when it cannot be read.
std::vector<FormPart> read_multipart_form(std::string_view content_type, std::string_view body);

class FakeSkinProfile {
public:
    FakeSkinProfile(FakeMinecraftServices& services, FakeTextureHost& textures);

    void set_skins(std::vector<FakeSkin> skins);
    void set_capes(std::vector<FakeCape> capes);
    std::vector<FakeSkin> skins() const;
    std::vector<FakeCape> capes() const;

    // The profile answer as the services write it.
    std::string profile_json() const;

private:
    FakeResponse on_profile(const RecordedRequest& request) const;
    FakeResponse on_skins(const RecordedRequest& request);
    FakeResponse on_show_cape(const RecordedRequest& request);
    FakeResponse on_hide_cape(const RecordedRequest& request);
    bool authorized(const RecordedRequest& request) const;
    void wear(std::string url, std::string variant);

    FakeMinecraftServices& services_;
    FakeTextureHost& textures_;
    mutable std::mutex mutex_;
    std::vector<FakeSkin> skins_;
    std::vector<FakeCape> capes_;
    int uploads_ = 0;
    int wears_ = 0;
};

}  // namespace ruvo::test
