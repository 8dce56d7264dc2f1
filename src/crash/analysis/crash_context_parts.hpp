#pragma once
// The pure steps of the crash context, apart from the reading of the stores.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "crash/analysis/crash_context.hpp"
#include "mods/modpack_records.hpp"
#include "settings/settings.hpp"
#include "versions/java/java_runtime_info.hpp"

namespace ruvo::crash {

// What the selected version gives the JVM block: the Java it needs, its default arguments and
// the player's override for it.
struct JvmBlock {
    std::uint32_t required_java = 0;
    std::vector<std::string> default_args;
    std::optional<std::string> custom_override;
};

inline constexpr std::string_view crash_context_os = "linux";
std::vector<std::string> fix_ops_hint_lines();

CrashJavaContext java_context(const versions::JavaRuntimeInfo& info);

// Sets required_java and jvm_args; without a block both stay empty.
void fill_jvm_context(CrashContext& context, const std::optional<JvmBlock>& block, const settings::Settings& settings,
                      const versions::JavaRuntimeInfo& info);

CrashModpackContext modpack_context(const mods::Modpack& modpack);
// The mods a launch would install, bundle mods marked.
std::vector<CrashModContext> mod_contexts(const mods::Modpack& modpack);

}  // namespace ruvo::crash
