// export_resource_pack through ruvo-call, as the front end reaches it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"
#include "tools/ruvo_call_child.hpp"

namespace ruvo::resource_packs::export_call_test {

namespace fs = std::filesystem;
using test::TempDir;

class ExportCall : public ::testing::Test {
protected:
    ExportCall() {
        temp.write(".minecraft/resourcepacks/Folder/pack.mcmeta", R"({"pack":{"pack_format":15}})");
        temp.write(".minecraft/resourcepacks/Folder/assets/a.png", "a");
        fs::create_directories(temp / "out");
    }

    tools::call_child::RuvoCallOutcome call(const nlohmann::json& args) {
        return tools::call_child::run_ruvo_call(temp.path(), {"export_resource_pack", args.dump()},
                                                {{"XDG_CONFIG_HOME", (temp / "config").string()}});
    }

    TempDir temp;
};

TEST_F(ExportCall, AFolderPackIsSavedAndAnswersNull) {
    const auto destination = temp / "out" / "Folder.zip";
    const auto outcome = call({{"packName", "Folder"}, {"mcVersion", nullptr}, {"destPath", destination.string()}});
    EXPECT_EQ(outcome.code, 0) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.out, "null\n");
    EXPECT_EQ(test::run_tool_ok({"unzip", "-Z1", destination.string()}), "assets/a.png\npack.mcmeta\n");
}

TEST_F(ExportCall, RefusalsComeBackAsTheirText) {
    const auto outcome = call({{"packName", "Folder"}, {"destPath", (temp / "out" / "Folder.txt").string()}});
    EXPECT_EQ(outcome.code, 1);
    EXPECT_NE(outcome.out.find("Resource packs are exported as .zip files."), std::string::npos) << outcome.out;
    const auto missing = call({{"packName", "Folder"}});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.out.find("destPath"), std::string::npos) << missing.out;
}

}  // namespace ruvo::resource_packs::export_call_test
