#pragma once
// The insert writer's template items of Avid's stock plug-ins at their defaults on a mono track
// (used insert member, type entry, settings-file entry), their stereo type entries and the empty
// insert member; generated into the build by data/mkaddinsert_template.
#include "sorvant/writers/tracks/addtrack2.hpp"

namespace addinsert_template {

extern const addtrack2::TemplateItem EQ3_SLOT, EQ3_TYPE, EQ3_FILE;
extern const addtrack2::TemplateItem COMP_SLOT, COMP_TYPE, COMP_FILE;
extern const addtrack2::TemplateItem GATE_SLOT, GATE_TYPE, GATE_FILE;
extern const addtrack2::TemplateItem EQ1_SLOT, EQ1_TYPE, EQ1_FILE;
extern const addtrack2::TemplateItem EQ3ST_TYPE, COMPST_TYPE, GATEST_TYPE;
extern const addtrack2::TemplateItem EMPTY;

}  // namespace addinsert_template
