#pragma once
// The fade shape table, shared with the session writer.
#include "common/fade_table.hpp"

namespace zud {

using common::FADE_KEYS;
using common::FADE_MODEL_TABLE;
using common::FADE_ROWS;
using common::FADE_SHAPE_TABLE;
using common::FADE_TABLES;
using common::FadeShapeRow;

}  // namespace zud
