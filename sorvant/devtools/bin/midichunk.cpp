// midichunk --read FILE.zud | --check FILE.zud ...: the MIDI event chunks of sessions read and built
// again byte for byte.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/midi/midichunk.hpp"

int main(int argc, char** argv) {
    try {
        return midichunk::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "midichunk: " << e.what() << '\n';
        return 3;
    }
}
