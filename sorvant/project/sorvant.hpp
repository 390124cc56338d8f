#pragma once
// The REAPER-to-Pro Tools converter: the Plan with its accounting and the converter's own
// command line with its check and conversion. The project tree, numbers, options, audio file
// facts, module tables and the records the planners fill are in the headers it includes.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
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
#include "sorvant/session/tracklists.hpp"

#include "sorvant/project/sorvant_output.hpp"
#include "sorvant/project/sorvant_tree.hpp"
#include "sorvant/project/sorvant_numbers.hpp"
#include "sorvant/project/sorvant_options.hpp"
#include "sorvant/project/sorvant_run.hpp"
#include "sorvant/project/sorvant_wavinfo.hpp"
#include "sorvant/project/sorvant_tables.hpp"
#include "sorvant/project/sorvant_video_records.hpp"
#include "sorvant/project/sorvant_item_records.hpp"
#include "sorvant/project/sorvant_track_records.hpp"
#include "sorvant/project/sorvant_midi_records.hpp"
#include "sorvant/project/sorvant_routing_records.hpp"
#include "sorvant/project/sorvant_plugin_records.hpp"
#include "sorvant/project/sorvant_marker_records.hpp"
#include "sorvant/project/sorvant_file_records.hpp"
#include "sorvant/project/sorvant_wide_records.hpp"

namespace sorvant {

using tracklists::held_name;
using tracklists::NAME_BYTES;

using blocks::Refuse;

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
    "ITEMLANES", "LANENAME",    "WIDTH",       "FX",         "PLAYOFFS",   "PANLAWFLAGS", "HWOUT"};
inline const std::vector<std::string> ITEM_KEYS = {
    "NAME",    "SM",     "POSITION",  "LENGTH",   "SOFFS",  "MUTE",    "LOCK",
    "LOOP",    "FADEIN", "FADEOUT",   "VOLPAN",   "PLAYRATE", "CHANMODE", "TAKE",
    "YPOS",    "TAKEVOLPAN", "ALLTAKES", "MIXFLAG", "ARAMOD", "COLOR", "SNAPOFFS"};

struct AssumedRow {
    std::string level;
    std::string key;
    std::vector<std::string> accepted;  // empty: every line of the key is named
    std::string words;
};
extern const std::vector<AssumedRow> ASSUMED;

using NotWritten = std::pair<std::string, std::string>;  // (where, what)

