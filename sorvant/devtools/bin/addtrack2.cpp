// addtrack2 IN.zud OUT.zud NAME [--manifest FILE]: one empty mono audio track, built from the
// stored template, added to a real session by writing the file.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/devtools/addtrack2_tool.hpp"

int main(int argc, char** argv) {
    try {
        return addtrack2_tool::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "addtrack2: " << e.what() << '\n';
        return 3;
    }
}
