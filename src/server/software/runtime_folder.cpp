/*
 * Prepares staged software to run from a folder that does not have its final name yet.
 * prepare_runtime draws the name, writes it into the argument file, walks the tree, hashes the
 * listed files and at last changes the launch arguments. The order matters: the hashes must cover
 * the rewritten text, and the rewrite needs the arguments as they were. Recorded paths already
 * carry the new name while the files are still read from staging.
 */
#include "server/software/runtime_folder.hpp"

#include <system_error>

#include "core/names.hpp"
#include "core/paths.hpp"
#include "core/random.hpp"
#include "core/text/utf8.hpp"
#include "server/files/atomic_write.hpp"
#include "server/files/bounded_read.hpp"
#include "server/files/server_paths.hpp"
#include "server/software/runtime_file_hash.hpp"

namespace ruvo::server::software {

namespace {

constexpr std::string_view libraries_word = "libraries";

// Where a whole-value "libraries" may start or end: an option's "=", a class-path ":", quotes
// and white space.
bool is_value_border(char c) { return c == '=' || c == ':' || c == '"' || c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One more than the number of slashes: "libraries/net/a.jar" has two, so it counts as 3. Empty
// text counts as 1.
std::size_t count_components(std::string_view relative) {
    std::size_t count = 1;
    for (const char c : relative) count += c == '/';
    return count;
}

// The path below the root as text. "/" is this system's only separator, so a "\" stays part of
// a name, and the name check refuses it rather than letting it split one name into two.
std::string relative_text(const std::filesystem::path& root, const std::filesystem::path& entry) {
    return core::decode_utf8_lossy(entry.lexically_relative(root).generic_string());
}

// The comparison is exact, so "a.JAR" is not listed and gets no hash.
bool is_listed_extension(const std::filesystem::path& entry) {
    const auto extension = entry.extension();
    return extension == ".jar" || extension == ".txt";
}

Result<void> rewrite_argument_file(const std::filesystem::path& staging, std::string_view argument,
                                   std::string_view runtime_name) {
    auto file = resolve_server_path(staging, argument);
    if (!file) return fail(std::move(file.error()));
    auto bytes = read_server_file_bounded(*file, argument_file_limit);
    if (!bytes) return fail(std::move(bytes.error()));
    // Checked before the rewrite, so a file in another encoding stays as the installer left it.
    if (!core::is_valid_utf8(*bytes)) return fail(std::string(argument_file_not_utf8_text));
    return write_server_file_atomic(*file, point_libraries_into(*bytes, runtime_name));
}

Result<void> point_args_into(std::vector<std::string>& args, std::string_view runtime_name) {
    if (args.size() == 2 && args[0] == "-jar") {
        args[1] = std::string(runtime_name) + "/" + args[1];
        return {};
    }
    // A lone "@file" keeps its marker in front of the folder name: "@args.txt" becomes "@", the
    // name, "/args.txt". Extra arguments beside it fall through to the refusal.
    if (args.size() == 1 && args[0].starts_with('@')) {
        args[0] = "@" + std::string(runtime_name) + "/" + args[0].substr(1);
        return {};
    }
    return fail(std::string(unsupported_launch_arguments_text));
}

}  // namespace

// Scans once from left to right and copies everything but the inserted folder name unchanged. The
// inserted text goes straight to the output and is not searched again.
std::string point_libraries_into(std::string_view text, std::string_view runtime_name) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t i = 0;
    while (i < text.size()) {
        if (!text.substr(i).starts_with(libraries_word)) {
            out += text[i++];
            continue;
        }
        const std::size_t after = i + libraries_word.size();
        const bool separator_follows = after < text.size() && (text[after] == '/' || text[after] == '\\');
        // Both neighbours must be borders or the ends of the text. In
        // "-DlibraryDirectory=libraries" the word follows "=" and ends the text, so the name goes
        // in; in "libraries.txt" the "." is no border and the word stays as it is.
        const bool whole_value = (i == 0 || is_value_border(text[i - 1])) &&
                                 (after == text.size() || is_value_border(text[after]));
        if (separator_follows || whole_value) {
            out += runtime_name;
            out += '/';
        }
        out += libraries_word;
        i = after;
    }
    return out;
}

Result<void> collect_runtime_files(const std::filesystem::path& root, const std::filesystem::path& folder,
                                   std::vector<std::filesystem::path>& listed) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return os_error(error.value());
    for (const std::filesystem::directory_iterator end; entries != end; entries.increment(error)) {
        if (error) return os_error(error.value());
        const auto& entry = entries->path();
        // Links are refused before the entry is tested for being a folder, so the walk does not
        // descend through one and leave the root.
        auto linked = core::is_reparse_point(entry);
        if (!linked) return fail(std::move(linked.error()));
        if (*linked) return fail(std::string(runtime_link_text));
        const auto relative = relative_text(root, entry);
        // Folders are counted as well as files, and before the walk enters them, so this also
        // bounds the recursion. 48 components pass, 49 are refused.
        if (count_components(relative) > max_runtime_components) return fail(std::string(runtime_too_deep_text));
        if (auto names = core::validate_server_path_names(relative); !names) return names;
        const auto status = std::filesystem::symlink_status(entry, error);
        if (error) return os_error(error.value());
        if (std::filesystem::is_directory(status)) {
            if (auto inner = collect_runtime_files(root, entry, listed); !inner) return inner;
        } else if (is_listed_extension(entry)) {
            // The inner calls share `listed`, so the limit holds for the whole tree and not per
            // folder. The 1024th file is still taken.
            if (listed.size() >= max_runtime_listed_files) return fail(std::string(runtime_too_many_files_text));
            listed.push_back(entry);
        }
    }
    // A failed increment makes the iterator equal to the end, which leaves the loop without
    // reaching the check inside it. Without this test a half-read folder would pass as complete.
    if (error) return os_error(error.value());
    return {};
}

Result<PreparedRuntime> prepare_runtime(const std::filesystem::path& staging, std::vector<std::string>& args) {
    PreparedRuntime runtime{std::string(runtime_prefix) + core::random_hex_token(), {}};
    // Must come before the walk: an argument file ending in .txt is itself listed, and a hash
    // taken earlier would not match the rewritten bytes.
    if (!args.empty() && args[0].starts_with('@')) {
        if (auto rewritten = rewrite_argument_file(staging, std::string_view(args[0]).substr(1), runtime.folder_name);
            !rewritten)
            return fail(std::move(rewritten.error()));
    }
    std::vector<std::filesystem::path> listed;
    if (auto walked = collect_runtime_files(staging, staging, listed); !walked) return fail(std::move(walked.error()));
    for (const auto& file : listed) {
        auto recorded = runtime.folder_name + "/" + relative_text(staging, file);
        // The start resolves each recorded path, which it refuses beyond this length.
        if (recorded.size() > max_relative_path_bytes) return fail(std::string(runtime_too_deep_text));
        auto digest = hash_runtime_file(file);
        if (!digest) return fail(std::move(digest.error()));
        runtime.files.emplace_back(std::move(recorded), std::move(*digest));
    }
    // Comes last, so a failure in an earlier step leaves the caller's arguments unchanged.
    if (auto pointed = point_args_into(args, runtime.folder_name); !pointed) return fail(std::move(pointed.error()));
    return runtime;
}

}  // namespace ruvo::server::software
