// addaux IN.zud OUT.zud NAME[:stereo|:mono] [--manifest FILE]: one empty aux track added by
// writing the session file.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/tracks/addaux.hpp"

int main(int argc, char** argv) {
    try {
        return addaux::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "addaux: " << e.what() << '\n';
        return 3;
    }
}
