/*
 * Fetches one JSON document of the official service and turns it into a typed record. Both public
 * fetches run through the same template and differ only in the record type. The address is checked
 * first, then the body is requested under a byte limit, and parsing starts only once a whole body
 * is there. A failure at any step comes back as text and ends the fetch.
 */
#include "server/process/official_fetch.hpp"

#include <atomic>
#include <chrono>

#include "server/process/official_address.hpp"

namespace ruvo::server {

namespace {

constexpr std::string_view official_unreachable_text = "Could not reach Mojang. Check your connection and try again.";
constexpr std::string_view official_status_prefix = "Minecraft download service returned an error: ";
constexpr std::string_view official_too_large_text = "Minecraft metadata is too large.";
constexpr std::string_view official_unreadable_text = "Minecraft metadata could not be read.";

Result<std::string> fetch_official_document(const core::http::HttpClient& client, std::string_view address) {
    // From here on the checked, parsed form is used, so what was checked is also what is
    // requested.
    auto url = check_official_download_url(address);
    if (!url) return fail(std::move(url.error()));
    // Tells "no answer" from a body that broke off: only the first is the connection's fault.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    core::http::TransferOptions options{
        .max_bytes = official_metadata_limit,
        .too_large_text = std::string(official_too_large_text),
        .on_head = [answered](const core::http::Response&) { answered->store(true); },
    };
    auto response = client.send(core::http::Request{.url = std::move(*url)}, options);
    if (!response) {
        // A length announced above the limit ends the request before its head is reported.
        if (response.error() == official_too_large_text) return fail(std::string(official_too_large_text));
        // Without a head the cause is hidden behind one connection text; once a head has arrived,
        // the client's own error passes through.
        if (!answered->load()) return fail(std::string(official_unreachable_text));
        return fail(std::move(response.error()));
    }
    // Only 400 to 599 becomes an error here. A 302 passes, and its body is handed to the parser
    // like that of a 200.
    if (response->status >= 400 && response->status <= 599) {
        auto status = response->error_for_status();
        return fail(std::string(official_status_prefix) + (status ? std::string() : status.error()));
    }
    return std::move(response->body);
}

template <class Record>
Result<Record> fetch_official_record(const core::http::HttpClient& client, std::string_view address) {
    auto body = fetch_official_document(client, address);
    if (!body) return fail(std::move(body.error()));
    auto record = json::read_text<Record>(*body);
    // The parser's own message is dropped, so every malformed document gives the same text.
    if (!record) return fail(std::string(official_unreadable_text));
    return record;
}

}  // namespace

Result<core::http::HttpClient> official_http_client() {
    return core::http::HttpClient::create(core::http::ClientSettings{
        .connect_timeout = std::chrono::seconds(10),
        .overall_timeout = std::chrono::seconds(180),
        .follow_redirects = std::nullopt,
        .user_agent = {},
    });
}

Result<versions::Manifest> fetch_official_manifest(const core::http::HttpClient& client, std::string_view address) {
    return fetch_official_record<versions::Manifest>(client, address);
}

Result<OfficialMetadata> fetch_official_metadata(const core::http::HttpClient& client, std::string_view address) {
    return fetch_official_record<OfficialMetadata>(client, address);
}

}  // namespace ruvo::server
