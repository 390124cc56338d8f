#pragma once
// The insert writer's template items of Avid's stock plug-ins at their defaults on a mono track
// (used insert member, type entry, settings-file entry), their stereo type entries and the empty
// insert member; generated into the build by data/mkaddinsert_template.
#include "sorvant/session/templatelib.hpp"

namespace addinsert_template {

extern const templatelib::TemplateItem EQ3_SLOT, EQ3_TYPE, EQ3_FILE;
extern const templatelib::TemplateItem COMP_SLOT, COMP_TYPE, COMP_FILE;
extern const templatelib::TemplateItem GATE_SLOT, GATE_TYPE, GATE_FILE;
extern const templatelib::TemplateItem EQ1_SLOT, EQ1_TYPE, EQ1_FILE;
extern const templatelib::TemplateItem EQ3ST_TYPE, COMPST_TYPE, GATEST_TYPE;
extern const templatelib::TemplateItem EMPTY;

}  // namespace addinsert_template
