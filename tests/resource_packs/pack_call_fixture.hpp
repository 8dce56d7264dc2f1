#pragma once
// The resource-pack commands through ruvo-call: the real dispatcher in a child process whose
// APPDATA holds an instances.json that makes <temp>/game the active game directory.

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/temp_dir.hpp"
#include "tools/ruvo_call_child.hpp"

namespace ruvo::resource_packs::call_test {

class PackCallTest : public test::TempDirTest {
protected:
    void SetUp() override;

    // The answer line without its line break; `ok` tells whether the call was expected to succeed.
    std::string call(std::string_view command, const nlohmann::json& args, bool ok);
    std::string answer(std::string_view command, const nlohmann::json& args) { return call(command, args, true); }
    std::string refusal(std::string_view command, const nlohmann::json& args) { return call(command, args, false); }

    std::filesystem::path game() const { return temp / "game"; }
    std::filesystem::path packs() const { return game() / "resourcepacks"; }
    std::filesystem::path sets_file() const { return game() / ".ruvo" / "resource-pack-sets.json"; }
    std::filesystem::path options_file() const { return game() / "options.txt"; }
    // Writes a file below the game directory.
    void put(std::string_view relative, std::string_view content) const;
};

}  // namespace ruvo::resource_packs::call_test
