#include "mods/basics/ruvoui_lines.hpp"

#include <array>
#include <string>

#include "core/text/utf8.hpp"

namespace ruvo::mods {
namespace ruvoui_lines_detail {

constexpr std::array<std::string_view, 8> trouble_words = {"error",  "warn",    "fatal",   "exception",
                                                           "failed", "failure", "timeout", "denied"};

bool names_trouble(std::string_view line) {
    const std::string lower = core::to_lower_ascii(line);
    for (std::string_view word : trouble_words) {
        if (lower.find(word) != std::string::npos) return true;
    }
    return false;
}

// The text after the first `marker`, trimmed; the caller has made sure the marker is there.
std::string_view rest_after(std::string_view line, std::string_view marker) {
    return core::trim_white_space(line.substr(line.find(marker) + marker.size()));
}

}  // namespace ruvoui_lines_detail

bool is_routine_ruvoui_line(std::string_view line) {
    using namespace ruvoui_lines_detail;
    // The plain marker test first: an ordinary game line costs no copy.
    if (line.find("[RuvoUI") == std::string_view::npos) return false;
    if (names_trouble(line)) return false;
    constexpr std::string_view ipc_marker = "[RuvoUI-IPC]";
    if (line.find(ipc_marker) != std::string_view::npos) {
        const std::string_view rest = rest_after(line, ipc_marker);
        if (rest.starts_with("friends OK friends=")) return true;
        return rest.starts_with("GET http://127.0.0.1:") && rest.ends_with("/friends");
    }
    constexpr std::string_view sync_marker = "[RuvoUI]";
    if (line.find(sync_marker) != std::string_view::npos) {
        return rest_after(line, sync_marker).starts_with("Friends sync OK. Friends=");
    }
    return false;
}

}  // namespace ruvo::mods
