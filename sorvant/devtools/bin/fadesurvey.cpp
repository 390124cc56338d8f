/*
 * Passes the command line to fadesurvey::main and turns an escaping std::exception into a stderr
 * message and status 1.
 */
#include <exception>
#include <iostream>

#include "sorvant/writers/clips/fadesurvey.hpp"

int main(int argc, char** argv) {
    try {
        return fadesurvey::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "fadesurvey: " << e.what() << '\n';
        return 1;
    }
}
