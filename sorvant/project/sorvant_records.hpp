#pragma once
// The records the project and track readers fill in the Plan: envelope points, strip
// words, receives, insert records, the per-track raw state and the candidates that the
// aux and group planners take up.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "sorvant/plugins/addinsert.hpp"
#include "sorvant/playback/volcurve.hpp"

namespace sorvant {

struct Node;

// One PT line of an envelope: time in seconds, value, shape.
using Point = volcurve::Point;
using Points = std::vector<Point>;

// A planned automation lane: the value before the first breakpoint, and the breakpoints
// (sample, value) with strictly rising samples.
using Lane = std::pair<int, std::vector<std::pair<std::int64_t, int>>>;

// An envelope taken with its fader scaling flag (volume envelopes).
struct VolEnv {
    bool fader = false;
    Points pts;
};

// The words a track's strip attribute writer is handed; an absent word keeps the default.
struct Strip {
    bool solo = false;
    bool safe = false;
    bool hidden = false;
    std::optional<std::string> height;  // "micro", "mini", "small", "large", "jumbo"
    std::optional<int> color;           // 1 to 69
    std::optional<std::string> comment;
    bool operator==(const Strip&) const = default;
};

// The position of a line in Plan::not_written when it was filed, so that a later stage
// finds that very line again.
using LineRef = std::size_t;

// One receive of a track: the values of its AUXRECV line after the key, or a folder
// receive. Two receives of equal values are two receives: the Plan's receive maps are
// keyed by `id`.
struct Recv {
    std::uint64_t id = 0;
    std::vector<std::string> f;
    bool folder() const { return !f.empty() && f.back() == "FOLDER"; }
    // A track's post-fader send that its build's two aux tracks carry.
    bool build() const { return !f.empty() && f.back() == "BUILD"; }
};

struct RecvEnv {
    std::optional<VolEnv> vol;
    std::optional<Points> mute;
};

struct MidiRecv {
    int src = 0;
    int n = 0;
    std::string where;
    std::string field;
    bool operator==(const MidiRecv&) const = default;
};

// How one planned EQ band plays against REAPER's: (band, kind, worst dB, moved).
using BandFit = std::tuple<int, std::string, double, bool>;
// A ReaEQ planned as one EQ3 1-Band: its one control set (holding "__plug" "EQ1"), notes and fits.
struct OneBand {
    std::vector<addinsert::Values> eqs;
    std::vector<std::string> notes;
    std::vector<BandFit> fits;
};

// A plug-in's Bypass envelope as its insert's Master Bypass lane, with the number of switches
// and of those between points of a curved shape.
struct HostEnv {
    plugauto::LaneTerms lane;
    int switches = 0;
    int curved = 0;
    bool operator==(const HostEnv&) const = default;
};

// One plug-in the track reader decides to write or to hold a place for: a chain entry of a
// track's insert plan, filled by the plug-in readers and taken up by the insert planner.
struct Insert {
    std::string plug;  // "TAUGHT", "COMP", "GATE", "Q3", "PLACE"; empty for a ReaEQ
    std::string sig;   // empty: none
    std::string label;
    // The block's second field (a VST's file, a JS effect's own name) and a VST's id, which a
    // placeholder keeps for the way back.
    std::string block_file, block_id;
    // The kind a placeholder of it carries where its block's tag names it (a video processor); else
    // its label's kind does.
    std::string block_kind;
    std::optional<std::string> why;  // why it cannot be written
    std::set<std::string> flags;     // "bypass", "inactive"
    std::string chunk;               // the state the reader read
    std::vector<std::string> notes;
    std::vector<addinsert::Values> eqs;  // the control sets of the inserts it becomes
    std::vector<BandFit> fits;
    int envs = 0;
    std::vector<std::shared_ptr<Node>> envnodes;
    bool after_inst = false;
    bool is_inst = false;
    bool polarity = false;  // the track's own phase invert
    bool jspol = false;     // REAPER's Channel Polarity Control
    std::pair<bool, bool> jspol_sides{true, true};  // its (left, right) flipped
    bool empty = false;     // REAPER saved no settings for it
    bool trimcopy = false;  // a later Trim of a gain split over several
    int split = 1;
    std::vector<std::pair<double, std::string>> split_parts;
    std::optional<double> trimwhole;  // a split Volume Adjustment's whole gain (dB)
    // A fader Trim: whose level it makes up, and its share of the excess (dB, gain word).
    std::optional<std::string> fadertrim;
    std::optional<std::pair<double, std::string>> trimgain;
    // A predicted plug-in's identity: maker code, product code, how it was found, VST3.
    std::optional<std::tuple<std::string, std::string, std::string, bool>> pred;
    bool clap = false;
    std::optional<std::string> param_label;
    std::optional<std::uint32_t> clap_count;
    // A type predicted for another width: the list's plug-in id, the widths held, its source.
    std::optional<std::tuple<std::string, std::string, std::string>> predicted;
    // A predicted state's form: the type's name in Pro Tools' list, its source, how it was built.
    std::optional<std::tuple<std::string, std::string, std::string>> pred_how;
    bool pred_helix = false;
    std::optional<std::string> pred_juce;  // a JUCE plug-in's lifted document
    std::vector<std::string> pred_jidx;    // its maker's JUCE teachers whose control ids are not indexes
    std::optional<std::string> fewer_note;
    std::optional<std::string> preset;  // a document's preset name
    bool pin2cut = false;  // REAPER feeds its input pin 2 nothing
    // What a compressor's or gate's detector listens to (2: its key pins), the channel offset its
    // key pins read (2 for channels 3/4, 4 for 5/6; none where the pins read no pair), and whether
    // the key was found from the pin map alone.
    std::optional<int> keyk;
    std::optional<int> keypair;
    bool anykey = false;
    std::optional<double> shifted;  // the dB a Dyn3 threshold was moved by on the master
    std::optional<OneBand> one;     // a ReaEQ's plan as an EQ3 1-Band, where it comes to one
    bool one_used = false;          // written as that EQ3 1-Band
    bool widens = false;            // written in its one-in two-out form: it makes its mono track stereo
};
using InsertPlan = std::pair<std::string, std::vector<Insert>>;  // (where, inserts)

// One insert of a written track's insert list, in the form the insert step takes.
struct PlannedInsert {
    std::string plug;
    addinsert::Values values;
    addinsert::Flags flags;
    bool operator==(const PlannedInsert&) const = default;
};
// A track's insert list in slot order; the tracks it was made for share one list.
using InsertList = std::shared_ptr<std::vector<PlannedInsert>>;

// The master fader's level kept as Trims: the level, each Trim's state and each Trim's gain.
struct MasterTrim {
    double shift = 0.0;
    std::vector<addinsert::Values> values;
    std::vector<std::pair<double, std::string>> gains;
};

// What REAPER says of one plug-in around its block in the chain.
struct FxInfo {
    std::vector<std::string> bypass;  // the BYPASS fields ahead of it
    std::optional<std::string> wet;
    int envs = 0;
    std::vector<std::shared_ptr<Node>> envnodes;
    std::optional<std::string> leftout;
};

// What a track's block says of its mute, solo and volume envelope, as written.
struct RawState {
    bool muted = false;
    bool solo = false;
    bool env = false;
    bool operator==(const RawState&) const = default;
};

// The counts of what a track holds besides its written items, in this order.
inline const std::array<const char*, 5> HELD_KINDS = {"MIDI item(s)", "plug-in(s)", "receive(s)", "envelope(s)",
                                                      "other item(s)"};
struct Held {
    std::array<int, 5> count{};
    int& operator[](std::size_t k) { return count[k]; }
    int operator[](std::size_t k) const { return count[k]; }
};
enum HeldKind : std::size_t { H_MIDI = 0, H_FX = 1, H_RECV = 2, H_ENV = 3, H_OTHER = 4 };

// What a part of a layer sum or a chain split held before it was made a part, for putting it
// back: the record is found by its track number and layer number (0 for the track itself).
struct PartSaved {
    int n = 0;
    int layer = 0;
    double vol = 1.0, pan = 0.0;
    std::optional<int> panmode;
    std::pair<double, double> dual{-1.0, 1.0};
    bool mute = false;
    std::optional<VolEnv> volenv;
    std::optional<Points> muteenv;
    std::optional<LineRef> mainoff;
    std::optional<std::string> name, where;  // kept by a layer sum, not by a chain split
    std::optional<Points> panenv;
};

struct AuxCand {
    int n = 0;
    std::string name, where, what;
    bool mute = false;
    double vol = 1.0, pan = 0.0;
    std::optional<double> own_law;  // the track's own pan law, where it has one
    std::optional<int> panmode;
    std::pair<double, double> dual{-1.0, 1.0};
    std::vector<Recv> recvs;
    std::vector<LineRef> skips;
    int amode = 1;
    std::optional<int> plugins;
    std::optional<VolEnv> volenv;
    std::optional<Points> muteenv;
    std::optional<std::map<std::string, Points>> dualenv;
    // Its pan envelope, and the line that names it not written (a build's side takes it back).
    std::optional<Points> panenv;
    std::optional<LineRef> panskip;
    std::optional<LineRef> mainoff;
    std::optional<int> infolder;
    // A receive split's aux track; a layer sum's or a chain split's, with the parts to put
    // back and the chain's aux tracks in a row.
    bool split = false;
    int fxcount = 0;
    bool layersum = false;
    std::vector<PartSaved> restore;
    bool chainsplit = false, nolaw = false, hop_mid = false;
    std::optional<std::string> hop_from;
    std::vector<std::string> hops;
    // A key aux: the aux track that carries the key receive it was made for (by its id).
    bool keyaux = false;
    std::optional<std::uint64_t> keyfrom;
    // It takes a wide track's returns, whose receives are written as the wide track's sends.
    bool widesends = false;
    // The track it is made of is solo-defeated.
    bool defeat = false;
};

// An aux track fed by a pair of a multi-output instrument's outputs: the instrument track's name,
// the pair (outputs 2K+1 and 2K+2), and the instrument track's fader and mute where REAPER applies
// them to the receive.
struct PlugOut {
    std::string inst;
    int k = 1;
    double fader = 1.0;
    bool muted = false;
    bool operator==(const PlugOut&) const = default;
};

// One receive written as a send on the track that sends, into an aux track's bus.
struct SendEntry {
    std::string track;  // the sending track's name
    int n = 0;          // its number in the project
    int level = 0;      // tenths of a dB
    bool pre = false;
    bool mute = false;
    int pan = 0;  // -100 to 100; 0 on a stereo send
    bool stereo = false, inst = false, aux_src = false;
    std::pair<int, int> knobs{-100, 100};
    int mode = 0;  // REAPER's: 0 post-fader, 1 pre-FX, 3 pre-fader
    std::optional<Lane> vauto, mauto;
    bool ticks = false;
    bool viabuild = false;
    bool viawide = false;  // from a wide track's return, written once the returns are made
    std::optional<double> wk;  // the receive's level, for a planner that rewrites the send
    // The receiving aux track's balance, each side's factor, for a send a build carries as two.
    std::optional<std::pair<double, double>> sides;
    int recv = 0;
    std::optional<std::string> note;
    std::optional<std::size_t> note_at;  // where note stands in the plan's notes
};

// A track's two sides built from a stereo bus and two mono aux tracks, "NAME (L)" and "NAME (R)":
// the bus the track sends into, each aux track's fader lane (tenths of a dB), their places
// (hard left and right where absent) and pan lanes, and whether the track is a mono track a
// plug-in makes stereo.
struct BuildRec {
    std::string bus;
    Lane L, R;
    std::optional<std::pair<int, int>> pans;
    std::optional<std::pair<Lane, Lane>> panlanes;
    bool wide = false;
};

// What the envelope planner took of a mono track that holds a pan envelope or dual pan
// envelopes, before it planned them, and the entries of notes and not_written it filed then.
struct EnvSnap {
    Points panenv;
    std::map<std::string, Points> dualenv;
    std::optional<VolEnv> volenv;
    std::vector<std::size_t> notes;
    std::vector<LineRef> nw;
};

// A widened track's envelope build: each side's volume lane, in dual pan each side's pan lane,
// the gain its fader carries and the count of curved points.
struct WideEnvPlan {
    std::pair<Lane, Lane> vols;
    std::optional<std::pair<Lane, Lane>> pans;
    double law = 1.0;
    std::size_t curved = 0;
    double miss = 0.0;  // how far a placed side misses at a whole pan step, in dB, at most
};

// One side of a static two-sided build request: its knob place and its gain over the fader.
struct SidePlace {
    int place = 0;
    double gain = 1.0;
    std::optional<Lane> lane;  // a side whose level moves: its fader lane, in tenths of a dB
    std::optional<Lane> pan;   // a side whose place moves: its pan lane
    double miss = 0.0;         // how far the side misses at its whole pan step, in dB
};

// A moving two-sided build request: the two sides' knob lanes and level lanes, the words that
// name its envelopes, and how far a side plays from REAPER's when written on the knobs alone.
struct StpanEnv {
    std::pair<Lane, Lane> pans, vols;
    std::string what;
    double fb_off = 0.0;
    std::optional<std::string> mode, rule;
    double miss = 0.0;  // how far a placed side misses at a whole pan step, in dB, at most
};

struct VcaCand {
    int n = 0;
    std::string name, where;
    double vol = 1.0;
    bool mute = false;
    std::optional<VolEnv> volenv;
};

// A VCA master the session is given: its fader in whole tenths of a dB.
struct VcaRec {
    std::string name;
    int n = 0;
    int vol = 0;
    std::string where;  // the lead's place in report lines
};

// A mix group, in the order of the groups' numbers: its attribute letters ("vm") and the VCA
// master it is assigned to, if any.
struct GroupRec {
    std::string name;
    std::vector<std::string> members;
    std::string attrs;
    std::optional<std::string> vca;
};

// REAPER's master pan, for the writer that builds it from buses and aux tracks.
struct MasterPan {
    std::string kind;  // "dual" or "bal"
    double a = 0.0;
    std::optional<double> b;
};

// The other takes of the item just read, waiting for the take lanes, and what became of them.
// Its texts are one string: its where ("%s, item at %s s"), then each take's label in the order
// of takes, an other take's followed by its NAME as the texts show it.
struct TakePending {
    bool silent = false;
    int n = 1;  // the number of takes
    std::string text;
    std::uint32_t where_len = 0, active_at = 0, active_len = 0;
    // One other take: its label and shown name (places in text), its NAME as its take node
    // holds it, the take lane it went onto (its index in the track's lanes), whether it is
    // empty (no source) and whether it played only silence.
    struct Other {
        std::uint32_t label_at = 0, label_len = 0, shown_at = 0, shown_len = 0;
        std::string_view name;
        std::optional<std::size_t> lane;
        bool empty = false, silent = false;
    };
    std::vector<Other> others;
    bool active_empty = false;  // the active take has no source
    // The take lane planner's: the record's own number among the plan's, whether the active
    // take is empty, was written as one clip or in any form.
    std::uint64_t id = 0;
    bool empty_act = false, wrote = false, written = false;
    // Whether some other take would sound, asked only for an item whose active take was not
    // written and played only silence.
    bool some_audible = false;

    std::string_view where() const { return std::string_view(text).substr(0, where_len); }
    std::string_view active() const { return std::string_view(text).substr(active_at, active_len); }
    std::string_view label(std::size_t j) const {
        return std::string_view(text).substr(others[j].label_at, others[j].label_len);
    }
    std::string_view shown(std::size_t j) const {
        return std::string_view(text).substr(others[j].shown_at, others[j].shown_len);
    }
};

// A memory location of kind None that carries the project's notes: (name, comment).
using NotesWant = std::pair<std::string, std::string>;

}  // namespace sorvant
