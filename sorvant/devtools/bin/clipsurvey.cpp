/*
 * Passes the command line to clipsurvey::main and turns an escaping std::exception into a stderr
 * message and status 1.
 */
#include <exception>
#include <iostream>

#include "sorvant/session/clipsurvey.hpp"

int main(int argc, char** argv) {
    try {
        return clipsurvey::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "clipsurvey: " << e.what() << '\n';
        return 1;
    }
}
