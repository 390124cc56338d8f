// setelastic: the developer's command line of the setelastic session tool.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/clips/setelastic.hpp"

int main(int argc, char** argv) {
    try {
        return setelastic::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "setelastic: " << e.what() << '\n';
        return 3;
    }
}
