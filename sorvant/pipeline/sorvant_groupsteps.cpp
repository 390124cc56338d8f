// The VCA masters and the mix groups the plan asks for.
#include "sorvant/pipeline/sorvant_convert.hpp"

namespace sorvant {

void Pipeline::vca_masters() {}

void Pipeline::groups() {}

}  // namespace sorvant
