// teachlib: lists a teacher library and cuts the shipped library out of the full one.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/plugins/identity/teachlib.hpp"

int main(int argc, char** argv) {
    try {
        return teachlib::main(std::vector<std::string>(argv, argv + argc), std::cout);
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "teachlib: " << e.what() << '\n';
        return 3;
    }
}
