/*
 * Prepares what processors need and checks what they made. Data values from the profile are
 * resolved first, some by extracting an installer entry into the work folder; the results serve as
 * variables that argument and output templates refer to by name. The same template resolver serves
 * command arguments and output checks, so both see the same paths. Files are written through a
 * temporary neighbour that is renamed into place.
 */
#include "loaders/install_processors.hpp"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/paths.hpp"
#include "core/text/utf8.hpp"
#include "loaders/basics/maven_path.hpp"
#include "loaders/installer_entry.hpp"
#include "versions/files/download_sha1.hpp"

namespace ruvo::loaders {

namespace install_processors_detail {

bool is_bracketed(std::string_view text) { return text.size() >= 2 && text.front() == '[' && text.back() == ']'; }

// Expects text that is_bracketed accepted, since it cuts one character from each end without
// looking. The file itself need not exist.
Result<std::string> library_path_of(std::string_view bracketed, const std::filesystem::path& libraries) {
    const auto path = maven_path(bracketed.substr(1, bracketed.size() - 2));
    if (!path) return fail(fmt::format("Invalid artifact {}", bracketed));
    return path_text(libraries / *path);
}

Result<std::string> extract_installer_file(std::string_view value, const core::zip::Archive& installer,
                                           const std::filesystem::path& work_folder) {
    const auto bytes = read_installer_entry(installer, value);
    if (!bytes) return fail(fmt::format("Installer is missing {}", value));
    // The value begins with "/", which would make it absolute, so the slashes go before the join:
    // "/data/x.bin" lands at data/x.bin in the work folder.
    std::string_view relative = value;
    while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
    const auto target = core::join_safe_relative_path(work_folder, relative);
    if (!target) return fail(fmt::format("Installer data path is not allowed: {}", value));
    if (auto written = write_file_replacing(*target, *bytes); !written) return fail(std::move(written.error()));
    return path_text(*target);
}

// Takes off every quote at both ends, where resolve_data_value takes exactly one pair.
std::string_view without_outer_quotes(std::string_view text) {
    while (!text.empty() && text.front() == '\'') text.remove_prefix(1);
    while (!text.empty() && text.back() == '\'') text.remove_suffix(1);
    return text;
}

Result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            // A signal interrupted the call before anything was written, so the same bytes are
            // tried again.
            if (errno == EINTR) continue;
            return os_error();
        }
        // write may take only part: if 4 of 10 bytes went out, the next round offers the remaining
        // 6.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace install_processors_detail

std::string path_text(const std::filesystem::path& path) { return core::decode_utf8_lossy(path.native()); }

std::vector<Processor> client_processors(const std::vector<Processor>& processors) {
    std::vector<Processor> client;
    for (const auto& processor : processors) {
        // No sides list means every side, but a list that is present and empty names no client and
        // leaves the processor out. The profile's order is kept.
        if (!processor.sides || std::ranges::find(*processor.sides, "client") != processor.sides->end()) {
            client.push_back(processor);
        }
    }
    return client;
}

Result<std::string> resolve_data_value(std::string_view value, const std::filesystem::path& libraries,
                                       const core::zip::Archive& installer,
                                       const std::filesystem::path& work_folder) {
    using namespace install_processors_detail;
    // The first character picks the meaning: a quote marks literal text, "/" an installer entry,
    // and brackets around the whole a maven coordinate. Anything else is passed on as it stands.
    if (value.empty()) return std::string();
    if (value.front() == '\'') {
        // The size check keeps a lone quote, which is both first and last character, from being
        // treated as a pair; it is returned unchanged.
        if (value.size() >= 2 && value.back() == '\'') return std::string(value.substr(1, value.size() - 2));
        return std::string(value);
    }
    if (value.front() == '/') return extract_installer_file(value, installer, work_folder);
    if (is_bracketed(value)) return library_path_of(value, libraries);
    return std::string(value);
}

Result<std::string> resolve_processor_argument(std::string_view argument, const InstallerVariables& variables,
                                               const std::filesystem::path& libraries) {
    using namespace install_processors_detail;
    // Brackets count only around the whole argument, and braces inside them are not replaced.
    if (is_bracketed(argument)) return library_path_of(argument, libraries);
    std::string out;
    for (;;) {
        const auto open = argument.find('{');
        if (open == std::string_view::npos) break;
        out.append(argument.substr(0, open));
        const auto close = argument.find('}', open + 1);
        if (close == std::string_view::npos) {
            // An opening brace without a closing one is plain text: for "a{b", "a" is already in
            // out and "{b" is appended after the loop.
            argument.remove_prefix(open);
            break;
        }
        const std::string name(argument.substr(open + 1, close - open - 1));
        const auto found = variables.find(name);
        if (found == variables.end()) return fail(fmt::format("Unknown installer variable {{{}}}", name));
        // The value goes straight to out and is not scanned again, so braces inside a value stay
        // as they are. With SIDE set to client, "{SIDE}.txt" becomes "client.txt".
        out.append(found->second);
        argument.remove_prefix(close + 1);
    }
    out.append(argument);
    return out;
}

bool verify_processor_outputs(const std::map<std::string, std::string>& outputs,
                              const InstallerVariables& variables, const std::filesystem::path& libraries,
                              const launch::LaunchStop& stop) {
    // With no outputs declared there is nothing to prove the step was done, so the answer is no.
    if (outputs.empty()) return false;
    for (const auto& [file_template, sha1_template] : outputs) {
        const auto file = resolve_processor_argument(file_template, variables, libraries);
        const auto sha1 = resolve_processor_argument(sha1_template, variables, libraries);
        // A template that cannot be resolved is not an error here; it only means the outputs are
        // not confirmed.
        if (!file || !sha1) return false;
        if (!versions::sha1_file(*file, install_processors_detail::without_outer_quotes(*sha1), stop)) return false;
    }
    return true;
}

Result<void> write_file_replacing(const std::filesystem::path& target, std::string_view bytes) {
    std::error_code error;
    // A bare file name has no parent, and there is no folder to create.
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), error);
        if (error) return fail(os_error_text(error.value()));
    }
    std::filesystem::path temporary = target;
    // The temporary file sits in the target's own folder, because rename cannot move a file across
    // file systems.
    temporary.replace_extension("ruvo-tmp");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return os_error();
    auto written = install_processors_detail::write_all(fd, bytes);
    // close can report a write failure too, so it counts, but it does not replace an earlier
    // error.
    if (::close(fd) != 0 && written) written = os_error();
    // Until this point the old target has not been touched, so a failed write leaves it in place.
    if (!written) return written;
    ::unlink(target.c_str());  // whatever stood there; a failure shows in the rename
    if (::rename(temporary.c_str(), target.c_str()) != 0) return os_error();
    return {};
}

}  // namespace ruvo::loaders
