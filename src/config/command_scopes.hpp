#pragma once
// Command scopes compiled for use, the cache that compiles each once, and the rule of the
// URL-opening command "plugin:opener|open_url".

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/label_pattern.hpp"
#include "config/scope_record.hpp"
#include "core/result.hpp"

namespace ruvo::config {

// Which program a call may name to open a matching URL.
struct AppRule {
    enum class Kind : std::uint8_t { Unset, Any, Never, Named };
    Kind kind = Kind::Unset;
    std::string name;  // for Named

    bool accepts(const std::optional<std::string>& with) const;
};

struct UrlScopeEntry {
    LabelPattern pattern;  // against the whole URL text
    AppRule app;
};

struct UrlScope {
    std::vector<UrlScopeEntry> allow;
    std::vector<UrlScopeEntry> deny;
};

// Reads every entry: {"url": pattern, "app"?: true | false | name}; path entries are read and
// left out, since they never match a URL. Any fault fails the whole scope.
Result<UrlScope> compile_url_scope(const ScopeRecord& record);

// Deny entries of every part first, then the first allow entry that matches.
bool url_scope_admits(std::span<const UrlScope* const> parts, std::string_view url,
                      const std::optional<std::string>& with);

// Compiled scopes by name, each compiled on first use and shared by every later call.
class ScopeCache {
public:
    ScopeCache() : state_(std::make_unique<State>()) {}

    // A failed compile is not kept, so the next call tries again.
    Result<std::shared_ptr<const UrlScope>> url_scope(std::string_view name, const ScopeRecord& record) const;
    bool empty() const;

private:
    struct State {
        std::mutex lock;
        std::map<std::string, std::shared_ptr<const UrlScope>, std::less<>> urls;
    };
    std::unique_ptr<State> state_;
};

struct OpenUrlArgs {
    std::string url;
    std::optional<std::string> with;
};

// "invalid args `url` for command `open_url`: …" when "url" is missing or not a text, or "with"
// is neither absent, null nor a text.
Result<OpenUrlArgs> read_open_url_args(const nlohmann::ordered_json& args);

// "Not allowed to open url {url}[ with {program}]".
std::string open_url_refusal(const OpenUrlArgs& args);

}  // namespace ruvo::config
