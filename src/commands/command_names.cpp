#include "commands/command_names.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "commands/command_table.hpp"

namespace ruvo::commands {
namespace {

constexpr std::size_t count_runs_on(RunsOn form) {
    return static_cast<std::size_t>(std::ranges::count(command_table, form, &CommandRow::runs_on));
}

constexpr bool names_in_bounds() {
    return std::ranges::all_of(command_table, [](const CommandRow& row) {
        return row.name.size() >= shortest_command_name && row.name.size() <= longest_command_name;
    });
}

constexpr bool names_unique() {
    for (std::size_t i = 0; i < command_count; ++i) {
        for (std::size_t j = i + 1; j < command_count; ++j) {
            if (command_table[i].name == command_table[j].name) return false;
        }
    }
    return true;
}

static_assert(command_count == 206);
static_assert(count_runs_on(RunsOn::dispatcher) == 6);
static_assert(count_runs_on(RunsOn::calling_thread) == 80);
static_assert(count_runs_on(RunsOn::task) == 120);
static_assert(names_in_bounds());
static_assert(names_unique());

// Eight bytes of a name as one word, in the machine's byte order, so that the compile-time
// words equal the ones loaded at run time.
constexpr std::uint64_t word_at(const char* bytes) {
    if (std::is_constant_evaluated()) {
        std::uint64_t word = 0;
        for (int i = 0; i < 8; ++i) {
            const int shift = std::endian::native == std::endian::little ? 8 * i : 8 * (7 - i);
            word |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << shift;
        }
        return word;
    }
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The rows grouped by name length, each group in table order, with the first and the last
// eight bytes of every name: for names of up to 16 bytes the two words are the whole name.
struct NameIndex {
    std::array<std::uint16_t, longest_command_name + 2> first{};  // by length, into `rows`
    std::array<std::uint8_t, command_count> rows{};
    std::array<std::uint64_t, command_count> head{};
    std::array<std::uint64_t, command_count> tail{};
};

static_assert(command_count <= 256, "rows are numbered in one byte");

constexpr NameIndex build_index() {
    NameIndex index;
    std::size_t next = 0;
    for (std::size_t length = 0; length <= longest_command_name; ++length) {
        index.first[length] = static_cast<std::uint16_t>(next);
        for (std::size_t row = 0; row < command_count; ++row) {
            const std::string_view name = command_table[row].name;
            if (name.size() != length) continue;
            index.rows[next] = static_cast<std::uint8_t>(row);
            index.head[next] = word_at(name.data());
            index.tail[next] = word_at(name.data() + length - 8);
            ++next;
        }
    }
    index.first[longest_command_name + 1] = static_cast<std::uint16_t>(next);
    return index;
}

constexpr NameIndex name_index = build_index();

}  // namespace

std::optional<std::size_t> find_command(std::string_view name) noexcept {
    const std::size_t length = name.size();
    if (length < shortest_command_name || length > longest_command_name) return std::nullopt;
    const std::uint64_t head = word_at(name.data());
    const std::uint64_t tail = word_at(name.data() + length - 8);
    for (std::size_t i = name_index.first[length]; i < name_index.first[length + 1]; ++i) {
        if (name_index.head[i] != head || name_index.tail[i] != tail) continue;
        const std::size_t row = name_index.rows[i];
        // The words covered bytes 0..7 and length-8..length-1; the rest lies between them.
        if (length <= 16 || std::memcmp(command_table[row].name.data() + 8, name.data() + 8, length - 16) == 0) {
            return row;
        }
    }
    return std::nullopt;
}

}  // namespace ruvo::commands
