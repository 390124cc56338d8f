#pragma once
// The REAPER-to-Pro Tools converter: the project text parser and its block tree, project
// numbers, the customer options, audio file facts, the Plan with its accounting, the
// module's tables, and the converter's own command line with its check and conversion.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "common/json.hpp"
#include "common/ordered_map.hpp"
#include "container/blocks.hpp"
#include "sorvant/writers/video/addvideo.hpp"
#include "sorvant/project/sorvant_clips.hpp"
#include "sorvant/project/sorvant_midi.hpp"
#include "sorvant/project/sorvant_records.hpp"
#include "sorvant/writers/video/addvideo.hpp"
#include "sorvant/playback/panlaw.hpp"

namespace sorvant {

using blocks::Refuse;

// ---- output -------------------------------------------------------------------------------

// Where the converter prints. Every text is written as UTF-8, a byte that starts no valid
// sequence written as "?".
class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(std::string_view text) = 0;
    virtual void flush() {}
};

// A file descriptor (standard output or standard error). A write interrupted by a stop
// request raises that request instead of going on.
class FdSink : public Sink {
public:
    explicit FdSink(int fd) : fd_(fd) {}
    void write(std::string_view text) override;

private:
    int fd_;
};

// An in-memory stream that captures what is printed.
class StringSink : public Sink {
public:
    void write(std::string_view text) override { text_ += text; }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// The current standard output and standard error; a caller may swap in its own.
Sink& out();
Sink& err();
Sink* set_out(Sink* s);  // returns the one it replaces
Sink* set_err(Sink* s);
// The text with every byte that starts no valid UTF-8 sequence made "?".
std::string printable_utf8(std::string_view text);
// Writes the text to the current standard output as it is.
void print(std::string_view text);
// Writes the text and a line feed to the current standard output and flushes it.
void print_line(std::string_view text);

// The name of an error's type, for fault lines.
std::string error_kind(const std::exception& e);

// ---- the project text and its block tree ----------------------------------------------------

struct Node;
using NodePtr = std::shared_ptr<Node>;
using Tokens = std::vector<std::string>;
// A line of tokens, one object held both in a block's lines and in its order of parts.
using Line = std::shared_ptr<Tokens>;
using Notes = std::shared_ptr<std::vector<std::string>>;

// One entry of a block's order of parts: a line ("L") or a child block ("K").
struct SeqItem {
    Line line;
    NodePtr kid;
    char mark() const { return line ? 'L' : 'K'; }
};

struct Node {
    std::string tag;
    Tokens args;
    std::vector<Line> lines;
    std::vector<NodePtr> kids;
    std::vector<SeqItem> seq;
    Notes notes = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<FxInfo> fxinfo;  // a plug-in block's annotation, once its chain is annotated

    Node() = default;
    explicit Node(const Tokens& toks);
    // Frees the blocks below without recursion, so a tree of any depth goes safely.
    ~Node();
    Node(const Node&) = default;
    Node(Node&&) = default;
    Node& operator=(const Node&) = default;
    Node& operator=(Node&&) = default;

    // The tokens after the key of the first own line whose first token is key.
    std::optional<Tokens> first(std::string_view key) const;
    // Those of every such line, in file order.
    std::vector<Tokens> all(std::string_view key) const;
    // The direct child blocks of that tag, in file order.
    std::vector<NodePtr> children(std::string_view tag) const;

