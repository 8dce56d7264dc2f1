/*
 * Finds scripts in files and pages and turns their exact bytes into policy hash sources. Tags are
 * matched on a lower-case copy, but bodies are cut from the original text, because a change of
 * case would change the digest. The views of inline scripts point into the caller's HTML, which
 * must outlive them.
 */
#include "script_hashes.hpp"

#include <algorithm>
#include <array>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include "core/text/utf8.hpp"

namespace ruvo::asset_table {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '/'; }

// Whether an opening tag's attributes name "src".
bool has_src(std::string_view attributes) {
    const auto text = core::to_lower_ascii(attributes);
    for (auto at = text.find("src"); at != std::string::npos; at = text.find("src", at + 1)) {
        // A name must start the text or follow a separator, so "data-src" does not count. The
        // slash is a separator too, as in "<script/src=a.js>".
        const bool starts_name = at == 0 || is_space(text[at - 1]);
        const auto after = text.find_first_not_of(" \t\n\r\f", at + 3);
        if (starts_name && after != std::string::npos && text[after] == '=') return true;
    }
    return false;
}

}  // namespace

std::string csp_hash_source(std::string_view bytes) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    // 32 digest bytes make 11 groups of up to three, and 11 * 4 = 44.
    std::array<unsigned char, 45> base64{};  // 44 characters and the terminator
    EVP_EncodeBlock(base64.data(), digest.data(), static_cast<int>(digest.size()));
    return "'sha256-" + std::string(reinterpret_cast<const char*>(base64.data()), 44) + "'";
}

std::vector<std::string> global_script_hashes(std::span<const AssetFile> files) {
    std::vector<const AssetFile*> scripts;
    for (const auto& file : files) {
        if (file.path.ends_with(".js")) scripts.push_back(&file);
    }
    std::ranges::sort(scripts, [](const AssetFile* a, const AssetFile* b) {
        const auto left = core::to_lower_ascii(a->path);
        const auto right = core::to_lower_ascii(b->path);
        // Paths that differ only in case fall back to their exact bytes, so the order does not
        // depend on the input's.
        return left != right ? left < right : a->path < b->path;
    });
    std::vector<std::string> hashes;
    for (const auto* script : scripts) hashes.push_back(csp_hash_source(script->contents));
    return hashes;
}

std::vector<std::string_view> inline_scripts(std::string_view html) {
    std::vector<std::string_view> scripts;
    const auto text = core::to_lower_ascii(html);
    std::size_t pos = 0;
    while ((pos = text.find("<script", pos)) != std::string::npos) {
        const auto name_end = pos + 7;
        const auto tag_end = text.find('>', name_end);
        if (tag_end == std::string::npos) break;
        if (name_end != tag_end && !is_space(text[name_end])) {
            pos = name_end;  // "<scripts>" or similar, not a script element
            continue;
        }
        const auto close = text.find("</script", tag_end);
        // An unclosed script runs to the end of the page. For "<script>a()</script>" tag_end is 7
        // and close is 11, so the body is the 3 bytes from 8.
        const auto body_end = close == std::string::npos ? text.size() : close;
        if (!has_src(html.substr(name_end, tag_end - name_end)) && body_end > tag_end + 1) {
            scripts.push_back(html.substr(tag_end + 1, body_end - tag_end - 1));
        }
        // Going on from the closing tag skips any "<script" inside the body.
        pos = body_end;
    }
    return scripts;
}

}  // namespace ruvo::asset_table
