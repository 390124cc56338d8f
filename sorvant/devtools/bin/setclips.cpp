// setclips: the developer's command line of the setclips session tool.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/clips/setclips.hpp"

int main(int argc, char** argv) {
    try {
        return setclips::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "setclips: " << e.what() << '\n';
        return 3;
    }
}
