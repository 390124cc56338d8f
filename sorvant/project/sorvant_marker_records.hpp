#pragma once
// A marker or region of the project as the session writes it.

#include <cstdint>
#include <optional>
#include <string>

namespace sorvant {

struct MarkerRec {
    long long id = 0;
    bool region = false;
    int number = 0;
    std::string name;
    std::int64_t sample = 0;
    std::optional<std::int64_t> end;
    std::optional<int> color;
};

}  // namespace sorvant
