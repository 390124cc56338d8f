// addstereo IN.zud OUT.zud AUDIO.wav TRACK PART [PART ...] [--manifest FILE]: clips of one
// stereo audio file put on a stereo track by writing the session file.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/clips/addstereo.hpp"

int main(int argc, char** argv) {
    try {
        return addstereo::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "addstereo: " << e.what() << '\n';
        return 3;
    }
}
