// addmidiclip IN.zud OUT.zud TRACK NAME START LENGTH NOTE ... | --check FILE ... | --read FILE:
// a MIDI clip of notes added to a tick-based MIDI track, clips rebuilt, or placed clips listed.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/midi/addmidiclip.hpp"

int main(int argc, char** argv) {
    try {
        return addmidiclip::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "addmidiclip: " << e.what() << '\n';
        return 3;
    }
}
