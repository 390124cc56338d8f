// colorscheme: the developer's command line of the colour coding writer.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/tracks/colorscheme.hpp"

int main(int argc, char** argv) {
    try {
        return colorscheme::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "colorscheme: " << e.what() << '\n';
        return 3;
    }
}