    void add_line(Line l);
    void add_kid(NodePtr k);
};

Tokens tokens(std::string_view line);
// The whole project text (UTF-8) to its root block; refuses a text that is not one
// readable REAPER project.
NodePtr parse_rpp(std::string_view text);

// A text that is not valid UTF-8, with the decoder's description of the fault.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The file's text as UTF-8, a byte-order mark at its start dropped; DecodeError for bytes
// that are not UTF-8, std::system_error for a file that cannot be read.
std::string read_project_text(const std::string& path);

// ---- numbers, levels and the REAPER version -------------------------------------------------

double num(std::string_view tok, std::string_view what);
// The same, where a value too large to hold, an infinity or not-a-number is given back as such
// (an envelope's planner names it).
double any_num(std::string_view tok, std::string_view what);
std::string db(double v);
std::optional<std::string> reaper_version(const Node& root);
std::string version_line(const std::optional<std::string>& ver);

// ---- customer options and switches ----------------------------------------------------------

inline const std::vector<std::pair<std::string, std::string>> SWITCH_OF_FLAG = {
    {"--drop-alt-takes", "SORVANT_ALTS"},
    {"--plain-fades", "SORVANT_FADELINE"},
    {"--plain-master", "SORVANT_MASTERTRIM"},
    {"--no-placeholders", "SORVANT_PLACEHOLDER"},
};
extern const std::vector<std::string> TOGGLE_FLAGS;
// Scheme name to the Color Coding number Pro Tools stores; none for "reaper".
using Schemes = std::vector<std::pair<std::string, std::optional<int>>>;
extern const Schemes TRACK_SCHEMES;
extern const Schemes CLIP_SCHEMES;
inline const std::vector<std::string> STOCK_FX = {"ReaEQ (Cockos)", "ReaComp (Cockos)", "ReaGate (Cockos)"};

// Process-wide option state.
extern common::OrderedMap<std::string, bool> OPT;
extern std::string OPT_TRACK_COLORS;
extern std::string OPT_CLIP_COLORS;
// Taken from the process's own command line once it is read (set_process_flags).
extern bool OPT_PAN_DEPTH;
extern bool OPT_REFERENCE;
extern bool OPT_PROGRESS;

bool is_toggle(std::string_view word);
bool scheme_known(const Schemes& table, std::string_view name);
std::string scheme_names(const Schemes& table);

// Rebuilds OPT from the option words and the two colour schemes. A toggle of SWITCH_OF_FLAG
// that is on turns its switch off through switch_on, never through the environment, so the
// next call undoes it.
void set_options(const std::vector<std::string>& words);
// The word after the first occurrence of flag in words (not as the last word), or dflt.
std::string opt_value(const std::vector<std::string>& words, std::string_view flag, std::string_view dflt);
// Whether a rule's switch leaves it on: off while the option of SWITCH_OF_FLAG that names it
// is set, else any value of the variable but exactly "0".
bool switch_on(const char* name);
// Whether a take (an item node of that take alone) may hold sound at the session's rate.
bool take_audible(const Node& node, std::int64_t rate);
bool stock_off(const Node& x);
// The name to show for an FX container block: the user's name, else its kind, else "unnamed".
std::string container_name(const Node& c);
std::string flag_words(const std::set<std::string>& flags);
// The report kind of a plug-in note: none where it says "not written", else SILENT, FAITHFUL or DIFF.
std::optional<std::string> nt_kind(std::string_view note);

struct ProcessFlags {
    bool pan_depth = false;
    bool reference = false;
    bool progress = false;
};
void set_process_flags(const ProcessFlags& f);

// ---- WAV and AIFF facts -----------------------------------------------------------------------

struct WavInfo {
    int channels = 0;
    std::int64_t rate = 0;
    int bits = 0;
    std::int64_t frames = 0;
    bool cut = false;  // the file ends inside a frame or before the frames its header counts
    bool operator==(const WavInfo&) const = default;
};
WavInfo wav_info(const std::string& path);
WavInfo wav_info_uncached(const std::string& path, std::uint64_t size);

// ---- module tables ----------------------------------------------------------------------------

// The folder that holds the converter program; data files are looked up in it.
extern std::string HERE;
inline const std::map<int, std::string> TEMPLATES = {
    {44100, "sorvant_empty_44100_24.zud"},   {48000, "sorvant_empty_48k24.zud"},
    {88200, "sorvant_empty_88200_24.zud"},   {96000, "sorvant_empty_96000_24.zud"},
    {176400, "sorvant_empty_176400_24.zud"}, {192000, "sorvant_empty_192000_24.zud"},
};
inline constexpr std::string_view ENV_NOTE = "envelope";
inline constexpr std::string_view DIFF = "differently";
inline constexpr std::string_view FAITHFUL = "faithful";
inline constexpr std::string_view SILENT = "silent";
inline const std::vector<std::string> FX_TAGS = {"VST", "JS", "AU", "CLAP", "DX", "LV2", "VIDEO_EFFECT"};
inline constexpr std::int64_t OFFLINE_SPAN = 1099511627776LL;  // 2^40
// The plug-ins whose parameter lanes a bounce admitted, with the control it drove.
extern const std::map<std::string, std::string> LANES_BOUNCED;
// REAPER's name of parameter idx of the plug-in of that parameter label, from
// "harlune-params.tsv" beside the program (or in data two folders up), read once a run.
std::optional<std::string> param_name(const std::string& label, std::int64_t idx);
// Forgets the list read, so that the next call reads it again (tests).
void reset_param_names();
inline constexpr std::string_view BT_SIG = "iZtpZBT0";
inline constexpr std::string_view OTT_SIG = "VstPXfTT";
inline constexpr std::string_view LL_SIG = "AAS LLZ4";
inline constexpr std::string_view TRIM_SIG = "DigiTrim";
inline const std::string TRIM_POL_OFF("\x80\x00\x00\x00", 4);
inline const std::string TRIM_POL_ON("\x7f\xff\xff\xff", 4);
inline constexpr int PT_DELAY_MAX = 16383;
inline const std::vector<std::string> EMPTY_NOT_PLAYED = {"Digi", "AVID", "Avid", "cele"};
inline const std::vector<std::string> PLAIN_CONTAINERS = {"VST2 chunk", "VST3 component",
                                                          "VST3 component less JUCE's private block"};
inline const std::map<long long, std::string> XFMT_VST2 = {{1414808387LL, "sftbTTCC"}};
struct HelixRow {
    std::string product;
    std::string combine;  // "sum" or "avg"
};
// Chosen by switches when the module starts.
extern std::map<std::string, HelixRow> HELIX_INPUT;
extern std::map<std::string, std::vector<long long>> PLUGIN_DELAY;
extern std::string TEACHERS_FILE;
inline constexpr bool COMPILED = true;

// Timecode rate words by (frame rate, flag): 0 whole, 1 drop frame, 2 times 1000/1001.
extern const std::map<std::pair<int, int>, std::string> TC_RATES;

// An item left out of the session, with the plan line that says why; the rest is written.
class Omit : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sets HERE and the tables that switches choose; runs once, before the command line.
void startup();

// ---- the Plan ------------------------------------------------------------------------------------

inline const std::vector<std::string> PROJECT_KEYS = {
    "SAMPLERATE", "PANLAW",  "PANLAWFLAGS", "TEMPO",    "MARKER",   "MASTER_VOLUME", "MASTERMUTESOLO",
    "TIMEMODE",   "PROJOFFS", "MASTER_PANMODE", "MASTER_FX", "MASTER_GROUP_FLAGS",
    "MASTER_GROUP_FLAGS_HIGH", "PLAYRATE", "MASTER_NCH", "DEFPITCHMODE", "ITEMMIX", "PANMODE",
    "FEEDBACK", "GLOBAL_AUTO"};
inline const std::vector<std::string> TRACK_KEYS = {
    "NAME",      "BEAT",        "AUTOMODE",    "VOLPAN",     "PANMODE",    "MUTESOLO",
    "IPHASE",    "ISBUS",       "MAINSEND",    "AUXRECV",    "SHOWINMIX",  "PEAKCOL",
    "TRACKHEIGHT", "GROUP_FLAGS", "GROUP_FLAGS_HIGH", "FREEMODE", "FIXEDLANES", "LANESOLO",
    "ITEMLANES", "LANENAME",    "WIDTH",       "FX",         "PLAYOFFS",   "PANLAWFLAGS"};
inline const std::vector<std::string> ITEM_KEYS = {
    "NAME",    "SM",     "POSITION",  "LENGTH",   "SOFFS",  "MUTE",    "LOCK",
    "LOOP",    "FADEIN", "FADEOUT",   "VOLPAN",   "PLAYRATE", "CHANMODE", "TAKE",
    "YPOS",    "TAKEVOLPAN", "ALLTAKES", "MIXFLAG", "ARAMOD", "COLOR"};

struct AssumedRow {
    std::string level;
    std::string key;
    std::vector<std::string> accepted;  // empty: every line of the key is named
    std::string words;
};
extern const std::vector<AssumedRow> ASSUMED;

// An item as the session writes it.
// A placement of the movie, in frames of the movie at its own rate: the session frame it
// starts at, the movie's first frame that shows, and how many show.
struct VideoPlacement {
    std::int64_t start = 0, offset = 0, length = 0;
    bool operator==(const VideoPlacement&) const = default;
};
// A REAPER track that places the movie: its name and its placements in item order.
struct VideoTrack {
    std::string name;
    std::vector<VideoPlacement> starts;
};
// The session's movie: its path as found, its facts, and the tracks that place it, keyed by
// track number in the order they first did.
struct VideoRec {
    std::string path;
    addvideo::Facts info;
    common::OrderedMap<int, VideoTrack> tracks;
};
// The movie of the video item last read: its path, and its facts once read.
struct LastMovie {
    std::string path;
    std::optional<addvideo::Facts> info;
};

struct ItemRec {
    std::string label;
    std::int64_t src = 0;  // first sample of the file it plays
    std::int64_t len = 0;  // samples on the track
    std::int64_t pos = 0;  // place on the track
    std::optional<std::int64_t> slen;
    std::vector<std::pair<std::int64_t, std::int64_t>> inner;
    double pitch = 0.0;
    std::string file;  // key of its file record
    int channels = 1;
    bool mute = false;
    std::string where;  // the item's place text
    std::string asked;  // the item's name as the project gives it
    std::string movie;  // the video file an item of a movie plays
    // The rest of the item reader's clip record.
    std::optional<AraRef> ara;
    bool whole = false;  // the clip plays its whole file unchanged
    double tpan = 0.0;
    std::optional<std::vector<std::pair<std::int64_t, std::int64_t>>> wmap;  // warp map of a stretched clip
    std::int64_t wpos = 0;  // the place wmap counts from
    bool lock = false;
    std::optional<double> gain;  // dB
    std::optional<ClipGainEnv> cgenv;
    std::optional<ClipColor> color;
    std::optional<ItemFade> fin, fout;
    // The overlap planner's crossfade marks: the samples at the clip's start under the crossfade
    // from the clip before, and the crossfade into the clip after.
    std::int64_t xin = 0;
    std::optional<XMark> xout;
    std::vector<DrawnFade> cgfades;  // the fade planner's fades for the clip gain line
    std::optional<std::string> take;  // the take a take lane's clip comes from
    std::optional<std::pair<std::uint64_t, std::string>> takekey;  // (its item's take record, take)
    // A stereo clip of two mono files: the right channel's file, and the names of the two
    // channel clips.
    bool split = false;
    bool paired = false;  // made of two halves x.L and x.R
    std::string file_r;
    std::optional<std::pair<std::string, std::string>> parts_lr;
    std::optional<std::string> tick;  // the track's name on a tick-based track
    std::optional<std::vector<std::pair<std::int64_t, double>>> gline;  // clip gain line: (sample, dB)
};

// What sets a clip apart beyond its part of the file: texts, numbers and nones in order,
// numbers compared by value. Empty when there is nothing further.
using ClipMark = std::vector<std::variant<std::monostate, std::string, double>>;
// One clip of the session: its file (path in lower case with its render marks), where in
// the file it begins, its length, its gain when not 0, and what further sets it apart.
struct ClipKey {
    std::string file;
    std::int64_t start = 0;
    std::int64_t length = 0;
    std::optional<double> gain;
    ClipMark mark;
    bool operator==(const ClipKey&) const = default;
    bool operator<(const ClipKey& o) const {
        return std::tie(file, start, length, gain, mark) < std::tie(o.file, o.start, o.length, o.gain, o.mark);
    }
};

// A track's fader and pan, holding only what differs from a new track.
struct Mix {
    std::optional<int> vol;  // tenths of a dB
    std::optional<int> pan, panl, panr;
};

struct FadeRec {
    std::string what;
    std::int64_t place = 0, pre = 0, total = 0;
    std::string shape;
};

struct AltRec {
    std::string name;
    std::vector<ItemRec> items;
    std::vector<FadeRec> fades;
};

struct TrackRec {
    int n = 0;
    std::string name;
    int width = 1;
    bool mute = false;
    Mix mix;
    std::optional<std::vector<FadeRec>> fades;
    std::vector<ItemRec> items;
    std::optional<std::vector<AltRec>> alts;
    bool ticks = false;          // written tick-based
    std::optional<int> beats;    // REAPER's beats timebase, 1 or 2, of a track with items
    // As the track reader reads the project; the planners turn them into the above.
    std::string where;
    double k = 1.0;  // the factor by which the pan law moves the fader
    double vol = 1.0, pan = 0.0;
    std::pair<double, double> dual{-1.0, 1.0};
    std::optional<int> panmode;
    double swidth = 1.0;
    Strip strip;
    std::optional<std::array<int, 3>> rgb;
    int amode = 1;
    std::optional<LineRef> mainoff;
    std::optional<int> infolder;
    std::optional<std::tuple<long long, long long, std::vector<std::string>>> lanes;
    std::optional<std::string> instrument;
    std::vector<Insert> reaeq;
    std::optional<VolEnv> volenv;
    std::optional<Points> panenv, widthenv, muteenv;
    std::optional<std::map<std::string, Points>> dualenv;
    std::optional<std::vector<MidiClip>> midi;
    std::optional<std::vector<ItemRec>> wide;
    std::optional<std::map<int, std::vector<ItemRec>>> flanes;  // lanes that do not play
    std::optional<int> missing;
    int video_n = 0;
    bool wide_alone = false;
    std::optional<int> altwidth;
    // The item reader's: the track's Elastic Audio plug-in, and what a lane record carries.
    std::optional<std::string> elastic;
    bool is_lane = false;
    int lane = 0;
    std::optional<std::string> lname;
    std::shared_ptr<std::map<int, TrackRec>> lane_recs;  // the lane records behind flanes
    // Take lanes and muted items' lanes in the order made, and the items of several takes.
    std::vector<TrackRec> alt_lanes;
    std::vector<TakeMsg> takemsgs;
    // The mix planners': the gain the fader plays, the automation lanes (volume, one pan knob,
    // two pan knobs, mute), the pan written in place of REAPER's, and the not-written lines
    // that later planners may take back.
    double gain = 1.0;
    std::optional<Lane> vauto, pauto, mauto;
    std::optional<std::map<std::string, Lane>> pauto2;
    std::optional<int> law_pan;
    std::optional<double> envpan;  // the one pan a pan envelope holds throughout, as REAPER's
    std::optional<LineRef> dualskip, stpanskip, balskip, balenvskip;
    std::optional<Points> balenv;
    bool clear = false;  // the session writer removes its main output
    InsertList eq3;      // the inserts the insert planner gives the track
    // A layer track's number (2 on); the summed track's number on a part that plays into an aux
    // track; the chain split's aux tracks of a part whose chain goes on there.
    int layer = 0;
    std::optional<int> layerpart;
    std::optional<std::string> chainpart;
    std::vector<std::string> chainhops;
    // The two-sided build planner's: the build made, and the static and moving requests.
    std::optional<BuildRec> balsplit;
    std::optional<std::pair<SidePlace, SidePlace>> stpan_build;
    bool sides_clear = false;  // the build's two aux tracks are written with no main output
    std::optional<StpanEnv> stpan_env;
    // The widening planner's: the notes the mix reader filed for a mono track, its envelope
    // snapshot and the plan of a widened track's envelope build; the stereo strip once widened.
    std::vector<std::size_t> mixnotes;
    std::optional<EnvSnap> envsnap;
    std::optional<WideEnvPlan> wenvplan;
    bool widened = false;
    std::optional<std::pair<int, int>> wide_knobs;
};

// An aux candidate for the track under the name: its fader, pan, mute, automation mode and
// volume and mute lanes.
AuxCand aux_cand(const TrackRec& tr, int n, const std::string& name, const std::string& where);

// A tick-based MIDI or instrument track the session writer makes, or one of its MIDI layer
// tracks. The send and insert planners add `clear`, `eq3` and `inst_shown` later.
struct MidiTrackRec {
    int n = 0;
    std::string name;
    std::string where;
    std::vector<MidiClip> clips;
    std::optional<std::string> inst;  // the virtual instrument: an instrument track's
    std::optional<Mix> mix;
    bool mute = false;      // the instrument strip's
    bool midimute = false;  // the MIDI track's
    std::optional<int> patch;
    std::shared_ptr<TrackRec> src;  // the record the instrument's mix was read from
    std::optional<LineRef> mainoff;
    std::optional<Lane> vauto, mauto;  // in ticks
    std::optional<std::map<std::string, Lane>> pauto2;
    bool clear = false;
    InsertList eq3;
    std::optional<std::string> inst_shown;
    std::optional<std::string> layer_of;  // a layer track's: the name of its track's own record
    int amode = 1;  // the track's automation mode, where no audio track of it holds it
};

// One stereo aux track the session writer makes: its name, the project track it stands for,
// the bus that feeds it, its own mix and automation, and the sends into it.
struct AuxRec {
    std::string name;
    int n = 0;
    std::vector<SendEntry> sends;
    std::string bus = "Bus 9-10";  // empty: fed by no bus
    int vol = 0;                   // tenths of a dB
    bool mute = false;
    bool bal = false;  // its pan is a balance, carried in the sends into it
    int dropped = 0;   // its plug-ins that are not written
    bool keyaux = false;
    bool widesends = false;  // a wide track's sends are placed into it
    bool envs = false;
    int amode = 1;
    std::optional<std::pair<int, int>> knobs;
    std::optional<std::map<std::string, Lane>> pauto2;
    std::optional<LineRef> mainoff;
    std::optional<int> infolder;
    std::string where;
    bool clear = false;  // written with no main output
    std::optional<Lane> vauto, mauto;
    std::optional<LineRef> keep_skip;
    bool chainsplit = false;  // one of a chain split's aux tracks, hops naming them in order
    std::vector<std::string> hops;
    int sent = 0, want = 0;
    bool fed = false;  // the session writer has set its input
    InsertList eq3;
    std::optional<PlugOut> plugout;  // fed by an instrument's output path, with no bus
    int keys = 0;                    // plug-ins keyed from its bus
    std::optional<int> keystep;      // the step its bus was moved by for them, tenths of a dB
};

// The control values of one planned insert, held by its list and place so that a later pass
// writes into the very values the insert step reads.
struct InsertRef {
    InsertList list;
    std::size_t slot = 0;
    addinsert::Values& values() const { return list->at(slot).values; }
};

// A written Dyn3 or taught plug-in whose REAPER plug-in listens to its key pins.
struct KeyedRec {
    int n = 0;
    std::string where;
    std::string label;
    InsertRef vals;
    std::optional<int> pair;
    std::string plug;
    std::vector<std::string> targets;  // the tracks that take its insert list
    std::optional<LineRef> skip;       // the line that says its key is not written
    bool anykey = false;
};

struct MarkerRec {
    long long id = 0;
    bool region = false;
    int number = 0;
    std::string name;
    std::int64_t sample = 0;
    std::optional<std::int64_t> end;
    std::optional<int> color;
};

struct NotMade {
    int n = 0;
    std::string name;
    std::string why;
    bool muted = false;
};

// An audio file the session holds or names offline.
struct FileRec {
    std::string path;
    std::string base;
    std::string copy;
    bool offline = false;
    int channels = 0;
    std::int64_t frames = 0;
    std::optional<std::int64_t> twin_frames;
    std::optional<int> bits;
    std::optional<int> src_rate;
    // The item reader's: the name in the session without extension, and the renders.
    std::string stem;
    bool rev = false, inv = false;
    std::optional<std::pair<std::int64_t, std::int64_t>> loop;  // (first frame, frame count)
};

// One clip of a wide file placed at each of its places: (name, first frame, length, places).
struct WidePart {
    std::string name;
    std::int64_t src = 0;
    std::int64_t len = 0;
    std::vector<std::int64_t> places;
    bool operator==(const WidePart&) const = default;
};
// A mono aux track that plays one channel of a wide track's bus: its name, the suffix of the
// one-channel path that feeds it, its pan (-100 to 100) and its fader (tenths of a dB).
struct WideReturn {
    std::string name;
    std::string suffix;
    int pan = 0;
    int fader = 0;
    bool operator==(const WideReturn&) const = default;
};
// Where a wide track outputs: the bus, or one of its sub-paths (then bus_id is the bus's id).
struct WideBus {
    std::size_t place = 0;
    std::string id;
    std::string name;
    std::optional<std::string> bus_id;
};
// An audio track of 3 to 8 channels that plays one file, one clip a channel at each place.
struct WideRec {
    int n = 0;
    std::string name;
    std::string where;
    int nch = 0;
    std::string file;    // key of its record in wide_files
    std::string format;  // the Pro Tools channel format
    std::vector<WidePart> parts;
    // Heard through two returns fed by a 5.1 or 7.1 bus; none: the track has no output.
    std::vector<WideReturn> returns;
    bool mute = false;
    double vol = 1.0;  // the track's fader, which the returns carry
    std::string sub;  // the bus path it outputs into: "" the whole bus
    bool ticks = false;
    std::optional<WideBus> bus;  // set by the session writer
    std::optional<std::vector<ItemRec>> clips;
    int amode = 1;  // the track's automation mode, where no audio track of it holds it
    // The returns' post-fader sends, one into each of those tracks (name, receive level, muted),
    // and whether the returns are written with no main output.
    std::vector<std::tuple<std::string, double, bool>> sends;
    bool clear = false;
};

using NotWritten = std::pair<std::string, std::string>;  // (where, what)

struct NotWrittenHash {
    std::size_t operator()(const NotWritten& p) const {
        return std::hash<std::string>()(p.first) * 31 + std::hash<std::string>()(p.second);
    }
};

extern const std::vector<std::string> AUX_BUSES;
inline const std::vector<std::string> TAKE_KEYS = {"NAME", "SOFFS", "PLAYRATE", "CHANMODE", "GUID", "TAKEVOLPAN"};

struct PlanArgs {
    std::vector<std::pair<std::string, std::string>> maps;
    std::vector<std::string> finds;
    bool cut = false;
    bool fades = true;
    bool follow = false;
    // The session writer writes MIDI tracks: MIDI items are planned as MIDI clips. Off, each
    // is left out as one this build does not write.
    bool midi = false;
};

// What the converter decided about one project. The routing, group, MIDI and plug-in
// planners add the fields they keep as they are built.
class Plan {
public:
    Plan(const std::string& rpp_path, const Node& root, std::int64_t session_rate, PlanArgs args = {});
    virtual ~Plan() = default;

