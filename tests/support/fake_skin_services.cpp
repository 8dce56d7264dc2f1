/*
 * Answers the profile, skin and cape routes from one in-memory profile and serves texture bytes
 * from a separate https server. A request reaches one of the handlers registered in the
 * FakeSkinProfile constructor, has its bearer token checked, may change skins_ or capes_, and on
 * success gets the whole profile back as JSON. An upload goes further: the form reader cuts the
 * file out of the body, the texture host serves it at a new path, and that address becomes the
 * worn skin. mutex_ guards the lists and counters and is not recursive, so handlers release it
 * before calling wear or profile_json.
 */
#include "support/fake_skin_services.hpp"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

namespace ruvo::test {
namespace fake_skin_detail {

using Json = nlohmann::ordered_json;

FakeResponse json_answer(const Json& body, int status = 200) {
    return FakeResponse{.status = status,
                        .headers = {{"Content-Type", "application/json; charset=utf-8"}},
                        .body = body.dump()};
}

// Every refusal names the same path in its body, whichever route it answers.
FakeResponse refusal(int status, std::string_view message) {
    return json_answer({{"path", "/minecraft/profile"}, {"errorMessage", message}}, status);
}

std::string_view trim_spaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The value of `key="…"` in a header value such as Content-Disposition.
std::string quoted_parameter(std::string_view header, std::string_view key) {
    // The opening quote belongs to the search text, so an unquoted value is not found and gives an
    // empty result.
    const std::string wanted = std::string(key) + "=\"";
    std::size_t at = 0;
    while ((at = header.find(wanted, at)) != std::string_view::npos) {
        // The text name=" also occurs inside filename="a.png". There the character before it is
        // 'e', so that hit is passed over and the search goes on behind it; only a space, a
        // semicolon or the start of the value may come before a key.
        if (at == 0 || header[at - 1] == ' ' || header[at - 1] == ';') {
            const auto start = at + wanted.size();
            const auto end = header.find('"', start);
            if (end == std::string_view::npos) return {};
            return std::string(header.substr(start, end - start));
        }
        at += wanted.size();
    }
    return {};
}

// Fills the part from the two headers it knows and ignores others. A line without a colon gives
// false, which makes the caller give up the whole form; an empty block is accepted and leaves the
// part's fields empty.
bool read_part_headers(std::string_view headers, FormPart& part) {
    while (!headers.empty()) {
        const auto end = headers.find("\r\n");
        const std::string_view line = headers.substr(0, end);
        // The caller cuts the block off before the blank line, so the last header has no line
        // break behind it. Emptying the view then ends the loop.
        headers = end == std::string_view::npos ? std::string_view() : headers.substr(end + 2);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return false;
        std::string name(line.substr(0, colon));
        // Header names are case-insensitive, so they are compared in lower case. Taking an
        // unsigned char keeps tolower defined for bytes above 127.
        std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const std::string_view value = trim_spaces(line.substr(colon + 1));
        if (name == "content-disposition") {
            part.name = quoted_parameter(value, "name");
            part.file_name = quoted_parameter(value, "filename");
        } else if (name == "content-type") {
            part.content_type = std::string(value);
        }
    }
    return true;
}

}  // namespace fake_skin_detail

// Walks the body from delimiter to delimiter and returns the parts only once the closing one is
// reached. A malformed spot on the way gives an empty list, not the parts read so far.
std::vector<FormPart> read_multipart_form(std::string_view content_type, std::string_view body) {
    constexpr std::string_view marker = "boundary=";
    const auto at = content_type.find(marker);
    if (!content_type.starts_with("multipart/form-data") || at == std::string_view::npos) return {};
    // Everything behind the marker counts as the boundary, so it has to be the last parameter and
    // stand without quotes.
    const std::string delimiter = "--" + std::string(content_type.substr(at + marker.size()));
    if (!body.starts_with(delimiter + "\r\n")) return {};
    std::vector<FormPart> parts;
    // Stands just behind the first delimiter line: with boundary X the delimiter is "--X", so the
    // first headers start at 3 + 2 = 5.
    std::size_t position = delimiter.size() + 2;
    // The line break before a delimiter belongs to the delimiter and not to the content, so it is
    // searched for together with it and stays out of the part's body.
    const std::string next_delimiter = "\r\n" + delimiter;
    while (true) {
        const auto head_end = body.find("\r\n\r\n", position);
        const auto part_end = body.find(next_delimiter, position);
        // A blank line found only behind the next delimiter belongs to a later part, which means
        // this one has no end to its headers.
        if (head_end == std::string_view::npos || part_end == std::string_view::npos || head_end > part_end) return {};
        FormPart part;
        if (!fake_skin_detail::read_part_headers(body.substr(position, head_end - position), part)) return {};
        // Skips the four bytes of the blank line. The content is copied by length, so zero bytes
        // and line breaks inside an image survive.
        part.body = std::string(body.substr(head_end + 4, part_end - head_end - 4));
        parts.push_back(std::move(part));
        position = part_end + next_delimiter.size();
        // The closing delimiter carries two more dashes and must end the body exactly; further
        // text behind it makes the form unreadable.
        if (body.substr(position) == "--\r\n") return parts;
        if (!body.substr(position).starts_with("\r\n")) return {};
        position += 2;
    }
}

FakeTextureHost::FakeTextureHost() : server({.https = true, .hosts = {std::string(fake_texture_host)}}) {}

void FakeTextureHost::serve(std::string path, std::string bytes) {
    server.route("GET", std::move(path),
                 FakeResponse{.status = 200, .headers = {{"Content-Type", "image/png"}}, .body = std::move(bytes)});
}

std::string FakeTextureHost::url(std::string_view path) const { return server.url(path); }

std::size_t FakeTextureHost::downloads(std::string_view path) const {
    const auto all = server.requests();
    return static_cast<std::size_t>(
        std::ranges::count_if(all, [&](const RecordedRequest& r) { return r.method == "GET" && r.path() == path; }));
}

// The handlers keep a pointer to this object and use both references, so the profile, the services
// and the texture host must all be alive while these routes can be called.
FakeSkinProfile::FakeSkinProfile(FakeMinecraftServices& services, FakeTextureHost& textures)
    : services_(services), textures_(textures) {
    services_.route(fake_routes::minecraft_profile, [this](const RecordedRequest& r) { return on_profile(r); });
    services_.route(fake_routes::minecraft_skins, [this](const RecordedRequest& r) { return on_skins(r); });
    services_.route(fake_routes::show_cape, [this](const RecordedRequest& r) { return on_show_cape(r); });
    services_.route(fake_routes::hide_cape, [this](const RecordedRequest& r) { return on_hide_cape(r); });
}

void FakeSkinProfile::set_skins(std::vector<FakeSkin> skins) {
    std::lock_guard lock(mutex_);
    skins_ = std::move(skins);
}

void FakeSkinProfile::set_capes(std::vector<FakeCape> capes) {
    std::lock_guard lock(mutex_);
    capes_ = std::move(capes);
}

// Gives a copy made under the lock, so a test can look through it while a handler replaces the
// list.
std::vector<FakeSkin> FakeSkinProfile::skins() const {
    std::lock_guard lock(mutex_);
    return skins_;
}

std::vector<FakeCape> FakeSkinProfile::capes() const {
    std::lock_guard lock(mutex_);
    return capes_;
}

// Takes mutex_ itself, so it must not be called with the lock held.
std::string FakeSkinProfile::profile_json() const {
    using fake_skin_detail::Json;
    std::lock_guard lock(mutex_);
    Json skins = Json::array();
    for (const auto& skin : skins_) {
        skins.push_back({{"id", skin.id}, {"state", skin.state}, {"url", skin.url}, {"variant", skin.variant}});
    }
    Json capes = Json::array();
    for (const auto& cape : capes_) {
        capes.push_back({{"id", cape.id}, {"state", cape.state}, {"url", cape.url}, {"alias", cape.alias}});
    }
    return Json{{"id", services_.account().profile_id},
                {"name", services_.account().profile_name},
                {"skins", skins},
                {"capes", capes}}
        .dump();
}

bool FakeSkinProfile::authorized(const RecordedRequest& request) const {
    // A request without the header yields no value, which compares unequal to the expected text
    // and so counts as unauthorized.
    return request.headers.get("Authorization") == "Bearer " + services_.account().minecraft_access_token;
}

FakeResponse FakeSkinProfile::on_profile(const RecordedRequest& request) const {
    if (!authorized(request)) return FakeResponse{.status = 401};
    return FakeResponse{.status = 200,
                        .headers = {{"Content-Type", "application/json; charset=utf-8"}},
                        .body = profile_json()};
}

// Replaces the whole list with one active skin, so earlier skins vanish from the profile. The
// variant is stored in upper case: "slim" becomes "SLIM". Takes mutex_ itself.
void FakeSkinProfile::wear(std::string url, std::string variant) {
    std::lock_guard lock(mutex_);
    std::ranges::transform(variant, variant.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // wears_ counts uploads and skins by address alike, while uploads_ counts uploads only. A skin
    // by address followed by an upload gives "worn-2" at "/texture/uploaded-1".
    const std::string id = "worn-" + std::to_string(++wears_);
    skins_ = {FakeSkin{.id = id, .state = "ACTIVE", .url = std::move(url), .variant = std::move(variant)}};
}

// The content type picks the way: a multipart form is an upload, and everything else is read as
// JSON with a "url".
FakeResponse FakeSkinProfile::on_skins(const RecordedRequest& request) {
    if (!authorized(request)) return FakeResponse{.status = 401};
    const std::string type = request.headers.get("Content-Type").value_or("");
    if (type.starts_with("multipart/form-data")) {
        const auto parts = read_multipart_form(type, request.body);
        const auto variant = std::ranges::find(parts, "variant", &FormPart::name);
        const auto file = std::ranges::find(parts, "file", &FormPart::name);
        if (variant == parts.end() || file == parts.end()) return fake_skin_detail::refusal(400, "bad form");
        int number = 0;
        {
            // Only the counter needs the lock here. It is released before wear and profile_json,
            // which lock again and would otherwise deadlock.
            std::lock_guard lock(mutex_);
            number = ++uploads_;
        }
        const std::string path = "/texture/uploaded-" + std::to_string(number);
        // The bytes are served before the address enters the profile, so a client that reads the
        // profile can download the skin at once.
        textures_.serve(path, file->body);
        // The services write texture addresses with plain http.
        std::string address = textures_.url(path);
        // Cuts the five characters of "https" and puts "http" in their place; the host, port and
        // path stay the same.
        address.replace(0, 5, "http");
        wear(std::move(address), variant->body);
        return FakeResponse{.status = 200, .body = profile_json()};
    }
    // With exceptions turned off, bad JSON gives a discarded value. That is no object, so it ends
    // in the 400 below.
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("url") || !body["url"].is_string()) {
        return fake_skin_detail::refusal(400, "bad request");
    }
    wear(body["url"].get<std::string>(), body.value("variant", "classic"));
    return FakeResponse{.status = 200, .body = profile_json()};
}

FakeResponse FakeSkinProfile::on_show_cape(const RecordedRequest& request) {
    if (!authorized(request)) return FakeResponse{.status = 401};
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    const std::string wanted = body.is_object() ? body.value("capeId", "") : "";
    {
        std::lock_guard lock(mutex_);
        // Ownership is checked before any state changes, so a refused request leaves the shown
        // cape as it was.
        if (std::ranges::find(capes_, wanted, &FakeCape::id) == capes_.end()) {
            return fake_skin_detail::refusal(400, "profile does not own cape");
        }
        // Showing one cape hides the others in the same pass, all under one lock, so no reader
        // sees two different capes active.
        for (auto& cape : capes_) cape.state = cape.id == wanted ? "ACTIVE" : "INACTIVE";
    }
    return FakeResponse{.status = 200, .body = profile_json()};
}

// Succeeds even when no cape is shown; the states then simply stay inactive.
FakeResponse FakeSkinProfile::on_hide_cape(const RecordedRequest& request) {
    if (!authorized(request)) return FakeResponse{.status = 401};
    {
        std::lock_guard lock(mutex_);
        for (auto& cape : capes_) cape.state = "INACTIVE";
    }
    return FakeResponse{.status = 200, .body = profile_json()};
}

}  // namespace ruvo::test
