// The least forms of the parts of the converter that later work replaces: whether rate
// conversion runs.
#include "sorvant/project/sorvant.hpp"
#include "sorvant/files/srconv.hpp"

namespace sorvant {

bool rate_conversion_available() { return srconv::available(); }

}  // namespace sorvant
