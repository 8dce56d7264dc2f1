#pragma once
// Reads a Content-Security-Policy header back into directives, whatever their order.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace ruvo::config::test {

using Directives = std::map<std::string, std::vector<std::string>>;

// Directives apart by exactly "; ", sources by exactly one space; anything else fails the test.
inline Directives parse_policy_header(std::string_view header) {
    Directives directives;
    const auto split = [](std::string_view text, std::string_view separator) {
        std::vector<std::string> parts;
        while (true) {
            const auto at = text.find(separator);
            parts.emplace_back(text.substr(0, at));
            if (at == std::string_view::npos) return parts;
            text.remove_prefix(at + separator.size());
        }
    };
    for (const auto& directive : split(header, "; ")) {
        auto words = split(directive, " ");
        EXPECT_GE(words.size(), 2u) << directive;
        for (const auto& word : words) EXPECT_FALSE(word.empty()) << "double space in " << directive;
        const auto name = words.front();
        words.erase(words.begin());
        EXPECT_TRUE(directives.emplace(name, std::move(words)).second) << "repeated " << name;
    }
    return directives;
}

}  // namespace ruvo::config::test
