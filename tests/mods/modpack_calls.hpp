#pragma once
// The modpack commands as the page calls them: ruvo-call in a home of the test's own, APPDATA
// included, so the store lies in <home>/RUVO and the game directory is <home>/.minecraft.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ruvo_call_child.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::mods::test_support {

class ModpackCallTest : public test::TempDirTest {
protected:
    std::filesystem::path app_data() const { return temp / "RUVO"; }
    std::filesystem::path store_file() const { return app_data() / "modpacks.json"; }
    std::filesystem::path game_dir() const { return temp / ".minecraft"; }
    std::filesystem::path local_mods(const std::string& id) const { return app_data() / "local-mods" / id; }

    tools::call_child::RuvoCallOutcome run(std::vector<std::string> args) {
        return tools::call_child::run_ruvo_call(temp.path(), std::move(args));
    }
    // The answer of a call that must succeed, parsed.
    nlohmann::ordered_json ok(const std::string& command, const nlohmann::ordered_json& args = nlohmann::ordered_json::object()) {
        auto outcome = run({command, args.dump()});
        EXPECT_EQ(outcome.code, 0) << command << " " << args.dump() << ": " << outcome.out << outcome.err;
        if (outcome.code != 0) return nullptr;
        return nlohmann::ordered_json::parse(outcome.out);
    }
    // The error text of a call that must fail.
    std::string refused(const std::string& command, const nlohmann::ordered_json& args) {
        auto outcome = run({command, args.dump()});
        EXPECT_EQ(outcome.code, 1) << command << " " << args.dump() << ": " << outcome.out;
        if (!outcome.out.empty() && outcome.out.back() == '\n') outcome.out.pop_back();
        return outcome.out;
    }
    nlohmann::ordered_json stored() const { return nlohmann::ordered_json::parse(test::TempDir::read(store_file())); }
    nlohmann::ordered_json stored_modpack(const std::string& id) const {
        const nlohmann::ordered_json store = stored();
        for (const auto& modpack : store["modpacks"]) {
            if (modpack["id"] == id) return modpack;
        }
        return nullptr;
    }
};

}  // namespace ruvo::mods::test_support
