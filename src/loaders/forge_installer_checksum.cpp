// The installer's published checksum.

#include <chrono>

#include <fmt/format.h>

#include "core/text/utf8.hpp"
#include "loaders/forge_install_steps.hpp"

namespace ruvo::loaders {

namespace forge_installer_checksum_detail {

// A digest line is far shorter than this, so 4096 bytes leaves room for a trailing file name while
// keeping a wrong, large reply from being read whole.
constexpr std::uint64_t checksum_body_limit = 4096;
constexpr std::chrono::seconds checksum_time_limit{20};

// Both letter cases pass here; fetch_installer_sha1 lowers the digest when it returns it. A
// 39-digit text or one with a "g" in it fails.
bool is_sha1_hex(std::string_view text) {
    return text.size() == 40 && std::ranges::all_of(text, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// Some repositories write "{digest}  {file name}"; the digest is the first word.
std::string_view first_word(std::string_view text) {
    // Trimming comes first because a leading line break would otherwise end the word at position 0
    // and give an empty digest.
    text = core::trim_white_space(text);
    const auto end = text.find_first_of(" \t\r\n");
    return end == std::string_view::npos ? text : text.substr(0, end);
}

}  // namespace forge_installer_checksum_detail

Result<std::string> fetch_installer_sha1(const core::http::HttpClient& client, const ForgeInstallLayout& layout,
                                         const std::string& installer_url, const launch::LaunchStop& stop) {
    using namespace forge_installer_checksum_detail;
    const std::string url = installer_url + ".sha1";
    const auto response =
        client.send(core::http::Request{.url = url},
                    core::http::TransferOptions{
                        .max_bytes = checksum_body_limit, .cancel = stop.token(), .time_limit = checksum_time_limit});
    // Asked before the response is judged, so that a user's stop is reported as a cancellation and
    // not as a checksum that could not be loaded.
    if (stop.cancelled()) return launch::launch_cancelled();
    const auto loaded = response ? response->error_for_status() : Result<void>(fail(response.error()));
    if (!loaded) {
        return fail(fmt::format("{} installer checksum could not be loaded ({}): {}", layout.display_name, url,
                                loaded.error()));
    }
    // The view points into the response's body, which stays alive until the lowered copy is
    // returned.
    const std::string_view digest = first_word(response->body);
    if (!is_sha1_hex(digest)) {
        return fail(fmt::format("{} installer checksum ({}) is not a SHA-1.", layout.display_name, url));
    }
    return core::to_lower_ascii(digest);
}

}  // namespace ruvo::loaders
