#include "crash/scrub.hpp"

#include <array>
#include <optional>

#include "core/text/utf8.hpp"
#include "platform/known_folders.hpp"

namespace ruvo::crash {
namespace scrub_detail {

constexpr std::string_view redacted = "<redacted>";
constexpr std::string_view user = "<user>";
constexpr std::size_t min_token_length = 41;

bool is_token_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

bool ends_name(char c) { return c == '"' || c == '\'' || c == '/' || c == '\\' || c == ';'; }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != lower[i]) return false;
    }
    return true;
}

std::size_t name_end(std::string_view line, std::size_t start) {
    std::size_t end = start;
    while (end < line.size() && !ends_name(line[end])) ++end;
    return end;
}

bool is_shared_folder_name(std::string_view name) {
    return name.empty() || equals_ignoring_case(name, "public") || equals_ignoring_case(name, "default");
}

std::string without_tokens(std::string_view line) {
    if (line.find("eyJ") == std::string_view::npos) return std::string(line);
    std::string out;
    out.reserve(line.size());
    std::size_t pos = 0;
    while (true) {
        const auto start = line.find("eyJ", pos);
        if (start == std::string_view::npos) break;
        std::size_t end = start + 3;
        std::size_t dots = 0;
        while (end < line.size() && is_token_char(line[end])) dots += line[end++] == '.';
        out.append(line.substr(pos, start - pos));
        const auto run = line.substr(start, end - start);
        if (run.size() >= min_token_length && dots >= 2) {
            out.append(redacted);
        } else {
            out.append(run);
        }
        pos = end;
    }
    out.append(line.substr(pos));
    return out;
}

// The next ":\users\" or ":/users/" (any letter case) at or after `from`; the position just
// after it, or nothing.
std::optional<std::size_t> next_windows_profile(std::string_view line, std::size_t from) {
    for (auto colon = line.find(':', from); colon != std::string_view::npos; colon = line.find(':', colon + 1)) {
        const auto rest = line.substr(colon + 1);
        if (rest.size() < 7) return std::nullopt;
        const char slash = rest[0];
        if ((slash == '\\' || slash == '/') && rest[6] == slash && equals_ignoring_case(rest.substr(1, 5), "users")) {
            return colon + 8;
        }
    }
    return std::nullopt;
}

// The position just after the next `prefix` (exact bytes), or nothing.
std::optional<std::size_t> next_exact(std::string_view line, std::size_t from, std::string_view prefix) {
    const auto at = line.find(prefix, from);
    if (at == std::string_view::npos) return std::nullopt;
    return at + prefix.size();
}

// Replaces the user names that follow each match of `next_profile` by "<user>".
template <class NextProfile>
void without_user_names(std::string& text, NextProfile next_profile) {
    const std::string_view line = text;
    std::string out;
    std::size_t copied = 0;
    std::size_t search = 0;
    while (auto start = next_profile(line, search)) {
        const auto end = name_end(line, *start);
        search = end;
        if (is_shared_folder_name(line.substr(*start, end - *start))) continue;
        out.append(line.substr(copied, *start - copied));
        out.append(user);
        copied = end;
    }
    if (copied == 0) return;
    out.append(line.substr(copied));
    text = std::move(out);
}

// The home folder split into the part to keep and the name to hide, when it is worth a rule of
// its own ("/home/alice" is covered by the fixed rule already).
struct HomeRule {
    std::string parent;  // with its trailing slash
    std::string name;
    std::string whole;
};

std::optional<HomeRule> home_rule(std::string_view home) {
    while (home.size() > 1 && home.back() == '/') home.remove_suffix(1);
    const auto slash = home.rfind('/');
    if (slash == std::string_view::npos || slash + 1 >= home.size()) return std::nullopt;
    HomeRule rule{std::string(home.substr(0, slash + 1)), std::string(home.substr(slash + 1)), std::string(home)};
    if (rule.parent == "/home/" || is_shared_folder_name(rule.name)) return std::nullopt;
    return rule;
}

void without_home_name(std::string& text, const HomeRule& rule) {
    const std::string_view line = text;
    const std::string& whole = rule.whole;
    std::string out;
    std::size_t copied = 0;
    for (auto at = line.find(whole); at != std::string_view::npos; at = line.find(whole, at + whole.size())) {
        const auto end = at + whole.size();
        if (end < line.size() && !ends_name(line[end])) continue;  // a longer name that merely starts alike
        out.append(line.substr(copied, at + rule.parent.size() - copied));
        out.append(user);
        copied = end;
    }
    if (copied == 0) return;
    out.append(line.substr(copied));
    text = std::move(out);
}

// Most lines hold nothing to scrub; they are copied without a pass.
bool may_need_scrubbing(std::string_view line, const std::optional<HomeRule>& home) {
    return line.find("eyJ") != std::string_view::npos || line.find("/home/") != std::string_view::npos ||
           next_windows_profile(line, 0) || (home && line.find(home->whole) != std::string_view::npos);
}

std::string scrub_line(std::string_view line, const std::optional<HomeRule>& home) {
    std::string out = without_tokens(line);
    without_user_names(out, next_windows_profile);
    if (home) without_home_name(out, *home);
    without_user_names(out, [](std::string_view text, std::size_t from) { return next_exact(text, from, "/home/"); });
    return out;
}

// The log prefix before the first "] " is kept, scrubbed like any other text: it can hold a token
// or a profile path too.
std::string redacted_token_line(std::string_view line, const std::optional<HomeRule>& home) {
    const auto prefix_end = line.find("] ");
    std::string out =
        prefix_end == std::string_view::npos ? std::string() : scrub_line(line.substr(0, prefix_end + 2), home);
    out.append(redacted);
    return out;
}

std::string scrub(std::string_view text, const std::optional<HomeRule>& home) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    bool token_line_next = false;
    std::size_t start = 0;
    while (true) {
        const auto feed = text.find('\n', start);
        const auto line = text.substr(start, feed == std::string_view::npos ? std::string_view::npos : feed - start);
        if (token_line_next) {
            out.append(redacted_token_line(line, home));
            token_line_next = false;
        } else {
            // The white-space trim decodes UTF-8, so only lines that hold the word pay for it.
            token_line_next = line.find("--accessToken") != std::string_view::npos &&
                              core::trim_white_space(line).ends_with("--accessToken");
            if (may_need_scrubbing(line, home)) {
                out.append(scrub_line(line, home));
            } else {
                out.append(line);
            }
        }
        if (feed == std::string_view::npos) break;
        out.push_back('\n');
        start = feed + 1;
    }
    return out;
}

void scrub_tree(nlohmann::json& value, const std::optional<HomeRule>& home) {
    if (value.is_string()) {
        auto& text = value.get_ref<std::string&>();
        text = scrub(text, home);
    } else if (value.is_array() || value.is_object()) {
        for (auto& member : value) scrub_tree(member, home);
    }
}

std::optional<HomeRule> current_home_rule() {
    const auto home = platform::home_dir();
    if (!home) return std::nullopt;
    return home_rule(core::decode_utf8_lossy(home->string()));
}

}  // namespace scrub_detail

std::string scrub_text(std::string_view text, std::string_view home_folder) {
    return scrub_detail::scrub(text, scrub_detail::home_rule(home_folder));
}

std::string scrub_text(std::string_view text) { return scrub_detail::scrub(text, scrub_detail::current_home_rule()); }

void scrub_json_value(nlohmann::json& value) { scrub_detail::scrub_tree(value, scrub_detail::current_home_rule()); }

}  // namespace ruvo::crash
