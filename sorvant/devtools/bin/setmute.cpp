// setmute: the developer's command line of the setmute session tool.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/tracks/setmute.hpp"

int main(int argc, char** argv) {
    try {
        return setmute::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "setmute: " << e.what() << '\n';
        return 3;
    }
}
