// settc: the developer's command line of the timecode writer.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/timeline/settc.hpp"

int main(int argc, char** argv) {
    try {
        return settc::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "settc: " << e.what() << '\n';
        return 3;
    }
}