    bool follow = false;
    std::optional<std::string> reaper_ver;
    std::vector<std::string> aux_buses;
    std::int64_t project_rate = 0;
    common::OrderedMap<std::int64_t, int> rate_miss;
    common::OrderedMap<std::int64_t, int> rate_conv;
    common::OrderedMap<std::string, std::int64_t> src_rate;
    std::set<std::string> cut_said;  // the files cut short, each told once
    common::OrderedMap<std::string, std::string> decoded;
    std::optional<std::string> dec_dir;
    common::OrderedMap<std::string, std::string> dec_src;
    std::set<std::string> movie_named;
    // The movie sound planner takes vid_last (the movie of the video item just read); its facts
    // stay in movie_cur.
    using MovieSeen = LastMovie;
    std::optional<addvideo::Facts> movie_cur;
    bool fades = true;
    int nfades = 0;
    std::string rpp;
    std::string base;
    std::optional<std::string> bak_parent;
    std::set<std::string> bak_found;
    std::set<std::string> name_found;
    std::int64_t rate = 0;
    std::vector<NotWritten> not_written;
    bool silent_hit = false;
    std::set<std::string> silent_left;
    std::unordered_map<NotWritten, std::string, NotWrittenHash> nw_kind;
    common::OrderedMap<std::string, std::vector<std::string>> missing;
    common::OrderedMap<std::string, std::string> offline_out;
    common::OrderedMap<std::string, std::pair<int, std::string>> offline_ch;
    common::OrderedMap<int, NodePtr> track_nodes;
    // The parsed project, kept for the report so that it is not parsed a second time.
    NodePtr project_root;
    std::vector<std::string> left_out;
    common::OrderedMap<std::string, std::pair<std::string, std::vector<std::string>>> unsupported;
    bool was_missing = false;
    std::vector<std::string> notes;
    std::vector<TrackRec> tracks;
    common::OrderedMap<std::string, FileRec> files;
    common::OrderedMap<std::string, ClipKey> clip_names;  // each clip name, in the order given, and its key
    std::map<ClipKey, std::string> clip_name_of;          // the same, by key
    std::vector<WideRec> wides;
    common::OrderedMap<std::string, FileRec> wide_files;
    common::OrderedMap<int, std::string> where_of;
    std::vector<AuxRec> auxes;
    std::vector<NotMade> not_made;
    bool midi_planned = false;  // PlanArgs::midi
    std::vector<MidiTrackRec> midi_tracks;
    std::set<std::string> midi_names;
    // (the sending MIDI track's name, the instrument track's name), once the routes are planned.
    std::optional<std::vector<std::pair<std::string, std::string>>> midi_routes;
    std::vector<MarkerRec> markers;
    std::optional<double> master;  // the master fader, where one is written
    std::optional<std::string> master_name;  // the master fader track the session writer made
    // What the session writer built: each balance-built track's two aux tracks, and the master's pan.
    std::map<std::string, std::pair<std::string, std::string>> bal_names;
    bool master_pan_built = false;
    std::map<std::string, common::OrderedMap<std::string, int>> unread_kinds;
    std::vector<std::pair<std::string, std::string>> maps;
    std::vector<std::string> finds;
    bool cut = false;
    common::OrderedMap<std::string, std::string> found;  // base name to the --find folder
    std::string panlawflags_line = "0";
    std::optional<std::string> deferred_refusal;

