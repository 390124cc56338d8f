/*
 * Turns a finished conversion plan and the project's block tree into the plain-text conversion
 * report, and writes a details file with the converter's own account. The tree gives the plug-in
 * chains; ledger() matches them against the sentences the plan recorded, giving each plug-in an
 * outcome and collecting in a `used` set the plan lines it accounts for. write_report() does that
 * early, because the toggle lines, the plug-in table and NEEDS A LOOK draw on those results.
 * Project text is made printable by shown() on its way out. Both files are written on other
 * threads and put in place by Details::finish(), the report first.
 */
#include "sorvant/report/report.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>

#include "common/exe_folder.hpp"
#include "common/parallel.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "sorvant/report/pattern.hpp"
#include "sorvant/report/report_text.hpp"
#include "sorvant/report/build.hpp"
#include "sorvant/report/report_wording.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/plugins/identity/ptcache.hpp"
#include "sorvant/project/sorvant_teach.hpp"

namespace report {

namespace fs = std::filesystem;
using common::cfmt;
using report_text::nof;
using report_text::wrap;
using sorvant::Plan;

namespace {

// Whether s begins with p: made inline, a head known where it is asked for is compared in a few loads.
inline bool starts(std::string_view s, std::string_view p) {
    // The size test has to come first: memcmp reads p.size() bytes of s, which a shorter s does
    // not have.
    return s.size() >= p.size() && std::memcmp(s.data(), p.data(), p.size()) == 0;
}
bool contains(std::string_view s, std::string_view p) { return s.find(p) != std::string_view::npos; }

// The text padded with blanks to width characters; a longer one is kept whole.
std::string pad(std::string s, std::size_t width) {
    // Width is counted in code points, not bytes, so accented names still line up in the tables:
    // "café" is 5 bytes but 4 code points, and gets 2 blanks for a width of 6.
    std::size_t n = common::code_point_count(s);
    if (n < width) s.append(width - n, ' ');
    return s;
}

// Only exactly 1 takes the singular, so zero reads as a plural, as in "0 items are".
const char* pl(long long n, const char* one, const char* many) { return n == 1 ? one : many; }

using common::join;

// `more` is taken by value so that its strings can be moved into L; a caller that passes a
// temporary, as those below do, pays for no copy of the text.
void append(std::vector<std::string>& L, std::vector<std::string> more) {
    for (auto& l : more) L.push_back(std::move(l));
}

// Clips are held in groups, so the total is the sum of the groups' item counts, not the number of
// groups.
long long clips_written(const sorvant::PlaylistClips& clips) {
    long long n = 0;
    for (const auto& g : clips.groups) n += static_cast<long long>(g.items.size());
    return n;
}

}  // namespace

// ---- Track forms ----

common::OrderedMap<int, TrackForm> track_forms(const Plan& plan, const sorvant::WrittenClipsPtr& written) {
    // The plan's lists are walked one kind after another, and each entry adds its word, clips and
    // notes to the form of its REAPER track number n. One project track may become several session
    // tracks, so a form holds a list of words rather than one, and write_report() later gets its
    // track totals by counting those words.
    const sorvant::WrittenClipsPtr w = sorvant::written_clips_of(plan, written);
    common::OrderedMap<int, TrackForm> forms;
    auto put = [&](int n, const std::string& word, long long clips = 0, long long notes = 0) {
        // Indexing makes the form at the first word for n; later words for the same n add to it. A
        // track number never put here has no form, which the track list shows as "none".
        TrackForm& f = forms[n];
        f.words.push_back(word);
        f.clips += clips;
        f.notes += notes;
        f.tracks += 1;
    };
    for (const auto& t : plan.tracks) {
        const TrackForm* have = forms.find(t.n);
        // The first audio track for a number is named by its width; a later one for the same
        // number finds "mono audio" or "stereo audio" already there and becomes a "layer". The
        // order of plan.tracks therefore decides which one is the main track.
        bool own = have && std::any_of(have->words.begin(), have->words.end(), [](const std::string& w) {
                       return w == "mono audio" || w == "stereo audio";
                   });
        std::string word = own || t.layerpart ? "layer" : t.width == 2 ? "stereo audio" : "mono audio";
        long long clips = clips_written(w->clips(plan, t));
        // Clips of the track's alternates count towards the same track, so the clip column covers
        // more than the main playlist.
        if (t.alts)
            for (const auto& a : *t.alts) clips += clips_written(w->clips(plan, t, a));
        put(t.n, word, clips);
    }
    // An aux with n equal to 0 is passed over: it gets no form, and so adds nothing to the totals
    // that write_report() makes from the forms.
    for (const auto& a : plan.auxes)
        if (a.n) put(a.n, a.keyaux ? "key aux" : "aux");
    for (const auto& m : plan.midi_tracks) {
        long long notes = 0;
        // Notes are counted by notes_inside() for each clip and kept apart from the clip count,
        // which stays 0 for these tracks.
        for (const auto& c : m.clips) notes += static_cast<long long>(sorvant::midi::notes_inside(c));
        put(m.n, m.inst ? "instrument" : "MIDI", 0, notes);
    }
    for (const auto& v : plan.vcas) put(v.n, "VCA master");
    if (plan.video) {
        // The numbers are collected and sorted first, so the order in which the forms are made
        // does not hang on how plan.video->tracks happens to be iterated.
        std::vector<int> pics;
        for (const auto& [n, t] : plan.video->tracks) pics.push_back(n);
        std::sort(pics.begin(), pics.end());
        for (int n : pics) put(n, "video");
    }
    // A wide track's clips are summed over its parts. Each of its returns adds a word of its own
    // with no clips, so a track of format "5.1" with 2 returns reads "5.1 audio + 2 x return aux"
    // and counts as 3 session tracks.
    for (const auto& w : plan.wides) {
        long long clips = 0;
        for (const auto& part : w.parts) clips += static_cast<long long>(part.places.size());
        put(w.n, (w.format.empty() ? cfmt("%d-channel", w.nch) : w.format) + " audio", clips);
        for (std::size_t k = 0; k < w.returns.size(); ++k) put(w.n, "return aux");
    }
    return forms;
}

// Repeated words are folded into one with a count, in order of first appearance: {"mono audio",
// "layer", "layer"} gives "mono audio + 2 layers". Only "layer" is made plural; any other repeated
// word takes the "2 x " form, since words such as "stereo audio" have no plain plural.
std::string form_words(const std::vector<std::string>& words) {
    std::vector<std::string> order;
    std::map<std::string, int> seen;
    // The map alone would sort the words; `order` keeps the sequence in which they were met,
    // taking each word when its count is still 0.
    for (const auto& w : words)
        if (seen[w]++ == 0) order.push_back(w);
    std::vector<std::string> parts;
    for (const auto& w : order) {
        int c = seen[w];
        if (c == 1) parts.push_back(w);
        else if (w == "layer") parts.push_back(cfmt("%d %ss", c, w.c_str()));
        else parts.push_back(cfmt("%d x %s", c, w.c_str()));
    }
    return join(parts, " + ");
}

// ---- Header facts ----

const std::vector<std::pair<std::string, std::string>>& AUDIO_EXT() {
    // Keys are lower case with their dot, because kind_of() lowers an extension before comparing
    // it. Several extensions may share one kind, so a project with .wav and .bwf files reports
    // just "WAV".
    static const std::vector<std::pair<std::string, std::string>> t = {
        {".wav", "WAV"},  {".w64", "WAV"},   {".bwf", "WAV"},  {".aif", "AIFF"}, {".aiff", "AIFF"},   {".aifc", "AIFF"},
        {".mp3", "MP3"},  {".flac", "FLAC"}, {".ogg", "OGG"},  {".opus", "Opus"}, {".wv", "WavPack"}, {".m4a", "M4A"}};
    return t;
}

// Each entry holds the text shown, the whole number of frames that timecode counts in a second,
// and whether it is drop frame. The count is nominal: 29.97 fps counts to 30. tc_string() takes
// the last two; a key that is not in the table leaves the report without a frame rate and without
// its start line.
const std::map<std::string, TcLabel>& TC_LABEL() {
    static const std::map<std::string, TcLabel> t = {
        {"23976", {"23.976 fps", 24, false}},
        {"24", {"24 fps", 24, false}},
        {"25", {"25 fps", 25, false}},
        {"2997", {"29.97 fps", 30, false}},
        {"2997drop", {"29.97 fps drop frame", 30, true}},
        {"30", {"30 fps", 30, false}},
        {"30drop", {"30 fps drop frame", 30, true}},
        {"47952", {"47.952 fps", 48, false}},
        {"48", {"48 fps", 48, false}},
        {"50", {"50 fps", 50, false}},
        {"5994", {"59.94 fps", 60, false}},
        {"5994drop", {"59.94 fps drop frame", 60, true}},
        {"60", {"60 fps", 60, false}},
        {"60drop", {"60 fps drop frame", 60, true}},
        {"100", {"100 fps", 100, false}},
        {"11988", {"119.88 fps", 120, false}},
        {"11988drop", {"119.88 fps drop frame", 120, true}},
        {"120", {"120 fps", 120, false}},
        {"120drop", {"120 fps drop frame", 120, true}},
    };
    return t;
}

// Shortens a version for reading. A number with exactly two dots loses a final ".0", and dots and
// dashes in the part after the first "-" become blanks: "1.2.0-beta.1" gives "1.2 beta 1".
// "1.2.10" keeps its last part, since it ends in "10" and not ".0", and "1.0" has one dot and
// stays whole.
std::string version_for_people(std::string_view text) {
    std::string t(common::strip_space(text));
    std::size_t dash = t.find('-');
    std::string number = t.substr(0, dash);
    std::string suffix = dash == std::string::npos ? "" : t.substr(dash + 1);
    if (std::count(number.begin(), number.end(), '.') == 2 && number.size() >= 2 &&
        number.compare(number.size() - 2, 2, ".0") == 0)
        number.resize(number.size() - 2);
    for (char& c : suffix)
        if (c == '.' || c == '-') c = ' ';
    // With no suffix the joined text ends in a blank, and with no number it begins with one; the
    // strip takes off either.
    return std::string(common::strip_space(number + " " + suffix));
}

// The order is the order of preference: the VERSION file next to the program, then the one in the
// folder above it. program_folder() is asked only where the executable's own folder is not known.
std::vector<std::string> version_candidates() {
    std::string here = common::exe_folder();
    if (here.empty()) here = sorvant::program_folder();
    return {(fs::path(here) / "VERSION").string(), (fs::path(here) / ".." / "VERSION").string()};
}

// The first candidate that can be read decides. One that cannot be opened or read is passed over,
// but one that is not UTF-8 ends the search with an empty version and, if asked for, the reason in
// `fault`. An empty file also ends it, with an empty version, which the report prints as
// "(unreleased)".
std::string public_version(const std::vector<std::string>& candidates, std::string* fault) {
    for (const auto& c : candidates) {
        std::ifstream in(c, std::ios::binary);
        if (!in) continue;
        std::ostringstream ss;
        ss << in.rdbuf();
        if (in.bad()) continue;
        std::string text = ss.str();
        // On some systems a folder opens as a stream and just yields no bytes; without this test a
        // folder named VERSION would count as an empty version and hide the next candidate.
        if (text.empty() && fs::is_directory(c)) continue;
        if (!common::is_valid_utf8(text)) {
            if (fault) *fault = c + " is not UTF-8 text";
            return {};
        }
        return version_for_people(text);
    }
    return {};
}

std::string public_version() { return public_version(version_candidates()); }

namespace {

// C++ division rounds toward zero, so -1 / 30 is 0. Rounding down gives -1 here and 29 from
// floormod(), which keeps frame and second fields in range for a time before zero.
long long floordiv(long long a, long long b) {
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
long long floormod(long long a, long long b) { return a - floordiv(a, b) * b; }

}  // namespace

// Turns a frame count into timecode text. Drop frame skips numbers, not frames, so the numbers
// skipped so far are added to n first and the rest is plain division. `nominal` must be above
// zero, as it is the divisor for the frame field.
std::string tc_string(long long frames, int nominal, bool drop) {
    long long n = frames;
    // At 30 frames, 2 numbers are skipped each minute except every tenth, so ten minutes hold
    // 18000 - 18 = 17982 frames; at 60 and 120 all of these scale by k = 2 and 4. Other rates are
    // counted straight even if `drop` is set.
    if (drop && nominal >= 30 && nominal % 30 == 0) {
        long long k = nominal / 30;
        long long blocks = floordiv(n, 17982 * k);
        long long rem = floormod(n, 17982 * k);
        n += 18 * k * blocks;
        // Within a ten-minute block the first minute is full and the others hold 1798 * k frames.
        // Frame 1800 at 30 gives (1800 - 2) / 1798 = 1, so n becomes 1802 and reads 00:01:00;02.
        // Frame 17982 is one whole block: n becomes 18000 and reads 00:10:00;00. Below 2 * k
        // nothing has been skipped yet, and the guard keeps the division from rounding down to -1.
        if (rem >= 2 * k) n += 2 * k * floordiv(rem - 2 * k, 1798 * k);
    }
    long long fr = floormod(n, nominal);
    long long t = floordiv(n, nominal);
    long long ss = floormod(t, 60);
    long long mm = floormod(floordiv(t, 60), 60);
    // Hours are not wrapped at 24, so a long timeline goes on counting, and a time before zero
    // shows a negative hour.
    long long hh = floordiv(t, 3600);
    const char* sep = drop ? ";" : ":";
    // Frame numbers reach three digits above 100 frames a second, so the field is widened there;
    // at 100 exactly the highest is 99 and two digits are enough.
    return nominal > 100 ? cfmt("%02lld:%02lld:%02lld%s%03lld", hh, mm, ss, sep, fr)
                         : cfmt("%02lld:%02lld:%02lld%s%02lld", hh, mm, ss, sep, fr);
}

namespace {

// The audio kind of a path by its extension; empty for none.
std::string kind_of(std::string_view path) {
    // Only the last path part is looked at, so a dot in a folder name is not taken for an
    // extension. The separator looked for is "/".
    std::size_t slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::size_t lead = last.find_first_not_of('.');
    // Leading dots belong to the name: in ".wav" the first other character is at 1 and the last
    // dot at 0, so the file has no extension and no kind. A name of dots alone has none either.
    if (lead == std::string_view::npos) return {};
    std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos || dot < lead) return {};
    std::string ext(last.substr(dot));
    std::string low = common::unicode_lower(ext);
    for (const auto& [e, k] : AUDIO_EXT())
        if (e == low) return k;
    // An extension outside the table is shown as its own upper-case letters, so ".caf" gives
    // "CAF"; only a to z are changed. A name that ends in a dot gives an empty kind, which the
    // callers drop.
    std::string up;
    for (char c : ext.substr(1)) up += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return up;
}

void visit_sources(const sorvant::Node& node, std::vector<std::string>& kinds) {
    // Depth first in file order, on a stack of its own: a project may nest blocks very deep.
    std::vector<const sorvant::Node*> stack;
    // A stack hands back the last block pushed first, so kids go on in reverse to come off in file
    // order. The same is done for each block's kids below.
    for (auto it = node.kids.rbegin(); it != node.kids.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
        const sorvant::Node* k = stack.back();
        stack.pop_back();
        if (k->tag == "SOURCE" &&
            !(!k->args.empty() && (k->args[0] == "MIDI" || k->args[0] == "MIDIPOOL" || k->args[0] == "VIDEO"))) {
            // first() gives the values after the line's own word, so index 0 is the path here,
            // while report_root() reads whole lines and finds the path at index 1. A source with
            // no FILE line, as a wrapper around another source may be, adds nothing itself, but
            // its kids are still walked.
            if (auto f = k->first("FILE"); f && !f->empty()) {
                std::string kind = kind_of((*f)[0]);
                if (!kind.empty() && std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
            }
        }
        for (auto it = k->kids.rbegin(); it != k->kids.rend(); ++it) stack.push_back(it->get());
    }
}

}  // namespace

// Gathers each kind once from all tracks and puts WAV first and the rest in alphabetical order, so
// the text does not depend on which track plays what: MP3, WAV and AIFF give "WAV, AIFF and MP3".
// The result is empty for a project without audio files, and write_report() then leaves the line
// out.
std::string audio_kinds(const sorvant::Node& root) {
    std::vector<std::string> kinds;
    for (const auto& t : root.children("TRACK")) visit_sources(*t, kinds);
    std::sort(kinds.begin(), kinds.end(), [](const std::string& a, const std::string& b) {
        if ((a == "WAV") != (b == "WAV")) return a == "WAV";
        return a < b;
    });
    if (kinds.empty()) return {};
    if (kinds.size() == 1) return kinds[0];
    std::vector<std::string> head(kinds.begin(), kinds.end() - 1);
    return join(head, ", ") + " and " + kinds.back();
}

// ---- Project plug-in chains ----

const std::vector<std::string>& FX_TAGS() {
    // The block tags that count as plug-ins. is_fx() picks blocks out of the chains with it and
    // plain_fx() uses it to tell a plug-in type from other text before a colon, so an added tag
    // changes both.
    static const std::vector<std::string> t = {"VST", "JS", "AU", "CLAP", "DX", "LV2"};
    return t;
}

namespace {

bool is_fx(const sorvant::Node& n) {
    const auto& t = FX_TAGS();
    return std::find(t.begin(), t.end(), n.tag) != t.end();
}
// The label is the block's first argument and falls back to the tag where there is none. ledger()
// looks for this same text in the plan's sentences, so it has to stay as the project gives it;
// plain_fx() makes the short name for display.
std::string label_of(const sorvant::Node& n) { return n.args.empty() ? n.tag : n.args[0]; }

}  // namespace

// Lists the plug-ins of each track in chain order, with one entry for every track, even one with
// no plug-ins. Tracks are numbered from 1 as they stand in the file, and the master comes last as
// number 0. write_report() relies on that last place when it leaves the master out of the track
// list.
Chains project_chains_of(const sorvant::NodePtr& root) {
    Chains c{root, {}};
    int n = 0;
    for (const auto& t : root->children("TRACK")) {
        ++n;
        auto nm = t->first("NAME");
        // A track with no name, or an empty one, is called by its number, such as "Track 3". The
        // name goes into `where` as well, and outcomes_for() compares that text with the plan's
        // lines exactly.
        std::string name = (!nm || nm->empty() || (*nm)[0].empty()) ? cfmt("Track %d", n) : (*nm)[0];
        ChainEntry e{n, sorvant::track_where(n, name), name, {}};
        for (const auto& k : t->kids) {
            if (k->tag == "FXCHAIN") {
                for (const auto& f : k->kids) {
                    // The second value is the kind, "track", "container" or "take", and it selects
                    // the branch ledger() takes. A container is entered one level deep, the same
                    // depth that plugins_of() keeps.
                    if (is_fx(*f)) e.fx.push_back({label_of(*f), "track"});
                    else if (f->tag == "CONTAINER")
                        for (const auto& in : f->kids)
                            if (is_fx(*in)) e.fx.push_back({label_of(*in), "container"});
                }
            } else if (k->tag == "ITEM") {
                // Take plug-ins join the same list as the track's own, so slot numbers run on
                // through both in the order of the track's blocks.
                for (const auto& tf : k->children("TAKEFX"))
                    for (const auto& f : tf->kids)
                        if (is_fx(*f)) e.fx.push_back({label_of(*f), "take"});
            }
        }
        c.chains.push_back(std::move(e));
    }
    // "master" is the place name that the plan's lines for the master carry, so it must stay as it
    // is for outcomes_for() to find them; "the master" is only a display name.
    ChainEntry master{0, "master", "the master", {}};
    for (const auto& k : root->kids)
        if (k->tag == "MASTERFXLIST")
            for (const auto& f : k->kids)
                if (is_fx(*f)) master.fx.push_back({label_of(*f), "track"});
    c.chains.push_back(std::move(master));
    return c;
}

namespace {

// A block with the head of `n` and none of its lines or blocks.
sorvant::NodePtr bare(const sorvant::Node& n) {
    auto b = std::make_shared<sorvant::Node>();
    b->tag = n.tag;
    b->args = n.args;
    return b;
}

// The block with only its plug-ins, each bare, and those of the containers among them.
sorvant::NodePtr plugins_of(const sorvant::Node& n) {
    // Plug-ins keep their head alone, which is all that label_of() and is_fx() read; their
    // settings, often the bulk of a project, are left behind. Containers are kept as blocks of
    // their own, so project_chains_of() can still tell what was inside one.
    auto b = bare(n);
    for (const auto& k : n.kids) {
        if (is_fx(*k)) {
            b->add_kid(bare(*k));
        } else if (k->tag == "CONTAINER") {
            auto c = bare(*k);
            for (const auto& in : k->kids)
                if (is_fx(*in)) c->add_kid(bare(*in));
            b->add_kid(std::move(c));
        }
    }
    return b;
}

}  // namespace

// Its lines are copies in its own store: lines of the project's tree would keep all of that
// tree's text in use.
sorvant::NodePtr report_root(const sorvant::Node& root) {
    // Builds a small tree that gives the report the same answers as the whole project: the sample
    // rate for project_rate(), names and plug-ins for project_chains_of(), and sources for
    // audio_kinds(). If one of those comes to read another line or block, it has to be kept here
    // as well, or a report made from the small tree will lack it.
    auto out = bare(root);
    for (const auto& l : root.lines)
        if (!l->empty() && (*l)[0] == "SAMPLERATE") {
            out->add_line(l->copy());
            break;
        }
    for (const auto& k : root.kids) {
        if (k->tag == "MASTERFXLIST") {
            out->add_kid(plugins_of(*k));
            continue;
        }
        if (k->tag != "TRACK") continue;
        // Every track is kept, even one with nothing of interest in it, because
        // project_chains_of() numbers tracks by counting them.
        auto t = bare(*k);
        for (const auto& l : k->lines)
            if (!l->empty() && (*l)[0] == "NAME") {
                t->add_line(l->copy());
                break;
            }
        for (const auto& c : k->kids) {
            if (c->tag == "FXCHAIN") {
                t->add_kid(plugins_of(*c));
            } else if (c->tag == "ITEM") {
                // An item is kept where it holds take plug-ins.
                sorvant::NodePtr item;
                // The item's block is made at its first TAKEFX, so an item without take plug-ins
                // leaves no trace, and one with several keeps them all under a single item.
                for (const auto& tf : c->kids) {
                    if (tf->tag != "TAKEFX") continue;
                    if (!item) item = bare(*c);
                    item->add_kid(plugins_of(*tf));
                }
                if (item) t->add_kid(std::move(item));
            }
        }
        // One audio source of each kind the track plays; a source of the file the one before it
        // named is of a kind already met.
        std::vector<std::string> kinds;
        // Holds a view into the project's own line, which is good only while `root` lives, as it
        // does throughout this call. It starts without a value, so the first path never counts as
        // a repeat.
        std::optional<std::string_view> last_file;
        // Sources may sit inside takes or inside other sources, so the whole track is walked, with
        // a stack instead of recursion. The order here is not file order, which does no harm:
        // audio_kinds() sorts what it finds.
        std::vector<const sorvant::Node*> stack{k.get()};
        while (!stack.empty()) {
            const sorvant::Node* n = stack.back();
            stack.pop_back();
            for (const auto& c : n->kids) {
                stack.push_back(c.get());
                if (c->tag != "SOURCE" ||
                    (!c->args.empty() && (c->args[0] == "MIDI" || c->args[0] == "MIDIPOOL" || c->args[0] == "VIDEO")))
                    continue;
                const auto file = std::find_if(c->lines.begin(), c->lines.end(),
                                               [](const sorvant::Line& l) { return !l->empty() && (*l)[0] == "FILE"; });
                // The line needs its word and a path, so at least two parts; anything shorter
                // would make index 1 read past its end.
                if (file == c->lines.end() || (*file)->size() < 2) continue;
                const std::string_view path = (**file)[1];
                if (path == last_file) continue;
                last_file = path;
                const std::string kind = kind_of(path);
                if (kind.empty() || std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) continue;
                kinds.push_back(kind);
                // The source is hung straight under the track rather than in its item.
                // visit_sources() searches the track at any depth, so it finds the source there
                // all the same.
                auto src = bare(*c);
                src->add_line((*file)->copy());
                t->add_kid(std::move(src));
            }
        }
        out->add_kid(std::move(t));
    }
    return out;
}

Chains project_chains(const std::string& src) {
    std::string text = common::read_file(src);
    // The UTF-8 byte order mark is 3 bytes and would otherwise stand in front of the project's
    // first tag when it is parsed.
    if (starts(text, "\xEF\xBB\xBF")) text.erase(0, 3);
    return project_chains_of(sorvant::parse_rpp(common::utf8_lenient(text)));
}

// ---- Plug-in outcomes and the ledger ----

std::string plain_fx(std::string_view label) {
    // Makes the short name from a chain label by taking off the type, then an output count, then
    // one last pair of parentheses: "VST3i: Foo (Maker) (8 out)" goes to "Foo (Maker) (8 out)",
    // "Foo (Maker)" and "Foo". The output count must go first, as it stands last and would use up
    // the one removal meant for the maker.
    static const pattern::Regex tagged{R"(^([A-Za-z0-9]+): (.*)$)"};
    static const pattern::Regex outs{R"( \(\d+ out\)$)"};
    static const pattern::Regex paren{R"( \([^()]*\)$)"};
    std::string name(label);
    if (auto m = tagged.fullmatch(label)) {
        std::string tag = m->str(1);
        while (!tag.empty() && tag.back() == 'i') tag.pop_back();
        // Trailing "i" letters are already off, so "VSTi" counts as "VST". "VST3" is named apart
        // because the tag list holds only the block tag "VST". Text before a colon that is no
        // known type stays, so "Room: Large" is kept whole.
        const auto& tags = FX_TAGS();
        if (tag == "VST3" || std::find(tags.begin(), tags.end(), tag) != tags.end()) name = m->str(2);
    }
    if (auto m = outs.search(name)) name.erase(m->start());
    std::string shorter = name;
    // This works on a copy, since a name that is nothing but a bracketed part would end up empty;
    // the longer form is returned then.
    if (auto m = paren.search(shorter)) shorter.erase(m->start());
    return shorter.empty() ? name : shorter;
}

// Collects the plan's sentences about plug-ins from two lists. Those from not_written carry their
// index, by which ledger() can mark them as used; those from notes carry none. outcomes_for() also
// tells the two apart by it: no index means an account of what was written.
std::vector<FxLine> fx_lines(const Plan& plan) {
    std::vector<FxLine> out;
    for (std::size_t i = 0; i < plan.not_written.size(); ++i) {
        const auto& [where, what] = plan.not_written[i];
        if (starts(what, "plug-in ")) out.push_back({where, what, i});
    }
    for (const auto& n : plan.notes) {
        // A note holds place and sentence in one string, split at the first ": ". Without one,
        // `what` is empty and the note is passed over.
        std::size_t k = n.find(": ");
        std::string where = n.substr(0, k);
        std::string what = k == std::string::npos ? "" : n.substr(k + 2);
        if (starts(what, "plug-in ")) out.push_back({where, what, std::nullopt});
    }
    return out;
}

// Reads the plan's sentences for one label at one place and sorts them into written, placeholder,
// dropped, unplaced and partly carried, in the order of the lines. Several instances of the same
// plug-in share a label, so the result is for all of them together and ledger() deals it out. The
// patterns follow the wording of those sentences: a change to one needs the same change to the
// other.
Outcomes outcomes_for(const std::vector<FxLine>& lines, std::string_view where, std::string_view label) {
    static const pattern::Regex kind_word{R"(^[A-Za-z0-9]+: )"};
    static const pattern::Regex written_as{R"(^(?: \(REAPER's [^)]*\))? is written as )"};
    static const pattern::Regex inserts{R"(^\d+ (.*?) insert\(s\)$)"};
    // Group 1 is a quoted name and group 2 an identity in parentheses, and a match has only one of
    // them. A capturing group added to REPR would move the second one's number.
    static const pattern::Regex placeholder{"named (" + std::string(report_wording::REPR) + R"()|identity \(([^)]*)\))"};
    static const pattern::Regex autom{R"(^: \d+ parameter envelope\(s\) written as automation)"};
    static const pattern::Regex points{R"(\((\d+) point\(s\))"};
    static const pattern::Regex not_written{R"(^(?: on the master)?: NOT written(?: as [^:]*)?: (.*)$)"};
    static const pattern::Regex nothing{R"(^(?: on the master)?: (nothing to write .*)$)"};
    static const pattern::Regex unplaced{R"(^: NOT kept as a placeholder: (.*)$)"};

    // A label without a "Word: " in front may be a JS plug-in, whose sentences say "JS: " before
    // the name, so both spellings are tried.
    std::vector<std::string> prefixes{"plug-in " + std::string(label)};
    if (!kind_word.match(label)) prefixes.push_back("plug-in JS: " + std::string(label));
    Outcomes g;
    for (const auto& ln : lines) {
        // Both prefixes can fit one line, and the longer is the right one. For the label "JS" and
        // the text "plug-in JS: JS is written as", the short prefix would leave ": JS is written
        // as", which would pass the test below and be misread.
        std::size_t longest = 0;
        bool any = false;
        for (const auto& p : prefixes)
            if (starts(ln.text, p)) any = true, longest = std::max(longest, p.size());
        if (!any || ln.where != where) continue;
        // What follows the label must be one of the ways a sentence goes on; otherwise the label
        // is only the start of a longer name. For "VST: Comp", the line "plug-in VST: Comp Pro:
        // NOT written" leaves " Pro: NOT written" and is skipped.
        std::string_view tail = std::string_view(ln.text).substr(longest);
        if (!(starts(tail, " is ") || starts(tail, ":") || starts(tail, ",") || starts(tail, " (REAPER's") ||
              starts(tail, " on the master")))
            continue;
        // Lines without an index come from the notes and tell how a plug-in got into the session;
        // those with one tell what did not.
        if (!ln.index) {
            if (written_as.match(tail)) {
                // 15 is the length of " is written as ", so `rest` begins at the name. The pattern
                // allows a remark in parentheses before those words, which is why they are
                // searched for and not assumed to be at the start.
                std::string_view rest = tail.substr(tail.find(" is written as ") + 15);
                // The name ends at the first separator outside its parentheses: "Trim (multi-mono, both
                // sides)" keeps its comma.
                std::size_t cut = rest.size();
                // Separators count only at depth 0, and the depth is held at 0 or above so that a
                // stray ")" does not hide the ones after it. With no separator the cut stays at
                // the end and the whole rest is the name.
                int depth = 0;
                for (std::size_t i = 0; i < rest.size() && cut == rest.size(); ++i) {
                    if (rest[i] == '(') ++depth;
                    else if (rest[i] == ')') depth = std::max(0, depth - 1);
                    else if (depth == 0)
                        for (std::string_view sep :
                             {" in Pro Tools", ", ", " on the master", ": ", "; ", " at ", " with "})
                            if (rest.substr(i, sep.size()) == sep) {
                                // Setting `cut` also ends the outer loop, whose condition asks
                                // that it still be the full length; the break leaves only the list
                                // of separators.
                                cut = i;
                                break;
                            }
                }
                std::string shown_name(rest.substr(0, cut));
                // A sentence for several inserts names them as "2 Trim insert(s)"; only "Trim" is
                // kept, so it can stand in the table like any other name.
                if (auto m = inserts.fullmatch(shown_name)) shown_name = m->str(1);
                if (starts(shown_name, "Avid's ")) shown_name.erase(0, 7);
                g.written.push_back({shown_name, contains(tail, "BYPASSED as in the project"),
                                     contains(tail, "made INACTIVE")});
            } else if (starts(tail, " is in the session as an INACTIVE")) {
                // Each such line adds one element, an empty one where no name is found, because
                // ledger() pairs place[e] with dropped[e] by position and a gap would shift all
                // that follow.
                auto m = placeholder.search(tail);
                if (!m) g.place.emplace_back();
                else if (m->has(1)) g.place.push_back(report_text::unrepr(m->group(1)));
                else g.place.push_back(m->str(2));
            } else if (starts(tail, " is PREDICTED")) {
                // Predictions are only counted. ledger() gives the mark to that many of the
                // written entries, counting from the first, and treats the count of opened forms
                // in the same way.
                ++g.pred;
                if (contains(tail, "This form was opened in Pro Tools")) ++g.pred_open;
            } else if (autom.match(tail)) {
                // A single sentence may list several envelopes, each with its own "(N point(s))",
                // so all of them are found and added: "(12 point(s))" and "(3 point(s))" give 15.
                for (const auto& m : points.find_all(tail)) g.autopts += std::atoll(m.str(1).c_str());
            }
        } else if (auto u = unplaced.match(tail)) {
            // A plug-in that got no placeholder has this line besides its own NOT written line.
            // The two are kept apart so that ledger() can put this reason in place of the first
            // one.
            g.unplaced.emplace_back(u->str(1), *ln.index);
        } else {
            // Two wordings mean that nothing of the plug-in was written. Any other indexed line
            // tells of a part not carried: the plug-in is not dropped for it, and since ledger()
            // does not mark such a line as used, it is still listed under NEEDS A LOOK.
            auto m = not_written.match(tail);
            if (!m) m = nothing.match(tail);
            if (m) g.dropped.emplace_back(m->str(1), *ln.index);
            else g.parts.push_back(ln.text);
        }
    }
    return g;
}

// Gives each plug-in of each chain one entry, in slot order, and puts into `used` the indexes of
// the not_written lines those entries speak for. write_report() leaves those lines out of its
// other lists, so a line wrongly added here would vanish from them, and one missed would be told
// twice. A chain without plug-ins gets no row.
std::vector<LedgerRow> ledger(const Plan& plan, const std::vector<ChainEntry>& chains, std::set<std::size_t>& used) {
    static const std::string CONTAINER = "it is inside an FX container, which the converter does not read";
    static const std::string TAKE = "the converter does not write a plug-in on an item's take";
    static const std::string NOT_MADE = "its track is not made (see TRACKS NOT MADE)";
    static const std::string UNSAID = "the converter's account does not mention this plug-in";

    // Read once for the whole plan, since outcomes_for() goes through these lines for every label
    // of every chain.
    const std::vector<FxLine> lines = fx_lines(plan);
    // The lines not written by their track, read once a chain with plug-ins asks for them.
    std::optional<std::map<std::optional<report_text::TrackKey>, std::vector<std::pair<std::size_t, std::string>>>> nw_where;
    // The key is the track read from the line's place, so a line about an item of a track is found
    // under that track too. Indexes are kept beside the text because the callers have to mark
    // lines as used.
    auto by_track = [&]() -> const auto& {
        if (!nw_where) {
            nw_where.emplace();
            for (std::size_t i = 0; i < plan.not_written.size(); ++i) {
                const auto& [where, what] = plan.not_written[i];
                (*nw_where)[report_text::split_where(where).first].emplace_back(i, what);
            }
        }
        return *nw_where;
    };
    std::set<int> not_made;
    for (const auto& m : plan.not_made) not_made.insert(m.n);

    std::vector<LedgerRow> rows;
    for (const auto& ce : chains) {
        if (ce.fx.empty()) continue;
        // Positions are grouped by label and kind, since the sentences cannot tell two equal
        // plug-ins of a chain apart. A chain of EQ, Comp, EQ gives EQ at 0 and 2 and Comp at 1. A
        // vector keeps the groups in chain order.
        std::vector<std::pair<std::pair<std::string, std::string>, std::vector<std::size_t>>> by;
        for (std::size_t p = 0; p < ce.fx.size(); ++p) {
            std::pair<std::string, std::string> key{ce.fx[p].label, ce.fx[p].kind};
            auto it = std::find_if(by.begin(), by.end(), [&](const auto& g) { return g.first == key; });
            if (it == by.end()) by.push_back({key, {p}});
            else it->second.push_back(p);
        }
        std::vector<Entry> res(ce.fx.size());
        // An empty list for `here` to refer to where the track has no lines; it is static so that
        // it outlives the reference.
        static const std::vector<std::pair<std::size_t, std::string>> none;
        const auto& lines_of = by_track();
        auto found = lines_of.find(report_text::split_where(ce.where).first);
        const auto& here = found == lines_of.end() ? none : found->second;
        for (const auto& [key, positions] : by) {
            const auto& [label, kind] = key;
            if (kind == "container") {
                // The plan says one thing about a container, not about each plug-in in it, so the
                // line is marked as used for all of them and every position gets the same reason.
                for (const auto& [i, s] : here)
                    if (starts(s, "an FX container (")) used.insert(i);
                for (std::size_t p : positions) {
                    res[p].mark = "dropped";
                    res[p].why = CONTAINER;
                }
            } else if (kind == "take") {
                // Sentences about takes do not name the plug-in, so they are matched by order
                // alone. With no such sentence for the track, the take plug-in is taken as carried
                // by the clip's Melodyne data and marked "settings".
                std::vector<std::pair<std::size_t, std::string>> takes;
                for (const auto& l : here)
                    if (starts(l.second, "take plug-ins") || starts(l.second, "Melodyne")) takes.push_back(l);
                for (std::size_t j = 0; j < positions.size(); ++j) {
                    Entry& e = res[positions[j]];
                    if (takes.empty()) {
                        e.mark = "settings";
                        e.shown = "the clip's own Melodyne data";
                        e.take = true;
                    } else {
                        const auto& [i, s] = takes[std::min(j, takes.size() - 1)];
                        used.insert(i);
                        e.mark = "dropped";
                        e.why = s == "take plug-ins" ? TAKE : report_wording::formal(s);
                    }
                }
            } else {
                Outcomes g = outcomes_for(lines, ce.where, label);
                std::vector<Entry> queue;
                // The queue holds the written ones first and the dropped ones after, each in the
                // order of their sentences, and is then dealt to the positions in chain order.
                // With 2 written and 1 dropped among three equal plug-ins, the third slot shows as
                // dropped.
                for (std::size_t e = 0; e < g.written.size(); ++e) {
                    Entry x;
                    x.mark = static_cast<int>(e) < g.pred ? "predict" : "settings";
                    x.shown = g.written[e].shown;
                    x.bypass = g.written[e].bypassed;
                    x.inactive = g.written[e].inactive;
                    x.opened = static_cast<int>(e) < g.pred_open;
                    queue.push_back(std::move(x));
                }
                // The first g.place.size() dropped lines are those that have a placeholder: they
                // become "inactive" and take its name, but keep the reason why the plug-in itself
                // was not written.
                for (std::size_t e = 0; e < g.dropped.size(); ++e) {
                    Entry x;
                    x.mark = e < g.place.size() ? "inactive" : "dropped";
                    x.why = g.dropped[e].first;
                    x.nw = g.dropped[e].second;
                    if (e < g.place.size()) x.shown = g.place[e];
                    // Placeholders go in in chain order: the last ones dropped are those that found no room.
                    else if (const std::size_t late = g.dropped.size() - e; late <= g.unplaced.size()) {
                        // `late` counts from the end. With 3 dropped, 1 placeholder and 1
                        // unplaced, entry 0 is inactive, entry 1 has late = 2 and keeps its own
                        // reason, and entry 2 has late = 1 and takes unplaced[0]. Its index is
                        // marked here, since x.nw already holds the index of the dropped line.
                        const auto& [why, at] = g.unplaced[g.unplaced.size() - late];
                        x.why = why;
                        used.insert(at);
                    }
                    queue.push_back(std::move(x));
                }
                for (std::size_t j = 0; j < positions.size(); ++j) {
                    Entry& e = res[positions[j]];
                    // A position past the end of the queue has no sentence of its own. If the
                    // track was not made, that is the reason; otherwise the mark is "unknown",
                    // which the report shows as dropped, so that no plug-in goes unmentioned.
                    if (queue.size() > j) {
                        e = queue[j];
                    } else if (not_made.count(ce.n)) {
                        e.mark = "dropped";
                        e.why = NOT_MADE;
                    } else {
                        e.mark = "unknown";
                        e.why = UNSAID;
                    }
                    // Marked only when an entry is dealt to a position: a dropped line left over
                    // in the queue stays out of `used` and still shows under NEEDS A LOOK.
                    if (e.nw) used.insert(*e.nw);
                    // The automation points and partial losses are totals for the label, so only
                    // its first instance carries them; on each one they would be counted again.
                    // This must follow the assignment from the queue, which overwrites the entry.
                    if (j == 0) {
                        e.autopts = g.autopts;
                        e.parts = static_cast<int>(g.parts.size());
                    }
                }
            }
        }
        LedgerRow row{ce.n, ce.name, {}};
        for (std::size_t p = 0; p < ce.fx.size(); ++p) {
            // Slot, label, name and kind are filled in at the end, for every branch alike. Slots
            // count from 1 over the whole chain, container and take plug-ins included.
            Entry e = res[p];
            e.slot = static_cast<int>(p) + 1;
            e.label = ce.fx[p].label;
            e.name = plain_fx(e.label);
            e.kind = ce.fx[p].kind;
            row.entries.push_back(std::move(e));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- Customer toggle lines ----

namespace {

// find() gives a null pointer for a toggle that was never set, and that counts as off.
bool opt_on(const sorvant::Options& options, const char* flag) {
    const bool* v = options.toggles.find(flag);
    return v && *v;
}

// A key that is not in the table is shown as it stands, so a new color scheme still gets a line.
std::string scheme_shown(const std::string& key) {
    static const std::map<std::string, std::string> names = {
        {"none", "None"},
        {"midi-channels", "Tracks and MIDI Channels"},
        {"midi-devices", "Tracks and MIDI Devices"},
        {"groups", "Groups"},
        {"track-type", "Track Type"},
        {"track-color", "Track Color"},
        {"marker-locations", "Marker Locations"},
        {"clip-list", "Clip List Color"},
    };
    auto it = names.find(key);
    return it == names.end() ? key : it->second;
}

std::string q(std::string_view label) { return "\"" + std::string(label) + "\""; }

}  // namespace

// Makes one paragraph for each option that departs from the default, and says for each what it did
// in this project or that it had nothing to act on. The paragraphs come unwrapped, and
// write_report() folds them. `led` is needed only for counting plug-ins without an insert.
std::vector<std::string> toggle_lines(const Plan& plan, const std::vector<LedgerRow>& led) {
    // The plan's sentences, as views: counted only for a toggle that is on.
    std::vector<std::string_view> whats;
    // The views point into the plan's strings and live no longer than this call, during which the
    // plan is not changed.
    whats.reserve(plan.not_written.size() + plan.left_out.size() + plan.notes.size());
    for (const auto& [w, what] : plan.not_written) whats.push_back(what);
    for (const auto& t : plan.left_out) whats.push_back(t);
    for (const auto& t : plan.notes) whats.push_back(t);
    // Counts sentences, not hits: one that holds two of the keys adds 1. Several toggles are
    // counted by their own quoted label, which the plan's sentences repeat, so a label reworded in
    // only one place would bring its count to 0 and print the "nothing to do" text.
    auto count = [&](std::initializer_list<std::string_view> keys) {
        long long n = 0;
        for (const auto& w : whats)
            if (std::any_of(keys.begin(), keys.end(), [&](std::string_view k) { return contains(w, k); })) ++n;
        return n;
    };
    std::vector<std::string> P;
    auto para = [&](const char* label, const char* state, std::string rest) {
        P.push_back(q(label) + state + rest);
    };
    if (opt_on(plan.run->options, "--drop-alt-takes")) {
        long long n = count({q("Drop alternate takes")});
        para("Drop alternate takes", " is on: ",
             std::string("only what plays is written. ") +
                 (n ? "NEEDS A LOOK names each take, lane and muted item left out"
                    : "This project has no take, lane or muted item that does not play"));
    }
    if (opt_on(plan.run->options, "--no-stretch")) {
        long long n = count({q("Ignore play rate and stretch markers")});
        para("Ignore play rate and stretch markers", " is on: ",
             n ? cfmt("%s that REAPER plays at another rate or pitch, or under stretch markers, %s written at the audio "
                      "file's own speed and pitch, %s under NEEDS A LOOK",
                      nof(n, "item").c_str(), pl(n, "is", "are"), pl(n, "named", "each named"))
               : "no item in this project plays at another rate or pitch, or under stretch markers");
    }
    if (opt_on(plan.run->options, "--offline-bypassed-fx")) {
        // This number comes from the plan itself and not from its sentences, as does the one for
        // frozen tracks.
        const long long n = plan.nbyp_inactive;
        para("Bypassed plug-ins are", " is set to Inactive: ",
             n ? cfmt("%s bypassed in the project %s inserted inactive", nof(n, "plug-in").c_str(), pl(n, "is", "are"))
               : "no plug-in in this project is bypassed");
    }
    if (opt_on(plan.run->options, "--skip-bypassed-fx")) {
        long long n = count({q("Bypassed plug-ins are") + " is set to Left out"});
        para("Bypassed plug-ins are", " is set to Left out: ",
             n ? cfmt("%s bypassed or offline in the project %s left out, %s under NEEDS A LOOK",
                      nof(n, "plug-in").c_str(), pl(n, "is", "are"), pl(n, "named", "each named"))
               : "no plug-in in this project is bypassed or offline");
    }
    if (opt_on(plan.run->options, "--no-video-audio")) {
        long long n = count({q("Leave out the video's audio")});
        para("Leave out the video's audio", " is on: ",
             n ? "the audio of " + nof(n, "video file") + " is not in the session"
               : "no video in this project has audio to leave out");
    }
    if (opt_on(plan.run->options, "--keep-frozen")) {
        long long n = static_cast<long long>(plan.frozen_kept.size());
        para("Keep frozen tracks as rendered", " is on: ",
             n ? cfmt("%s frozen in REAPER %s written as REAPER's freeze render. The plug-ins inside the freeze are not "
                      "in the session; their sound is in the render",
                      nof(n, "track").c_str(), pl(n, "is", "are"))
               : "no track in this project is frozen");
    }
    if (opt_on(plan.run->options, "--plain-fades")) {
        // Three wordings stand for a curve without an exact Pro Tools shape; any one of them makes
        // the sentence count.
        long long n = count({"Pro Tools does not hold", "is not a curve Pro Tools holds", "a curve that was not measured"});
        para("Use Pro Tools fades only", " is on: ",
             std::string("every fade is a Pro Tools fade. ") +
                 (n ? cfmt("%s whose REAPER curve Pro Tools does not hold %s written in the nearest Pro Tools shape, %s "
                           "under NEEDS A LOOK",
                           nof(n, "fade").c_str(), pl(n, "is", "are"), pl(n, "named", "each named"))
                    : "Every fade in this project has a Pro Tools shape"));
    }
    if (opt_on(plan.run->options, "--plain-master")) {
        // Counted by hand because the place matters too: only lines of the master are meant, and
        // count() sees the sentences without their place.
        long long n = 0;
        for (const auto& [w, what] : plan.not_written)
            if (w == "master" && contains(what, "would be driven at another level")) ++n;
        para("Write the master fader as a Pro Tools Master Fader", " is on: ",
             std::string("the master fader keeps the project's level. ") +
                 (n ? cfmt("Pro Tools runs master plug-ins after its fader and REAPER before, so %s on the master that "
                           "%s on that level %s not written with %s settings",
                           nof(n, "plug-in").c_str(), pl(n, "depends", "depend"), pl(n, "is", "are"),
                           pl(n, "its", "their"))
                    : "No plug-in on this project's master depends on that level"));
    }
    if (opt_on(plan.run->options, "--no-stand-ins")) {
        long long n = count({q("Replace REAPER's stock plug-ins with Avid's") + " is off"});
        para("Replace REAPER's stock plug-ins with Avid's", " is off: ",
             n ? cfmt("%s of REAPER's own %s not replaced with Avid's; EVERY PLUG-IN below gives what happened to each",
                      nof(n, "plug-in").c_str(), pl(n, "is", "are"))
               : "this project has no REAPER stock plug-in that Avid's would replace");
    }
    if (opt_on(plan.run->options, "--no-placeholders")) {
        long long n = 0;
        // "unknown" is counted with "dropped", as in the plug-in table, so the two numbers in the
        // report agree.
        for (const auto& row : led)
            for (const auto& e : row.entries) n += e.mark == "dropped" || e.mark == "unknown";
        para("Leave out plug-ins that do not transfer", " is on: ",
             n ? cfmt("%s not written %s no inactive insert in the chain", nof(n, "plug-in").c_str(),
                      pl(n, "leaves", "leave"))
               : "every plug-in in this project was written");
    }
    if (opt_on(plan.run->options, "--skip-hidden-tracks")) {
        // G holds the hidden tracks left out and K those kept because a written track needs them.
        // The label opens exactly one paragraph: the first of the three cases below that applies.
        // The lines about kept tracks follow without it.
        const auto& G = plan.hidden_out;
        const auto& K = plan.hidden_kept;
        const std::string label = q("Leave out hidden tracks") + " is on: ";
        if (G.empty() && K.empty())
            P.push_back(label + "no track in this project is hidden in both the track panel and the mixer");
        if (!K.empty() && G.empty())
            P.push_back(label + "every track hidden in this project is needed by a written track, so none is left out");
        if (!G.empty()) {
            std::vector<std::string> names;
            for (const auto& [n, name] : G) names.push_back(q(shown(name)));
            long long g = static_cast<long long>(G.size());
            P.push_back(label + cfmt("%s hidden in REAPER %s not in the session, with %s items and plug-ins: ",
                                     nof(g, "track").c_str(), pl(g, "is", "are"), pl(g, "its", "their")) +
                        join(names, ", "));
        }
        if (!K.empty()) {
            // A track written as an aux track keeps no hidden state: those are named apart.
            static const pattern::Regex lead{"^it (is )?"};
            // The reason is put in parentheses after the name, so its opening "it " or "it is " is
            // cut: "it is the key of track 4" becomes "the key of track 4". Tracks in hidden_shown
            // go to the second list, since they are visible in the session.
            std::vector<std::string> hidden, shown_aux;
            for (const auto& [n, name, why] : K)
                (plan.hidden_shown.count(n) ? shown_aux : hidden).push_back(q(shown(name)) + " (" + lead.replace(why, "") + ")");
            if (!hidden.empty()) {
                long long k = static_cast<long long>(hidden.size());
                P.push_back(cfmt("%s hidden in REAPER %s kept, and written hidden, because a written track needs %s: ",
                                 nof(k, "track").c_str(), pl(k, "is", "are"), pl(k, "that track", "each of them")) +
                            join(hidden, "; "));
            }
            if (!shown_aux.empty()) {
                long long k = static_cast<long long>(shown_aux.size());
                P.push_back(cfmt("%s hidden in REAPER %s kept, and written SHOWN as %s (this tool sets the hidden state "
                                 "of audio tracks only), because a written track needs %s: ",
                                 nof(k, "track").c_str(), pl(k, "is", "are"), pl(k, "an aux track", "aux tracks"),
                                 pl(k, "that track", "each of them")) +
                            join(shown_aux, "; "));
            }
        }
    }
    if (plan.run->options.track_colors != "reaper" && !plan.run->options.track_colors.empty())
        P.push_back(q("Track colors") + " is set to " + scheme_shown(plan.run->options.track_colors) +
                    ": Pro Tools colors the tracks by that Color Coding scheme, and the project's track colors are not "
                    "written");
    if (plan.run->options.clip_colors != "reaper" && !plan.run->options.clip_colors.empty())
        P.push_back(q("Clip colors") + " is set to " + scheme_shown(plan.run->options.clip_colors) +
                    ": Pro Tools colors the clips by that Color Coding scheme, and the project's item colors are not "
                    "written");
    return P;
}

// ---- The report ----

void append_shown(std::string& out, std::string_view text) {
    // Appends text so that it stays on one line and shows no control characters. A tab becomes a
    // backslash and "t", U+0085 becomes "\x85", and other valid characters keep their bytes.
    // Backslashes are not doubled, so text that has been through here once comes out the same a
    // second time; write_report() counts on that.
    std::size_t i = 0;
    while (i < text.size()) {
        // A run of printable ASCII goes over whole.
        std::size_t at = i;
        i = common::printable_ascii_end(text, i);
        if (i > at) {
            out.append(text.substr(at, i - at));
            continue;
        }
        // next_code_point() moves i past the character, which is what keeps the loop going, while
        // `at` still marks its first byte for the plain copy at the end. A negative value stands
        // for a byte that does not decode.
        long cp = common::next_code_point(text, i);
        if (cp == '\n') out += "\\n";
        else if (cp == '\r') out += "\\r";
        else if (cp == '\t') out += "\\t";
        else if (cp >= 0 && (cp < 0x20 || (cp >= 0x7f && cp < 0xa0))) out += cfmt("\\x%02lx", cp);
        else if (cp == 0x2028 || cp == 0x2029) out += cfmt("\\u%04lx", cp);
        else if (cp < 0) out += "\xEF\xBF\xBD";  // a byte that is not UTF-8: the replacement character
        else out.append(text.substr(at, i - at));
    }
}

// The reserve covers the usual case, where nothing is replaced and the result is as long as the
// input.
std::string shown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_shown(out, text);
    return out;
}

// Works out once per run what is wrong with the data files beside the program and keeps the lines
// in `run`; later calls return the same list. The reference is into the run, so it is good only as
// long as the run is.
const std::vector<std::string>& shipped_data_lines(sorvant::Run& run) {
    if (!run.data_lines) {
        std::vector<std::string> l = report_text::prepare_tables();
        std::string fault;
        // Called only for its fault; the version itself is read again where it is printed.
        public_version(version_candidates(), &fault);
        if (!fault.empty()) l.push_back("VERSION file not used, the report shows the version as unreleased: " + fault);
        // Remembers the place after the table and VERSION lines and before the teacher line, so
        // that data_file_lines() can put the plug-in table's line between them. It has to be taken
        // before the teacher line is added.
        run.data_table_at = l.size();
        if (auto why = sorvant::teachers_unusable(run))
            l.push_back("teacher library not used, no plug-in is written from a teacher: " + *why);
        run.data_lines = std::move(l);
    }
    return *run.data_lines;
}

// Works on a copy, so the kept list does not gain the plug-in table's line again at every call.
// With 2 lines before the mark, the new one goes in at index 2 and a teacher line moves to 3.
std::vector<std::string> data_file_lines(sorvant::Run& run) {
    std::vector<std::string> l = shipped_data_lines(run);
    if (const auto& why = run.plugin_list.table_fault())
        l.insert(l.begin() + static_cast<std::ptrdiff_t>(run.data_table_at),
                 "plug-in type table not used, plug-ins are looked up in this computer's Pro Tools list alone: " + *why);
    return l;
}

namespace {

// The session's rate against the project's, and the files the session plays converted to it. The
// rate is the project's audio files' only where every item plays a file at it.
std::vector<std::string> rate_lines(const Plan& plan, std::int64_t prate) {
    // Gives no line at all where the session and the project are at the same rate.
    std::vector<std::string> out;
    const auto rate = static_cast<long long>(plan.rate);
    const sorvant::RateCounts counts = sorvant::rate_counts(plan);
    if (plan.rate != prate) {
        long long items = counts.own;
        for (const auto& [r, c] : counts.by_rate) items += c;
        // The range is tested before the cast, because a 64-bit rate could otherwise wrap onto a
        // real one: 4295011396 cut to 32 bits is 44100.
        const bool kept = prate >= INT32_MIN && prate <= INT32_MAX && sorvant::TEMPLATES.count(static_cast<int>(prate));
        // Three reasons, tried in order: no item plays a file at another rate; the project's rate
        // has no empty session; or the rate most fitting to the items was taken, told in numbers.
        // With 8 items at the session's rate and 2 at others it says "8 of the project's 10 audio
        // items".
        const std::string why = counts.by_rate.empty() ? std::string("the sample rate of the project's audio files")
                                : !kept ? std::string("the nearest rate an empty session is kept for")
                                        : cfmt("the rate of the files that %lld of the project's %lld audio items play",
                                               counts.own, items);
        out.push_back(cfmt("The session is at %lld Hz, ", rate) + why +
                      cfmt("; the project is at %lld Hz", static_cast<long long>(prate)));
    }
    return out;
}

// The project's audio files the session plays as copies the converter made of them, each kind one
// line, and how many files they are.
struct Copies {
    std::vector<std::string> lines;
    std::size_t files = 0;
};

// Sorts the files into kinds by what was done to them and writes a line for each kind that has
// any. Sets are used because several records may come from one file of the project, which counts
// once within a kind.
Copies copy_lines(const Plan& plan) {
    struct Kind {
        std::set<std::string> files;
        const char *is_one, *is_many;    // what the project's files are
        std::string copy_one, copy_many;  // what the session plays of them
    };
    Kind kinds[] = {
        {{}, "at another sample rate", "at other sample rates",
         cfmt("a copy converted to %lld Hz", static_cast<long long>(plan.rate)),
         cfmt("copies converted to %lld Hz", static_cast<long long>(plan.rate))},
        {{}, "compressed", "compressed", "a copy decoded to WAV", "copies decoded to WAV"},
        {{}, "played reversed", "played reversed", "a reversed copy", "reversed copies"},
        {{}, "played with its polarity flipped", "played with their polarity flipped", "a polarity-flipped copy",
         "polarity-flipped copies"},
        {{}, "looped at another play rate", "looped at other play rates", "a copy that holds the loop",
         "copies that hold the loops"},
    };
    // The names refer to the array's elements in their written order, so an entry added or moved
    // above has to be matched here.
    auto& [rated, decoded, reversed, flipped, looped] = kinds;
    // A decoded copy is known by the project's file it is made from.
    for (const auto& [path, r] : plan.src_rate) {
        // A resampled file may itself be a decoded copy; it is then counted under the project's
        // file, so that the reader sees the number of their own files.
        const std::string* from = plan.dec_src.find(path);
        rated.files.insert(from ? *from : path);
    }
    for (const auto& [key, rec] : plan.files) {
        const std::string* from = plan.dec_src.find(rec.path);
        // Sound taken from a movie is also decoded but is no compressed audio file, so it is left
        // out of that line. The other three kinds still count it under the file it came from.
        if (from && !plan.dec_movies.count(rec.path)) decoded.files.insert(*from);
        const std::string& own = from ? *from : rec.path;
        if (rec.rev) reversed.files.insert(own);
        if (rec.inv) flipped.files.insert(own);
        if (rec.loop) looped.files.insert(own);
    }
    Copies out;
    // One file can appear in several lines, but counts once in the total: a compressed file played
    // reversed gives two lines and files = 1.
    std::set<std::string> all;
    for (const Kind& k : kinds) {
        const std::size_t n = k.files.size();
        if (n == 0) continue;
        all.insert(k.files.begin(), k.files.end());
        out.lines.push_back(n == 1 ? std::string("1 audio file of the project is ") + k.is_one +
                                         ": the session plays " + k.copy_one
                                   : cfmt("%zu audio files of the project are ", n) + k.is_many +
                                         ": the session plays " + k.copy_many);
    }
    out.files = all.size();
    return out;
}

// The details: their head, then the account's lines as shown, folded into the file a few pieces at
// a time (the whole folded text is never held), flushed and left for the caller to place. A line of
// printable ASCII, or one of the blocks shown already, is shown as it stands in the converter's
// text; the blank lines at its end go.
void write_details(common::TempFile& file, const std::vector<std::string>& head, const common::TextBlocks& own_text) {
    // `lines` holds views into `head` and `own_text`, so both must stay alive and unchanged until
    // the text has been folded out. The head is written as it comes; write_report() has already
    // passed its project text through shown().
    std::vector<std::string_view> lines(head.begin(), head.end());
    report_text::account_lines(own_text, lines);
    while (lines.size() > head.size() && lines.back().empty()) lines.pop_back();
    if (lines.size() == head.size()) lines.emplace_back();
    // A deque, because the views in `lines` point into its strings. Growing a vector would move
    // the strings, and a short one keeps its characters inside itself, so its view would be left
    // dangling.
    std::deque<std::string> changed;
    // The lines are in the text's order: the block of each is found walking on from the last one's.
    std::size_t block = 0;
    // Tells whether a line lies within the current block by comparing addresses. Past the last
    // block it answers true, which ends the walk in the loop below.
    auto in_block = [&](std::string_view line) {
        if (block == own_text.blocks()) return true;
        const std::string& b = own_text[block];
        // Comparing pointers into different buffers with <= has no specified result;
        // std::less_equal gives one order over all pointers.
        const std::less_equal<const char*> at_most;
        return at_most(b.data(), line.data()) && at_most(line.data() + line.size(), b.data() + b.size());
    };
    for (auto line = lines.begin() + static_cast<std::ptrdiff_t>(head.size()); line != lines.end(); ++line) {
        // A null view lies in no block, so letting it through would walk `block` to the end of the
        // text.
        if (line->data() == nullptr) continue;  // the one blank line of an empty account
        while (!in_block(*line)) ++block;
        // A line of the blocks shown already is as shown() gives it.
        if (!own_text.shown(block) && common::printable_ascii_end(*line, 0) != line->size())
            *line = changed.emplace_back(shown(*line));
    }
    common::write_unplaced(file, [&](const std::function<void(common::BytesView)>& put) {
        report_text::fold_out(lines, put);
    });
}

}  // namespace

namespace {

// A file written on a thread of its own and left unplaced, what writing it threw kept for place().
struct Unplaced {
    std::optional<common::TempFile> file;
    // An exception that left the thread's function would end the program, so it is caught there,
    // kept here and thrown again by place() on the caller's thread.
    std::exception_ptr fault;
    bool started = false;
    std::jthread writing;  // last, so that it ends first

    // The thread uses this object through `this`, so the object must not move or go away while it
    // runs. The path is copied into the thread's function, so the caller's string need not last.
    void start(const std::string& path, std::function<void(common::TempFile&)> write) {
        started = true;
        writing = common::beside([this, path, write = std::move(write)] {
            try {
                write(file.emplace(path));
            } catch (...) {
                fault = std::current_exception();
            }
        });
    }
    // Waits for the file and puts it in place; what writing it threw is thrown here.
    void place() {
        // Does nothing where no file was started or it was placed before. The join has to come
        // before `fault` and `file` are read, as the thread writes both, and the fault is looked
        // at first because `file` may then hold nothing fit to place. The joinable test is there
        // because joining an empty jthread throws.
        if (!started) return;
        started = false;
        if (writing.joinable()) writing.join();
        if (fault) std::rethrow_exception(fault);
        common::place_written(*file);
    }
};

}  // namespace

// Holds what the two threads read, at an address that does not change when the Details object is
// moved from in finish(): they are given a plain pointer to this struct. Members are destroyed
// from the last up, so the texts outlive the threads.
struct Details::State {
    std::vector<std::string> head;
    std::string report_text;
    Unplaced details, report;  // last, so that their threads end first
};

// Defined here and not where the class is declared, since a unique_ptr to State needs the full
// type to destroy it.
Details::Details() = default;
Details::~Details() = default;

// The head is stored before the thread starts, because the thread reads it from the state.
// `own_text` is only referred to, so the caller must keep it alive and unchanged until finish()
// returns or this object is destroyed.
void Details::start(std::vector<std::string> head, const std::string& path, const common::TextBlocks& own_text) {
    if (!state_) state_ = std::make_unique<State>();
    state_->head = std::move(head);
    state_->details.start(path, [s = state_.get(), &own_text](common::TempFile& f) { write_details(f, s->head, own_text); });
}

// The text moves into the state before its thread starts, so nothing of the caller's is used
// afterwards. The file is written but stays unplaced until finish().
void Details::report(const std::string& path, std::string text) {
    if (!state_) state_ = std::make_unique<State>();
    state_->report_text = std::move(text);
    state_->report.start(path, [s = state_.get()](common::TempFile& f) {
        common::write_unplaced(f, [&](const std::function<void(common::BytesView)>& put) { put(s->report_text); });
    });
}

void Details::finish() {
    if (!state_) return;
    // Taking the state out first makes a second finish() do nothing. If placing the report throws,
    // the details are never placed, and the local pointer destroys the state on the way out, which
    // waits for the threads.
    const std::unique_ptr<State> s = std::move(state_);
    s->report.place();
    s->details.place();
}

namespace {

// A project without a SAMPLERATE line, or with an empty one, is taken to be at 44100 Hz. A
// fraction is cut, not rounded: 47999.9 gives 47999.
std::int64_t project_rate(const sorvant::Node& root) {
    auto sr = root.first("SAMPLERATE");
    if (!sr || sr->empty()) return 44100;
    return static_cast<std::int64_t>(std::trunc(sorvant::num((*sr)[0], "SAMPLERATE")));
}

}  // namespace

// Builds the report as a list of lines, section by section, and returns the totals. With `pending`
// given, the files are only started and the caller has to call finish() on it, keeping `own_text`
// alive until then; otherwise they are in place when this returns. `check` and `copy_off` change
// only wording and which notes appear.
Counts write_report(const std::string& path, const std::optional<std::string>& details_path, const std::string& src,
                    const std::string& out_line, const Plan& plan, const common::TextBlocks& own_text, bool check,
                    bool copy_off, const std::vector<std::string>& media_notes,
                    const sorvant::WrittenClipsPtr& written_clips, Details* pending) {
    // A table beside the program that cannot be used is treated as absent from here on.
    (void)shipped_data_lines(*plan.run);
    const std::string details_ref = check ? "the details file a conversion writes" : "the details file";
    const bool details = details_path && !details_path->empty();
    const std::string version = public_version();
    // The kinds of the not-written lines, found in their order on a thread of their own while the
    // report's first sections are made.
    std::vector<const std::string*> nw_kinds(plan.not_written.size());
    // The vector has its full size before the thread starts and is not touched until the join
    // further down, so no lock is needed. The thread is declared after the vector and so ends
    // before it, also where an exception leaves this function early.
    std::jthread finding = common::beside([&] {
        for (std::size_t i = 0; i < nw_kinds.size(); ++i) nw_kinds[i] = plan.nw_kind.find(plan.not_written[i]);
    });
    // The details are made and written on threads of their own while the report is made. Their
    // file is placed once the report's is, so that where the report fails there are no details,
    // and the report's fault is the one raised.
    Details own;
    // `own` serves only callers that did not bring a Details. Should an exception leave this
    // function, its destructor still waits for the writing thread.
    Details& detailing = pending ? *pending : own;
    if (details) {
        // Started before the slow parts below, so that the account is written alongside them. The
        // row of 26 "=" matches the length of the title above it, as the 25 do in the report.
        std::vector<std::string> head = {"quorvel conversion details",
                                         std::string(26, '='),
                                         "",
                                         "The converter's step-by-step account of this conversion, for support.",
                                         "",
                                         "made with   quorvel " + (version.empty() ? std::string("(unreleased)") : shown(version)),
                                         cfmt("converter   build %d", quorvel_sorvant::BUILD),
                                         "report     " + shown(plan.run->placed(path)),
                                         ""};
        detailing.start(std::move(head), *details_path, own_text);
    }

    // A tree kept in the plan saves reading and parsing the source file again; without one the
    // project is read from `src`.
    Chains pc = plan.project_root ? project_chains_of(plan.project_root) : project_chains(src);
    const sorvant::Node& root = *pc.root;
    std::set<std::size_t> used;
    // Tracks left out as hidden are taken from the chains before the ledger is made, so their
    // plug-ins are in no count and no table. The track list still walks pc.chains and shows those
    // tracks as left out.
    std::set<int> gone;
    for (const auto& [n, name] : plan.hidden_out) gone.insert(n);
    std::vector<ChainEntry> kept;
    for (const auto& c : pc.chains)
        if (!gone.count(c.n)) kept.push_back(c);
    // This call also fills `used`, so it has to come before the NEEDS A LOOK lists are made. `led`
    // must not change from here on, as later lists keep pointers to its entries.
    std::vector<LedgerRow> led = ledger(plan, kept, used);
    auto forms = track_forms(plan, written_clips);

    // Each element is one line of the report. A line feed inside one would come out as the two
    // characters "\n" in the last pass, so longer texts go through wrap() and append().
    std::vector<std::string> L;
    // ---- header
    L.push_back("quorvel conversion report");
    L.push_back(std::string(25, '='));
    L.push_back("");
    L.push_back("made with   quorvel " + (version.empty() ? std::string("(unreleased)") : shown(version)));
    L.push_back("conversion  REAPER project (.rpp) to Pro Tools session (.zud)");
    L.push_back(cfmt("converter   build %d", quorvel_sorvant::BUILD));
    L.push_back("");
    L.push_back("source   " + shown(src));
    L.push_back("output   " + shown(out_line));
    if (details) L.push_back("details  " + shown(plan.run->placed(*details_path)));

    const std::int64_t prate = project_rate(root);
    std::vector<std::pair<std::int64_t, double>> tempo =
        plan.tempo && !plan.tempo->empty() ? *plan.tempo : std::vector<std::pair<std::int64_t, double>>{{0, 120.0}};
    // Without timecode in the plan, 30 fps starting at frame 0 is assumed; without a tempo, 120
    // BPM at position 0.
    std::pair<std::string, std::int64_t> tc = plan.tc ? *plan.tc : std::pair<std::string, std::int64_t>{"30", 0};
    std::optional<TcLabel> tcl;
    if (auto it = TC_LABEL().find(tc.first); it != TC_LABEL().end()) tcl = it->second;
    // What follows a "/" in the version text is left out: "a/b" is shown as "a".
    std::string ver = plan.reaper_ver && !plan.reaper_ver->empty()
                          ? plan.reaper_ver->substr(0, plan.reaper_ver->find('/'))
                          : std::string("(version not stated)");
    L.push_back(cfmt("project  REAPER %s, %lld Hz%s, %g BPM%s", shown(ver).c_str(), static_cast<long long>(prate),
                     tcl ? (", " + tcl->label).c_str() : "", tempo[0].second, tempo.size() > 1 ? " (tempo map)" : ""));
    if (std::string kinds = audio_kinds(root); !kinds.empty()) L.push_back("audio    " + shown(kinds) + " files");
    if (tcl) L.push_back("start    " + tc_string(tc.second, tcl->nominal, tcl->drop));
    L.push_back("");

    // Counts how many session tracks bear each word. The sum is taken before kinds["video"] and
    // the others are looked up, though a look-up that adds a missing word adds it with 0 and would
    // not change the sum.
    std::map<std::string, long long> kinds;
    long long clips = 0, notes = 0;
    for (const auto& [n, f] : forms) {
        for (const auto& w : f.words) ++kinds[w];
        clips += f.clips;
        notes += f.notes;
    }
    long long words = 0;
    for (const auto& [w, c] : kinds) words += c;
    const long long videos = kinds["video"];
    // Where the session gets an extra video track showing what REAPER shows, that track belongs to
    // no project track and so has no form; it is added by hand here, and again in T.
    long long V = videos > 1 && view_track(plan) ? videos + 1 : videos;
    const long long M = plan.master_name ? 1 : 0;
    long long T = words + M + (V - videos);
    const long long I = kinds["instrument"], D = kinds["MIDI"], C = kinds["VCA master"];
    // The audio and aux number is what is left of T when the other kinds are taken off. With 10
    // audio and aux tracks, 1 instrument, 2 videos plus the extra one, and a master, words is 13,
    // T is 15 and the rest is 15 - 1 - 3 - 1 = 10. A new kind of track has to be taken off here
    // too, or it counts as audio.
    L.push_back(cfmt("%s (%lld audio/aux, %lld instrument%s%s%s%s), %s, %s", nof(T, "track").c_str(),
                     T - I - D - C - V - M, I, D ? cfmt(", %lld MIDI", D).c_str() : "",
                     C ? cfmt(", %lld VCA", C).c_str() : "", V ? cfmt(", %lld video", V).c_str() : "",
                     M ? ", 1 master fader" : "", nof(clips, "clip").c_str(), nof(notes, "MIDI note").c_str()));
    if (!plan.not_made.empty()) {
        long long N = static_cast<long long>(plan.not_made.size());
        L.push_back(nof(N, "REAPER track") + (N == 1 ? " has" : " have") +
                    " no track in the session (see TRACKS NOT MADE below)");
    }
    if (plan.master_name)
        L.push_back("REAPER's master track is written as the master fader \"" + shown(*plan.master_name) + "\"");
    // These lines and those on copies say why the session may play something other than the
    // project's own files; the count in `copies` is used again by the closing line of NEEDS A
    // LOOK.
    for (const std::string& line : rate_lines(plan, prate)) L.push_back(line);
    const Copies copies = copy_lines(plan);
    for (const std::string& line : copies.lines) L.push_back(line);
    if (copy_off && !check) {
        L.push_back("Copy media was off: the session refers to the project's own audio files in");
        L.push_back("their present locations. Pro Tools adds about 2 KB of its own data to each");
        L.push_back("of these files the first time the session is opened");
    }
    for (const auto& p : toggle_lines(plan, led)) append(L, wrap(p, "", "", 78));

    // ---- track list
    L.push_back("");
    L.push_back("TRACK LIST (REAPER track order)");
    L.push_back("  #   name                               clips notes  fx  in Pro Tools");
    std::set<int> not_made;
    for (const auto& m : plan.not_made) not_made.insert(m.n);
    // The bound k + 1 leaves out the last chain, which project_chains_of() makes the master's.
    for (std::size_t k = 0; k + 1 < pc.chains.size(); ++k) {
        const ChainEntry& c = pc.chains[k];
        const TrackForm* f = forms.find(c.n);
        long long cl = f ? f->clips : 0, nt = f ? f->notes : 0;
        // The order decides where more than one applies: a hidden track left out says so before
        // anything else, then one not made, and only then the words of its form.
        std::string status = gone.count(c.n)           ? "left out (hidden)"
                             : not_made.count(c.n)      ? "not made"
                             : f                        ? form_words(f->words)
                                                        : "none";
        // "(empty)" is for tracks that are in the session with nothing on them. Those left out or
        // not made are excluded since their status says enough, and video tracks since put() gives
        // them no clip count.
        bool empty = !not_made.count(c.n) && cl == 0 && nt == 0 && c.fx.empty() && !contains(status, "video") &&
                     !gone.count(c.n);
        // The name is made printable, then cut to 34 characters, then padded to 34. In another
        // order an escaped character could push the columns out of line.
        L.push_back(cfmt("  %-3d ", c.n) + pad(common::cut_code_points(shown(c.name), 34), 34) +
                    cfmt(" %5lld %5lld %3zu  ", cl, nt, c.fx.size()) + status + (empty ? "   (empty)" : ""));
    }

    // ---- plug-ins
    std::vector<const LedgerRow*> chain_order;
    // The master, number 0, is put first for the plug-in table, though its chain comes last in the
    // project's chains.
    for (const auto& r : led)
        if (r.n == 0) chain_order.push_back(&r);
    for (const auto& r : led)
        if (r.n != 0) chain_order.push_back(&r);
    // A flat list of all entries for counting; the pointers go into `led`.
    std::vector<const Entry*> rows;
    for (const auto* r : chain_order)
        for (const auto& e : r->entries) rows.push_back(&e);
    std::map<std::string, long long> marks;
    for (const auto* e : rows) ++marks[e->mark];
    // A predicted plug-in counts as written with settings. "inactive" has its own count, and
    // "dropped" and "unknown" make up the rest, so the three numbers printed add up to R.
    const long long written = marks["settings"] + marks["predict"];
    const long long R = static_cast<long long>(rows.size());
    // The master's chain is headed by the name its fader has in the session, or by "Master 1"
    // where the plan gives none.
    const std::string master_shown = plan.master_name && !plan.master_name->empty() ? *plan.master_name : "Master 1";
    if (!rows.empty()) {
        L.push_back("");
        L.push_back("EVERY PLUG-IN, AND WHAT HAPPENED TO IT");
        long long inact = marks["inactive"], notins = marks["dropped"] + marks["unknown"];
        L.push_back(cfmt("  %s: %lld arrived with their REAPER settings, %lld %s inserted", nof(R, "instance").c_str(),
                         written, inact, inact == 1 ? "was" : "were"));
        L.push_back(cfmt("  inactive without settings, %lld could not be inserted.", notins));
        // P is the number of predicted plug-ins, O those whose form has been opened in Pro Tools
        // and N the others. The paragraph needs a wording for none, some and all opened, each in
        // singular and plural.
        if (long long P = marks["predict"]) {
            std::vector<std::string> opened;
            long long O = 0;
            for (const auto* e : rows)
                if (e->mark == "predict" && e->opened) {
                    // O counts instances while `opened` lists each name once, so three instances
                    // of one plug-in give O = 3 and a single name.
                    ++O;
                    if (std::find(opened.begin(), opened.end(), e->name) == opened.end()) opened.push_back(e->name);
                }
            std::sort(opened.begin(), opened.end());
            long long N = P - O;
            const char* isare = pl(P, "is", "are");
            const char* those = pl(P, "that plug-in", "those plug-ins");
            std::string text;
            if (O == 0) {
                text = cfmt("%lld of them %s predicted: written in the form in which Pro Tools stores the maker's other "
                            "plug-ins, with no Pro Tools save of %s to learn from, and not yet opened in Pro Tools.",
                            P, isare, those);
            } else {
                // With P = 3 and O = 2, N is 1: the text says "2 of them" and adds a sentence on
                // "the other one". With P = O = 1 it says "that one" and adds none.
                std::string subject = N == 0 ? (P == 1 ? "that one" : "each") : cfmt("%lld of them", O);
                std::string tail =
                    N == 0 ? ""
                           : " The form of the other " + (N == 1 ? std::string("one") : std::to_string(N)) +
                                 ", the form in which Pro Tools stores the maker's other plug-ins, has not yet been "
                                 "opened in Pro Tools.";
                for (auto& o : opened) o = shown(o);
                text = cfmt("%lld of them %s predicted: written with no Pro Tools save of %s to learn from. The form of "
                            "%s (%s) was opened in Pro Tools and measured against REAPER's render.",
                            P, isare, those, subject.c_str(), join(opened, ", ").c_str()) +
                       tail;
            }
            append(L, wrap(text, "  ", "  ", 74));
        }
        L.push_back("");
        L.push_back("  key:  [settings]  arrived with its REAPER settings");
        L.push_back("        [inactive]  inserted inactive without settings; the line says why");
        L.push_back("        [dropped ]  not inserted; the line gives the reason");
        L.push_back("");
        // Reduces a name to its lower-case ASCII letters and digits, so that spelling alone does
        // not bring out an "as" remark: "EQ-One" gives "eqone", which is found in "makereqone"
        // from "Maker EQ One". A name with no such characters gives an empty text, which is found
        // in anything, so no remark is printed for it.
        auto cmp = [](std::string_view s) {
            std::string o;
            for (char c : common::unicode_lower(s))
                if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) o += c;
            return o;
        };
        for (const auto* r : chain_order) {
            L.push_back("  " + shown(r->n == 0 ? master_shown : r->name));
            for (const auto& e : r->entries) {
                // The key printed above explains three boxes only, so "predict" is shown as
                // settings and "unknown" as dropped. The padding to 8 makes "dropped" as wide as
                // the other two.
                std::string box = e.mark == "predict"   ? "[settings]"
                                  : e.mark == "unknown" ? "[dropped ]"
                                                        : "[" + pad(e.mark, 8) + "]";
                std::string extras;
                if (e.shown && !e.shown->empty() && (e.mark == "settings" || e.mark == "predict") &&
                    !contains(cmp(*e.shown), cmp(e.name)))
                    extras += "  as " + shown(*e.shown);
                if (e.autopts) extras += "  " + nof(e.autopts, "automation point");
                std::vector<std::string> nts;
                if (e.mark == "predict")
                    nts.push_back(e.opened ? "predicted; this form was opened in Pro Tools"
                                           : "predicted, not yet opened in Pro Tools");
                if (e.kind == "take") nts.push_back("a take plug-in");
                // A reason is printed for the marks that mean no settings arrived; the others have
                // none.
                if (e.mark == "dropped" || e.mark == "inactive" || e.mark == "unknown")
                    nts.push_back(report_wording::formal(e.why));
                // Points to NEEDS A LOOK because the lines counted in `parts` were not marked as
                // used and so are listed there.
                if (e.parts) nts.push_back("partly not carried (see NEEDS A LOOK)");
                L.push_back(cfmt("    %2d ", e.slot) + box + " " +
                            pad(common::cut_code_points(shown(e.name), 26), 26) + extras +
                            (nts.empty() ? "" : "  - " + join(nts, "; ")));
            }
        }
    }
    L.push_back("");
    L.push_back("PLUG-INS");
    L.push_back(cfmt("  %s found, %lld written with %s settings", nof(R, "instance").c_str(), written,
                     written == 1 ? "its" : "their"));
    {
        // Counted by short name, so the same plug-in in two formats makes one line: "VST: Foo
        // (Maker)" and "VST3: Foo (Maker)" give "Foo x2". The map puts the names in alphabetical
        // order.
        std::map<std::string, long long> names;
        for (const auto* e : rows) ++names[e->name];
        for (const auto& [name, c] : names) L.push_back("    " + pad(shown(name), 24) + cfmt(" x%lld", c));
    }
    if (!rows.empty()) {
        L.push_back("");
        L.push_back("  WHAT PRO TOOLS NEEDS INSTALLED, AND WHAT IT DOES NOT");
        for (const char* l : {"    REAPER does not need to be installed for this conversion, and",
                              "    neither do the VST plug-ins: the converter read the project file.",
                              "    Pro Tools is different. It loads AAX plug-ins only, so every",
                              "    plug-in listed above must also be installed on this computer as",
                              "    an AAX. Most makers include the AAX version in the same installer,",
                              "    under the same license, with the AAX option selected.", "",
                              "    IF A PLUG-IN IS MISSING, Pro Tools names it when the session opens",
                              "    and keeps its insert inactive; audio passes through that insert",
                              "    unchanged. Install the maker's AAX version and open the session",
                              "    again. If the AAX version IS installed and the plug-in still did",
                              "    not transfer, the fault lies in the conversion. Send THIS FILE to"})
            L.push_back(l);
        L.push_back(std::string("    ") + SUPPORT + " and name the plug-in. Nothing else is required.");
    }

    // ---- needs a look: audio and tracks
    int looks = 0;
    L.push_back("");
    L.push_back("NEEDS A LOOK");
    if (!plan.missing.empty()) {
        ++looks;
        long long Mf = static_cast<long long>(plan.missing.size());
        // Whether any place that plays a missing file has no clip in the session. If so, the
        // general statement that the clips are there but offline gets its exception.
        bool some_out = false;
        for (const auto& [p, places] : plan.missing)
            for (const auto& w : places) some_out = some_out || plan.offline_out.find(w);
        std::string text =
            cfmt("MISSING AUDIO - %s the project plays %s not at the location the project gives. The clips of %s are in "
                 "the session, offline%s. Pro Tools lists %s in its Missing Files box when the session opens; relink %s "
                 "there",
                 nof(Mf, "audio file").c_str(), pl(Mf, "is", "are"), pl(Mf, "that file", "those files"),
                 some_out ? ", except where a file's line says otherwise" : "", pl(Mf, "the file", "the files"),
                 pl(Mf, "the file", "the files"));
        append(L, wrap(text, "  ", "  ", 72));
        std::vector<report_text::FileEntry> files;
        for (const auto& [p, places] : plan.missing) {
            std::vector<std::string> out;
            for (const auto& w : places)
                if (plan.offline_out.find(w)) out.push_back(w);
            std::optional<std::string> why;
            if (!out.empty()) {
                // The reason is taken from the first place left out and stands for all of them.
                // Its opening words are cut, since the text built around it already says that the
                // item is not in the session. `out` is not empty here, so index 0 exists.
                std::string cause = common::replace_all(*plan.offline_out.find(out[0]), "the item is not in the session: ", "");
                why = out.size() == places.size() ? "not in the session, offline or otherwise: " + cause
                                                  : nof(static_cast<long long>(out.size()), "item") +
                                                        " not in the session: " + cause;
            }
            std::vector<std::string> ws;
            for (const auto& w : places) ws.push_back(shown(w));
            files.push_back({shown(p), why ? std::optional<std::string>(shown(*why)) : std::nullopt, ws});
        }
        append(L, report_text::files_lines(files));
    }
    if (!plan.unsupported.empty()) {
        ++looks;
        long long U = static_cast<long long>(plan.unsupported.size());
        L.push_back(cfmt("  AUDIO NOT WRITTEN - %s the project plays %s in a format", nof(U, "audio file").c_str(),
                         pl(U, "is", "are")));
        L.push_back(cfmt("  the converter does not write. No item that plays %s is in the session", pl(U, "it", "one")));
        std::vector<report_text::FileEntry> files;
        for (const auto& [p, v] : plan.unsupported) {
            std::vector<std::string> ws;
            for (const auto& w : v.second) ws.push_back(shown(w));
            files.push_back({shown(p), shown(v.first), ws});
        }
        append(L, report_text::files_lines(files));
    }
    if (!plan.not_made.empty()) {
        ++looks;
        long long Tn = static_cast<long long>(plan.not_made.size());
        L.push_back(cfmt("  TRACKS NOT MADE - %s of the project %s no track in the session.", nof(Tn, "track").c_str(),
                         pl(Tn, "has", "have")));
        L.push_back(cfmt("  %s no audio that the converter writes but is not empty. %s", pl(Tn, "It plays", "Each plays"),
                         pl(Tn, "Its", "Their")));
        L.push_back("  contribution to the sound is not present in the session");
        std::vector<std::pair<std::string, std::string>> pairs;
        for (const auto& m : plan.not_made) {
            // A reason that begins with a number is a list of contents and needs a verb: "3 MIDI
            // items" becomes "holds 3 MIDI items".
            bool digit = !m.why.empty() && m.why[0] >= '0' && m.why[0] <= '9';
            pairs.emplace_back(m.where, std::string(digit ? "holds " : "") +
                                                                      report_wording::formal(m.why) +
                                                                      (m.muted ? "; muted in the project" : ""));
        }
        for (const auto& g : report_text::grouped(pairs)) append(L, report_text::group_lines(g.text, g.members, "    ", g.kind, details_ref));
    }

    // ---- needs a look: elements
    std::set<std::pair<std::string, std::string>> detailed;
    // A receive may be recorded twice, once bare and once with a detail after a colon. The place
    // and the words before the colon are noted, so that "receive from track 3" is skipped where
    // "receive from track 3: ..." exists for the same place.
    for (const auto& [w, what] : plan.not_written)
        if (starts(what, "receive from track ") && contains(what, ":")) detailed.insert({w, what.substr(0, what.find(':'))});
    static const pattern::Regex bare{R"(receive from track \d+)"};
    std::vector<const report_text::Entry*> general, diff;
    // nw_kinds may be read only after this join.
    if (finding.joinable()) finding.join();
    for (std::size_t i = 0; i < plan.not_written.size(); ++i) {
        const auto& nw = plan.not_written[i];
        // Lines the ledger has spoken for are told as plug-ins, through `dropped`, and would
        // otherwise be counted and listed a second time.
        if (used.count(i)) continue;
        if (detailed.count(nw) && bare.fullmatch(nw.second)) continue;
        // A line without a recorded kind gives an empty one, which is none of the named kinds, so
        // it lands in `general`: what is not classified is reported and not passed over.
        const std::string* k = nw_kinds[i];
        const std::string_view kind = k ? std::string_view(*k) : std::string_view();
        // An item that plays nothing is still named where the session lacks it; other silent
        // elements and faithful forms are not listed.
        if (kind == sorvant::FAITHFUL || (kind == sorvant::SILENT && !contains(nw.first, ", item "))) continue;
        (kind == sorvant::DIFF ? diff : general).push_back(&nw);
    }
    struct Dropped {
        int n;
        std::string name;
        const Entry* e;
    };
    std::vector<Dropped> dropped;
    // Takes every entry whose settings did not arrive, the inactive ones among them, with the
    // master's first. The pointers go into `led`.
    for (const auto* r : chain_order)
        for (const auto& e : r->entries)
            if (e.mark == "dropped" || e.mark == "inactive" || e.mark == "unknown") dropped.push_back({r->n, r->name, &e});
    // Every item left out is named, those the project does not hear among them.
    const std::vector<std::string>& left = plan.left_out;

    // The hidden tracks left out are named with what else is not carried; where nothing else
    // needs a look, the closing line names them instead.
    std::vector<report_text::Entry> hidden_left;
    if (looks != 0 || !general.empty() || !dropped.empty() || !left.empty() || !diff.empty())
        for (const auto& [n, name] : plan.hidden_out)
            hidden_left.emplace_back(sorvant::track_where(n, name),
                                     "hidden in REAPER: left out, as " + q("Leave out hidden tracks") + " asks");
    // The pointers are taken only once hidden_left is complete, since a push_back could move its
    // elements.
    for (const auto& e : hidden_left) general.push_back(&e);

    if (!general.empty() || !dropped.empty()) {
        ++looks;
        // Each plug-in instance counts as one element here, so the number can be larger than that
        // of the grouped lines below it.
        long long n = static_cast<long long>(general.size() + dropped.size());
        append(L, wrap(cfmt("NOT WRITTEN - %s within the project %s not in the session. Each kind is listed once, with "
                            "the tracks it affects",
                            nof(n, "element").c_str(), pl(n, "is", "are")),
                       "  ", "  ", 80));
        if (!dropped.empty()) {
            L.push_back("    Plug-ins, each also listed under EVERY PLUG-IN above:");
            struct Group {
                std::string name, why;
                bool inactive;
                std::vector<std::pair<int, std::string>> tracks;
            };
            std::vector<Group> groups;
            for (const auto& d : dropped) {
                // Plug-ins are grouped where short name, reason and inactive state all agree, in
                // order of first appearance. The same plug-in with two reasons gives two groups,
                // so no track is listed under a reason that is not its own.
                bool inact = d.e->mark == "inactive";
                auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
                    return g.name == d.e->name && g.why == d.e->why && g.inactive == inact;
                });
                // insert() returns an iterator to the new element, which is needed because the
                // insertion may move the vector and leave the old one invalid.
                if (it == groups.end()) it = groups.insert(groups.end(), Group{d.e->name, d.e->why, inact, {}});
                it->tracks.emplace_back(d.n, d.name);
            }
            for (const auto& g : groups) {
                // The "x" number counts instances, and the tracks below it are listed once each:
                // two on track 3 and one on track 5 give "x3" and two tracks.
                append(L, wrap(cfmt("%s x%zu: %s%s", shown(g.name).c_str(), g.tracks.size(),
                                    report_wording::formal(g.why).c_str(),
                                    g.inactive ? " (an inactive insert keeps its place in the chain)" : ""),
                               "      ", "        ", 80));
                std::vector<std::string> texts;
                long long ntracks = 0;
                for (const auto& [n, name] : g.tracks) {
                    std::string t = n == 0 ? "the master" : std::to_string(n) + " " + common::repr_text(name);
                    if (std::find(texts.begin(), texts.end(), t) != texts.end()) continue;
                    texts.push_back(t);
                    // The master is not counted, so a plug-in found on the master alone reads "on
                    // the master" without the word "track".
                    ntracks += n != 0;
                }
                std::string lead = "        on " + std::string(ntracks == 0 ? "" : ntracks == 1 ? "track " : "tracks ");
                append(L, report_text::wrap_items(texts, lead, std::string(10, ' '), 80));
            }
        }
        if (!general.empty()) {
            if (!dropped.empty()) L.push_back("    Other elements:");
            // The elements go two blanks deeper where they stand under the "Other elements:" line,
            // which is printed only after a list of plug-ins.
            const std::string indent = dropped.empty() ? "    " : "      ";
            for (const auto& g : report_text::grouped(general))
                append(L, report_text::group_lines(g.text, g.members, indent, g.kind, details_ref));
        }
    }
    if (!left.empty()) {
        ++looks;
        long long n = static_cast<long long>(left.size());
        L.push_back(cfmt("  ITEMS LEFT OUT - %s of the project %s not in the session.", nof(n, "item").c_str(),
                         pl(n, "is", "are")));
        L.push_back(cfmt("  Where the project plays %s, the session is silent on that track", pl(n, "it", "one")));
        std::vector<std::pair<std::string, std::string>> pairs;
        // Each sentence is split into its place and its text, so that items left out for the same
        // reason share one group.
        for (const auto& t : left) pairs.push_back(report_text::split_entry(t));
        for (const auto& g : report_text::grouped(pairs)) append(L, report_text::group_lines(g.text, g.members, "    ", g.kind, details_ref));
    }
    if (!diff.empty()) {
        ++looks;
        L.push_back("  WRITTEN DIFFERENTLY");
        append(L, wrap("These elements of the project are in the session in a changed form. Each is listed once, with "
                       "the tracks and items it affects; the details file written with the conversion gives each item's "
                       "own values",
                       "  ", "  ", 80));
        for (const auto& g : report_text::grouped(diff)) append(L, report_text::group_lines(g.text, g.members, "    ", g.kind, details_ref));
    }
    // Reached only when no section above was printed. Copies are told first, because "everything
    // was carried across" would not hold where the session plays a copy in place of a project
    // file.
    if (looks == 0) {
        std::string hidden;
        if (!plan.hidden_out.empty()) {
            std::vector<std::string> names;
            for (const auto& [n, name] : plan.hidden_out) names.push_back("\"" + shown(name) + "\"");
            hidden = cfmt(" (%s left out, as asked: %s)",
                          nof(static_cast<long long>(plan.hidden_out.size()), "hidden track").c_str(),
                          join(names, ", ").c_str());
        }
        // Copies the session plays in place of the project's files are not the project's own.
        if (copies.files != 0)
            append(L, wrap(cfmt("only the copies named above - the session plays %s of the project as %s; every "
                                "other element of this project was carried across",
                                nof(static_cast<long long>(copies.files), "audio file").c_str(),
                                copies.files == 1 ? "a copy" : "copies") +
                               hidden,
                           "  ", "    ", 80));
        else if (!hidden.empty())
            append(L, wrap("nothing - every other element of this project was carried across" + hidden, "  ", "    ", 80));
        else
            L.push_back("  nothing - everything in this project was carried across");
    }

