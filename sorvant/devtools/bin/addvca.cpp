// addvca --read FILE.zud: the session's VCA masters, their faders and groups.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/routing/addvca.hpp"

int main(int argc, char** argv) {
    try {
        return addvca::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "addvca: " << e.what() << '\n';
        return 3;
    }
}
