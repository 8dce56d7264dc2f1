/*
 * Carries one console line to the supervisor and waits for its outcome. The text is parsed first,
 * and a stop command leaves by its own path. Otherwise the sender is copied from the shared state
 * and given a request whose callback owns a ReplyEnd. That end posts an answer, or the news of its
 * own destruction, to a ReplySlot, where wait_for_reply picks it up on the same strand or gives up
 * at the deadline.
 */
#include "server/process/console_command.hpp"

#include <memory>
#include <optional>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/await_on.hpp"
#include "server/process/console_input.hpp"
#include "server/state/server_control.hpp"

namespace ruvo::server {
namespace console_command_detail {

namespace asio = boost::asio;
using Strand = asio::strand<asio::any_io_executor>;

// Where the supervisor's answer lands; touched only on its strand.
struct ReplySlot {
    explicit ReplySlot(const Strand& on) : strand(on), wake(on) {}
    Strand strand;
    // Serves as the wake-up signal as well as the time limit: cancelling it ends the wait early.
    asio::steady_timer wake;
    std::optional<Result<void>> answer;
    bool dropped = false;
};

// The one-shot sending end handed to the supervisor: an answer, or, when it goes unanswered,
// the news that it was dropped.
class ReplyEnd {
public:
    explicit ReplyEnd(std::shared_ptr<ReplySlot> slot) : slot_(std::move(slot)) {}
    ReplyEnd(const ReplyEnd&) = delete;
    ReplyEnd& operator=(const ReplyEnd&) = delete;
    // Runs when the last copy of the request's callback goes away, so a request discarded without
    // an answer is reported at once instead of waiting for the time limit.
    ~ReplyEnd() {
        if (!answered_) deliver([](ReplySlot& slot) { slot.dropped = true; });
    }

    void answer(Result<void> outcome) {
        // Only the first answer counts, and it also keeps the destructor silent.
        if (std::exchange(answered_, true)) return;
        deliver([outcome = std::move(outcome)](ReplySlot& slot) { slot.answer = outcome; });
    }

private:
    template <class Change>
    void deliver(Change change) {
        // The handler holds its own reference to the slot, so a reply arriving after the waiter
        // has timed out still has somewhere to land.
        asio::post(slot_->strand, [slot = slot_, change = std::move(change)] {
            change(*slot);
            slot->wake.cancel();
        });
    }

    std::shared_ptr<ReplySlot> slot_;
    bool answered_ = false;
};

asio::awaitable<Result<void>> wait_for_reply(std::shared_ptr<ReplySlot> slot, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The conditions are tested before each wait, so a reply posted before the wait began isn't
    // missed, and a cancelled timer only leads to another look.
    while (!slot->answer && !slot->dropped && std::chrono::steady_clock::now() < deadline) {
        slot->wake.expires_at(deadline);
        (void)co_await slot->wake.async_wait(asio::as_tuple(asio::use_awaitable));
    }
    // An answer wins over the deadline, even when both are found at the same wake-up.
    if (slot->answer) co_return *slot->answer;
    if (slot->dropped) co_return fail(std::string(stopped_before_sent_text));
    co_return fail(std::string(console_write_timed_out_text));
}

}  // namespace console_command_detail

boost::asio::awaitable<Result<void>> send_server_console_command(LocalServerState state, std::string text,
                                                                 std::chrono::milliseconds reply_limit) {
    namespace detail = console_command_detail;
    auto parsed = parse_console_input(text);
    if (!parsed) co_return fail(std::move(parsed.error()));
    if (std::holds_alternative<StopCommand>(*parsed)) co_return request_server_stop(state);

    // Copied out under the lock, so that the lock isn't held while sending or across the co_await.
    std::shared_ptr<ConsoleRequestSender> sender;
    {
        const auto data = state.data->lock();
        if (data->phase != phase::running) co_return fail(std::string(wait_until_running_text));
        if (!data->console_sender) co_return fail(std::string(console_unavailable_text));
        sender = data->console_sender;
    }
    const detail::Strand strand = boost::asio::make_strand(co_await boost::asio::this_coro::executor);
    auto slot = std::make_shared<detail::ReplySlot>(strand);
    auto reply = std::make_shared<detail::ReplyEnd>(slot);
    ConsoleRequest request{std::get<std::string>(std::move(*parsed)),
                           [reply](Result<void> outcome) { reply->answer(std::move(outcome)); }};
    reply.reset();  // the request alone holds the reply end now
    if (!sender->try_send(request)) co_return fail(std::string(console_busy_error));
    // Releases this coroutine's copy of the callback. If it were kept, the ReplyEnd would outlive
    // a request the supervisor discarded, and the wait would run to its full limit.
    request = {};
    co_return co_await core::await_on(strand, detail::wait_for_reply(std::move(slot), reply_limit));
}

}  // namespace ruvo::server
