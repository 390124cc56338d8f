// harlune: converts one Pro Tools session into one REAPER project.
#include <string>
#include <vector>

#include "harlune/front/front.hpp"

int main(int argc, char** argv) { return zud::harlune_main(std::vector<std::string>(argv, argv + argc)); }
