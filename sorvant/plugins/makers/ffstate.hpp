#pragma once
// FabFilter's newer plug-ins (Pro-Q 4, Pro-C 3): Pro Tools' state from REAPER's, the teacher's
// head (its length words moved) and end around REAPER's document and metadata.
#include <map>
#include <stdexcept>
#include <string>

#include "common/bytes.hpp"

namespace ffstate {

using common::Bytes;
using common::BytesView;

// The refusal of a form this rule was not taught; one sentence.
struct Invalid : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// Signature to the plug-in's own four-letter code.
inline const std::map<std::string, std::string, std::less<>> SIGS = {{"FabFFQ4p", "FQ4p"}, {"FabFFC3p", "FC3p"}};

Bytes ff_state(BytesView chunk, BytesView teacher_state, const std::string& sig);

}  // namespace ffstate
