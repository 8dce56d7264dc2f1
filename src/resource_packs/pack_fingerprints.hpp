#pragma once
// A pack's fingerprint: the SHA-256 of its content, which names its folder in the conversion
// store, so converted copies follow the content and not the file name. Hashing a large pack is
// slow, so each game directory caches fingerprints beside a cheap stamp of the pack (size and
// time for a zip, a digest of paths, sizes and times for a folder).

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/schema.hpp"
#include "core/result.hpp"

namespace ruvo::resource_packs {

inline constexpr std::string_view pack_symlink_error = "Symlinks inside a resource pack are not followed.";

// One cached fingerprint with the stamp the pack had when it was computed.
struct FingerprintEntry {
    std::uint64_t len = 0;
    std::int64_t mtime = 0;
    std::string sha256;
};

constexpr auto json_fields(json::For<FingerprintEntry>) {
    return json::record<FingerprintEntry>("FingerprintEntry", json::field("len", &FingerprintEntry::len),
                                          json::field("mtime", &FingerprintEntry::mtime),
                                          json::field("sha256", &FingerprintEntry::sha256));
}

// fingerprints.json: pack name (as the pack folder holds it) to its last fingerprint. Entries
// of packs that were removed or renamed stay.
struct FingerprintsFile {
    std::map<std::string, FingerprintEntry> entries;
};

constexpr auto json_fields(json::For<FingerprintsFile>) {
    return json::record<FingerprintsFile>("FingerprintsFile",
                                          json::field("entries", &FingerprintsFile::entries).or_empty());
}

// Size and modification time of a zip; for a folder, both taken from a digest over every file's
// path, size and time.
struct PackStamp {
    std::uint64_t len = 0;
    std::int64_t mtime = 0;
    bool operator==(const PackStamp&) const = default;
};

// 64 lower-case hex digits of a 32-byte digest.
std::string hex_digest(std::span<const unsigned char, 32> digest);

// Appends the path relative to `root` ("/"-separated) of every file below `folder`. A link
// anywhere below ends the walk with pack_symlink_error. The order is the listing's.
Result<void> collect_pack_files(const std::filesystem::path& root, const std::filesystem::path& folder,
                                std::vector<std::string>& relative_paths);

// SHA-256 of the file's bytes.
Result<std::string> fingerprint_pack_file(const std::filesystem::path& file);
// SHA-256 over every file, in byte order of the relative paths: path, 0, bytes, 0.
Result<std::string> fingerprint_pack_folder(const std::filesystem::path& folder);
// A regular file goes to fingerprint_pack_file, anything else to fingerprint_pack_folder.
Result<std::string> pack_fingerprint(const std::filesystem::path& pack);

// The stamp the cache compares; reads no content.
Result<PackStamp> pack_stamp(const std::filesystem::path& pack);

// The fingerprint through <game dir>'s cache, keyed by `name`: a matching stamp reads nothing of
// the pack; otherwise the pack is hashed and the cache rewritten (a failed save only costs a
// later recomputation).
Result<std::string> cached_pack_fingerprint(const std::filesystem::path& game_dir, std::string_view name,
                                            const std::filesystem::path& pack);

}  // namespace ruvo::resource_packs
