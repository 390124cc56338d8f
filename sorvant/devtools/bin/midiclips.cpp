// midiclips FILE.zud ...: the MIDI clip records and placements of sessions, field by field.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/midi/midiclips.hpp"

int main(int argc, char** argv) {
    try {
        return midiclips::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "midiclips: " << e.what() << '\n';
        return 3;
    }
}
