#pragma once
// The predicted forms that were opened in Pro Tools and measured against REAPER's render.
#include <optional>
#include <string>

#include "sorvant/project/sorvant_records.hpp"

namespace sorvant {

// The sentence the report gives a predicted plug-in of such a form, or none.
std::optional<std::string> pred_opened(const Insert& q);

}  // namespace sorvant
