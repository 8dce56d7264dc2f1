#include "pack_call_fixture.hpp"

namespace ruvo::resource_packs::call_test {

void PackCallTest::SetUp() {
    const nlohmann::json instances = {
        {"active_id", "main"},
        {"instances", {{{"id", "other"}, {"name", "Other"}, {"path", (temp / "other").string()}},
                       {{"id", "main"}, {"name", "Main"}, {"path", game().string()}}}}};
    temp.write("RUVO/instances.json", instances.dump());
    std::filesystem::create_directories(game());
}

std::string PackCallTest::call(std::string_view command, const nlohmann::json& args, bool ok) {
    auto outcome = tools::call_child::run_ruvo_call(temp.path(), {std::string(command), args.dump()},
                                                    {{"XDG_CONFIG_HOME", (temp / "config").string()}});
    EXPECT_EQ(outcome.code, ok ? 0 : 1) << command << ": " << outcome.out << outcome.err;
    if (outcome.out.ends_with('\n')) outcome.out.pop_back();
    return outcome.out;
}

void PackCallTest::put(std::string_view relative, std::string_view content) const {
    temp.write("game/" + std::string(relative), content);
}

}  // namespace ruvo::resource_packs::call_test
