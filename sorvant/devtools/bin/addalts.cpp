// addalts: the developer's command line of the alternate playlist writer.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/clips/addalts.hpp"

int main(int argc, char** argv) {
    try {
        return addalts::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "addalts: " << e.what() << '\n';
        return 3;
    }
}
