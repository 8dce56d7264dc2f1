/*
 * Starts a network selection run in the background and records how it ended. The stop sender held
 * in NetworkState marks the current run: a start swaps in its own under the mutex, and a finishing
 * task compares before it writes. An old run that ends late therefore cannot overwrite its
 * successor's state.
 */
#include "core/runtime_asio.hpp"
#include "hosting/network/network_selection.hpp"
#include "hosting/network_state.hpp"

namespace ruvo::hosting::network {

boost::asio::awaitable<void> network_selection_task(std::shared_ptr<NetworkState> state, NetworkRun run, core::StopSender own,
                                                    NetworkCheckServices services, NetworkCheckTimes times) {
    const auto outcome = co_await network_selection(state, std::move(run), std::move(services), times);
    std::lock_guard lock(state->mutex);
    // A newer run or the end of sharing replaced the signal: this run's outcome is stale.
    if (!state->stop_signal || !state->stop_signal->same_signal(own)) co_return;
    state->stop_signal.reset();
    // On success the mode and message stay as the run itself wrote them.
    if (!outcome) {
        state->mode = "tunnel";
        state->message = outcome.error();
    }
}

namespace {

// Raises the old run's signal and installs `sender` in one step.
void install_run(NetworkState& state, const core::StopSender& sender) {
    std::lock_guard lock(state.mutex);
    if (state.stop_signal) {
        const auto old = std::move(*state.stop_signal);
        state.stop_signal.reset();
        old.send(true);
    }
    state.stop_signal = sender;
    state.methods.clear();
    state.mode = "tunnel";
}

}  // namespace

void start_network_selection(std::shared_ptr<NetworkState> state, std::string host, std::uint16_t server_port, NetworkCheckServices services,
                             NetworkCheckTimes times) {
    auto [sender, receiver] = core::make_stop_signal();
    // Installed before the task is spawned; a run that failed at once would otherwise find no
    // matching signal and lose its error text.
    install_run(*state, sender);
    NetworkRun run{std::move(host), server_port, std::move(receiver)};
    core::spawn_awaitable(network_selection_task(std::move(state), std::move(run), std::move(sender), std::move(services), times));
}

}  // namespace ruvo::hosting::network
