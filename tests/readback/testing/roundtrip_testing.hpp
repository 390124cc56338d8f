#pragma once
// The round-trip generator: REAPER projects composed at random from the features both
// converters carry, from a seed of their own, and what a project holds as REAPER plays it, read
// from its text so that a project and its read-back are compared alike.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace roundtrip {

// A small generator of its own (splitmix64), so that a seed composes the same project with any
// standard library.
class Prng {
public:
    explicit Prng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // A whole number in [lo, hi].
    int between(int lo, int hi);
    // True in percent cases of a hundred.
    bool chance(int percent) { return between(0, 99) < percent; }
    // One of the values.
    template <class T>
    const T& pick(const std::vector<T>& v) {
        return v[static_cast<std::size_t>(between(0, static_cast<int>(v.size()) - 1))];
    }

private:
    std::uint64_t state_;
};

// What a project may hold; a mask of them composes projects of those alone.
enum Feature : int {
    STEREO, WIDE, OFFSETS, PLAYRATE, FADES, CROSSFADES, ITEM_VOLUME, TAKE_ENVELOPES, ITEM_MUTE, ITEM_LOCK,
    ITEM_COLOUR, TAKES, LANES, FADER, PAN, TRACK_MUTE, SOLO, PHASE, TRACK_COLOUR, TRACK_ENVELOPES, FOLDERS,
    SENDS, GROUPS, VCAS, MARKERS, REGIONS, TEMPO, METER, MIDI, INSTRUMENTS, REAEQ, REACOMP, UNKNOWN_FX, MASTER,
    VIDEO, NOTES, TRACK_NAMES, NESTED_FOLDERS, PAN_LAW, TEMPO_RAMPS,
    FOLDER_SENDS, SHARED_WIDE, FOLDER_VIEWS, OLD_REACOMP,
    // Receives under level envelopes, before and after the fader, centred and panned; stereo
    // tracks whose sides are placed (stereo pan with width, dual pan); marker and region names of
    // 1 to 255 bytes; a glide across a meter change.
    SEND_ENVELOPES, PLACED_SIDES, MARKER_NAMES, RAMP_METERS,
    // Receives taken ahead of a wide track's fader; tracks of a pan law of their own (plain, wide
    // and layered tracks, the tracks that send and the aux track that receives).
    WIDE_PREFADER, OWN_LAWS,
    // Stand-ins of REAPER's stock plug-ins (ReaEQ, ReaComp, Volume Adjustment, Channel Polarity
    // Control), each bypassed or offline.
    STANDINS_OFF,
    // Audio files whose names differ from another's only in letter case; files that are no audio
    // file, played by a folder's item or its child's.
    CASE_NAMES, UNREAD_FILES,
    // Hardware outputs of tracks of items.
    HW_OUTS,
    // A side-chain key: a track of no master send feeding channels 3/4 of a 4-channel track.
    KEYS,
    // Automation items (POOLEDENVINST) on track envelopes, receives' level envelopes and take
    // envelopes, beside their points or alone, and their pools; files of one name in folders of
    // their own, each of other audio, played by items of their own.
    AUTOMATION_ITEMS, SAME_NAMES,
    // Placed sides that move: a width envelope under stereo pan, dual pan's knob envelopes.
    MOVING_SIDES,
    FEATURE_COUNT
};
using Mask = std::uint64_t;
constexpr Mask ALL_FEATURES = (Mask{1} << FEATURE_COUNT) - 1;
inline bool has(Mask m, Feature f) { return (m >> f) & 1; }
const char* feature_name(Feature f);
// A mask from a list such as "all,-stereo,-wide" or "fades,takes"; nothing for an unknown name.
std::optional<Mask> mask_of(const std::string& list);
std::string names_of(Mask m);

// ---- a project as REAPER plays it ----------------------------------------------------------

