// volpath PATH [PATH ...]: each path's volume root, folders, label and serial.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/files/volpath.hpp"

int main(int argc, char** argv) {
    try {
        return volpath::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "volpath: " << e.what() << '\n';
        return 3;
    }
}
