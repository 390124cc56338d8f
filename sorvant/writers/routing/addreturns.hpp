#pragma once
// The mono aux returns that play one channel each of a wide bus.
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "container/ptxtree.hpp"

namespace addbus {

using common::Bytes;
using common::BytesView;

// A mono aux track that plays one channel of a path: its name, the one-channel path that feeds
// it, its pan (-100 to 100), its fader (tenths of a dB) and its mute.
struct Return {
    Bytes aux;
    Bytes path;
    int pan = 0;
    int fader = 0;
    bool muted = false;
};
// The one-channel path (its name and id) made the input of the aux whose strip this is, in
// the run after the strip's last send slot; refuses an input field that is not empty.
void set_mono_input(ptxtree::Block* strip, const Bytes& aux, BytesView path, BytesView id);

// Appends each return as the session's last track, in order: OUT's bytes and one log line per
// return.
std::pair<Bytes, std::vector<std::string>> add_returns(BytesView raw_in, const std::vector<Return>& specs);

}  // namespace addbus
