#pragma once
// Managed states: one shared object per type, registered once while the application is built
// and looked up by type afterwards from any thread. States that name themselves for the command
// table are also kept in a core::ManagedStates, which is what commands are handed.

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <typeindex>
#include <vector>

#include "core/managed_states.hpp"

namespace ruvo::shell {

class StateRegistry {
public:
    // False when a state of this type is already managed; the first one stays.
    template <class T>
    bool manage(std::shared_ptr<T> state) {
        std::lock_guard lock(mutex_);
        if constexpr (core::ManagedState<T>) {
            if (!states_.contains(std::type_index(typeid(T)))) core_states_->manage(state);
        }
        const auto [at, inserted] = states_.try_emplace(std::type_index(typeid(T)), std::move(state));
        if (inserted) order_.push_back(at->first);
        return inserted;
    }

    // The managed state of this type, or null.
    template <class T>
    std::shared_ptr<T> try_get() const {
        std::lock_guard lock(mutex_);
        const auto found = states_.find(std::type_index(typeid(T)));
        return found == states_.end() ? nullptr : std::static_pointer_cast<T>(found->second);
    }

    // The managed state of this type; asking for one that was never managed is a programming
    // error and throws std::logic_error.
    template <class T>
    T& get() const {
        auto state = try_get<T>();
        if (!state) throw std::logic_error(std::string("state not managed: ") + typeid(T).name());
        return *state;
    }

    // The states that commands see: those with a managed_state_name.
    std::shared_ptr<const core::ManagedStates> command_states() const { return core_states_; }

    // The types in the order they were registered.
    std::vector<std::type_index> order() const {
        std::lock_guard lock(mutex_);
        return order_;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::type_index, std::shared_ptr<void>> states_;
    std::vector<std::type_index> order_;
    std::shared_ptr<core::ManagedStates> core_states_ = std::make_shared<core::ManagedStates>();
};

}  // namespace ruvo::shell
