/*
 * Tests base64 in both directions: encoding must give the padded standard form, and decoding must
 * accept just that form. decode_base64 answers each fault with one fixed text, while
 * decode_base64_explained names the kind of fault and, for a bad symbol, its byte and offset.
 */
#include "core/base64.hpp"

#include <string>

#include <gtest/gtest.h>

namespace ruvo::core {
namespace {

TEST(Base64, RoundTripsEveryTailLength) {
    // Lengths 0 to 4 cover each remainder modulo 3, and so each amount of padding. The last row
    // holds a zero byte, hence its explicit length, and yields both '/' and '+'.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {std::string("\0\xff\xfe", 3), "AP/+"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(encode_base64(bytes), text);
        EXPECT_EQ(decode_base64(text).value_or("(refused)"), bytes) << text;
    }
    std::string all;
    for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
    EXPECT_EQ(decode_base64(encode_base64(all)).value_or(""), all);
}

TEST(Base64, RefusesWhatTheEncoderWouldNotWrite) {
    for (const char* text : {"Zg", "Zg=", "Zm8", "Zg===", "Zm9v====", "Z===", "Zh==", "Zm9=", " Zm9v", "Zm9v\n",
                             "Zm 9v", "Zm-_", "Zm=v", "=Zm9", "Zg==Zg=="}) {
        auto decoded = decode_base64(text);
        ASSERT_FALSE(decoded) << text;
        EXPECT_EQ(decoded.error(), "not valid base64");
    }
    // The explicit length keeps the zero byte in the input; as a C string it would end after
    // "Zm9".
    EXPECT_FALSE(decode_base64(std::string_view("Zm9\0", 4)));
}

TEST(Base64, NamesTheFirstFaultWithItsByteAndOffset) {
    // Symbols are given as decimal byte values, so 104 is 'h'. In "Zh==" that letter stands for
    // 33, binary 100001, whose low four bits belong to no output byte and must be zero; 'g', 32,
    // passes.
    const std::pair<std::string, std::string> cases[] = {
        {"Zm9v\nYmFy", "Invalid symbol 10, offset 4."},
        {" Zm9v", "Invalid symbol 32, offset 0."},
        {"Zm-_", "Invalid symbol 45, offset 2."},
        {"Zm=v", "Invalid symbol 118, offset 3."},
        {"Zg==Zg==", "Invalid symbol 90, offset 4."},
        {std::string("Zm9\0", 4), "Invalid symbol 0, offset 3."},
        {"Zm9vY", "Invalid input length: 5"},
        {"Z===", "Invalid input length: 1"},
        {"Zg", "Invalid padding"},
        {"Zm9vYmE", "Invalid padding"},
        {"Zg=", "Invalid padding"},
        {"Zg===", "Invalid padding"},
        {"Zm9v====", "Invalid padding"},
        {"Zh==", "Invalid last symbol 104, offset 1."},
        {"Zm9=", "Invalid last symbol 57, offset 2."},
    };
    for (const auto& [text, error] : cases) {
        auto decoded = decode_base64_explained(text);
        ASSERT_FALSE(decoded) << text;
        EXPECT_EQ(decoded.error(), error) << text;
    }
    EXPECT_EQ(decode_base64_explained("Zm9vYg==").value_or(""), "foob");
}

}  // namespace
}  // namespace ruvo::core
