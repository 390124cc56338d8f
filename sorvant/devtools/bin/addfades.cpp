// addfades: the developer's command line of the addfades session tool.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/clips/addfades.hpp"

int main(int argc, char** argv) {
    try {
        return addfades::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "addfades: " << e.what() << '\n';
        return 3;
    }
}
