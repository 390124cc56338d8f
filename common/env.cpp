/*
 * Reads environment variables into owned strings; an unset one equals neither "0" nor "1", which
 * settles both switches.
 */
#include "common/env.hpp"

#include <cstdlib>

namespace common {

std::optional<std::string> env_value(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

std::string env_text(const char* name) { return env_value(name).value_or(std::string()); }

bool env_on(const char* name) { return env_value(name) != "0"; }

bool env_one(const char* name) { return env_value(name) == "1"; }

}  // namespace common
