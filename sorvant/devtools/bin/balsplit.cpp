// balsplit IN.zud OUT.zud TRACK BUS P [LAW FLAGS]: a stereo track's balance built from a bus and two
// mono aux tracks by writing the session file.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/writers/mix/balsplit.hpp"

int main(int argc, char** argv) {
    try {
        return balsplit::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "balsplit: " << e.what() << '\n';
        return 3;
    }
}
