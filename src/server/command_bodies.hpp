/*
 * Ties the command names used by the front end to the functions that carry them out, in one table
 * fixed at compile time. A row goes through either command_body or blocking_command_body and holds
 * a name and a function pointer. The table has no logic of its own: checks, locks and file work
 * belong to the functions it points to, as with local_server_start, which takes the operation
 * permit itself. Each of those functions must be declared before the table, which is why the
 * include list is so long.
 */
#pragma once
// The local server's bodies of front-end commands (see core/command_body.hpp); one row a line.

#include <tuple>

#include "core/command_body.hpp"
#include "server/admin/admin_status.hpp"
#include "server/admin/automation_status.hpp"
#include "server/admin/backup_commands.hpp"
#include "server/admin/command_report_run.hpp"
#include "server/admin/console_command.hpp"
#include "server/admin/lifecycle_commands.hpp"
#include "server/admin/plans.hpp"
#include "server/admin/player_command.hpp"
#include "server/admin/profile_lookup.hpp"
#include "server/admin/start_command.hpp"
#include "server/admin/world_rules.hpp"
#include "server/extensions/extension_commands.hpp"
#include "server/software/install_server.hpp"
#include "server/software/local_server_status.hpp"
#include "server/software/paper_builds.hpp"
#include "server/software/software_install.hpp"
#include "server/software/version_change.hpp"
#include "server/state/command_hints_command.hpp"
#include "server/state/overview_open.hpp"
#include "server/worlds/world_commands.hpp"

namespace ruvo::server {

// A tuple is used because its elements may differ in type, as the functions do in their parameters
// and results. A new command needs the header of its function above and a row here. The name is a
// plain string that the compiler does not compare with the function beside it, so a rename must be
// made on both sides by hand. Rows with "software::" point into the nested namespace, which the
// command name does not show. Coroutines such as local_server_start and local_server_set_rules
// stand under command_body. The braces permit the comma after the last row.
inline constexpr auto command_bodies = std::tuple{
    core::command_body("local_server_status", &local_server_status),
    core::command_body("local_server_clear_logs", &local_server_clear_logs),
    core::command_body("local_server_stop", &local_server_stop),
    core::command_body("local_server_start", &local_server_start),
    core::blocking_command_body("local_server_save_settings", &local_server_save_settings),
    core::blocking_command_body("local_server_install", &local_server_install),
    core::blocking_command_body("local_server_worlds", &local_server_worlds),
    core::blocking_command_body("local_server_select_world", &local_server_select_world),
    core::blocking_command_body("local_server_create_world", &local_server_create_world),
    core::blocking_command_body("local_server_import_world", &local_server_import_world),
    core::blocking_command_body("local_server_export_world", &local_server_export_world),
    core::command_body("local_server_generate_hints", &local_server_generate_hints),
    core::command_body("local_server_command_hints", &local_server_command_hints),
    core::command_body("local_server_open_overview", &local_server_open_overview),
    core::blocking_command_body("local_server_paper_channels", &software::local_server_paper_channels),
    core::command_body("local_server_version", &software::local_server_version),
    core::command_body("local_server_software", &software::local_server_software),
    core::command_body("local_server_command", &local_server_command),
    core::command_body("local_server_player", &local_server_player),
    core::command_body("local_server_player_profile", &local_server_player_profile),
    core::command_body("local_server_set_rules", &local_server_set_rules),
    core::blocking_command_body("local_server_admin_status", &local_server_admin_status),
    core::command_body("local_server_backup", &local_server_backup),
    core::command_body("local_server_backups", &local_server_backups),
    core::command_body("local_server_restore", &local_server_restore),
    core::command_body("local_server_plans", &local_server_plans),
    core::command_body("local_server_save_plans", &local_server_save_plans),
    core::command_body("local_server_automation_status", &local_server_automation_status),
    core::blocking_command_body("local_server_extensions", &local_server_extensions),
    core::command_body("local_server_extension_change", &local_server_extension_change),
    core::blocking_command_body("local_server_extension_search", &local_server_extension_search),
    core::blocking_command_body("local_server_extension_install", &local_server_extension_install),
    core::blocking_command_body("local_server_extension_import", &local_server_extension_import),
    core::blocking_command_body("local_server_extension_install_cf", &local_server_extension_install_cf),
    core::blocking_command_body("local_server_extension_updates", &local_server_extension_updates),
};

}  // namespace ruvo::server
