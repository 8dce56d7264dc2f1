/*
 * Gathers suggestions from five fixed selectors and then from three JSON files in turn. Unusable
 * files and entries are skipped one by one, so the rest still counts and the caller gets no error;
 * at worst the selectors come back alone.
 */
#include "server/files/player_suggestions.hpp"

#include <sys/stat.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "server/files/bounded_read.hpp"
#include "server/files/server_json.hpp"

namespace ruvo::server {

namespace {

// Only the first entries of each file are looked at, so a huge cache costs little.
constexpr std::size_t player_entries_looked_at = 256;

bool is_player_name(const std::string& name) {
    return !name.empty() && name.size() <= 16 && std::ranges::all_of(name, [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
           });
}

std::optional<nlohmann::json> read_list_file(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return nlohmann::json::array();
    auto bytes = read_server_file_bounded(file, server_data_limit);
    if (!bytes) return std::nullopt;
    // The false turns exceptions off: broken JSON comes back as a discarded value, which the next
    // line tests.
    auto list = nlohmann::json::parse(*bytes, nullptr, false);
    if (list.is_discarded() || !list.is_array()) return std::nullopt;
    return list;
}

}  // namespace

std::vector<std::string> read_player_list_files(const std::filesystem::path& server_dir) {
    std::vector<std::string> names{"@a", "@p", "@s", "@e", "@r"};
    for (const char* file : {"whitelist.json", "ops.json", "usercache.json"}) {
        const auto list = read_list_file(server_dir / file);
        if (!list) continue;
        // The limit counts entries looked at, not names taken, so skipped entries use it up too.
        const std::size_t count = std::min(list->size(), player_entries_looked_at);
        for (std::size_t i = 0; i < count; ++i) {
            const auto& entry = (*list)[i];
            if (!entry.is_object()) continue;
            const auto name = entry.find("name");
            if (name == entry.end() || !name->is_string()) continue;
            const auto& text = name->get_ref<const std::string&>();
            // The search also covers names from earlier files and is case-sensitive. It stays
            // short, as the list holds at most 5 + 3 * 256 = 773 names.
            if (is_player_name(text) && std::ranges::find(names, text) == names.end()) names.push_back(text);
        }
    }
    return names;
}

}  // namespace ruvo::server
