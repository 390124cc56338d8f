// Developer commands of the wording tables: survey, check and lint.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "sorvant/report/report_wording.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    try {
        return report_wording::main(args, std::cout);
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "report_wording: " << e.what() << "\n";
        return 1;
    }
}
