/*
 * Learns a Java executable's major and bitness by running it with -version, reading the banner and
 * remembering the answer. probe_java_version stamps the file, looks for a cached answer with the
 * same stamp, and otherwise goes through run_version_command and parse_java_version_banner.
 * runs_as_java shares the run step but uses neither the parser nor the cache. The cache is one
 * process-wide map behind a mutex, which is held for lookups and inserts but not while a program
 * runs.
 */
#include "versions/java/java_probe.hpp"

#include <csignal>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "platform/process.hpp"
#include "platform/process_output.hpp"
#include "versions/java/java_major.hpp"

namespace fs = std::filesystem;

namespace ruvo::versions {

namespace java_probe_detail {

// An answer with the stamp it was learnt under; it holds only while a fresh stamp shows the same
// size and time.
struct CachedProbe {
    std::uintmax_t size = 0;
    std::optional<fs::file_time_type> modified;
    JavaProbe probe;
};

struct ProbeCache {
    std::mutex mutex;
    std::map<std::string, CachedProbe, std::less<>> entries;
};

// JAVA_PROBE_CACHE: process-wide, never cleared.
ProbeCache& java_probe_cache() {
    static ProbeCache cache;
    return cache;
}

struct FileStamp {
    std::uintmax_t size = 0;
    std::optional<fs::file_time_type> modified;
};

// Gives nothing when the path cannot be examined or names nothing. An unreadable size counts as 0
// and an unreadable time stays empty; two empty times compare equal, so the size alone then
// decides a cache match.
std::optional<FileStamp> stamp_of(const std::string& path) {
    std::error_code error;
    const auto status = fs::status(path, error);
    if (error || !fs::exists(status)) return std::nullopt;
    FileStamp stamp;
    const auto size = fs::file_size(path, error);
    stamp.size = error ? 0 : size;
    error.clear();
    const auto modified = fs::last_write_time(path, error);
    if (!error) stamp.modified = modified;
    return stamp;
}

struct RunOutcome {
    bool started = false;
    bool completed = false;  // ended by itself, within the limit, not stopped
    std::optional<int> exit_code;
    std::string out;
    std::string err;
};

// One -version run in a job of its own, so that a time limit or a stop ends whatever it started.
RunOutcome run_version_command(const std::string& program, const JavaProbeOptions& options) {
    RunOutcome outcome;
    if (options.stop.stop_requested()) return outcome;
    platform::Command command{.program = program, .args = {"-version"}};
    command.stdin_mode = platform::Stdio::null;
    command.stdout_mode = platform::Stdio::pipe;
    command.stderr_mode = platform::Stdio::pipe;
    command.placement = platform::JobPlacement::new_job;
    auto process = platform::spawn(command);
    if (!process) return outcome;
    outcome.started = true;
    // Declared after `process`, so it is destroyed first and the callback cannot touch a dead
    // process. If the stop arrived after the check above, this constructor runs the callback at
    // once.
    std::stop_callback kill_on_stop(options.stop, [&process] { (void)process->kill(); });
    const platform::LineHandlers handlers{
        .on_stdout_line = [&](std::string_view line) { outcome.out.append(line).push_back('\n'); },
        .on_stderr_line = [&](std::string_view line) { outcome.err.append(line).push_back('\n'); },
    };
    auto end = platform::stream_lines(*process, handlers, options.time_limit);
    // A process killed by the stop may look like one that ended by itself, so the stop is asked
    // again before the output counts as complete.
    if (!end || end->timed_out || options.stop.stop_requested()) return outcome;
    outcome.completed = true;
    outcome.exit_code = end->status.code();
    return outcome;
}

}  // namespace java_probe_detail

std::optional<JavaProbe> parse_java_version_banner(std::string_view err, std::string_view out) {
    constexpr std::string_view marker = "version \"";
    // Joined because the 64-Bit mark is looked for in the whole text, not only on the line that
    // holds the version.
    const std::string text = std::string(err) + std::string(out);
    std::string_view rest = text;
    std::optional<std::string_view> version_line;
    while (!rest.empty() && !version_line) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.find(marker) != std::string_view::npos) version_line = line;
    }
    if (!version_line) return std::nullopt;
    std::string_view version = version_line->substr(version_line->find(marker) + marker.size());
    const auto quote = version.find('"');
    if (quote == std::string_view::npos) return std::nullopt;
    version = version.substr(0, quote);
    std::string_view major_text;
    // In the old scheme the major is the second number: "1.8.0_402" loses its "1." and "8.0_402"
    // is cut to "8". Otherwise the first number counts, so "17.0.10" is cut to "17".
    if (version.size() > 1 && version.starts_with("1.")) {
        major_text = version.substr(2);
        major_text = major_text.substr(0, major_text.find('.'));
    } else {
        major_text = version.substr(0, version.find('.'));
    }
    const auto major = parse_java_major_text(major_text);
    if (!major) return std::nullopt;
    return JavaProbe{*major, text.find("64-Bit") != std::string::npos};
}

std::optional<JavaProbe> probe_java_version(const std::string& path, const JavaProbeOptions& options) {
    auto& cache = java_probe_detail::java_probe_cache();
    // Taken before the run: if the file is replaced meanwhile, the answer is stored under the old
    // stamp, which the new file does not match.
    const auto stamp = java_probe_detail::stamp_of(path);
    if (stamp) {
        std::lock_guard lock(cache.mutex);
        const auto found = cache.entries.find(path);
        if (found != cache.entries.end() && found->second.size == stamp->size &&
            found->second.modified == stamp->modified) {
            return found->second.probe;
        }
    }
    // The lock is not held here, so two threads may probe one path at once and the later insert
    // wins. The exit code plays no part: a readable banner is enough.
    const auto run = java_probe_detail::run_version_command(path, options);
    if (!run.completed) return std::nullopt;
    const auto probe = parse_java_version_banner(run.err, run.out);
    if (probe && stamp) {
        std::lock_guard lock(cache.mutex);
        cache.entries.insert_or_assign(path, java_probe_detail::CachedProbe{stamp->size, stamp->modified, *probe});
    }
    return probe;
}

bool runs_as_java(const std::string& program, const JavaProbeOptions& options) {
    const auto run = java_probe_detail::run_version_command(program, options);
    return run.completed && (run.exit_code == 0 || !run.err.empty());
}

}  // namespace ruvo::versions
