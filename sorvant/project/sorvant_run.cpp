#include "sorvant/project/sorvant_run.hpp"

namespace sorvant {

RunPtr new_run() { return std::make_shared<Run>(); }

}  // namespace sorvant
