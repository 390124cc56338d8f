#include <malloc.h>

#include <exception>
#include <iostream>

#include "common/faults.hpp"
#include "container/ptxtree.hpp"

// Before the program's own objects are made: too little memory to make them ends the run with
// its sentence.
__attribute__((constructor(101))) static void room_to_start() { common::room_to_start(2, "ptxtree: ", "\n", 2); }

int main(int argc, char** argv) {
    // The file, its plain text and the one written are each the session's size: freed ones stay
    // in the heap for the next, rather than going back to the kernel to be zeroed again.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    try {
        return ptxtree::main(std::vector<std::string>(argv, argv + argc));
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "ptxtree: " << common::system_fault_words(e).value_or(e.what()) << '\n';
        // A file that cannot be read or taken apart ends the run as a missing one does.
        return 2;
    }
}
