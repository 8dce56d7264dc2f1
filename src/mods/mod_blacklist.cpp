/*
 * Reads the blacklist from JSON text, writes it back as compact JSON, and sends the fetch's log
 * lines out.
 */
#include "mods/mod_blacklist.hpp"

#include <cstdio>

#include "core/json/json.hpp"

namespace ruvo::mods {

Result<ModBlacklist> deserialize_mod_blacklist(std::string_view body) { return json::read_text<ModBlacklist>(body); }

std::string serialize_mod_blacklist_result(const std::optional<ModBlacklist>& blacklist) {
    if (!blacklist) return "null";
    return json::write_record_compact(*blacklist);
}

void emit_blacklist_log(core::AppHandle& app, std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // Flushed line by line, since standard output is often block-buffered when redirected and
    // lines would show up late.
    std::fflush(stdout);
    (void)app.emit(blacklist_log_event, json::dump_compact(std::string(line)));
}

}  // namespace ruvo::mods
