#pragma once
// iZotope Vinyl's Pro Tools state (its mono type) from REAPER's chunk, which holds the plug-in's
// document twice (component and controller state), behind a teacher's 64-byte head.
#include <ostream>
#include <string>
#include <vector>

#include "common/bytes.hpp"

namespace vinyl {

using common::Bytes;
using common::BytesView;

// The plug-in's signature: maker and product codes, the product's zero byte as a full stop.
inline const std::string SIG = "iZtp.VIN";

// The document of REAPER's chunk (n, 1, the document, n, 0, the document again);
// std::invalid_argument for any other form.
Bytes doc_of(BytesView chunk);
// The teacher's head with its two length words set, the chunk's document and four zero bytes;
// std::invalid_argument where the chunk or the teacher is not of Vinyl's form.
Bytes vin_state(BytesView chunk, BytesView teacher_state);

// The scoring command over a corpus folder: vinyl CORPUS_DIR; the exit status.
int main(const std::vector<std::string>& args, std::ostream& out);

}  // namespace vinyl
