#include "mods/basics/ruvoui_lines.hpp"

#include <array>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/text/utf8.hpp"

namespace ruvo::mods {
namespace ruvoui_lines_detail {

// Indexed by names_trouble, which compares each with the lines' letter it begins with.
constexpr std::array<std::string_view, 8> trouble_words = {"error",  "warn",    "fatal",   "exception",
                                                           "failed", "failure", "timeout", "denied"};

constexpr char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `word` (lower case) starts at `at`, ignoring ASCII case.
bool word_at(std::string_view line, std::size_t at, std::string_view word) {
    if (line.size() - at < word.size()) return false;
    for (std::size_t i = 1; i < word.size(); ++i) {
        if (lower_ascii(line[at + i]) != word[i]) return false;
    }
    return true;
}

// Whether one of the words starts at `at`, ignoring ASCII case: only the words that begin with
// the letter at hand are compared.
bool trouble_word_at(std::string_view line, std::size_t at) {
    switch (lower_ascii(line[at])) {
    case 'e': return word_at(line, at, trouble_words[0]) || word_at(line, at, trouble_words[3]);
    case 'w': return word_at(line, at, trouble_words[1]);
    case 'f':
        return word_at(line, at, trouble_words[2]) || word_at(line, at, trouble_words[4]) ||
               word_at(line, at, trouble_words[5]);
    case 't': return word_at(line, at, trouble_words[6]);
    case 'd': return word_at(line, at, trouble_words[7]);
    default: return false;
    }
}

#if defined(__SSE2__)
// A bit per position of data[0, 16) where the first three letters of a word stand, any ASCII
// case ("err", "war", "fat", "exc", "fai", "tim", "den"): setting 0x20 folds exactly the upper
// case of a letter onto its lower case.
unsigned trouble_starts(const char* data) {
    const __m128i fold = _mm_set1_epi8(0x20);
    const __m128i first = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)), fold);
    const __m128i second = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 1)), fold);
    const __m128i third = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 2)), fold);
    const auto starts = [&](char a, char b, char c) {
        return _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(first, _mm_set1_epi8(a)), _mm_cmpeq_epi8(second, _mm_set1_epi8(b))),
                             _mm_cmpeq_epi8(third, _mm_set1_epi8(c)));
    };
    const __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(starts('e', 'r', 'r'), starts('w', 'a', 'r')),
                     _mm_or_si128(starts('f', 'a', 't'), starts('e', 'x', 'c'))),
        _mm_or_si128(_mm_or_si128(starts('f', 'a', 'i'), starts('t', 'i', 'm')), starts('d', 'e', 'n')));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
}
#endif

// One pass over the line, ignoring ASCII case, with no copy of it. Sixteen places at a time are
// sifted by the words' first three letters; only those places are compared whole.
bool names_trouble(std::string_view line) {
    std::size_t at = 0;
#if defined(__SSE2__)
    for (; at + 18 <= line.size(); at += 16) {
        for (unsigned mask = trouble_starts(line.data() + at); mask != 0; mask &= mask - 1) {
            if (trouble_word_at(line, at + static_cast<std::size_t>(__builtin_ctz(mask)))) return true;
        }
    }
#endif
    for (; at < line.size(); ++at) {
        if (trouble_word_at(line, at)) return true;
    }
    return false;
}

constexpr bool is_ascii_white_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// White space trimmed at both ends; the ASCII kind in place, the rest of Unicode's only where
// an end is not ASCII, so the common line is never decoded whole.
std::string_view trim_line(std::string_view text) {
    while (!text.empty() && is_ascii_white_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_ascii_white_space(text.back())) text.remove_suffix(1);
    const bool ascii_ends = text.empty() || (static_cast<unsigned char>(text.front()) < 0x80U &&
                                             static_cast<unsigned char>(text.back()) < 0x80U);
    return ascii_ends ? text : core::trim_white_space(text);
}

// The text after the first `marker`, trimmed; the caller has made sure the marker is there.
std::string_view rest_after(std::string_view line, std::size_t marker_at, std::size_t marker_size) {
    return trim_line(line.substr(marker_at + marker_size));
}

// The shape of a routine line, before the trouble words are looked for. Both markers begin with
// the one found at `first`, so neither can stand before it.
bool has_routine_shape(std::string_view line, std::size_t first) {
    constexpr std::string_view ipc_marker = "[RuvoUI-IPC]";
    if (const auto at = line.find(ipc_marker, first); at != std::string_view::npos) {
        const std::string_view rest = rest_after(line, at, ipc_marker.size());
        if (rest.starts_with("friends OK friends=")) return true;
        return rest.starts_with("GET http://127.0.0.1:") && rest.ends_with("/friends");
    }
    constexpr std::string_view sync_marker = "[RuvoUI]";
    if (const auto at = line.find(sync_marker, first); at != std::string_view::npos) {
        return rest_after(line, at, sync_marker.size()).starts_with("Friends sync OK. Friends=");
    }
    return false;
}

// The first "[RuvoUI" of the line. Nearly every line the game prints has none, so this is the
// cost of an ordinary line: one sixteen-byte sweep for "[Ru" instead of a search that stops at
// every "[" of the time stamp and thread name.
std::size_t find_marker(std::string_view line) {
    constexpr std::string_view marker = "[RuvoUI";
    std::size_t at = 0;
#if defined(__SSE2__)
    const __m128i bracket = _mm_set1_epi8('[');
    const __m128i capital_r = _mm_set1_epi8('R');
    const __m128i small_u = _mm_set1_epi8('u');
    for (; at + 18 <= line.size(); at += 16) {
        const char* data = line.data() + at;
        const __m128i hits = _mm_and_si128(
            _mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)), bracket),
                          _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 1)), capital_r)),
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 2)), small_u));
        for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0; mask &= mask - 1) {
            const std::size_t start = at + static_cast<std::size_t>(__builtin_ctz(mask));
            if (line.substr(start, marker.size()) == marker) return start;
        }
    }
#endif
    return line.find(marker, at);
}

}  // namespace ruvoui_lines_detail

bool is_routine_ruvoui_line(std::string_view line) {
    using namespace ruvoui_lines_detail;
    // The plain marker test first: an ordinary game line costs no copy.
    const std::size_t first = find_marker(line);
    if (first == std::string_view::npos) return false;
    // A line of any other shape is not routine whatever it says, so the words are looked for
    // only in lines of the routine shape.
    return has_routine_shape(line, first) && !names_trouble(line);
}

}  // namespace ruvo::mods
