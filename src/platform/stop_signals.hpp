#pragma once
// Ctrl+C, a closed terminal and a polite kill (SIGINT, SIGHUP, SIGTERM): the Linux form of a
// console control handler. They are caught for the whole process with a handler that only notes
// the number (blocking them in one thread would not do: libraries start threads of their own
// while they load, and the system may pick any of them), and a thread of its own hands each one
// to the process's taker.

#include <functional>

namespace ruvo::platform {

using StopSignalTaker = std::function<void(int signal)>;

// Catches the three signals from now on and hands each one to `take`, on the catcher's thread;
// a later call replaces the taker. With no taker (an empty one), a signal that comes ends the
// process as it would uncaught.
void take_stop_signals(StopSignalTaker take);

}  // namespace ruvo::platform
