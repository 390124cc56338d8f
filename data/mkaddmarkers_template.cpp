// Writes the marker writer's template data module from its hex description: the memory
// location of one marker, kept as the base64 of its zlib stream with its size and SHA-256 digest.
// The description's "# sha256" line names the digest the bytes must have.
//
//   mkaddmarkers_template IN.hex OUT.cpp
#include <cstdio>
#include <stdexcept>
#include <string>

#include "common/files.hpp"
#include "data/template_module.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkaddmarkers_template IN.hex OUT.cpp\n");
        return 2;
    }
    try {
        common::write_file(argv[2], template_module::one_item_module(common::read_file(argv[1]), "addmarkers_template", "MARKER",
                                                                     "sorvant/writers/timeline/addmarkers_template.hpp"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkaddmarkers_template: %s\n", e.what());
        return 1;
    }
    return 0;
}
