/*
 * Writes a zip archive front to back, streaming each entry's data without knowing its final sizes.
 * An entry starts with a provisional local header, its data is appended as it arrives, and closing
 * it patches the CRC and sizes back into that header. The calls must follow this order: start an
 * entry, write any number of times, finish it, and after the last entry finish the archive. State
 * enforces that order through `current` and `finished`, and keeps a record of each closed entry
 * for the central directory written at the end.
 */
#include "core/zip/writer.hpp"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "core/zip/detail/deflater.hpp"
#include "core/zip/detail/output_file.hpp"
#include "core/zip/detail/records.hpp"
#include "platform/unique_fd.hpp"

namespace ruvo::core::zip {
namespace {

using detail::dos_directory_attribute;
using detail::zip32_limit;

constexpr std::uint16_t utf8_flag = 0x0800;
constexpr std::uint32_t permission_bits = 07777;
// Deflate may grow incompressible data a little; sizes this close to 4 GiB get ZIP64 room.
constexpr std::uint64_t zip64_margin = 1 << 24;

std::chrono::sys_seconds now_seconds() {
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

std::string too_large_text(std::string_view name) {
    return fmt::format("Entry {} is too large for a zip entry without ZIP64 (4 GiB or more)", name);
}

Result<void> check_name(std::string_view name) {
    if (name.empty()) return fail("A zip entry needs a name");
    // The format stores the name length in 16 bits.
    if (name.size() > 0xFFFF) return fail(fmt::format("The entry name {}… is too long", name.substr(0, 64)));
    return {};
}

}  // namespace

struct Writer::State {
    detail::OutputFile file;
    // Taken once per archive, so entries without a time of their own all share the same one.
    std::chrono::sys_seconds created = now_seconds();
    std::vector<detail::WrittenEntry> written;
    // The entry being written, when one is open.
    std::optional<detail::WrittenEntry> current;
    // Set only while a deflate entry is open; null means that data is stored unchanged.
    std::unique_ptr<detail::Deflater> deflater;
    std::string compressed;
    bool finished = false;

    detail::WrittenEntry describe(std::string_view name, const EntryOptions& options, bool directory) const {
        detail::WrittenEntry entry;
        entry.name = std::string(name);
        entry.method = static_cast<std::uint16_t>(directory ? Method::stored : options.method);
        entry.flags = detail::needs_utf8_flag(name) ? utf8_flag : 0;
        entry.modified = detail::to_dos(options.modified.value_or(created));
        const std::uint32_t type = directory ? S_IFDIR : S_IFREG;
        // The mask strips any type bits the caller passed, so the type always agrees with
        // `directory`.
        const std::uint32_t mode = options.unix_mode.value_or(directory ? 0755 : 0644) & permission_bits;
        // The Unix mode sits in the upper 16 bits: a regular file with 0644 is 0100644, or 0x81A4,
        // and gives 0x81A40000.
        entry.external_attributes = ((type | mode) << 16) | (directory ? dos_directory_attribute : 0);
        // Right only if the header is the next thing appended, so begin() must follow directly.
        entry.local_header_offset = file.offset();
        // The choice is final once data follows the header, because the header cannot grow any
        // more. An unknown size therefore gets the room too, while a hint well below the limit
        // saves the extra bytes.
        entry.local_zip64 = options.zip64 && (!options.size_hint || *options.size_hint >= zip32_limit - zip64_margin);
        return entry;
    }

    Result<void> begin(detail::WrittenEntry entry) {
        if (finished) return fail("The archive is already finished");
        if (current) return fail(fmt::format("Entry {} is still open", current->name));
        if (entry.method != static_cast<std::uint16_t>(Method::stored) &&
            entry.method != static_cast<std::uint16_t>(Method::deflate)) {
            return fail(fmt::format("Entries can only be written stored or with deflate, not method {}", entry.method));
        }
        current = std::move(entry);
        return file.append(detail::local_header(*current));
    }

    Result<void> write(std::string_view data) {
        if (!current) return fail("No entry is open for writing");
        // The CRC and `size` cover the data before compression; append_data() counts what goes
        // into the file. crc32_z takes a size_t length, so large buffers need no splitting.
        current->crc32 = static_cast<std::uint32_t>(crc32_z(current->crc32, reinterpret_cast<const Bytef*>(data.data()), data.size()));
        current->size += data.size();
        if (!deflater) return append_data(data);
        compressed.clear();
        if (auto done = deflater->compress(data, compressed); !done) return done;
        return append_data(compressed);
    }

    Result<void> append_data(std::string_view data) {
        current->compressed_size += data.size();
        return file.append(data);
    }

