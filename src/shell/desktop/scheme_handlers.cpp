/*
 * Answers the requests that web views make on the app's scheme and on "asset". register_schemes
 * binds serve_app and serve_file to a context; serve_app sends paths under ipc_path to
 * receive_call and the rest to the host's assets, while serve_file reads through the asset scope.
 * Every reply ends in finish. A command call is answered later: its request is kept alive by an
 * extra reference until the reply, which may come from another thread, has been posted back to the
 * GTK loop. The handlers hold the host's bare address, so it must outlive the contexts.
 */
#include "shell/desktop/scheme_handlers.hpp"

#include <cstring>
#include <memory>

#include <nlohmann/json.hpp>

#include "shell/desktop/gtk_main.hpp"
#include "shell/detail/file_response.hpp"
#include "shell/detail/url_text.hpp"

namespace ruvo::shell::desktop {
namespace {

using detail::BackendHost;

void finish(WebKitURISchemeRequest* request, const AssetResponse& answer) {
    // g_bytes_new copies the body, so the answer may be destroyed as soon as this returns, though
    // WebKit reads the stream later.
    auto* bytes = g_bytes_new(answer.body.data(), answer.body.size());
    auto* stream = g_memory_input_stream_new_from_bytes(bytes);
    auto* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers) {
        // WebKit takes the content type through a setter of its own, so it is kept out of the
        // general headers whatever its case.
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
            webkit_uri_scheme_response_set_content_type(response, value.c_str());
        } else {
            soup_message_headers_append(headers, name.c_str(), value.c_str());
        }
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

std::string header(WebKitURISchemeRequest* request, const char* name) {
    auto* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
    return value ? value : "";
}

// Reads the whole body synchronously on the calling thread; a request without a body gives an
// empty string.
std::string body_of(WebKitURISchemeRequest* request) {
    std::string body;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (!stream) return body;
    char buffer[16384];
    for (;;) {
        const auto got = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
        // Zero marks the end of the stream and a negative count an error; both end the loop with
        // the bytes read so far.
        if (got <= 0) break;
        body.append(buffer, static_cast<std::size_t>(got));
    }
    g_object_unref(stream);
    return body;
}

CallHeaders page_headers(WebKitURISchemeRequest* request) {
    CallHeaders out;
    auto* headers = webkit_uri_scheme_request_get_http_headers(request);
    if (!headers) return out;
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
        std::string lower(name);
        for (auto& c : lower) c = static_cast<char>(g_ascii_tolower(c));
        // Commands see only the page's own "x-" headers and the content type: "X-File-Name"
        // arrives as "x-file-name", while "X-Ruvo-Invoke-Key" is held back. Names are lowered
        // because CommandCall::header looks them up that way.
        if ((lower.starts_with("x-") && !lower.starts_with("x-ruvo-")) || lower == "content-type") out.emplace_back(lower, value);
    }
    return out;
}

// WebKit checks calls on a custom scheme like cross-origin ones, even from the same origin.
AssetResponse ipc_answer(int status, std::string type, std::string body) {
    // A custom header that pages send with a call must be named in Access-Control-Allow-Headers,
    // or the preflight check fails and the call is not sent.
    return {status,
            {{"Content-Type", std::move(type)},
             {"Access-Control-Allow-Origin", app_origin},
             {"Access-Control-Allow-Credentials", "true"},
             {"Access-Control-Allow-Methods", "POST"},
             {"Access-Control-Allow-Headers", "Content-Type, X-Ruvo-Invoke-Key, X-File-Name, X-Mc-Version, X-Modpack-Id"},
             {"Cache-Control", "no-store"}},
            std::move(body)};
}

AssetResponse answer_of(const Outcome& outcome) {
    switch (outcome.kind) {
        case Outcome::Kind::resolved: return ipc_answer(200, "application/json", outcome.text);
        case Outcome::Kind::rejected:
            // Plain error text is quoted into a JSON string. The replace handler turns invalid
            // UTF-8 into replacement characters, where the default one would throw.
            return ipc_answer(400, "application/json",
                              nlohmann::json(outcome.text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        case Outcome::Kind::rejected_json: return ipc_answer(400, "application/json", outcome.text);
        case Outcome::Kind::dropped: break;
    }
    // A dropped call still finishes its request, with an empty 204, so the reference taken in
    // receive_call is released.
    return ipc_answer(204, "text/plain", {});
}

void receive_call(BackendHost& host, WebKitURISchemeRequest* request, std::string_view path) {
    detail::IncomingCall call;
    call.invoke_key = header(request, "X-Ruvo-Invoke-Key");
    // serve_app has already matched the prefix, so substr cannot run past the end.
    call.command = detail::percent_decode(path.substr(std::strlen(ipc_path)));
    auto* view = webkit_uri_scheme_request_get_web_view(request);
    const auto origin = header(request, "Origin");
    // Both conditions count: the view must show an app page, and the Origin header must be absent
    // or equal to the app's. A foreign Origin makes the call non-local even when the view itself
    // shows an app page.
    call.local_origin = shows_app_page(view) && (origin.empty() || origin == app_origin);
    // Without an Origin header the view's current address stands in; with no view or no address
    // the text stays empty.
    call.origin_url = origin.empty() && view && webkit_web_view_get_uri(view) ? webkit_web_view_get_uri(view) : origin;
    auto body = body_of(request);
    // Compared by prefix because the type may carry a parameter such as "; charset=utf-8".
    // Anything else, a missing type included, is passed on as raw bytes.
    if (header(request, "Content-Type").starts_with("application/json")) {
        call.payload = JsonArgs{std::move(body)};
    } else {
        call.payload = RawBody{{body.begin(), body.end()}};
    }
    call.headers = page_headers(request);
    // Pairs with the unref in the posted task, so the reply must run exactly once: without it the
    // request leaks, and a second run would finish a request already released.
    g_object_ref(request);
    call.reply = [request](Outcome outcome) {
        post_to_gtk([request, answer = answer_of(outcome)] {
            finish(request, answer);
            g_object_unref(request);
        });
    };
    host.deliver_call(std::move(call));
}

void serve_app(WebKitURISchemeRequest* request, gpointer data) {
    auto& host = *static_cast<BackendHost*>(data);
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    const std::string path = webkit_uri_scheme_request_get_path(request);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (path.starts_with(ipc_path)) {
        // Returns with the request still open; the call's reply finishes it.
        if (method && std::strcmp(method, "POST") == 0) return receive_call(host, request, path);
        if (method && std::strcmp(method, "OPTIONS") == 0) return finish(request, ipc_answer(204, "text/plain", {}));
        return finish(request, {405, {{"Content-Type", "text/plain"}}, "method not allowed"});
    }
    // The request path, still encoded, as the page asked for it.
    std::string_view rest(uri);
    rest.remove_prefix(std::min(rest.size(), std::strlen(app_origin)));
    finish(request, host.serve_app_asset({uri, std::string(detail::without_query(rest)), app_origin}));
}

void serve_file(WebKitURISchemeRequest* request, gpointer data) {
    auto& host = *static_cast<BackendHost*>(data);
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    std::string_view rest(uri);
    rest.remove_prefix(std::min(rest.size(), std::strlen(files_base)));
    // The query is cut before decoding, so an encoded question mark stays in the file name:
    // "a%3Fb.png?v=2" gives "a?b.png".
    const auto file = detail::percent_decode(detail::without_query(rest));
    finish(request, detail::answer_file_request(host.asset_scope(), file, header(request, "Range")));
}

}  // namespace

// False for a null view and for one that has no address yet.
bool shows_app_page(WebKitWebView* view) {
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    return uri && std::string_view(uri).starts_with(app_page_prefix);
}

void register_schemes(WebKitWebContext* context, BackendHost& host) {
    webkit_web_context_register_uri_scheme(context, app_scheme, serve_app, &host, nullptr);
    webkit_web_context_register_uri_scheme(context, "asset", serve_file, &host, nullptr);
    auto* security = webkit_web_context_get_security_manager(context);
    for (const char* scheme : {app_scheme, "asset"}) {
        // Secure keeps these schemes from counting as mixed content, and the CORS setting lets app
        // pages fetch across the two schemes.
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
        // Foreign pages cannot load or fetch from either.
        webkit_security_manager_register_uri_scheme_as_local(security, scheme);
    }
}

}  // namespace ruvo::shell::desktop
