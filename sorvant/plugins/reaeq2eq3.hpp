#pragma once
// ReaEQ as Avid's EQ3: REAPER's saved plug-in state in a project's VST block, ReaEQ's state,
// the digital band ReaEQ plays, the analog band EQ3 plays, the curve fit that moves an EQ3
// band onto ReaEQ's curve, and the plan of EQ3 7-Band inserts (or one EQ3 1-Band).
#include <array>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "common/reafx.hpp"
#include "sorvant/plugins/plugstate.hpp"

namespace reaeq2eq3 {

using common::Bytes;
using common::BytesView;

// This module's refusal: one sentence about the one plug-in, never a stop of the conversion.
using common::Refuse;

// Base64 read as REAPER's lines are read: characters outside the alphabet skipped, the first
// complete padding ending the text; none when a group is left unfinished.
std::optional<Bytes> lenient_b64(std::string_view text);

// The plug-in's own state from the first token of every non-empty line of its VST block.
Bytes read_state(const std::vector<std::string>& lines);
// The state of a block whose pin header and state are one base64 stream; none otherwise.
std::optional<Bytes> read_stream(const std::vector<std::string>& lines);

// One ReaEQ band (shape, en, hz, db, bw).
using Band = common::ReaEqState;
struct Bands {
    std::vector<Band> bands;
    double gain_db = 0;
};
Bands parse_reaeq(BytesView state);
Bytes build_reaeq(const std::vector<Band>& bands, double gain_db = 0.0);
// The BYPASS line, the VST block that REAPER loads as ReaEQ with this state, and the WAK line.
std::string vst_block(BytesView state, const std::string& indent = "      ", const std::string& name = "",
                      const std::string& bypass = "0 0 0");
extern const std::map<int, std::string> SHAPES;
extern const Bytes HEADER;

// ReaEQ's bands as RBJ cookbook biquads (b0, b1, b2, a0, a1, a2).
using Coef = std::array<double, 6>;
double q_for_bw(double hz, double bw, double fs);
double shelf_q(double db, double bw);
Coef reaeq_coef(int shape, double hz, double db, double bw, double fs);
double bq_db(const Coef& cf, double f, double fs);

// EQ3 bands: the kinds "bell", "lshelf", "hshelf", "notch", "hp", "lp", "hp6", "lp6".
inline constexpr double NOTCHK = 1.5538;
// fs: the rate of the plan being made; the notch reads it.
double eq3_db(const std::string& kind, double hz, double db, double q, double f, double fs = 48000.0);
using common::eq3_qeff;
double stored_q_for(double db, double qc);

// The fit: band values (hz, db, q) moved until EQ3's curve follows a target on GRID.
using Values = std::array<double, 3>;
inline constexpr double GOOD = common::EQ_CURVE_GOOD_DB;
std::vector<double> grid();
extern const std::vector<double> GRID;
// The range each kind's frequency is held to.
using Ranges = std::map<std::string, std::pair<double, double>>;
extern const Ranges KIND_RANGE;
double cost(const std::string& kind, const Values& p, const std::vector<double>& target, bool smooth,
            double fs = 48000.0);
Values clamp(const std::string& kind, const Values& p, const Ranges& ranges = KIND_RANGE);
struct Fitted {
    Values p;
    double worst = 0;
    bool moved = false;
};
Fitted fit(const std::string& kind, const Values& start, const std::vector<double>& target, double fs = 48000.0,
           const Ranges& ranges = KIND_RANGE);

// One EQ3 insert's controls; plug is "EQ1" for an EQ3 1-Band, empty for an EQ3 7-Band.
struct Controls {
    std::string plug;
    plugstate::Entries entries;
    void set(const std::string& name, plugstate::Value v);
    const plugstate::Value* get(const std::string& name) const;
};
struct Fit {
    int n = 0;
    std::string kind;
    double worst = 0;
    bool moved = false;
};
struct BandRecord {
    int n = 0;
    std::string kind;
    Values p{};
    double worst = 0;
    bool moved = false;
    std::string what;
    std::vector<int> joined;  // the numbers of the bands that play within this one
};
struct Plan {
    std::vector<Controls> eqs;
    std::vector<std::string> notes;
    std::vector<Fit> fits;
    std::vector<BandRecord> records;
};
// The EQ3 bands a run took back from harlune's ReaEQs, by the run of ReaEQ bands (none where no
// EQ3 band maps onto them).
struct Refits {
    std::map<std::string, std::optional<Values>> taken;
};
// The ReaEQ bands harlune writes for one EQ3 bell or shelf ("bell", "lshelf", "hshelf") of these
// stored values by its mapping alone; none where its fit would move them.
std::optional<std::vector<Band>> eq3_mapped_bands(const std::string& kind, const Values& p, double fs);

// The bands placed in the slots of EQ3 7-Band inserts and the global gain spread over their
// output gains; single values a notch as EQ3 1-Band plays it. of_eq3: the ReaEQ stands for an
// EQ3 (harlune's, by its name), its bands added to follow EQ3's curve joined to their band, and
// an EQ3 band whose ReaEQ harlune would write is these bands taken as that band (refits keeps
// them for the run; none: for this call).
Plan plan_slots(const std::vector<Band>& bands, double gain_db, double fs, bool single,
                const Ranges& ranges = KIND_RANGE, bool of_eq3 = false, Refits* refits = nullptr);
// One ReaEQ as EQ3 7-Band inserts, or with one_band one EQ3 1-Band where one band sounds.
Plan plan(const std::vector<Band>& bands, double gain_db, double fs, bool one_band = false, bool of_eq3 = false,
          Refits* refits = nullptr);
// Whether a ReaEQ of this display name stands for an EQ3.
bool stands_for_eq3(const std::string& display);

// The controls as the plan command prints them: sorted by name, "%.6g" doubles.
std::string controls_text(const Controls& c);

}  // namespace reaeq2eq3
