#include "server/admin/automation.hpp"

#include "server/state/local_server_dir.hpp"

namespace ruvo::server {

void start_server_automation(core::AppHandle& app, AutomationState& /*state: gets a recovered restore's notice*/) {
    // Both halves work in the server folder: the journal of an interrupted restore lies there,
    // and the scheduler runs the plans kept there. While no folder is known, nothing can have
    // been restored and no plan saved, so nothing is recovered and no scheduler task started:
    // a one-second tick would wake the runtime for nothing. Recovery and the scheduler belong
    // here once the server folder and its plans exist.
    if (!local_server_dir(app)) return;
}

}  // namespace ruvo::server
