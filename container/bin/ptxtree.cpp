#include <exception>
#include <iostream>

#include "container/ptxtree.hpp"

int main(int argc, char** argv) {
    try {
        return ptxtree::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "ptxtree: " << e.what() << '\n';
        // A file that cannot be read or taken apart ends the run as a missing one does.
        return 2;
    }
}
