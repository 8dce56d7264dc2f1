#pragma once
// The libraries of a Fabric launch profile, fetched into the launcher's libraries folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/http/client.hpp"
#include "core/result.hpp"
#include "launch/basics/preparation.hpp"
#include "loaders/fabric_records.hpp"

namespace ruvo::loaders {

struct FabricLibraryFile {
    std::string name;
    std::filesystem::path path;
    bool operator==(const FabricLibraryFile&) const = default;
};

// The file of a library below the libraries folder; nothing for a name that gives no safe path.
std::optional<std::filesystem::path> fabric_library_path(const std::filesystem::path& libraries_folder,
                                                         const FabricLibrary& library);

// "{url without trailing /}/{maven path}".
std::string fabric_library_url(const FabricLibrary& library, std::string_view relative_path);

// Every library starts at once. A file already there is kept when it matches the profile's SHA-1,
// or, without one, when it is not empty. A download is checked against the profile's SHA-1, else
// against the ".sha1" file beside it in the repository; with neither the library fails. Results
// come in profile order; the first failure in that order is the answer and stops the rest
// (finished files stay). Libraries whose name gives no path are left out.
boost::asio::awaitable<Result<std::vector<FabricLibraryFile>>> download_fabric_libraries(
    core::http::HttpClient client, std::vector<FabricLibrary> libraries, std::filesystem::path libraries_folder,
    launch::LaunchStop stop = {});

}  // namespace ruvo::loaders
