#include <exception>
#include <iostream>

#include "container/ptxtree.hpp"

int main(int argc, char** argv) {
    try {
        return ptxtree::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "ptxtree: " << e.what() << '\n';
        return 3;
    }
}
