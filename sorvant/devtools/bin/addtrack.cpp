// addtrack IN.zud OUT.zud NAME [--manifest FILE]: one empty mono audio track, copied from the
// session's own last track, added by writing the file.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/devtools/addtrack_tool.hpp"

int main(int argc, char** argv) {
    try {
        return addtrack_tool::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "addtrack: " << e.what() << '\n';
        return 3;
    }
}
