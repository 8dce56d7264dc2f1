/*
 * Runs a batch of fix commands against the launcher's services and journals the outcome.
 * apply_crash_fix_commands takes a snapshot of the state, sends the commands in order through
 * apply_crash_fix_command, takes a second snapshot and stores the difference. Mod, modpack, cache
 * and game directory commands go straight to their services; the others fall through to
 * apply_settings_command, where each one loads, edits and saves the settings. The first snapshot
 * must come before any command, and its modpack id is used for the whole batch and for the second
 * snapshot.
 */
#include "crash/fixes/fix_executor.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "core/unix_time.hpp"
#include "crash/fixes/fix_state.hpp"
#include "crash/fixes/fix_summary.hpp"
#include "crash/fixes/jvm_args_check.hpp"
#include "crash/undo_store.hpp"
#include "mods/modpack_commands.hpp"
#include "settings/instance_commands.hpp"
#include "settings/instances.hpp"
#include "settings/settings_commands.hpp"
#include "settings/settings_file.hpp"
#include "settings/system_info.hpp"
#include "versions/java/java_major.hpp"
#include "versions/upkeep/launch_caches.hpp"

namespace ruvo::crash {

namespace fix_executor_detail {

// Merges several lambdas into one visitor. A lambda written for the exact type wins over a generic
// one, so the `const auto&` cases below catch just the types that have no lambda of their own.
template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};

constexpr std::string_view no_caches_text = "No launch caches found to clear.";
constexpr std::string_view skipped_suffix = ": skipped (launch caches were already cleared in this batch)";

// A fresh record for each command, so the later commands of a batch see the earlier changes.
template <class Edit>
Result<void> edit_settings(core::AppHandle& app, Edit&& edit) {
    settings::Settings current = settings::load_settings(app);
    // A refused edit returns before the save, so the stored settings stay as they were.
    if (auto edited = edit(current); !edited) return edited;
    return settings::save_settings(app, std::move(current));
}

std::uint32_t within_ram_limits(std::uint64_t gb) {
    // The upper bound is raised to at least 2, because std::clamp requires that the low bound not
    // exceed the high one. On a machine reporting 1 GB the range becomes 2 to 2; with a maximum of
    // 16, a request for 64 gives 16.
    const std::uint64_t max_gb = std::max<std::uint32_t>(settings::system_info().max_ram_gb, 2);
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(gb, 2, max_gb));
}

// Finding nothing to clear is reported as a failure, so in a batch it shows up as a warning and
// not as an applied fix.
Result<void> wipe_caches(core::AppHandle& app, std::optional<std::string> version_id) {
    auto cleared = versions::wipe_launch_caches(app, std::move(version_id));
    if (!cleared) return fail(cleared.error());
    if (cleared->cleared.empty()) return fail(std::string(no_caches_text));
    return {};
}

Result<void> set_java_major(core::AppHandle& app, const fix::SetJavaMajor& command) {
    return edit_settings(app, [&](settings::Settings& s) -> Result<void> {
        // The check needs both a concrete Java version and a selected game version; if either is
        // absent, the value is stored unchecked. With a required major of 17, a request for 8 is
        // refused and one for 17 or 21 passes.
        if (command.version && s.selected_version) {
            const std::uint32_t required = versions::local_required_java_major(app, *s.selected_version);
            if (*command.version < required) {
                return fail(fmt::format("Java {} is too old for Minecraft {} (requires Java {}+).", *command.version,
                                        *s.selected_version, required));
            }
        }
        // Storing an absent version is intended: it returns the setting to automatic.
        s.java_major_version = command.version;
        return {};
    });
}

// True for empty text as well, since all_of holds on an empty range. The range from '\t' to '\r'
// covers tab, newline, vertical tab, form feed and carriage return, without depending on the
// locale.
bool blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

Result<void> set_jvm_args(core::AppHandle& app, const fix::SetJvmArgs& command) {
    if (command.args) {
        // Checked before the settings are loaded: an argument string with an option that would
        // start another program is turned down whole, and the text of the option is named in the
        // warning.
        if (auto option = program_running_jvm_option(*command.args)) {
            return fail(fmt::format("refused, the option {} would run another program", *option));
        }
    }
    return edit_settings(app, [&](settings::Settings& s) -> Result<void> {
        // Text with something in it is stored exactly as given, including surrounding spaces;
        // blankness decides only between storing and erasing.
        if (command.args && !blank(*command.args)) {
            s.version_jvm_args[command.version_id] = *command.args;
        } else {
            // Erasing keeps blank entries out of the map, so a version without custom arguments
            // has no key at all.
            s.version_jvm_args.erase(command.version_id);
        }
        return {};
    });
}

