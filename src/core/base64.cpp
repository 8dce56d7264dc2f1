#include "core/base64.hpp"

#include <sodium.h>

#include "platform/sodium_init.hpp"

namespace ruvo::core {

std::string encode_base64(std::string_view bytes) {
    constexpr int variant = sodium_base64_VARIANT_ORIGINAL;
    // The encoder is a pure function of libsodium's tables; it needs no initialisation.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      variant);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

Result<std::string> decode_base64(std::string_view text) {
    if (!platform::ensure_sodium()) return fail("The cryptography library could not start.");
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return fail("not valid base64");
    }
    out.resize(length);
    return out;
}

}  // namespace ruvo::core
