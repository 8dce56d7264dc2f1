#pragma once
// The supervisor as an executable of its own beside the launcher. The launcher links the whole
// window stack, whose libraries the loader maps and relocates before `main`; a supervisor that
// only waits on its child should not hold those pages for the application's whole life. So the
// launcher's supervisor role replaces itself (exec) with `ruvo-supervisor` from its own folder,
// naming itself in RUVO_APPLICATION_EXECUTABLE, and that one supervises the launcher.

#include <filesystem>

namespace ruvo::app {

inline constexpr const char* supervisor_executable_name = "ruvo-supervisor";
inline constexpr const char* application_executable_name = "ruvo";
// The launcher the supervisor executable supervises; removed from its environment at start.
inline constexpr const char* application_path_variable = "RUVO_APPLICATION_EXECUTABLE";

// The launcher's supervisor role: becomes the supervisor executable beside this one, with the
// same arguments and environment. Comes back only when there is none (or it cannot be run); the
// caller then supervises in this process.
void become_supervisor_beside(char** argv);

// The supervisor executable: the launcher to supervise, from the variable (which it removes),
// else `ruvo` in this executable's folder.
std::filesystem::path application_to_supervise();

// The supervisor executable's entry: supervises the launcher, or, started as the application
// itself, becomes the launcher.
[[noreturn]] void run_supervisor_executable(int argc, char** argv);

}  // namespace ruvo::app
