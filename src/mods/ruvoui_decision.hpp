#pragma once
// Whether the interface mod's jar in a folder can stay: read from dates, versions and sizes
// alone, so a current jar costs no hashing.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "mods/ruvoui_records.hpp"

namespace ruvo::mods {

inline constexpr std::string_view ruvoui_reason_newer = "API last_updated ist neuer";
inline constexpr std::string_view ruvoui_reason_version = "Version hat sich geändert";
inline constexpr std::string_view ruvoui_reason_broken = "lokale RuvoUI-Datei fehlt oder ist korrupt";

// Milliseconds since the Unix epoch of an RFC 3339 date-time ("T", "t" or a space between date
// and time, fractions dropped below the millisecond, "Z" or an offset), after trimming.
std::optional<std::int64_t> parse_rfc3339_ms(std::string_view text);

// The record's time: its `last_updated` whenever present (even empty), else its `uploaded_at`.
const std::optional<std::string>& ruvoui_record_time(const RuvoUiInstallState& record);

// True only when both times parse and the record's is earlier.
bool is_ruvoui_api_newer(const std::optional<RuvoUiInstallState>& prev, const RuvoUiExternalSpec& request);

// The first reason to download again, or none when the jar at `target` is current.
std::optional<std::string_view> ruvoui_refresh_reason(const std::optional<RuvoUiInstallState>& prev,
                                                      const RuvoUiExternalSpec& request,
                                                      const std::filesystem::path& target);

// The German line that announces a download for `reason`.
std::string ruvoui_reason_log_line(std::string_view reason);

}  // namespace ruvo::mods