    Result<void> end() {
        if (!current) return fail("No entry is open for writing");
        // The encoder may still hold back output, and those bytes must be in the file and in
        // compressed_size before the sizes are judged and patched.
        if (deflater) {
            compressed.clear();
            if (auto done = deflater->finish(compressed); !done) return done;
            if (auto done = append_data(compressed); !done) return done;
            deflater.reset();
        }
        auto& entry = *current;
        const bool too_large = entry.size >= zip32_limit || entry.compressed_size >= zip32_limit;
        // Without ZIP64 room the header has no field wide enough for such a size.
        if (too_large && !entry.local_zip64) return fail(too_large_text(entry.name));
        if (auto done = file.patch(entry.local_header_offset + detail::local_sizes_offset, detail::local_sizes(entry)); !done) {
            return done;
        }
        if (entry.local_zip64) {
            // The ZIP64 field's sizes follow its 4-byte header, after the name.
            const std::uint64_t at = entry.local_header_offset + detail::local_header_size_of(entry) - 16;
            if (auto done = file.patch(at, detail::local_zip64_sizes(entry)); !done) return done;
        }
        // `entry` refers into `current`, so it has to be moved out before the reset.
        written.push_back(std::move(entry));
        current.reset();
        return {};
    }
};

Writer::Writer(std::unique_ptr<State> state) : state_(std::move(state)) {}
// The destructor and moves are defined here, where State is complete, as unique_ptr needs. A
// moved-from writer has no state and must not be used for writing.
Writer::~Writer() = default;
Writer::Writer(Writer&&) noexcept = default;
Writer& Writer::operator=(Writer&&) noexcept = default;

Result<Writer> Writer::create(const std::filesystem::path& path, CreateMode mode) {
    auto file = detail::OutputFile::create(path, mode == CreateMode::new_only);
    if (!file) return fail(file.error());
    return Writer(std::make_unique<State>(State{.file = std::move(*file)}));
}

Result<void> Writer::start_entry(std::string_view name, EntryOptions options) {
    if (auto valid = check_name(name); !valid) return valid;
    // Fails before anything is written when the hint already rules the entry out; sizes without a
    // hint are judged when the entry ends.
    if (!options.zip64 && options.size_hint && *options.size_hint >= zip32_limit) return fail(too_large_text(name));
    std::unique_ptr<detail::Deflater> deflater;
    if (options.method == Method::deflate) {
        // The encoder is created before the header is written, so a failure here leaves the file
        // as it was.
        deflater = std::make_unique<detail::Deflater>(options.level);
        if (!deflater->ready()) return fail("Could not start the deflate encoder");
    }
    if (auto begun = state_->begin(state_->describe(name, options, false)); !begun) return begun;
    // Installed only after begin() succeeded. If another entry were still open, begin() refuses,
    // and that entry must keep its own encoder.
    state_->deflater = std::move(deflater);
    return {};
}

Result<void> Writer::write(std::string_view data) { return state_->write(data); }

Result<void> Writer::finish_entry() { return state_->end(); }

Result<void> Writer::add(std::string_view name, std::string_view content, EntryOptions options) {
    // Replaces any hint from the caller with the exact size, so small content gets no ZIP64 room.
    options.size_hint = content.size();
    if (auto started = start_entry(name, options); !started) return started;
    if (auto done = write(content); !done) return done;
    return finish_entry();
}

Result<void> Writer::add_file(std::string_view name, const std::filesystem::path& file, EntryOptions options) {
    platform::UniqueFd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) return os_error();
    struct stat info {};
    // Asks the open descriptor rather than the path, so the file checked is the one read even if
    // the path changes in between.
    if (::fstat(in.get(), &info) != 0) return os_error();
    if (!S_ISREG(info.st_mode)) return fail(fmt::format("{} is not a regular file", file.string()));
    options.size_hint = static_cast<std::uint64_t>(info.st_size);
    if (auto started = start_entry(name, options); !started) return started;
    std::vector<char> chunk(256 * 1024);
    // Reads to the end of the file, not to the size from fstat, which serves only as a hint
    // because the file may change meanwhile.
    while (true) {
        const ssize_t got = ::read(in.get(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return os_error();
        if (got == 0) break;
        if (auto done = write({chunk.data(), static_cast<std::size_t>(got)}); !done) return done;
    }
    return finish_entry();
}

Result<void> Writer::add_directory(std::string_view name, EntryOptions options) {
    // Must precede back(), which is undefined on an empty string.
    if (auto valid = check_name(name); !valid) return valid;
    std::string folder(name);
    if (folder.back() != '/') folder.push_back('/');
    options.size_hint = 0;
    // No data is written between the two calls, so the entry closes with size 0; describe() forces
    // the stored method whatever the options say.
    if (auto begun = state_->begin(state_->describe(folder, options, true)); !begun) return begun;
    return state_->end();
}

Result<void> Writer::finish() {
    auto& state = *state_;
    if (state.finished) return fail("The archive is already finished");
    if (state.current) return fail(fmt::format("Entry {} is still open", state.current->name));
    // The end records need the start and length of the central directory, so the offset is taken
    // before its first header and again after the last.
    const std::uint64_t directory_offset = state.file.offset();
    for (const auto& entry : state.written) {
        if (auto done = state.file.append(detail::central_header(entry)); !done) return done;
    }
    const std::uint64_t directory_size = state.file.offset() - directory_offset;
    if (auto done = state.file.append(detail::end_records(state.written.size(), directory_offset, directory_size)); !done) {
        return done;
    }
    // Set before closing, so a second finish is refused even when close reports an error.
    state.finished = true;
    return state.file.close();
}

}  // namespace ruvo::core::zip
