/*
 * Runs the command report generation against a fake server whose generator is a real Java process,
 * and checks the stored report, the console lines and the errors. A properties file in the server
 * folder tells the generator how to behave, and the generation runs to its end before a test looks
 * at the result. A stored report then feeds the command hints, which fall back to built-in ones
 * without it. The tests also check that no staging folder is left and that the busy flag is given
 * back.
 */
#include "server/admin/command_report_run.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/state/command_hints_command.hpp"
#include "server/state/operation_guard.hpp"
#include "support/fake_server.hpp"
#include "support/recording_app_handle.hpp"
#include "support/result_text.hpp"
#include "support/runtime_task.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::server {
namespace {

namespace fs = std::filesystem;

// One text for two causes: a generator that exits with an error and one that is killed at its
// limit.
constexpr std::string_view generator_failed = "Minecraft command data could not be generated. Built-in hints remain available.";

class ReportGeneration : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
        test::lay_out_fake_server(dir, {.port = 25571});
    }
    // The mode stays in force for later runs until it is written again. Without the file the
    // generator produces a good report.
    void generator_mode(std::string_view mode) {
        home.write("servers/local/fake-generator.properties", "mode=" + std::string(mode) + "\n");
    }
    // The long default leaves room for starting Java on a slow machine; the timeout test passes
    // its own short limit.
    Result<void> generate(std::chrono::milliseconds limit = std::chrono::seconds(120)) {
        return test::run_on_runtime(generate_command_report(app, state, limit));
    }
    std::vector<std::string> console() {
        const auto& log = state.data->lock()->console_log;
        return {log.begin(), log.end()};
    }
    // Nothing of a run stays in the server folder.
    void expect_no_staging() {
        for (const auto& name : test::names_in(dir)) EXPECT_FALSE(name.starts_with(".ruvo-stage-")) << name;
    }

    // Declared first because the initializers of dir and app use it, and members are initialized
    // in the order of their declaration.
    test::TempDir home;
    fs::path dir = home / "servers" / "local";
    std::shared_ptr<test::RecordingAppHandle> app = std::make_shared<test::RecordingAppHandle>(home.path());
    LocalServerState state;
};

TEST_F(ReportGeneration, StoresTheGeneratedTreeForTheConfiguredVersion) {
    // Without a report the hints come from the built-in list, so the changed source further down
    // can be put down to this run.
    EXPECT_EQ(command_hints(dir, "").value().source, "Built-in syntax hints");
    const auto made = generate();
    ASSERT_TRUE(made) << made.error();
    // Parsed as ordered_json because the plain json type sorts its keys, which would hide the
    // order in the file.
    const auto report = nlohmann::ordered_json::parse(test::TempDir::read(dir / "ruvo-command-report.json"));
    EXPECT_EQ(report["version"], "1.20.1");
    // Kept in the order the generator wrote it.
    EXPECT_EQ(report["tree"]["children"].begin().key(), "say");
    EXPECT_EQ(console(), (std::vector<std::string>{
                             "Generating command suggestions from the installed official Minecraft server\u2026",
                             "Minecraft command data is ready. Plugin-specific commands still use the server's help output."}));
    expect_no_staging();
    const auto hints = command_hints(dir, "");
    ASSERT_TRUE(hints);
    EXPECT_EQ(hints->source, "Installed Minecraft command data");
    ASSERT_EQ(hints->suggestions.size(), 4u);
    // The hints have their own order: the stored tree begins with "say", the suggestions with
    // "gamemode".
    EXPECT_EQ(hints->suggestions[0].label, "gamemode");
    EXPECT_EQ(command_hints(dir, "gamerule keepInventory ").value().suggestions.size(), 2u);
    // The file guard is given back.
    EXPECT_FALSE(state.data->lock()->busy);
}

TEST_F(ReportGeneration, AFailedRunKeepsTheOlderReport) {
    // A good run first, so that the failing ones have a report they could damage.
    ASSERT_TRUE(generate());
    const std::string older = test::TempDir::read(dir / "ruvo-command-report.json");
    struct Case {
        std::string mode;
        std::string error;
    };
    // The failures lie at different steps: the process itself, a tree without usable children, and
    // an output file that is not there.
    const std::vector<Case> cases{
        {"exit_1", std::string(generator_failed)},
        {"no_children", "Minecraft did not generate a valid command tree."},
        {"children_list", "Minecraft did not generate a valid command tree."},
        {"no_file", "No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        generator_mode(c.mode);
        EXPECT_EQ(test::error_of(generate()), c.error) << c.mode;
        EXPECT_EQ(test::TempDir::read(dir / "ruvo-command-report.json"), older) << c.mode;
        expect_no_staging();
    }
    // Kept out of the table because the text comes from the JSON parser, so just a part of it is
    // compared.
    generator_mode("not_json");
    const auto broken = generate();
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error().find("parse error"), std::string::npos) << broken.error();
}

TEST_F(ReportGeneration, KillsAGeneratorPastItsLimit) {
    generator_mode("stall");
    // The stalled generator is ended after 1.5 seconds. No earlier run took place here, so a
    // report in the folder could come from this one alone.
    EXPECT_EQ(test::error_of(generate(std::chrono::milliseconds(1500))), generator_failed);
    expect_no_staging();
    EXPECT_FALSE(fs::exists(dir / "ruvo-command-report.json"));
    EXPECT_FALSE(state.data->lock()->busy);
}

TEST_F(ReportGeneration, RefusesWhileTheServerIsBusyOrChanged) {
    {
        // Held for this block alone. When the guard goes out of scope the server is free again,
        // and the refusals below have other causes.
        auto running = begin_server_operation(state, "running");
        ASSERT_TRUE(running);
        EXPECT_EQ(test::error_of(generate()), "Stop the server and wait for it to finish before changing its files.");
        EXPECT_TRUE(console().empty());
    }
    // From here the causes pile up, which shows the order of the checks: with the jar still
    // changed, a missing configuration is named instead, and once the state is closing, that comes
    // before both.
    home.write("servers/local/server.jar", "not the verified jar");
    EXPECT_EQ(test::error_of(generate()), "Server JAR was modified. Only the verified official server can be started here.");
    fs::remove(dir / "ruvo-server.json");
    EXPECT_EQ(test::error_of(generate()), "Server configuration is missing.");
    state.closing->store(true);
    EXPECT_EQ(test::error_of(generate()), "RUVO is closing.");
    expect_no_staging();
}

}  // namespace
}  // namespace ruvo::server
