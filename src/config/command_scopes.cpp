/*
 * Turns the JSON entries of a scope record into compiled URL patterns with program rules, and
 * decides by them whether a URL may be opened. A caller gets a compiled scope from the cache,
 * reads the call's arguments into OpenUrlArgs, and passes both to url_scope_admits;
 * open_url_refusal words the answer when that says no. Faults travel as error texts in Result,
 * from the single entry up to the cache. The cache's map is the shared state, and its lock guards
 * each access.
 */
#include "config/command_scopes.hpp"

#include <fmt/format.h>

namespace ruvo::config {
namespace {

using Json = nlohmann::ordered_json;

// A missing `app` gives the default rule, kind Unset, which differs from both true (Any) and false
// (Never). Null, numbers, arrays and objects are errors.
Result<AppRule> read_app_rule(const Json& entry) {
    if (!entry.contains("app")) return AppRule{};
    const auto& app = entry.at("app");
    if (app.is_boolean()) return AppRule{app.get<bool>() ? AppRule::Kind::Any : AppRule::Kind::Never, {}};
    if (app.is_string()) return AppRule{AppRule::Kind::Named, app.get<std::string>()};
    return fail(fmt::format("`app` must be a boolean or a text, not {}", app.dump()));
}

// An entry of a URL scope, or nothing for a path entry.
Result<std::optional<UrlScopeEntry>> read_entry(const Json& entry) {
    if (!entry.is_object()) return fail(fmt::format("a scope entry must be an object, not {}", entry.dump()));
    // An entry with both keys counts as a URL entry, and its `path` is then not looked at.
    if (!entry.contains("url")) {
        if (entry.contains("path") && entry.at("path").is_string()) return std::nullopt;
        return fail(fmt::format("a scope entry needs a `url` or a `path`: {}", entry.dump()));
    }
    const auto& url = entry.at("url");
    if (!url.is_string()) return fail(fmt::format("`url` must be a text, not {}", url.dump()));
    auto pattern = LabelPattern::compile(url.get<std::string>());
    if (!pattern) return std::unexpected(pattern.error());
    auto app = read_app_rule(entry);
    if (!app) return std::unexpected(app.error());
    return UrlScopeEntry{std::move(*pattern), std::move(*app)};
}

Result<std::vector<UrlScopeEntry>> read_entries(const std::vector<Json>& values) {
    std::vector<UrlScopeEntry> entries;
    for (const auto& value : values) {
        auto entry = read_entry(value);
        if (!entry) return std::unexpected(entry.error());
        // Two layers are unwrapped here: the outer Result holds an error or a value, and the inner
        // optional is empty for a path entry, which adds nothing to the list.
        if (*entry) entries.push_back(std::move(**entry));
    }
    return entries;
}

bool entry_matches(const UrlScopeEntry& entry, std::string_view url, const std::optional<std::string>& with) {
    return entry.pattern.matches(url) && entry.app.accepts(with);
}

// Returns the bare error rather than a Result, so it converts to whatever Result type the caller
// returns.
std::unexpected<std::string> invalid_arg(std::string_view argument, std::string_view description) {
    return fail(fmt::format("invalid args `{}` for command `open_url`: {}", argument, description));
}

}  // namespace

bool AppRule::accepts(const std::optional<std::string>& with) const {
    switch (kind) {
        // Without an `app` rule an entry fits calls that name no program. A call with `with` needs
        // Any, or Named with exactly the same text; the comparison is case-sensitive.
        case Kind::Unset: return !with;
        case Kind::Any: return true;
        case Kind::Never: return false;
        case Kind::Named: return with && *with == name;
    }
    return false;
}

Result<UrlScope> compile_url_scope(const ScopeRecord& record) {
    auto allow = read_entries(record.allow);
    if (!allow) return fail("error deserializing scope: " + allow.error());
    auto deny = read_entries(record.deny);
    if (!deny) return fail("error deserializing scope: " + deny.error());
    return UrlScope{std::move(*allow), std::move(*deny)};
}

bool url_scope_admits(std::span<const UrlScope* const> parts, std::string_view url,
                      const std::optional<std::string>& with) {
    // All deny lists are read before any allow list, so a deny entry in the last part overrides an
    // allow entry in the first. With no parts, or no matching entry, the answer is false. The
    // pointers are followed unchecked and must not be null.
    for (const UrlScope* part : parts) {
        for (const auto& entry : part->deny) {
            if (entry_matches(entry, url, with)) return false;
        }
    }
    for (const UrlScope* part : parts) {
        for (const auto& entry : part->allow) {
            if (entry_matches(entry, url, with)) return true;
        }
    }
    return false;
}

// The cache is keyed by name alone, and `record` is read only on a miss. A name must therefore
// stand for the same record throughout the cache's life, or later calls get the scope of the first
// one. The returned pointer shares ownership, so it can be used after the lock is released.
Result<std::shared_ptr<const UrlScope>> ScopeCache::url_scope(std::string_view name, const ScopeRecord& record) const {
    // Held while compiling, so concurrent first calls compile once; matching happens after release.
    std::lock_guard guard(state_->lock);
    if (const auto cached = state_->urls.find(name); cached != state_->urls.end()) return cached->second;
    auto compiled = compile_url_scope(record);
    if (!compiled) return std::unexpected(compiled.error());
    auto shared = std::make_shared<const UrlScope>(std::move(*compiled));
    state_->urls.emplace(std::string(name), shared);
    return shared;
}

bool ScopeCache::empty() const {
    std::lock_guard guard(state_->lock);
    return state_->urls.empty();
}

Result<OpenUrlArgs> read_open_url_args(const nlohmann::ordered_json& args) {
    // The object test also keeps the at() calls below from throwing on other JSON types.
    if (!args.is_object() || !args.contains("url")) return invalid_arg("url", "missing field `url`");
    const auto& url = args.at("url");
    if (!url.is_string()) return invalid_arg("url", fmt::format("expected a text, found {}", url.dump()));
    OpenUrlArgs read{url.get<std::string>(), std::nullopt};
    // An explicit null counts as absent, so {"url": "x", "with": null} leaves `with` empty.
    if (args.contains("with") && !args.at("with").is_null()) {
        const auto& with = args.at("with");
        if (!with.is_string()) return invalid_arg("with", fmt::format("expected a text, found {}", with.dump()));
        read.with = with.get<std::string>();
    }
    return read;
}

std::string open_url_refusal(const OpenUrlArgs& args) {
    auto text = "Not allowed to open url " + args.url;
    if (args.with) text += " with " + *args.with;
    return text;
}

}  // namespace ruvo::config
