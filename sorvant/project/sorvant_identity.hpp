#pragma once
// A plug-in's Pro Tools identity as the plug-in planners find it.

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace sorvant {

// A plug-in's Pro Tools identity: maker and product codes and how they were found, or no codes
// and why not.
struct Identity {
    std::optional<std::string> maker, product;
    std::string how;
};
// The identities guessed, by display name and identity token.
using GuessedIdentities = std::map<std::pair<std::string, std::string>, Identity>;

}  // namespace sorvant