    // The project reader's fields.
    int track_count = 0;  // TRACK blocks of the project
    double panlaw = 1.0;
    long long panflags = 0;
    std::optional<std::string> depth;
    bool depth_exact = false;
    std::optional<MasterPan> master_pan;
    std::optional<LineRef> master_pan_skip;
    std::vector<std::int64_t> master_gflags;
    std::optional<std::pair<int, std::vector<std::pair<std::int64_t, int>>>> master_auto;
    bool master_has_fx = false;
    std::vector<PlannedInsert> master_ins;  // the master fader track's inserts in slot order
    int nbyp_inactive = 0;                  // bypassed plug-ins made offline by --offline-bypassed-fx
    std::optional<std::string> ara_arc;
    std::map<std::string, std::string> ara_src;
    std::optional<std::vector<std::pair<std::int64_t, double>>> tempo;
    std::optional<std::vector<std::array<std::int64_t, 4>>> meters;
    std::vector<std::array<double, 3>> tmap;  // (seconds, quarter notes, BPM)
    std::optional<std::pair<std::string, std::int64_t>> tc;
    std::set<int> hide_out;
    std::vector<std::pair<int, std::string>> hidden_out;
    std::vector<std::tuple<int, std::string, std::string>> hidden_kept;
    std::map<int, bool> main_on;
    std::set<int> pre_src;
    std::map<int, int> folder_parent;
    std::map<int, std::vector<int>> folder_children;
    std::map<int, std::vector<std::string>> fx_on;  // labels of written plug-ins that change the sound
    std::set<int> trim_written;
    std::vector<std::string> project_notes;
    std::vector<NotesWant> notes_wants;
    std::vector<std::string> frozen_kept;
    // The track reader's fields, by track number.
    std::map<int, std::vector<std::int64_t>> gflags;
    std::map<int, double> vol_of;
    std::map<int, RawState> raw_of;
    std::map<int, InsertPlan> reaeq;
    std::map<int, int> track_fx;
    std::map<std::uint64_t, RecvEnv> recv_env;
    std::map<int, int> recv_from;
    std::map<std::uint64_t, LineRef> recv_skip_of;
    std::vector<MidiRecv> midi_recvs;
    std::map<int, std::string> dual_pending;
    std::vector<AuxCand> aux_cands;
    // How many receives of the aux candidates take from project track n (1-based).
    int receives_taken_from(int n) const;
    // The receives that take from a and from b, one of each into every track that takes either,
    // alike in level and mute, plain post-fader receives: (the receiver, a's receive, b's).
    using SendPair = std::tuple<std::size_t, std::size_t, std::size_t>;
    std::optional<std::vector<SendPair>> paired_sends(const AuxCand& a, const AuxCand& b) const;
    std::optional<AuxRec> aux;  // the record of the aux candidate being planned
    std::map<int, std::vector<Recv>> keyrecvs;  // a keyed track's key receives
    std::vector<KeyedRec> keyed;                // the keyed plug-ins, in the order written
    std::vector<VcaCand> vca_cands;
    std::optional<VideoRec> video;  // the session's one movie, once an item places it
    std::optional<LastMovie> vid_last;  // the movie of the video item just read
    std::vector<VcaRec> vcas;
    std::vector<GroupRec> groups;
    std::set<int> master_vca_leads;  // the VCA leads whose fader is written into the master's
    // Every track the session is to hold, in the display order it ends with.
    std::vector<std::string> order;
    bool reordered = false;
    // One item's outcome, from the item reader to the track reader.
    std::optional<TakePending> take_pending;
    std::optional<std::string> offline_cur;
    std::map<std::string, std::optional<std::tuple<int, int, std::int64_t, std::string>>> offline_twins;
    // The folders a twin is looked for in under a top (it, then its folders by name), with the
    // names each holds, in lower case, to the folders that hold them in that order, and the
    // folders whose names could not be listed.
    struct TwinFolders {
        std::vector<std::string> folders;
        std::unordered_map<std::string, std::vector<std::size_t>> by_name;
        std::vector<std::size_t> unlisted;
    };
    // Each top's folders, listed once; none where the top could not be listed.
    std::map<std::string, std::optional<TwinFolders>> twin_folders;
    // The clip gain lines of drawn fades on a clip of no take envelope, by the clip's gain
    // factor, its length and its fades (side, length, shape, curvature): clips faded alike
    // are fitted once.
    using FadeLineKey =
        std::tuple<double, std::int64_t, std::vector<std::tuple<std::string, std::int64_t, double, double>>>;
    std::map<FadeLineKey, std::vector<std::pair<std::int64_t, double>>> fade_lines;
    std::uint64_t next_recv_id = 1;

