#pragma once
// The page the browser shows after Discord sends it back to the receiver.

#include <string>
#include <string_view>

namespace ruvo::social {

// "&" first, then "<", ">" and the double quote; nothing else.
std::string html_escape(std::string_view text);

// One self-contained HTML document; the detail paragraph only when the trimmed detail is not
// empty, the closing hint only on an ok page.
std::string render_discord_oauth_page(bool ok, std::string_view title, std::string_view detail);

}  // namespace ruvo::social
