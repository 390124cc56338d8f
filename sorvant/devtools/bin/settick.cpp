// settick: the developer's command line of the tick-based track writer.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/clips/settick.hpp"

int main(int argc, char** argv) {
    try {
        return settick::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "settick: " << e.what() << '\n';
        return 3;
    }
}
