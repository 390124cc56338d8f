#pragma once
// The marker writer's table of Pro Tools' 16 marker colours.
#include <array>
#include <map>
#include <string_view>
#include <utility>

namespace addmarkers {

// Colour number to (16-bit code, 7-byte colour record: 01, then red, green and blue as
// big-endian 16-bit values).
inline const std::map<int, std::pair<int, std::string_view>> MARKER_COLORS = {
    {1, {2, std::string_view("\x01\x00\x66\x00\x00\x00\xff", 7)}},
    {2, {3, std::string_view("\x01\x00\x93\x00\x02\x00\xde", 7)}},
    {3, {5, std::string_view("\x01\x00\xff\x00\x7c\x00\xd6", 7)}},
    {4, {6, std::string_view("\x01\x00\xfb\x00\x35\x00\x8e", 7)}},
    {5, {8, std::string_view("\x01\x00\xe6\x00\x00\x00\x0e", 7)}},
    {6, {10, std::string_view("\x01\x00\xfd\x00\x72\x00\x27", 7)}},
    {7, {11, std::string_view("\x01\x00\xff\x00\xb3\x00\x00", 7)}},
    {8, {12, std::string_view("\x01\x00\xe0\x00\xe0\x00\x00", 7)}},
    {9, {13, std::string_view("\x01\x00\x8e\x00\xe8\x00\x02", 7)}},
    {10, {17, std::string_view("\x01\x00\x00\x00\xdb\x00\x32", 7)}},
    {11, {19, std::string_view("\x01\x00\x2c\x00\xe6\x00\xe4", 7)}},
    {12, {21, std::string_view("\x01\x00\x3f\x00\x9a\x00\xff", 7)}},
    {13, {23, std::string_view("\x01\x00\x3e\x00\x45\x00\xff", 7)}},
    {14, {11, std::string_view("\x01\xff\xff\xff\xff\xff\xff", 7)}},
    {15, {11, std::string_view("\x01\x00\x78\x00\x78\x00\x78", 7)}},
    {16, {11, std::string_view("\x01\x00\x00\x00\x00\x00\x00", 7)}},
};

}  // namespace addmarkers
