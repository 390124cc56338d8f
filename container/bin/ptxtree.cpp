#include <malloc.h>

#include <exception>
#include <iostream>

#include "container/ptxtree.hpp"

int main(int argc, char** argv) {
    // The file, its plain text and the one written are each the session's size: freed ones stay
    // in the heap for the next, rather than going back to the kernel to be zeroed again.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    try {
        return ptxtree::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "ptxtree: " << e.what() << '\n';
        // A file that cannot be read or taken apart ends the run as a missing one does.
        return 2;
    }
}
