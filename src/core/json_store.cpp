/*
 * Settles two questions about a store on disk: what text it holds, and whether a later save may
 * write over its path. read_store_text tells a missing file, a failed read and bytes that are not
 * UTF-8 apart; only the last is moved aside here, while load_store asks for the same move after a
 * failed parse. The move tries names built from the store's stem, the current second and a counter
 * until a rename succeeds, fails for good or the names run out.
 */
#include "core/json_store.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include <fmt/format.h>

#include "core/names.hpp"
#include "core/paths.hpp"
#include "core/read_file.hpp"
#include "core/text/utf8.hpp"
#include "platform/rename.hpp"

namespace ruvo::core {

namespace fs = std::filesystem;

namespace {

// Far more aside copies of one store in one second than any real failure makes.
constexpr int max_aside_names = 1000;

// A clock set before 1970 gives 0, so the number in the name never carries a minus sign.
std::int64_t unix_seconds() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}

// "settings.json" gives "settings"; a path without a usable file name, or with a stem that is not
// UTF-8, gives "data".
std::string store_stem(const fs::path& store) {
    const std::string name = store.filename().native();
    const std::string stem = store.stem().native();
    if (name.empty() || name == "." || name == ".." || stem.empty() || !is_valid_utf8(stem)) return "data";
    return stem;
}

// The n-th candidate name; the stem is shortened where a long one would pass the name limit.
std::string aside_name(std::string_view stem, std::int64_t seconds, int n) {
    const std::string tail = n == 1 ? fmt::format(".corrupt-{}.json", seconds)
                                    : fmt::format(".corrupt-{}-{}.json", seconds, n);
    // The tail is kept whole and the stem gives way: ".corrupt-1700000000.json" takes 24 bytes,
    // which leaves 231 of the 255 for the stem.
    return std::string(truncate_utf8_bytes(stem, max_file_name_bytes - tail.size())) + tail;
}

}  // namespace

bool move_corrupt_json_aside(const fs::path& store) {
    const std::string stem = store_stem(store);
    const auto seconds = unix_seconds();
    for (int n = 1; n <= max_aside_names; ++n) {
        const fs::path aside = store.parent_path() / aside_name(stem, seconds, n);
        if (place_may_be_taken(aside)) continue;
        if (platform::rename_no_replace(store, aside)) {
            fmt::print(stderr, "[RUVO] {} could not be read and was moved to {}\n", store.string(),
                       aside.string());
            return true;
        }
        // Another writer may have taken the name in between; any other failure is final.
        if (!place_may_be_taken(aside)) return false;
    }
    return false;
}

bool set_unparsable_store_aside(const fs::path& store) {
    if (move_corrupt_json_aside(store)) return true;
    fmt::print(stderr, "[RUVO] {} could not be read nor moved aside; it is kept and not saved over\n",
               store.string());
    return false;
}

StoreText read_store_text(const fs::path& store) {
    auto text = read_file_bytes(store);
    // Only ENOENT means there is nothing to lose, so saving defaults is allowed; every other error
    // may hide a good file.
    if (!text && text.error() == ENOENT) return {std::nullopt, true};
    if (!text) {
        fmt::print(stderr, "[RUVO] {} could not be read ({}); it is kept and not saved over\n",
                   store.string(), os_error_text(text.error()));
        return {std::nullopt, false};
    }
    if (!is_valid_utf8(*text)) return {std::nullopt, set_unparsable_store_aside(store)};
    return {std::move(*text), true};
}

}  // namespace ruvo::core
