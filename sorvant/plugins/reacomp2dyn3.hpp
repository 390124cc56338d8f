#pragma once
// ReaComp as Avid's Dyn3 Compressor/Limiter and ReaGate as Dyn3 Expander/Gate: their saved
// state (21 float values), the Dyn3 controls that stand in for them with a note on every
// setting not carried across, and the channel pair their key pins read.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "common/reafx.hpp"
#include "sorvant/plugins/plugstate.hpp"

namespace reacomp2dyn3 {

using common::Bytes;
using common::BytesView;

// This module's refusal: one sentence about the one plug-in.
using common::Refuse;

inline const Bytes& MAGIC = common::REACOMP_MAGIC;
inline const std::string KEY_NOTE = "its detector input (a key or both): NOT written, Dyn3 listens to the track itself";

using Raw = std::vector<double>;
// The 21 raw values of a ReaComp's or ReaGate's state.
Raw parse(BytesView state);
Bytes build(const Raw& raw);
Raw defaults();
Raw gate_defaults();
double db(double a);

struct Dyn3 {
    plugstate::Entries controls;
    std::vector<std::string> notes;
};
Dyn3 plan(const Raw& raw);
Dyn3 plan_gate(const Raw& raw);

// The zero-based first channel of the pair that inputs 3 and 4 read, from the first base64
// line of a VST block; none for any other form.
std::optional<int> key_pair(std::string_view header);

}  // namespace reacomp2dyn3