// Handles the seven commands that edit the settings record. The generic case at the end lets a new
// kind compile without a handler here, and such a command then fails at run time with that text.
Result<void> apply_settings_command(core::AppHandle& app, const CrashFixCommand& command) {
    return std::visit(
        Overloaded{
            [&](const fix::SetRamGb& c) {
                return edit_settings(app, [&](settings::Settings& s) -> Result<void> {
                    s.ram_gb = within_ram_limits(c.value);
                    return {};
                });
            },
            [&](const fix::IncreaseRamGb& c) {
                return edit_settings(app, [&](settings::Settings& s) -> Result<void> {
                    // The sum is made in 64 bits so that it cannot wrap. With 4 GB set and an
                    // increase of 4294967295, the sum is 4294967299 and is clamped to the maximum;
                    // in 32 bits it would wrap to 3.
                    s.ram_gb = within_ram_limits(std::uint64_t{s.ram_gb} + c.by);
                    return {};
                });
            },
            [&](const fix::SetJavaMajor& c) { return set_java_major(app, c); },
            [&](const fix::SetJavaExecutable& c) {
                return edit_settings(app, [&](settings::Settings& s) -> Result<void> {
                    s.java_executable = c.path;
                    return {};
                });
            },
            [&](const fix::SetJvmArgs& c) { return set_jvm_args(app, c); },
            [&](const fix::ClearJvmArgs& c) {
                return edit_settings(app, [&](settings::Settings& s) -> Result<void> {
                    s.version_jvm_args.erase(c.version_id);
                    return {};
                });
            },
            [&](const fix::SetSelectedVersion& c) {
                return edit_settings(app, [&](settings::Settings& s) -> Result<void> {
                    s.selected_version = c.version_id;
                    return {};
                });
            },
            [](const auto&) -> Result<void> { return fail(std::string("not a settings command")); },
        },
        command);
}

}  // namespace fix_executor_detail

// The modpack is passed in rather than looked up, so a modpack switch earlier in the batch does
// not change which one the mod commands edit.
Result<void> apply_crash_fix_command(core::AppHandle& app, const CrashFixCommand& command,
                                     const std::string& modpack) {
    using namespace fix_executor_detail;
    return std::visit(
        Overloaded{
            [&](const fix::DisableMod& c) { return mods::set_mod_enabled(app, modpack, c.slug, false); },
            [&](const fix::EnableMod& c) { return mods::set_mod_enabled(app, modpack, c.slug, true); },
            [&](const fix::AddMod& c) {
                mods::ModEntry entry;
                entry.slug = c.slug;
                // The slug stands in when the command has no title, so the entry is not left
                // without one.
                entry.title = c.title ? *c.title : c.slug;
                entry.enabled = c.enabled;
                entry.version_id = c.version_id;
                return mods::add_mod_to_modpack(app, modpack, std::move(entry));
            },
            [&](const fix::RemoveMod& c) { return mods::remove_mod_from_modpack(app, modpack, c.slug); },
            [&](const fix::SetModVersion& c) { return mods::set_mod_version(app, modpack, c.slug, c.version_id); },
            [&](const fix::SetModpackPerformance& c) { return mods::set_modpack_performance(app, modpack, c.enabled); },
            [&](const fix::SetActiveModpack& c) { return mods::set_active_modpack(app, c.id); },
            [&](const fix::ClearDependencyOverride& c) {
                return mods::clear_dependency_override(app, modpack, c.project_key);
            },
            [&](const fix::SetDependencyOverride& c) {
                return mods::set_dependency_override(app, modpack, c.project_key, c.version_id);
            },
            [&](const fix::ClearNativesCache& c) { return wipe_caches(app, c.version_id); },
            [&](const fix::ClearModpackCache&) { return wipe_caches(app, std::nullopt); },
            [&](const fix::ClearJavaRuntimeCache&) { return wipe_caches(app, std::nullopt); },
            [&](const fix::ClearLaunchCaches& c) { return wipe_caches(app, c.version_id); },
            [&](const fix::SetActiveGameInstance& c) -> Result<void> {
                // The service returns a value on success that is not needed here, so the result is
                // reduced to success or its error.
                auto switched = settings::set_active_game_instance(app, c.id);
                if (!switched) return fail(switched.error());
                return {};
            },
            [&](const auto&) { return apply_settings_command(app, command); },
        },
        command);
}

