// setmidiout IN.zud OUT.zud TRACK=PLUGIN ...: instrument tracks given MIDI outputs to their
// instruments; setmidiout --check FILE.zud checks a session's MIDI destinations.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/midi/setmidiout.hpp"

int main(int argc, char** argv) {
    try {
        return setmidiout::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "setmidiout: " << e.what() << '\n';
        return 3;
    }
}
