#pragma once
// The first half of the launcher's ordinary exit path, which an update takes before it replaces
// the launcher: the application implements it (stop the local server, end public sharing, stop
// presence) and registers it at start-up; the exit itself is then asked for through
// AppHandle::request_exit.

#include <memory>

#include "core/result.hpp"

namespace ruvo::update {

class ExitPreparation {
public:
    virtual ~ExitPreparation() = default;
    // Ends what must not outlive the launcher. An error text refuses the exit, and the update
    // installs nothing; what the error says reaches the front end as it is.
    virtual Result<void> prepare_for_exit() = 0;
};

// The application's exit path for every later install; none until the application sets one.
void set_exit_preparation(std::shared_ptr<ExitPreparation> preparation);
std::shared_ptr<ExitPreparation> exit_preparation();

}  // namespace ruvo::update
