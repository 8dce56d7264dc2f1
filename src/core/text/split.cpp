/*
 * Cuts text into views at each separator; the text after the last separator, even if empty, is the
 * final piece.
 */
#include "core/text/split.hpp"

namespace ruvo::core {

std::vector<std::string_view> split_text(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    while (true) {
        const auto at = text.find(separator);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return pieces;
        text.remove_prefix(at + 1);
    }
}

}  // namespace ruvo::core
