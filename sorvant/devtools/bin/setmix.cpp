// setmix: the developer's command line of the setmix session tool.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/mix/setmix.hpp"

int main(int argc, char** argv) {
    try {
        return setmix::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "setmix: " << e.what() << '\n';
        return 3;
    }
}
