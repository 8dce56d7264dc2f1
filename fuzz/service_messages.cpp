// The online services' texts: the relay's control messages, the address service's replies,
// the signalling service's challenge and the byte events of the tunnel. The first byte picks
// the message, the rest is its text.

#include <string>

#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "hosting/sharing/address_protocol.hpp"
#include "hosting/sharing/signaling_login.hpp"
#include "relay/relay_protocol.hpp"
#include "relay/tunnel_bytes.hpp"

namespace hosting = ruvo::hosting;
namespace relay = ruvo::relay;
using ruvo::fuzz::require;

namespace {

// The ranges are written out because std::isalnum follows the locale and is undefined for negative
// char values. Bytes from 0x80 up fall outside all three ranges, whether char is signed or not.
bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// There is no writer in this check, so the reader is compared with itself: a result that hung on
// state left by the first call would differ in the second.
void check_relay_control(std::string_view text) {
    const auto control = relay::read_relay_control(text);
    if (!control) return;
    const auto again = relay::read_relay_control(text);
    require(again.has_value() && *again == *control, "the same control twice");
}

void check_address_reply(std::string_view text) {
    constexpr std::string_view owner = "0123456789abcdef0123456789abcdef";
    const auto data = hosting::read_address_reply(text);
    if (!data) {
        // The message is the only thing a refusal gives its caller, so it may not be empty.
        require(!data.error().empty(), "a refused reply has a message");
        return;
    }
    (void)hosting::check_address_hello(*data);
    // The login check runs on any reply that reads, whatever its kind, against a fixed owner of 32
    // hex digits.
    const auto login = hosting::check_address_login(*data, owner);
    (void)login;
    const auto id = hosting::hosting_owner_id(text);
    if (id) {
        require(id->size() == 32, "an owner id is 32 digits", *id);
        for (const char c : *id) require((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'), "lower-case hex", *id);
    }
}

void check_challenge(std::string_view text) {
    const auto challenge = hosting::usable_challenge(text);
    if (!challenge) return;
    require(!challenge->empty() && challenge->size() <= hosting::max_challenge_bytes, "a challenge's length");
    for (const char c : *challenge) require(is_ascii_alnum(c), "a challenge is letters and digits", *challenge);
    // The id is made only from a challenge that passed. Forty hex digits of a 160-bit digest and a
    // minus sign make 41; a shorter id passes, an empty one does not.
    const auto id = hosting::signaling_server_id(*challenge);
    require(!id.empty() && id.size() <= 41, "a server id is a signed digest", id);
}

void check_tunnel_bytes(std::string_view text) {
    const auto bytes = relay::read_tunnel_bytes_payload(text);
    if (!bytes) return;
    // The decoded bytes are compared, not the texts, so a payload may be spelt differently from
    // the way the writer spells it.
    const auto again = relay::read_tunnel_bytes_payload(relay::write_tunnel_bytes_payload(*bytes));
    require(again.has_value() && *again == *bytes, "written bytes read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text = ruvo::fuzz::as_text(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0: check_relay_control(text); break;
    case 1: check_address_reply(text); break;
    case 2: check_challenge(text); break;
    default: check_tunnel_bytes(text); break;
    }
    return 0;
}