struct Fade {
    int shape = 0;
    double len = 0, curve = 0;
};
struct Point {
    double t = 0, v = 0;
    int shape = 0;
};
struct Note {
    double on = 0, off = 0;  // quarter notes from the source's start
    int key = 0, vel = 0;
    int rel = 64;  // the release velocity
};
// The automation items of an envelope that plays: its tag and their count.
using Pooled = std::vector<std::pair<std::string, int>>;
struct Take {
    std::string file;   // the file's name alone
    std::string path;   // the file as the project names it
    std::string audio;  // a digest of the file's audio, where read_audio() found it
    double offset = 0;
    double vol = 1;    // its level: the item's volume by the take's own
    bool env = false;  // it holds a volume envelope
};
struct Item {
    std::string name;
    double pos = 0, len = 0, offset = 0, rate = 1;
    double pitch = 0;  // semitones
    std::string file;  // the file's name alone; empty for MIDI
    std::string path;  // the file as the project names it
    std::string audio;  // a digest of the file's audio, where read_audio() found it
    bool midi = false, video = false;
    Fade in, out;
    double vol = 1, pan = 0;
    std::vector<Point> env;  // the active take's volume envelope, from the item's start
    Pooled pooled;           // the automation items of the active take's envelopes
    int mute = 0, lock = 0;
    long long colour = 0;  // a colour of REAPER's own, else 0
    double ypos = 0;                // fixed lanes: the item's place in the track's height
    std::vector<Take> others;       // takes that do not play
    std::vector<Note> notes;
    int controllers = 0;            // MIDI controller events
    int leading = 0;                // of them, volume and pan (CC 7 and 10) at the source's start
    std::vector<std::pair<double, std::string>> sysex;  // each at its quarter note, its base64 text
    std::vector<std::string> events;  // every event of the source in order: its tick and bytes
};
struct Recv {
    int src = 0;
    double vol = 1;
    int mode = 0;
    double pan = 0;
    int mute = 0;
    std::vector<Point> env;  // its level envelope (AUXVOLENV), which REAPER multiplies vol by
    bool midi = true;        // its MIDI field lets MIDI through (low five bits not 31; none written is 0)
    std::vector<Point> muteenv;  // its mute envelope (AUXMUTEENV): muted below 0.25
    int dst = 0;                 // the first of its track's channels it plays into
    int chan = 0;                // the channels it takes of its source: from the first, 1024 and on one alone
    Pooled pooled;               // the automation items of its envelopes
};
struct Track {
    std::string name;
    double vol = 1, pan = 0;
    double law = -1;  // VOLPAN's third field: the track's own pan law, -1 the project's
    int mute = 0, solo = 0, phase = 0;
    long long colour = 0;
    int height = 0;  // TRACKHEIGHT's first field, 0 where none is written
    int hidden = 0;  // SHOWINMIX: 1 where hidden in both the mixer and the track panel
    int isbus = 0, busdepth = 0;  // ISBUS: REAPER reads the depth's change alone, 1 opening a folder, -n closing n
    int mainsend = 1;
    int nchan = 2, mainsend_nch = 0;  // its channels, and those its parent send carries (0: all)
    int hwouts = 0;  // its HWOUT lines
    std::vector<Recv> recvs;
    std::string group_flags;
    std::vector<Point> volenv, panenv, muteenv;
    Pooled pooled;  // the automation items of its own envelopes
    std::vector<std::string> fx;  // plug-in names as REAPER labels them, bypassed ones marked "(off)"
    std::vector<std::string> fx_heads;  // each VST's name, file and id, each JS effect's name and own name, each AU's fields
    int freemode = 0, lanesolo = 0, itemlanes = 0;
    int automode = 0;  // 0 Trim/Read
    int panmode = -1;  // PANMODE; -1: none written, the project's default
    double knob_l = -1, knob_r = 1;  // VOLPAN's last two: dual pan's knobs
    double width = 1;                // stereo pan's width (WIDTH)
    std::vector<Point> widthenv;     // stereo pan's width envelope, which REAPER multiplies the width by
    std::vector<Point> dual_l, dual_r;  // dual pan's knob envelopes: each side placed at minus its value
    std::vector<Item> items;
};
struct Marker {
    int id = 0;
    double pos = 0, end = 0;
    bool region = false;
    std::string name;
    long long colour = 0;
};
struct Tempo {
    double t = 0, bpm = 120;
    int num = 0, den = 0;  // a meter change where num > 0
    int shape = 1;         // 0: the tempo glides to the next point's
};
struct Project {
    int rate = 48000;
    double bpm = 120;
    int num = 4, den = 4;
    double panlaw = -1;  // -1: no PANLAW line
    long long panflags = 0;  // PANLAWFLAGS: the taper, 0 where none is written
    double master_vol = 1;
    std::vector<std::string> master_fx;
    std::vector<std::string> master_fx_heads;
    std::string notes;
    std::vector<Tempo> tempo;
    std::vector<Marker> markers;
    std::vector<Track> tracks;
};

// A project's text read as REAPER holds it.
Project read_project(const std::string& text);
// Each audio item's and take's file read from the folder the project's relative paths start
// from: a digest of its audio (its format and sample data), so that items are compared by the
// audio they play, whatever the file is named.
void read_audio(Project& p, const std::filesystem::path& folder);

// Whether the project's tempo glides anywhere: its read-back is then read with harlune's
// --tempo-ramps.
bool has_ramps(const Project& p);
// The quarter notes REAPER plays from time 0 to t under the project's tempo map.
double quarters_at(const Project& p, double t);

// ---- the composed project -------------------------------------------------------------------

struct File {
    double seconds = 0;
    int channels = 1;
    double hz = 440;
};
struct Composed {
    std::uint64_t seed = 0;
    Mask mask = 0;
    std::string text;                     // the project's text
    std::map<std::string, File> files;    // the WAVs beside it, by name
    std::map<std::string, std::string> movies;  // movies and files of no audio beside it: name to bytes
};
Composed compose(std::uint64_t seed, Mask mask);

// A 24-bit WAV of a tone at the rate, the channels each a tone of its own.
std::string tone_wav(int rate, std::int64_t frames, int channels, double hz);

