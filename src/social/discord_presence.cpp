#include "social/discord_presence.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "core/text/utf8.hpp"

namespace ruvo::social {

namespace {

// What the thread knows between two commands.
class PresenceSession {
public:
    explicit PresenceSession(RichPresenceClient& client) : client_(client), connected_(client.connect().has_value()) {}

    // False once the thread is to end.
    bool handle(const PresenceCommand& command) {
        if (const auto* activity = std::get_if<SetActivity>(&command)) {
            show(*activity);
        } else if (std::holds_alternative<ClearActivity>(command)) {
            clear();
        } else if (const auto* hide = std::get_if<SetHidden>(&command)) {
            hidden_ = hide->hidden;
            if (hidden_) clear();
        } else {
            shut_down();
            return false;
        }
        return true;
    }

private:
    void show(const SetActivity& activity) {
        if (hidden_ || last_ == activity) return;
        if (!connected_) {
            if (!client_.connect()) return;
            connected_ = true;
        }
        connected_ = client_.set_activity(activity).has_value();
        if (connected_) last_ = activity;
    }

    // A failed clear does not count as a lost connection: the next activity just tries anew.
    void clear() {
        last_.reset();
        if (connected_) static_cast<void>(client_.clear());
    }

    void shut_down() {
        if (!connected_) return;
        static_cast<void>(client_.clear());
        static_cast<void>(client_.close());
    }

    RichPresenceClient& client_;
    bool connected_;
    bool hidden_ = false;
    std::optional<SetActivity> last_;
};

// Set once: a second start never replaces the first thread's channel.
std::atomic<bool> presence_started{false};

}  // namespace

std::string discord_application_id() {
    if (const char* value = std::getenv("DISCORD_APPLICATION_ID")) {
        const std::string_view trimmed = core::trim_white_space(value);
        if (!trimmed.empty()) return std::string(trimmed);
    }
    return std::string(core::trim_white_space(builtin_discord_application_id));
}

void run_presence_thread(RichPresenceClient& client, std::unique_ptr<PresenceReceiver> receiver) {
    PresenceSession session(client);
    for (;;) {
        // The wait has no end of its own; the time-out only bounds one call.
        auto command = receiver->receive(std::chrono::hours(24));
        if (command && !session.handle(*command)) return;
    }
}

void start_discord_presence() {
    std::string id = discord_application_id();
    if (id.empty()) {
        fmt::print(stderr, "{}\n", presence_disabled_text);
        return;
    }
    if (presence_started.exchange(true)) return;
    auto receiver = open_presence_channel();
    if (!receiver) return;
    std::thread([id = std::move(id), receiver = std::move(receiver)]() mutable {
        auto client = make_rich_presence_client(std::move(id));
        run_presence_thread(*client, std::move(receiver));
    }).detach();
}

}  // namespace ruvo::social
