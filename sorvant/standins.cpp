// The least forms of the parts of the converter that later work replaces: the converter's
// account over what the Plan holds, and whether rate conversion runs.
#include <algorithm>
#include <sys/stat.h>

#include "common/text.hpp"
#include "sorvant/sorvant.hpp"
#include "sorvant/srconv.hpp"

namespace sorvant {

using common::cfmt;
using common::repr_text;

bool rate_conversion_available() { return srconv::available(); }

std::string report(const PlanPtr& planp, const std::string& rpp, const std::string& tmpl, const std::string& session,
                   const std::vector<ToolRun>& runs, const std::vector<std::string>& mix_log) {
    const Plan& plan = *planp;
    std::vector<std::string> L;
    L.push_back("project   " + abs_norm(rpp));
    L.push_back(version_line(plan.reaper_ver));
    L.push_back("template  " + tmpl);
    L.push_back("session   " + session);
    L.push_back("");
    for (auto& l : lacks_lines(plan)) L.push_back(std::move(l));
    L.push_back("HOW");
    for (const auto& r : runs) {
        std::string a;
        for (std::size_t k = 0; k < r.args.size(); ++k) a += (k ? "  " : "") + r.args[k];
        L.push_back("  " + r.tool + " " + r.what + " on " + r.track + ": " + a);
    }
    for (const auto& m : mix_log) L.push_back("  " + m);
    std::string s;
    for (const auto& l : L) s += l + "\n";
    return s;
}

}  // namespace sorvant
