// addclip2 IN.zud OUT.zud AUDIO.wav [TRACK POSITION] [--manifest FILE]: one audio file and
// its whole-file clip added to a session by writing the file.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/clips/addclip2.hpp"

int main(int argc, char** argv) {
    try {
        return addclip2::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "addclip2: " << e.what() << '\n';
        return 3;
    }
}
