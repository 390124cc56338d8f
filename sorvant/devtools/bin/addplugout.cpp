// addplugout IN.zud OUT.zud TRACK K=AUX ...: an instrument's extra outputs fed to aux tracks;
// addplugout --check FILE.zud holds the plug-in output rules against a save.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/plugins/addplugout.hpp"

int main(int argc, char** argv) {
    try {
        return addplugout::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "addplugout: " << e.what() << '\n';
        return 3;
    }
}
