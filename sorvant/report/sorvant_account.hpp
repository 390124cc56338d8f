#pragma once
// The converter's own account of a conversion: what was written, per track, what was not
// made, missing audio and left-out items, and the HOW block of the steps run.
#include <string>
#include <vector>

#include "common/text_blocks.hpp"
#include "sorvant/pipeline/sorvant_written.hpp"
#include "sorvant/project/sorvant.hpp"

namespace sorvant {

// The account of the conversion of plan from rpp into session, with the steps run; the clips
// written as the writer worked them out, where it did and the plan still holds what it did them from.
// Every line is as report::shown gives it and ends in a line feed; the text is held as the
// blocks it was made in.
common::TextBlocks report(const PlanPtr& plan, const std::string& rpp, const std::string& tmpl, const std::string& session,
                          const std::vector<ToolRun>& runs, const std::vector<std::string>& mix_log,
                          const WrittenClipsPtr& written = {});

}  // namespace sorvant
