// setauto: the developer's command line of the setauto session tool.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/mix/setauto.hpp"

int main(int argc, char** argv) {
    try {
        return setauto::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "setauto: " << e.what() << '\n';
        return 3;
    }
}
