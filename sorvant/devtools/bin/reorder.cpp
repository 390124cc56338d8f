// reorder: the developer's command line of the track order tool.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/tracks/reorder.hpp"

int main(int argc, char** argv) {
    try {
        return reorder::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "reorder: " << e.what() << '\n';
        return 3;
    }
}
