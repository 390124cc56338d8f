#pragma once
// The converter's version and build number: the front end prints them, and the report's head
// names the build.
namespace quorvel_sorvant {

inline constexpr const char* VERSION = "0.1";
inline constexpr int BUILD = 318;

}  // namespace quorvel_sorvant
