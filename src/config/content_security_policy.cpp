/*
 * Holds the base Content-Security-Policy and derives from it the header and text of one page.
 * policy_for_page copies the policy, lets extend_directive work on the script and style directives
 * in turn, and renders the result. Nonces go into the page text and the header in the same pass,
 * so the two must be sent together: a header from one call does not fit the page of another. Both
 * forms of DirectiveSources are handled by has_source, add_source and render_policy, and a
 * directive keeps the form it started with.
 */
#include "config/content_security_policy.hpp"

#include <algorithm>
#include <exception>

#include <fmt/format.h>
#include <openssl/rand.h>

namespace ruvo::config {
namespace {

// A bool answers for every directive at once, while a list is searched for the exact name.
bool is_exempt(const PolicyExemptions& exemptions, std::string_view directive) {
    if (const bool* all = std::get_if<bool>(&exemptions)) return *all;
    const auto& names = std::get<std::vector<std::string>>(exemptions);
    return std::ranges::find(names, directive) != names.end();
}

// Whole tokens only: "'self'" is not found inside "'self'x".
bool has_source(const DirectiveSources& sources, std::string_view wanted) {
    if (const auto* list = std::get_if<std::vector<std::string>>(&sources)) {
        return std::ranges::find(*list, wanted) != list->end();
    }
    std::string_view rest = std::get<std::string>(sources);
    while (!rest.empty()) {
        // Without a further space, substr(0, npos) takes the whole rest, so the last token is
        // compared before the loop ends.
        const auto space = rest.find(' ');
        if (rest.substr(0, space) == wanted) return true;
        if (space == std::string_view::npos) break;
        rest.remove_prefix(space + 1);
    }
    return false;
}

void add_source(DirectiveSources& sources, std::string source) {
    if (auto* list = std::get_if<std::vector<std::string>>(&sources)) {
        list->push_back(std::move(source));
        return;
    }
    auto& text = std::get<std::string>(sources);
    text += ' ';
    text += source;
}

// Replaces each placeholder, first to last, by a fresh decimal nonce; returns the nonces in order.
std::vector<std::string> fill_nonces(std::string& page, std::string_view placeholder, const NonceSource& nonce) {
    std::vector<std::string> nonces;
    for (auto pos = page.find(placeholder); pos != std::string::npos; pos = page.find(placeholder, pos)) {
        nonces.push_back(std::to_string(nonce()));
        page.replace(pos, placeholder.size(), nonces.back());
        // The search resumes behind the inserted digits. Each occurrence draws its own nonce, so
        // two placeholders give two nonce sources in the header.
        pos += nonces.back().size();
    }
    return nonces;
}

void extend_directive(ContentSecurityPolicy& policy, std::string_view directive, std::string_view placeholder,
                      CspHashKind kind, std::string& page, std::span<const CspHashEntry> hashes,
                      const NonceSource& nonce) {
    const auto nonces = fill_nonces(page, placeholder, nonce);
    const bool any_hash = std::ranges::any_of(hashes, [&](const CspHashEntry& h) { return h.kind == kind; });
    // With nothing to add, the directive stays as it was, and a missing one stays missing.
    // Creating it would stop the browser from falling back to "default-src".
    if (nonces.empty() && !any_hash) return;
    // An existing directive is kept, and a missing one starts as an empty list, to which "'self'"
    // is then added. With the text "'self'" and one nonce 42, the result is "'self' 'nonce-42'".
    auto& sources = policy.try_emplace(std::string(directive), std::vector<std::string>{}).first->second;
    if (!has_source(sources, "'self'")) add_source(sources, "'self'");
    for (const auto& value : nonces) add_source(sources, fmt::format("'nonce-{}'", value));
    for (const auto& hash : hashes) {
        if (hash.kind == kind) add_source(sources, std::string(hash.text));
    }
}

}  // namespace

ContentSecurityPolicy configured_policy() {
    // Shared by the connect, image and media directives. It has no space at either end, so the
    // texts around it must supply them.
    const std::string transport = "asset: http://asset.localhost https:";
    // "default-src" covers the fetch directives that are not listed. "base-uri" and "form-action"
    // do not fall back to it, which is why they need entries of their own.
    return {
        {"base-uri", "'self'"},
        {"connect-src",
         "'self' ipc: http://ipc.localhost " + transport +
             " wss: ws://localhost:* ws://127.0.0.1:* http://localhost:* http://127.0.0.1:*"},
        {"default-src", "'self' ipc: http://ipc.localhost"},
        {"font-src", "'self' data: https:"},
        {"form-action", "'none'"},
        {"frame-src", "'none'"},
        {"img-src", "'self' " + transport + " data: blob:"},
        // The loopback video proxy streams default videos that are not downloaded yet.
        {"media-src", "'self' " + transport + " data: blob: http://127.0.0.1:*"},
        {"object-src", "'none'"},
        {"script-src", "'self'"},
        {"style-src", "'self' 'unsafe-inline'"},
        {"worker-src", "'self' blob:"},
    };
}

std::string render_policy(const ContentSecurityPolicy& policy) {
    std::string header;
    for (const auto& [name, sources] : policy) {
        // The separator goes before every directive but the first, so the header has no trailing
        // "; ". Two entries give "base-uri 'self'; object-src 'none'".
        if (!header.empty()) header += "; ";
        header += name;
        header += ' ';
        if (const auto* list = std::get_if<std::vector<std::string>>(&sources)) {
            header += fmt::format("{}", fmt::join(*list, " "));
        } else {
            header += std::get<std::string>(sources);
        }
    }
    return header;
}

std::uint64_t secure_nonce() {
    std::uint64_t value = 0;
    // The generator failing means the process cannot make secrets at all.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1) std::terminate();
    return value;
}

PagePolicy policy_for_page(const ContentSecurityPolicy& policy, const PolicyExemptions& exemptions,
                           std::string page_text, std::span<const CspHashEntry> hashes, const NonceSource& nonce) {
    // The caller's policy stays unchanged, so nonces of one page cannot pile up in the next.
    ContentSecurityPolicy extended = policy;
    // An exempt directive also leaves its placeholders in the page text as they are.
    if (!is_exempt(exemptions, "script-src")) {
        extend_directive(extended, "script-src", script_nonce_placeholder, CspHashKind::Script, page_text, hashes,
                         nonce);
    }
    // Browsers ignore 'unsafe-inline' in a directive that has a nonce or hash source. Extending
    // "style-src" therefore narrows it, and exempting it keeps inline styles allowed.
    if (!is_exempt(exemptions, "style-src")) {
        extend_directive(extended, "style-src", style_nonce_placeholder, CspHashKind::Style, page_text, hashes,
                         nonce);
    }
    return {std::move(page_text), render_policy(extended)};
}

}  // namespace ruvo::config
