#pragma once
// One content file fetched straight into a new staged file, digested while it streams: the file
// is never held in memory, and the digests cost no pass of their own after the download. The
// address rule and the texts are those of the provider client's GET.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/http/client.hpp"
#include "core/result.hpp"

namespace ruvo::server {

struct StreamedFile {
    std::uint64_t size = 0;
    std::string checksum;  // hex of `checksum_algorithm`; empty when none was asked
    std::string sha256;
};

// GET of a checked address into `target` (created new), at most `limit` bytes.
// `checksum_algorithm` is "sha1", "sha512" or empty. A redirect answer is followed with the
// GET of its target, checked against `hosts` first, at most `max_redirects` times ("Too many
// download redirects." past them); with none allowed it is an error status like any other.
Result<StreamedFile> download_content_file(const core::http::HttpClient& client, std::string_view address,
                                           const std::vector<std::string>& hosts, std::uint64_t limit,
                                           const std::filesystem::path& target, std::string_view checksum_algorithm,
                                           unsigned max_redirects = 0);

}  // namespace ruvo::server
