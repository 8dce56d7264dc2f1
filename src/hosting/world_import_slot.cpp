/*
 * Keeps at most one world import waiting: an offer fills the slot, readers get a copy, and taking
 * it by id empties it. These steps share one mutex, so a check and the change that follows it are
 * not interleaved with another call.
 */
#include "hosting/world_import_slot.hpp"

#include "core/random.hpp"

namespace ruvo::hosting {

std::variant<PendingWorldImport, WorldImportSlot::Refusal> WorldImportSlot::offer(std::string server_id,
                                                                                  std::string save_folder,
                                                                                  std::string display_name) {
    std::lock_guard lock(mutex_);
    if (pending_) return Refusal::pending;
    const auto now = clock_();
    if (last_accepted_ &&
        std::chrono::duration_cast<std::chrono::seconds>(now - *last_accepted_) < offer_spacing)
        return Refusal::rate_limited;
    pending_ = PendingWorldImport{core::random_hex_token(), std::move(server_id), std::move(save_folder),
                                  std::move(display_name)};
    last_accepted_ = now;
    return *pending_;
}

std::optional<PendingWorldImport> WorldImportSlot::pending() const {
    std::lock_guard lock(mutex_);
    return pending_;
}

Result<void> WorldImportSlot::take(std::string_view id) {
    std::lock_guard lock(mutex_);
    // Matching the id keeps a late answer to an earlier request from removing a newer one.
    if (!pending_ || pending_->id != id) return fail(std::string(import_no_longer_available_text));
    pending_.reset();
    return {};
}

WorldImportSlot& world_import_slot() {
    static WorldImportSlot slot;
    return slot;
}

Result<void> take_world_import_request(WorldImportSlot& slot, std::string_view id) { return slot.take(id); }

std::optional<PendingWorldImport> local_server_import_pending() { return world_import_slot().pending(); }

}  // namespace ruvo::hosting
