/*
 * Turns one processor description into a Java command, runs it and reports how it ended. The main
 * class is read from the processor's own jar, the class path is built from maven coordinates, and
 * the arguments are resolved against the installer variables, all before the process starts. While
 * it runs, its output goes line by line into two bounded tails, which are used only when it ends
 * without success.
 */
#include "loaders/install_processor_run.hpp"

#include <deque>
#include <vector>

#include <fmt/format.h>

#include "core/text/utf8.hpp"
#include "core/zip/archive.hpp"
#include "loaders/basics/maven_path.hpp"
#include "loaders/installer_entry.hpp"
#include "platform/process.hpp"
#include "platform/process_output.hpp"

namespace ruvo::loaders {

namespace processor_run_detail {

// The newest lines of one stream; older ones are dropped as new ones come.
class LineTail {
public:
    void add(std::string_view line) {
        if (lines_.size() == processor_failure_lines) lines_.pop_front();
        lines_.emplace_back(line);
    }
    const std::deque<std::string>& lines() const { return lines_; }

private:
    std::deque<std::string> lines_;
};

// The last lines of standard output followed by standard error, as one text.
std::string failure_tail(const LineTail& out, const LineTail& err) {
    // Pointers into both tails, so lines that the cut leaves out are never copied or decoded.
    std::vector<const std::string*> all;
    for (const auto& line : out.lines()) all.push_back(&line);
    for (const auto& line : err.lines()) all.push_back(&line);
    // Standard error comes last and therefore wins the space. With 20 lines of output and 5 of
    // errors, first is 5, which leaves 15 output lines and all 5 errors; with 20 of each, only the
    // errors remain.
    const std::size_t first = all.size() > processor_failure_lines ? all.size() - processor_failure_lines : 0;
    std::string text;
    for (std::size_t i = first; i < all.size(); ++i) {
        if (i > first) text.push_back('\n');
        text.append(core::decode_utf8_lossy(*all[i]));
    }
    return text;
}

struct ProcessorLaunch {
    std::filesystem::path jar;
    std::string main_class;
    std::string classpath;
};

// The error text is empty on purpose of its callers: prepare_launch replaces it with one that says
// whether the processor or a class path entry was invalid.
Result<std::filesystem::path> library_file(const std::filesystem::path& libraries, std::string_view coordinate) {
    const auto path = maven_path(coordinate);
    if (!path) return fail(std::string());
    return libraries / *path;
}

// The install profile names a jar but no class, so the class comes from the jar's manifest. A jar
// that is not on disk fails here, at the open, which means the libraries must be in place before a
// processor runs.
Result<std::string> main_class_of(const std::filesystem::path& jar) {
    const auto archive = core::zip::Archive::open(jar);
    if (!archive) return fail(fmt::format("{}: {}", path_text(jar), archive.error()));
    const auto manifest = read_installer_entry(*archive, "META-INF/MANIFEST.MF");
    if (!manifest) return fail(fmt::format("{} has no manifest", path_text(jar)));
    auto main_class = manifest_main_class(*manifest);
    if (!main_class) return fail(fmt::format("{} has no Main-Class", path_text(jar)));
    return std::move(*main_class);
}

Result<ProcessorLaunch> prepare_launch(const Processor& processor, const std::filesystem::path& libraries) {
    const auto jar = library_file(libraries, processor.jar);
    if (!jar) return fail(fmt::format("Invalid processor {}", processor.jar));
    auto main_class = main_class_of(*jar);
    if (!main_class) return fail(std::move(main_class.error()));
    // This system separates class path entries with ":".
    std::string classpath = path_text(*jar);
    // The processor's own jar stands first and the entries follow in profile order; Java searches
    // the class path in that order, so the order decides which copy of a class is loaded.
    for (const auto& entry : processor.classpath) {
        const auto file = library_file(libraries, entry);
        if (!file) return fail(fmt::format("Invalid classpath entry {}", entry));
        classpath.append(":").append(path_text(*file));
    }
    return ProcessorLaunch{*jar, std::move(*main_class), std::move(classpath)};
}

}  // namespace processor_run_detail

std::optional<std::string> manifest_main_class(std::string_view manifest) {
    constexpr std::string_view key = "Main-Class:";
    // The decoded text owns the bytes that the views below walk over, so the result is copied out
    // as a string.
    const std::string text = core::decode_utf8_lossy(manifest);
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        // On a last line without "\n", end is npos and substr takes all that is left; the next
        // statement then empties rest, which ends the loop.
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with(key)) return std::string(core::trim_white_space(line.substr(key.size())));
    }
    return std::nullopt;
}

std::string processor_exit_text(const platform::ExitStatus& status) {
    const auto code = status.code();
    // No code means the process did not exit by itself with one, so the platform's own wording is
    // used.
    if (!code) return status.text();
    // The unsigned copy keeps the bit pattern, so a code of -1 is shown as 0xffffffff.
    const auto bits = static_cast<std::uint32_t>(*code);
    if ((bits & 0x80000000U) != 0) return fmt::format("exit code: 0x{:x}", bits);
    return fmt::format("exit code: {}", *code);
}

Result<void> run_processor(const std::filesystem::path& java, const Processor& processor,
                           const InstallerVariables& variables, const std::filesystem::path& libraries,
                           const std::filesystem::path& work_folder) {
    using namespace processor_run_detail;
    auto launch = prepare_launch(processor, libraries);
    if (!launch) return fail(std::move(launch.error()));

    // Java takes what follows the main class as the program's arguments, so the resolved ones must
    // be appended after these three.
    platform::Command command{.program = java.native(),
                              .args = {"-cp", launch->classpath, launch->main_class},
                              .working_folder = work_folder,
                              .stdin_mode = platform::Stdio::null,
                              .stdout_mode = platform::Stdio::pipe,
                              .stderr_mode = platform::Stdio::pipe};
    for (const auto& argument : processor.args) {
        auto resolved = resolve_processor_argument(argument, variables, libraries);
        // An argument that cannot be resolved ends the step before any process exists.
        if (!resolved) return fail(std::move(resolved.error()));
        command.args.push_back(std::move(*resolved));
    }

    auto process = platform::spawn(command);
    if (!process) {
        return fail(fmt::format("Could not start Java for the {} installer step: {}", launch->main_class,
                                process.error()));
    }
    LineTail out;
    LineTail err;
    // The handlers hold references to the tails, which therefore have to outlive stream_lines.
    const platform::LineHandlers handlers{.on_stdout_line = [&out](std::string_view line) { out.add(line); },
                                          .on_stderr_line = [&err](std::string_view line) { err.add(line); }};
    const auto ended = platform::stream_lines(*process, handlers);
    if (!ended) return fail(ended.error());
    // The exit status alone decides success; the processor's declared outputs are not checked
    // here.
    if (ended->status.is_success()) return {};
    return fail(fmt::format("Installer step {} failed ({}):\n{}", launch->main_class,
                            processor_exit_text(ended->status), failure_tail(out, err)));
}

}  // namespace ruvo::loaders