    // ---- closing sections
    if (!media_notes.empty()) {
        L.push_back("");
        L.push_back("AUDIO LOCATED BY NAME");
        for (const auto& m : media_notes) append(L, wrap(shown(m), "  ", "    ", 72));
    }
    // A plan may have video facts without a file path; the picture paragraph is then left out.
    const bool video = plan.video && !plan.video->path.empty();
    if (video || !plan.wides.empty()) {
        L.push_back("");
        L.push_back("PICTURE AND WIDE TRACKS");
    }
    if (video) {
        const addvideo::Facts& f = plan.video->info;
        // The size is printed only if all four values are known, so the text never shows a zero
        // for one that could not be read.
        const std::string dims = f.width > 0 && f.height > 0 && f.fps > 0 && f.frames > 0
                                     ? cfmt(" (%lld x %lld, %g fps, %lld frames)", static_cast<long long>(f.width),
                                            static_cast<long long>(f.height), f.fps, static_cast<long long>(f.frames))
                                     : std::string();
        append(L, wrap(nof(V, "video track") + " " + (V == 1 ? "is" : "are") + " written, with the video file " +
                           shown(std::filesystem::path(plan.video->path).filename().string()) + dims +
                           ", which is copied into the session's Video Files folder. Each video item becomes a clip "
                           "at its own frame, offset and length.",
                       "  ", "  ", 72));
        // V is above the project's own number only where the extra view track was counted in, so
        // this test is the same as asking whether that track is in the session.
        if (V > videos)
            append(L, wrap(cfmt("Pro Tools plays the picture of one video track, and REAPER shows at each moment the "
                                "clip of the bottom-most track that has one. The session's first video track, 'REAPER "
                                "view', holds what REAPER shows and is the one that plays. The project's own %lld video "
                                "tracks follow it, and their pictures do not play.",
                                videos),
                           "    ", "    ", 72));
        else if (videos > 1 && plan.run->on("SORVANT_VIDEOVIEW"))
            append(L, wrap(cfmt("Pro Tools plays the picture of one video track, and REAPER shows at each moment the "
                                "clip of the bottom-most track that has one. The project's top video track already "
                                "holds what REAPER shows and is the one that plays; the pictures of the other %lld "
                                "do not play.",
                                videos - 1),
                           "    ", "    ", 72));
    }
    if (!plan.wides.empty()) {
        // A set, so that several tracks of one format name it once, in sorted order. The fallback
        // name for a track without a format is the one track_forms() uses.
        std::set<std::string> formats;
        for (const auto& w : plan.wides) formats.insert(w.format.empty() ? cfmt("%d-channel", w.nch) : w.format);
        const long long n = static_cast<long long>(plan.wides.size());
        append(L, wrap(nof(n, "track") + " that " + (n == 1 ? "plays" : "play") + " files of 3 to 8 channels " +
                           (n == 1 ? "is" : "are") + " written as Pro Tools " +
                           join(std::vector<std::string>(formats.begin(), formats.end()), " and ") +
                           " tracks, with one clip per channel; each is listed under NEEDS A LOOK with the "
                           "destination of its sound.",
                       "  ", "  ", 72));
    }
    for (const char* l : {"", "PRIVACY", "  This conversion sent nothing from this computer: the converter",
                          "  that wrote this report has no network code, and there was no",
                          "  upload, telemetry or usage reporting.", "",
                          "  This report is your property. It names your tracks, your",
                          "  plug-ins and the paths to your files. No one receives it",
                          "  unless you send it. Review its contents before providing it", "  to any third party."})
        L.push_back(l);

