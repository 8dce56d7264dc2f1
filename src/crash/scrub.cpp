#include "crash/scrub.hpp"

#include <array>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <functional>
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

bool is_marked(char c) { return c == '\n' || c == 'J' || c == '/' || c == ':' || c == '-'; }

// A bit per byte of data[at, at + 16) that ends a line or can take part in a rule ("J" of
// "eyJ", "/" of "/home/" and of the home folder, ":" of a Windows profile, "-" of
// "--accessToken"). Sixteen bytes at a time: most of a log holds none of them.
unsigned marked_bytes(const char* data) {
#if defined(__SSE2__)
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    const __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(block, _mm_set1_epi8('J'))),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('/')), _mm_cmpeq_epi8(block, _mm_set1_epi8(':'))),
                     _mm_cmpeq_epi8(block, _mm_set1_epi8('-'))));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
#else
    unsigned mask = 0;
    for (unsigned i = 0; i < 16; ++i) mask |= is_marked(data[i]) ? 1u << i : 0u;
    return mask;
#endif
}

bool is_windows_profile_at(std::string_view text, std::size_t colon) {
    const auto rest = text.substr(colon + 1, 7);
    if (rest.size() < 7) return false;
    const char slash = rest[0];
    return (slash == '\\' || slash == '/') && rest[6] == slash && equals_ignoring_case(rest.substr(1, 5), "users");
}

// Whether a rule that changes the line starts at `at`, a marked byte other than a line feed.
bool rule_starts_at(std::string_view text, std::size_t at, const std::optional<HomeRule>& home) {
    switch (text[at]) {
    case 'J':
        return at >= 2 && text[at - 1] == 'y' && text[at - 2] == 'e';
    case '/':
        return text.substr(at, 6) == "/home/" || (home && text.substr(at, home->whole.size()) == home->whole);
    case ':':
        return is_windows_profile_at(text, at);
    default:
        return false;
    }
}

// Whether the line, trailing white space aside, ends with "--accessToken". Only the text after
// the word's last place is decoded, not the whole line.
bool ends_with_access_token_flag(std::string_view line) {
    constexpr std::string_view flag = "--accessToken";
    const auto at = line.rfind(flag);
    return at != std::string_view::npos && core::trim_white_space(line.substr(at + flag.size())).empty();
}

// One line as the marked-byte walk found it.
struct ScannedLine {
    std::string_view text;
    bool has_rule = false;          // a rule may change it
    bool may_end_with_flag = false;  // it holds "--accessToken"
    bool last = false;               // no line feed follows
};

// What a marked byte at `at` tells about its line; true at the line's end.
bool note_marked_byte(std::string_view text, std::size_t at, const std::optional<HomeRule>& home,
                      ScannedLine& line) {
    const char c = text[at];
    if (c == '\n') return true;
    if (c == '-') {
        line.may_end_with_flag = line.may_end_with_flag || text.substr(at, 13) == "--accessToken";
    } else if (!line.has_rule && rule_starts_at(text, at, home)) {
        line.has_rule = true;
    }
    return false;
}

// The line starting at `start`, found by looking only at its marked bytes.
ScannedLine scan_line(std::string_view text, std::size_t start, const std::optional<HomeRule>& home) {
    ScannedLine line;
    const char* const data = text.data();
    std::size_t end = std::string_view::npos;
    std::size_t i = start;
    for (; end == std::string_view::npos && i + 16 <= text.size(); i += 16) {
        for (unsigned mask = marked_bytes(data + i); mask != 0; mask &= mask - 1) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
            if (note_marked_byte(text, at, home, line)) {
                end = at;
                break;
            }
        }
    }
    for (; end == std::string_view::npos && i < text.size(); ++i) {
        if (is_marked(data[i]) && note_marked_byte(text, i, home, line)) end = i;
    }
    line.last = end == std::string_view::npos;
    line.text = text.substr(start, line.last ? std::string_view::npos : end - start);
    return line;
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

// Lines go to `out` (a string, or a buffer that hands full chunks on) as they are scrubbed.
template <class Out>
void scrub_into(std::string_view text, const std::optional<HomeRule>& home, Out& out) {
    // A home folder outside "/..." has no marked byte to start from; its lines all go through
    // the rules.
    const bool home_unmarked = home && !home->whole.starts_with('/');
    bool token_line_next = false;
    std::size_t start = 0;
    while (true) {
        ScannedLine line = scan_line(text, start, home);
        if (home_unmarked && line.text.find(home->whole) != std::string_view::npos) line.has_rule = true;
        if (token_line_next) {
            out.append(redacted_token_line(line.text, home));
            token_line_next = false;
        } else {
            token_line_next = line.may_end_with_flag && ends_with_access_token_flag(line.text);
            out.append(line.has_rule ? std::string_view(scrub_line(line.text, home)) : line.text);
        }
        if (line.last) break;
        out.push_back('\n');
        start += line.text.size() + 1;
    }
}

std::string scrub(std::string_view text, const std::optional<HomeRule>& home) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    scrub_into(text, home, out);
    return out;
}

// Collects output into one reused buffer and hands it on whenever it fills, so a large text is
// never held twice.
class ChunkedOutput {
public:
    explicit ChunkedOutput(const std::function<void(std::string_view)>& write) : write_(write) {
        buffer_.reserve(chunk_size);
    }
    ChunkedOutput(const ChunkedOutput&) = delete;
    ChunkedOutput& operator=(const ChunkedOutput&) = delete;
    ~ChunkedOutput() = default;

    void append(std::string_view piece) {
        if (buffer_.size() + piece.size() > chunk_size) flush();
        if (piece.size() >= chunk_size) {
            write_(piece);
        } else {
            buffer_.append(piece);
        }
    }
    void push_back(char c) {
        if (buffer_.size() == chunk_size) flush();
        buffer_.push_back(c);
    }
    void flush() {
        if (!buffer_.empty()) write_(buffer_);
        buffer_.clear();
    }

private:
    static constexpr std::size_t chunk_size = 64 * 1024;
    const std::function<void(std::string_view)>& write_;
    std::string buffer_;
};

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

void scrub_text_streamed(std::string_view text, const std::function<void(std::string_view)>& write) {
    scrub_detail::ChunkedOutput out(write);
    scrub_detail::scrub_into(text, scrub_detail::current_home_rule(), out);
    out.flush();
}

void scrub_json_value(nlohmann::json& value) { scrub_detail::scrub_tree(value, scrub_detail::current_home_rule()); }

}  // namespace ruvo::crash
