// The windowed application.
#include "app/shell/shell_main.hpp"

int main(int argc, char* argv[]) { return quorvel::run_application(argc, argv); }
