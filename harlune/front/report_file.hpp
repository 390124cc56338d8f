#pragma once
// The conversion report beside the project ("-quorvel-report.txt"): its head, summary
// sentences, TRACK LIST, EVERY PLUG-IN, PLUG-INS, NEEDS A LOOK, WRITTEN DIFFERENTLY, AUDIO
// LOCATED BY NAME, PICTURE AND WIDE TRACKS and PRIVACY.
#include <string>
#include <vector>

#include "harlune/front/account.hpp"
#include "harlune/stages/options.hpp"
#include "harlune/stages/conversion.hpp"

#include "harlune/stages/outputs.hpp"

namespace zud {


// Appends the report's text through report_printf; returns the number of items that need a
// look (the summary line's needs_look).
int write_report_text(Conversion& s, const Options& o, const PluginSummary& plugins, const std::vector<std::string>& missing);

}  // namespace zud
