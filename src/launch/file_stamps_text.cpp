/*
 * Turns the stamps and natives records into lines of text and back. Writing puts the version line
 * first, then the stamped files, then each natives folder followed by its jars and files. Reading
 * takes one pass and cuts fields off the front of each line; a folder line opens the record that
 * the following j and t lines are added to, so their order matters. The first malformed line ends
 * the reading with false, and FileStamps::load then discards everything.
 */
#include "launch/file_stamps_text.hpp"

#include <charconv>

#include <fmt/format.h>

namespace ruvo::launch {

namespace file_stamps_text_detail {

bool is_sha1(std::string_view text) {
    if (text.size() != 40) return false;
    for (const char c : text) {
        // Capitals are refused, which holds stored digests to one lower-case form.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

bool keepable(std::string_view path) { return !path.empty() && path.find('\n') == std::string_view::npos; }

// Reads the next space-ended field of `line` and moves past it.
std::string_view next_field(std::string_view& line) {
    // A field counts only when a space follows it. Without one the result is empty and the line is
    // used up, which the callers treat as malformed.
    const auto space = line.find(' ');
    if (space == std::string_view::npos) {
        line = {};
        return {};
    }
    const auto field = line.substr(0, space);
    line.remove_prefix(space + 1);
    return field;
}

template <class Number>
bool read_number(std::string_view& line, Number& out) {
    const auto field = next_field(line);
    if (field.empty()) return false;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), out);
    // The whole field must be a number that fits: "12x" stops at the x and is refused, as is a
    // value too large for the type.
    return error == std::errc{} && end == field.data() + field.size();
}

bool read_stat(std::string_view& line, FileStat& stat) {
    return read_number(line, stat.device) && read_number(line, stat.inode) && read_number(line, stat.size) &&
           read_number(line, stat.modified_ns) && read_number(line, stat.changed_ns);
}

// "<sha1> <path>": the rest of a line.
bool read_digest_and_path(std::string_view line, std::pair<std::string, std::string>& out) {
    const auto sha1 = next_field(line);
    // Only the space after the digest is taken away, so a path that itself contains spaces comes
    // through whole.
    if (!is_sha1(sha1) || line.empty()) return false;
    out = {std::string(line), std::string(sha1)};
    return true;
}

}  // namespace file_stamps_text_detail

std::string FileStampsText::format(const FileStamps& stamps) {
    namespace detail = file_stamps_text_detail;
    std::string text(version_line);
    text += '\n';
    for (const auto& [path, stamp] : stamps.stamps_) {
        // A path left out here is merely unknown after the next load, and its file is hashed
        // again.
        if (!detail::keepable(path)) continue;
        const auto& s = stamp.stat;
        text += fmt::format("f {} {} {} {} {} {} {}\n", s.device, s.inode, s.size, s.modified_ns, s.changed_ns,
                            stamp.sha1, path);
    }
    for (const auto& [folder, record] : stamps.natives_) {
        if (!detail::keepable(folder)) continue;
        text += fmt::format("n {}\n", folder);
        for (const auto& [jar, sha1] : record.jars) {
            if (detail::keepable(jar)) text += fmt::format("j {} {}\n", sha1, jar);
        }
        for (const auto& [file, sha1] : record.files) {
            if (detail::keepable(file)) text += fmt::format("t {} {}\n", sha1, file);
        }
    }
    return text;
}

bool FileStampsText::parse(std::string_view text, FileStamps& into) {
    namespace detail = file_stamps_text_detail;
    // The line break must follow directly, or a version line ending in 10 would pass for one
    // ending in 1.
    if (!text.starts_with(version_line) || !text.substr(version_line.size()).starts_with('\n')) return false;
    text.remove_prefix(version_line.size() + 1);
    NativesRecord* natives = nullptr;
    while (!text.empty()) {
        const auto end = text.find('\n');
        if (end == std::string_view::npos) return false;  // a cut-off last line
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        const auto kind = detail::next_field(line);
        std::pair<std::string, std::string> entry;
        if (kind == "f") {
            FileStamps::Stamp stamp;
            if (!detail::read_stat(line, stamp.stat) || !detail::read_digest_and_path(line, entry)) return false;
            stamp.sha1 = std::move(entry.second);
            // If a path occurs twice, the later line wins.
            into.stamps_[std::move(entry.first)] = std::move(stamp);
        } else if (kind == "n" && !line.empty()) {
            // The pointer survives the adding of further folders because map nodes stay in place.
            // A folder named twice continues its earlier record.
            natives = &into.natives_[std::string(line)];
        } else if ((kind == "j" || kind == "t") && natives && detail::read_digest_and_path(line, entry)) {
            (kind == "j" ? natives->jars : natives->files).push_back(std::move(entry));
        } else {
            // Blank lines, unknown kinds, and j or t lines before the first n line end up here.
            return false;
        }
    }
    return true;
}

}  // namespace ruvo::launch
