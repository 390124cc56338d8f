// addtracks IN.zud OUT.zud SPEC [SPEC ...] [--manifest FILE]: empty audio tracks added by
// writing the session file.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/tracks/addtracks.hpp"

int main(int argc, char** argv) {
    try {
        return addtracks::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "addtracks: " << e.what() << '\n';
        return 3;
    }
}
