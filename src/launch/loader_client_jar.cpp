/*
 * Makes the vanilla client jar available under a loader's version id, trying the cheapest way
 * first: keep what is there, then hard link, then copy. Only a failed folder creation or a failed
 * copy is reported; a failed link just leads on to the copy.
 */
#include "launch/loader_client_jar.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

namespace ruvo::launch {

namespace loader_client_jar_detail {

// No value means the length could not be read, which includes a missing file.
std::optional<std::uintmax_t> readable_length(const std::filesystem::path& file) {
    std::error_code error;
    const auto length = std::filesystem::file_size(file, error);
    if (error) return std::nullopt;
    return length;
}

}  // namespace loader_client_jar_detail

std::filesystem::path loader_client_jar_path(const std::filesystem::path& app_data, std::string_view installed_id) {
    const std::string id(installed_id);
    return app_data / "versions" / id / (id + ".jar");
}

Result<std::filesystem::path> place_loader_client_jar(const std::filesystem::path& app_data,
                                                      std::string_view installed_id,
                                                      const std::filesystem::path& vanilla_jar) {
    namespace detail = loader_client_jar_detail;
    auto jar = loader_client_jar_path(app_data, installed_id);
    const auto present = detail::readable_length(jar);
    const auto vanilla = detail::readable_length(vanilla_jar);
    // Both lengths must be known, so two missing files do not pass as equal. The contents are not
    // compared.
    if (present && vanilla && *present == *vanilla) return jar;

    std::error_code error;
    std::filesystem::create_directories(jar.parent_path(), error);
    if (error) return os_error(error.value());
    std::filesystem::remove(jar, error);  // a stale jar that stays makes the link fail; the copy replaces it
    error.clear();
    // A link shares its data with the vanilla jar, so writing into either one in place changes
    // both.
    std::filesystem::create_hard_link(vanilla_jar, jar, error);
    if (!error) return jar;
    error.clear();
    std::filesystem::copy_file(vanilla_jar, jar, std::filesystem::copy_options::overwrite_existing, error);
    if (error) return os_error(error.value());
    return jar;
}

}  // namespace ruvo::launch
