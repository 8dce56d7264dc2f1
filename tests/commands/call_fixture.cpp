/*
 * Carries a command's payload to the dispatcher and hands the test its answer, along with the
 * thread that gave it. make_call packs the request with the fixture's current application, window
 * and states, so swapping one of those pointers affects only later calls. run_payload dispatches
 * such a call and blocks on an AnswerBox, whose mutex and condition variable let the answer come
 * from another thread. The text helpers build the argument errors that tests compare with.
 */
#include "call_fixture.hpp"

#include <fmt/format.h>

#include "commands/dispatch.hpp"
#include "hosting/hosting_address_state.hpp"
#include "hosting/network_state.hpp"
#include "support/wait_until.hpp"

namespace ruvo::commands::testing {

AnswerChannel AnswerBox::channel() {
    // The channel shares ownership of the state, so a late answer still has somewhere to land
    // after the box is gone.
    return AnswerChannel([shared = shared_](Answer answer) {
        {
            std::lock_guard lock(shared->mutex);
            shared->received = Received{std::move(answer), std::this_thread::get_id()};
        }
        shared->ready.notify_all();
    });
}

std::optional<Received> AnswerBox::wait(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(shared_->mutex);
    // The predicate is checked before sleeping, so an earlier answer is not missed and a zero
    // timeout simply polls.
    shared_->ready.wait_for(lock, timeout, [&] { return shared_->received.has_value(); });
    return shared_->received;
}

bool AnswerBox::answered() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->received.has_value();
}

CallFixture::CallFixture() {
    states->manage(server);
    states->manage(hosting);
    states->manage(std::make_shared<hosting::HostingAddressState>());
    states->manage(std::make_shared<hosting::NetworkState>());
}

CallFixture::~CallFixture() {
    // A body may leave a task behind that keeps the handle (list_accounts' session refresh): the
    // next test must not meet it in the same files, nor the process end under it.
    (void)test::wait_until([this] { return app.use_count() <= 1; }, std::chrono::seconds(30));
}

CommandCall CallFixture::make_call(std::string name, Payload payload, AnswerBox& box, core::RequestHeaders headers) {
    return CommandCall{std::move(name), std::move(payload), std::move(headers), CallContext{app, window, states},
                       box.channel()};
}

Answer CallFixture::run_payload(std::string name, Payload payload, core::RequestHeaders headers) {
    AnswerBox box;
    auto call = make_call(name, std::move(payload), box, std::move(headers));
    if (!dispatch_command(call)) {
        ADD_FAILURE() << name << " was not handled";
        // Returns at once, since waiting for an unhandled call would use up the whole timeout.
        return {false, not_found_text(name)};
    }
    auto received = box.wait();
    if (!received) {
        ADD_FAILURE() << name << " was not answered";
        return {};
    }
    return received->answer;
}

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string missing_key(std::string_view key, std::string_view command) {
    return invalid_args(key, command, fmt::format("command {} missing required key {}", command, key));
}

}  // namespace ruvo::commands::testing
