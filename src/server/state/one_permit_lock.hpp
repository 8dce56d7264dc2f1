#pragma once
// A lock with one permit that, unlike a mutex, may be given back by another thread than the one
// that took it, so an operation may hold it across the awaits of a task.

#include <optional>
#include <semaphore>
#include <utility>

namespace ruvo::server {

class OnePermitLock {
public:
    class Permit {
    public:
        Permit(Permit&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
        Permit& operator=(Permit&&) = delete;
        ~Permit() {
            if (lock_) lock_->permit_.release();
        }

    private:
        friend class OnePermitLock;
        explicit Permit(OnePermitLock* lock) : lock_(lock) {}
        OnePermitLock* lock_;
    };

    // Waits for the permit.
    Permit acquire() {
        permit_.acquire();
        return Permit(this);
    }

    // The permit when it is free now, else nothing.
    std::optional<Permit> try_acquire() {
        if (!permit_.try_acquire()) return std::nullopt;
        return Permit(this);
    }

private:
    std::binary_semaphore permit_{1};
};

}  // namespace ruvo::server
