// addwide IN.zud OUT.zud NAME AUDIO.wav PART... | --read FILE.zud: a wide track with the clips of
// one file of 3 to 8 channels written into a session, or the wide tracks of a session listed.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/tracks/addwide.hpp"

int main(int argc, char** argv) {
    try {
        return addwide::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "addwide: " << e.what() << '\n';
        return 3;
    }
}
