// Installing server software on a laid-out server folder, with PaperMC's hosts as loopback
// fakes: what a run leaves in the folder, in ruvo-server.json and in the console, what it
// refuses before touching anything, and the worlds it copies for the new software.
#include <algorithm>
#include <future>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/digest.hpp"
#include "server/config/server_config.hpp"
#include "server/extensions/extension_records.hpp"
#include "server/software/software_install.hpp"
#include "server/software/software_worlds.hpp"
#include "server/state/operation_guard.hpp"
#include "server/worlds/world_record.hpp"
#include "server_state_reads.hpp"
#include "support/fake_http_server.hpp"
#include "support/recording_app_handle.hpp"
#include "support/result_text.hpp"
#include "support/runtime_task.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"
#include "worlds_server_fixture.hpp"

namespace ruvo::server::software {
namespace {

namespace fs = std::filesystem;
using OrderedJson = nlohmann::ordered_json;
using test::error_of;
using test::FakeHttpServer;
using test::FakeResponse;

// Looks at the top level only. Directory iteration has no defined order, so the names are sorted
// to let tests compare whole lists.
std::vector<std::string> install_entries_starting(const fs::path& dir, std::string_view prefix) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const auto name = entry.path().filename().string();
        if (name.starts_with(prefix)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The path is the same for every kind, so a refusal in these tests has to come from the kind and
// engine.
Extension managed_extension(std::string kind, std::string engine) {
    Extension record;
    record.project_id = "p-" + kind;
    record.title = kind;
    // Moved from last, since the project id and the title above still read the kind.
    record.kind = std::move(kind);
    record.engine = std::move(engine);
    record.path = "plugins/x.jar";
    record.hash = std::string(64, 'a');
    return record;
}

// Runs whole installs against a laid-out server folder. One fake host answers the list of Paper
// builds and the other serves the jar that the list points to, while results are read back from
// the folder and from the shared state.
class SoftwareInstall : public test::TempDirTest {
protected:
    // Offers a single stable build for 1.21.4, the Minecraft version of the server folder. The
    // checksum is computed from the same bytes the file host serves, so a normal download passes
    // verification.
    void SetUp() override {
        files.route("GET", "/paper-12.jar", FakeResponse{.body = paper_jar});
        const OrderedJson build = {{"id", 12},
                            {"channel", "STABLE"},
                            {"downloads",
                             {{"server:default",
                               {{"url", files.url("/paper-12.jar")},
                                {"checksums", {{"sha256", *core::digest_hex(paper_jar, "sha256")}}}}}}}};
        api.route("GET", "/v3/projects/paper/versions/1.21.4/builds", FakeResponse{.body = OrderedJson::array({build}).dump()});
    }
    // Waits for the install to finish, so a test can look at the folder and console straight after
    // it returns. Tests that need an install still under way start it on the runtime themselves.
    Result<void> install(std::string engine, std::optional<std::string> spigot_jar = std::nullopt) {
        return test::run_on_runtime(install_server_software(state, server.dir(), std::move(engine), std::move(spigot_jar),
                                                            false, "java"));
    }
    // Reads the file anew on each call, so it shows what an install wrote to disk rather than what
    // the state holds in memory.
    ServerConfig config() {
        auto loaded = load_server_config(server.dir());
        EXPECT_TRUE(loaded) << loaded.error();
        return loaded.value_or(ServerConfig{});
    }
    // The comparison adds 1 for a match and 0 otherwise, so requests for other targets do not
    // count.
    std::size_t paper_downloads() const {
        std::size_t count = 0;
        for (const auto& request : files.requests()) count += request.target == "/paper-12.jar";
        return count;
    }

    test::LocalServerFolder server{temp};
    LocalServerState state;
    const std::string paper_jar = "PK paper server jar";
    FakeHttpServer api{{.https = true, .hosts = {"api.paper.test"}, .default_port = true}};
    FakeHttpServer files{{.https = true, .hosts = {"files.paper.test"}, .default_port = true}};
    // Uses both servers through this, so it has to stay below them in the class.
    test::ScopedEndpoints endpoints{[this](core::http::Endpoints& e) {
        test::close_every_endpoint(e);
        api.apply_to(e);
        files.apply_to(e);
        e.paper_api = "https://api.paper.test";
        e.paper_files = "https://files.paper.test";
    }};
};

TEST_F(SoftwareInstall, PaperBecomesARuntimeAndVanillaTakesTheOfficialJarBack) {
    ASSERT_EQ(error_of(install("paper")), "(success)");
    const auto runtimes = install_entries_starting(server.dir(), "runtime-");
    ASSERT_EQ(runtimes.size(), 1U);
    // The 8 characters of "runtime-" and the 64 that follow them.
    EXPECT_EQ(runtimes[0].size(), 8U + 64U);
    EXPECT_EQ(install_entries_starting(server.dir(), ".ruvo-stage-"), std::vector<std::string>{});
    const auto paper = config();
    EXPECT_EQ(paper.engine, "paper");
    ASSERT_TRUE(paper.runtime);
    // The launch arguments and the list of files name the jar by the same path, relative to the
    // server folder. The list pairs it with the SHA-256 digest of the bytes that were downloaded.
    EXPECT_EQ(paper.runtime->args, (std::vector<std::string>{"-jar", runtimes[0] + "/server.jar"}));
    ASSERT_EQ(paper.runtime->files.size(), 1U);
    EXPECT_EQ(paper.runtime->files[0].first, runtimes[0] + "/server.jar");
    EXPECT_EQ(paper.runtime->files[0].second, *core::digest_hex(paper_jar, "sha256"));
    EXPECT_EQ(state_reads::console_lines(state),
              (std::vector<std::string>{"Installing paper for Minecraft 1.21.4\u2026",
                                        "paper installed. Your worlds and player lists were kept."}));
    EXPECT_EQ(state.data->lock()->config, paper) << "the state follows the file";
    EXPECT_FALSE(state_reads::is_busy(state));

    // Going back to vanilla drops the runtime from the configuration but removes nothing from
    // disk. The download count staying at 1 shows that Paper's jar was not fetched again, and the
    // console still holds just the two lines of the first run.
    ASSERT_EQ(error_of(install("vanilla")), "(success)");
    EXPECT_EQ(config().engine, "vanilla");
    EXPECT_FALSE(config().runtime);
    EXPECT_EQ(install_entries_starting(server.dir(), "runtime-"), runtimes) << "the old runtime stays on disk";
    EXPECT_EQ(paper_downloads(), 1U);
    EXPECT_EQ(state_reads::console_lines(state).size(), 2U) << "vanilla writes no line";
}

// Engine names are matched exactly, so "Paper" with a capital is as unknown as "bukkit" or an
// empty name.
TEST_F(SoftwareInstall, RefusalsBeforeAnythingIsClaimedOrStaged) {
    for (const char* engine : {"Paper", "bukkit", ""}) {
        EXPECT_EQ(error_of(install(engine)), unknown_software_text) << engine;
    }
    {
        // Holds the server's files for the length of this block, as another operation would. The
        // guard gives them back at the closing brace, and without that the last install of the
        // test would be refused too.
        auto held = ensure_server_stopped(state);
        ASSERT_TRUE(held);
        EXPECT_EQ(error_of(install("paper")), "Stop the server and wait for it to finish before changing its files.");
    }
    EXPECT_EQ(error_of(install("paper")), "(success)") << "the refused call left the flag alone";
}

// Stops the first install in the middle of its fetch by a build list that does not answer until
// the gate opens, then starts a second one. The order matters: the second may start only once the
// first is known to hold the files.
TEST_F(SoftwareInstall, ASecondRunIsRefusedWhileTheFirstHoldsTheFiles) {
    // Let go however the test ends, so the fake's handler never holds its server open.
    struct Gate {
        std::promise<void> open;
        // On the normal path the gate was already opened in the test body, and a second set_value
        // throws. The exception is caught here because one that leaves a destructor ends the
        // program.
        ~Gate() {
            try {
                open.set_value();
            } catch (const std::future_error&) {
            }
        }
    } gate;
    // A shared future can be copied into the handler and waited on more than once, so every
    // request for the list passes once the gate is open.
    auto released = gate.open.get_future().share();
    // Counted before the run starts, so that the wait below reacts to a new request and not to an
    // earlier one.
    const auto builds = api.requests().size();
    const OrderedJson build = {{"id", 12},
                        {"channel", "STABLE"},
                        {"downloads",
                         {{"server:default",
                           {{"url", files.url("/paper-12.jar")}, {"checksums", {{"sha256", *core::digest_hex(paper_jar, "sha256")}}}}}}}};
    api.route("GET", "/v3/projects/paper/versions/1.21.4/builds", [&, released](const test::RecordedRequest&) {
        released.wait();
        return FakeResponse{.body = OrderedJson::array({build}).dump()};
    });
    auto first = test::start_on_runtime(install_server_software(state, server.dir(), "paper", std::nullopt, false, "java"));
    // A request at the fake proves that the first run has got past claiming the files and is now
    // held at the gate. Without this wait the second install might claim them first.
    ASSERT_TRUE(test::wait_until([&] { return api.requests().size() > builds; })) << "the first run is fetching";
    // The fixture sets up no route for Fabric, but none is needed: the refusal comes before any
    // download.
    EXPECT_EQ(error_of(install("fabric")), "Stop the server and wait for it to finish before changing its files.");
    EXPECT_TRUE(state_reads::is_busy(state));
    gate.open.set_value();
    // Waits for the first run to end before the configuration and the busy flag are read.
    EXPECT_EQ(error_of(first.get()), "(success)");
    EXPECT_EQ(config().engine, "paper");
    EXPECT_FALSE(state_reads::is_busy(state));
}

// Fixes the order of the command's checks. Closing is answered first. Then, with the configuration
// removed, even the unknown name "Paper" is answered with the missing configuration, so that check
// comes before the one on the name.
TEST_F(SoftwareInstall, TheCommandAnswersClosingAndAMissingServerFirst) {
    const auto app = std::make_shared<test::RecordingAppHandle>(temp.path());
    state.closing->store(true);
    EXPECT_EQ(error_of(test::run_on_runtime(local_server_software(app, state, "paper", std::nullopt, std::nullopt))),
              "RUVO is closing.");
    state.closing->store(false);
    fs::remove(server / "ruvo-server.json");
    EXPECT_EQ(error_of(test::run_on_runtime(local_server_software(app, state, "Paper", std::nullopt, true))),
              "Server configuration is missing.");
}

// A plugin or mod record blocks software it does not belong to, while a datapack record blocks
// nothing. The cases share one server folder, so the successful ones really change its software:
// vanilla in the third case, then Paper again in the fourth.
TEST_F(SoftwareInstall, ManagedPluginsAndModsMustBelongToTheNewSoftware) {
    const struct {
        const char* name;
        std::vector<Extension> records;
        const char* engine;
        std::string error;
    } cases[] = {
        {"a paper plugin blocks fabric", {managed_extension("plugin", "paper")}, "fabric", std::string(foreign_extensions_text)},
        {"a mod blocks vanilla", {managed_extension("mod", "fabric")}, "vanilla", std::string(foreign_extensions_text)},
        {"datapacks never block", {managed_extension("datapack", "paper")}, "vanilla", "(success)"},
        {"paper again over paper plugins", {managed_extension("plugin", "paper")}, "paper", "(success)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, so that the records of the case before do not count.
        ASSERT_TRUE(write_extensions_json(server / "ruvo-extensions.json", c.records));
        EXPECT_EQ(error_of(install(c.engine)), c.error);
        EXPECT_EQ(install_entries_starting(server.dir(), ".ruvo-stage-"), std::vector<std::string>{});
    }
    // Records that cannot be parsed stop the install instead of counting as no extensions. Just
    // the start of the message is compared, because the parser's own detail follows it.
    temp.write("servers/local/ruvo-extensions.json", "{broken");
    EXPECT_TRUE(error_of(install("paper")).starts_with("Could not read server data: "));
}

TEST_F(SoftwareInstall, ASpigotChoiceIsCheckedAndAFailedRunLeavesNoTrace) {
    const auto big = temp / "big.jar";
    temp.write("big.jar", "");
    // Makes the file one byte larger than 256 MiB (268435456 + 1) without writing its content. The
    // file has to exist first, hence the empty write above.
    fs::resize_file(big, 268435457);
    // A link may be made before its target exists. The target then gets a start that looks like a
    // jar, so being a link is the reason left for refusing it.
    fs::create_symlink(temp / "elsewhere.jar", temp / "linked.jar");
    temp.write("elsewhere.jar", "PK");
    const struct {
        const char* name;
        std::optional<std::string> jar;
        std::string error;
    } cases[] = {
        {"no choice", std::nullopt, std::string(choose_spigot_jar_text)},
        {"missing", (temp / "gone.jar").string(), "No such file or directory (os error 2)"},
        {"a link", (temp / "linked.jar").string(), std::string(linked_spigot_jar_text)},
        {"too large", big.string(), "File exceeds its size limit."},
        {"no jar", temp.write("text.jar", "text").string(), "Selected file is not a server JAR."},
    };
    const auto before = config();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state empties the console, so each case can expect exactly the one line of its
        // own run.
        state = LocalServerState{};
        EXPECT_EQ(error_of(install("spigot", c.jar)), c.error);
        // The first line is written before the jar is checked, so it appears for a refused choice
        // too, and no line about success follows it.
        EXPECT_EQ(state_reads::console_lines(state), std::vector<std::string>{"Installing spigot for Minecraft 1.21.4\u2026"});
        EXPECT_EQ(install_entries_starting(server.dir(), ".ruvo-stage-"), std::vector<std::string>{});
        EXPECT_EQ(install_entries_starting(server.dir(), "runtime-"), std::vector<std::string>{});
        EXPECT_EQ(config(), before);
    }
    // Replaces only the jar's route. The build list still answers, so the run gets as far as the
    // download and fails there, and must still clear its staging folder and leave the
    // configuration alone.
    files.route("GET", "/paper-12.jar", FakeResponse{.status = 503});
    EXPECT_EQ(error_of(install("paper")), "Download provider returned an error: 503");
    EXPECT_EQ(install_entries_starting(server.dir(), ".ruvo-stage-"), std::vector<std::string>{});
    EXPECT_EQ(config(), before);
}

// A world with a level.dat counts as played, so it is not handed to other software in place. Each
// change of software copies the selected world and points level-name at the copy.
TEST_F(SoftwareInstall, APlayedWorldOfOtherSoftwareIsCopiedAndTheCopySelected) {
    server.properties({{"level-name", "world"}});
    server.world("world", "Valley");
    ASSERT_EQ(error_of(install("paper")), "(success)");
    const auto paper_world = server.properties().at("level-name");
    ASSERT_NE(paper_world, "world");
    auto record = read_world_record(server / paper_world);
    // Two checks: the outer one that the read worked, the inner one that the folder has a record
    // at all.
    ASSERT_TRUE(record && *record);
    EXPECT_EQ((*record)->name, "Valley (paper copy)");
    EXPECT_EQ((*record)->engine, "paper");
    EXPECT_TRUE(fs::exists(server / "world" / "level.dat")) << "the source stays";

    // The world copied now is the Paper copy, whose record is named "Valley (paper copy)". Taking
    // the label from that record would pile up suffixes with each change of software.
    ASSERT_EQ(error_of(install("vanilla")), "(success)");
    const auto vanilla_world = server.properties().at("level-name");
    EXPECT_NE(vanilla_world, paper_world);
    record = read_world_record(server / vanilla_world);
    ASSERT_TRUE(record && *record);
    EXPECT_EQ((*record)->name, "Valley (vanilla copy)") << "named from the level data, not the record";
}

// A world folder without level.dat has no played data to protect, so it stays selected and no copy
// is made. If it has a record, the record's engine is changed to the new software; if it has none,
// none is created.
TEST_F(SoftwareInstall, AnUnplayedWorldFollowsTheServer) {
    server.properties({{"level-name", "fresh"}});
    WorldRecord fresh;
    fresh.id = "fresh";
    fresh.name = "Fresh";
    server.record("fresh", fresh);
    ASSERT_EQ(error_of(install("paper")), "(success)");
    EXPECT_EQ(server.properties().at("level-name"), "fresh");
    auto record = read_world_record(server / "fresh");
    ASSERT_TRUE(record && *record);
    EXPECT_EQ((*record)->engine, "paper");

    server.properties({{"level-name", "bare"}});
    fs::create_directories(server / "bare");
    ASSERT_EQ(error_of(install("vanilla")), "(success)");
    EXPECT_EQ(test::names_in(server / "bare"), std::vector<std::string>{}) << "nothing written into it";
}

// An empty label falls back to "World", so a copy's name never starts with a blank.
TEST(SoftwareCopyName, LabelAndSoftware) {
    EXPECT_EQ(software_copy_name("Valley", "paper"), "Valley (paper copy)");
    EXPECT_EQ(software_copy_name("", "fabric"), "World (fabric copy)");
}

// Calls the commit step directly and makes its configuration write fail. As the world is unplayed,
// the commit would mark its record as Paper, so there is a change that has to be undone.
TEST_F(SoftwareInstall, AFailedConfigurationWritePutsBackPropertiesAndTheWorldRecord) {
    server.properties({{"level-name", "fresh"}, {"motd", "before"}});
    WorldRecord fresh;
    fresh.id = "fresh";
    fresh.name = "Fresh";
    server.record("fresh", fresh);
    // Both files are kept as raw bytes, so the comparison at the end also notices a rewrite that
    // changes only their layout.
    const auto properties = test::TempDir::read(server / "server.properties");
    const auto record = test::TempDir::read(server / "fresh" / world_record_file);
    // Has to be loaded before the file is moved away below, since afterwards there is no
    // configuration to read.
    auto next = config();
    next.engine = "paper";
    // A folder in the configuration's place: the atomic rename onto it fails.
    fs::rename(server / "ruvo-server.json", temp / "kept-config.json");
    // The inner folder keeps the outer one from being empty, so it cannot simply be replaced.
    fs::create_directories(server / "ruvo-server.json" / "full");

    EXPECT_NE(error_of(commit_server_software(server.dir(), next, std::nullopt)), "(success)");
    EXPECT_EQ(test::TempDir::read(server / "server.properties"), properties);
    EXPECT_EQ(test::TempDir::read(server / "fresh" / world_record_file), record) << "the world does not claim paper";
}

}  // namespace
}  // namespace ruvo::server::software
