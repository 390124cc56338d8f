#pragma once
// Block making: a stored template item decoded into a new block, and a new block of given parts.
#include <cstdint>
#include <memory>
#include <string>

#include "container/ptxtree.hpp"
#include "sorvant/session/templatelib.hpp"

namespace newblock {

using BlockPtr = std::unique_ptr<ptxtree::Block>;

// One stored template item decoded afresh and checked into a new block; what names it in
// the refusal ("0x1050").
BlockPtr template_(const templatelib::TemplateItem& item, const std::string& what);
// A new block with its stored size worked out from its parts.
BlockPtr mkblock(std::uint16_t btype, int ctype, ptxtree::Parts parts);

}  // namespace newblock
