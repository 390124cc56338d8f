// addclips IN.zud OUT.zud AUDIO.wav TRACK PART [PART ...] [--manifest FILE]: clips that are
// parts of one mono audio file put on a track by writing the session file.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/clips/addclips.hpp"

int main(int argc, char** argv) {
    try {
        return addclips::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "addclips: " << e.what() << '\n';
        return 3;
    }
}
