// addsend: the developer's command line of the addsend session tool.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/routing/addsend.hpp"

int main(int argc, char** argv) {
    try {
        return addsend::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "addsend: " << e.what() << '\n';
        return 3;
    }
}