// The kind of a not-written line by the line (its where and its text), as a map of them
// would hold it. The line is held as a fingerprint of 128 bits of its where, its text and
// their lengths, not a second time: the line itself is in not_written.
class NotWrittenKinds {
public:
    std::string& operator[](const NotWritten& nw);
    // The same as operator[](nw).assign(kind), the line's place in the table found later, with
    // the lines put beside it: the last kind given a line wins.
    void put(const NotWritten& nw, std::string_view kind);
    // The line's kind; std::out_of_range where it has none.
    const std::string& at(const NotWritten& nw) const;
    // The line's kind, or none.
    const std::string* find(const NotWritten& nw) const;
    std::size_t count(const NotWritten& nw) const { return find(nw) ? 1 : 0; }
    void erase(const NotWritten& nw);
    void clear();
    // Room for n more kinds without the table growing.
    void reserve(std::size_t n);

private:
    struct Key {
        std::uint64_t a = 0, b = 0;
        bool operator==(const Key&) const = default;
    };
    static Key key(const NotWritten& nw);
    // The keys in the order they came, each naming its kind by its place in kinds_ (from 1; 0:
    // erased). Lines are put and looked for mostly in the order they were made, so the entries
    // are read in turn.
    struct Entry {
        Key key;
        std::uint32_t kind = 0;
    };
    // An open table of a power of two slots, at most three quarters of them used: a key's entry
    // sits in the first slot from the one its fingerprint names with no free slot between. A
    // slot holds the entry's place (from 1; 0: a free slot) and 32 bits of its key, which a
    // probe compares before it reads the entry: the table is small enough to stay in cache.
    struct Slot {
        std::uint32_t at = 0;
        std::uint32_t tag = 0;
    };
    // The slot that holds k, or the free one where it would go.
    std::size_t place(const Key& k) const;
    // The entries put from indexed_ on placed in the table, its slots first fetched together.
    void index();
    // A table of size slots (a power of two), holding the placed entries.
    void resize(std::size_t size);
    std::uint32_t new_kind();
    // A kind put is held once for every line given it; operator[] gives its line a place of its
    // own, which its caller may change.
    std::uint32_t shared_kind(std::string_view kind);
    // The place of a kind no entry names any more: one of a line's own is given to the next.
    void let_go(std::uint32_t kind);
    std::vector<Entry> entries_;
    std::size_t indexed_ = 0;  // the entries before it are in the table; those after, put since
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
    std::deque<std::string> kinds_;
    std::vector<std::uint32_t> unused_;
    std::map<std::string, std::uint32_t, std::less<>> shared_;  // a kind put, by its text
    std::uint32_t last_shared_ = 0;  // the place of the kind put last (0: none), looked at first
    // The entry after the one last found, where the next look begins; finds on several threads
    // may move it at once, as it is only where a look begins.
    struct Next {
        mutable std::atomic<std::size_t> at{0};
        Next() = default;
        Next(const Next& o) noexcept : at(o.at.load(std::memory_order_relaxed)) {}
        Next& operator=(const Next& o) noexcept {
            at.store(o.at.load(std::memory_order_relaxed), std::memory_order_relaxed);
            return *this;
        }
    } next_;
};

extern const std::vector<std::string> AUX_BUSES;
// The lines among an item's own that are its first take's: a later take is read without them.
inline const std::vector<std::string> TAKE_KEYS = {"NAME", "SOFFS", "PLAYRATE", "CHANMODE", "GUID", "TAKEVOLPAN", "SM"};

struct PlanArgs {
    std::vector<std::pair<std::string, std::string>> maps;
    std::vector<std::string> finds;
    bool cut = false;
    bool fades = true;
    bool follow = false;
    // The session writer writes MIDI tracks: MIDI items are planned as MIDI clips. Off, each
    // is left out as one this build does not write.
    bool midi = false;
    // The conversion this plan is made for; none: a run of its own with no options given.
    RunPtr run;
    // Hidden tracks an earlier reading kept for a side-chain key it then did not write: left
    // out, and the lines of those keys, by receiving track and key pair, as that reading gave them.
    std::set<int> unkeyed;
    std::map<std::pair<int, int>, std::string> unkeyed_why;
};

struct ItemReading;
class LanesAhead;
class PagesAhead;

// What the converter decided about one project. The routing, group, MIDI and plug-in
// planners add the fields they keep as they are built.
class Plan {
public:
    Plan(const std::string& rpp_path, const Node& root, std::int64_t session_rate, PlanArgs args = {});
    virtual ~Plan() = default;
    Plan(Plan&&) = default;
    Plan& operator=(Plan&&) = default;

