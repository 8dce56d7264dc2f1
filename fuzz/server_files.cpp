// The files of a local server folder that the server, the player or a crash may have left in
// any state: the first byte picks the file, the rest is its content. Each reader either refuses
// the file or gives a record that writes back to a file reading as the same record; the version
// journal's recovery never names a path outside the server folder.

#include <array>
#include <filesystem>
#include <string>

#include "fuzz_support.hpp"
#include "server/admin/automation_scheduler.hpp"
#include "server/admin/plans.hpp"
#include "server/config/server_config.hpp"
#include "server/files/player_lists.hpp"
#include "server/files/server_json.hpp"
#include "server/software/pre_start_check.hpp"
#include "server/state/command_report.hpp"
#include "server/worlds/backup_records.hpp"
#include "server/worlds/version_journal.hpp"

namespace fs = std::filesystem;
namespace server = ruvo::server;
using ruvo::fuzz::require;

namespace {

// Arguments are built even when the check they go with passes, so the result is tested before
// error() is called. The view points into the result's own error, which must outlive it.
std::string_view error_of(const auto& result) { return result ? std::string_view{} : std::string_view(result.error()); }

// The round trip starts at the parsed record, not at the input text, so formatting may change but
// no value may. The second result is checked before it is dereferenced.
void check_server_config(std::string_view bytes) {
    const auto config = server::parse_server_config(bytes);
    if (!config) return;
    const std::string written = server::serialize_server_config_pretty(*config);
    const auto again = server::parse_server_config(written);
    require(again.has_value(), "a written ruvo-server.json reads", error_of(again));
    require(*again == *config, "a written ruvo-server.json reads as the same record", written);
}

void check_plans(const fs::path& dir, std::string_view bytes) {
    const auto file = dir / server::plans_file_name;
    ruvo::fuzz::write_input_file(file, bytes);
    const auto plans = server::read_plans_file(file);
    if (!plans) return;
    // Plans that fail validation are not dropped: they too must survive writing and reading. The
    // verdict is kept here to be compared with the one on the reread plans.
    const bool valid = server::validate_plans(*plans).has_value();
    // The window is worked out for every schedule, those of invalid plans included. The result is
    // not used; the call only has to return for whatever values the file held.
    for (const auto* list : {&plans->backups, &plans->restarts, &plans->messages}) {
        for (const auto& schedule : *list) (void)server::lead_window_seconds(schedule);
    }
    // This replaces the input in the same file, so the read that follows sees only what the writer
    // made.
    require(server::write_plans_json(file, *plans).has_value(), "plans write");
    const auto again = server::read_plans_file(file);
    require(again.has_value() && *again == *plans, "written plans read as the same plans", error_of(again));
    require(server::validate_plans(*again).has_value() == valid, "the same verdict on the written plans");
}

// The plan runs go through the general bounded JSON reader and are written with write_rules_json,
// so this pair must agree on the map's format. The written file takes the place of the input
// before the second read.
void check_string_map(const fs::path& dir, std::string_view bytes) {
    const auto file = dir / server::plan_runs_file_name;
    ruvo::fuzz::write_input_file(file, bytes);
    const auto runs = server::read_server_json_bounded(file);
    if (!runs) return;
    require(server::write_rules_json(file, *runs).has_value(), "plan runs write");
    const auto again = server::read_server_json_bounded(file);
    require(again.has_value() && *again == *runs, "written plan runs read as the same map", error_of(again));
}

// No property is compared here: the loader has to return for any content of the report, whatever
// it makes of it.
void check_command_report(const fs::path& dir, std::string_view bytes) {
    ruvo::fuzz::write_input_file(dir / server::command_report_file, bytes);
    (void)server::load_command_report(dir, "1.21.4");
}

// The journal's moves are checked one by one before the recovery may rename anything, so that
// a fault of the check shows here and never moves a file of this machine.
void check_version_journal(const fs::path& dir, std::string_view bytes) {
    namespace software = server::software;
    // The server folder lies one level below the run folder, so that "../outside.txt" names a real
    // file which a wrong move could take away.
    const fs::path server_dir = dir / "server";
    fs::create_directories(server_dir / "world");
    ruvo::fuzz::write_input_file(dir / "outside.txt", "kept");
    ruvo::fuzz::write_input_file(server_dir / software::version_journal_file_name, bytes);
    // The moves are read straight from the input, apart from the recovery's own reading of the
    // file. Input that does not read as moves skips the path checks, but the recovery still runs
    // on it.
    const auto moves = ruvo::json::read_text<std::vector<software::Move>>(bytes);
    if (moves) {
        for (const auto& move : *moves) {
            for (const auto& path : {move.from, move.to}) {
                // Both ends of a move are checked, since a rename can do harm by its source as
                // well as by its target. A refused path is a right answer, so only resolved ones
                // are looked at.
                const auto resolved = software::check_version_staging_path(server_dir, path);
                if (!resolved) continue;
                require(ruvo::fuzz::lies_within(*resolved, server_dir) || *resolved == server_dir,
                        "a journal path stays in the server folder", path);
            }
        }
    }
    (void)software::recover_version_transaction(server_dir);
    // Moves from the journal have run by now. A rename or removal of the neighbouring file would
    // show as its absence.
    require(fs::exists(dir / "outside.txt"), "the recovery leaves what is outside the server folder");
}

// Both readers get the same bytes, so each also meets texts meant for the other. Their results are
// dropped; they only have to return.
void check_backup_records(std::string_view bytes) {
    (void)server::read_backup_manifest(bytes);
    (void)server::read_restore_journal(bytes);
}

// Nothing but eula.txt is put in the folder, so the start must be refused whatever that text says,
// even if it agrees. Asking twice with no change between shows that the check leaves nothing
// behind that alters its own answer. Both results are tested before their errors are compared.
void check_eula(const fs::path& dir, std::string_view bytes) {
    ruvo::fuzz::write_input_file(dir / "eula.txt", bytes);
    const server::ServerConfig config{.name = "Fuzz", .version = "1.21.4", .memory_mb = 2048, .port = 25565};
    const auto first = server::software::verify_server_before_start(config, dir);
    const auto second = server::software::verify_server_before_start(config, dir);
    require(!first && !second && first.error() == second.error(), "the same refusal twice", error_of(first));
}

void check_player_list(const fs::path& dir, std::string_view bytes) {
    const auto file = dir / "whitelist.json";
    ruvo::fuzz::write_input_file(file, bytes);
    const auto players = server::read_player_list(file);
    if (players) {
        require(server::write_player_list(file, *players).has_value(), "player list writes");
        const auto again = server::read_player_list(file);
        require(again.has_value() && *again == *players, "a written list reads as the same players", error_of(again));
    }
    constexpr std::string_view owner = "0f0e0d0c-0b0a-0908-0706-050403020100";
    // The first half may have replaced the file with its own writing, so the input is put back:
    // the owner must be added to the list as it was found.
    ruvo::fuzz::write_input_file(file, bytes);
    // A refusal to touch the list is accepted; the rules below hold only for a list that was
    // written.
    if (!server::write_owner_player_lists(dir, owner, "Owner", true)) return;
    const auto listed = server::read_player_list(file);
    require(listed.has_value(), "the list with the owner reads", error_of(listed));
    bool found = false;
    for (const auto& player : *listed) found = found || player.uuid == owner;
    require(found, "the owner is listed");
    // The size may stay equal, as the owner can be listed already: three players stay three with
    // the owner among them and become four otherwise. Input that did not read as a list has no
    // count to compare with.
    if (players) require(listed->size() >= players->size(), "no player is dropped for the owner");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes = ruvo::fuzz::as_text(data + 1, size - 1);
    // Each input gets its own folder, also for the two checks that use no files, so nothing one
    // input leaves can change the result of the next.
    const fs::path run = ruvo::fuzz::fresh_run_folder();
    switch (data[0] % 8) {
    case 0: check_server_config(bytes); break;
    case 1: check_plans(run, bytes); break;
    case 2: check_string_map(run, bytes); break;
    case 3: check_command_report(run, bytes); break;
    case 4: check_version_journal(run, bytes); break;
    case 5: check_backup_records(bytes); break;
    case 6: check_eula(run, bytes); break;
    default: check_player_list(run, bytes); break;
    }
    ruvo::fuzz::remove_run_folder(run);
    return 0;
}
