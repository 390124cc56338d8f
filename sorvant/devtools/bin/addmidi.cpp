// addmidi IN.zud OUT.zud NAME[:inst|:instmono] ...: empty tick-based MIDI and instrument
// tracks added to a session; addmidi --read FILE.zud lists its tracks.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/midi/addmidi.hpp"

int main(int argc, char** argv) {
    try {
        return addmidi::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "addmidi: " << e.what() << '\n';
        return 3;
    }
}
