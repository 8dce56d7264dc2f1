/*
 * Reduces an asset index to its distinct objects, saves and reloads that list as text, and finds
 * which objects have no file on disk. Ordering by hash ties these steps together: building sorts
 * the list, parsing refuses one out of order, and the disk check uses the order to open few
 * folders. The text copy starts with the index file's stat and SHA-1, which decide whether it
 * still applies.
 */
#include "launch/asset_objects.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>

#include <fmt/format.h>

#include "core/text/utf8.hpp"
#include "launch/game_file_stages.hpp"
#include "platform/unique_fd.hpp"

namespace ruvo::launch {

namespace asset_objects_detail {

constexpr std::string_view copy_version = "ruvo-asset-objects 1";

// Formatting and parsing both build this line, so a change to its fields or to the version makes
// older copies fail the prefix comparison. Lowercasing the SHA-1 keeps its letter case from
// mattering.
std::string header(const FileStat& index, std::string_view sha1, std::size_t names) {
    return fmt::format("{} {} {} {} {} {} {} {}\n", copy_version, index.device, index.inode, index.size,
                       index.modified_ns, index.changed_ns, core::to_lower_ascii(sha1), names);
}

// "<hash> <size>"
bool parse_object(std::string_view line, versions::AssetObject& object) {
    // 42 is the shortest valid line: 40 hash digits, a space and one size digit.
    if (line.size() < 42 || line[40] != ' ' || !is_valid_asset_hash(line.substr(0, 40))) return false;
    const char* end = line.data() + line.size();
    const auto [at, error] = std::from_chars(line.data() + 41, end, object.size);
    if (error != std::errc{} || at != end) return false;
    object.hash.assign(line.substr(0, 40));
    return true;
}

}  // namespace asset_objects_detail

AssetObjects asset_objects_of(const versions::AssetIndexData& index) {
    AssetObjects result;
    result.names = index.objects.size();
    result.objects.reserve(index.objects.size());
    for (const auto& [name, object] : index.objects) {
        // Stops with the list partly filled and unsorted, though the name count is already
        // complete, so callers must look at invalid_hash before using the objects.
        if (!is_valid_asset_hash(object.hash)) {
            result.invalid_hash = object.hash;
            return result;
        }
        result.objects.push_back(object);
    }
    // Stable, so a hash named twice keeps its first name's size.
    std::ranges::stable_sort(result.objects, {}, &versions::AssetObject::hash);
    // With sizes in brackets, a(5), b(1), a(9) sorts to a(5), a(9), b(1), and keeping the first of
    // each run leaves a(5), b(1).
    const auto duplicates = std::ranges::unique(result.objects, {}, &versions::AssetObject::hash);
    result.objects.erase(duplicates.begin(), duplicates.end());
    return result;
}

std::string format_asset_objects(const AssetObjects& objects, const FileStat& index, std::string_view sha1) {
    std::string text = asset_objects_detail::header(index, sha1, objects.names);
    // 52 bytes hold the hash, the space, the newline and a size of up to 10 digits; a longer size
    // only makes the string grow.
    text.reserve(text.size() + objects.objects.size() * 52);
    for (const auto& object : objects.objects) fmt::format_to(std::back_inserter(text), "{} {}\n", object.hash, object.size);
    return text;
}

std::optional<AssetObjects> parse_asset_objects(std::string_view text, const FileStat& index, std::string_view sha1) {
    // The expected header ends in "0" and a newline; cutting those two characters leaves
    // everything up to the space before the count.
    const std::string expected = asset_objects_detail::header(index, sha1, 0);
    // The header up to its count, which the copy itself gives.
    const std::string_view prefix = std::string_view(expected).substr(0, expected.size() - 2);
    if (!text.starts_with(prefix)) return std::nullopt;
    text.remove_prefix(prefix.size());
    AssetObjects objects;
    auto line_end = text.find('\n');
    if (line_end == std::string_view::npos) return std::nullopt;
    // This count is not compared with the number of lines, because several names may share one
    // hash.
    const auto [at, error] = std::from_chars(text.data(), text.data() + line_end, objects.names);
    if (error != std::errc{} || at != text.data() + line_end) return std::nullopt;
    text.remove_prefix(line_end + 1);
    while (!text.empty()) {
        line_end = text.find('\n');
        // Each line needs its newline, so a copy cut off in the middle of a line is refused.
        if (line_end == std::string_view::npos) return std::nullopt;
        versions::AssetObject object;
        if (!asset_objects_detail::parse_object(text.substr(0, line_end), object)) return std::nullopt;
        // Hashes must strictly increase, which rules out duplicates as well as disorder.
        if (!objects.objects.empty() && objects.objects.back().hash >= object.hash) return std::nullopt;
        objects.objects.push_back(std::move(object));
        text.remove_prefix(line_end + 1);
    }
    return objects;
}

std::vector<versions::AssetObject> missing_asset_objects(const std::filesystem::path& objects_dir,
                                                         const AssetObjects& objects) {
    std::vector<versions::AssetObject> missing;
    const platform::UniqueFd folder(::open(objects_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Without the objects folder nothing can be present, so the whole list is missing.
    if (!folder) return objects.objects;
    // Sorted by hash, the objects come in runs of one two-letter subfolder: each run is stat-ed
    // relative to that subfolder, so the kernel resolves one name per file instead of two.
    std::array<char, 3> prefix{};
    // Both buffers are one longer than what is copied into them and start zeroed, so the names
    // stay null-terminated.
    std::array<char, 41> name{};
    platform::UniqueFd subfolder;
    bool opened_any = false;
    struct stat info {};
    for (const auto& object : objects.objects) {
        // Hashes starting ab, ab, b0 open two subfolders, not three.
        if (!opened_any || !std::equal(prefix.begin(), prefix.begin() + 2, object.hash.begin())) {
            std::copy_n(object.hash.data(), 2, prefix.data());
            subfolder = platform::UniqueFd(::openat(folder.get(), prefix.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            opened_any = true;
        }
        std::copy_n(object.hash.data(), 40, name.data());
        // A subfolder that did not open makes its whole run missing, without another attempt for
        // each file.
        if (!subfolder || ::fstatat(subfolder.get(), name.data(), &info, 0) != 0) missing.push_back(object);
    }
    return missing;
}

}  // namespace ruvo::launch
