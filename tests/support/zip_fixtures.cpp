/*
 * Runs child programs and builds zip test data, mostly from what they produce. The helpers that
 * need a tool reach it through run_tool_ok, which calls run_tool and turns a nonzero exit code
 * into an exception. They first write their input below the caller's temp folder, then run the
 * tool and return the archive's path or the bytes it made. raw_zip starts no process: it assembles
 * headers, data, directory and end record in memory.
 */
#include "support/zip_fixtures.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include <zlib.h>

extern char** environ;

namespace ruvo::test {
namespace {

// Runs a Python snippet with the given arguments (sys.argv[1:]).
std::string python(const std::string& script, std::vector<std::string> args, const std::filesystem::path& out = {}) {
    std::vector<std::string> argv = {"python3", "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_tool_ok(argv, {}, out);
}

// Writes the low byte first, as zip requires, and drops anything above 16 bits: 0x0314 becomes the
// bytes 14 03.
void put16(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>((value >> 8) & 0xff));
}

void put32(std::string& out, std::uint32_t value) {
    // Low half first, so 0x04034b50 comes out as 50 4b 03 04, the "PK" signature.
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

}  // namespace

ToolRun run_tool(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                 const std::filesystem::path& stdout_file) {
    int pipe_fds[2];
    // Close-on-exec keeps the original pipe ends out of the child's program; the copies made by
    // dup2 below do not carry the flag and stay open.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order they are added, so a relative `stdout_file` is
    // opened below `cwd`. The parent's own folder does not change.
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    if (stdout_file.empty()) {
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    // Errors go to the pipe in either case; with a `stdout_file`, `output` therefore holds
    // standard error alone.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
    // A tool that asks for input gets end of file at once instead of waiting on the terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    // The pointers borrow from `argv`, which outlives the spawn call; the list must end with a
    // null pointer.
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // Looks the program up in PATH and returns an error number instead of setting errno. `argv`
    // must hold at least the program's name.
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (spawned != 0) {
        ::close(pipe_fds[0]);
        throw std::runtime_error("could not start " + argv[0]);
    }
    // Reading ends when the last write end closes, which is why the parent closed its own above.
    // The pipe is drained before waitpid, since a child with much output would otherwise block on
    // a full pipe and never exit.
    ToolRun run;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal is reported as a shell does it: signal 9 gives 137.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

std::string run_tool_ok(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                        const std::filesystem::path& stdout_file) {
    auto run = run_tool(argv, cwd, stdout_file);
    if (run.exit_code != 0) {
        throw std::runtime_error(argv[0] + " failed with " + std::to_string(run.exit_code) + ": " + run.output);
    }
    return run.output;
}

std::filesystem::path stage_files(const TempDir& temp, std::string_view folder, const FileList& files) {
    const auto root = temp / folder;
    std::filesystem::create_directories(root);
    for (const auto& [name, content] : files) {
        if (!name.empty() && name.back() == '/') {
            std::filesystem::create_directories(root / name);
        } else {
            temp.write((std::filesystem::path(folder) / name).string(), content);
        }
    }
    return root;
}

std::filesystem::path info_zip(const TempDir& temp, std::string_view archive, const FileList& files,
                               const std::vector<std::string>& options) {
    // The staged files lie beside the archive ("a.zip" next to "a.zip.files"), so zip does not
    // pack its own output.
    const auto folder = stage_files(temp, std::string(archive) + ".files", files);
    const auto path = temp / archive;
    std::vector<std::string> argv = {"zip", "-r", "-q"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(path.string());
    argv.push_back(".");
    run_tool_ok(argv, folder);
    return path;
}

std::filesystem::path info_zip_streamed(const TempDir& temp, std::string_view archive, const FileList& files) {
    const auto folder = stage_files(temp, std::string(archive) + ".files", files);
    const auto path = temp / archive;
    // Into a pipe, where zip cannot seek back to fill in the sizes.
    std::vector<std::string> argv = {"sh", "-c", "out=$1; shift; zip -q - \"$@\" | cat > \"$out\"", "sh", path.string()};
    // The script takes the path as $1 and shifts it away, leaving these names as "$@". They are
    // passed one by one, so the entries follow the order of `files`.
    for (const auto& [name, content] : files) argv.push_back(name);
    run_tool_ok(argv, folder);
    return path;
}

std::filesystem::path python_zip(const TempDir& temp, std::string_view archive, const std::vector<PyEntry>& entries) {
    const auto path = temp / archive;
    std::vector<std::string> args = {path.string()};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Contents travel in files numbered by index, so they may hold zero bytes and entry names
        // need not work as file names.
        const auto content = temp.write(std::string(archive) + ".content/" + std::to_string(i), entries[i].content);
        args.insert(args.end(), {entries[i].name, entries[i].method, content.string()});
    }
    // The arguments after the archive come in threes: name, method, content file. The fixed date
    // keeps the entries independent of the clock, and an unknown method raises KeyError, which
    // ends in an exception here.
    python(R"(
import sys, zipfile
methods = {"stored": zipfile.ZIP_STORED, "deflated": zipfile.ZIP_DEFLATED,
           "bzip2": zipfile.ZIP_BZIP2, "lzma": zipfile.ZIP_LZMA}
with zipfile.ZipFile(sys.argv[1], "w") as archive:
    rest = sys.argv[2:]
    for name, method, content in zip(rest[0::3], rest[1::3], rest[2::3]):
        archive.writestr(zipfile.ZipInfo(name, (2020, 5, 17, 12, 30, 44)),
                         open(content, "rb").read(), compress_type=methods[method])
)", args);
    return path;
}

std::filesystem::path python_zero_bomb(const TempDir& temp, std::string_view archive, std::uint64_t size) {
    const auto path = temp / archive;
    // A size of 2.5 MiB is written as 1, 1 and 0.5 MiB. zipfile must know before the first byte
    // whether the member needs ZIP64, so that is decided from the size, from 4 GiB up.
    python(R"(
import sys, zipfile
size = int(sys.argv[2])
piece = bytes(1 << 20)
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    with archive.open("zeros.bin", "w", force_zip64=size >= 1 << 32) as member:
        while size > 0:
            member.write(piece[:min(size, len(piece))])
            size -= min(size, len(piece))
)", {path.string(), std::to_string(size)});
    return path;
}

std::filesystem::path seven_zip(const TempDir& temp, std::string_view archive, const FileList& files,
                                std::string_view method) {
    const auto folder = stage_files(temp, std::string(archive) + ".files", files);
    const auto path = temp / archive;
    // Run inside the staged folder so that entry names are relative to it. The command `a` adds to
    // an archive that already exists, so the archive's name must be new.
    run_tool_ok({"7z", "a", "-bd", "-tzip", "-mm=" + std::string(method), path.string(), "."}, folder);
    return path;
}

std::string zstd_frame(const TempDir& temp, std::string_view content) {
    const auto input = temp.write("zstd-input", content);
    const auto output = temp / "zstd-input.zst";
    // -f overwrites an earlier result, so the helper can be called again with the same temp
    // folder.
    run_tool_ok({"zstd", "-q", "-f", "-19", input.string(), "-o", output.string()});
    return TempDir::read(output);
}

std::string raw_deflate(const TempDir& temp, std::string_view content) {
    const auto input = temp.write("deflate-input", content);
    const auto output = temp / "deflate-input.raw";
    // The negative window size makes zlib leave out its header and checksum. Standard output goes
    // straight to the file, so messages on standard error cannot mix with the data.
    python(R"(
import sys, zlib
encoder = zlib.compressobj(9, zlib.DEFLATED, -15)
data = open(sys.argv[1], "rb").read()
sys.stdout.buffer.write(encoder.compress(data) + encoder.flush())
)", {input.string()}, output);
    return TempDir::read(output);
}

std::string raw_zip(const std::vector<RawEntry>& entries) {
    std::string out;
    std::string directory;
    for (const auto& entry : entries) {
        // Taken before the local header is written, because the directory entry must point at that
        // header's first byte.
        const auto offset = static_cast<std::uint32_t>(out.size());
        // The 24 bytes that both headers share. The compressed size is that of the real data,
        // while the CRC and the uncompressed size are as declared and may be false.
        const auto fields = [&](std::string& to) {
            put16(to, entry.flags);
            put16(to, entry.method);
            put32(to, 0x50B2B7D8);  // 2020-05-18 22:59:48 as DOS time and date
            put32(to, entry.crc32);
            put32(to, static_cast<std::uint32_t>(entry.data.size()));
            put32(to, static_cast<std::uint32_t>(entry.size));
            put16(to, static_cast<std::uint32_t>(entry.name.size()));
            put16(to, static_cast<std::uint32_t>(entry.extra.size()));
        };
        put32(out, 0x04034b50);
        put16(out, 20);
        fields(out);
        out += entry.name;
        out += entry.extra;
        out += entry.data;
        put32(directory, 0x02014b50);
        // Made by: the high byte 3 means Unix, so the upper half of the external attributes is
        // read as a Unix mode; the low byte 20 means version 2.0.
        put16(directory, 0x0314);
        put16(directory, 20);
        fields(directory);
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        put32(directory, entry.external_attributes);
        put32(directory, offset);
        directory += entry.name;
        directory += entry.extra;
    }
    // For one entry "a" with 5 data bytes and no extra field, the local part is 30 + 1 + 5 = 36
    // bytes, so the directory starts at 36 and is 46 + 1 = 47 bytes long.
    const auto directory_offset = static_cast<std::uint32_t>(out.size());
    out += directory;
    put32(out, 0x06054b50);
    // Two 16-bit disk numbers, both zero, written as one value.
    put32(out, 0);
    // The count appears twice: entries on this disk and entries in all.
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, directory_offset);
    put16(out, 0);
    return out;
}

std::uint32_t crc32_of(std::string_view content) {
    return static_cast<std::uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(content.data()), content.size()));
}

}  // namespace ruvo::test
