// plugauto --check FILE.zud: every plug-in automation lane of a session read and built again to
// the byte; plugauto --list FILE.zud: one line a lane.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/plugins/plugauto.hpp"

int main(int argc, char** argv) {
    try {
        return plugauto::main(std::vector<std::string>(argv, argv + argc), std::cout);
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "plugauto: " << e.what() << '\n';
        return 3;
    }
}
