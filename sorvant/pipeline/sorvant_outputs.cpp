// The output clearing step: the tracks and aux tracks the plan writes with no main output lose it.
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/writers/routing/clearout.hpp"

namespace sorvant {

void Pipeline::clear_outputs() {
    std::vector<Bytes> names;
    for (const auto& t : plan->tracks)
        if (t.clear) names.emplace_back(t.name);
    for (const auto& a : plan->auxes)
        if (a.clear) names.emplace_back(a.name);
    if (names.empty()) return;
    auto [out, log] = clearout::clear_outputs(raw, names);
    raw = std::move(out);
    for (const auto& l : log) mlog.push_back("clearout: " + l);
}

}  // namespace sorvant
