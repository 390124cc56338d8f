#pragma once
// Project numbers, levels and the REAPER version.

#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.hpp"
#include "sorvant/project/sorvant_tree.hpp"

namespace sorvant {

// ---- numbers, levels and the REAPER version -------------------------------------------------

// The refusal of a project number that cannot be read: a reader that can name the one item
// holding it leaves that item out instead.
class BadNumber : public common::Refuse {
public:
    using common::Refuse::Refuse;
};

double num(std::string_view tok, std::string_view what);
// The same, where a value too large to hold, an infinity or not-a-number is given back as such
// (an envelope's planner names it).
double any_num(std::string_view tok, std::string_view what);
std::string db(double v);
std::optional<std::string> reaper_version(const Node& root);
std::string version_line(const std::optional<std::string>& ver);

}  // namespace sorvant
