// setfolder: the developer's command line of the routing folder writer.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/routing/setfolder.hpp"

int main(int argc, char** argv) {
    try {
        return setfolder::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "setfolder: " << e.what() << '\n';
        return 3;
    }
}
