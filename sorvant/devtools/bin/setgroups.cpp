// setgroups: the developer's command line of the mix group writer.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/routing/setgroups.hpp"

int main(int argc, char** argv) {
    try {
        return setgroups::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "setgroups: " << e.what() << '\n';
        return 3;
    }
}