    // Accounting.
    void skip(const std::string& where, const std::string& what, std::string_view kind = {});
    std::string pt_name(const std::string& name, const std::string& where);
    void unread(const std::string& level, const Node& node, const std::vector<std::string>& known,
                const std::vector<std::string>& known_blocks);
    void assumed(const std::string& level, const Node& node, const std::string& where,
                 const std::optional<std::string>& root_panlawflags = std::nullopt);

    // The project reader: project settings, then every track and its items.
    void read_project(const Node& root);
    void read_settings(const Node& root);
    void read_tempo(const Node& root);
    void read_markers(const std::vector<Tokens>& lines);
    void read_timecode(const Node& root);
    void read_master(const Node& root);
    void read_ara(const Node& root);
    void plan_hidden(const Node& root);
    void prescan(const Node& root);
    void read_project_notes(const Node& root);
    // The track reader: a frozen track's block made what REAPER's Unfreeze leaves, then
    // the block into a track record.
    void unfreeze(int n, Node& t);
    void read_track(int n, const NodePtr& t, std::set<std::string>& names);
    // Takes a filed line back out of not_written; the references kept to later lines follow.
    void take_back(LineRef line);

    // The passes of the planners the readers call, in the readers' order.
    void plan_master_fx(const std::vector<NodePtr>& chains, bool all_off);
    std::optional<std::tuple<int, std::vector<std::pair<std::int64_t, int>>, int>> sample_env(double base,
                                                                                                const Points& pts,
                                                                                                bool fader);
    void read_chain(TrackRec& tr, Node& chain, const std::vector<NodePtr>& plugins);
    void read_item(TrackRec& tr, Node& it);
    // What the item reader asks of the take, media, MIDI, video, width and Melodyne planners.
    NodePtr active_take(TrackRec& tr, Node& it);
    std::string media_path(const std::string& raw);
    std::optional<std::string> offline_refused(const std::string& path, const std::optional<std::string>& dec_kind,
                                               bool rev);
    int offline_channels(TrackRec& tr, const Node& it, const std::string& path, const std::string& where);
    std::optional<std::tuple<int, int, std::int64_t, std::string>> offline_twin(const std::string& path);
    std::string decoded_wav(const std::string& path, const std::string& kind);
    std::int64_t samples(std::string_view tok, std::string_view what, const std::string& where);
    std::optional<ClipColor> item_color(const TrackRec& tr, const Node& it) const;
    void read_midi_item(TrackRec& tr, Node& it, Node& src, const std::string& where, const std::string& label);
    void read_video_item(TrackRec& tr, Node& it, Node& src, const std::string& where, const std::string& label);
    bool movie_sound(Node& it, const std::string& where);
    // A track that holds only the sound of the video it also holds takes the name Pro Tools'
    // own import gives a video's audio.
    void movie_sound_name(TrackRec& tr, std::set<std::string>& names, const std::string& where);
    void read_wide_item(TrackRec& tr, Node& it, const std::string& path, int ch, std::int64_t frames,
                        const std::string& label, const std::vector<Pass>& spans,
                        const std::string& where, bool muted);
    // Refuses (Omit) a file whose stem, letter case ignored, an ordinary or wide file recorded
    // before holds: the two would be one file in the session's Audio Files.
    void same_stem_refused(const std::string& stem, const std::string& base, const std::string& path,
                           const std::string& where) const;
    // Each stem of files and of wide_files in lower case, to the place of its first record in
    // the table, brought up to date with the records added since when asked.
    struct StemIndex {
        std::unordered_map<std::string, std::size_t> files, wide;
        std::size_t files_seen = 0, wide_seen = 0;
    };
    mutable StemIndex stem_index;
    // The wide clips a track's items gathered as one wide track of its file; the track reader
    // reads wide_alone after it.
    void plan_wide(TrackRec& tr, std::set<std::string>& names);
    // Two tracks that take a wide track's channels 1 and 2 hard left and right, its master send
    // off, are its returns.
    void plan_wide_returns();
    void place_wide_sends();
    // A wide track of a track in beats is made tick-based, unless SORVANT_TICKS is "0".
    void wide_timebase(WideRec& w, const Node& t);
    std::pair<std::optional<AraRef>, std::optional<std::string>> ara_take(Node& it, Node& takefx,
                                                                          const std::string& where);
    double reaper_shape(double s) const;
    // REAPER's fade curves: the named curves of the blends, REAPER's measured curve of a shape
    // no formula covers, and the curve of a fade that Pro Tools holds no fade of (or none).
    static double fcurve(std::string_view name, double u);
    static std::optional<Rise> table_rise(int sh, double c);
    static std::optional<Rise> drawn_rise(double shape, double curve, std::string_view side);
    // A REAPER fade as a Pro Tools fade: (slope word, shape field TYPE.VALUE). Files a line of
    // kind DIFF where the written curve differs from REAPER's.
    std::pair<std::string, std::string> pt_shape(double shape, double curve, const std::string& where,
                                                 const std::string& word, std::string_view side);
    static int pt_value(double pw);
    // The Pro Tools fade nearest to REAPER's rise of the shape at rise curvature c: (family,
    // power, dB off), or none for a curve that was not measured. One search per key and process.
    struct Nearest {
        std::string family;
        double power = 0.0;
        double off = 0.0;
    };
    static std::optional<Nearest> nearest_blend(double shape, double c);
    // Whether a's fade out and b's fade in over their overlap are one crossfade.
    static bool xfade_fits(const ItemRec& a, const ItemRec& b, bool exact_ok);
    void take_lanes(TrackRec& tr, TakePending& take, bool wrote, bool written, bool clips);
    std::uint64_t next_take_id = 0;
    // Muted items that lie over other items leave the track for lanes of muted items.
    void muted_lanes(TrackRec& tr);
    // The track's static mix (fader, pan, knobs) under the project's pan law, then its envelopes.
    void read_mix(TrackRec& tr);
    // The envelope planners read_mix runs: mute, then pan (whose level, where the session's
    // Pan Depth does not play the project's law, goes into the volume lane), then volume.
    void plan_volenv(TrackRec& tr);
    void plan_muteenv(TrackRec& tr);
    Lane mute_points(const Points& pts) const;
    struct PanLevel;
    std::shared_ptr<PanLevel> plan_panenv(TrackRec& tr);
    std::shared_ptr<PanLevel> plan_stpanenv(TrackRec& tr, const Points& pts, const Points& wenv);
    std::shared_ptr<PanLevel> plan_dualenv(TrackRec& tr, const std::map<std::string, Points>& dual);
    // Dual pan envelopes on a track that plays a mono file: none where the law has no rule there.
    std::optional<std::shared_ptr<PanLevel>> plan_dualmono(TrackRec& tr, const std::map<std::string, Points>& dual,
                                                           const std::string& sides);
    // Dual pan envelopes one stereo track cannot play, left as a build request.
    void plan_dualbuild(TrackRec& tr, const std::map<std::string, Points>& env, const std::string& sides);
    // Avid Trims for a level above the top of a fader, planned among the track's inserts: the
    // split, or none where no Trim is planned. The caller writes the fader at its top either way.
    std::optional<std::vector<std::pair<double, std::string>>> fader_trim(TrackRec& tr, int excess_t,
                                                                           const std::string& what);
    // The same for a level found after the insert planning, straight into the track's insert
    // list; done maps an insert list already extended to its split.
    std::optional<std::vector<std::pair<double, std::string>>> late_trims(
        TrackRec& r, int excess_t, const std::string& what,
        std::map<const void*, std::vector<std::pair<double, std::string>>>& done);
    // Each two halves x.L and x.R of one stereo clip at one place become one clip x. A half of a
    // two-channel file without its other half refuses; with lone_refuses off it is filed as not
    // written and left out instead.
    void pair_stereo(TrackRec& tr, bool lone_refuses = true);
    void cut_overlaps(TrackRec& tr);
    // The items of an alternate playlist's lane that it keeps and those that go elsewhere, each
    // in place order, so that the kept ones pass cut_overlaps; changes nothing.
    std::pair<std::vector<ItemRec>, std::vector<ItemRec>> spill_overlaps(const TrackRec& lt) const;
    void plan_fades(TrackRec& tr);
    // cut_overlaps, then plan_fades, for a track the track reader planned. Where either refuses,
    // the track keeps its items as read and plans no fade: of two items that overlap, the later
    // is left out of the session, and a line says why.
    void fit_playlist(TrackRec& tr);
    // A track in beats (its first BEAT line 1 or 2) with items becomes tick-based unless a
    // reason keeps it in samples; each of its items is told the track it is placed on in ticks.
    void plan_timebase(TrackRec& tr, const Node& t);
    void name_items(TrackRec& tr);
    // The session's one name for a clip of a part of its file: the item's own name where it is
    // free and can be handed on, else the file's stem numbered.
    std::string clip_name(const std::string& label, const FileRec& rec, std::int64_t start, std::int64_t length,
                          const std::string& where, double gain = 0.0, const ClipMark& mark = {});
    void plan_alts(TrackRec& tr, std::set<std::string>& names);
    // Quarter notes from the project start at t seconds, through the written tempo steps.
    double qn(double t) const;
    // The tick of a sample position, through the written tempo steps.
    std::int64_t tick_at(std::int64_t sample) const;
    // Breakpoints' sample positions made ticks, in place; breakpoints on one tick stand one
    // tick apart.
    template <class V>
    void to_ticks(std::vector<std::pair<std::int64_t, V>>& points) const {
        std::int64_t last = -1;
        for (auto& point : points) {
            std::int64_t t = tick_at(point.first);
            if (t <= last) t = last + 1;
            point.first = last = t;
        }
    }
    // A lane of sample positions in ticks; breakpoints on one tick stand one tick apart.
    std::optional<Lane> in_ticks(const std::optional<Lane>& lane) const;
    // The track's MIDI clips cut where they overlap, its MIDI track record and its MIDI layer
    // track records; false when it keeps no MIDI clip.
    bool plan_midi(TrackRec& tr);
    // The track's patch from the program changes of its MIDI items, or none.
    std::optional<int> plan_patch(const TrackRec& tr, const std::vector<MidiClip*>& clips,
                                  const std::vector<MidiClip*>& keep);
    void split_receives(TrackRec& tr, const std::vector<Recv>& recvs, const std::vector<LineRef>& skips,
                        const std::string& kind);
    // Layer tracks: the items one track cannot hold together in layers (the first stays on the
    // track), and the layer step that makes the layer tracks, sums them on an aux track or splits
    // a long chain over aux tracks; it gives the layer track records, planned.
    std::vector<std::vector<ItemRec>> split_layers(const TrackRec& tr) const { return split_layers(tr, tr.items); }
    // The same of items taken in place of the track's own.
    std::vector<std::vector<ItemRec>> split_layers(const TrackRec& tr, std::vector<ItemRec> items) const;
    std::vector<TrackRec> plan_layers(TrackRec& tr, std::set<std::string>& names, bool receives);
    // Whether the sends planner was measured at the project's pan law and Pan Depth.
    bool law_measured() const;
    bool layer_sum_ok(const TrackRec& tr, int n) const;
    std::optional<double> flat_pan(const TrackRec& tr) const;
    bool layer_sum(TrackRec& tr, std::vector<TrackRec>& extra, int n, const std::string& name,
                   const std::string& where, std::set<std::string>& names);
    void layer_unsum(const AuxCand& c);
    int chain_count(int n) const;
    bool chain_split(TrackRec& tr, int n, const std::string& name, const std::string& where,
                     std::set<std::string>& names);
    void chain_unmake(const AuxCand& c);
    // The track's receives onto the key pins of its compressors, gates and taught plug-ins leave
    // its receives (and their lines the lines its own aux track takes back) for keyrecvs.
    void take_key_receives(const TrackRec& tr, std::vector<Recv>& recvs, std::vector<LineRef>& skips, Held& held);
    void plan_key_auxes();
    void plan_sends();
    void plan_one_aux(AuxCand& c);
    void assign_buses();
    void prune_aux_sends();
    void send_env(SendEntry& sd, const Recv& r, double k, const std::string& where);
    void plan_balance_sides();
    void plan_balance();
    // The build planner's services to the send planner: whether a post-fader receive from the
    // stereo track st can leave from the build it will make; why a track's sends stop a build;
    // the sends of a track moved onto its build's aux tracks once the build is made.
    bool balance_send_ok(const TrackRec& st, double span, bool bal_on) const;
    std::optional<std::string> build_send_why(const TrackRec& tr, bool moving) const;
    void split_build_sends(const TrackRec& tr, const BuildRec& b);
    // ---- the widening planner: a mono track that a plug-in of one input and two outputs makes stereo ----
    // Each knob of a widened track in dual pan as (Pro Tools pan, gain on the fader, error in dB),
    // or none where no rule applies.
    std::optional<std::array<panlaw::PtPan, 2>> wide_dual(const TrackRec& t0) const;
    // Why the widened track's balance cannot be built from a bus and two mono aux tracks, or none.
    std::optional<std::string> wide_balance_why(const TrackRec& t0) const;
    // Plans the widened track's pan envelope or dual pan envelopes as a build (its wenvplan), or why not.
    std::optional<std::string> wide_env_plan(TrackRec& t0);
    // Why the plug-in q of the chain qs cannot make the mono track t0 stereo, or none.
    std::optional<std::string> widen_why(TrackRec& t0, const Insert& q, const std::vector<Insert*>& qs);
    std::optional<std::string> wide_send_why(const TrackRec& t0, const std::vector<const SendEntry*>& sds) const;
    // The widened track's stereo strip, sends and build in place of its mono plan.
    void widen_env(TrackRec& t0, const std::string& where);
    void widen(TrackRec& t0, const std::string& where);
    // Takes these entries of notes back, the references kept to later ones following.
    void drop_notes(std::vector<std::size_t> ats);
    // Takes the note at that place out of notes; the sends' places of later notes follow.
    void drop_note(std::size_t at);
    // ---- the plug-in chain reader ----
    static void fx_annotate(Node& chain);
    void bypass_option(const std::vector<NodePtr>& plugins);
    void fx_placeholder(TrackRec& tr, const std::string& where, const Node& x, const std::string& label,
                        bool after_inst);
    Insert read_reaeq(Node& x, const std::string& label);
    Insert read_reacomp(Node& x, const std::string& label, bool gate);
    Insert read_fabf(Node& x, const std::string& label, const std::optional<std::string>& chunk = std::nullopt);
    Insert read_taught(Node& x, const std::string& label, const std::string& sig,
                       const std::optional<std::string>& chunk = std::nullopt);
    Insert read_jspol(Node& x, const std::string& label);
    Insert read_jsvol(Node& x, const std::string& label);
    // A taught plug-in's (or Trim's) Pro Tools state for a track of that width: (values, none)
    // or (none, why).
    std::pair<std::optional<addinsert::Values>, std::optional<std::string>> taught_state(
        Insert& q, int width, std::optional<int> out = std::nullopt);
    // A plug-in no teacher holds, of a known Pro Tools identity: its predicted state, type entry
    // and shown name, or why none.
    std::pair<std::optional<addinsert::Values>, std::optional<std::string>> pred_state(
        Insert& q, int width, std::optional<int> out = std::nullopt);
    // The state of the container rule: the block's document in its teacher's own recipe, where
    // that rebuilds the teacher to the byte; else none.
    std::optional<common::Bytes> container_state(const Insert& q, const std::map<std::string, addinsert::Value>& t);
    // A stereo plug-in on a mono track written as its maker's mono build: (values, none),
    // (none, why), or (none, none) where there is no mono build.
    std::pair<std::optional<addinsert::Values>, std::optional<std::string>> monosib_state(Insert& q,
                                                                                         const std::string& where);
    // ---- end of the plug-in chain reader ----
    void plan_inserts();
    void note_prepolarity();
    void note_prefx();
    // ---- the insert planner ----
    // One Pro Tools track that takes a REAPER track's inserts: exactly one of the three is set.
    struct InsertTarget {
        TrackRec* audio = nullptr;
        MidiTrackRec* inst = nullptr;
        AuxRec* aux = nullptr;
        int width() const { return audio ? audio->width : 1; }
        bool ticks() const { return audio && audio->ticks; }
        InsertList& eq3() const { return audio ? audio->eq3 : inst ? inst->eq3 : aux->eq3; }
    };
    // What the insert planner holds for the REAPER track in hand.
    struct InsertPass {
        int n = 0;
        std::string where;
        std::vector<TrackRec*> audio;
        std::vector<MidiTrackRec*> inst;
        std::vector<AuxRec*> aux;
        std::vector<InsertTarget> targets;
        std::vector<PlannedInsert> want;  // the insert list being filled
        // The list object want is stored in once finished, so that a record of an insert made
        // meanwhile (a keyed Dyn3) finds it.
        InsertList out = std::make_shared<std::vector<PlannedInsert>>();
        bool chain2 = false;              // a plug-in ahead made the mono chain stereo
        bool linear_ok = false;           // a gain or polarity Trim may go on every part
        bool hops_left = false;           // chain-split aux tracks remain to take the chain
        std::optional<HostEnv> byp;       // the entry in hand's Master Bypass lane
        const std::vector<Insert*>* chain = nullptr;  // the chain in written order
    };
    // The widening cases of a taught plug-in whose state was asked at the pass's width: its
    // one-in two-out state where it makes the mono track stereo (the plug-in is then marked), or
    // the reason why not in place of its own.
    void widen_cases(const InsertPass& p, Insert& q, std::optional<addinsert::Values>& vals,
                     std::optional<std::string>& reason);
    // A marked plug-in just placed: its track made stereo from here on.
    void widened_at(InsertPass& p, Insert& q);
    // The insert that keeps a plug-in's place on the track in hand, or none; appends nothing.
    std::optional<PlannedInsert> placeholder(const Insert& q, const std::string& where, const InsertPass& p,
                                             bool active = false);
    // The name a placeholder type shows for a REAPER label: the name after the format prefix,
    // less the last bracketed group, cut to 31 characters and 31 UTF-8 bytes.
    static std::string placeholder_name(const std::string& label);
    // Candidate k (0 to 63) of a placeholder type's product code, drawn from the label's SHA-1.
    static std::string placeholder_code(const std::string& label, int k);
    // A placeholder insert of that width (1 or 2), its note filed, or none.
    std::optional<PlannedInsert> placeholder_at(const Insert& q, const std::string& where, int width,
                                                bool active = false);
    // A placeholder for a plug-in of the master's chain, into master_ins where a slot is left.
    void master_placeholder(const Insert& q, const std::optional<MasterTrim>& mtrim);
    // A Master Bypass lane's values: bypassed and playing.
    static constexpr double BYP_ON = 0.5 + 1.0 / 2147483648.0, BYP_OFF = 0.5;
    // REAPER's Bypass, Wet and Delta envelopes taken out of the entry: Wet and Delta named as not
    // written, the Bypass envelope as the insert's Master Bypass lane with its switch counts.
    std::optional<HostEnv> host_envs(Insert& q, const std::string& where, bool ticks);
    // The values with the bypass lane last among their lanes (vals itself where there is none);
    // the bypass note filed unless again.
    addinsert::Values with_bypass(const addinsert::Values& vals, const std::optional<HostEnv>& byp,
                                  const std::string& where, const Insert& q, bool again = false);
    // The plug-in's parameter envelopes as automation lanes of its controls, each envelope not
    // written filed with its reason.
    plugauto::Lanes plan_lanes(const Insert& q, std::string sig, const std::string& where,
                               const std::optional<common::Bytes>& state, bool ticks);
    // Records a written insert of track n that changes the sound, for the pre-FX send notes.
    void fx_on_add(int n, const Insert& q);
    // The report lines of a Trim just written: q its entry, vals its values, p the pass after it.
    void note_trim(const Insert& q, const addinsert::Values& vals, const InsertPass& p);
    // The report lines of a taught or predicted plug-in just written at that width.
    void note_taught(const Insert& q, const addinsert::Values& vals, const InsertPass& p, int width);
    // Its delay and channel-feed differences.
    void note_host(const Insert& q, const InsertPass& p, int width);
    // ---- end of the insert planner ----
    // Whether the candidate's one receive takes a pair of an instrument's extra outputs in a form
    // an instrument's output path holds; a form that cannot be held is filed and gives none.
    std::optional<PlugOut> plugout_recv(const AuxCand& c, const std::string& where);
    void plan_plugout_check();
    // A written Dyn3 or taught plug-in (q) whose REAPER plug-in listens to its key pins, for plan_keys.
    void note_keyed(int n, const std::string& where, const Insert& q, const InsertRef& vals,
                    const std::vector<std::string>& targets);
    void plan_keys();
    void name_bare_receives();
    void note_midiout();
    void plan_midi_routes();
    void plan_groups();
    // The flag test of the group planning: bit g of flag word f of REAPER track n.
    using GroupBit = std::function<bool(int n, int f, int g)>;
    // The master's memberships in track groups: a VCA lead's fader folded into the master's.
    void plan_master_groups();
    // Several VCA groups written into their followers' faders; the leads leave cands.
    void vca_fold(const std::map<int, int>& vca_of, std::map<int, VcaCand>& cands, const GroupBit& bit);
    // The members with every lead of a written VCA group replaced, to any depth, by its followers.
    std::set<int> vca_flat(const std::set<int>& members, const std::map<int, int>& vca_of, const GroupBit& bit) const;
    // A lead's fader and volume envelope written into its followers' own automation: the reason
    // it cannot be, or none when the group is dealt with.
    std::optional<std::string> vca_autofold(int g, int lead, const VcaCand& cand, const std::vector<int>& fol,
                                            const GroupBit& bit);
    // The longest comment, in UTF-8 bytes, the strip attribute writer takes.
    static constexpr std::size_t COMMENT_MAX = 4095;
    void plan_strip_limits();
    // Whether the session will hold no track of any kind.
    bool makes_no_track() const;
    // For a session of no track: its markers and notes are taken out and listed.
    void drop_locations();
    // The notes alone taken out and listed.
    void drop_notes();
    // The notes on audio files found elsewhere than the project says, and on files
    // written offline; the constructor files them once the project is read.
    void file_found_notes();
};

// "track %d %r": a track's place in the account.
std::string track_where(int n, const std::string& name);

// ---- the converter's command line and run -----------------------------------------------------

struct ToolRun {
    std::string tool;
    std::string track;
    std::string what;
    std::vector<std::string> args;
};
struct Converted {
    std::string session;  // the written session file
    std::vector<ToolRun> runs;
    std::vector<std::string> mix_log;
};

using PlanPtr = std::shared_ptr<Plan>;
using ProgressFn = std::function<void(int stage, std::string_view word, std::optional<long long> i,
                                      std::optional<long long> n)>;
using ConvertFn = std::function<Converted(const PlanPtr& plan, const std::string& tmpl, const std::string& outdir,
                                          const std::string& name, const std::string& work)>;
using CheckTextFn = std::function<std::string(const PlanPtr& plan, const std::string& rpp, const std::string& tmpl)>;

// The replaceable entry points, read at each call.
struct EntryPoints {
    ProgressFn progress;
    ConvertFn convert;
    CheckTextFn check_text;
};

// The module's own progress line, written only when the process was started with
// --progress.
void progress(int stage, std::string_view word, std::optional<long long> i = std::nullopt,
              std::optional<long long> n = std::nullopt);
std::string progress_text(int stage, std::string_view word, std::optional<long long> i, std::optional<long long> n);

// Whether sample-rate conversion is possible in this process.
bool rate_conversion_available();

// The project's rate from its SAMPLERATE line, cut toward zero to whole hertz.
std::int64_t project_rate_of(const Node& root);
// The session file's (sample rate, bit depth).
std::pair<std::int64_t, int> template_format(const std::string& path);
// The kept rate a project rate without a template is written at: the nearest of its
// family (whole multiples of 44100, or not), the lower of two equally near.
std::int64_t odd_rate(std::int64_t project_rate);
// Items counted by the rate of the files they play: the rates of converted or left-out
// files, and the items at the session's own rate.
struct RateCounts {
    std::map<std::int64_t, long long> by_rate;
    long long own = 0;
};
RateCounts rate_counts(const Plan& plan);
// The rate most items play files at, where they outnumber the session's own and a
// template is kept for it (of equal counts the lower rate).
std::optional<std::int64_t> follow_rate(const RateCounts& counts);
// The rates of TEMPLATES, ascending, joined by ", ".
std::string rate_list();

common::Json mix_spec(const Plan& plan, std::int64_t length = 0);

// Absolute and normalised by the text alone.
// A path normalized as text: repeated separators and "." parts dropped, ".." resolved
// against the part before it; an empty path reads as ".".
std::string norm_text(const std::string& p);
std::string abs_norm(const std::string& path);

}  // namespace sorvant
