// The least forms of the parts of the converter that later work replaces: whether rate
// conversion runs.
#include "sorvant/sorvant.hpp"
#include "sorvant/srconv.hpp"

namespace sorvant {

bool rate_conversion_available() { return srconv::available(); }

}  // namespace sorvant
