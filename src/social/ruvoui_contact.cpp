/*
 * Defines the one atomic that the header declares extern, starting at 0, which reads as no
 * contact.
 */
#include "social/ruvoui_contact.hpp"

namespace ruvo::social {

std::atomic<std::uint64_t> RUVOUI_LAST_SEEN_MS{0};

}  // namespace ruvo::social
