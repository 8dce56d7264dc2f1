/*
 * Loads the record of service addresses from JSON and guards the one copy the process shares. The
 * path from RUVO_ENDPOINTS goes through read_endpoints_file and parse_endpoints to read_member,
 * and the first refused key ends the read, so a half-filled record is never returned. current()
 * does this once, at first use, and ends the process on an error. After that endpoints() copies
 * the record under a shared lock and set_endpoints() replaces it under an exclusive one.
 */
#include "core/http/endpoints.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <sstream>

#include <boost/asio/ip/address_v4.hpp>
#include <fmt/format.h>
#include <fmt/std.h>
#include <nlohmann/json.hpp>

#include "core/http/url.hpp"

namespace ruvo::core::http {
namespace {

using Json = nlohmann::ordered_json;

// Ties a JSON key to the field it fills through a member pointer. The table is generated from the
// field list in the header, so an address added there can be read from JSON without a change here.
struct BaseAddressField {
    std::string_view key;
    std::string Endpoints::*member;
    EndpointKind kind;
};

constexpr BaseAddressField base_address_fields[] = {
#define RUVO_ENDPOINT_ENTRY(name, public_default, kind) {#name, &Endpoints::name, EndpointKind::kind},
    RUVO_ENDPOINT_FIELDS(RUVO_ENDPOINT_ENTRY)
#undef RUVO_ENDPOINT_ENTRY
};

Result<std::string> read_text(const Json& value, std::string_view key) {
    if (!value.is_string()) return fail(fmt::format("\"{}\" must be a string.", key));
    return value.get<std::string>();
}

// A WebSocket field holding an https address would reach the service with the wrong protocol,
// an http field holding wss:// would be refused only at its first request: both are refused here.
Result<void> check_scheme(std::string_view text, EndpointKind kind) {
    if (kind == EndpointKind::http) {
        if (auto url = parse_http_url(text); !url) return fail(url.error() + " (http or https only)");
        return {};
    }
    const auto url = parse_url(text);
    if (!url) return fail(url.error());
    if (url->scheme != "ws" && url->scheme != "wss") return fail(fmt::format("Unsupported URL scheme \"{}\" (ws or wss only)", url->scheme));
    // A URL can parse without a host, as "ws:path" may, so this needs a check of its own.
    if (!url->host) return fail(std::string("Invalid URL: no host"));
    return {};
}

Result<void> read_base_address(Endpoints& record, const BaseAddressField& field, const Json& value) {
    auto text = read_text(value, field.key);
    if (!text) return fail(text.error());
    if (auto checked = check_scheme(*text, field.kind); !checked) return fail(fmt::format("\"{}\": {}", field.key, checked.error()));
    // Reached only after the type and scheme checks, so a refused value leaves the default in
    // place.
    record.*field.member = std::move(*text);
    return {};
}

Result<void> read_host_map(Endpoints& record, const Json& value) {
    if (!value.is_array()) return fail(std::string("\"host_map\" must be an array of host names."));
    record.host_map.clear();
    for (const auto& host : value) {
        auto text = read_text(host, "host_map");
        if (!text) return fail(text.error());
        record.host_map.push_back(std::move(*text));
    }
    return {};
}

Result<void> read_host_list(std::vector<std::string>& list, std::string_view key, const Json& value) {
    if (!value.is_array()) return fail(fmt::format("\"{}\" must be an array of host names.", key));
    // The file's list replaces the defaults instead of adding to them: "pack_download_hosts" set
    // to ["a.test"] leaves that single host.
    list.clear();
    for (const auto& host : value) {
        auto text = read_text(host, key);
        if (!text) return fail(text.error());
        list.push_back(std::move(*text));
    }
    return {};
}

// Tries the address table first, then the keys with rules of their own. Refusing an unknown key
// matters because a misspelt one would otherwise leave its default in force unnoticed.
Result<void> read_member(Endpoints& record, const std::string& key, const Json& value) {
    for (const auto& field : base_address_fields) {
        if (field.key == key) return read_base_address(record, field, value);
    }
    if (key == "host_map") return read_host_map(record, value);
    if (key == "pack_download_hosts") return read_host_list(record.pack_download_hosts, key, value);
    if (key == "pack_download_domains") return read_host_list(record.pack_download_domains, key, value);
    if (key == "extra_ca_file") {
        auto text = read_text(value, key);
        if (!text) return fail(text.error());
        record.extra_ca_file = std::move(*text);
        return {};
    }
    if (key == "crash_analysis_api_key") {
        auto text = read_text(value, key);
        if (!text) return fail(text.error());
        record.crash_analysis_api_key = std::move(*text);
        return {};
    }
    if (key == "hosting_name_server" || key == "hosting_service_address") {
        auto text = read_text(value, key);
        if (!text) return fail(text.error());
        // The error code overload reports a bad address without throwing. An empty text is refused
        // too, so a file leaves these two unset by omitting the key.
        boost::system::error_code error;
        (void)boost::asio::ip::make_address_v4(*text, error);
        if (error) return fail(fmt::format("\"{}\" must be an IPv4 address.", key));
        (key == "hosting_name_server" ? record.hosting_name_server : record.hosting_service_address) = std::move(*text);
        return {};
    }
    if (key == "resource_pack_converter_url" || key == "resource_pack_converter_sha256") {
        auto text = read_text(value, key);
        if (!text) return fail(text.error());
        (key == "resource_pack_converter_url" ? record.resource_pack_converter_url
                                              : record.resource_pack_converter_sha256) = std::move(*text);
        return {};
    }
    return fail(fmt::format("unknown key \"{}\".", key));
}

[[noreturn]] void stop_for(const std::string& reason) {
    fmt::print(stderr, "[RUVO] RUVO_ENDPOINTS refused: {}\n", reason);
    // _Exit need not write out buffered streams, so the reason is flushed by hand first.
    std::fflush(stderr);
    // Other threads may be running: no static may be destroyed under them.
    std::_Exit(endpoints_refused_exit_code);
}

Endpoints required_record() {
    auto record = endpoints_from_environment();
    if (!record) stop_for(record.error());
    return std::move(*record);
}

struct Current {
    std::shared_mutex mutex;
    // The initialiser reads the environment while the object is being built, so no thread can see
    // a record that is not loaded yet.
    Endpoints record = required_record();
};

// Built on first use, under the once-only guard of a local static, and never destroyed: a
// blocking job that outlives the runtime's bounded stop, or a thread of its own, may still read
// it while the statics go.
Current& current() {
    // The reference hides a heap object that nothing deletes, so no destructor runs for the mutex
    // or the record at exit.
    static Current& state = *new Current;
    return state;
}

}  // namespace

Result<Endpoints> parse_endpoints(std::string_view json_text) {
    // The last argument turns exceptions off; a syntax error yields a discarded value instead,
    // tested on the next line. The ordered type keeps the file's order, so the error names the
    // first refused key in it.
    const Json document = Json::parse(json_text, nullptr, false);
    if (document.is_discarded()) return fail(std::string("not valid JSON."));
    if (!document.is_object()) return fail(std::string("the endpoints must be a JSON object."));
    Endpoints record;
    for (const auto& [key, value] : document.items()) {
        if (auto read = read_member(record, key, value); !read) return fail(read.error());
    }
    return record;
}

Result<Endpoints> read_endpoints_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail(fmt::format("{}: {}", file, os_error_text(errno)));
    std::ostringstream text;
    // An empty file gives an empty text, which parse_endpoints then refuses as invalid JSON.
    text << in.rdbuf();
    auto record = parse_endpoints(text.str());
    if (!record) return fail(fmt::format("{}: {}", file, record.error()));
    return record;
}

Result<Endpoints> endpoints_from_environment() {
    const char* file = std::getenv("RUVO_ENDPOINTS");
    if (file == nullptr || *file == '\0') return Endpoints{};
    return read_endpoints_file(file);
}

// Called for its side effect alone: the first call loads the record or ends the process, and later
// calls do nothing.
void require_endpoints_from_environment() { (void)current(); }

Endpoints endpoints() {
    auto& state = current();
    std::shared_lock lock(state.mutex);
    // The copy is made before the lock is released, so a caller can go on using it while another
    // thread replaces the record.
    return state.record;
}

void set_endpoints(Endpoints record) {
    // This loads the environment's record first if nothing has yet, so a refused RUVO_ENDPOINTS
    // ends the process even when the record is about to be replaced.
    auto& state = current();
    std::unique_lock lock(state.mutex);
    state.record = std::move(record);
}

}  // namespace ruvo::core::http
