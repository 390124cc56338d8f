#pragma once
// The check text of a run that only reads and plans, and the lines of what a session would
// not hold.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sorvant/pipeline/sorvant_written.hpp"
#include "sorvant/project/sorvant.hpp"

namespace sorvant {

// What a conversion of the plan would write and what it would not, for --check.
std::string check_text(const PlanPtr& plan, const std::string& rpp, const std::string& tmpl);
// The check text's and the account's lines of what the session would not hold: NOT MADE,
// MISSING AUDIO, AUDIO NOT WRITTEN, LEFT OUT, NOT WRITTEN and NOTES.
std::vector<std::string> lacks_lines(const Plan& plan);

// What the conversion would leave unwritten, filed as the conversion files it: the account of
// clips and settings, what the order and folder steps file (the folders' children the track
// order would leave outside them among it) and the level each new MIDI or instrument track
// sends; and the master fader the master step would make.
void file_check_unwritten(Plan& plan, const WrittenClipsPtr& held = {});

}  // namespace sorvant
