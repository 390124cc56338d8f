#pragma once
// The insert writer's template items of FabFilter Pro-Q 3: its type and settings-file entries,
// mono and stereo; generated into the build by data/mkaddinsert_template.
#include "sorvant/session/templatelib.hpp"

namespace addinsert_template3 {

extern const templatelib::TemplateItem Q3_TYPE, Q3_FILE, Q3ST_TYPE, Q3ST_FILE;

}  // namespace addinsert_template3
