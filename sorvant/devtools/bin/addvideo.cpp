// addvideo IN OUT NAME MOVIE START[,START...]: a video track playing MOVIE added to a session;
// addvideo --read FILE.zud: the session's video tracks and their placements.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "container/blocks.hpp"
#include "sorvant/writers/video/addvideo.hpp"

int main(int argc, char** argv) {
    try {
        return addvideo::main(std::vector<std::string>(argv, argv + argc));
    } catch (const blocks::Refuse& e) {
        std::cout << "REFUSED: " << e.what() << "\nNo file kept.\n";
        return 1;
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "addvideo: " << e.what() << '\n';
        return 3;
    }
}
