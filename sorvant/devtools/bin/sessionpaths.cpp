// sessionpaths --show FILE.zud: the folder lists of a session's audio tracks, save history and bounce settings.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/timeline/sessionpaths.hpp"

int main(int argc, char** argv) {
    try {
        return sessionpaths::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "sessionpaths: " << e.what() << '\n';
        return 3;
    }
}
