#pragma once
// The check text of a run that only reads and plans, the lines of what a session would not
// hold, and the two small rules that file plug-in notes and takes under the right heading.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sorvant/project/sorvant.hpp"

namespace sorvant {

// What a conversion of the plan would write and what it would not, for --check.
std::string check_text(const PlanPtr& plan, const std::string& rpp, const std::string& tmpl);
// The check text's and the account's lines of what the session would not hold: NOT MADE,
// MISSING AUDIO, AUDIO NOT WRITTEN, LEFT OUT, NOT WRITTEN and NOTES.
std::vector<std::string> lacks_lines(const Plan& plan);

}  // namespace sorvant
