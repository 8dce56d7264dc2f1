/*
 * Formats each User-Agent text once, on its first call even with racing threads, and returns a
 * reference to that static string.
 */
#include "core/http/user_agent.hpp"

#include <fmt/format.h>

#include "core/product.hpp"

namespace ruvo::core::http {

const std::string& public_user_agent() {
    static const std::string text = fmt::format("{}/{} ({})", product_name, product_version, maker_web_address);
    return text;
}

const std::string& download_user_agent() {
    // The name and version are literals, so changing product_version leaves this text as it is.
    static const std::string text = fmt::format("RUDOVevuzeva/0.1 ({})", maker_web_address);
    return text;
}

}  // namespace ruvo::core::http
