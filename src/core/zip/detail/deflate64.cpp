// Deflate64 ("enhanced deflate"): deflate with a 64 KiB window, length code 285 taking 16 extra bits
// over a base of 3, and distance codes 30 and 31 taking 14 extra bits. No packaged library reads it.

#include <array>
#include <vector>

#include "core/zip/detail/bit_reader.hpp"
#include "core/zip/detail/decompressor.hpp"
#include "core/zip/detail/errors.hpp"
#include "core/zip/detail/huffman.hpp"

namespace ruvo::core::zip::detail {
namespace {

// Indexed by length symbol minus 257. The match length is the base plus the extra bits' value:
// symbol 266 is index 9, base 13 with one extra bit, so 13 or 14.
constexpr std::array<std::uint16_t, 29> length_base = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,
                                                       15, 17, 19, 23, 27, 31, 35, 43,  51,  59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<std::uint8_t, 29> length_extra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// Indexed by distance code. Code 4 has base 5 and one extra bit, so 5 or 6; code 31 reaches 49153
// + 16383 = 65536, exactly the window size.
constexpr std::array<std::uint16_t, 32> distance_base = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,    33,    49,    65,    97,    129,   193,
    257,  385,  513,  769,  1025, 1537,  2049,  3073,  4097,  6145,  8193,  12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> distance_extra = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                         7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// The order in which a dynamic block stores the lengths of its code length code; the values are
// symbols, not lengths.
constexpr std::array<std::uint8_t, 19> code_length_order = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                            11, 4,  12, 3, 13, 2, 14, 1, 15};
// Must stay a power of two, since positions are wrapped with a mask of window_size - 1.
constexpr std::size_t window_size = 1 << 16;
constexpr int end_of_block = 256;

// Decodes as a state machine that can pause whenever the caller's buffer is full. `header` reads a
// block header, `stored` and `huffman` produce the block's content and fall back to `header` at
// its end, and `done` is reached from `header` once the final block is over. All output passes
// through put(), which keeps window_ and position_ in step with what the caller received.
class Deflate64Decoder final : public Decompressor {
public:
    explicit Deflate64Decoder(CompressedInput input) : bits_(std::move(input)), window_(window_size) {}

    Result<std::size_t> read(std::span<char> out) override {
        std::size_t produced = 0;
        while (produced < out.size() && state_ != State::done) {
            // A match cut off by a full buffer must be finished before more bits are read,
            // whatever the state. The symbol step therefore only records a match, and the copying
            // happens here.
            if (match_left_ > 0) {
                produced += copy_match(out.subspan(produced));
                continue;
            }
            auto stepped = state_ == State::header ? next_block()
                           : state_ == State::stored ? stored_byte(out, produced)
                                                     : next_symbol(out, produced);
            if (!stepped) return fail(stepped.error());
        }
        return produced;
    }

private:
    enum class State { header, stored, huffman, done };

    std::string damage(std::string_view detail) const { return damaged_entry(bits_.entry_name(), detail); }

    // Needs room for one byte in `out`; read() and copy_match() see to that before calling.
    void put(std::span<char> out, std::size_t& produced, char byte) {
        window_[position_ & (window_size - 1)] = byte;
        ++position_;
        out[produced++] = byte;
    }

    // Copies byte by byte because source and target may overlap: distance 1 and length 5 repeat
    // the last byte five times, each copy reading what the one before wrote. Whatever does not fit
    // stays in match_left_ for the next call.
    std::size_t copy_match(std::span<char> out) {
        const std::size_t count = std::min<std::size_t>(out.size(), match_left_);
        std::size_t produced = 0;
        for (std::size_t i = 0; i < count; ++i) {
            // At distance 65536 the source is the very slot put() is about to overwrite; it works
            // because the byte is fetched before the call.
            put(out, produced, window_[(position_ - match_distance_) & (window_size - 1)]);
        }
        match_left_ -= static_cast<std::uint32_t>(count);
        return count;
    }

    Result<void> next_block() {
        // final_block_ was set when the last block's header was read, so it is acted on only here,
        // after that block's content is complete.
        if (final_block_) {
            state_ = State::done;
            return {};
        }
        auto header = bits_.take(3);
        if (!header) return fail(header.error());
        final_block_ = (*header & 1) != 0;
        // Bit 0 marks the final block and the two bits above give the type: a header of 5 is a
        // final block of type 2, with dynamic codes.
        switch (*header >> 1) {
        case 0: return start_stored();
        case 1: return use_fixed_codes();
        case 2: return read_dynamic_codes();
        default: return fail(damage("holds an invalid deflate block type"));
        }
    }

    // The lengths start on a byte boundary, so the rest of the current byte is dropped first. The
    // second 16 bits must be the complement of the first: length 5 goes with 0xFFFA.
    Result<void> start_stored() {
        if (auto aligned = bits_.align(); !aligned) return fail(aligned.error());
        auto length = bits_.take(16);
        if (!length) return fail(length.error());
        auto check = bits_.take(16);
        if (!check) return fail(check.error());
        if ((*length ^ 0xFFFF) != *check) return fail(damage("holds a stored block with a broken length"));
        stored_left_ = *length;
        // An empty stored block must skip the `stored` state, since stored_byte() decrements
        // before it tests for zero and the count would wrap.
        state_ = stored_left_ > 0 ? State::stored : State::header;
        return {};
    }

    Result<void> stored_byte(std::span<char> out, std::size_t& produced) {
        auto byte = bits_.take(8);
        if (!byte) return fail(byte.error());
        put(out, produced, static_cast<char>(*byte));
        if (--stored_left_ == 0) state_ = State::header;
        return {};
    }

