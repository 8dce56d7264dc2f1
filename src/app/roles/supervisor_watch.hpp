#pragma once
// The application's side of the job: when its supervisor dies, the application ends its job
// (itself and every process it started in the job), as a Windows job closed with its last
// handle would. Processes started with breakaway are not in the job and live on.

namespace ruvo::app {

// Takes the pipe named by RUVO_SUPERVISOR_PIPE (and removes the variable, so that no child of
// the application sees it) and watches it on a thread of its own. Gives false when there is no
// such pipe to watch. Call it before any other thread starts.
bool watch_supervisor();

}  // namespace ruvo::app
