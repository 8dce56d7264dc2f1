/*
 * Reads single entries of the installed server's JAR as bytes in memory. The lookup tries
 * server.jar itself first, then the first JAR nested under META-INF/versions/, which is loaded
 * whole and opened as an archive of its own. Each read is refused by the entry's recorded size
 * before its bytes are fetched. The version.json reader is the same lookup followed by a JSON
 * parse.
 */
#include "server/worlds/server_jar_data.hpp"

#include <fcntl.h>

#include "core/json/json.hpp"
#include "core/zip/archive.hpp"
#include "platform/unique_fd.hpp"

namespace ruvo::server {

namespace {

// The first match in archive order wins. The pointer refers to an entry of `archive`, so it must
// not outlive it.
const core::zip::Entry* nested_server_jar(const core::zip::Archive& archive) {
    for (const auto& entry : archive.entries()) {
        const std::string_view name = entry.name;
        if (name.size() >= 18 && name.starts_with("META-INF/versions/") && name.ends_with(".jar")) return &entry;
    }
    return nullptr;
}

// The whole entry, refused above `limit`; the reader never yields more than the recorded size.
Result<std::string> read_bounded(core::zip::EntryReader& reader, std::uint64_t limit, std::string_view too_large) {
    if (reader.entry().size > limit) return fail(std::string(too_large));
    return reader.read_all();
}

Result<std::string> read_from_nested(const core::zip::Archive& outer, std::string_view entry_name) {
    const auto* nested_entry = nested_server_jar(outer);
    if (!nested_entry) return fail("Official server data is unavailable for this version.");
    auto nested_reader = outer.open_entry(*nested_entry);
    if (!nested_reader) return fail(std::move(nested_reader.error()));
    auto nested_bytes = read_bounded(*nested_reader, nested_server_jar_limit, "Bundled server exceeds its size limit.");
    if (!nested_bytes) return fail(std::move(nested_bytes.error()));
    auto nested = core::zip::Archive::from_bytes(std::move(*nested_bytes));
    if (!nested) return fail(std::move(nested.error()));
    const auto* entry = nested->find(entry_name);
    // A missing entry and one that cannot be opened end as the same failed result, so the next
    // line gives both one text.
    auto reader = entry ? nested->open_entry(*entry) : Result<core::zip::EntryReader>(fail(""));
    if (!reader) return fail("This Minecraft version does not contain the required world data.");
    return read_bounded(*reader, server_asset_limit, "Server asset exceeds its size limit.");
}

}  // namespace

Result<std::string> read_server_asset(const std::filesystem::path& server_dir, std::string_view entry_name) {
    const auto jar = server_dir / "server.jar";
    // This open is made only for its error: a missing or unreadable file returns the system's own
    // reason, while a failure of the archive open below gets the general text.
    if (platform::UniqueFd probe(::open(jar.c_str(), O_RDONLY | O_CLOEXEC)); !probe) return os_error();
    auto archive = core::zip::Archive::open(jar);
    if (!archive) return fail("Official server JAR could not be read.");
    if (const auto* entry = archive->find(entry_name)) {
        // An entry that is present but cannot be opened falls through to the nested JAR; once it
        // opens, its read decides the result, even when it fails.
        if (auto reader = archive->open_entry(*entry))
            return read_bounded(*reader, server_asset_limit, "Server asset is too large.");
    }
    return read_from_nested(*archive, entry_name);
}

Result<nlohmann::ordered_json> server_version_json(const std::filesystem::path& server_dir) {
    auto bytes = read_server_asset(server_dir, "version.json");
    if (!bytes) return fail(std::move(bytes.error()));
    return json::read_text<nlohmann::ordered_json>(*bytes);
}

}  // namespace ruvo::server
