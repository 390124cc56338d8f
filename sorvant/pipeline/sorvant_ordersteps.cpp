// The track order: planned, then put in once every track adder has run; the routing folders
// and the colour coding that read it.
#include "sorvant/pipeline/sorvant_convert.hpp"

namespace sorvant {

void Pipeline::order_plan() {}

void Pipeline::vcas_and_order() { vca_masters(); }

void Pipeline::folders() {}

void Pipeline::color_scheme() {}

}  // namespace sorvant
