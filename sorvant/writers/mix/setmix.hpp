#pragma once
// The strip mix writer: the fader and pan writer (a session tool step), the mix reader, and the
// developer's command line; the places of a strip's values and their codec, for its users.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "common/text.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/session/stripvalues.hpp"

namespace trackrows {
class Small;
}

namespace setmix {

using common::Bytes;
using common::BytesView;

// The strip places, the value codec and the settings text (sorvant/session/stripvalues.hpp).
using stripvalues::RUN_1029;
using stripvalues::RUN_260A;
using stripvalues::LANE_AT;
using stripvalues::LANE_COUNT_AT;
using stripvalues::SHAPE_260D;
using stripvalues::PANNER_LANES;
using stripvalues::VOL_AT;
using stripvalues::PAN_AT;
using stripvalues::PANR_AT;
using stripvalues::VOL_CAP;
using stripvalues::VOL_OVER_AT;
using stripvalues::VOL_MAX;
using stripvalues::VOL_MIN;
using stripvalues::BOTTOM;
using stripvalues::fmt_vol;
using stripvalues::Places;
using stripvalues::fields_of;
using stripvalues::strip_fields;
using stripvalues::read_value;
using stripvalues::write_value;
using stripvalues::strip_state;
using stripvalues::Settings;
using stripvalues::parse_settings;

using Want = std::pair<Bytes, Settings>;  // (name bytes, settings)
// The fader and pan writer: OUT of the same length and its log lines.
std::pair<Bytes, std::vector<std::string>> set_mix(BytesView raw_in, const std::vector<Want>& wants);
// The same on a session held in memory, whose tree it edits: the tree no longer matches the
// held bytes, and the caller goes on with OUT.
std::pair<Bytes, std::vector<std::string>> set_mix(ptxtree::Held& s, const std::vector<Want>& wants);

struct Row {
    Bytes name;
    int width = 1;
    int vol = 0, pan = 0, panr = 0;
    bool automated = false;
    bool operator==(const Row&) const = default;
};
// The mix of every track; with `automated_ok` (the command's listing) a strip whose lanes hold
// automation is read by the values the lanes begin from.
std::vector<Row> read_mix(BytesView raw, bool automated_ok = false);
// The same from the reader of a session already parsed.
std::vector<Row> read_mix(const trackrows::Small& S, bool automated_ok = false);
std::vector<std::string> state_lines(const std::vector<Row>& rows);
// "(b'Kick', 1, -60, -30, 0)": a row as the read-back prints it.
std::string row_text(const Row& r);

int main(const std::vector<std::string>& argv);

}  // namespace setmix