    // The code lengths are constants that fill both code spaces exactly, so the results of build()
    // are not looked at. Symbols 286 and 287 and all 32 distance codes get a code too.
    Result<void> use_fixed_codes() {
        std::array<std::uint8_t, 288> lengths{};
        for (std::size_t i = 0; i < lengths.size(); ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        std::array<std::uint8_t, 32> distances{};
        distances.fill(5);
        literals_.build(lengths);
        distances_.build(distances);
        state_ = State::huffman;
        return {};
    }

    // Symbols below 16 are lengths themselves. 16 repeats the previous length 3 to 6 times, 17
    // writes 3 to 10 zeros and 18 writes 11 to 138 zeros.
    Result<void> read_code_lengths(const Huffman& code_lengths, std::span<std::uint8_t> lengths) {
        for (std::size_t i = 0; i < lengths.size();) {
            auto symbol = code_lengths.decode(bits_);
            if (!symbol) return fail(symbol.error());
            if (*symbol < 16) {
                lengths[i++] = static_cast<std::uint8_t>(*symbol);
                continue;
            }
            if (*symbol == 16 && i == 0) return fail(damage("repeats a code length before the first"));
            const std::uint8_t value = *symbol == 16 ? lengths[i - 1] : 0;
            const int extra = *symbol == 16 ? 2 : *symbol == 17 ? 3 : 7;
            const int base = *symbol == 16 ? 3 : *symbol == 17 ? 3 : 11;
            auto repeat = bits_.take(extra);
            if (!repeat) return fail(repeat.error());
            const std::size_t count = base + *repeat;
            // Checked before writing, so a repeat cannot run past the lengths the block announced.
            if (i + count > lengths.size()) return fail(damage("holds too many code lengths"));
            for (std::size_t k = 0; k < count; ++k) lengths[i++] = value;
        }
        return {};
    }

    // The 14 bits hold three counts, each stored less its minimum: all zero means 257 literal and
    // length codes, 1 distance code and 4 code length codes. The largest counts, 288 and 32, just
    // fit the array below.
    Result<void> read_dynamic_codes() {
        auto counts = bits_.take(14);
        if (!counts) return fail(counts.error());
        const std::size_t literal_count = (*counts & 0x1F) + 257;
        const std::size_t distance_count = ((*counts >> 5) & 0x1F) + 1;
        const std::size_t length_code_count = ((*counts >> 10) & 0x0F) + 4;
        std::array<std::uint8_t, 19> length_lengths{};
        for (std::size_t i = 0; i < length_code_count; ++i) {
            auto length = bits_.take(3);
            if (!length) return fail(length.error());
            // Symbols past length_code_count keep length 0, meaning they are unused.
            length_lengths[code_length_order[i]] = static_cast<std::uint8_t>(*length);
        }
        Huffman code_lengths;
        if (!code_lengths.build(length_lengths)) return fail(damage("holds an invalid code length code"));
        std::array<std::uint8_t, 288 + 32> lengths{};
        const auto used = std::span(lengths).first(literal_count + distance_count);
        // Both tables are read as one run, because a repeat may cross from the literal lengths
        // into the distance lengths. They are split only when the codes are built.
        if (auto read = read_code_lengths(code_lengths, used); !read) return fail(read.error());
        if (lengths[end_of_block] == 0) return fail(damage("holds a block without an end code"));
        if (!literals_.build(used.first(literal_count)) || !distances_.build(used.subspan(literal_count))) {
            return fail(damage("holds an invalid Huffman code"));
        }
        state_ = State::huffman;
        return {};
    }

    // Handles one symbol: a literal is written at once, the end code returns to `header`, and a
    // length symbol reads its extra bits, the distance code and that code's extra bits, in this
    // order.
    Result<void> next_symbol(std::span<char> out, std::size_t& produced) {
        auto symbol = literals_.decode(bits_);
        if (!symbol) return fail(symbol.error());
        if (*symbol < end_of_block) {
            put(out, produced, static_cast<char>(*symbol));
            return {};
        }
        if (*symbol == end_of_block) {
            state_ = State::header;
            return {};
        }
        const std::size_t length_code = *symbol - 257;
        // The fixed code can yield symbols 286 and 287, which lie past the end of the tables.
        if (length_code >= length_base.size()) return fail(damage("holds an invalid length code"));
        auto length_bits = bits_.take(length_extra[length_code]);
        if (!length_bits) return fail(length_bits.error());
        auto distance_code = distances_.decode(bits_);
        if (!distance_code) return fail(distance_code.error());
        auto distance_bits = bits_.take(distance_extra[*distance_code]);
        if (!distance_bits) return fail(distance_bits.error());
        match_distance_ = distance_base[*distance_code] + *distance_bits;
        // position_ counts all output so far, so this keeps a match from reading window bytes that
        // were never written.
        if (match_distance_ > position_) return fail(damage("refers to data before its start"));
        match_left_ = length_base[length_code] + *length_bits;
        return {};
    }

    BitReader bits_;
    std::vector<char> window_;
    std::uint64_t position_ = 0;  // bytes produced so far
    State state_ = State::header;
    bool final_block_ = false;
    std::uint32_t stored_left_ = 0;
    std::uint32_t match_left_ = 0;
    std::uint32_t match_distance_ = 0;
    Huffman literals_;
    Huffman distances_;
};

}  // namespace

std::unique_ptr<Decompressor> make_deflate64_decoder(CompressedInput input) {
    return std::make_unique<Deflate64Decoder>(std::move(input));
}

}  // namespace ruvo::core::zip::detail
