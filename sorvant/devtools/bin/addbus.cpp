// addbus: the developer's command line of the addbus session tool.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/routing/addbus.hpp"

int main(int argc, char** argv) {
    try {
        return addbus::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "addbus: " << e.what() << '\n';
        return 3;
    }
}
