#pragma once
// The toolkit's reading of a session's mono input paths, shared by the session readers.
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"

namespace addtrack {

// A mono input path of the I/O setup.
struct MonoInput {
    common::Bytes name;
    common::Bytes id;   // 12 bytes
    unsigned chan = 0;  // the u16 at q + 4: the path's one channel
};

// The mono input paths of every top-level 0x1022, in file order, one per path id. Refuses
// only through pstr; records of another form are passed over.
std::vector<MonoInput> read_inputs(const ptxtree::Tree& tree);

}  // namespace addtrack
