#include "sorvant/project/sorvant_run.hpp"

#include "sorvant/files/workdirs.hpp"

namespace sorvant {

Decodes::~Decodes() {
    for (const auto& f : folders) workdirs::remove(f);
}

RunPtr new_run() { return std::make_shared<Run>(); }

}  // namespace sorvant
