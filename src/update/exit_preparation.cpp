/*
 * Keeps the registered exit path behind a mutex and hands out shared_ptr copies, so that a
 * caller's object stays alive when another is registered meanwhile.
 */
#include "update/exit_preparation.hpp"

#include <mutex>

namespace ruvo::update {
namespace {

std::mutex mutex;
std::shared_ptr<ExitPreparation> registered;

}  // namespace

void set_exit_preparation(std::shared_ptr<ExitPreparation> preparation) {
    const std::lock_guard lock(mutex);
    registered = std::move(preparation);
}

std::shared_ptr<ExitPreparation> exit_preparation() {
    const std::lock_guard lock(mutex);
    return registered;
}

}  // namespace ruvo::update
