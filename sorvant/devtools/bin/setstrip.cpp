// setstrip: the developer's command line of the setstrip session tool.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/tracks/setstrip.hpp"

int main(int argc, char** argv) {
    try {
        return setstrip::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "setstrip: " << e.what() << '\n';
        return 3;
    }
}
