// setdepth: the developer's command line of the setdepth session tool.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/mix/setdepth.hpp"

int main(int argc, char** argv) {
    try {
        return setdepth::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "setdepth: " << e.what() << '\n';
        return 3;
    }
}