    // A last pass over every line. Text already made printable goes through shown() unchanged, so
    // this only catches what was added without it.
    for (auto& l : L) {
        // A line of printable ASCII alone is shown as it is.
        if (common::printable_ascii_end(l, 0) != l.size()) l = shown(l);
        // Lines that hold a path skip the changes of wording, which could alter a folder or file
        // name; they have been made printable just before. The test is on the exact start, so the
        // labels and their blanks here must match the header's.
        if (starts(l, "source   ") || starts(l, "output   ") || starts(l, "details  ")) continue;
        l = report_wording::plural_fix(common::replace_all(l, "this tool", "the converter"));
    }
    // The text is complete at this point, so nothing added to L afterwards would reach the file.
    detailing.report(path, report_text::folded_text(L));
    if (!pending) own.finish();

    Counts c;
    c.tracks = static_cast<int>(T);
    c.fx = static_cast<int>(R);
    c.written = static_cast<int>(written);
    // The plain sizes of the plan's lists, before any line is grouped, skipped or given to the
    // ledger, so this number can differ from the counts printed under NEEDS A LOOK.
    c.needs_look = static_cast<int>(plan.not_written.size() + plan.not_made.size() + plan.missing.size() +
                                    plan.unsupported.size() + plan.left_out.size());
    c.clips = clips;
    c.notes = notes;
    return c;
}

}  // namespace report
