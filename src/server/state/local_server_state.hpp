#pragma once
// The managed state of the one local server: its data behind a plain mutex, the closing flag
// that the first exit request sets for good, and the operation lock that keeps a start, a
// backup restore and the automation's backups and restarts apart. Each member is a shared
// handle, so a task keeps what it uses alive by copying it.

#include <atomic>
#include <memory>
#include <optional>
#include <string_view>

#include "server/state/local_server_data.hpp"

namespace ruvo::server {

inline constexpr std::string_view closing_text = "RUVO is closing.";

// One permit, only ever tried, never waited for: nobody can deadlock on it. The permit may be
// given back on another thread than the one that took it.
class OperationLock {
public:
    class Permit {
    public:
        Permit(Permit&& other) noexcept : lock_(std::move(other.lock_)) {}
        Permit& operator=(Permit&&) = delete;
        ~Permit() {
            if (lock_) lock_->held_.store(false);
        }

    private:
        friend class OperationLock;
        explicit Permit(std::shared_ptr<OperationLock> lock) : lock_(std::move(lock)) {}
        std::shared_ptr<OperationLock> lock_;
    };

    // The permit when it is free now, else nothing.
    static std::optional<Permit> try_acquire(const std::shared_ptr<OperationLock>& lock) {
        if (lock->held_.exchange(true)) return std::nullopt;
        return Permit(lock);
    }

private:
    std::atomic<bool> held_{false};
};

struct LocalServerState {
    static constexpr std::string_view managed_state_name = "LocalServerState";

    std::shared_ptr<SharedServerData> data = std::make_shared<SharedServerData>();
    std::shared_ptr<std::atomic<bool>> closing = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<OperationLock> operation_lock = std::make_shared<OperationLock>();

    std::optional<OperationLock::Permit> try_acquire_operation() const {
        return OperationLock::try_acquire(operation_lock);
    }
};

}  // namespace ruvo::server
