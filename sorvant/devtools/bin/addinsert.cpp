// addinsert: the insert writer's command line.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/plugins/addinsert.hpp"

int main(int argc, char** argv) {
    try {
        return addinsert::main(std::vector<std::string>(argv, argv + argc), std::cout);
    } catch (const std::exception& e) {
        // Flushing first puts any report text already printed ahead of the error message when both
        // streams reach the same terminal.
        std::cout.flush();
        std::cerr << "addinsert: " << e.what() << '\n';
        return 3;
    }
}
