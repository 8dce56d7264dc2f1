// The content sniffer reads leading bytes of any length and answers a MIME type or nothing; the
// answer depends on the bytes alone.

#include "config/content_sniffer.hpp"
#include "fuzz_support.hpp"

using ruvo::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input's size, so that a read past the end is seen by the sanitizer.
    const std::string bytes(ruvo::fuzz::as_text(data, size));
    const auto type = ruvo::config::sniff_content_type(bytes);
    if (!type) return 0;
    const auto slash = type->find('/');
    require(slash != std::string_view::npos && slash > 0 && slash + 1 < type->size(), "a MIME type", *type);
    require(ruvo::config::sniff_content_type(std::string(bytes)) == type, "the same bytes, the same type", *type);
    return 0;
}
