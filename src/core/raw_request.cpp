/*
 * Checks a header value twice: as sent, for visible ASCII or tab, and once percent-decoded, for
 * UTF-8.
 */
#include "core/raw_request.hpp"

#include "core/text/percent.hpp"
#include "core/text/utf8.hpp"

namespace ruvo::core {

std::string request_header_text(const RawRequest& request, std::string_view name) {
    const auto value = request.header(name);
    if (!value) return {};
    const bool visible = std::ranges::all_of(*value, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
    });
    if (!visible) return {};
    auto decoded = percent_decode(*value);
    // "%C3%A9" becomes "é", while "%FF" decodes to a lone invalid byte and is therefore returned
    // as "%FF".
    if (!is_valid_utf8(decoded)) return std::string(*value);
    return decoded;
}

}  // namespace ruvo::core
