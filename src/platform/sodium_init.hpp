#pragma once
// libsodium must be initialised once before its random source and ciphers are used.

#include <sodium.h>

namespace ruvo::platform {

// True when libsodium is ready; safe and cheap to call from any thread, any number of times.
inline bool ensure_sodium() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace ruvo::platform