    RunPtr run;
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
    std::set<std::string> dec_movies;  // the decoded copies that hold a movie's sound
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
    // Where a source's file was found: where it says, beside the backup's project, or by its
    // name alone (the sets bak_found and name_found list the last two); by the FILE as written.
    enum class MediaFound { given, bak, name };
    std::unordered_map<std::string, std::pair<std::string, MediaFound>> media_paths;
    std::int64_t rate = 0;
    std::vector<NotWritten> not_written;
    bool silent_hit = false;
    std::set<std::string> silent_left;
    NotWrittenKinds nw_kind;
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
    std::unordered_map<ClipKey, std::string, ClipKeyHash> clip_name_of;  // the same, by key
    // Each file path as the file table and the clip keys hold it, asked of its volume once.
    std::unordered_map<std::string, std::string> key_paths;
    // The entry asked for last, looked at first: most clips are of the file of the clip before.
    const std::pair<const std::string, std::string>* last_key_path = nullptr;
    const std::string& clip_key_path(const std::string& path);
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
    // The project's own tempo map as REAPER plays it, its glides whole: (seconds, quarter notes,
    // BPM, BPM a second).
    std::vector<std::array<double, 4>> gmap;
    std::optional<std::pair<std::string, std::int64_t>> tc;
    std::set<int> hide_out;
    std::vector<std::pair<int, std::string>> hidden_out;
    std::vector<std::tuple<int, std::string, std::string>> hidden_kept;
    // Under "Leave out hidden tracks": the hidden tracks kept for a side-chain key alone, the
    // (receiving track, key pair) each sends, and the keys written, by (receiving track, key pair,
    // source track), or not, with why. A reading that keeps a track whose key is then not
    // written reads the project again with the track left out (`unkeyed`).
    std::set<int> kept_for_key;
    std::map<int, std::vector<std::pair<int, int>>> hidden_keys;
    std::set<std::tuple<int, int, int>> keys_written;
    std::map<std::pair<int, int>, std::string> keys_unwritten;
    std::set<int> unkeyed;
    std::map<std::pair<int, int>, std::string> unkeyed_why;
    // Of the hidden tracks, those written shown as aux tracks, by project track number.
    std::set<int> hidden_shown;
    // What the note on a hidden track kept says of how it is written, and what it says of one
    // written as an aux track.
    static constexpr std::string_view KEPT_HIDDEN = ": hidden in REAPER, and KEPT, written hidden, although ";
    static constexpr std::string_view KEPT_SHOWN =
        ": hidden in REAPER, and KEPT, written SHOWN as an aux track (this tool sets the hidden state of audio tracks "
        "only), although ";
    std::map<int, bool> main_on;
    // The main send's channel offset (MAINSEND's second value: 2 sends channels 1/2 to the
    // parent's 3/4) and the track's channel count (NCHAN), by track number; the master's count.
    std::map<int, int> main_offs;
    std::map<int, int> nchan_of;
    int master_nch = 2;
    // The tracks whose main send lands past the parent's channels 1 and 2, which the session
    // plays of every track: why, by track number. Their main_on is false: the session hears them
    // nowhere through it.
    std::map<int, std::string> main_lost;
    // Where channel ch of track n goes through its main send and those of the folders above it,
    // hop by hop: each track it arrives in (0: the master) with its channel there, and why the
    // walk ends at the last (on the master's channels or past them, past a track's channels, in
    // a track whose master send is off, past the channels a main send passes on (MAINSEND_NCH),
    // or after too many hops).
    struct Hop {
        int track = 0;
        int channel = 0;
    };
    struct Walk {
        enum class End { Master, PastMaster, PastTrack, SendOff, PastSend, Loop };
        std::vector<Hop> hops;
        End end = End::Loop;
    };
    Walk walk(int n, int ch) const;
    // Where that walk stops: the track (0: the master; a folder whose master send is off) and that
    // one's channel, 0 where it falls past a track's channels.
    using Landing = Hop;
    Landing landing(int n, int ch) const;
    // Whether channel ch of track n reaches an output in REAPER along that walk: a receive takes it
    // from a track on the way, or it ends on one of the master's channels. None where it arrives
    // in a track of another way out (hardware outputs), one left out, or one whose parent send
    // this tool does not read.
    std::optional<bool> reaches_output(int n, int ch) const;
    // Track n's main send offset, its folder (0: the master), its channel count and whether its
    // master send is off, as the pre-scan read them.
    int main_offset(int n) const;
    int parent_of(int n) const;
    int channels_of(int n) const;
    bool main_send_off(int n) const;
    // Whether channel ch of track n is heard in the session's mix through its main send: it ends
    // on the master's channels 1 or 2, or on those of a folder of no master send, the only two
    // the session plays of a track.
    bool heard(int n, int ch) const {
        const int at = landing(n, ch).channel;
        return at == 1 || at == 2;
    }
    // The words a line on track n's lost main output opens with: "master send OFF" (head) or
    // "its master send is off", or where its main send lands.
    std::string main_off_words(int n, bool head) const;
    std::string main_send_words(int n) const;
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
    // What a track not made would play the tracks of its folder at: its fader and the law's gain at
    // its centre, 0 where muted.
    std::map<int, double> unmade_level;
    std::map<int, InsertPlan> reaeq;
    std::map<int, int> track_fx;
    std::map<std::uint64_t, RecvEnv> recv_env;
    // The tracks of the project heard on hardware outputs: their own, or the master's past its first two.
    std::set<int> hw_out_tracks;
    std::map<int, int> recv_from;
    // How many of a track's first channels its main send passes to its parent (0 where its master
    // send is off), none where it has another way out; and the runs of each track's channels
    // (first and last) that a receive takes from it.
    std::map<int, long long> sent_up;
    std::map<int, std::vector<std::pair<long long, long long>>> taken;
    // The channels a track's main send passes on where MAINSEND_NCH caps them below its own.
    std::map<int, int> send_cap;
    // The receives into channels of their track that reach no output (what a plug-in there reads
    // as its key), each with its place: "channels 3/4 of track 2 'Bass'".
    std::map<std::uint64_t, std::string> unheard_recvs;
    // How the line on a track of no master send that only keys channels heard nowhere ends.
    static constexpr std::string_view SILENT_KEY =
        " is written with NO main output, silent as in the project, and that key input is NOT written";
    // Of those, the ones not written, by the track they take from.
    std::map<int, std::map<std::uint64_t, std::string>> unheard_lost;
    // The receives into a track of wide audio, not written, by the track they take from: the wide
    // track's number and what the project plays of the source through it ahead of that track's
    // folders (none where the receive changes more than the level).
    std::map<int, std::vector<std::pair<int, std::optional<double>>>> lost_wide;
    // A build's send read from its two sides' sends of other levels: each side's factor over the
    // left one's level, by the receive's id.
    std::map<std::uint64_t, std::pair<double, double>> build_sides;
    std::map<std::uint64_t, LineRef> recv_skip_of;
    std::vector<MidiRecv> midi_recvs;
    std::map<int, std::string> dual_pending;
    std::vector<AuxCand> aux_cands;
    // How many receives of the aux candidates take from project track n (1-based); with
    // post_fader_only, those that take it after its fader.
    int receives_taken_from(int n, bool post_fader_only = false) const;
    // What the folders above track n play it at in the project (their faders and the law's gain
    // at their centres; 0 under a folder muted or of no master send), and what a track that keeps
    // its main output instead then plays: ", so it plays ... louder ..." or "" where that is 0 dB.
    double folder_gain(int n) const;
    std::string louder_without_folders(int n) const;
    // The level line of track n, kept playing to the master though lost of its receives are not
    // written, where each of those goes into a track of wide audio at a level it names.
    std::string louder_without_wide(int n, int lost) const;
    // The receives that take from a and from b, one of each into every track that takes either,
    // alike in level and mute, plain post-fader receives: (the receiver, a's receive, b's).
    using SendPair = std::tuple<std::size_t, std::size_t, std::size_t>;
    // hard_pre: a pair taken ahead of the two tracks' faders, each panned hard to its side, pairs too.
    std::optional<std::vector<SendPair>> paired_sends(const AuxCand& a, const AuxCand& b, bool hard_pre = false) const;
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
    // The item of several takes last read: its parts without its TAKE lines, where each take's
    // parts begin among them (the first take's are the item's own) and which take plays. Its
    // takes are read on two nodes kept for all items, refilled for each take: the active one
    // and each other one in turn.
    struct TakeParts {
        const Node* item = nullptr;
        std::vector<SeqItem> parts;
        std::vector<std::size_t> starts;
        std::size_t act = 0;
        // The item's own lines a take after the first is read with (those of no take key), and
        // which of them is its VOLPAN (npos: none).
        std::vector<Line> shared;
        std::size_t volpan = 0;
        // The item's VOLPAN where the last of its VOLPAN lines stands after a TAKE line: REAPER
        // reads a VOLPAN line as the item's wherever it stands, the last read holding.
        Line late_volpan;
        // What each take's label is made of: its first NAME line's value and its source's FILE
        // base name.
        struct Words {
            std::string_view name, file;
            bool filed = false;
        };
        std::vector<Words> words;
        // The tokens of the fresh VOLPAN line of the take on the active take's node and on the
        // other takes' node: made anew for each take, they are kept here, not in the tree's store.
        std::vector<std::string_view> active_volpan, other_volpan;
        std::span<const SeqItem> of(std::size_t k) const;
        // The take the j-th other take is (in the order of the labels, the active one passed over).
        std::size_t other(std::size_t j) const { return j < act ? j : j + 1; }
    } take_parts;
    NodePtr active_room, other_room;
    // The node of the pending item's j-th other take (in the order of its labels), on the
    // other takes' node.
    Node& other_take(std::size_t j);
    // What the active take's reading of the item just read settled for its other takes, where
    // that reading was plain: one clip at the item's place and length, of a file there as given
    // at the item's volume, and nothing said. Its place text, its FILE and that file's frames.
    struct PlainActive {
        std::string pos_tok, raw;
        std::int64_t frames = 0;
    };
    std::optional<PlainActive> plain_active;
    // The j-th other take onto its lane as its reading would put it, made from the active take's
    // clip record (tr's last), where the take holds no more than its name, its offset and one
    // source of that file and plays within the file; false where it is to be read whole.
    bool read_plain_take(TrackRec& lane, const TrackRec& tr, const TakePending& pend, std::size_t j);
    // The NAME of the take about to be read and its shown text, where its label already made it.
    std::optional<std::pair<std::string_view, std::string_view>> take_name;
    // Whether a source's file is there, asked once a plan for each path its items play.
    std::unordered_map<std::string, bool> files_here;
    // The facts of each audio file its items play, read once a plan (every take of an item
    // plays its file again).
    std::unordered_map<std::string, WavInfo> wav_here;
    // The items of the track being read that may reach each of its take lanes.
    std::vector<std::size_t> lane_room;
    // The take lanes' room made present ahead of their clips while the project is read (a
    // thread begun with the first take lane, ended with the reading).
    std::shared_ptr<PagesAhead> pages_ahead;
    // The file table's key an item was filed under last (the table only grows, so it holds it
    // still: every take of an item, and the items after it, may be filed under it again).
    std::string filed_key;
    // The FILE the item reader read last, the path it was found at and its facts, while that
    // file was there as given and plays as it is at the plan's rate (every take of an item,
    // and the items after it, may play it again).
    struct LastFile {
        std::string raw, path;
        const WavInfo* facts = nullptr;
    } last_file;
    // The rule switches and option toggles asked while the project is read, each read once (the
    // environment holds through a reading); outside it each is asked anew.
    std::optional<std::vector<std::pair<const char*, bool>>> read_switches;
    bool item_on(const char* name);
    // Whether the option toggle flag (a word of TOGGLE_FLAGS) was given.
    bool toggle_on(const char* flag);
    std::optional<std::string> offline_cur;
    std::map<std::string, std::optional<std::tuple<int, int, std::int64_t, std::string>>> offline_twins;
    // The project being read, and the files there that its tracks' items play, by their paths in
    // lower case (listed at the first missing file).
    const Node* reading_root = nullptr;
    std::optional<std::unordered_map<std::string, std::string>> present_by_case;
    const std::string* present_case_twin(const std::string& path);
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
    void skip(std::string_view where, std::string what, std::string_view kind = {});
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
    // Each written track's hardware outputs, named as not written with what the session plays
    // in their place, once the tracks' main outputs are settled.
    void name_hardware_outputs(const Node& root);
    // Takes a filed line back out of not_written; the references kept to later lines follow.
    void take_back(LineRef line);

