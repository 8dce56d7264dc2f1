#pragma once
// Inspection of a modpack archive that the front end found on Modrinth or CurseForge: only the
// content hosts of those two are fetched from, the archive lives in a temporary file for the
// length of one call, and answers are remembered in memory by the address text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/app_handle.hpp"
#include "core/http/client.hpp"
#include "core/http/endpoints.hpp"
#include "core/result.hpp"
#include "mods/modpack_inspection.hpp"

namespace ruvo::mods {

// The public file hosts, whatever the endpoints record says: a fake is reached through its host map.
inline constexpr const auto& allowed_modpack_hosts = core::http::pack_file_hosts;

inline constexpr std::string_view modpack_host_refused_text = "Only Modrinth and CurseForge downloads are supported.";

// The address to fetch for `url`: HTTPS on one of the allowed hosts, compared after the parser
// lower-cased it; port, user, path and query are not looked at.
Result<std::string> check_modpack_archive_url(std::string_view url);

// Answers remembered by the exact text the front end sent; emptied when a store finds more than
// 16 entries. Process-wide.
class ModpackInspectionCache {
public:
    std::optional<ModpackInspection> find(const std::string& url) const;
    void store(const std::string& url, const ModpackInspection& inspection);
    std::size_t size() const;
    void clear();
};
ModpackInspectionCache& modpack_inspection_cache();

// "{folder}/pack-{ns}.zip", made exclusively; "pack-{ns}-{k}.zip" while a name is taken.
Result<std::filesystem::path> claim_inspect_archive_path(const std::filesystem::path& folder);
Result<std::filesystem::path> claim_inspect_archive_path(const std::filesystem::path& folder, std::uint64_t ns);

// The archive fetched with `client` into a temporary file of `folder`, its index read, the file
// removed however the call ends.
boost::asio::awaitable<Result<ModpackInspection>> inspect_modpack_archive_with(core::http::HttpClient client,
                                                                                std::filesystem::path folder,
                                                                                std::string url);

// Body of `inspect_modpack_archive`, in "RUVO/modpack-inspect" of the local application data.
boost::asio::awaitable<Result<ModpackInspection>> inspect_modpack_archive(std::shared_ptr<core::AppHandle> app,
                                                                           std::string url);

}  // namespace ruvo::mods
