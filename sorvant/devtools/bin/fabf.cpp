// fabf: the FabFilter state check and listing.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/plugins/makers/fabf.hpp"

int main(int argc, char** argv) {
    try {
        // The program name stays at index 0 of the words; the returned number becomes the exit
        // status unless an exception escapes.
        return fabf::main(std::vector<std::string>(argv, argv + argc), std::cout);
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "fabf: " << e.what() << '\n';
        return 3;
    }
}
