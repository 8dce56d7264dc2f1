/*
 * Turns stop signals into exit requests through a weak pointer, so the handler neither keeps the
 * application alive nor touches one already gone.
 */
#include "app/startup/stop_signal_exit.hpp"

#include "platform/stop_signals.hpp"

namespace ruvo::app {

ExitOnStopSignals::ExitOnStopSignals(const std::shared_ptr<shell::App>& app) {
    platform::take_stop_signals([weak = std::weak_ptr<shell::App>(app)](int) {
        if (const auto running = weak.lock()) running->request_exit(0);
    });
}

ExitOnStopSignals::~ExitOnStopSignals() { platform::take_stop_signals({}); }

}  // namespace ruvo::app
