/*
 * Gives each fix command a one-line description for the player and sorts out the kinds that delete
 * things. The executor uses the text for its applied and warning lists and for the undo entry. It
 * also asks is_cache_command to limit cache wipes within a batch, and is_destructive_command to
 * pick the summaries listed as destructive. Nothing here reads launcher state, so the text shows
 * what was requested and not the value that was finally stored.
 */
#include "crash/fixes/fix_summary.hpp"

#include <fmt/format.h>

namespace ruvo::crash {

namespace fix_summary_detail {

// Joins the lambdas below into one callable; the using declaration brings their call operators
// into a single overload set, which std::visit needs.
template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};

// Shared by the natives and launch cache commands, which run the same wipe. With version "1.20.1"
// the line reads "Clear launch caches (1.20.1)".
std::string cache_line(const std::optional<std::string>& version_id) {
    return version_id ? fmt::format("Clear launch caches ({})", *version_id) : std::string("Clear launch caches");
}

}  // namespace fix_summary_detail

std::string crash_fix_summary(const CrashFixCommand& command) {
    using fix_summary_detail::cache_line;
    // There is no generic case, so adding an alternative to the variant without a line here fails
    // to compile instead of producing an empty summary.
    return std::visit(
        fix_summary_detail::Overloaded{
            [](const fix::SetRamGb& c) { return fmt::format("Set RAM to {} GB", c.value); },
            [](const fix::IncreaseRamGb& c) { return fmt::format("Increase RAM by {} GB", c.by); },
            [](const fix::SetJavaMajor& c) {
                // The empty optional is an instruction of its own, so it gets its own wording;
                // formatting the version without this test would read a value that is not there.
                return c.version ? fmt::format("Set Java version to {}", *c.version)
                                 : std::string("Reset Java version to Auto");
            },
            [](const fix::SetJavaExecutable& c) {
                return c.path ? fmt::format("Set Java path: {}", *c.path) : std::string("Clear manual Java path");
            },
            [](const fix::SetJvmArgs& c) { return fmt::format("Set JVM args for {}", c.version_id); },
            [](const fix::ClearJvmArgs& c) { return fmt::format("Reset JVM args for {}", c.version_id); },
            [](const fix::SetSelectedVersion& c) { return fmt::format("Switch Minecraft version to {}", c.version_id); },
            [](const fix::DisableMod& c) { return fmt::format("Disable mod: {}", c.slug); },
            [](const fix::EnableMod& c) { return fmt::format("Enable mod: {}", c.slug); },
            [](const fix::AddMod& c) {
                // Both branches are const strings owned by the command, so the reference needs no
                // copy. Without a title the slug appears twice: "Add mod: abc (abc)".
                const std::string& title = c.title ? *c.title : c.slug;
                return c.version_id ? fmt::format("Add mod: {} ({}) @ {}", title, c.slug, *c.version_id)
                                    : fmt::format("Add mod: {} ({})", title, c.slug);
            },
            [](const fix::RemoveMod& c) { return fmt::format("Remove mod: {}", c.slug); },
            [](const fix::SetModVersion& c) {
                // Follows the meaning in the executor, where an absent version is passed on to
                // release the pin.
                return c.version_id ? fmt::format("Pin {} to version {}", c.slug, *c.version_id)
                                    : fmt::format("Unpin {} (auto latest)", c.slug);
            },
            [](const fix::SetModpackPerformance& c) {
                return fmt::format("Performance bundle: {}", c.enabled ? "on" : "off");
            },
            [](const fix::SetActiveModpack& c) { return fmt::format("Switch modpack to {}", c.id); },
            [](const fix::ClearDependencyOverride& c) {
                return fmt::format("Clear dependency override: {}", c.project_key);
            },
            [](const fix::SetDependencyOverride& c) {
                return fmt::format("Set dependency {} \u2192 {}", c.project_key, c.version_id);
            },
            [](const fix::ClearNativesCache& c) { return cache_line(c.version_id); },
            [](const fix::ClearModpackCache&) { return std::string("Clear launch caches (mods)"); },
            [](const fix::ClearJavaRuntimeCache&) { return std::string("Clear launch caches (Java)"); },
            [](const fix::ClearLaunchCaches& c) { return cache_line(c.version_id); },
            [](const fix::SetActiveGameInstance& c) { return fmt::format("Switch game directory to {}", c.id); },
        },
        command);
}

// A new kind that wipes caches has to be added here as well, or the executor would not count it
// towards the limit of one per batch.
bool is_cache_command(const CrashFixCommand& command) {
    return std::holds_alternative<fix::ClearNativesCache>(command) || std::holds_alternative<fix::ClearModpackCache>(command) ||
           std::holds_alternative<fix::ClearJavaRuntimeCache>(command) ||
           std::holds_alternative<fix::ClearLaunchCaches>(command);
}

// Builds on is_cache_command, so a kind added there is destructive too without a change here.
bool is_destructive_command(const CrashFixCommand& command) {
    return is_cache_command(command) || std::holds_alternative<fix::RemoveMod>(command);
}

}  // namespace ruvo::crash
