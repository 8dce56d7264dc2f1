#pragma once
// The front-end pages' Content-Security-Policy and its per-page extension with nonces and the
// asset table's hash sources.

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/csp_hash.hpp"

namespace ruvo::config {

// Sources as one space-separated text, or one element per source.
using DirectiveSources = std::variant<std::string, std::vector<std::string>>;
// Directive name to sources. Any directive order is a valid header; a sorted map keeps it stable.
using ContentSecurityPolicy = std::map<std::string, DirectiveSources, std::less<>>;

// true: no directive is extended; a list: those directives are not.
using PolicyExemptions = std::variant<bool, std::vector<std::string>>;

// The twelve directives of the launcher's pages.
ContentSecurityPolicy configured_policy();

// "name sources; name sources", one space inside a directive.
std::string render_policy(const ContentSecurityPolicy& policy);

// Tokens a page may carry where a fresh nonce belongs. The embedded pages carry neither.
inline constexpr std::string_view script_nonce_placeholder = "__RUVO_CSP_SCRIPT_NONCE__";
inline constexpr std::string_view style_nonce_placeholder = "__RUVO_CSP_STYLE_NONCE__";

using NonceSource = std::function<std::uint64_t()>;
// 64 bits from the operating system's secure random generator.
std::uint64_t secure_nonce();

struct PagePolicy {
    std::string page_text;  // placeholders replaced by nonces
    std::string header;     // the "Content-Security-Policy" value
};

// Extends a copy of `policy` for one page: "script-src" and "style-src" (unless exempt) gain
// "'self'" when missing, a nonce source per placeholder, then the page's hashes of their kind.
PagePolicy policy_for_page(const ContentSecurityPolicy& policy, const PolicyExemptions& exemptions,
                           std::string page_text, std::span<const CspHashEntry> hashes,
                           const NonceSource& nonce = secure_nonce);

}  // namespace ruvo::config