    // The passes of the planners the readers call, in the readers' order.
    void plan_master_fx(const std::vector<NodePtr>& chains, bool all_off);
    std::optional<std::tuple<int, std::vector<std::pair<std::int64_t, int>>, int>> sample_env(double base,
                                                                                                const Points& pts,
                                                                                                bool fader);
    void read_chain(TrackRec& tr, Node& chain, const std::vector<NodePtr>& plugins);
    void read_item(TrackRec& tr, Node& it);
    // The item reader's sections in order; each says whether the item is done with.
    bool item_entry(TrackRec& tr, Node& item_block, ItemReading& rd);
    bool item_sections(TrackRec& tr, ItemReading& rd);
    bool item_lanes(TrackRec& tr, ItemReading& rd);
    bool item_audio_file(TrackRec& tr, ItemReading& rd);
    bool item_play_rate(TrackRec& tr, ItemReading& rd);
    bool item_passes(TrackRec& tr, ItemReading& rd);
    bool item_stretched_loops(TrackRec& tr, ItemReading& rd);
    bool item_reversed(TrackRec& tr, ItemReading& rd);
    bool item_fades(TrackRec& tr, ItemReading& rd);
    bool item_gain(TrackRec& tr, ItemReading& rd);
    bool item_file_table(TrackRec& tr, ItemReading& rd);
    bool item_elastic_notes(TrackRec& tr, ItemReading& rd);
    bool item_missing_widened(TrackRec& tr, ItemReading& rd);
    bool item_clip_records(TrackRec& tr, ItemReading& rd);
    // What the item reader asks of the take, media, MIDI, video, width and Melodyne planners.
    // The item node of the active take; its NAME and that name's shown text (a view of the
    // pending take record's text) into active_name.
    NodePtr active_take(TrackRec& tr, Node& it, std::pair<std::string_view, std::string_view>& active_name);
    std::string media_path(const std::string& raw);
    std::string find_media(const std::string& raw, MediaFound& where) const;
    std::optional<std::string> offline_refused(const std::string& path, const std::optional<std::string>& dec_kind,
                                               bool rev);
    int offline_channels(TrackRec& tr, const Node& it, const std::string& path, const std::string& where);
    std::optional<std::tuple<int, int, std::int64_t, std::string>> offline_twin(const std::string& path);
    std::string decoded_wav(const std::string& path, const std::string& kind);
    std::int64_t samples(std::string_view tok, std::string_view what, const std::string& where);
    // The last time samples() read for each kind of time (its callers name each by a literal),
    // by its text: every take of an item reads the item's place and length again.
    struct SamplesRead {
        std::string_view what;
        std::int64_t rate = 0;
        std::array<char, 24> text{};
        std::size_t size = 0;
        double v = 0.0;
        std::int64_t n = 0;
        bool inexact = false;  // a time between two samples, which is noted
    };
    std::vector<SamplesRead> samples_read;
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
    // The stem a new file takes in the session's Audio Files: its own, or where an ordinary or
    // wide file recorded before holds it (letter case ignored), the first free one numbered as
    // the session numbers taken names, named as written differently. Refuses (Omit) a file whose
    // path differs from that file's only in letter case.
    std::string session_stem(const std::string& stem, const std::string& base, const std::string& path,
                             const std::string& where);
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
    void lost_into_wide(const TrackRec& tr, const std::vector<Recv>& recvs);
    void place_wide_sends();
    // A wide track of a track in beats is made tick-based, unless SORVANT_TICKS is "0".
    void wide_timebase(WideRec& w, const Node& t);
    std::pair<std::optional<AraRef>, std::optional<std::string>> ara_take(Node& it, Node& takefx,
                                                                          const std::string& where);
    double reaper_shape(double s) const;
    // REAPER's fade curves: the named curves of the blends, REAPER's measured curve of a shape
    // no formula covers, and the curve of a fade that Pro Tools holds no fade of (or none).
    static double fcurve(std::string_view name, double u);
    static std::optional<Rise> table_rise(const Options& options, int sh, double c);
    static std::optional<Rise> drawn_rise(const Options& options, double shape, double curve, std::string_view side);
    // A REAPER fade as a Pro Tools fade: (slope word, shape field TYPE.VALUE). Files a line of
    // kind DIFF where the written curve differs from REAPER's.
    std::pair<std::string, std::string> pt_shape(double shape, double curve, const std::string& where,
                                                 std::string_view word, std::string_view side);
    static int pt_value(double pw);
    // The Pro Tools fade nearest to REAPER's rise of the shape at rise curvature c: (family,
    // power, dB off), or none for a curve that was not measured. One search per key and process.
    struct Nearest {
        std::string family;
        double power = 0.0;
        double off = 0.0;
    };
    static std::optional<Nearest> nearest_blend(const Options& options, double shape, double c);
    // The nearest of the Pro Tools fades that the session reader writes as a REAPER fade this
    // planner takes back to that same fade, for one side: nearest_blend's where it is one.
    static std::optional<Nearest> nearest_kept(const Options& options, double shape, double c, std::string_view side);
    // Whether a's fade out and b's fade in over their overlap are one crossfade.
    static bool xfade_fits(const Options& options, const ItemRec& a, const ItemRec& b, bool exact_ok);
    void take_lanes(TrackRec& tr, TakePending& take, bool wrote, bool written, bool clips);
    std::uint64_t next_take_id = 0;
    // Muted items that lie over other items leave the track for lanes of muted items.
    void muted_lanes(TrackRec& tr);
    // The track's static mix (fader, pan, knobs) under the project's pan law, then its envelopes.
    void read_mix(TrackRec& tr);
    // The pan law a track plays under: its own, or the project's.
    double law_of(const TrackRec& tr) const;
    double law_of(const std::optional<double>& own) const;
    // The envelope planners read_mix runs: mute, then pan (whose level, where the session's
    // Pan Depth does not play the project's law, goes into the volume lane), then volume.
    void plan_volenv(TrackRec& tr);
    void plan_muteenv(TrackRec& tr);
    // The tracks' envelope lanes begun ahead of the track reading, on a few threads, where the
    // project's text gives their inputs; the planners take those that match and the lanes are
    // dropped once the tracks are read.
    void plan_lanes_ahead(const Node& root);
    std::shared_ptr<LanesAhead> lanes_ahead;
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
    // The items of an alternate playlist's lane that go elsewhere, taken off it in place order,
    // the lane keeping the rest in place order, so that they pass cut_overlaps; where none goes,
    // the lane is not changed.
    std::vector<ItemRec> spill_overlaps(TrackRec& lt) const;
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
    // The same through the project's own map, as REAPER plays it.
    double played_qn(double t) const;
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
    // A receive split whose aux track is not made: the track is made with its items, and its
    // receives are named not written, each on its own line, or all with why (" (...)").
    void unmake_split(AuxCand& c, const std::string& why);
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
    void send_env(SendEntry& sd, std::uint64_t recv_id, double k, const std::string& where);
    void plan_balance_sides();
    // A build's side's pan envelope as its pan lane, where the session plays the project's law
    // (the lane alone then moves the side as REAPER does); none otherwise, the notes as they were.
    std::optional<Lane> side_pan_lane(const AuxCand& c);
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
    // The place of a send's note among the notes, if it is still there.
    std::optional<std::size_t> note_of(const SendEntry& s) const;
    // Takes the note at that place out of notes; the sends' places of later notes follow.
    void drop_note(std::size_t at);
    // ---- the plug-in chain reader ----
    static void fx_annotate(Node& chain);
    // The bypass setting applied to a chain's plug-ins, all bypassed where the chain is switched off.
    void bypass_option(const std::vector<NodePtr>& plugins, bool chain_off = false);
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
        std::optional<PlannedInsert> inst_place;  // the instrument's placeholder, on its instrument track alone
    };
    // The widening cases of a taught plug-in whose state was asked at the pass's width: its
    // one-in two-out state where it makes the mono track stereo (the plug-in is then marked), or
    // the reason why not in place of its own.
    void widen_cases(const InsertPass& p, Insert& q, std::optional<addinsert::Values>& vals,
                     std::optional<std::string>& reason);
    // A marked plug-in just placed: its track made stereo from here on.
    void widened_at(InsertPass& p, Insert& q);
    // The insert that keeps a plug-in's place on the track in hand, or none; appends nothing. `on`
    // names the session track that holds it where that is not the one `where` names.
    std::optional<PlannedInsert> placeholder(const Insert& q, const std::string& where, const InsertPass& p,
                                             bool active = false, const std::string& on = {});
    // The instrument of a track written as its audio tracks and its instrument track plays the
    // MIDI alone: where it is not written, its placeholder is kept for the instrument track.
    bool place_on_inst(const Insert& q, InsertPass& p);
    // The name a placeholder type shows for a REAPER label: the name after the format prefix,
    // less the last bracketed group, cut to 31 characters and 31 UTF-8 bytes.
    static std::string placeholder_name(const std::string& label);
    // The EffectID of a placeholder type for a REAPER label: it names the label's kind where that
    // is one a placeholder carries.
    static std::string placeholder_effect(const std::string& label);
    // Candidate k (0 to 63) of a placeholder type's product code, drawn from the label's SHA-1.
    static std::string placeholder_code(const std::string& label, int k);
    // A placeholder insert of that width (1 or 2), its note filed, or none.
    std::optional<PlannedInsert> placeholder_at(const Insert& q, const std::string& where, int width,
                                                bool active = false, const std::string& on = {});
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
// The name the project gives track n: its NAME, or "Track %d" where it has none.
std::string project_track_name(int n, const Node& t);
// The channels of its track a receive plays into, (first, count) counted from 0; none for a
// receive of no audio or of channel values that are not whole numbers.
std::optional<std::pair<int, int>> receive_channels(const Recv& r);
// Whether a receive carries audio: all but one whose source channel is -1 (MIDI only).
bool carries_audio(const std::vector<std::string>& f);

// ---- the converter's command line and run -----------------------------------------------------

struct ToolRun {
    std::string tool;
    std::string track;
    std::string what;
    std::vector<std::string> args;
};
class WrittenClips;
struct Converted {
    std::string session;  // the written session file
    std::vector<ToolRun> runs;
    std::vector<std::string> mix_log;
    // The clips the session holds, as the writer worked them out for the account and the report.
    std::shared_ptr<const WrittenClips> written = {};
};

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
// The items of the counts by their files' rates: those at `best` first, then those at each other
// counted rate, then those at `own_rate`.
std::string rate_counts_text(const RateCounts& counts, std::int64_t best, std::int64_t own_rate);
// The rates of TEMPLATES, ascending, joined by ", ".
std::string rate_list();

common::Json mix_spec(const Plan& plan, std::int64_t length = 0);

// Absolute and normalised by the text alone.
// A path normalized as text: repeated separators and "." parts dropped, ".." resolved
// against the part before it; an empty path reads as ".".
std::string norm_text(const std::string& p);
std::string abs_norm(const std::string& path);

}  // namespace sorvant
