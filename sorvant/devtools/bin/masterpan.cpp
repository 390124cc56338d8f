// masterpan IN.zud OUT.zud dual KL KR | bal P: the master's dual pan or balance built from a bus
// and two mono aux tracks by writing a new session file.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "container/blocks.hpp"
#include "sorvant/writers/mix/masterpan.hpp"

int main(int argc, char** argv) {
    try {
        return masterpan::main(std::vector<std::string>(argv, argv + argc));
    } catch (const blocks::Refuse& r) {
        std::cout << "REFUSED: " << r.what() << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "masterpan: " << e.what() << '\n';
        return 3;
    }
}
