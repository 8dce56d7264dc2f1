#pragma once
// The world-invite trail on disk: "<app data>/logs/world-invite.log" with one older generation,
// and the last failure described in full.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/result.hpp"

namespace ruvo::social {

inline constexpr std::uintmax_t world_invite_log_rotation_bytes = 2'097'152;

// "<app data>/logs", created with its parents.
Result<std::filesystem::path> world_invite_log_dir(core::AppHandle& app);

// One line "[ms] [LEVEL] message | detail"; also printed on standard output.
Result<void> append_world_invite_log(core::AppHandle& app, std::string level, std::string message,
                                     std::optional<std::string> detail);
Result<std::string> get_world_invite_log_path(core::AppHandle& app);
Result<std::string> write_world_invite_last_error(core::AppHandle& app, std::string stage, std::string error,
                                                  std::string state);
Result<std::string> get_world_invite_last_error_path(core::AppHandle& app);

// The line as written, its line feed included.
std::string world_invite_log_line(std::uint64_t at_ms, std::string_view level, std::string_view message,
                                  const std::optional<std::string>& detail);

}  // namespace ruvo::social
