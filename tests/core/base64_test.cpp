#include "core/base64.hpp"

#include <string>

#include <gtest/gtest.h>

namespace ruvo::core {
namespace {

TEST(Base64, RoundTripsEveryTailLength) {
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
    EXPECT_FALSE(decode_base64(std::string_view("Zm9\0", 4)));
}

}  // namespace
}  // namespace ruvo::core
