// server.properties as the server and the player leave it: whatever the reader takes must be
// written back to a pure ASCII text with LF line ends that reads as the same keys and values.

#include <map>
#include <string>

#include "fuzz_support.hpp"
#include "server/files/server_properties.hpp"
#include "server/files/server_properties_read.hpp"

namespace server = ruvo::server;
using ruvo::fuzz::require;

namespace {

// ASCII whose only line break is the line feed.
bool is_plain_ascii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\r') return false;
    }
    return true;
}

void check_written(const std::map<std::string, std::string>& properties) {
    const std::string written = server::server_properties_text(properties);
    require(written.starts_with(server::server_properties_header), "the header comes first");
    require(is_plain_ascii(written), "the file is plain ASCII", written);
    const auto again = server::parse_server_properties(written);
    require(again.has_value(), "the written file reads", again ? std::string_view{} : std::string_view(again.error()));
    require(*again == properties, "the written file reads as the same pairs", written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = ruvo::fuzz::as_text(data, size);
    // A single escaped piece, as a key or value arrives.
    (void)server::unescape_property_text(text);
    const auto properties = server::parse_server_properties(text);
    if (properties) check_written(*properties);
    return 0;
}
