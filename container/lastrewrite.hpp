#pragma once
// The last write of a held session, after which it is only read: written anew and settled as
// ptxtree::rewrite does, but never laid out afresh into a copy, which would hold the old tree and
// the new at once for the few walks left.
#include <vector>

#include "container/ptxtree.hpp"

namespace lastrewrite {

// The held tree, edited in place, written anew: its plain bytes made from it and the tree
// settled, or parsed afresh from them where it cannot be (the old nodes gone first).
ptxtree::Rewritten rewrite(ptxtree::Held& s, const std::vector<const ptxtree::Block*>& wanted = {});

}  // namespace lastrewrite
