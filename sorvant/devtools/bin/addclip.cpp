// addclip IN.zud OUT.zud AUDIO.wav TRACK POSITION [--manifest FILE]: one mono WAV file and its
// whole-file clip on a track, added to a session without audio by writing the file.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/devtools/addclip_tool.hpp"

int main(int argc, char** argv) {
    try {
        return addclip_tool::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "addclip: " << e.what() << '\n';
        return 3;
    }
}
