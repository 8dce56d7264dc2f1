#pragma once
// The skin commands through ruvo-call: the real dispatcher in a child process whose APPDATA
// holds an account saved by the account store, against the fake Minecraft services and a fake
// texture host named in an RUVO_ENDPOINTS file.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tools/ruvo_call_child.hpp"
#include "skin_fixtures.hpp"
#include "skins/skin_library.hpp"
#include "support/fake_minecraft_services.hpp"
#include "support/fake_skin_services.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::skins::call_test {

using CallOutcome = tools::call_child::RuvoCallOutcome;

// `png` with a private ancillary chunk of `extra` bytes before its IEND, so it grows while its
// pixels stay.
std::string png_with_extra_chunk(std::string_view png, std::size_t extra);

class SkinCallTest : public test::TempDirTest {
protected:
    // Runs ruvo-call with the command and its JSON arguments.
    CallOutcome call(std::string_view command, const nlohmann::json& args = nlohmann::json::object());
    // As call(), expecting success: the answer without its line break.
    std::string answer(std::string_view command, const nlohmann::json& args = nlohmann::json::object());
    // As call(), expecting an error: its text.
    std::string refusal(std::string_view command, const nlohmann::json& args = nlohmann::json::object());

    // Saves the signed-in account (id "acc-1", user name "Steve") with the fake's token.
    void sign_in();

    std::filesystem::path library_file() const { return temp / "RUVO" / "skin_library.json"; }
    std::optional<LibraryStore> library() const;
    std::vector<SavedSkin> saved_skins() const;  // of "acc-1"
    // Holds the library's current file by a hard link, so that a replacement never gets its
    // inode number back; library_replaced() then tells whether any save happened since.
    void hold_library();
    bool library_replaced() const;

    // A skin served by the texture host at /texture/{name}; its address as the services write
    // it (plain http) and as the profile answers it (https).
    std::string serve_skin(std::string_view name, std::string bytes);
    std::string served_address(std::string_view name) const;
    std::string https_address(std::string_view name) const;

    std::size_t requests(const test::FakeRoute& route) const { return services.journal(route).size(); }

    test::FakeMinecraftServices services;
    test::FakeTextureHost textures;
    test::FakeSkinProfile profile{services, textures};
    std::string skin_png = test::draw_skin_file({});  // 64 × 64

private:
    std::filesystem::path endpoints_file();
};

}  // namespace ruvo::skins::call_test
