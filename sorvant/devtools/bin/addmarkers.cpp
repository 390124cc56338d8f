// addmarkers: the developer's command line of the addmarkers session tool.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/timeline/addmarkers.hpp"

int main(int argc, char** argv) {
    try {
        return addmarkers::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "addmarkers: " << e.what() << '\n';
        return 3;
    }
}
