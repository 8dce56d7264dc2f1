#pragma once
// The managed states of the application: one shared object per type, registered at start-up
// and handed to every command that names its type. A state type names itself for the command
// table with `static constexpr std::string_view managed_state_name`.

#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <typeindex>

namespace ruvo::core {

template <class T>
concept ManagedState = requires {
    { T::managed_state_name } -> std::convertible_to<std::string_view>;
};

class ManagedStates {
public:
    // Registers `state` unless a state of its type is there already; tells whether it did.
    template <ManagedState T>
    bool manage(std::shared_ptr<T> state) {
        std::lock_guard lock(mutex_);
        return states_.emplace(std::type_index(typeid(T)), std::move(state)).second;
    }

    // The state of type T; empty when none was registered.
    template <ManagedState T>
    std::shared_ptr<T> get() const {
        std::lock_guard lock(mutex_);
        const auto found = states_.find(std::type_index(typeid(T)));
        if (found == states_.end()) return nullptr;
        return std::static_pointer_cast<T>(found->second);
    }

private:
    mutable std::mutex mutex_;
    std::map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace ruvo::core
