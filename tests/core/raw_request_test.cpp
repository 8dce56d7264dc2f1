/*
 * Reads a file name from a request header through request_header_text, which decodes percent
 * escapes and gives an empty text for a value it refuses.
 */
#include "core/raw_request.hpp"

#include <gtest/gtest.h>

namespace ruvo::core::raw_request_test {

TEST(RequestHeaderText, DecodesPercentsAndRefusesControlBytes) {
    // Refusal goes by the bytes as sent: a raw newline is refused, but `%0A` decodes to one.
    const struct {
        std::string value;
        std::string text;
    } cases[] = {
        {"My%20Pack.zip", "My Pack.zip"},
        {"C:\\Downloads\\My Pack.zip", "C:\\Downloads\\My Pack.zip"},
        {"%C3%BC.zip", "\xC3\xBC.zip"},
        {"%FF.zip", "%FF.zip"},          // decoded bytes are no UTF-8: the value as sent
        {"tab\there", "tab\there"},
        {"new\nline", ""},
        {"\xC3\xBC.zip", ""},            // raw non-ASCII bytes in a header
        {"%0A.zip", "\n.zip"},
    };
    for (const auto& [value, text] : cases) {
        RawRequest request{.body = std::nullopt, .headers = {{"X-File-Name", value}}};
        EXPECT_EQ(request_header_text(request, "x-file-name"), text) << value;
    }
    // A missing header looks the same as a refused one.
    EXPECT_EQ(request_header_text(RawRequest{}, "x-file-name"), "");
}

}  // namespace ruvo::core::raw_request_test
