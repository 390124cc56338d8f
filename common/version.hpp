#pragma once
// The product's one version and build number. Both converters and the application print
// these and no others, and the top CMakeLists reads the project's version from here.
namespace common {

// The version in three parts, as the usage records give it.
inline constexpr const char* VERSION = "1.2.0";
// The version a person reads: a trailing ".0" dropped.
inline constexpr const char* VERSION_SHORT = "1.2";
inline constexpr int BUILD = 340;
inline constexpr const char* BUILD_TEXT = "340";

}  // namespace common
