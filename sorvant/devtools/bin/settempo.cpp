// settempo: the developer's command line of the tempo and meter map writer.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/timeline/settempo.hpp"

int main(int argc, char** argv) {
    try {
        return settempo::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "settempo: " << e.what() << '\n';
        return 3;
    }
}
