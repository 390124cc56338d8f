// The planner the item reader hands Melodyne takes to, in the least form it has until it is
// built: a Melodyne take is left out with a sentence that says so. The fade planner's reading of
// REAPER's fade shape is here in full.
#include <cmath>
#include <utility>

#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_item.hpp"
#include "sorvant/project/sorvant_reading.hpp"

namespace sorvant {



std::pair<std::optional<AraRef>, std::optional<std::string>> Plan::ara_take(Node&, Node& takefx, const std::string&) {
    for (const auto& k : takefx.kids) {
        const std::string& t = k->tag;
        if (t != "VST" && t != "VST3" && t != "CLAP" && t != "AU" && t != "JS" && t != "DX") continue;
        if (!k->args.empty() && k->args[0].find("Melodyne (Celemony)") != std::string::npos)
            return {std::nullopt, std::string("Melodyne: this build of the converter does not read the project's "
                                              "Melodyne data: not written")};
    }
    return {std::nullopt, std::nullopt};
}

double Plan::reaper_shape(double s) const {
    if (reading::off("SORVANT_FADE3")) return s;
    static constexpr std::pair<double, double> SHAPE_READ[] = {{1.1, 7}, {5.1, 6}, {0.1, 0}, {1.2, 1}, {1.5, 1},
                                                                {2.1, 2}, {3.1, 3}, {4.1, 4}, {6.1, 6}, {7.1, 7}};
    for (const auto& [k, v] : SHAPE_READ)
        if (std::fabs(s - k) < 1e-6) return v;
    return s;
}

}  // namespace sorvant
