// harlune: converts one Pro Tools session into one REAPER project.
#include <string>
#include <vector>

#include "common/faults.hpp"
#include "harlune/front/front.hpp"

// Before the program's own objects are made: too little memory to make them ends the run with
// its sentence.
__attribute__((constructor(101))) static void room_to_start() { common::room_to_start(1, "\n  Not converted: ", ".\n", 1); }

int main(int argc, char** argv) { return zud::harlune_main(std::vector<std::string>(argv, argv + argc)); }
