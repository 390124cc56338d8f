#pragma once
// The programs' one reader of the environment, and the two kinds of switch built on it.
#include <optional>
#include <string>

namespace common {

// The variable's value; none when it is not set.
std::optional<std::string> env_value(const char* name);

// The variable's value, the empty text when it is not set.
std::string env_text(const char* name);

// A switch whose rule is on unless the variable holds exactly "0".
bool env_on(const char* name);

// A switch whose rule is off unless the variable holds exactly "1".
bool env_one(const char* name);

}  // namespace common
