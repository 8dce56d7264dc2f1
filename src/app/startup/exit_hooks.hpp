#pragma once
// How the launcher ends and how it answers a second start: the window-event, run-event and
// second-instance hooks the start-up hands the shell.

#include <memory>
#include <string>
#include <vector>

#include "shell/app.hpp"

namespace ruvo::app {

// A close request of "main" ends the application, unless the local server must stop first.
void on_window_event(const std::shared_ptr<shell::App>& app, shell::Window& window, shell::WindowEvent& event);

// An exit request waits while the local server stops; the final exit ends sharing and tells the
// presence thread to shut down.
void on_run_event(const std::shared_ptr<shell::App>& app, shell::RunEvent& event);

// Shows and focuses "main", then hands every launcher link of the second start's command line
// (program included) to the pages as "share-deeplink", in order.
void on_second_instance(shell::App& app, const std::vector<std::string>& argv);

// Sends "share-deeplink" for each argument that is a launcher link; failures are ignored.
void forward_launcher_links(shell::App& app, const std::vector<std::string>& arguments);

// The last step of the exit, once the event loop has ended and with it the exit hooks (the
// local server stopped, sharing ended, presence told): the runtime stops, cancelling the tasks
// that still hold the application, so that it goes before the statics do.
void stop_background_work();

// The managed states' exit check: true while the exit must wait for the local server.
bool stop_local_server_on_exit(const std::shared_ptr<shell::App>& app);

}  // namespace ruvo::app
