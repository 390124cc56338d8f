#pragma once
// The converter's account as one string, for tests that compare it whole.
#include <string>

#include "common/text_blocks.hpp"

namespace common::testing {

inline std::string joined(const TextBlocks& text) {
    std::string out;
    out.reserve(text.size());
    for (const std::string& b : text) out += b;
    return out;
}

}  // namespace common::testing
