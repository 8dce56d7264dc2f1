/*
 * Passes the command line straight to the supervisor role and adds nothing.
 */
#include "app/roles/supervisor_beside.hpp"

int main(int argc, char** argv) { ruvo::app::run_supervisor_executable(argc, argv); }
