#include "app/roles/entry.hpp"

int main(int argc, char** argv) { return ruvo::app::main_entry(argc, argv); }
