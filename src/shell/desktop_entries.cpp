/*
 * Writes the desktop entry that handles a set of link schemes and makes it their default. The
 * entry is written first; then the user's mimeapps.list is read, edited in memory one scheme at a
 * time and written once. Both writes pass through a helper that skips a file whose contents
 * already match. The functions at the end find the folders and the executable that a registration
 * needs.
 */
#include "shell/desktop_entries.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/text/utf8.hpp"
#include "platform/known_folders.hpp"

namespace ruvo::shell {
namespace {

namespace fs = std::filesystem;

// A missing file reads as empty text, which lets set_ini_value() build a new list from nothing.
// Binary mode keeps the bytes exact for the comparison in write_text().
std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Registered at every start: a file that already says it is left alone, so neither the user's
// mimeapps.list nor the disk sees a write (and a flush) each time.
Result<void> write_text(const fs::path& file, std::string_view text) {
    std::error_code error;
    if (fs::is_regular_file(file, error) && read_text(file) == text) return {};
    // Folders that already exist are no error, and the call resets what the check above left in
    // `error`.
    fs::create_directories(file.parent_path(), error);
    if (error) return fail(fmt::format("{} (os error {})", error.message(), error.value()));
    return core::write_file_atomic(file, text);
}

std::string exec_line(const fs::path& executable, const std::vector<std::string>& args, std::string_view tail) {
    std::string line = quote_exec_argument(executable.string());
    for (const auto& arg : args) line += " " + quote_exec_argument(arg);
    // The tail stays unquoted, because a field code such as %u is not expanded inside quotes.
    if (!tail.empty()) line += " " + std::string(tail);
    return line;
}

}  // namespace

std::string quote_exec_argument(std::string_view argument) {
    // Inside the quotes `"`, backquote, `$` and `\` take a backslash; `%` doubles as a field
    // code escape; then the whole value's own escaping doubles every backslash.
    std::string quoted = "\"";
    // First pass, for the argument itself: a$b becomes "a\$b", and 100% becomes "100%%".
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    // Second pass, for the value as a whole: "a\$b" becomes "a\\$b". A single backslash in the
    // argument therefore ends up as four.
    for (const char c : quoted) {
        if (c == '\\') value += '\\';
        value += c;
    }
    return value;
}

std::string link_entry_name(std::string_view identifier) { return core::to_lower_ascii(identifier) + "-links.desktop"; }

std::string set_ini_value(std::string_view text, std::string_view section, std::string_view key, std::string_view value) {
    std::vector<std::string> lines;
    std::istringstream in{std::string(text)};
    // getline() drops the line ends, and a final newline yields no extra empty line, so repeated
    // edits do not make the text grow.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const auto header = fmt::format("[{}]", section);
    const auto entry = fmt::format("{}={}", key, value);
    auto at = std::ranges::find(lines, header);
    if (at == lines.end()) {
        // A blank line sets the new section off, unless the text is empty or already ends with
        // one.
        if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
        lines.push_back(header);
        lines.push_back(entry);
    } else {
        // The section runs to the next line that starts with '[' or to the end of the text; the
        // same key in another section is not touched.
        auto end = std::find_if(at + 1, lines.end(), [](const std::string& line) { return line.starts_with('['); });
        auto existing = std::find_if(at + 1, end, [&](const std::string& line) {
            const auto equals = line.find('=');
            // The whole text before the first '=' has to equal the key, so a longer key or a
            // commented-out line does not match.
            return equals != std::string::npos && std::string_view(line).substr(0, equals) == key;
        });
        if (existing != end) {
            *existing = entry;
        } else {
            // After the section's last line that is not blank.
            while (end != at + 1 && (end - 1)->empty()) --end;
            // With "[A]", "x=1", "", "[B]", a new key for A lands right after "x=1", and the blank
            // line stays in front of "[B]".
            lines.insert(end, entry);
        }
    }
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

Result<void> register_link_schemes(const LinkRegistration& registration) {
    const auto name = link_entry_name(registration.identifier);
    std::string mime_types;
    // Each type ends in a semicolon, the last one too: the scheme "ruvo" gives
    // "x-scheme-handler/ruvo;".
    for (const auto& scheme : registration.schemes) mime_types += "x-scheme-handler/" + core::to_lower_ascii(scheme) + ";";
    const auto entry = fmt::format(
        "[Desktop Entry]\nType=Application\nName={0}\nComment=URL:{0} protocol\nExec={1}\nIcon={2}\n"
        "NoDisplay=true\nTerminal=false\nMimeType={3}\n",
        registration.identifier, exec_line(registration.executable, {}, "%u"), core::to_lower_ascii(registration.identifier), mime_types);
    // If the entry cannot be written, the list is left alone and does not name a handler that is
    // not there.
    if (auto written = write_text(registration.data_home / "applications" / name, entry); !written) return written;
    const auto list_file = registration.config_home / "mimeapps.list";
    auto list = read_text(list_file);
    for (const auto& scheme : registration.schemes) {
        list = set_ini_value(list, "Default Applications", "x-scheme-handler/" + core::to_lower_ascii(scheme), name);
    }
    return write_text(list_file, list);
}

Result<fs::path> xdg_data_home() {
    // A relative XDG_DATA_HOME is ignored, as the XDG rules ask, and the default under the home
    // folder is used.
    if (auto set = platform::env_folder("XDG_DATA_HOME"); set && set->is_absolute()) return *set;
    if (auto home = platform::home_dir()) return *home / ".local" / "share";
    return fail("no home folder");
}

Result<fs::path> xdg_config_home() {
    if (auto folder = platform::config_dir()) return *folder;
    return fail("no home folder");
}

Result<fs::path> current_executable() {
    std::error_code error;
    // The link is resolved here because "/proc/self/exe" names whichever process opens it; written
    // into an Exec line, it would not lead back to this program.
    auto path = fs::read_symlink("/proc/self/exe", error);
    if (error) return fail(fmt::format("{} (os error {})", error.message(), error.value()));
    return path;
}

}  // namespace ruvo::shell
