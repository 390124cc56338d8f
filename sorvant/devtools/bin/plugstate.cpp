// plugstate: the stock insert state check of a session.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/plugins/plugstate.hpp"

int main(int argc, char** argv) {
    try {
        return plugstate::main(std::vector<std::string>(argv, argv + argc), std::cout);
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "plugstate: " << e.what() << '\n';
        return 3;
    }
}
