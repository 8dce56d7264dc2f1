#pragma once
// The one world-import request the in-game mod may have waiting for the player's decision, and
// when the last one was accepted. One slot lives for the whole process; tests make their own
// with a clock they drive.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::hosting {

inline constexpr std::string_view import_no_longer_available_text = "World import request is no longer available.";

struct PendingWorldImport {
    std::string id;
    std::string server_id;
    std::string save_folder;
    std::string display_name;
    bool operator==(const PendingWorldImport&) const = default;
};

constexpr auto json_fields(json::For<PendingWorldImport>) {
    using json::field;
    return json::record<PendingWorldImport>(
        "PendingWorldImport", field("id", &PendingWorldImport::id), field("server_id", &PendingWorldImport::server_id),
        field("save_folder", &PendingWorldImport::save_folder),
        field("display_name", &PendingWorldImport::display_name));
}

class WorldImportSlot {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::seconds offer_spacing{5};

    explicit WorldImportSlot(Clock clock = &std::chrono::steady_clock::now) : clock_(std::move(clock)) {}

    enum class Refusal { pending, rate_limited };
    // Parks a new request with a fresh id unless one is pending or the last accepted one is
    // less than five whole seconds old.
    std::variant<PendingWorldImport, Refusal> offer(std::string server_id, std::string save_folder,
                                                    std::string display_name);

    std::optional<PendingWorldImport> pending() const;

    // Removes the pending request when it has exactly this id; the last-accepted time stays.
    Result<void> take(std::string_view id);

    // Held for a whole approval, so a second approval of the same request waits for the first
    // and then finds it gone instead of importing the world again.
    std::unique_lock<std::mutex> approval_turn() { return std::unique_lock(approval_); }

private:
    Clock clock_;
    mutable std::mutex mutex_;
    std::optional<PendingWorldImport> pending_;
    std::optional<std::chrono::steady_clock::time_point> last_accepted_;
    std::mutex approval_;
};

// The process's slot; starts empty in every run.
WorldImportSlot& world_import_slot();

Result<void> take_world_import_request(WorldImportSlot& slot, std::string_view id);

// The pending request or null; never fails.
std::optional<PendingWorldImport> local_server_import_pending();

}  // namespace ruvo::hosting
