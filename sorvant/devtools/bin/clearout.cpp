// clearout IN.zud OUT.zud TRACK [TRACK ...]: the main output of named tracks taken away by
// writing the session file.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/routing/clearout.hpp"

int main(int argc, char** argv) {
    try {
        return clearout::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "clearout: " << e.what() << '\n';
        return 3;
    }
}
