/*
 * Carries out requests to the address service, one at a time, on a logged-in connection cached in
 * the shared address state. Opening one follows a fixed order: read the hello, join the session,
 * confirm the account, send the login and check the answer. A request takes the cached session or
 * opens a new one, sends, reads one reply and puts the session back; a failure on the way drops
 * it.
 */
#include "hosting/sharing/address_client.hpp"

#include <optional>

#include "accounts/account_store.hpp"
#include "core/http/endpoints.hpp"
#include "hosting/sharing/address_protocol.hpp"
#include "hosting/sharing/address_socket.hpp"
#include "hosting/sharing/signaling_login.hpp"

namespace ruvo::hosting {
namespace {

namespace asio = boost::asio;
using Json = nlohmann::ordered_json;

// The cast is unchecked and `connection` must not be null. It holds because `open_session` stores
// an `AddressSocket`; another connection type in the slot would be undefined behaviour.
AddressSocket& socket_of(AddressServiceSession& session) {
    return static_cast<AddressSocket&>(*session.connection);
}

// Hello, login answer and ordinary replies all pass through here, so all three must use the same
// `ok` and `data` envelope.
asio::awaitable<Result<Json>> read_reply(AddressSocket& socket) {
    auto text = co_await socket.read_text(address_reply_limit_time);
    if (!text) co_return fail(std::move(text.error()));
    co_return read_address_reply(*text);
}

asio::awaitable<Result<AddressServiceSession>> open_session(std::shared_ptr<core::AppHandle> app,
                                                            const HostingAddressState& state,
                                                            const std::string& account_id) {
    auto opened = co_await AddressSocket::open(address_service_endpoint(), address_open_limit);
    if (!opened) co_return fail(std::move(opened.error()));
    auto& socket = **opened;
    // Has to be read before the login is sent, or the hello would be taken for the login's answer.
    auto hello = co_await read_reply(socket);
    if (!hello) co_return fail(std::move(hello.error()));
    if (auto checked = check_address_hello(*hello); !checked) co_return fail(std::move(checked.error()));
    auto login = co_await mojang_session_join(app, std::nullopt);
    if (!login) co_return fail(std::string(address_login_failed_text));
    // The join suspends, and the active account may change during it. Reading the owner again
    // keeps a session from being stored under an account that did not log in.
    auto account = accounts::active_account(app.get());
    if (!account) co_return fail(std::move(account.error()));
    auto owner = hosting_owner_id(account->id);
    if (!owner) co_return fail(std::move(owner.error()));
    if (*owner != account_id) co_return fail(std::string(account_changed_text));
    auto sent = co_await socket.send_text(address_login_message(login->server_id, login->username), address_send_limit);
    if (!sent) co_return fail(std::move(sent.error()));
    auto answer = co_await read_reply(socket);
    if (!answer) co_return fail(std::string(address_login_failed_text));
    if (auto checked = check_address_login(*answer, account_id); !checked) co_return fail(std::move(checked.error()));
    // Stamped after the login was accepted, with the same clock that the reuse check reads.
    co_return AddressServiceSession{
        .connection = std::move(*opened), .account_id = account_id, .authenticated_at = state.now()};
}

}  // namespace

// A plain function cannot await the lock, so it only tries it and touches the slot only when it
// got it.
void drop_address_session(HostingAddressState& state) {
    if (auto held = state.lock.try_lock(); held.owns_lock()) state.session.reset();
}

std::string address_service_endpoint() { return core::http::endpoints().address_service + "/local-hosting"; }

asio::awaitable<Result<Json>> address_service_request(std::shared_ptr<core::AppHandle> app, HostingAddressState& state,
                                                      std::string account_id, std::string op, std::string server_id,
                                                      std::string name) {
    // Held until the coroutine ends, so other requests wait for the whole exchange, including a
    // new login.
    auto held = co_await state.lock.lock();
    // The session leaves the slot for the whole exchange and returns only once its reply was
    // read: a request abandoned after its send (a cancelled caller) must not leave an unread
    // reply for the next request to take as its own.
    std::optional<AddressServiceSession> session = std::exchange(state.session, std::nullopt);
    // Age counts from the login, not the last use: at exactly 480 seconds the session is still
    // reused, beyond that it is replaced, as is one of another owner.
    if (session && (session->account_id != account_id || state.now() - session->authenticated_at > address_session_reuse))
        session.reset();
    if (!session) {
        auto opened = co_await open_session(app, state, account_id);
        if (!opened) co_return fail(std::move(opened.error()));
        session = std::move(*opened);
    }
    auto sent = co_await socket_of(*session).send_text(address_request_message(op, server_id, name), address_send_limit);
    if (!sent) co_return fail(std::string(address_unavailable_text));
    auto reply = co_await read_reply(socket_of(*session));
    // An error code from the service, such as a taken name, also counts as a failed reply. The
    // session is then dropped and the next request logs in again.
    if (!reply) co_return fail(std::move(reply.error()));
    state.session = std::move(session);
    co_return std::move(*reply);
}

}  // namespace ruvo::hosting
