#include "resource_packs/free_pack_path.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <optional>
#include <system_error>

#include "core/paths.hpp"
#include "core/temp_path_guard.hpp"
#include "core/text/utf8.hpp"
#include "platform/rename.hpp"

namespace ruvo::resource_packs {

namespace fs = std::filesystem;

namespace free_pack_path_detail {

constexpr int last_numbered_candidate = 999;
// Renames that lose a race for a name try the next free one; this many races in a row mean
// something else is wrong.
constexpr int placement_attempts = 32;

fs::path path_of(std::string_view utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

struct StemAndExtension {
    std::string stem;
    std::optional<std::string> extension;
};

// The split of file names: the last "." that is not the first character starts the extension,
// so ".hidden" is all stem and "Pack." has an empty extension.
StemAndExtension split_name(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {std::string(name), std::nullopt};
    return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

std::string numbered_name(const StemAndExtension& parts, int number) {
    if (!parts.extension) return fmt::format("{} ({})", parts.stem, number);
    return fmt::format("{} ({}).{}", parts.stem, number, *parts.extension);
}

std::string stamped_name(const StemAndExtension& parts) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    const auto stamp = seconds > 0 ? seconds : 0;
    if (!parts.extension) return fmt::format("{}-{}", parts.stem, stamp);
    return fmt::format("{}-{}.{}", parts.stem, stamp, *parts.extension);
}

bool nothing_at(const fs::path& path) {
    std::error_code ec;
    return !fs::exists(fs::status(path, ec));
}

// Creates the file only when no entry (not even a dangling link) has its name.
Result<bool> create_exclusively(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        if (errno == EEXIST) return false;
        return os_error();
    }
    ::close(fd);
    return true;
}

// The candidates of the free-name rule in order, the first one `is_free` accepts; the last
// (stamped) candidate is answered untested.
template <class IsFree>
fs::path first_free_candidate(const fs::path& folder, std::string_view name, IsFree&& is_free) {
    const fs::path first = folder / path_of(name);
    if (is_free(first)) return first;
    auto parts = split_name(name);
    if (parts.stem.empty()) parts.stem = "pack";
    for (int number = 2; number <= last_numbered_candidate; ++number) {
        fs::path candidate = folder / path_of(numbered_name(parts, number));
        if (is_free(candidate)) return candidate;
    }
    return folder / path_of(stamped_name(parts));
}

}  // namespace free_pack_path_detail

using namespace free_pack_path_detail;

fs::path choose_free_pack_path(const fs::path& folder, std::string_view name) {
    return first_free_candidate(folder, name, nothing_at);
}

fs::path incoming_path_for(const fs::path& destination) {
    fs::path incoming = destination;
    incoming.replace_extension("zip.incoming");
    return incoming;
}

std::string file_name_from_outside(std::string_view text) {
    std::string_view last;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = text.find_first_of("/\\", start);
        const auto part = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!part.empty() && part != ".") last = part;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (last == "..") return {};
    return std::string(last);
}

Result<IncomingFile> create_incoming_file(const fs::path& folder, std::string_view name) {
    std::optional<std::string> failure;
    // A candidate is ours once its ".zip.incoming" was created by this call and its own name is
    // still free; a name whose temporary another drop holds is passed over.
    const auto claim = [&](const fs::path& destination) {
        if (failure || !nothing_at(destination)) return failure.has_value();
        const fs::path incoming = incoming_path_for(destination);
        auto created = create_exclusively(incoming);
        if (!created) failure = created.error();
        if (!created || !*created) return failure.has_value();
        if (nothing_at(destination)) return true;
        std::error_code ignored;
        fs::remove(incoming, ignored);
        return false;
    };
    const fs::path destination = first_free_candidate(folder, name, claim);
    if (failure) return fail(std::move(*failure));
    const fs::path incoming = incoming_path_for(destination);
    if (!core::something_at(incoming)) {
        // Only the untested last candidate comes back unclaimed.
        auto created = create_exclusively(incoming);
        if (!created) return std::unexpected(created.error());
        if (!*created) return os_error(EEXIST);
    }
    return IncomingFile{destination, incoming};
}

Result<fs::path> move_onto_free_name(const fs::path& temporary, const fs::path& destination, std::string_view name) {
    fs::path target = destination;
    for (int attempt = 0;; ++attempt) {
        auto renamed = platform::rename_no_replace(temporary, target);
        if (renamed) return target;
        if (attempt + 1 == placement_attempts || !core::something_at(target)) {
            core::remove_path_with_retries(temporary);
            return std::unexpected(renamed.error());
        }
        target = choose_free_pack_path(target.parent_path(), name);
    }
}

std::string file_name_text(const fs::path& path, std::string_view fallback) {
    const std::string name = path.filename().string();
    if (!core::is_valid_utf8(name)) return std::string(fallback);
    return name;
}

}  // namespace ruvo::resource_packs
