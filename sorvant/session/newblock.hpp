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

// A template item decoded, checked and parsed once, for a writer that makes block after block
// of it: each copy is a block of its own, with no parse, its runs viewing the template's bytes
// until they are edited. Read only once made and outliving its copies, so one kept as a
// function's static serves every thread.
class Stored {
public:
    Stored(const templatelib::TemplateItem& item, const std::string& what);
    const ptxtree::Block& block() const { return *block_; }
    BlockPtr copy() const;

private:
    BlockPtr block_;
};

// A new block with its stored size worked out from its parts.
BlockPtr mkblock(std::uint16_t btype, int ctype, ptxtree::Parts parts);

}  // namespace newblock
