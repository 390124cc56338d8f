/*
 * Hands the session its new bytes from inside the tree's write, then reports where the wanted
 * blocks landed.
 */
#include "container/lastrewrite.hpp"

#include <memory>
#include <utility>

namespace lastrewrite {

ptxtree::Rewritten rewrite(ptxtree::Held& s, const std::vector<const ptxtree::Block*>& wanted) {
    ptxtree::Rewritten w;
    s.tree->serialize_settled(w.settled, s.plain, [&](common::Bytes written) {
        s.written(std::move(written));
        return common::BytesView(s.plain.bytes());
    });
    // Places are read before the reset below, which can end the blocks these pointers name.
    for (const ptxtree::Block* b : wanted) w.at.push_back(b->pos);
    if (!w.settled) {
        s.tree.reset();
        s.tree = std::make_shared<ptxtree::Tree>(s.plain);
    }
    return w;
}

}  // namespace lastrewrite
