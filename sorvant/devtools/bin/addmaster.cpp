// addmaster IN.zud OUT.zud NAME [--vol DB] [--manifest FILE] | --read FILE.zud: a master fader
// track added by writing the session file, or a session's master fader read.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/tracks/addmaster.hpp"

int main(int argc, char** argv) {
    try {
        return addmaster::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "addmaster: " << e.what() << '\n';
        return 3;
    }
}