// ---- the comparison -------------------------------------------------------------------------

// One invariant that did not hold: which, where and why.
struct Failure {
    std::string invariant;  // "converts", "items", "gain", "markers", "tempo", "midi", "mix", "sides", "routing", ...
    std::string detail;
    std::string cause;  // filled by classify()
};

// What the accounts of the converters said.
struct Accounts {
    std::string sorvant, harlune;
};

// The invariants of a project converted and read back: every item at its sample, the gain as
// played, markers, tempo and MIDI exact, the rest back or named, the counts the account gives.
std::vector<Failure> compare_round_trip(const Project& sent, const Project& back, const Accounts& said);
// The fixed point: the second read-back equals the first in tracks, items, levels and fades as
// played, plug-in chains, markers and MIDI, colours and heights, envelope points each at its
// sample (a take envelope's each value to its last decimal), sends, and the beats the tempo map
// plays. moved: the tracks the account says the session holds at another place, whose order alone
// may differ. of_read_backs: both sessions written from harlune's projects, a glide's tempo points
// each at its time as written.
std::vector<Failure> compare_fixed_point(const Project& first, const Project& second, const std::set<std::string>& moved = {},
                                         bool of_read_backs = false);

// The tracks the second conversion's account says stand elsewhere in the session: a video track
// written as the session's last track, a wide track (with its returns) after the last mono or
// stereo track.
std::set<std::string> moved_tracks(const Accounts& said);

// The first read-back as the second conversion carries it: the take envelope of an item played
// at another speed, which its account names NOT written where the conversion before it named
// that item's take envelope NOT written too (`before`, its account), is left out of what the item
// plays. A later trip loses nothing the first kept.
Project as_carried(const Project& first, const Accounts& said, const Accounts& before);

// The cause of a failure: one of those in namespace cause.
// fixed: the failure is of the fixed point, sent harlune's first project.
std::string classify(const Failure& f, const Project& sent, const Project& back, const Accounts& said, bool fixed = false);
// The causes of a fixed point's failure that classify() and the checks after it leave unexplained.
std::string classify_second(const Failure& f, const Project& sent, const Project& back, const Accounts& said);

// Whether a track plays one file twice at one place, panned hard left and right: a stereo clip
// read back as its two channels.
bool stereo_legs(const Project& p);

// The causes classify() names. First those of faults whose mends are under way elsewhere, then
// those the round trips found that no mend under way covers.
namespace cause {
inline const std::string GAIN_LINE_TWICE = "clip gain line played twice";
inline const std::string GAIN_LINE_FADES_REFUSED = "two gain-line fades refused";
inline const std::string AUX_MODE_REFUSED = "aux track automation mode refused";
inline const std::string LONG_COMMENT_REFUSED = "long comment refused";
inline const std::string STEREO_AS_TWO_ITEMS = "stereo read back as two items";
inline const std::string RELATIVE_PATHS = "audio paths relative to the working folder";
inline const std::string ACCOUNT_COUNTS = "account counts";
inline const std::string SOLO_SAFE_AND_COLOURS = "read-back solo safe and colours";
inline const std::string MARKERS_WITHOUT_AUDIO = "markers dropped without audio tracks";

inline const std::string SECOND_LAYERS = "layers on the second conversion";
inline const std::string SECOND_WIDE_RETURNS = "wide track's returns on the second conversion";
inline const std::string RECEIVE_PANNED = "receive from a track under a pan envelope or off its send's pan";
inline const std::string SECOND_BALANCE = "balance build not carried on the second conversion";
inline const std::string LANE_STEREO_LEGS = "stereo clip of an alternate playlist read back as two items";
inline const std::string MARKER_COLOUR_DROPPED = "marker colour of the session not read back";
inline const std::string MIDI_TRACK_ROUTED = "MIDI track routed into the master fader's track";
inline const std::string SECOND_MUTE_ENVELOPE = "mute envelope of a muted track lost on the second conversion";
inline const std::string TRACK_ORDER_REFUSED = "track order refused";
inline const std::string FADE_APPROXIMATED_AGAIN = "fade of a curve the other side lacks approximated again on the second conversion";
inline const std::string EQ3_SPLIT_AGAIN = "ReaEQ fitted to an EQ3 written as more EQ3s on the second conversion";
inline const std::string LEVEL_THROUGH_ROUTES = "level through folders and sends differs";
inline const std::string MIDI_END_IN_GLIDE = "MIDI clip ending under a tempo glide a tick off on the second conversion";
inline const std::string LANE_BELOW_FLOOR = "volume lane below -120 dB held as the bottom on the second conversion";
inline const std::string SIDES_OWN_LAW = "sides placed under the project's pan law, not the track's own";
inline const std::string SIDES_SEND_AFTER_KNOBS = "moving sides of a track of a post-fader send taken after its knobs";
inline const std::string UNEXPLAINED = "unexplained";
}  // namespace cause

}  // namespace roundtrip
