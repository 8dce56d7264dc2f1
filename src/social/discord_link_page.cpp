/*
 * Builds the HTML page the browser shows at the end of the Discord redirect. The renderer escapes
 * the title, the detail and the configured addresses, then places them with the fixed style sheet
 * into one template. It keeps no state, and the outcome flag selects the body class and whether
 * the closing hint appears.
 */
#include "social/discord_link_page.hpp"

#include <fmt/format.h>

#include "core/http/endpoints.hpp"
#include "core/text/utf8.hpp"

namespace ruvo::social {

namespace {

// Passed to the formatter as an argument, so its braces are not taken for placeholders. The
// selectors depend on the template: body classes "ok" and "err", and four spans inside .bg-fx.
constexpr std::string_view page_style = R"css(
*{box-sizing:border-box}
html,body{margin:0;min-height:100%}
body{min-height:100vh;display:flex;align-items:center;justify-content:center;color:#eef2f7;
  font-family:"Arimo",system-ui,sans-serif;font-weight:500;
  background:linear-gradient(180deg,#05070c 0%,#0a0d15 40%,#0d0710 75%,#090410 100%)}
.bg-fx{position:fixed;inset:0;overflow:hidden;pointer-events:none;z-index:0}
.bg-fx span{position:absolute;width:38vmax;height:38vmax;border-radius:50%;filter:blur(90px);opacity:.35;
  animation:drift 38s ease-in-out infinite alternate}
.bg-fx span:nth-child(1){background:#2b6cff;top:-12%;left:-8%}
.bg-fx span:nth-child(2){background:#b03cff;top:40%;right:-14%;animation-duration:46s}
.bg-fx span:nth-child(3){background:#ff3c9d;bottom:-18%;left:20%;animation-duration:52s}
.bg-fx span:nth-child(4){background:#20c7ff;top:10%;right:30%;animation-duration:60s}
@keyframes drift{from{transform:translate(0,0) scale(1)}to{transform:translate(6vw,-4vh) scale(1.15)}}
@media (prefers-reduced-motion:reduce){.bg-fx span{animation:none}}
@media (max-width:780px){.bg-fx{display:none}}
main{position:relative;z-index:1;max-width:560px;padding:48px 40px;text-align:center}
.brand{display:flex;align-items:center;justify-content:center;gap:14px;margin-bottom:28px;
  font-family:"Archivo Black",sans-serif;font-size:28px;letter-spacing:.04em}
.brand img{width:46px;height:46px}
h1{font-family:"Archivo Black",sans-serif;font-size:30px;margin:0 0 14px}
body.ok h1{color:#9fd6ff}
body.err h1{color:#ff9bd0}
.detail{color:rgba(238,242,247,.68);font-size:17px;line-height:1.5;margin:0 0 12px;word-break:break-word}
.hint{color:rgba(238,242,247,.44);font-size:14px;margin:0}
)css";

}  // namespace

// One pass over the input, so the ampersands it adds are not escaped again: a<b & c becomes a&lt;b
// &amp; c. Working by byte is fine for UTF-8, whose multi-byte sequences contain no ASCII bytes.
// Single quotes pass through, so attributes filled with the result must use double quotes, as the
// template does.
std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

std::string render_discord_oauth_page(bool ok, std::string_view title, std::string_view detail) {
    const auto record = core::http::endpoints();
    // The template appends "/icon.svg" and similar paths directly, so a trailing slash in the
    // configured address would be doubled.
    const auto site = html_escape(record.maker_site);
    const auto fonts = html_escape(record.fonts);
    const auto shown_title = html_escape(title);
    const auto trimmed_detail = core::trim_white_space(detail);
    // A detail that is empty or only white space gives no paragraph at all. The text is escaped
    // here, before the tags are put around it, because the finished fragment goes into the page as
    // markup.
    const std::string detail_html =
        trimmed_detail.empty() ? "" : "<p class=\"detail\">" + html_escape(trimmed_detail) + "</p>\n";
    const std::string hint_html = ok ? "<p class=\"hint\">You can close this tab and return to RUVO.</p>\n" : "";
    // Inserted values are not scanned for placeholders, so braces in a title or detail appear as
    // they are. Literal ampersands in the template have to be written as entities already, as in
    // the font address, since only the arguments were escaped.
    return fmt::format(
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta name=\"theme-color\" content=\"#05070c\">\n<title>{title}</title>\n"
        "<link rel=\"icon\" type=\"image/svg+xml\" href=\"{site}/icon.svg\">\n"
        "<link rel=\"preconnect\" href=\"{fonts}\">\n"
        "<link rel=\"stylesheet\" href=\"{fonts}/css2?family=Archivo+Black&amp;family=Arimo:wght@500;600;700&amp;display=swap\">\n"
        "<style>{style}</style>\n</head>\n<body class=\"{body_class}\">\n"
        "<div class=\"bg-fx\" aria-hidden=\"true\"><span></span><span></span><span></span><span></span></div>\n"
        "<main>\n<div class=\"brand\"><img src=\"{site}/icon-96.png\" width=\"46\" height=\"46\" alt=\"\">"
        "<span>RUVO</span></div>\n<h1>{title}</h1>\n{detail}{hint}</main>\n</body>\n</html>\n",
        fmt::arg("title", shown_title), fmt::arg("site", site), fmt::arg("fonts", fonts), fmt::arg("style", page_style),
        fmt::arg("body_class", ok ? "ok" : "err"), fmt::arg("detail", detail_html), fmt::arg("hint", hint_html));
}

}  // namespace ruvo::social
