// The item reader: one REAPER item into the clip records of its track. Its stages run in a
// fixed order, each on what the earlier ones settled: the active take and the routing by
// source kind; sections, compressed sources, mute, lock and colour; fixed item lanes; the
// audio file; play rate, stretch markers and pitch; place, length and offset; the passes
// and the file part of a stretched clip; loops and items past their file; fades; gains,
// polarity, take envelopes and take plug-ins; the file table; Elastic Audio, Melodyne and
// clip gain envelope rules; and last one clip record per pass.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

#include "common/env.hpp"
#include "common/numbers.hpp"
#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_item.hpp"
#include "sorvant/project/sorvant_reading.hpp"
#include "sorvant/files/decode.hpp"
#include "sorvant/files/filestat.hpp"
#include "sorvant/files/srconv.hpp"

namespace sorvant {

using common::cfmt;
using common::repr_text;
using common::round_half_even;
using namespace reading;
using namespace std::string_view_literals;

// ---- the small computations ------------------------------------------------------------------------

namespace item {

// An SM line holds its markers side by side, parted by "+": "0 0 + 1.5 2 + 3 3.5" gives the three
// markers {0, 0}, {1.5, 2} and {3, 3.5}. A marker keeps as many numbers as were written; whether
// two were given, and whether a third one matters, is settled later in item_play_rate.
std::vector<Marker> markers_of(const std::vector<Tokens>& sm_lines) {
    std::vector<Marker> out;
    for (const Tokens& line : sm_lines) {
        std::vector<std::string_view> group;
        // An empty group adds nothing, so a "+" at the start or end of a line, or two in a row,
        // makes no marker without numbers.
        auto close = [&] {
            if (group.empty()) return;
            Marker m;
            for (auto t : group) m.push_back(num(t, "stretch marker"));
            out.push_back(std::move(m));
            group.clear();
        };
        for (const auto& t : line) {
            if (t == "+") close();
            else group.push_back(t);
        }
        // The last marker of a line has no "+" after it, so it is closed here; it cannot run on
        // into the next line.
        close();
    }
    return out;
}

// A marker's first number is its place in the item and its second the place in the file; whatever
// follows those two is taken as a slope.
bool has_slope(const Marker& m) { return m.size() > 2; }

// The caller passes a mode already cut to its whole part, so the exact comparisons hold. Negative
// modes fall through to the last text. The words go into the line that says why the item is left
// out.
std::string channel_mode_play(double mode) {
    if (mode == 1.0) return "reverse stereo, the file's left and right channels swapped";
    if (mode == 2.0) return "a mono downmix of the file's channels";
    if (mode == 3.0) return "the file's left channel alone";
    if (mode == 4.0) return "the file's right channel alone";
    if (mode > 4.0) return "one channel, or one pair of channels, of the file";
    return "a channel mode REAPER does not name";
}

// Both numbers must rise strictly: two markers that share a place in the item, or one in the file,
// count as not rising. Later interpolation divides by the difference of item places, so equal ones
// would divide by zero. Markers of fewer than two numbers must be refused before this is called.
bool not_rising(const std::vector<Marker>& mk) {
    for (std::size_t k = 1; k < mk.size(); ++k)
        if (mk[k][0] <= mk[k - 1][0] || mk[k][1] <= mk[k - 1][1]) return true;
    return false;
}

// A marker is measured against the one just before it in the input, not against the last one kept,
// so a run of three equal markers keeps the first and counts two dropped. A pair where either
// marker has a slope is kept whole, so that the slope is still there for item_play_rate to refuse.
std::pair<std::vector<Marker>, int> without_repeats(const std::vector<Marker>& mk) {
    std::vector<Marker> kept;
    int dropped = 0;
    for (std::size_t k = 0; k < mk.size(); ++k) {
        if (k > 0) {
            const Marker& a = mk[k - 1];
            const Marker& b = mk[k];
            if (std::fabs(b[0] - a[0]) < 1e-9 && std::fabs(b[1] - a[1]) < 1e-9 && !has_slope(a) && !has_slope(b)) {
                ++dropped;
                continue;
            }
        }
        kept.push_back(mk[k]);
    }
    return {std::move(kept), dropped};
}

// Linear interpolation within the first pair of markers that encloses p: between {0, 0} and {2,
// 3}, place 1 gives 0 + 1 * 3 / 2 = 1.5. The 1e-09 lets in an end place that rounding has pushed
// just past the last marker. A place that no pair encloses gets the last marker's file place.
double at(const std::vector<Marker>& mk, double p) {
    for (std::size_t k = 1; k < mk.size(); ++k) {
        const Marker& a = mk[k - 1];
        const Marker& b = mk[k];
        if (a[0] <= p && p <= b[0] + 1e-09) return a[1] + (p - a[0]) * (b[1] - a[1]) / (b[0] - a[0]);
    }
    return mk.empty() ? 0.0 : mk.back()[1];
}

// Each PT line needs at least a time and a value; item_gain checks this first, because at() on a
// shorter line would throw something other than the unreadable-number error read_item turns into a
// named omission. A point without a third number has shape 0.
Points envelope_points(const Node& env, std::string_view where) {
    Points pts;
    for (const auto& f : env.all("PT")) {
        Point p;
        p.t = num(f.at(0), "envelope point");
        p.v = num(f.at(1), "envelope point");
        p.shape = f.size() > 2 ? whole_int(f[2], "envelope point", where) : 0;
        pts.push_back(p);
    }
    // The sort is stable, so two points at the same time stay in their written order. A sudden
    // step is made of such a pair, and swapping them would turn the step round.
    std::stable_sort(pts.begin(), pts.end(), [](const Point& a, const Point& b) { return a.t < b.t; });
    return pts;
}

// Shapes 0 and 1, which REAPER uses for linear and square, are the two that pass; one point of
// another shape makes the whole envelope count as curved, and item_elastic_notes then reports it
// instead of writing it.
bool curved(const Points& pts) {
    return std::any_of(pts.begin(), pts.end(), [](const Point& p) { return p.shape != 0 && p.shape != 1; });
}

namespace {

std::string lower(std::string s) {
    // std::tolower is undefined for a negative value other than EOF, and a plain char above 127
    // may be negative, hence the step through unsigned char.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Stems are compared without regard to letter case, since "Kick" and "kick" would land on one file
// where the volume folds case. Extensions play no part: "kick.wav" and "kick.aif" share a stem.
bool stem_taken(const common::OrderedMap<std::string, FileRec>& files, const std::string& stem) {
    const std::string low = lower(stem);
    for (const auto& [k, rec] : files)
        if (lower(rec.stem) == low) return true;
    return false;
}

}  // namespace

// The first name is tried as it is, then with 2, 3 and so on added: if "kick_rev" is taken the
// next try is "kick_rev2". The count starts at 2 because the bare name stands for the first.
std::string free_stem(const common::OrderedMap<std::string, FileRec>& files, const std::string& first) {
    std::string stem = first;
    for (long long n = 2; stem_taken(files, stem); ++n) stem = first + std::to_string(n);
    return stem;
}

// The number is padded to two digits and grows past them: 3 gives "-03" and 100 gives "-100".
std::string numbered(const std::string& stem, long long k) { return stem + common::cfmt("-%02lld", k); }

// Loop copies of one file are counted by the head of their keys, which item_file_table builds as
// the file's key, "|loop|" and two numbers. With two loops of "kick" on record the first try is
// "kick_loop3"; if another file already has that stem, the number goes on rising until one is
// free.
std::string loop_stem(const common::OrderedMap<std::string, FileRec>& files, const std::string& key,
                      const std::string& stem) {
    const std::string head = key + "|loop|";
    long long n = 1;
    for (const auto& [k, rec] : files)
        if (k.compare(0, head.size(), head) == 0) ++n;
    std::string name = stem + "_loop" + std::to_string(n);
    while (stem_taken(files, name)) name = stem + "_loop" + std::to_string(++n);
    return name;
}

// Pairs a place in the clip with a frame of the file. The inner places count file frames from
// soffs, so soffs is added back, and both ends of the clip are put round them. With soffs 1000,
// inner (500, 600), length 2000 and span 2400 the map is (0, 1000), (500, 1600), (2000, 3400).
std::vector<std::pair<std::int64_t, std::int64_t>> warp_map(std::int64_t soffs,
                                                            const std::vector<std::pair<std::int64_t, std::int64_t>>& inner,
                                                            std::int64_t length, std::int64_t span) {
    std::vector<std::pair<std::int64_t, std::int64_t>> m;
    m.reserve(inner.size() + 2);
    m.emplace_back(0, soffs);
    for (const auto& [p, q] : inner) m.emplace_back(p, soffs + q);
    m.emplace_back(length, soffs + span);
    return m;
}

// The first pass starts inside the file and the later ones at its start. From position 1000,
// offset 30, length 250 and a file of 100 frames come {1000, 30, 70}, {1070, 0, 100} and {1170, 0,
// 80}. frames must be above 0, since the offset is taken modulo it; item_reversed turns empty
// files away before the call.
std::vector<Pass> loop_passes(std::int64_t pos, std::int64_t soffs, std::int64_t length, std::int64_t frames) {
    std::vector<Pass> out;
    std::int64_t at = pos, src = soffs % frames, left = length;
    while (left > 0) {
        std::int64_t n = std::min(frames - src, left);
        out.push_back(Pass{at, src, n, std::nullopt});
        at += n;
        src = 0;
        left -= n;
    }
    return out;
}

// Walks the file frames while deriving the clip places from them. With offset 50, length 100, slen
// 200, a file of 100 frames and rate 2, the passes take 50, 100 and 50 file frames and last 25, 50
// and 25 samples. soffs must lie inside the file, or the first take would not be above 0 and the
// walk would not advance.
std::vector<Pass> stretched_loop_passes(std::int64_t pos, std::int64_t soffs, std::int64_t length, std::int64_t slen,
                                        std::int64_t frames, double rate) {
    std::vector<Pass> out;
    std::int64_t done = 0, t_prev = 0, src = soffs;
    while (done < slen) {
        std::int64_t take = std::min(frames - src, slen - done);
        done += take;
        // The boundary is rounded from the running total and not from the single pass, so rounding
        // errors do not add up along the loop. The last boundary is the item's length itself,
        // which makes the passes meet the item's end exactly.
        std::int64_t t_now = done >= slen ? length
                                          : static_cast<std::int64_t>(round_half_even(static_cast<double>(done) / rate));
        // A pass so short that both its ends round to the same sample would be a clip of no
        // length, so none is made for it.
        if (t_now > t_prev) out.push_back(Pass{pos + t_prev, src, t_now - t_prev, take});
        t_prev = t_now;
        src = 0;
    }
    return out;
}

// Returns the exact decibels and the same rounded to tenths, the step a clip's gain is written in:
// a factor of 0.5 gives -6.0206 and -6.0. The caller compares the two to decide whether the
// rounding is worth a note. The factor must be above 0, as the logarithm needs.
std::pair<double, double> clip_gain(double factor) {
    const double exact = 20.0 * std::log10(factor);
    return {exact, round_half_even(exact * 10.0) / 10.0};
}

bool decodable_kind(std::string_view kind) { return decode::in_kinds(kind); }

}  // namespace item

// ---- the reader ------------------------------------------------------------------------------------

namespace {

// An item's place in the account: "<track>, item <shown name> at <position> s".
std::string item_where(std::string_view track, std::string_view shown, std::string_view pos_tok) {
    // The 13 reserved beside the three texts is the length of the joining pieces, 7 + 4 + 2
    // characters, so the string is built without growing. A change to those words should change
    // the number too.
    std::string where;
    where.reserve(track.size() + shown.size() + pos_tok.size() + 13);
    where.append(track).append(", item "sv).append(shown).append(" at "sv).append(pos_tok).append(" s"sv);
    return where;
}

// The end of an item must stay below this. At 48000 Hz it is reached after about 24.9 hours.
constexpr std::int64_t PLACE_LIMIT = 4294967296LL;  // 2^32 samples
// The most clips one looped item is cut into; more is no project a session can hold.
constexpr std::int64_t MAX_PASSES = 100000;

using filestat::is_file;

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A path without a slash is returned whole, and one that ends in a slash gives an empty name.
std::string leaf(const std::string& p) {
    auto k = p.rfind('/');
    return k == std::string::npos ? p : p.substr(k + 1);
}

// The extension of a file name as written ("" when it has none), and the name without it.
std::pair<std::string, std::string> stem_ext(const std::string& name) {
    // The last dot counts, so "a.b.wav" splits into "a.b" and ".wav". A dot in first place belongs
    // to the name itself, so ".take" has no extension.
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {name, ""};
    return {name.substr(0, dot), name.substr(dot)};
}

// Judged by the name alone, in either letter case; the file itself is not opened here.
bool audio_name(const std::string& name) {
    std::string low = lower(name);
    return ends_with(low, ".wav") || ends_with(low, ".aif") || ends_with(low, ".aiff");
}

// A flag line: the whole part of its first value is not 0.
bool flag(const std::optional<LineTokens>& line, std::string_view what) {
    // A missing line and a line with nothing after its key both read as off, and so does a value
    // such as 0.5, whose whole part is 0.
    return line && !line->empty() && std::trunc(num((*line)[0], what)) != 0.0;
}

// A sum past the 64-bit range stays at its end instead of wrapping round. An overflow needs both
// numbers to have the same sign, so the sign of b alone tells which end was passed. Comparisons
// against PLACE_LIMIT therefore still come out as too large for huge positions.
std::int64_t sat_add(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return r;
}

// A line's k-th token (its tokens held or viewed), or dflt where it has none.
template <class LineOf>
std::string tok_or(const std::optional<LineOf>& t, std::size_t k, const char* dflt) {
    // A line that is there but shorter than k + 1 tokens counts the same as no line.
    return t && t->size() > k ? std::string((*t)[k]) : std::string(dflt);
}

// The stretch that Elastic Audio writes: play rate, plug-in, markers, pitch shift.
struct Stretch {
    // File time per item time: at 2.0 an item of one second takes two seconds of its file.
    double rate = 1.0;
    // "Varispeed" stands for a take that does not keep its pitch; other names are for takes that
    // do. item_elastic_notes stores it on the track, where it binds the later stretched items.
    std::string plug;
    // Empty where the take is played at one even rate; the later stages choose between a warped
    // and an evenly stretched clip by this.
    std::vector<item::Marker> markers;
    // In semitones.
    double pitch = 0.0;
};

// The keys of an item's own lines its reading looks up, by length.
enum class ItemKey { name, mute, lock, ypos, loop, take, soffs, length, fadein, volpan, fadeout, position, playrate, chanmode };
// The order must match ItemKey entry by entry: ItemLines stores by the index in this table and
// looks up by the enumerator's value. The assertion below checks the order of lengths and not this
// match, so a new key has to go into both lists at the same place, among the keys of its length.
constexpr std::array<std::string_view, 14> ITEM_KEYS = {"NAME",   "MUTE",   "LOCK",    "YPOS",     "LOOP",     "TAKE",    "SOFFS",
                                                        "LENGTH", "FADEIN", "VOLPAN", "FADEOUT", "POSITION", "PLAYRATE", "CHANMODE"};
// KEYS_FROM needs the keys of one length to stand together, and LONGEST_KEY takes the last one as
// the longest.
static_assert(std::is_sorted(ITEM_KEYS.begin(), ITEM_KEYS.end(), [](auto a, auto b) { return a.size() < b.size(); }));
constexpr std::size_t LONGEST_KEY = ITEM_KEYS.back().size();
// Where the keys of each length begin among them.
constexpr std::array<std::size_t, LONGEST_KEY + 2> KEYS_FROM = [] {
    // Entry len is the index of the first key that has at least len letters. Length 4 begins at 0,
    // 5 at 6, 6 at 7, 7 at 10 and 8 at 11, and entry 9 is 14, the table's end. The two extra
    // entries are for length 0 and for the end after the longest length, so a search from
    // KEYS_FROM[n] to KEYS_FROM[n + 1] stays in bounds for 8 letters as well.
    std::array<std::size_t, LONGEST_KEY + 2> from{};
    for (std::size_t len = 0; len < from.size(); ++len)
        while (from[len] < ITEM_KEYS.size() && ITEM_KEYS[from[len]].size() < len) ++from[len];
    return from;
}();

// The first line of each of those keys in an item's node, found in one walk of its lines: its
// reading asks for each, some more than once, and most items hold few of them.
class ItemLines {
public:
    ItemLines() = default;
    explicit ItemLines(const Node& n) {
        // Counts the keys still without a line, so the walk can end early once the last of them is
        // found.
        std::size_t left = ITEM_KEYS.size();
        for (const Line& l : n.lines) {
            if (l->empty()) continue;
            const std::string_view k = (*l)[0];
            // Besides saving the search, this keeps the length within the bounds of KEYS_FROM.
            if (k.empty() || k.size() > LONGEST_KEY) continue;
            for (std::size_t i = KEYS_FROM[k.size()]; i < KEYS_FROM[k.size() + 1]; ++i) {
                // The first letter settles nearly all mismatches among keys of equal length before
                // the full comparison is made.
                if (k[0] != ITEM_KEYS[i][0] || k != ITEM_KEYS[i]) continue;
                // The first line of a key wins, and a later line with the same key is passed over
                // without lowering the count.
                if (!at_[i]) {
                    at_[i] = l;
                    if (--left == 0) return;
                }
                break;
            }
        }
    }
    // As Node::line: the tokens after the key of its first line.
    std::optional<LineTokens> line(ItemKey k) const {
        // A line that holds its key alone gives an empty list here and not nullopt; values() is
        // the one that treats the two alike. The tokens are views into the line, with nothing
        // copied.
        const Line& l = at_[static_cast<std::size_t>(k)];
        if (!l) return std::nullopt;
        return LineTokens(l->begin() + 1, l->size() - 1);
    }
    // As value_views: those tokens, where there are some.
    std::optional<LineTokens> values(ItemKey k) const {
        auto v = line(k);
        if (!v || v->empty()) return std::nullopt;
        return v;
    }
    // The first of them, or dflt.
    std::string_view value_or(ItemKey k, std::string_view dflt) const {
        // The result is a view of the line or of dflt, so whatever is passed as dflt must outlive
        // its use; the callers pass string literals.
        auto v = values(k);
        return v ? (*v)[0] : dflt;
    }
    bool holds(ItemKey k) const { return bool(at_[static_cast<std::size_t>(k)]); }

private:
    // Indexed by ItemKey; an entry stays null where the item has no such line.
    std::array<Line, ITEM_KEYS.size()> at_{};
};

const char* const REASON_PITCH_VARI =
    "not written (a pitch shift with preserve pitch off: Pro Tools' Varispeed has no pitch shift of its own)";

}  // namespace

// What the item reader's sections hand on to the ones after them.
struct ItemReading {
    // Holds the node that active_take builds for an item of several takes. "it" points into it, so
    // it has to live as long as the reading does.
    NodePtr one_take;
    // The item's own block, or the active take's node where the item has several takes.
    Node* it = nullptr;
    ItemLines keys;  // it's lines of the keys its reading looks up
    std::string label;
    // The position as the project wrote it, kept as text for the messages and for read_plain_take,
    // which must build the same wording.
    std::string pos_tok;
    std::string where;
    NodePtr src;
    std::string kind;
    // Set where the clip is the sound of a video source.
    bool movie_ = false;
    bool rev_ = false;
    bool inv_ = false;
    // The kind a source has to be decoded from before its samples can be read; none for a WAV or
    // AIFF file.
    std::optional<std::string> dec_kind;
    bool muted = false;
    bool locked = false;
    std::optional<ClipColor> icol_;
    std::string path;
    // The channel count taken for a file that is missing. That it holds a value at all is how the
    // later stages know the file is not there.
    std::optional<int> off_;
    int ch = 0;
    std::int64_t frames = 0;
    // The PLAYRATE tokens, filled exactly where stretch is, since the later messages quote them.
    std::optional<Tokens> pr;
    std::optional<Stretch> stretch;
    std::int64_t pos = 0;
    std::int64_t length = 0;
    std::int64_t soffs = 0;
    // The source offset as first converted, before a loop is wrapped or a silent start is cut
    // away.
    std::int64_t soffs_nom_ = 0;
    // Samples of silence cut off the front of the item. pos has already been moved on by this
    // much, so pos - lead_ is the place where the item itself starts.
    std::int64_t lead_ = 0;
    std::int64_t past_ = 0;  // samples of the item past its file's end, cut off the clip
    // One entry per clip to be written, in order of time. It starts as a single pass and is
    // replaced where the item loops or runs past its file.
    std::vector<Pass> spans;
    // File frames that the whole stretched item takes; empty for an item that is not stretched. A
    // pass with a span of its own overrides it.
    std::optional<std::int64_t> slen;
    // Warp places strictly inside the clip: samples from the clip's start, paired with file frames
    // counted from soffs.
    std::vector<std::pair<std::int64_t, std::int64_t>> inner;
    // Start frame and number of frames of the copy that holds a stretched loop laid out in full.
    std::optional<std::pair<std::int64_t, std::int64_t>> loopfile_;
    double srate = 0.0;
    std::optional<ItemFade> fade_in;
    std::optional<ItemFade> fade_out;
    double tp = 0.0;
    double gain = 0.0;
    // iv and tv are factors and not decibels. A negative tv means a take with its polarity
    // flipped.
    double iv = 1.0;
    double tv = 1.0;
    // The flag tells how the envelope's values are scaled, and the points are in order of time.
    std::optional<std::pair<bool, Points>> cgenv_;
    std::optional<AraRef> ara_;
    std::string plain_key;
    std::string key;
    std::optional<ClipGainEnv> cgen_;
    std::size_t said = 0;  // the lines said before an item of several takes was read
};

// ---- entry: the active take, name, where label and the routing by source kind ----
bool Plan::item_entry(TrackRec& tr, Node& item_block, ItemReading& rd) {
    NodePtr& one_take = rd.one_take;
    Node* itp = &item_block;
    // The take's name as its label showed it, where one did.
    std::pair<std::string_view, std::string_view> active_name;
    // Taken and cleared in one step, so that a name kept for this item cannot be used for a later
    // one.
    std::optional<std::pair<std::string_view, std::string_view>> named = std::exchange(take_name, std::nullopt);
    if (item_block.holds("TAKE")) {
        // What an earlier item left for read_plain_take must not serve this one. It is set again
        // at the end of read_item if the active take reads plainly.
        plain_active.reset();
        // Counted before active_take runs, so a line said by that call also keeps the item from
        // passing as plainly read.
        rd.said = notes.size() + not_written.size() + left_out.size();
        one_take = active_take(tr, item_block, active_name);
        itp = one_take.get();
        named = active_name;
    }
    rd.it = itp;
    Node& it = *itp;
    const ItemLines& keys = rd.keys = ItemLines(it);
    auto nm = keys.line(ItemKey::name);
    const auto& label = rd.label = nm && !nm->empty() ? std::string((*nm)[0]) : std::string();
    // The take's source, and whether it has more than one.
    const NodePtr* first_src = nullptr;
    std::size_t nsrcs = 0;
    // Counts the sources but keeps the first one; more than one is refused below, once the text
    // that names the item is built.
    for (const NodePtr& k : it.kids)
        if (k->tag == "SOURCE"sv && nsrcs++ == 0) first_src = &k;
    const auto& pos_tok = rd.pos_tok = std::string(keys.value_or(ItemKey::position, "0"));
    std::string own_shown;
    // The quoted name is taken over if it was made from this same label, and is made anew
    // otherwise. own_shown keeps the new text alive for the view.
    const std::string_view shown = named && named->first == label ? named->second : (own_shown = repr_text(label));
    auto& where = rd.where = item_where(tr.where, shown, pos_tok);
    if (nsrcs > 1) throw Omit(where + ": several sources in one take (not taught)");
    if (nsrcs == 0) {
        std::vector<std::string> lines;
        for (const auto& n : it.children("NOTES"))
            for (const auto& l : *n->notes) lines.push_back(l);
        // An item with this very name and some notes carries the track's comment: its NOTES lines
        // are joined and put on the track's strip, and nothing is reported as left out.
        if (label == "Pro Tools comment" && !lines.empty()) {
            tr.strip.comment = joined(lines, "\n");
            return true;
        }
        skip(where, "an empty item (no source)", SILENT);
        silent_hit = true;
        return true;
    }
    auto& src = rd.src = *first_src;
    // A source without a kind gets an empty one, which item_sections later refuses by name.
    auto& kind = rd.kind = src->args.empty() ? std::string() : src->args[0];
    if (kind == "MIDI"sv) {
        read_midi_item(tr, it, *src, where, label);
        return true;
    }
    auto& movie_ = rd.movie_ = false;
    if (kind == "VIDEO"sv && item_on("SORVANT_VIDEO")) {
        std::optional<std::string> refused;
        vid_last.reset();
        // A refusal of the picture is held back, because the sound of the same item may still be
        // written. If there is no sound, the refusal is thrown after all; if there is, it is
        // recorded and the reading goes on with the sound alone.
        try {
            read_video_item(tr, it, *src, where, label);
        } catch (const Omit& o) {
            refused = o.what();
        }
        if (!movie_sound(it, where)) {
            if (refused) throw Omit(*refused);
            return true;
        }
        movie_ = true;
        if (refused) left_out.push_back(*refused);
    }
    if (kind == "MIDIPOOL"sv) {
        skip(where, "a MIDI item of a pooled source");
        return true;
    }
    rd.rev_ = false;
    rd.inv_ = false;
    return false;
}

// ---- sections, the source kind, mute, lock and colour ----
bool Plan::item_sections(TrackRec& tr, ItemReading& rd) {
    Node& it = *rd.it;
    const auto& where = rd.where;
    auto& src = rd.src;
    auto& kind = rd.kind;
    auto& movie_ = rd.movie_;
    auto& rev_ = rd.rev_;
    if (kind == "SECTION"sv) {
        auto inn = src->children("SOURCE");
        auto md = src->first("MODE");
        auto sp = src->first("STARTPOS");
        // Several signs together mark a take as reversed: mode 3, a start position of 0 and
        // exactly one inner source of kind WAVE. A section that misses one of them plays a part of
        // its file in a way the later stages do not model, so it is refused.
        const bool reversed = item_on("SORVANT_REVERSE") && inn.size() == 1 && !inn[0]->args.empty() &&
                              inn[0]->args[0] == "WAVE" && md && !md->empty() && (*md)[0] == "3" && sp && !sp->empty() &&
                              std::fabs(num((*sp)[0], "section start")) < 1e-12;
        if (!reversed)
            throw Omit(where + ": a section of its file (mode " + (md && !md->empty() ? (*md)[0] : std::string("?")) +
                       "): not written (only a take reversed by REAPER's own Toggle take reverse was taught)");
        if (!srconv::reversible())
            throw Omit(where + ": a REVERSED take: not written (this copy of the tool cannot write audio files of its own)");
        // From here on the inner source stands for the take, so item_audio_file finds the FILE
        // line in it, and rev_ carries the one thing the section added.
        src = inn[0];
        kind = "WAVE";
        rev_ = true;
    }
    if (kind == "EMPTY"sv) {
        skip(where, "an empty take (a source of the kind 'EMPTY': REAPER plays nothing there)", SILENT);
        silent_hit = true;
        return true;
    }
    auto& dec_kind = rd.dec_kind;
    // The sound of a video goes through the same decoding as a compressed file.
    if (movie_) dec_kind = "VIDEO";
    if (kind != "WAVE"sv && !movie_) {
        // VIDEO is shut out although it may be a decodable kind: without movie_ set, the video
        // reading did not accept its sound.
        if (item::decodable_kind(kind) && kind != "VIDEO" && decoder_available() && item_on("SORVANT_DECODE"))
            dec_kind = kind;
        else
            // A kind of no file the converter reads names the kinds that are read: WAV and AIFF files
            // are both sources of kind WAVE, so a list of file formats alone would name this kind's.
            throw Omit(where + ": a source of kind " + repr_text(kind) + " (" +
                       (!decoder_available() ? "only WAV files are written; a compressed source was not taught"
                        : item::decodable_kind(kind) || kind == "VIDEO"
                            ? "WAV, AIFF, MP3, FLAC, OGG and Opus files are written; this kind is not decoded"
                            : "the kinds 'WAVE', of WAV and AIFF files, and 'MP3', 'FLAC', 'VORBIS' and 'OPUS', of "
                              "compressed files, are written; this kind is not read") +
                       ")");
    }
    rd.muted = flag(rd.keys.line(ItemKey::mute), "item MUTE");
    auto& locked = rd.locked = false;
    // The lowest bit of the value is the lock: 1 and 3 are locked, 2 is not.
    if (auto lk = rd.keys.values(ItemKey::lock)) locked = std::fmod(std::trunc(num((*lk)[0], "item LOCK")), 2.0) != 0.0;
    rd.icol_ = item_color(tr, it);
    return false;
}

// ---- fixed item lanes ----
bool Plan::item_lanes(TrackRec& tr, ItemReading& rd) {
    Node& it = *rd.it;
    const auto& where = rd.where;
    if (auto yp = rd.keys.values(ItemKey::ypos); yp && tr.lanes) {
        const auto& [mask, nlanes, lnames] = *tr.lanes;
        // YPOS is the item's top as a part of the track's height, so times the number of lanes it
        // gives the lane, counted from 0: 0.25 on a track of 4 lanes is lane 1, shown to the user
        // as lane 2. Rounding takes up the digits lost in the written fraction.
        const double at_lane = round_half_even(num((*yp)[0], "YPOS") * static_cast<double>(nlanes));
        // Written as a negated range so that a value that is not a number fails it too, and so
        // that the conversion to an integer below is within range.
        if (!(at_lane >= 0.0 && at_lane < 1.0e15))
            throw Omit(where + ": its place in the track's height (YPOS " + std::string((*yp)[0]) + cfmt(") lies outside the track's %lld "
                                                                                           "lanes (not taught)",
                                                                                           nlanes));
        const auto lane = static_cast<long long>(at_lane);
        // The mask has one bit a lane and 64 bits in all. The test for 64 comes first because a
        // shift by the full width is undefined; lanes beyond it count as not playing.
        const bool plays = lane < 64 && ((static_cast<unsigned long long>(mask) >> lane) & 1ULL) != 0;
        if (!plays) {
            std::optional<std::string> lnm;
            if (lane < static_cast<long long>(lnames.size())) lnm = lnames[static_cast<std::size_t>(lane)];
            const std::string named = lnm && !lnm->empty() ? " (" + repr_text(*lnm) + ")" : std::string();
            // The other takes would have been read after the active one. On a lane that does not
            // play they are given up, and clearing take_pending keeps them from being read later
            // on.
            if (take_pending) {
                skip(where, cfmt("its %d other take(s) (an item on a lane that does not play: the active take alone is "
                                 "on that lane's playlist)",
                                 take_pending->n - 1));
                take_pending.reset();
            }
            if (!item_on("SORVANT_ALTS") || tr.is_lane) {
                skip(where, cfmt("an item on lane %lld", lane + 1) + named +
                                " of a track in fixed lanes, a lane that does not play (in a project quorvel's reader "
                                "made, an ALTERNATE PLAYLIST): left out" +
                                (!tr.is_lane && toggle_on("--drop-alt-takes") ? ", as \"Drop alternate takes\" asks" : ""));
                return true;
            }
            if (!tr.flanes) tr.flanes.emplace();
            if (!tr.lane_recs) tr.lane_recs = std::make_shared<std::map<int, TrackRec>>();
            const int li = static_cast<int>(lane);
            auto found = tr.lane_recs->find(li);
            if (found == tr.lane_recs->end()) {
                // A lane's record starts as a copy of the track's, made when the lane's first item
                // turns up, and everything that belongs to the track as a whole or to other lanes
                // is then taken out of the copy.
                TrackRec lr = tr;
                lr.items.clear();
                lr.midi.emplace();
                lr.wide.emplace();
                lr.lane = li + 1;
                // This ends the recursion: read_item below comes back to this stage with the
                // lane's record, finds no lanes there and goes on to read the item as on a plain
                // track.
                lr.lanes.reset();
                lr.is_lane = true;
                lr.lname = lnm;
                lr.where = tr.where + cfmt(", lane %d", li + 1) + named;
                lr.alts.reset();
                lr.flanes.reset();
                lr.lane_recs.reset();
                lr.takemsgs.clear();
                found = tr.lane_recs->emplace(li, std::move(lr)).first;
                (*tr.flanes)[li];
            }
            TrackRec& lt = found->second;
            // Anything left from an earlier item that was thrown out half way is dropped before
            // the new reading, so that it cannot be counted with this item's clips.
            lt.items.clear();
            read_item(lt, it);
            // The clip records alone are carried over to the lane; MIDI and items of more than two
            // channels are not.
            lt.midi->clear();
            lt.wide->clear();
            auto& lane_items = (*tr.flanes)[li];
            for (auto& c : lt.items) {
                c.take = 0;
                lane_items.push_back(std::move(c));
            }
            lt.items.clear();
            return true;
        }
    }
    return false;
}

// ---- the audio file ----
bool Plan::item_audio_file(TrackRec& tr, ItemReading& rd) {
    Node& it = *rd.it;
    const auto& where = rd.where;
    auto& src = rd.src;
    auto& rev_ = rd.rev_;
    auto& dec_kind = rd.dec_kind;
    auto file_tok = src->line("FILE");
    if (!file_tok || file_tok->empty() || (*file_tok)[0].empty()) throw Omit(where + ": no FILE in its source");
    auto& ch = rd.ch = 0;
    auto& frames = rd.frames = 0;
    // The file read last, found there and playing as it is: what its first reading found.
    if (last_file.facts && !dec_kind && (*file_tok)[0] == last_file.raw) {
        rd.path = last_file.path;
        ch = last_file.facts->channels;
        frames = last_file.facts->frames;
        return false;
    }
    // Cleared before the search, so a file that fails on the way leaves no old facts behind.
    // read_item and read_plain_take both test for them.
    last_file.facts = nullptr;
    auto& path = rd.path = media_path(std::string((*file_tok)[0]));
    // Whether a path exists is asked once and remembered, as many items tend to share a file.
    auto [known_here, fresh] = files_here.try_emplace(path);
    if (fresh) known_here->second = is_file(path);
    bool here = known_here->second;
    if (!here) {
        // A file that is not in its place is looked for by its bare name in the search folders, in
        // their order, and the first match replaces the path. Everything after this, the file
        // table's key included, goes by the new path.
        for (const auto& folder : finds) {
            std::string cand = folder + "/" + leaf(path);
            if (is_file(cand)) {
                found[leaf(path)] = folder;
                path = abs_norm(cand);
                break;
            }
        }
        here = is_file(path);
    }
    auto& off_ = rd.off_;
    if (!here) {
        missing[path].push_back(where);
        if (auto why = offline_refused(path, dec_kind, rev_)) {
            offline_out[where] = *why;
            was_missing = true;
            return true;
        }
        // A missing file can still give a clip: it is read with an assumed channel count, and
        // offline_cur marks the item so that later stages can record why it dropped out after all.
        off_ = offline_channels(tr, it, path, where);
        offline_cur = where;
    }
    try {
        // From here path names the decoded copy. dec_src leads back from it to the file the
        // project named.
        if (dec_kind) path = decoded_wav(path, *dec_kind);
        std::int64_t frate = 0;
        if (off_) {
            // With no header to read, the session's rate makes the rate check pass, and
            // OFFLINE_SPAN stands in for the length. The true extent is gathered later by
            // item_missing_widened.
            ch = *off_;
            frate = rate;
            frames = OFFLINE_SPAN;
        } else {
            auto known = wav_here.find(path);
            if (known == wav_here.end()) known = wav_here.emplace(path, wav_info(run->wav_facts, path)).first;
            const WavInfo& w = known->second;
            ch = w.channels;
            frate = w.rate;
            frames = w.frames;
            // known_here was asked about the path as the project gives it, so a file found through
            // a search folder does not enter the shortcut.
            if (known_here->second && !dec_kind && !w.cut && w.rate == rate)
                last_file = {std::string((*file_tok)[0]), path, &w};
            // Said once a file, however many items use it.
            if (w.cut && cut_said.insert(path).second)
                notes.push_back(path + cfmt(" ends before its header says (a recording cut short): its %lld whole frames "
                                            "are written and the rest is not there to write",
                                            static_cast<long long>(w.frames)));
        }
        if (frate != rate && frate > 0 && srconv::available() && item_on("SORVANT_SRC")) {
            // The conversion is noted for the first item that uses the file. The rate stored here
            // is needed again by item_file_table, for the file's record, and by the Melodyne check
            // in item_elastic_notes.
            if (!src_rate.find(path)) {
                src_rate[path] = frate;
                const std::string* from = dec_src.find(path);
                notes.push_back((from ? *from + " (its decoded copy)" : path) +
                                cfmt(" is at %lld Hz and the %s at %lld Hz: its copy for the session is CONVERTED to "
                                     "%lld Hz (libsoxr, very high quality), as Pro Tools' own import converts a file",
                                     static_cast<long long>(frate), follow ? "session" : "project",
                                     static_cast<long long>(rate), static_cast<long long>(rate)) +
                                (run->options.reference ? "; with --reference it is the one file written into the session's "
                                                 "Audio Files"
                                               : ""));
            }
            // Later stages count in the converted copy's frames: the length must change together
            // with the rate, or offsets and ends would be measured in two different units.
            frames = srconv::out_frames(frames, frate, rate);
            frate = rate;
        }
        if (frate != rate) {
            rate_miss[frate] += 1;
            throw Refuse(cfmt("it is at %lld Hz and the %s at %lld Hz: Pro Tools would play it at the wrong speed, and "
                              "rate conversion is not written",
                              static_cast<long long>(frate), follow ? "session" : "project",
                              static_cast<long long>(rate)));
        }
    } catch (const Refuse& r) {
        // Some reasons begin with the path, which is already the key the reason is listed under,
        // so it is cut off together with the white space after it.
        std::string why = r.what();
        if (starts_with(why, path)) {
            why = why.substr(path.size());
            why.erase(0, why.find_first_not_of(" \t\n\r\f\v"));
        }
        auto* entry = unsupported.find(path);
        // The first reason found for a file is kept, and later items just add their own place to
        // its list.
        if (!entry) entry = &(unsupported[path] = {why, {}});
        entry->second.push_back(where);
        was_missing = true;
        return true;
    }
    return false;
}

// ---- play rate, stretch markers and pitch ----
bool Plan::item_play_rate(TrackRec& tr, ItemReading& rd) {
    Node& it = *rd.it;
    const auto& pos_tok = rd.pos_tok;
    const auto& where = rd.where;
    auto& rev_ = rd.rev_;
    auto& ch = rd.ch;
    // The PLAYRATE line as views; its tokens are copied only for a take played off its file's
    // speed or pitch, which the later stages read.
    auto& pr = rd.pr;
    std::optional<LineTokens> pr_line = rd.keys.line(ItemKey::playrate);
    std::vector<item::Marker> sm_ = item::markers_of(it.all("SM"));
    for (const auto& m : sm_)
        if (m.size() < 2)
            throw Omit(where + ": a stretch marker (SM) of one number, where a place in the item and a place in its file "
                               "are read: not written (not taught)");
    // Repeats go out before the markers are tested for rising, since a repeated marker would fail
    // that test and lose the whole item for a difference that cannot be heard.
    if (!sm_.empty() && item_on("SORVANT_SMDUP")) {
        auto [kept, dropped] = item::without_repeats(sm_);
        if (dropped > 0) {
            sm_ = std::move(kept);
            notes.push_back(where + cfmt(": %d of its stretch markers repeat the one before them (the same place in the "
                                         "item and in the file): one of each pair is written, which plays the same",
                                         dropped));
        }
    }
    // Tells whether the take is played off its file's own speed or pitch. It reads sm_ and pr_line
    // as they stand at the time of the call, so after the two blocks below have cleared them, the
    // same question gives the new answer.
    auto off_file = [&] {
        if (!sm_.empty()) return true;
        if (!pr_line || pr_line->empty()) return false;
        if (std::fabs(num((*pr_line)[0], "PLAYRATE") - 1.0) > 1e-9) return true;
        return pr_line->size() > 2 && std::fabs(num((*pr_line)[2], "pitch")) > 1e-9;
    };
    auto markers_text = [&] { return sm_.empty() ? std::string() : cfmt(", %zu stretch markers", sm_.size()); };
    if (toggle_on("--no-stretch") && off_file()) {
        skip(where, "played at rate " + tok_or(pr_line, 0, "1") + ", pitch " + tok_or(pr_line, 2, "0") + markers_text() +
                        ": written at the file's own speed and pitch, as \"Ignore play rate and stretch markers\" asks, "
                        "so it does NOT sound as in the project");
        sm_.clear();
        pr_line.reset();
    }
    if (!sm_.empty() && !item_on("SORVANT_WARP")) {
        skip(where, cfmt("its %zu stretch markers (not written: the clip plays its file unwarped, so it does NOT sound "
                         "as in the project)",
                         sm_.size()));
        sm_.clear();
    }
    auto& stretch = rd.stretch;
    if (off_file()) {
        // Markers can stand without a PLAYRATE line; the take then has rate 1, keeps its pitch and
        // is not shifted.
        pr = pr_line && !pr_line->empty() ? pr_line->copy() : Tokens{"1", "1", "0"};
        Stretch s;
        s.rate = num((*pr)[0], "PLAYRATE");
        s.pitch = pr->size() > 2 ? num((*pr)[2], "pitch") : 0.0;
        // The second PLAYRATE value says whether pitch is kept. If it is absent or not 0, the
        // plug-in named in the environment or the default is used; 0 means the pitch follows the
        // speed, which is Varispeed's way.
        if (pr->size() < 2 || std::trunc(num((*pr)[1], "preserve pitch")) != 0.0) {
            s.plug = common::env_value("SORVANT_ELASTIC_PLUG").value_or("elastiquePRO");
        } else {
            s.plug = "Varispeed";
        }
        std::optional<std::string> why;
        const bool vari = s.plug == "Varispeed";
        // The first reason that applies is the one reported, so the order of the tests decides the
        // wording. The plug-in comparison depends on what earlier items of the track left in
        // tr.elastic.
        if (!item_on("SORVANT_ELASTIC")) why = "not written";
        else if (std::fabs(s.pitch) > 1e-9 && vari) why = REASON_PITCH_VARI;
        else if (std::fabs(s.pitch) > 24.5) why = "not written (a pitch shift beyond 24 semitones was not taught)";
        else if (ch > 2)
            why = cfmt("not written (Elastic Audio was read for mono and stereo tracks; the file has %d channels)", ch);
        else if (s.rate < 0.25 || s.rate > 4.0) why = "not written (outside 25% to 400%)";
        else if (tr.elastic && *tr.elastic != s.plug)
            why = vari ? "not written (the track's other stretched items keep pitch, this one does not: a Pro Tools "
                         "track has one Elastic Audio plug-in)"
                       : "not written (the track's other stretched items do not keep pitch, this one does: a Pro Tools "
                         "track has one Elastic Audio plug-in)";
        // A single marker encloses no stretch to interpolate over, and a slope or markers that
        // turn back would give places that item::at cannot work out.
        if (!why && !sm_.empty() &&
            (sm_.size() == 1 || std::any_of(sm_.begin(), sm_.end(), item::has_slope) || item::not_rising(sm_)))
            why = "not written (its stretch markers hold a slope, or do not rise in place and in the file: not taught)";
        // ---- place, length and offset: the Elastic Audio decision closed ----
        if (why)
            throw Omit(where + ": played at rate " + (*pr)[0] + ", pitch " + tok_or(pr, 2, "0") + markers_text() + ": " +
                       *why);
        s.markers = sm_;
        // Set once no reason against it is left, so the later stages can rely on a rate from 0.25
        // to 4 and on markers that rise and have no slope.
        stretch = std::move(s);
    }
    if (auto cm = rd.keys.values(ItemKey::chanmode); cm) {
        if (const double mode = std::trunc(num((*cm)[0], "CHANMODE")); mode != 0.0)
            throw Omit(where + ": channel mode " + std::string((*cm)[0]) + " (" + item::channel_mode_play(mode) +
                       ": not taught)");
    }
    auto& pos = rd.pos = samples(pos_tok, "position", where);
    auto& length = rd.length = samples(rd.keys.value_or(ItemKey::length, "0"), "length", where);
    auto& soffs = rd.soffs = samples(rd.keys.value_or(ItemKey::soffs, "0"), "source offset", where);
    // From here on the length is above 0, which the passes and the stretched length build on.
    if (length <= 0) {
        skip(where, "an item of no length", SILENT);
        silent_hit = true;
        if (offline_cur) offline_out[*offline_cur] = "an item of no length, which plays nothing";
        return true;
    }
    // Kept before the two blocks below change soffs; the video case in item_reversed needs the
    // written offset.
    rd.soffs_nom_ = soffs;
    if (pos < 0)
        throw Omit(where + ": it starts " + cfmt("%lld", static_cast<long long>(-pos)) +
                   " samples before the project's start (not taught)");
    // The sum is saturated, so a position and length that overflow together are caught here too.
    if (sat_add(pos, length) >= PLACE_LIMIT)
        throw Omit(where + cfmt(": an item %.0f hours into the project, beyond the place a Pro Tools clip can hold",
                                static_cast<double>(pos) / static_cast<double>(rate) / 3600.0));
    auto lp0_ = rd.keys.line(ItemKey::loop);
    auto& lead_ = rd.lead_ = 0;
    const bool negoffs = item_on("SORVANT_NEGOFFS");
    // A looped source wraps: before the file's start REAPER plays the loop, the offset taken
    // modulo the file's length; the passes are then cut from there.
    if (soffs < 0 && negoffs && !rev_ && !stretch && ch <= 2 && !rd.off_ && rd.frames > 0 && flag(lp0_, "LOOP")) {
        // The remainder of a negative number is negative or 0 in C++, so frames is added and the
        // remainder taken again: for offset -30 and a file of 100, -30 becomes 70.
        const std::int64_t frames = rd.frames, wrapped = (soffs % frames + frames) % frames;
        notes.push_back(where + cfmt(": a looped item whose offset lies %lld frames before its file's start: REAPER plays "
                                     "the loop there, from frame %lld of its file of %lld (the offset modulo the file's "
                                     "length), and so does the clip",
                                     static_cast<long long>(-soffs), static_cast<long long>(wrapped),
                                     static_cast<long long>(frames)));
        soffs = wrapped;
    }
    if (soffs < 0 && (rev_ || negoffs) && !stretch && ch <= 2 && (negoffs || !flag(lp0_, "LOOP"))) {
        // The take begins with silence. With offset -100, position 1000 and length 500 the clip
        // starts at 1100, lasts 400 and plays its file from frame 0. lead_ keeps the 100, which
        // item_fades and the clip gain envelope need in order to find the item's own start again.
        lead_ = -soffs;
        if (lead_ >= length) {
            skip(where,
                 std::string("a ") + (rev_ ? "REVERSED " : "") +
                     "take whose file lies wholly past the item's end (it plays only silence): not written",
                 SILENT);
            silent_hit = true;
            if (offline_cur) offline_out[*offline_cur] = "its file would lie wholly past the item's end, so it plays nothing";
            return true;
        }
        pos += lead_;
        soffs = 0;
        length -= lead_;
        notes.push_back(where + ": a " + (rev_ ? "REVERSED " : "") +
                        cfmt("take that starts with %lld frames of silence (REAPER plays the ", static_cast<long long>(lead_)) +
                        (rev_ ? "reversed " : "") + "file from that many frames before its start): the clip starts where "
                                                    "the audio does");
    }
    // What is still negative here could be neither wrapped nor cut, such as a stretched take.
    if (soffs < 0)
        throw Omit(where + cfmt(": it starts %lld frames before its file (not taught)", static_cast<long long>(-soffs)));
    return false;
}

// ---- the passes, and the file part of a stretched clip ----
bool Plan::item_passes(TrackRec& tr, ItemReading& rd) {
    const auto& where = rd.where;
    auto& frames = rd.frames;
    auto& stretch = rd.stretch;
    auto& pos = rd.pos;
    auto& length = rd.length;
    auto& soffs = rd.soffs;
    // One pass over the whole item is the normal case; a later stage replaces it where the item
    // loops or ends early.
    auto& spans = rd.spans = {Pass{pos, soffs, length, std::nullopt}};
    auto& slen = rd.slen;
    auto& inner = rd.inner;
    const auto& srate = rd.srate = static_cast<double>(rate);
    if (stretch && !stretch->markers.empty()) {
        std::vector<item::Marker> mk = stretch->markers;
        const double r = stretch->rate;
        // Marker places are counted in item time multiplied by the play rate: 96000 samples at
        // 48000 Hz and rate 1.5 end at place 3.0. The loop below divides by the rate again to get
        // back to samples of the clip.
        const double end_ = static_cast<double>(length) / srate * r;
        // Past the last marker the take goes on with one second of file for each second of place,
        // so an end marker is added along that line: after {2, 2.5} and with the end at 3, it is
        // {3, 3.5}.
        if (mk.back()[0] < end_ - 1e-06) mk.push_back({end_, mk.back()[1] + (end_ - mk.back()[0])});
        if (mk.front()[0] > 1e-06)
            throw Omit(where + cfmt(": its stretch markers lie from %.4f to %.4f s and the item plays places 0 to %.4f "
                                    "(markers that do not cover the item were not taught)",
                                    mk.front()[0], mk.back()[0], end_));
        const double s0d = round_half_even(item::at(mk, 0.0) * srate);
        const double s1d = round_half_even(item::at(mk, end_) * srate);
        // The limit keeps the conversions to 64-bit integers within range, and the negated test
        // also catches values that are not numbers. The true range check against the file follows
        // below.
        if (!(std::fabs(s0d) < 4.0e18 && std::fabs(s1d) < 4.0e18))
            throw Omit(where + cfmt(": under its stretch markers it would play frames %.0f to %.0f of a file of %lld (not "
                                    "taught)",
                                    s0d, s1d, static_cast<long long>(frames)));
        const auto s0 = static_cast<std::int64_t>(s0d);
        // The markers decide where in the file the clip starts, and this replaces the offset read
        // from the item.
        soffs = s0;
        slen = static_cast<std::int64_t>(s1d) - s0;
        for (const auto& m : mk) {
            const double t = round_half_even(m[0] / r * srate);
            const double q = round_half_even(m[1] * srate) - static_cast<double>(s0);
            // Markers on or outside the clip's ends are left out, as warp_map adds both ends
            // itself.
            if (!(t > 0 && t < static_cast<double>(length) && q > 0 && q < static_cast<double>(*slen))) continue;
            const auto ti = static_cast<std::int64_t>(t), qi = static_cast<std::int64_t>(q);
            // Two markers that lie very close can round to the same sample or frame. The second
            // one is dropped, so that the map still rises strictly in both directions.
            if (inner.empty() || (ti > inner.back().first && qi > inner.back().second)) inner.emplace_back(ti, qi);
        }
        spans = {Pass{pos, soffs, length, std::nullopt}};
        if (soffs < 0 || *slen <= 0 || soffs + *slen > frames)
            throw Omit(where + cfmt(": under its stretch markers it would play frames %lld to %lld of a file of %lld (not "
                                    "taught)",
                                    static_cast<long long>(soffs), static_cast<long long>(soffs + *slen),
                                    static_cast<long long>(frames)));
    } else if (stretch) {
        // At one even rate the file frames are the length times the rate: 48000 samples at rate
        // 1.5 take 72000 frames.
        slen = static_cast<std::int64_t>(round_half_even(static_cast<double>(length) * stretch->rate));
    }
    return false;
}

// ---- stretched loops and stretched items past their file ----
bool Plan::item_stretched_loops(TrackRec& tr, ItemReading& rd) {
    const auto& where = rd.where;
    auto& frames = rd.frames;
    auto& pr = rd.pr;
    auto& stretch = rd.stretch;
    auto& pos = rd.pos;
    auto& length = rd.length;
    auto& soffs = rd.soffs;
    auto& spans = rd.spans;
    auto& slen = rd.slen;
    auto& loopfile_ = rd.loopfile_;
    if (stretch && stretch->markers.empty()) {
        const std::string rate_tok = (*pr)[0];
        const double r = stretch->rate;
        const std::int64_t sl = *slen;
        const bool loop_ = flag(rd.keys.line(ItemKey::loop), "LOOP");
        const bool past_ = item_on("SORVANT_STRPAST");
        // An offset past the end is brought back into the file first, so that the loop cases
        // below, which need soffs below frames, can take the item.
        if (past_ && loop_ && sl > 0 && frames > 0 && soffs >= frames) {
            notes.push_back(where + ": a looped item played at rate " + rate_tok +
                            cfmt(" whose offset, frame %lld, lies at or past its file's end (%lld frames): REAPER plays "
                                 "the file from frame %lld (the offset modulo the file's length), and so does the clip",
                                 static_cast<long long>(soffs), static_cast<long long>(frames),
                                 static_cast<long long>(soffs % frames)));
            soffs %= frames;
            spans = {Pass{pos, soffs, length, std::nullopt}};
        }
        if (sl > 0 && soffs + sl > frames && soffs < frames && loop_ && item_on("SORVANT_STRLOOP")) {
            if (srconv::available() && item_on("SORVANT_LOOPFILE")) {
                // The pair also goes into the loop file's key in item_file_table, so two items
                // share one copy where they loop the same file from the same frame for the same
                // number of frames. The clip itself then starts at frame 0 of that copy.
                loopfile_ = std::make_pair(soffs, sl);
                spans = {Pass{pos, 0, length, sl}};
                notes.push_back(where + ": a looped item played at rate " + rate_tok +
                                cfmt(", %lld frames of a file of %lld from frame %lld: written as ONE stretched clip of a "
                                     "file that holds the loop (the file's own samples from that frame, then the whole "
                                     "file again, %lld frames), so that Pro Tools stretches the loop through as REAPER "
                                     "does",
                                     static_cast<long long>(length), static_cast<long long>(frames),
                                     static_cast<long long>(soffs), static_cast<long long>(sl)));
            } else {
                // Checked before the passes are built, so that a very short file under a long item
                // does not fill the memory with clips.
                if ((soffs + sl) / frames >= MAX_PASSES)
                    throw Omit(where + ": a looped item played at rate " + rate_tok +
                               cfmt(" that passes %lld times through a file of %lld frames: not written (more clips than "
                                    "a session holds for one item)",
                                    static_cast<long long>((soffs + sl) / frames), static_cast<long long>(frames)));
                spans = item::stretched_loop_passes(pos, soffs, length, sl, frames, r);
                notes.push_back(where + ": a looped item played at rate " + rate_tok +
                                cfmt(", %lld frames of a file of %lld from frame %lld: written as %zu stretched clips, "
                                     "one a pass",
                                     static_cast<long long>(length), static_cast<long long>(frames),
                                     static_cast<long long>(soffs), spans.size()));
            }
        } else if (past_ && !loop_ && sl > 0 && soffs >= frames) {
            skip(where,
                 "played at rate " + rate_tok +
                     cfmt(", the item starts at frame %lld of a file of %lld and does not loop: the item plays nothing, "
                          "and is not written",
                          static_cast<long long>(soffs), static_cast<long long>(frames)),
                 SILENT);
            silent_hit = true;
            return true;
        } else if (const std::int64_t n_ = frames - soffs,
                   t_ = static_cast<std::int64_t>(round_half_even(static_cast<double>(n_) / r));
                   past_ && !loop_ && sl > 0 && soffs >= 0 && soffs + sl > frames && t_ > 0) {
            // What is left of the file, divided by the rate, gives the clip's new length. A file
            // of 1000 frames from frame 400 at rate 2 has 600 left, which last 300 samples; of an
            // item 500 samples long, 200 are then silence.
            skip(where,
                 "played at rate " + rate_tok +
                     cfmt(", the item runs %lld frames past its file's end and does not loop (silence in the project): "
                          "the clip ends with the file, %lld frames long, not %lld",
                          static_cast<long long>(length - t_), static_cast<long long>(t_), static_cast<long long>(length)),
                 DIFF);
            // The pass gets its own span because slen still holds the frames the full length would
            // have taken.
            spans = {Pass{pos, soffs, t_, n_}};
            rd.past_ = length - t_;
        } else if (sl > 0 && soffs + sl > frames) {
            // Reached when none of the cases above took the item, for example when the settings
            // for them are off.
            throw Omit(where + ": played at rate " + rate_tok +
                       cfmt(" over %lld frames, it would take %lld frames of its file from frame %lld and the file has "
                            "%lld (a stretched item that loops or runs past its file was not taught)",
                            static_cast<long long>(length), static_cast<long long>(sl), static_cast<long long>(soffs),
                            static_cast<long long>(frames)));
        }
    }
    return false;
}

// ---- reversed takes, items past their file and wide files ----
bool Plan::item_reversed(TrackRec& tr, ItemReading& rd) {
    Node& it = *rd.it;
    const auto& label = rd.label;
    const auto& where = rd.where;
    auto& movie_ = rd.movie_;
    auto& rev_ = rd.rev_;
    const auto& muted = rd.muted;
    auto& path = rd.path;
    auto& ch = rd.ch;
    auto& frames = rd.frames;
    auto& stretch = rd.stretch;
    auto& pos = rd.pos;
    auto& length = rd.length;
    auto& soffs = rd.soffs;
    const auto& soffs_nom_ = rd.soffs_nom_;
    auto& spans = rd.spans;
    std::optional<bool> loops_;
    // The LOOP line is read on first need and its answer kept, so an unreadable value there
    // matters just to an item that asks for it.
    auto loops = [&] {
        if (!loops_) loops_ = flag(rd.keys.line(ItemKey::loop), "LOOP");
        return *loops_;
    };
    if (rev_) {
        std::optional<std::string> why;
        if (stretch) why = "played at another rate or under stretch markers";
        else if (ch > 2) why = cfmt("of %d channels", ch);
        else if (soffs + length > frames && loops()) why = "that loops past its file's end";
        if (why) throw Omit(where + ": a REVERSED take " + *why + ": not written (not taught)");
    }
    if (!stretch && soffs + length > frames) {
        const std::int64_t vend_ = frames;  // no movie facts give the picture's own end here
        const std::int64_t big = std::max(vend_, frames);
        // The sound of a video that does not loop, or whose item ends no later than the sound when
        // measured by the written offset, simply ends with the file, without a line in the
        // account.
        if (movie_ && soffs < frames && (!loops() || soffs_nom_ + length <= big)) {
            spans = {Pass{pos, soffs, frames - soffs, std::nullopt}};
        } else if (movie_ && loops() && soffs < frames) {
            skip(where, cfmt("the video item runs %lld frame(s) past the video's own end (it loops in the project, and "
                             "REAPER plays the video's audio again from its start there): NOT written past it, the "
                             "audio's clip ends with the video's audio, %lld frames long, not %lld",
                             static_cast<long long>(soffs_nom_ + length - big), static_cast<long long>(frames - soffs),
                             static_cast<long long>(length)));
            spans = {Pass{pos, soffs, frames - soffs, std::nullopt}};
        } else if (loops()) {
            // Has to come before the next test, which takes a remainder by frames.
            if (frames <= 0) {
                skip(where, "a looped item whose file holds no frames: it plays nothing, and is not written", SILENT);
                silent_hit = true;
                if (offline_cur) offline_out[*offline_cur] = "its file holds no frames, so it plays nothing";
                return true;
            }
            // The offset inside the file plus the length, counted in whole files, comes close to
            // the number of clips: from frame 30 of 100, a length of 250 gives 2 here and makes
            // three passes.
            if ((soffs % frames + length) / frames >= MAX_PASSES)
                throw Omit(where + cfmt(": a looped item that passes %lld times through a file of %lld frames: not "
                                        "written (more clips than a session holds for one item)",
                                        static_cast<long long>((soffs % frames + length) / frames),
                                        static_cast<long long>(frames)));
            spans = item::loop_passes(pos, soffs, length, frames);
            notes.push_back(where + cfmt(": a looped item, %lld frames of a file of %lld from frame %lld: written as %zu "
                                         "clips, one a pass",
                                         static_cast<long long>(length), static_cast<long long>(frames),
                                         static_cast<long long>(soffs), spans.size()));
        } else if (soffs >= frames) {
            skip(where,
                 cfmt("it starts at frame %lld of a file of %lld and does not loop: it plays nothing, and is not written",
                      static_cast<long long>(soffs), static_cast<long long>(frames)),
                 SILENT);
            silent_hit = true;
            return true;
        } else {
            skip(where,
                 cfmt("it runs %lld frames past its file's end and does not loop (silence in the project): the clip ends "
                      "with the file, %lld frames long, not %lld",
                      static_cast<long long>(soffs + length - frames), static_cast<long long>(frames - soffs),
                      static_cast<long long>(length)),
                 DIFF);
            // A file of 1000 frames from frame 400 under an item of 900 samples gives a clip of
            // 600, and the 300 samples of silence are kept in past_ for the clip's record.
            spans = {Pass{pos, soffs, frames - soffs, std::nullopt}};
            rd.past_ = soffs + length - frames;
        }
    }
    // Files of more than two channels leave here with their finished passes, so the fade, gain and
    // file table stages below see mono and stereo files.
    if (ch > 2) {
        read_wide_item(tr, it, path, ch, frames, label, spans, where, muted);
        return true;
    }
    return false;
}

// ---- fades ----
bool Plan::item_fades(TrackRec& tr, ItemReading& rd) {
    const auto& where = rd.where;
    auto& lead_ = rd.lead_;
    const auto& srate = rd.srate;
    auto& fade_in = rd.fade_in;
    auto& fade_out = rd.fade_out;
    {
        const bool fade3 = item_on("SORVANT_FADE3");
        // Each key with the names its fields are read under.
        struct Key {
            const char* key;
            const char* word;
            const char* third;
            const char* shape;
            const char* curvature;
            std::optional<ItemFade>* into;
            ItemKey line;
        };
        const Key keys[] = {
            {"FADEIN", "fade in", "FADEIN third field", "FADEIN shape", "FADEIN curvature", &fade_in, ItemKey::fadein},
            {"FADEOUT", "fade out", "FADEOUT third field", "FADEOUT shape", "FADEOUT curvature", &fade_out, ItemKey::fadeout}};
        for (const Key& key : keys) {
            auto f = rd.keys.line(key.line);
            if (!f || f->empty()) continue;
            const std::string_view k = key.key;
            const char* word = key.word;
            // The third field, where it is above 0, replaces the second as the fade's length in
            // seconds.
            const double third = fade3 && f->size() > 2 ? num((*f)[2], key.third) : 0.0;
            const double secs = third > 1e-9 ? third : (f->size() > 1 ? num((*f)[1], k) : 0.0);
            std::optional<ItemFade> got;
            auto shape_curve = [&](ItemFade& fd) {
                fd.shape = reaper_shape(num((*f)[0], key.shape));
                fd.curve = f->size() > 5 ? num((*f)[5], key.curvature) : 0.0;
            };
            if (secs > 1e-9) {
                if (!fades) {
                    skip(where, cfmt("%s of %g s (the clip starts or ends hard: --no-fades)", word, secs));
                    // The continue leaves the fade empty, so the clip starts or ends without one.
                    continue;
                }
                // The cap keeps the conversion to a 64-bit integer within range for an absurd
                // length.
                const double len = std::min(round_half_even(secs * srate), 4.0e18);
                // A fade too short to reach one sample after rounding is dropped.
                if (len > 0) {
                    ItemFade fd;
                    fd.len = static_cast<std::int64_t>(len);
                    shape_curve(fd);
                    got = fd;
                }
            } else if (f->size() > 4 && std::trunc(num((*f)[4], k)) == 1.0 && fades) {
                // With no length in either field, a fifth value of 1 marks an automatic fade. It
                // is kept with length 0 and a flag, as this stage has no length to give it.
                ItemFade fd;
                fd.len = 0;
                fd.autofade = true;
                shape_curve(fd);
                got = fd;
            }
            *key.into = got;
        }
        // The fade starts at the item's start, but the clip starts lead_ samples later. With 100
        // samples of silence, a fade of 80 is over before the sound begins and is merely noted,
        // while one of 150 would reach into the sound and is reported as not written.
        if (lead_ != 0 && fade_in) {
            const std::string audio = rd.rev_ ? "the reversed audio" : "the file's audio";
            if (fade_in->autofade || fade_in->len > lead_)
                skip(where, "its fade in, which starts in the silence before " + audio +
                                " (not written: the clip starts hard)");
            else
                notes.push_back(where + ": its fade in lies wholly in the silence before " + audio +
                                ", so it changes nothing and is not written");
            fade_in.reset();
        }
    }
    return false;
}

// ---- gain, polarity, take envelopes and take plug-ins ----
bool Plan::item_gain(TrackRec& tr, ItemReading& rd) {
    Node& it = *rd.it;
    const auto& where = rd.where;
    auto& inv_ = rd.inv_;
    auto& off_ = rd.off_;
    auto& loopfile_ = rd.loopfile_;
    auto& tp = rd.tp = 0.0;
    auto& gain = rd.gain = 0.0;
    auto& iv = rd.iv = 1.0;
    auto& tv = rd.tv = 1.0;
    if (auto vp = rd.keys.values(ItemKey::volpan)) {
        iv = num((*vp)[0], "item volume");
        if (vp->size() > 2) tv = num((*vp)[2], "take volume");
        if (vp->size() > 1) tp = num((*vp)[1], "take pan");
        // The sign of the take volume is its polarity and not its loudness, so the gain uses the
        // size alone and the sign is handled further down.
        const double g = iv * std::fabs(tv);
        // Unity gain needs neither a value nor a line; the branch is empty so that the cases below
        // do not see it.
        if (std::fabs(g - 1.0) <= 1e-9) {
        } else if (g <= 0) {
            // A silent item has no decibel value, so gain stays 0 and the account says that the
            // clip will be heard.
            skip(where, "item volume " + db(iv) + ", take volume " + db(std::fabs(tv)) + " (silent: the clip plays at 0 dB)");
        } else {
            auto [exact, rounded] = item::clip_gain(g);
            gain = rounded;
            if (gain > 36.0 || gain < -144.0) {
                skip(where, cfmt("clip gain %+.2f dB: outside Pro Tools' -144 to +36 dB, written at the nearer end", exact),
                     DIFF);
                // The clamp comes after the report, so that the line can quote the exact gain that
                // did not fit.
                gain = std::clamp(gain, -144.0, 36.0);
            } else if (std::fabs(gain - exact) > 0.005) {
                // Differences up to 0.005 dB are passed over without a note.
                notes.push_back(where + cfmt(": gain %+.3f dB written as %+.1f dB (tenths of a dB)", exact, gain));
            }
        }
        if (tv < 0) {
            if (item_on("SORVANT_TAKEPOL") && srconv::reversible()) inv_ = true;
            else skip(where, "take phase invert");
        }
    }
    auto& cgenv_ = rd.cgenv_;
    auto& ara_ = rd.ara_;
    const bool has_take_line = rd.keys.holds(ItemKey::take);
    for (const NodePtr& kp : it.kids) {
        Node& k = *kp;
        const bool pts = k.holds("PT");
        // Automation items on a take's envelope, as on a track's.
        if (env_tag(k.tag))
            if (auto line = automation_items_line(k, where)) skip(where, "take " + std::move(*line));
        // The first active volume envelope with points becomes the candidate for clip gain.
        // Others, and those that are switched off, fall to the branch below and are reported.
        if (k.tag == "VOLENV"sv && pts && !cgenv_ && !has_take_line && item_on("SORVANT_TAKEENV") && active(k, where)) {
            const auto pt_lines = k.all("PT");
            // envelope_points reads two numbers from each line without asking, so shorter lines
            // must be caught here.
            if (std::any_of(pt_lines.begin(), pt_lines.end(), [](const Tokens& f) { return f.size() < 2; })) {
                skip(where, "take " + short_points_line(k.tag));
                continue;
            }
            cgenv_ = std::make_pair(fader_scaled(k, where), item::envelope_points(k, where));
        } else if ((ends_with(k.tag, "ENV") || ends_with(k.tag, "ENV2")) && pts) {
            skip(where, "take " + std::string(ENV_NOTE) + " " + k.tag + std::string(off_tail(k, where)));
        } else if (k.tag == "TAKEFX"sv) {
            auto [ref, reason] = ara_take(it, k, where);
            ara_ = ref;
            if (!ref)
                skip(where, std::string("take plug-ins") + (reason && !reason->empty() ? " (" + *reason + ")" : ""));
        }
    }
    // inv_ has to be settled before item_file_table, which puts it into the file's key and makes a
    // flipped copy for it. A missing file gives nothing to flip, and a loop copy is not made with
    // flipped polarity.
    if (inv_ && off_) {
        inv_ = false;
        skip(where, "take phase invert (NOT written: its file is missing, and the polarity-flipped copy is made from the "
                    "file; the clip plays the file unchanged)");
    } else if (inv_ && loopfile_) {
        inv_ = false;
        skip(where, "take phase invert (a looped item played at another rate: its polarity is not written)");
    }
    return false;
}

// ---- the file table ----
bool Plan::item_file_table(TrackRec& tr, ItemReading& rd) {
    const auto& where = rd.where;
    auto& rev_ = rd.rev_;
    auto& inv_ = rd.inv_;
    auto& path = rd.path;
    auto& off_ = rd.off_;
    auto& ch = rd.ch;
    auto& frames = rd.frames;
    auto& loopfile_ = rd.loopfile_;
    // Two names that differ only in letter case are one file where the volume folds case, and
    // two where it tells them apart.
    const std::string& path_key = clip_key_path(path);
    // The key is the path, then "|rev" and "|inv" where they apply, and for a loop copy "|loop|"
    // with its start and frame count. Different renderings of one file thus get records of their
    // own, while items that play it alike share one. The 8 reserved are the two short marks.
    auto& key = rd.key;
    key.reserve(path_key.size() + 8);
    key.append(path_key);
    if (rev_) key.append("|rev"sv);
    if (inv_) key.append("|inv"sv);
    // The key before a loop's file, for a missing file's record (the only one that reads it).
    if (off_) rd.plain_key = key;
    // One record a file: a file of another width under the key (another path of the same name
    // where case folds) leaves this item out, named, rather than the session's clip writers.
    if (const FileRec* had = files.find(key); had && had->channels != ch)
        throw Omit(where + cfmt(": its file %s plays %d channel(s), and the session would take it for %s, of %d: "
                                "both would be one file in the session's Audio Files; the first is written",
                                path.c_str(), ch, had->path.c_str(), had->channels));
    // filed_key is the key of the item before, known to be in the table, so a row of items on one
    // file needs no further search.
    if (key != filed_key && !files.find(key)) {
        const std::string base_name = leaf(path);
        const auto [stem0, ext] = stem_ext(base_name);
        // The rate before conversion, or nothing for a file that is already at the session's rate.
        const std::optional<int> own_rate = [&]() -> std::optional<int> {
            if (const std::int64_t* r = src_rate.find(path)) return static_cast<int>(*r);
            return std::nullopt;
        }();
        if (!audio_name(base_name)) throw Omit(where + ": the audio file's name does not end in .wav, .aif or .aiff");
        FileRec rec;
        rec.path = path;
        rec.channels = ch;
        rec.frames = frames;
        rec.src_rate = own_rate;
        if (rev_ || inv_) {
            // A reversed or flipped copy is a new file, so it takes a free stem of its own: "kick"
            // gives "kick_rev", "kick_inv" or "kick_rev_inv".
            rec.stem = item::free_stem(files, stem0 + (rev_ ? "_rev" : "") + (inv_ ? "_inv" : ""));
            rec.base = rec.stem + ext;
            rec.rev = rev_;
            rec.inv = inv_;
            // The name is copied because the record is moved into the table before the note quotes
            // it.
            const std::string base_copy = rec.base;
            files[key] = std::move(rec);
            const char* manner = rev_ && inv_ ? "REVERSED and with its POLARITY flipped"
                                 : rev_       ? "REVERSED"
                                              : "with its POLARITY flipped (take phase invert)";
            const char* copy = rev_ && inv_ ? "reversed, polarity-flipped"
                               : rev_       ? "reversed"
                                            : "polarity-flipped (as Pro Tools' AudioSuite Invert renders one)";
            notes.push_back(path + " is played " + manner + " by " + where + ": a " + copy + " copy of the file, " +
                            base_copy + ", is written beside the others and the item is a clip of it" +
                            (run->options.reference ? " (with --reference too: it is a new file)" : ""));
        } else {
            rec.stem = session_stem(stem0, base_name, path, where);
            // If the stem could be kept, so is the file's name as written; otherwise the new stem
            // gets the old extension.
            rec.base = rec.stem == stem0 ? base_name : rec.stem + ext;
            if (off_) {
                const auto* och = offline_ch.find(path);
                std::optional<std::tuple<int, int, std::int64_t, std::string>> twin;
                if (och && starts_with(och->second, "a file of the same name")) twin = offline_twin(path);
                rec.offline = true;
                // The length of a missing file starts at 0 and is raised by item_missing_widened
                // as its items are read.
                rec.frames = 0;
                rec.bits = twin ? std::get<1>(*twin) : 24;
                rec.twin_frames = twin ? std::get<2>(*twin) : 0;
            }
            files[key] = std::move(rec);
        }
    }
    if (key != filed_key) filed_key = key;
    if (loopfile_) {
        const std::string lkey =
            key + cfmt("|loop|%lld|%lld", static_cast<long long>(loopfile_->first), static_cast<long long>(loopfile_->second));
        if (!files.find(lkey)) {
            // The loop copy takes its stem and source rate from the file's own record, which the
            // block above has made sure is in the table.
            const FileRec& from = *files.find(key);
            FileRec rec;
            rec.path = path;
            rec.stem = item::loop_stem(files, key, from.stem);
            rec.channels = ch;
            rec.frames = loopfile_->second;
            rec.base = rec.stem + stem_ext(leaf(path)).second;
            rec.src_rate = from.src_rate;
            rec.loop = loopfile_;
            files[lkey] = std::move(rec);
        }
        // The clips point to the loop copy from here on.
        key = lkey;
    }
    return false;
}

// ---- Elastic Audio notes, Melodyne and the take volume envelope ----
bool Plan::item_elastic_notes(TrackRec& tr, ItemReading& rd) {
    const auto& where = rd.where;
    auto& rev_ = rd.rev_;
    auto& inv_ = rd.inv_;
    auto& path = rd.path;
    auto& off_ = rd.off_;
    auto& ch = rd.ch;
    auto& pr = rd.pr;
    auto& stretch = rd.stretch;
    auto& lead_ = rd.lead_;
    auto& spans = rd.spans;
    auto& inner = rd.inner;
    auto& gain = rd.gain;
    auto& iv = rd.iv;
    auto& tv = rd.tv;
    auto& cgenv_ = rd.cgenv_;
    auto& ara_ = rd.ara_;
    if (stretch) {
        // Set at this late stage, so an item that was refused on the way does not tie the track to
        // a plug-in.
        tr.elastic = stretch->plug;
        const bool vari = stretch->plug == "Varispeed";
        if (!stretch->markers.empty()) {
            skip(where,
                 cfmt("its %zu stretch markers: written as a warped clip of %zu places on an Elastic Audio track (plug-in "
                      "%s). Pro Tools stretches with its own plug-in: the places are the project's, the sound of the "
                      "stretch is Pro Tools'",
                      stretch->markers.size(), inner.size() + 2, stretch->plug.c_str()),
                 FAITHFUL);
        } else if (std::fabs(stretch->rate - 1.0) > 1e-09) {
            // The length is the inverse of the rate: rate 0.5 gives a clip stretched to 200% of
            // its length.
            skip(where,
                 "played at rate " + (*pr)[0] + (vari ? ", pitch not kept" : "") +
                     cfmt(": written as a clip stretched to %.4f%% of its length on an Elastic Audio track (plug-in %s). "
                          "Pro Tools stretches with its own plug-in: the place and length are the project's, the sound "
                          "of the stretch is Pro Tools'",
                          100.0 / stretch->rate, stretch->plug.c_str()),
                 vari ? DIFF : FAITHFUL);
        }
        if (std::fabs(stretch->pitch) > 1e-09) {
            auto [semi, cents] = item::split_pitch(stretch->pitch);
            // The shift is written in semitones and whole cents. Less than 0.0005 semitones off, a
            // twentieth of a cent, counts as exact; a larger rest is reported as a difference.
            const bool close = std::fabs(static_cast<double>(semi) + static_cast<double>(cents) / 100.0 - stretch->pitch) <
                               0.0005;
            skip(where,
                 cfmt("pitch shifted %+g semitones: written as the clip's pitch, %+lld semitones %+lld cents, on an "
                      "Elastic Audio track (plug-in %s). Pro Tools shifts with its own plug-in: the sound of the shift "
                      "is Pro Tools'%s",
                      stretch->pitch, semi, cents, stretch->plug.c_str(), close ? "" : " (to the nearest cent)"),
                 close ? FAITHFUL : DIFF);
        }
    }
    if (ara_) {
        std::optional<std::string> why;
        const std::int64_t* converted = src_rate.find(path);
        // The reasons are tried in turn and the first is reported. They have one rule in common:
        // the clip must play the file's own samples unchanged and in a single pass.
        if (ch > 2) why = cfmt("a %d-channel item", ch);
        else if (stretch)
            why = "a take played at another speed: Pro Tools keeps no Melodyne on a clip Elastic Audio stretches (it "
                  "renders the stretch first, measured)";
        else if (converted && *converted != 0)
            why = "a file converted to the session's rate: Melodyne's analysis belongs to the file's own samples";
        else if (rev_) why = "a reversed take";
        else if (inv_) why = "a take with its polarity flipped";
        else if (spans.size() != 1) why = "a looped item";
        else if (gain != 0.0) why = "an item with a clip gain";
        else if (off_) why = "an item whose audio file is missing: Melodyne's analysis belongs to the file's own samples";
        if (why) {
            skip(where, "take plug-ins (Melodyne, NOT written on " + *why +
                            ": measured on mono and stereo items played as they are, with no clip gain; the item is "
                            "written without its Melodyne edits)");
            // Cleared before the envelope is looked at, so that a Melodyne edit that is not
            // written does not keep the volume envelope from being written.
            ara_.reset();
        }
    }
    auto& cgen_ = rd.cgen_;
    if (cgenv_) {
        std::optional<std::string> why;
        if (stretch) why = "a take played at another speed";
        else if (rev_) why = "a reversed take";
        else if (spans.size() != 1) why = "a looped item";
        else if (ch > 2) why = cfmt("a %d-channel item", ch);
        else if (ara_) why = "an item with Melodyne";
        else if (item::curved(cgenv_->second)) why = "points of a curved shape";
        if (why) {
            skip(where, "take " + std::string(ENV_NOTE) + " VOLENV (NOT written on " + *why + ")");
        } else {
            const double factor = iv * std::fabs(tv);
            // The first pass's position less lead_ is the item's own start, so the envelope stays
            // in place where a silent start was cut off. The gain goes along in this record,
            // because item_clip_records leaves the clip's own gain unset where there is an
            // envelope.
            cgen_ = ClipGainEnv{cgenv_->first, cgenv_->second, factor > 0 ? factor : 0.0, spans[0].pos - lead_, gain};
        }
    }
    return false;
}

// ---- a missing file's record widened to what the item plays ----
bool Plan::item_missing_widened(TrackRec& tr, ItemReading& rd) {
    auto& off_ = rd.off_;
    auto& spans = rd.spans;
    auto& slen = rd.slen;
    const auto& plain_key = rd.plain_key;
    if (off_)
        if (FileRec* rec = files.find(plain_key))
            for (const Pass& p : spans) {
                // The file frames a pass needs are its own span, else the item's stretched length,
                // else its plain length. If one item plays frames 0 to 48000 and another 24000
                // frames from 96000, the missing file's record ends up with 120000 frames.
                const std::int64_t span = p.span ? *p.span : (slen && *slen != 0 ? *slen : p.len);
                rec->frames = std::max(rec->frames, sat_add(p.src, span));
            }
    return false;
}

// ---- one clip record a pass ----
bool Plan::item_clip_records(TrackRec& tr, ItemReading& rd) {
    const auto& label = rd.label;
    const auto& where = rd.where;
    auto& movie_ = rd.movie_;
    const auto& muted = rd.muted;
    auto& locked = rd.locked;
    const auto& icol_ = rd.icol_;
    auto& path = rd.path;
    auto& ch = rd.ch;
    auto& frames = rd.frames;
    auto& stretch = rd.stretch;
    auto& spans = rd.spans;
    auto& slen = rd.slen;
    auto& inner = rd.inner;
    auto& fade_in = rd.fade_in;
    auto& fade_out = rd.fade_out;
    auto& tp = rd.tp;
    auto& gain = rd.gain;
    auto& ara_ = rd.ara_;
    auto& key = rd.key;
    auto& cgen_ = rd.cgen_;
    std::string movie;
    // For the sound of a video, path is the decoded copy, and dec_src gives the movie it came
    // from.
    if (movie_)
        if (const std::string* m = dec_src.find(path)) movie = *m;
    for (std::size_t k = 0; k < spans.size(); ++k) {
        const Pass& p = spans[k];
        // A pass of a stretched loop brings its own span; the item's slen would be the frames of
        // all passes together.
        const std::optional<std::int64_t> span = p.span ? p.span : slen;
        // The last pass takes the reading's texts: nothing reads them after it.
        const bool last = k + 1 == spans.size();
        ItemRec& r = tr.items.emplace_back();
        if (last) r.asked = std::move(rd.label);
        else r.asked = label;
        r.pos = p.pos;
        r.len = p.len;
        r.src = p.src;
        if (last) r.file = std::move(key);
        else r.file = key;
        r.ara = ara_;
        if (movie.empty()) r.movie = std::nullopt;
        else if (last) r.movie = std::move(movie);
        else r.movie = movie;
        r.channels = ch;
        // True when the clip is the entire file with no gain, stretch, Melodyne or envelope on it.
        // A loop's full middle pass can meet this as well.
        r.whole = p.src == 0 && p.len == frames && gain == 0.0 && !stretch && !ara_ && !cgen_;
        r.tpan = tp;
        r.slen = span;
        r.pitch = stretch ? stretch->pitch : 0.0;
        // Plain clips have no warp map. For a stretched one, even without inner places, the map
        // holds the two ends.
        if (span && *span != 0) r.wmap = item::warp_map(p.src, inner, p.len, *span);
        if (last) r.inner = std::move(inner);
        else r.inner = inner;
        r.wpos = p.pos;
        if (spans.size() != 1) r.where = where + cfmt(", pass %zu of %zu", k + 1, spans.size());
        else r.where = std::move(rd.where);
        r.mute = muted;
        r.lock = locked;
        // With an envelope the gain is carried in cgen_, so setting it here too would record it
        // twice.
        if (!cgen_) r.gain = gain;
        r.cgenv = cgen_;
        r.color = icol_;
        // The item's fades belong to its outer ends: the first pass gets the fade in, the last one
        // the fade out and the cut-off length. The joins between passes stay hard.
        if (k == 0) r.fin = fade_in;
        if (k + 1 == spans.size()) {
            r.fout = fade_out;
            r.past = rd.past_;
        }
    }
    return false;
}

// Runs the stages in their fixed order and stops at the first that says the item is finished with.
// An Omit passes through to the caller, while an unreadable number is turned into one here.
void Plan::read_item(TrackRec& tr, Node& item_block) {
    ItemReading rd;
    // A number of the item that cannot be read leaves the item out, named, and not the project.
    try {
        if (item_entry(tr, item_block, rd)) return;
        if (item_sections(tr, rd)) return;
        if (item_lanes(tr, rd)) return;
        if (item_audio_file(tr, rd)) return;
        if (item_play_rate(tr, rd)) return;
        if (item_passes(tr, rd)) return;
        if (item_stretched_loops(tr, rd)) return;
        if (item_reversed(tr, rd)) return;
        if (item_fades(tr, rd)) return;
        if (item_gain(tr, rd)) return;
        if (item_file_table(tr, rd)) return;
        if (item_elastic_notes(tr, rd)) return;
        if (item_missing_widened(tr, rd)) return;
        // The last stage moves the label, the key, the place text and the inner places out of rd,
        // so what follows must not read them again.
        item_clip_records(tr, rd);
        // An item of several takes whose active take read plainly: its other takes read alike.
        if (rd.one_take && notes.size() + not_written.size() + left_out.size() == rd.said && !rd.off_ && !rd.dec_kind &&
            !rd.movie_ && !rd.rev_ && !rd.inv_ && !rd.stretch && rd.lead_ == 0 && rd.past_ == 0 &&
            rd.spans.size() == 1 && !rd.loopfile_ && !rd.ara_ && !rd.cgenv_ && (rd.ch == 1 || rd.ch == 2) &&
            std::fabs(rd.iv - 1.0) <= 1e-9 && last_file.facts && last_file.path == rd.path)
            plain_active = PlainActive{std::move(rd.pos_tok), last_file.raw, rd.frames};
    } catch (const BadNumber& e) {
        // The item's place text is empty if the number failed before item_entry had built it; the
        // track's name then has to do.
        const std::string where = rd.where.empty() ? tr.where + ", an item" : rd.where;
        const std::string_view why = e.what();
        // A message that already begins with the item's place is passed on as it is, so the place
        // is not said twice.
        throw Omit(why.starts_with(where) ? std::string(why) : where + ": " + std::string(why));
    }
}

namespace {

// The lines an other take is read by where it holds only its NAME, SOFFS and GUID lines and one
// WAVE source with a FILE: the first NAME and SOFFS lines (none where it has none) and the
// source's FILE line. Such a take reads as the active take does but for its name, offset and file.
struct PlainLines {
    Line name, soffs, file;
};

// Returns nullopt for a take that holds anything beyond the few lines it knows, and the caller
// then leaves that take to the full reading. Refusing on doubt costs time, while accepting a line
// unread would lose what it says.
std::optional<PlainLines> plain_lines(std::span<const SeqItem> take) {
    PlainLines p;
    const Node* src = nullptr;
    for (const SeqItem& e : take) {
        if (!e.line) {
            // An entry without a line is a child block. A second source, another kind of block or
            // a source that is not WAVE ends the short way.
            if (src || e.kid->tag != "SOURCE"sv || e.kid->args.empty() || e.kid->args[0] != "WAVE"sv) return std::nullopt;
            src = e.kid.get();
            continue;
        }
        if (e.line->empty()) return std::nullopt;
        const std::string_view key = (*e.line)[0];
        if (key == "NAME"sv) {
            // The first NAME and SOFFS lines count, as they do in ItemLines, so both readings
            // agree on a take that repeats one.
            if (!p.name) p.name = e.line;
        } else if (key == "SOFFS"sv) {
            if (!p.soffs) p.soffs = e.line;
        } else if (key != "GUID"sv) {
            return std::nullopt;
        }
    }
    if (!src) return std::nullopt;
    for (const Line& l : src->lines)
        if (!l->empty() && (*l)[0] == "FILE"sv) {
            p.file = l;
            break;
        }
    // These lines still hold their key in first place, so the value is token 1 and a line of fewer
    // than two tokens has none.
    if (!p.file || p.file->size() < 2 || (*p.file)[1].empty()) return std::nullopt;
    return p;
}

}  // namespace

// Makes another take's clip from the active take's finished record, changing its name, offset and
// place text. False means that nothing was added and the take has to be read in full. It must run
// while the active take's clip is still the last on tr and last_file still describes its file.
bool Plan::read_plain_take(TrackRec& lane, const TrackRec& tr, const TakePending& pend, std::size_t j) {
    const TakeParts& tp = take_parts;
    const std::size_t k = tp.other(j);
    // A take after the first reads the item's own lines, as the active one does where it is the
    // first or another such take.
    if (!plain_active || k == 0 || !last_file.facts || last_file.raw != plain_active->raw) return false;
    // If the active take is not the first, it must itself be plain, or its record could hold
    // values from lines the other take does not have.
    if (tp.act != 0 && !plain_lines(tp.of(tp.act))) return false;
    const std::optional<PlainLines> p = plain_lines(tp.of(k));
    // The texts of the two FILE lines are compared, so the same file written in two ways goes to
    // the full reading.
    if (!p || (*p->file)[1] != plain_active->raw) return false;
    // A reference into tr.items, read again after the new record is added to lane.items; lane and
    // tr must therefore be different records.
    const ItemRec& active = tr.items.back();
    const std::string_view label = p->name && p->name->size() > 1 ? (*p->name)[1] : std::string_view();
    const std::string_view soffs_tok = p->soffs && p->soffs->size() > 1 ? (*p->soffs)[1] : "0"sv;
    std::string own_shown;
    const std::string_view shown = pend.others[j].name == label ? pend.shown(j) : (own_shown = repr_text(label));
    const std::string& pos_tok = plain_active->pos_tok;
    std::string where = item_where(lane.where, shown, pos_tok);
    // An offset the whole reading reads otherwise: the lines said here are said again there.
    const std::size_t said = notes.size();
    std::int64_t soffs = 0;
    try {
        soffs = samples(soffs_tok, "source offset", where);
    } catch (const BadNumber&) {
        notes.resize(said);
        return false;
    }
    // Offsets before the file, or takes that run past its end, need the silence and loop rules of
    // the full reading. With a clip of 48000 and a file of 96000 frames, offsets from 0 to 48000
    // pass.
    if (soffs < 0 || soffs + active.len > plain_active->frames) {
        notes.resize(said);
        return false;
    }
    ItemRec& r = lane.items.emplace_back();
    r.asked = label;
    r.pos = active.pos;
    r.len = active.len;
    // Frames of the file and samples of the session are the same here, since last_file is kept
    // just for files at the session's rate.
    r.src = soffs;
    r.file = active.file;
    r.channels = active.channels;
    // Worked out anew, because the active take may start elsewhere in the file than this one.
    r.whole = soffs == 0 && active.len == plain_active->frames;
    r.wpos = active.pos;
    r.where = std::move(where);
    r.mute = active.mute;
    r.lock = active.lock;
    // The active take's gain is not copied, as it may come from that take's own volume.
    // plain_active asks for an item volume of 1, and a take with a volume line of its own is not
    // plain, so 0 dB is right for this one.
    r.gain = 0.0;
    r.color = active.color;
    // The fades come from the item's lines, which its takes share, and plain_active asks for a
    // single pass, so the active record holds both of them.
    r.fin = active.fin;
    r.fout = active.fout;
    return true;
}

}  // namespace sorvant
