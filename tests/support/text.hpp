#pragma once
// Building test texts of a given size.

#include <string>
#include <string_view>

namespace ruvo::test {

// `piece` `times` times over: repeat("\xc3\xa9", 128) is 128 two-byte characters.
inline std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

}  // namespace ruvo::test
