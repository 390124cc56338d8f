#pragma once
// The programs of the build run as a user runs them, for the tests of whole conversions.
#include <string>
#include <vector>

#include "common/testing/child_testing.hpp"

namespace sorvant_testing {

// A program of the build run with the arguments, its two streams in one text.
inline child_testing::Output run_program(const std::string& prog, std::vector<std::string> args) {
    args.insert(args.begin(), std::string(QUORVEL_BIN) + "/" + prog);
    return child_testing::output(args);
}

}  // namespace sorvant_testing
