// addnotes: project notes written into a session as memory locations of kind None, or listed.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/timeline/addnotes.hpp"

int main(int argc, char** argv) {
    try {
        return addnotes::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "addnotes: " << e.what() << '\n';
        return 3;
    }
}
