#pragma once
// A call's byte body with its request headers, as the import commands that take a dropped
// file receive it.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ruvo::core {

using RequestHeaders = std::vector<std::pair<std::string, std::string>>;

struct RawRequest {
    std::optional<std::string> body;  // the bytes; none when the page sent JSON instead
    RequestHeaders headers;

    // The value of the first header of that name, the name compared without ASCII case.
    std::optional<std::string_view> header(std::string_view name) const {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        for (const auto& [key, value] : headers) {
            if (std::ranges::equal(key, name, {}, lower, lower)) return value;
        }
        return std::nullopt;
    }
};

// A header's value as text: percent-decoded unless that gives bytes that are not UTF-8 (then
// the value as sent). Empty when the header is missing or holds a byte outside visible ASCII
// and tab, so a control character never reaches a file name.
std::string request_header_text(const RawRequest& request, std::string_view name);

}  // namespace ruvo::core
