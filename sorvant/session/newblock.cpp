// Block making.
#include "sorvant/session/newblock.hpp"

#include <utility>

namespace newblock {

BlockPtr template_(const templatelib::TemplateItem& item, const std::string& what) {
    return templatelib::parse_bytes(templatelib::checked_template(item, what), item.ctype);
}

Stored::Stored(const templatelib::TemplateItem& item, const std::string& what) : block_(template_(item, what)) {}

BlockPtr Stored::copy() const { return blocks::clone_viewing(*block_); }

BlockPtr mkblock(std::uint16_t btype, int ctype, ptxtree::Parts parts) {
    auto b = std::make_unique<ptxtree::Block>(-1, btype, 0, ctype);
    b->edit() = std::move(parts);
    // The size is measured by emitting the block, so the parts must already have been moved in. It
    // leaves out 7 of the emitted bytes: a block that emits as 30 bytes gets a stored size of 23.
    b->stored_size = static_cast<std::uint32_t>(templatelib::emit(*b).size() - 7);
    return b;
}

}  // namespace newblock
