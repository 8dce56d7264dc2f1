// Deflate64 streams built bit by bit, for the codes that 7-Zip's encoder does not emit:
// length code 285 with its 16 extra bits, and the far distance codes 30 and 31.

#include <gtest/gtest.h>

#include "core/zip/archive.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::core::zip {
namespace {

// Writes a deflate bit stream: values least significant bit first, Huffman codes most significant first.
class BitWriter {
public:
    void bits(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) bit((value >> i) & 1);
    }
    void code(std::uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) bit((code >> i) & 1);
    }
    void align() {
        while (used_ != 0) bit(0);
    }
    void bytes(std::string_view data) {
        align();
        out_ += data;
    }
    std::string take() {
        align();
        return std::move(out_);
    }

private:
    void bit(std::uint32_t value) {
        if (used_ == 0) out_.push_back(0);
        out_.back() = static_cast<char>(out_.back() | (value << used_));
        used_ = (used_ + 1) % 8;
    }
    std::string out_;
    int used_ = 0;
};

void stored_block(BitWriter& out, std::string_view data) {
    out.bits(0, 1);  // not final
    out.bits(0, 2);  // stored
    out.align();
    out.bits(static_cast<std::uint32_t>(data.size()), 16);
    out.bits(static_cast<std::uint32_t>(~data.size()) & 0xFFFF, 16);
    out.bytes(data);
}

// A match in a fixed-code block: length code 285 and a 5-bit distance code.
void long_match(BitWriter& out, std::uint32_t length, std::uint32_t distance_code, std::uint32_t distance_extra,
                int extra_bits) {
    out.code(0xC0 + (285 - 280), 8);
    out.bits(length - 3, 16);
    out.code(distance_code, 5);
    out.bits(distance_extra, extra_bits);
}

std::string history() {
    std::string data;
    std::uint32_t state = 99;
    while (data.size() < 50'000) {
        state = state * 1664525 + 1013904223;
        data.push_back(static_cast<char>(state >> 24));
    }
    return data;
}

Result<std::string> decode(std::string stream, const std::string& expected) {
    auto archive = Archive::from_bytes(test::raw_zip({{.name = "d64", .data = std::move(stream), .method = 9,
                                                       .crc32 = test::crc32_of(expected), .size = expected.size()}}));
    if (!archive) return fail(archive.error());
    return archive->read("d64");
}

TEST(ZipDeflate64, LongLengthsAndFarDistances) {
    // 50,000 bytes of history in two stored blocks (a stored block holds at most 65,535).
    const std::string start = history();
    BitWriter out;
    stored_block(out, std::string_view(start).substr(0, 30'000));
    stored_block(out, std::string_view(start).substr(30'000));
    out.bits(1, 1);  // final
    out.bits(1, 2);  // fixed codes
    long_match(out, 1003, 31, 0, 14);       // distance 49,153
    long_match(out, 500, 30, 16383, 14);    // distance 32,769 + 16,383 = 49,152
    long_match(out, 65538, 0, 0, 0);        // the longest match, distance 1
    out.code(0, 7);                         // end of block
    std::string expected = start;
    for (int i = 0; i < 1003; ++i) expected.push_back(expected[expected.size() - 49'153]);
    for (int i = 0; i < 500; ++i) expected.push_back(expected[expected.size() - 49'152]);
    expected.append(65'538, expected.back());

    auto content = decode(out.take(), expected);
    ASSERT_TRUE(content) << content.error();
    EXPECT_TRUE(*content == expected);
}

TEST(ZipDeflate64, BrokenStreamsAreDamage) {
    struct Case {
        std::string label;
        std::function<void(BitWriter&)> write;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"distance before the start", [](BitWriter& out) {
             out.bits(1, 1);
             out.bits(1, 2);
             out.code(0x30 + 'a', 8);
             long_match(out, 10, 4, 0, 1);  // distance 5 after one byte
         }, "refers to data before its start"},
        {"reserved block type", [](BitWriter& out) { out.bits(0b111, 3); }, "invalid deflate block type"},
        {"stored length check", [](BitWriter& out) {
             out.bits(1, 3);
             out.align();
             out.bits(5, 16);
             out.bits(5, 16);
         }, "broken length"},
        {"cut short", [](BitWriter& out) {
             out.bits(1, 1);
             out.bits(1, 2);
             out.code(0x30 + 'a', 8);
         }, "ends before its compressed data is complete"},
    };
    for (const auto& item : cases) {
        BitWriter out;
        item.write(out);
        auto content = decode(out.take(), "ab");
        ASSERT_FALSE(content) << item.label;
        EXPECT_NE(content.error().find(item.error), std::string::npos) << item.label << ": " << content.error();
    }
}

}  // namespace
}  // namespace ruvo::core::zip
