/*
 * Turns text from outside into values the installer can work with: addresses are parsed and held
 * against the maker's site, file names and digests are tested, and keys become folder names. The
 * address checks build on each other: check_ruvoui_url settles syntax, scheme and host, then the
 * download and versions checks test the path of the parsed result rather than the raw text.
 * Nothing here keeps state or writes to disk; a refused value comes back as an error text, false
 * or nullopt.
 */
#include "mods/ruvoui_sources.hpp"

#include <array>

#include "core/folders.hpp"
#include "core/http/endpoints.hpp"
#include "core/text/utf8.hpp"
#include "mods/mod_file_records.hpp"

namespace ruvo::mods {
namespace ruvoui_sources_detail {

// The closing slash is part of the test: "/ruvoui-old/a.jar" does not start with "/ruvoui/", and a
// bare "/ruvoui" is refused too.
constexpr std::array<std::string_view, 3> download_prefixes = {"/ruvoui/", "/ruvoui-forge/", "/ruvoui-neoforge/"};

bool is_cache_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

bool is_utf8_continuation(unsigned char c) { return (c & 0xC0U) == 0x80U; }

// The maker's host as its endpoint names it, lower case; empty when the endpoint is no URL.
std::string maker_host() {
    auto parsed = core::http::parse_url(core::http::endpoints().maker_site);
    if (!parsed || !parsed->host) return {};
    return parsed->host->serialize();
}

Result<void> check_path(const core::http::Url& url, std::string_view refusal) {
    // The parser has already resolved dot segments here, so "/ruvoui/../other/a.jar" is tested as
    // "/other/a.jar" and refused.
    const std::string path = url_path_text(url);
    for (std::string_view prefix : download_prefixes) {
        if (path.starts_with(prefix)) return {};
    }
    return fail(std::string(refusal));
}

}  // namespace ruvoui_sources_detail

std::filesystem::path ruvoui_state_file_path(const core::AppHandle* app) {
    return core::app_data_folder(app) / ruvoui_state_file_name;
}

std::filesystem::path ruvoui_cache_entry_dir(const std::filesystem::path& cache_dir, std::string_view state_key) {
    namespace detail = ruvoui_sources_detail;
    const std::string_view key = core::trim_white_space(state_key);
    std::string name;
    // The key "1.20 é" becomes "1.20__": one "_" for the space and one for the two-byte letter,
    // whose second byte the inner loop skips.
    for (std::size_t i = 0; i < key.size(); ++i) {
        const auto c = static_cast<unsigned char>(key[i]);
        if (c < 0x80U) {
            name += detail::is_cache_name_char(key[i]) ? key[i] : '_';
            continue;
        }
        // One "_" per character, not per byte.
        name += '_';
        while (i + 1 < key.size() && detail::is_utf8_continuation(static_cast<unsigned char>(key[i + 1]))) ++i;
    }
    // An empty name passes this test as well. Without the replacement, "" or "." would name the
    // cache folder itself and ".." its parent.
    if (name.find_first_not_of('.') == std::string::npos) name = "unknown";
    return cache_dir / name;
}

std::string ruvoui_state_key(const RuvoUiExternalSpec& request) {
    const std::string loader = core::to_lower_ascii(request.loader.value_or(""));
    // The loader is compared in lower case, so "NeoForge" with "1.21" gives "neoforge-1.21"; a
    // missing or different loader leaves just "1.21".
    if (loader == "forge" || loader == "neoforge") return loader + "-" + request.minecraft;
    return request.minecraft;
}

std::string normalize_folder_key(std::string_view folder) {
    // "C:\Mods\\" becomes "c:\mods". Separators inside the text keep their kind, and a text of
    // separators alone becomes empty.
    std::string_view text = core::trim_white_space(folder);
    while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.remove_suffix(1);
    return core::to_lower_ascii(text);
}

std::string url_path_text(const core::http::Url& url) {
    if (url.opaque_path) return *url.opaque_path;
    if (url.path.empty()) return "/";
    std::string out;
    for (const auto& segment : url.path) out += "/" + segment;
    return out;
}

Result<core::http::Url> check_ruvoui_url(std::string_view address) {
    auto parsed = core::http::parse_url(core::trim_white_space(address));
    if (!parsed) return fail("Invalid RuvoUI URL");
    if (parsed->scheme != "https") return fail("RuvoUI URL must be HTTPS");
    const std::string host = parsed->host ? core::to_lower_ascii(parsed->host->serialize()) : std::string();
    const std::string maker = ruvoui_sources_detail::maker_host();
    if (maker.empty() || (host != maker && host != "www." + maker)) return fail("RuvoUI URL host is not allowed");
    return parsed;
}

Result<void> check_ruvoui_download_url(std::string_view address) {
    auto parsed = check_ruvoui_url(address);
    if (!parsed) return fail(std::move(parsed.error()));
    return ruvoui_sources_detail::check_path(*parsed, "RuvoUI download URL path is not allowed");
}

Result<std::string> check_ruvoui_versions_url(std::string_view address) {
    auto parsed = check_ruvoui_url(address);
    if (!parsed) return fail(std::move(parsed.error()));
    if (auto path = ruvoui_sources_detail::check_path(*parsed, "RuvoUI versions URL path is not allowed"); !path) {
        return fail(std::move(path.error()));
    }
    return parsed->href();
}

bool is_safe_ruvoui_filename(std::string_view name) {
    const std::string_view trimmed = core::trim_white_space(name);
    if (trimmed.empty()) return false;
    // The length is given because the literal begins with a NUL, which would otherwise end it at
    // once and leave no characters to search for.
    if (trimmed.find_first_of(std::string_view("\0/\\", 3)) != std::string_view::npos) return false;
    if (trimmed.find("..") != std::string_view::npos) return false;
    return is_ruvoui_jar_file_name(trimmed);
}

bool is_ruvoui_jar_file_name(std::string_view name) { return is_ruvoui_jar_name(name); }

std::optional<std::string> normalize_sha256(std::string_view text) {
    // Lower-casing first lets the loop accept a-f alone, and callers can compare the result as
    // plain text.
    std::string digest = core::to_lower_ascii(core::trim_white_space(text));
    if (digest.size() != 64) return std::nullopt;
    for (char c : digest) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    }
    return digest;
}

}  // namespace ruvo::mods
