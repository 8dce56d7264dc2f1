/*
 * Reduces free text to one of two icon names, so that callers need not handle an unknown variant.
 */
#include "settings/app_icon.hpp"

#include "core/text/utf8.hpp"

namespace ruvo::settings {

std::string normalize_app_icon(std::string_view variant) {
    return core::to_lower_unicode(core::trim_white_space(variant)) == "dark" ? "dark" : "blue";
}

void set_app_icon(core::AppHandle& /*app*/, std::string_view /*variant*/) {}

}  // namespace ruvo::settings
