// Writes the teacher library shipped beside the converter: no teacher (the magic and a
// plug-in count of 0). Real teachers are Pro Tools' own saves, which a user or a later release
// supplies. Usage: mkteachers OUT.qtl
#include <cstdio>
#include <string>

#include "common/files.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkteachers OUT.qtl\n");
        return 2;
    }
    try {
        common::write_file_atomic(argv[1], std::string("QRVTEACH1\n\0\0\0\0", 14));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkteachers: %s\n", e.what());
        return 1;
    }
    return 0;
}