namespace fix_executor_detail {

// Builds the single-line description of the undo entry: "Set RAM to 6 GB" and "Enable mod: abc"
// become "Set RAM to 6 GB; Enable mod: abc".
std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) {
        if (!out.empty()) out += "; ";
        out += line;
    }
    return out;
}

std::string undo_not_recorded(std::string_view reason) {
    return fmt::format("The changes were applied, but they could not be recorded for undo: {}", reason);
}

}  // namespace fix_executor_detail

Result<CrashFixResult> apply_crash_fix_commands(core::AppHandle& app, const std::vector<CrashFixCommand>& commands) {
    using namespace fix_executor_detail;
    if (commands.empty()) return fail(std::string("No fix commands to execute."));
    // The settings are compared within the folder the batch began in, even when it switches the
    // game directory: another directory's values are not this one's before-values.
    const std::filesystem::path settings_folder = settings::launcher_data_dir(&app);
    // Without a before state nothing could be undone, so a failed snapshot stops the batch while
    // nothing has been changed yet.
    auto before = snapshot_crash_fix_state(app, std::nullopt, settings_folder);
    if (!before) return fail(before.error());

    std::vector<std::string> destructive_ops;
    for (const auto& command : commands) {
        if (is_destructive_command(command)) destructive_ops.push_back(crash_fix_summary(command));
    }
    CrashFixResult result;
    bool caches_cleared = false;
    for (const auto& command : commands) {
        const std::string summary = crash_fix_summary(command);
        // One cache command per batch goes ahead. In a batch of clear_natives_cache followed by
        // clear_launch_caches, the second is never run and becomes a warning.
        if (is_cache_command(command)) {
            if (caches_cleared) {
                result.warnings.push_back(summary + std::string(skipped_suffix));
                continue;
            }
            caches_cleared = true;
        }
        // A failure does not stop the loop; later commands still run, and the warning joins the
        // summary to the reason.
        if (auto applied = apply_crash_fix_command(app, command, before->modpack_id)) {
            result.applied.push_back(summary);
        } else {
            result.warnings.push_back(fmt::format("{}: {}", summary, applied.error()));
        }
    }
    if (result.applied.empty()) return fail(std::string("None of the fix commands could be applied."));

    // From here on the changes are stored: a failure to record them must not read as a failed
    // fix, or a retry would apply them a second time.
    if (auto after = snapshot_crash_fix_state(app, before->modpack_id, settings_folder); !after) {
        // The same modpack id is passed again, so both snapshots describe one modpack even if a
        // command has made another one active.
        result.warnings.push_back(undo_not_recorded(after.error()));
    } else if (CrashFixPatch patch = diff_crash_fix_state(*before, *after); !patch_is_empty(patch)) {
        // Kept with the patch because its setting values belong to this folder, which need not be
        // the active one any more.
        patch.settings_folder = settings_folder.string();
        const std::uint64_t seconds = core::unix_time_ms() / 1000;
        CrashFixUndoEntry entry{fmt::format("fix-{}", seconds), std::to_string(core::unix_time_ms() / 1000),
                                join_lines(result.applied), std::move(patch), destructive_ops};
        // The data folder is looked up again here instead of reusing settings_folder, so the
        // journal used is that of the game directory active after the batch.
        auto stored = append_crash_fix_undo_entry(settings::launcher_data_dir(&app), std::move(entry));
        if (stored) {
            // The id is set just when an entry was stored. A batch whose patch is empty, such as
            // one that did nothing but clear caches, succeeds without an undo id.
            result.undo_id = std::move(*stored);
        } else {
            result.warnings.push_back(undo_not_recorded(stored.error()));
        }
    }
    if (!destructive_ops.empty()) result.warnings.emplace_back(cache_notice_text);
    return result;
}

}  // namespace ruvo::crash
