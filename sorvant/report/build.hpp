#pragma once
// The converter's version and build number: the front end prints them, and the report's head
// names the build. They are the product's own.
#include "common/version.hpp"

namespace quorvel_sorvant {

inline constexpr const char* VERSION = common::VERSION;
inline constexpr int BUILD = common::BUILD;

}  // namespace quorvel_sorvant
