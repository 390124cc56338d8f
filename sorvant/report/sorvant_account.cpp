// The converter's own account of a conversion: where it started from, what it wrote track
// by track, what the session lacks, the pan law, fades and notes, and the steps by which
// the session was built. Support reads it, and it is the body of the details file.
#include "sorvant/report/sorvant_account.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <exception>
#include <future>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/parallel.hpp"
#include "common/text.hpp"
#include "common/text_literals.hpp"
#include "common/unicode_text.hpp"
#include "sorvant/pipeline/sorvant_convert.hpp"
#include "sorvant/pipeline/sorvant_ordersteps.hpp"
#include "sorvant/pipeline/sorvant_written.hpp"
#include "sorvant/report/report.hpp"
#include "sorvant/session/stripvalues.hpp"
#include "sorvant/writers/mix/setauto.hpp"
#include "sorvant/writers/mix/setdepth.hpp"
#include "sorvant/project/sorvant.hpp"

namespace sorvant {

using common::cfmt;
using common::repr_text;

namespace {

// Whether s begins with p: made inline, a head known where it is asked for is compared in a few loads.
inline bool starts(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && std::memcmp(s.data(), p.data(), p.size()) == 0;
}

// The number as printf's %*lld writes it at the width, written at p; returns its end. p has
// room for the width and 24 bytes more.
char* number_at(char* p, std::int64_t v, std::size_t width) {
    char buf[24];
    const auto n = static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v)).ptr - buf);
    const std::size_t pad = n < width ? width - n : 0;
    // Blanks over as much as a width here mostly takes, then the whole buffer over them from
    // where the digits go: copies of a known size, made in place.
    if (width <= 16) std::memset(p, ' ', 16);
    else std::memset(p, ' ', width);
    std::memcpy(p + pad, buf, sizeof buf);
    return p + pad + n;
}

// The longest name a clip's line makes in one piece with its numbers.
constexpr std::size_t NAME_ROOM = 64;

// The text written at p; returns its end.
char* text_at(char* p, std::string_view t) { return std::copy_n(t.data(), t.size(), p); }

using common::join;

// The shape fields of a fade's shape text (what follows its slope), OUT then IN, each told by
// its type and its signed value: "out type 0 value 0, in type 0 value -1365". A field of
// another form is told as it stands.
std::string shape_fields_text(std::string_view fields) {
    std::string out;
    for (const char* side : {"out", "in"}) {
        if (fields.empty()) break;
        const std::size_t comma = fields.find(',');
        const std::string_view f = fields.substr(0, comma);
        fields = comma == std::string_view::npos ? std::string_view() : fields.substr(comma + 1);
        if (!out.empty()) out += ", ";
        out.append(side).append(" ");
        const std::size_t dot = f.find('.');
        const std::string_view type = f.substr(0, dot), value = dot == std::string_view::npos ? "" : f.substr(dot + 1);
        const auto digits = [](std::string_view d) {
            return !d.empty() && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        if (digits(type) && digits(value.substr(!value.empty() && value[0] == '-')))
            out.append("type ").append(type).append(" value ").append(value);
        else
            out.append(f);
    }
    if (!fields.empty()) out.append(", ").append(fields);
    return out;
}

// The text from byte from on padded with blanks to width characters; a longer one is kept whole.
void pad_from(std::string& s, std::size_t from, std::size_t width) {
    std::size_t n = 0;
    for (std::size_t k = from; k < s.size(); ++k) n += (static_cast<unsigned char>(s[k]) & 0xC0) != 0x80;
    if (n < width) s.append(width - n, ' ');
}

// A quoted name padded with blanks to width characters; a longer one is kept whole.
std::string padded(const std::string& s, std::size_t width) {
    std::string out = s;
    pad_from(out, 0, width);
    return out;
}

// Lines made on another thread: their text, or what making them threw, raised where they are put.
struct Stretch {
    std::string value;
    std::exception_ptr fault;
    template <class F>
    void make(F&& f) {
        try {
            value = f();
        } catch (...) {
            fault = std::current_exception();
        }
    }
};

// The account's text, each line shown as it is put and ended by a line feed.
class Lines {
public:
    void push_back(std::string_view line) {
        begin().append(line);
        end();
    }
    // A line made in place: begun, written on, then ended.
    std::string& begin() {
        from_ = text_.size();
        return text_;
    }
    void end() {
        // A line of printable ASCII is shown as it stands.
        if (common::printable_ascii_end(text_, from_) != text_.size()) {
            const std::string made = text_.substr(from_);
            text_.resize(from_);
            report::append_shown(text_, made);
        }
        text_ += '\n';
    }
    // A line made of shown text alone (printable ASCII, quoted or shown names) ends as it stands.
    void end_shown() { text_ += '\n'; }
    void reserve(std::size_t n) { text_.reserve(n); }
    // Lines made on another thread, put after the lines so far: taken when the text is.
    void put(Stretch& stretch) { parts_.push_back({std::exchange(text_, std::string()), &stretch}); }
    // The first fault of the stretches put so far, raised: the one making the lines in turn meets
    // first. Once their makers are done.
    void raise_put() const {
        for (const Part& p : parts_)
            if (p.stretch->fault) std::rethrow_exception(p.stretch->fault);
    }
    // The text as the blocks it was made in: the lines and the stretches put, in order. Once the
    // stretches' makers are done.
    common::TextBlocks take() {
        raise_put();
        common::TextBlocks out;
        for (Part& p : parts_) {
            out.push_back(std::move(p.lines));
            out.push_back(std::move(p.stretch->value));
        }
        out.push_back(std::move(text_));
        parts_.clear();
        return out;
    }
    // The lines alone, where no stretch was put.
    std::string take_lines() { return std::move(text_); }

private:
    struct Part {
        std::string lines;  // the lines before the stretch
        Stretch* stretch;
    };
    std::vector<Part> parts_;
    std::string text_;
    std::size_t from_ = 0;
};

// The text of lines made apart, room made for about `room` bytes of them.
template <class F>
std::string made_lines(std::size_t room, F&& f) {
    Lines L;
    L.reserve(room);
    f(L);
    return L.take_lines();
}


// The clips the session holds of each track's own playlist, and the fades and crossfades on it
// and on its alternate ones, worked out once for the account: by the place of the track in the plan.
struct TrackFades {
    std::vector<const ItemRec*> items;
    std::vector<FadeRec> own;
    std::vector<std::vector<FadeRec>> alts;
};
std::vector<TrackFades> fades_of(const Plan& plan, const WrittenClips& w) {
    std::vector<TrackFades> out;
    out.reserve(plan.tracks.size());
    for (const auto& t : plan.tracks) {
        TrackFades& f = out.emplace_back();
        f.items = w.playlists(plan, t).front().second;
        f.own = written_fades(plan, w, t);
        if (t.alts)
            for (const AltRec& a : *t.alts) f.alts.push_back(written_fades(plan, w, t, a));
    }
    return out;
}

std::size_t fades_written(const std::vector<TrackFades>& fades) {
    std::size_t n = 0;
    for (const TrackFades& f : fades) {
        n += f.own.size();
        for (const auto& a : f.alts) n += a.size();
    }
    return n;
}

// About what the lines of a track take: its own lines, and a line of each clip and fade.
std::size_t track_room(const TrackRec& t, const TrackFades& f) {
    std::size_t n = 1024 + 128 * (t.items.size() + f.own.size());
    if (t.alts)
        for (const AltRec& a : *t.alts) n += 128 * a.items.size();
    for (const auto& a : f.alts) n += 128 * a.size();
    return n;
}

// The tracks the session holds: those of the track order, then its video tracks, which the
// video step makes last (one more, "REAPER view", where several tracks place the movie and the top one does not
// already hold what REAPER shows).
// The project's number of the session's track of that name: the track it is made of, or the one
// an aux track stands for; none for a track the session writer makes of no project track.
std::optional<int> project_number(const Plan& plan, const std::string& name) {
    for (const auto& t : plan.tracks)
        if (t.name == name) return t.n;
    for (const auto& m : plan.midi_tracks)
        if (m.name == name) return m.n;
    for (const auto& a : plan.auxes)
        if (a.name == name && a.n > 0) return a.n;
    for (const auto& v : plan.vcas)
        if (v.name == name && v.n > 0) return v.n;
    for (const auto& w : plan.wides)
        if (w.name == name) return w.n;
    return std::nullopt;
}

// A track by the project's number before its quoted name ("track 4 'Boop'" where word is
// "track "), or by its name alone.
std::string numbered(const Plan& plan, const std::string& name, const char* word) {
    const auto n = project_number(plan, name);
    return (n ? word + std::to_string(*n) + " " : std::string()) + repr_text(name);
}

std::size_t session_tracks(const Plan& plan) {
    std::size_t n = plan.order.empty() ? ordersteps::plan_order(plan).order.size() : plan.order.size();
    return n + video_tracks(plan);
}

// The account's first lines: the project, the template and the session written.
void head(Lines& L, const Plan& plan, const std::string& rpp, const std::string& tmpl, const std::string& dst) {
    L.push_back("sorvant spike, ninth rung: a REAPER project written as a Pro Tools session");
    L.push_back("NOT opened in Pro Tools by this tool.");
    L.push_back("");
    L.push_back("project   " + report::shown(abs_norm(rpp)));
    L.push_back(report::shown(version_line(plan.reaper_ver)));
    L.push_back("template  " + report::shown(tmpl) + " (an empty session Pro Tools made)");
    L.push_back("session   " + report::shown(plan.run->placed(dst)));
    const auto files = session_files(plan);
    const long long size = static_cast<long long>(std::filesystem::file_size(dst));
    if (plan.run->options.reference) {
        std::set<std::string> stretched;
        auto collect = [&](const std::vector<ItemRec>& items) {
            for (const auto& it : items)
                if (it.slen && *it.slen != 0) stretched.insert(it.file);
        };
        for (const auto& t : plan.tracks) {
            collect(t.items);
            if (t.alts)
                for (const auto& a : *t.alts) collect(a.items);
        }
        // A converted, decoded or rendered file is a new one, written beside the session all the same.
        std::size_t converted = 0, other = 0;
        for (const FileRec* f : files)
            if (!f->offline && !f->copy.empty() && f->copy != f->path) ++(f->src_rate && *f->src_rate != 0 ? converted : other);
        const std::size_t named = files.size() - converted - other;
        if (converted + other == 0) {
            L.push_back(cfmt("          %lld bytes; --reference: NOTHING copied, the session names the project's own %zu "
                             "audio file(s) where they lie",
                             size, named));
        } else {
            std::vector<std::string> kinds;
            if (converted) kinds.push_back(cfmt("%zu converted to the session's rate", converted));
            if (other) kinds.push_back(cfmt("%zu decoded or rendered", other));
            L.push_back(cfmt("          %lld bytes; --reference: the session names the project's own %zu audio file(s) "
                             "where they lie, and %zu new file(s) are written into Audio Files\\ (",
                             size, named, converted + other) +
                        common::join(kinds, ", ") + ")");
        }
        if (!stretched.empty())
            L.push_back(cfmt("          the first time Pro Tools opens the session it adds its Elastic Audio analysis to "
                             "%zu of those file(s), the ones under a stretched clip (measured: about 7 KB after the "
                             "audio; the audio itself is not changed)",
                             stretched.size()));
        L.push_back("          Pro Tools WRITES INTO those files when it opens the session: it adds data of its own "
                    "after the audio (measured: three");
        L.push_back("          chunks, about 2 KB a file; the audio itself is not changed). Their size, date and "
                    "checksum change.");
    } else {
        std::size_t off = std::count_if(files.begin(), files.end(), [](const FileRec* f) { return f->offline; });
        L.push_back(cfmt("          %lld bytes; audio copied beside it into Audio Files\\ (%zu file(s))", size,
                         files.size() - off) +
                    (off ? cfmt("; %zu more named offline (MISSING AUDIO)", off) : std::string()));
    }
    L.push_back("");
}

// The session's track order and what it holds.
void holds(Lines& L, const Plan& plan, const WrittenClips& w, const std::vector<TrackFades>& fades) {
    // In the session's order, each by the project's number, as every other line names it.
    std::vector<std::string> placed;
    for (const auto& name : plan.order) placed.push_back(numbered(plan, name, ""));
    L.push_back(std::string("TRACK ORDER, the project's") +
                (plan.master_name && !plan.master_name->empty() ? " (the master fader last)" : "") + ": " +
                join(placed, ", "));
    // What the session holds: the clips the steps wrote and the files they play.
    std::size_t clips = 0;
    for (const TrackFades& f : fades) clips += f.items.size();
    std::string wide;
    if (!plan.wides.empty()) {
        // The files the wide tracks play: a wide file left out of its track is not among them.
        std::size_t wclips = 0;
        std::set<std::string> wfiles;
        for (const auto& w : plan.wides) {
            wfiles.insert(w.file);
            for (const auto& part : w.parts) wclips += part.places.size();
        }
        wide = cfmt("; %zu WIDE track(s) of %zu clip(s) each a channel, of %zu file(s) of 3 to 8 channels",
                    plan.wides.size(), wclips, wfiles.size());
    }
    L.push_back(cfmt("WRITTEN: %zu track(s), %zu clip(s) of %zu audio file(s), %zu marker(s), %zu fade(s) and crossfade(s), "
                     "at %lld Hz",
                     session_tracks(plan), clips, written_files(plan, w).size(), plan.markers.size(), fades_written(fades),
                     static_cast<long long>(plan.rate)) +
                wide);
}

// The session tools whose lines name them; the mute and mix lines name none.
const std::set<std::string> TOOLS = {
    "addalts",  "addara",   "addaux",   "addbus",    "addinsert", "addmarkers",  "addmaster",  "addmidi",
    "addmidiclip", "addnotes", "addplugout", "addsend", "addvca", "addvideo", "addwide", "balsplit",
    "clearout", "colorscheme", "masterpan", "reorder", "sessionpaths", "setauto", "setclips", "setdepth",
    "setelastic", "setfolder", "setgroups", "setmidiout", "setstrip", "settc", "settempo", "settick"};

// The automation lanes of a track as the account names them.
std::vector<std::string> lanes_of(const std::optional<Lane>& vol, const std::optional<Lane>& pan,
                                  const std::optional<std::map<std::string, Lane>>& knobs, const std::optional<Lane>& mute) {
    std::vector<std::string> lanes;
    auto lane = [&](const std::optional<Lane>& l, const char* what) {
        if (l) lanes.push_back(cfmt("a %s lane of %zu breakpoint(s)", what, l->second.size()));
    };
    lane(vol, "volume");
    lane(pan, "pan");
    if (knobs)
        for (const auto& [key, l] : *knobs) lane(l, key == "pan" ? "left knob's pan" : "right knob's pan");
    lane(mute, "mute");
    return lanes;
}

// A balance build as the session holds it: the track's send into its bus, and the two mono aux
// tracks, made after the project's tracks, that play the bus's halves.
void build_lines(Lines& L, const Plan& plan, const TrackRec& t) {
    if (!t.balsplit) return;
    const auto names = plan.bal_names.find(t.name);
    if (names == plan.bal_names.end()) return;
    const BuildRec& b = *t.balsplit;
    const auto [lp, rp] = b.pans.value_or(std::make_pair(-100, 100));
    L.push_back("    BUILT: it sends into " + repr_text(b.bus) + " and has no main output; its sides play on two mono "
                "aux tracks:");
    auto side = [&](const std::string& name, const Lane& vol, int pan, std::size_t k) {
        // "Bus N-M" has the halves "Bus N" and "Bus M".
        const std::size_t dash = b.bus.find('-');
        const std::string half = k == 0 ? b.bus.substr(0, dash) : "Bus " + b.bus.substr(dash + 1);
        std::string line = "      " + repr_text(name) + ": input " + repr_text(half) + ", fader " +
                           stripvalues::fmt_vol(vol.first) + cfmt(", pan %d", pan);
        if (!vol.second.empty()) line += cfmt("; a volume lane of %zu breakpoint(s)", vol.second.size());
        if (b.panlanes) {
            const Lane& pl = k ? b.panlanes->second : b.panlanes->first;
            if (!pl.second.empty()) line += cfmt("; a pan lane of %zu breakpoint(s)", pl.second.size());
        }
        if (t.sides_clear) line += "; NO main output";
        L.push_back(line);
    };
    side(names->second.first, b.L, lp, 0);
    side(names->second.second, b.R, rp, 1);
}

// Where a part of a layer sum plays: the aux track its send goes into, which sums the layers.
std::string layer_sum_of(const Plan& plan, const TrackRec& t) {
    for (const auto& a : plan.auxes)
        for (const auto& s : a.sends)
            if (s.track == t.name && s.n == t.n)
                return "it is one of the track's layers and plays into the aux track " + repr_text(a.name) +
                       ", which sums them";
    return "it is one of the track's layers and plays into the aux track that sums them";
}

// Why a track the project plays by no main output of its own has none in the session.
std::string no_main_why(const Plan& plan, int n) {
    if (!plan.main_lost.contains(n)) return "the project's master send is off";
    const auto off = plan.main_offs.find(n);
    const int ch = 1 + (off == plan.main_offs.end() ? 0 : off->second);
    return cfmt("the project's main send goes to the parent's channels %d/%d", ch, ch + 1);
}

// The MIDI and instrument tracks, each with its clips.
void midi_lines(Lines& L, const Plan& plan) {
    for (const auto& m : plan.midi_tracks) {
        if (m.inst) {
            const Mix x = m.mix.value_or(Mix{});
            L.push_back("  INSTRUMENT track " + repr_text(m.name) + cfmt(" (project track %d; its instrument in the project: ", m.n) +
                        *m.inst + "), stereo, tick-based: fader " + stripvalues::fmt_vol(x.vol.value_or(0)) +
                        cfmt(", left knob %d, right knob %d", x.panl.value_or(-100), x.panr.value_or(100)) +
                        (m.mute ? ", MUTED" : "") + (m.clear ? ", NO main output (" + no_main_why(plan, m.n) + ")" : "") +
                        cfmt("; %zu clip(s)", m.clips.size()));
            if (m.vauto || m.mauto)
                L.push_back(cfmt("      with %zu volume and %zu mute breakpoint(s); the fader and mute above are the "
                                 "session start's",
                                 m.vauto ? m.vauto->second.size() : 0, m.mauto ? m.mauto->second.size() : 0));
        } else {
            L.push_back("  MIDI track " + repr_text(m.name) + cfmt(" (project track %d), tick-based", m.n) +
                        (m.midimute ? ", MUTED" : "") + cfmt(": %zu clip(s)", m.clips.size()));
        }
        for (const MidiClip& c : m.clips) {
            std::string streams;
            for (const MidiStream& s : c.streams)
                streams += "; " + (s.kind == 1   ? std::string("pitch bend")
                                   : s.kind == 2 ? cfmt("controller %d", s.number)
                                                 : std::string("channel aftertouch")) +
                           cfmt(": %zu event(s)", s.points.size());
            if (!c.sysex.empty()) streams += cfmt("; %zu sysex message(s)", c.sysex.size());
            L.push_back("      clip " + repr_text(c.name) + (c.mute ? " (MUTED)" : "") +
                        cfmt(" at tick %lld (%.6f quarter notes) for %lld ticks: %zu note(s)", static_cast<long long>(c.start),
                             static_cast<double>(c.start) / static_cast<double>(settempo::TPQ), static_cast<long long>(c.length), midi::notes_inside(c)) +
                        streams);
        }
    }
}

// A track as the session holds it: its width, its fader, pan or knobs, mute and automation
// lanes; every setting of the project's beyond that is under NOT WRITTEN.
// The lines of each clip follow, of its own playlist and then of each alternate one.
void track_lines(Lines& L, const Plan& plan, const WrittenClips& w, const TrackRec& t, const TrackFades& tf) {
    // The file of the clip line before and its name shown, made again where a clip names another.
    const std::string* clip_file = nullptr;
    std::string clip_base;
    const std::string tn = cfmt("  track %d ", t.n) + repr_text(t.name);
    const Mix& x = t.mix;
    const bool empty = !x.vol && !x.pan && !x.panl && !x.panr;
    const std::string pan = t.width == 2 ? cfmt("left knob %d, right knob %d", x.panl.value_or(-100), x.panr.value_or(100))
                                         : cfmt("pan %d", x.pan.value_or(0));
    const bool lanes = t.vauto || t.pauto || t.pauto2 || t.mauto;
    if (t.amode != 1) {
        const auto m = std::find_if(setauto::MODES.begin(), setauto::MODES.end(), [&](const auto& e) { return e.first == t.amode; });
        if (m == setauto::MODES.end()) throw std::logic_error(cfmt("automation mode %d is none of the session's", t.amode));
        L.push_back(tn + " is in automation mode " + m->second + ":");
    }
    if (t.mauto)
        L.push_back(tn + cfmt(" has MUTE AUTOMATION: %zu breakpoint(s); the mute below is its state at the session start:",
                              t.mauto->second.size()));
    if (t.pauto)
        L.push_back(tn + cfmt(" has PAN AUTOMATION: %zu breakpoint(s); the pan below is its place at the session start:",
                              t.pauto->second.size()));
    if (t.pauto2) {
        std::vector<std::string> knobs;
        for (const char* key : {"pan", "panr"})
            if (const auto k = t.pauto2->find(key); k != t.pauto2->end())
                knobs.push_back(cfmt("the %s knob (%zu breakpoint(s))", key == std::string("pan") ? "left" : "right",
                                     k->second.second.size()));
        L.push_back(tn + " has PAN AUTOMATION on " + join(knobs, " and ") +
                    "; the knobs below are their places at the session start:");
    }
    if (t.vauto)
        L.push_back(tn + cfmt(" has VOLUME AUTOMATION: %zu breakpoint(s); the fader below is its value at the session start:",
                              t.vauto->second.size()));
    if (t.clear)
        L.push_back(tn + " has NO main output (" +
                    (t.infolder   ? cfmt("it is in the folder of track %d, an aux track here", *t.infolder)
                     : t.chainpart ? "it plays into the aux track " + repr_text(*t.chainpart) +
                                         ", which holds the rest of its chain"
                     : t.layerpart ? layer_sum_of(plan, t)
                                   : no_main_why(plan, t.n)) +
                    "):");
    const Strip& st = t.strip;
    std::string strip;
    if (st.color) strip += cfmt("; color number %d", *st.color);
    if (st.height && !st.height->empty()) {
        std::string h = *st.height;
        for (auto& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        h[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(h[0])));
        strip += "; height " + h;
    }
    if (st.comment && !st.comment->empty()) strip += "; comment " + repr_text(*st.comment);
    L.push_back(tn + ": " + (t.width == 2 ? "stereo" : "mono") + (t.mute ? ", MUTED" : "") + (st.solo ? ", SOLOED" : "") +
                (st.safe ? ", SOLO SAFE" : "") + (st.hidden ? ", HIDDEN" : "") + "; fader " +
                stripvalues::fmt_vol(x.vol.value_or(0)) + ", " + pan +
                (empty && !t.mute && !lanes ? " (what a new track has: nothing of the mix written)" : "") + strip);
    auto clip_line = [&](const ItemRec& c) {
        if (!clip_file || c.file != *clip_file) {
            const FileRec* f = plan.files.find(c.file);
            if (!f) throw std::logic_error("a clip names the file " + c.file + ", which the plan does not hold");
            clip_file = &c.file;
            // The file the session names: a file named where it lies keeps its own name.
            clip_base = report::shown(f->copy.empty() ? f->base : std::filesystem::path(f->copy).filename().string());
        }
        std::string& line = L.begin();
        // "     clip ", the quoted name padded to 22 characters and " at %9lld, length %8lld, from
        // frame %8lld of ", made in one piece; a name quoted otherwise than as it stands is put
        // on its own.
        char row[192];
        char* p = text_at(row, "     clip ");
        if (c.label.size() <= NAME_ROOM && common::repr_as_it_stands(c.label)) {
            *p++ = '\'';
            p = text_at(p, c.label);
            *p++ = '\'';
            if (c.label.size() + 2 < 22) p = std::fill_n(p, 22 - (c.label.size() + 2), ' ');
        } else {
            line.append(row, static_cast<std::size_t>(p - row));
            const std::size_t name_at = line.size();
            common::append_repr(line, c.label);
            pad_from(line, name_at, 22);
            p = row;
        }
        p = number_at(text_at(p, " at "), c.pos, 9);
        p = number_at(text_at(p, ", length "), c.len, 8);
        p = number_at(text_at(p, ", from frame "), c.src, 8);
        p = text_at(p, " of ");
        line.append(row, static_cast<std::size_t>(p - row));
        line += clip_base;
        if (c.whole) line += " (the whole file)";
        if (c.mute) line += ", MUTED";
        if (c.lock) line += ", LOCKED";
        if (c.gain && *c.gain != 0) line += cfmt(", gain %+.1f dB", *c.gain);
        L.end_shown();
    };
    // "     %-9s %9lld to %9lld (%lld samples[, the clips meet at %lld]), " and the shape, a line a fade.
    // A track's fades mostly share a few shapes: the texts of the fields met are kept, each with
    // whether it is printable ASCII, so a line of such fields ends as it stands.
    struct Fields {
        std::string of, text;
        bool shown = true;
    };
    std::vector<Fields> fields_met;
    std::size_t fields_next = 0;  // the one a new text takes once there are FIELDS_KEPT
    constexpr std::size_t FIELDS_KEPT = 8;
    auto fade_lines = [&](const std::vector<FadeRec>& fades) {
        for (const FadeRec& f : fades) {
            const std::string_view kind = f.what == "in" ? "fade in" : f.what == "out" ? "fade out" : "crossfade";
            const std::size_t comma = f.shape.find(',');
            // All but the shape fields made in one piece.
            char row[192];
            char* p = text_at(row, "     ");
            p = text_at(p, kind);
            if (kind.size() < 9) p = std::fill_n(p, 9 - kind.size(), ' ');
            *p++ = ' ';
            p = number_at(p, f.place - f.pre, 9);
            p = number_at(text_at(p, " to "), f.place - f.pre + f.total, 9);
            p = number_at(text_at(p, " ("), f.total, 0);
            p = text_at(p, " samples");
            if (f.what == "x") p = number_at(text_at(p, ", the clips meet at "), f.place, 0);
            p = text_at(p, "), ");
            p = text_at(p, starts(f.shape, "eg") ? "equal gain" : "equal power");
            std::string& line = L.begin();
            line.append(row, static_cast<std::size_t>(p - row));
            if (comma == std::string::npos) {
                L.end_shown();
                continue;
            }
            const std::string_view fields = std::string_view(f.shape).substr(comma + 1);
            auto met = std::find_if(fields_met.begin(), fields_met.end(), [&](const Fields& m) { return m.of == fields; });
            if (met == fields_met.end()) {
                if (fields_met.size() < FIELDS_KEPT) {
                    met = fields_met.emplace(fields_met.end());
                } else {
                    met = fields_met.begin() + static_cast<std::ptrdiff_t>(fields_next);
                    fields_next = (fields_next + 1) % FIELDS_KEPT;
                }
                met->of.assign(fields);
                met->text = shape_fields_text(fields);
                met->shown = common::printable_ascii_end(met->text, 0) == met->text.size();
            }
            line.append(", shape fields ").append(met->text);
            if (met->shown) L.end_shown();
            else L.end();
        }
    };
    for (const ItemRec* c : tf.items) clip_line(*c);
    fade_lines(tf.own);
    // Each alternate playlist with the clips written on it, in its lane's order.
    if (t.alts)
        for (std::size_t ai = 0; ai < t.alts->size(); ++ai) {
            const AltRec& a = (*t.alts)[ai];
            std::vector<const ItemRec*> clips;
            for (const auto& g : w.clips(plan, t, a).groups)
                clips.insert(clips.end(), g.items.begin(), g.items.end());
            std::stable_sort(clips.begin(), clips.end(), [](const ItemRec* x, const ItemRec* y) {
                return std::make_pair(x->pos, x->pos + x->len) < std::make_pair(y->pos, y->pos + y->len);
            });
            L.push_back("    alternate playlist " + repr_text(a.name) + cfmt(": %zu clip(s)", clips.size()));
            for (const ItemRec* c : clips) clip_line(*c);
            fade_lines(tf.alts[ai]);
        }
    build_lines(L, plan, t);
}

// The aux tracks, the master's pan and fader, and the wide tracks.
void other_tracks(Lines& L, const Plan& plan) {
    // The aux tracks, made after the audio tracks and then put in the planned order, each with
    // the sends into it.
    for (std::size_t i = 0; i < plan.auxes.size(); ++i) {
        const AuxRec& a = plan.auxes[i];
        // An aux track fed by an instrument's output path takes no bus.
        const std::string input =
            a.plugout ? cfmt("outputs %d-%d of the instrument on ", 2 * a.plugout->k + 1, 2 * a.plugout->k + 2) +
                            repr_text(a.plugout->inst) + cfmt(" ('Aux %d')", a.plugout->k)
                      : repr_text(a.bus);
        std::string line = "  " + numbered(plan, a.name, "track ") + ": a stereo AUX track" +
                           (a.mute ? ", MUTED" : "") + "; input " + input + "; fader " +
                           stripvalues::fmt_vol(a.vol) + cfmt("; %zu send(s) into it", a.sends.size()) +
                           (a.sends.empty() ? "" : ":");
        L.push_back(line);
        for (const SendEntry& e : a.sends) {
            const std::string pan = !e.stereo ? cfmt("pan %d", e.pan)
                                    : e.knobs == std::pair<int, int>{-100, 100}
                                        ? std::string("knobs hard left and right")
                                        : cfmt("knobs %+d and %+d", e.knobs.first, e.knobs.second);
            L.push_back("     send from " + repr_text(e.track) + ": " + (e.pre ? "PRE-fader" : "post-fader") + ", level " +
                        stripvalues::fmt_vol(e.level) + ", " + pan + (e.mute ? ", MUTED" : "") +
                        (e.vauto ? cfmt("; LEVEL AUTOMATION, %zu breakpoint(s)", e.vauto->second.size()) : "") +
                        (e.mauto ? cfmt("; MUTE AUTOMATION, %zu breakpoint(s)", e.mauto->second.size()) : ""));
        }
        if (const auto lanes = lanes_of(a.vauto, std::nullopt, a.pauto2, a.mauto); !lanes.empty())
            L.push_back("    its automation: " + join(lanes, ", "));
    }
    if (plan.master_pan_built)
        L.push_back("  the master's pan: every track sends into 'Bus 23-24' and has no main output; two mono aux tracks "
                    "made last, 'Master L' and 'Master R', take the bus's two halves");
    // The master fader track stands for no project track: it is named alone.
    if (plan.master && plan.master_name)
        L.push_back("  " + repr_text(*plan.master_name) +
                    ": a stereo MASTER FADER track, fader " + stripvalues::fmt_vol(static_cast<int>(*plan.master)) +
                    " (the project's master fader)");
    // The wide tracks, each with its clips, the bus it outputs into and the returns that play it.
    for (const auto& w : plan.wides) {
        const FileRec* f = plan.wide_files.find(w.file);
        std::size_t clips = 0;
        for (const auto& part : w.parts) clips += part.places.size();
        const std::string out = w.bus ? "output " + repr_text(w.bus->name) : std::string("NO output");
        L.push_back("  wide track " + repr_text(w.name) +
                    cfmt(" (project track %d): %s, %d channels%s; ", w.n, w.format.c_str(), w.nch,
                         w.ticks ? ", tick-based" : "") +
                    out + cfmt("; %zu clip(s) on each of its %d playlists", clips, w.nch));
        for (const auto& part : w.parts) {
            std::vector<std::string> at;
            for (auto p : part.places) at.push_back(cfmt("%lld", static_cast<long long>(p)));
            L.push_back("     clip " + padded(repr_text(part.name), 22) + " at " + join(at, ", ") +
                        cfmt(", length %8lld, from frame %8lld of ", static_cast<long long>(part.len),
                             static_cast<long long>(part.src)) +
                        report::shown(f ? f->base : w.file));
        }
        if (!w.bus) continue;
        const std::string bus = w.bus->name.substr(0, w.bus->name.size() - w.sub.size());
        for (const auto& r : w.returns)
            L.push_back("     return " + repr_text(r.name) + ": a mono AUX track, input " + repr_text(bus + r.suffix) +
                        cfmt(", pan %d, fader ", r.pan) + stripvalues::fmt_vol(r.fader) + (w.mute ? ", MUTED" : ""));
    }
}

// The session's timecode, tempo and meter maps and memory locations.
void timeline(Lines& L, const Plan& plan) {
    const double tpq = static_cast<double>(settempo::TPQ);
    if (plan.tc && !plan.tc->first.empty())
        L.push_back("  timecode rate " + plan.tc->first +
                    cfmt(", session start %lld frame(s) at that rate", static_cast<long long>(plan.tc->second)));
    if (plan.tempo)
        for (const auto& [tick, bpm] : *plan.tempo)
            L.push_back(cfmt("  tempo %.6g BPM from %.6f quarter notes after the start", bpm, static_cast<double>(tick) / tpq));
    if (plan.meters)
        for (const auto& m : *plan.meters)
            L.push_back(cfmt("  meter %lld/%lld from bar %lld (%.6f quarter notes after the start)", static_cast<long long>(m[2]),
                             static_cast<long long>(m[3]), static_cast<long long>(m[1]), static_cast<double>(m[0]) / tpq));
    for (const auto& m : plan.markers)
        L.push_back(cfmt("  memory location %d, ", m.number) + (m.region ? "a selection (the project's region)" : "a marker") +
                    " " + repr_text(m.name) + cfmt(" at sample %lld", static_cast<long long>(m.sample)) +
                    (m.region && m.end ? cfmt(" to %lld", static_cast<long long>(*m.end)) : "") +
                    (m.color ? cfmt(", color %d", *m.color) : ""));
}

// The receives of the not-written lines that a line of their own details, each by its where and
// its "receive from track N".
std::set<std::pair<std::string, std::string>> detailed_receives(const Plan& plan) {
    std::set<std::pair<std::string, std::string>> detailed;
    for (const auto& [w, what] : plan.not_written)
        if (starts(what, "receive from track ") && what.find(':') != std::string::npos)
            detailed.insert({w, what.substr(0, what.find(':'))});
    return detailed;
}

// The not-written lines from the plan's line from up to to, a bare receive that another line
// details left out.
void unwritten_lines(Lines& L, const Plan& plan, const std::set<std::pair<std::string, std::string>>& detailed,
                     std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        const auto& [w, what] = plan.not_written[i];
        bool bare = starts(what, "receive from track ") && what.size() > 19 &&
                    std::all_of(what.begin() + 19, what.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (bare && detailed.count({w, what})) continue;
        // "  where: what", its room made at once.
        std::string& line = L.begin();
        const std::size_t at = line.size();
        line.resize(at + 4 + w.size() + what.size());
        text_at(text_at(text_at(text_at(line.data() + at, "  "), w), ": "), what);
        L.end();
    }
}

void lacks(Lines& L, const Plan& plan, std::vector<Stretch>& unwritten) {
    if (!plan.not_made.empty()) {
        L.push_back(cfmt("TRACKS NOT MADE: %zu of the project's %zu track(s). Each plays no audio file this tool writes "
                         "and is not empty either",
                         plan.not_made.size(),
                         std::max(static_cast<std::size_t>(std::max(plan.track_count, 0)),
                                  plan.not_made.size() + plan.tracks.size())));
        L.push_back("  (in a project quorvel's reader made these are Pro Tools' instrument, MIDI and aux tracks; no rung "
                    "makes one).");
        L.push_back("  The session has NO track of these names, and whatever they did to the sound is not in it:");
        for (const auto& m : plan.not_made)
            L.push_back("  " + m.where + ": " + m.why +
                        (m.muted ? "; muted in the project" : ""));
        L.push_back("");
    }
    if (!plan.missing.empty()) {
        L.push_back(cfmt("MISSING AUDIO: %zu audio file(s) the project plays are not where it says%s. Each item that "
                         "plays one is in the session",
                         plan.missing.size(), plan.finds.empty() ? "" : ", nor in the folders given with --find"));
        L.push_back("  as an OFFLINE clip naming the file where the project says it lies (Pro Tools lists the file in "
                    "its Missing Files box;");
        L.push_back("  relink it there), unless its line says otherwise:");
        std::vector<std::string> paths;
        for (const auto& [p, places] : plan.missing) paths.push_back(p);
        std::sort(paths.begin(), paths.end());
        for (const auto& p : paths) {
            L.push_back("  " + report::shown(p));
            for (const auto& w : *plan.missing.find(p)) {
                const std::string* why = plan.offline_out.find(w);
                L.push_back("     " + w + (why ? ": " + *why : std::string()));
            }
        }
        L.push_back("");
    }
    if (!plan.left_out.empty()) {
        L.push_back(cfmt("ITEMS LEFT OUT: %zu item(s) of the project are NOT in the session, each for the reason given. "
                         "Where the project plays one,",
                         plan.left_out.size()));
        L.push_back("  the session is silent on that track:");
        for (const auto& t : plan.left_out) L.push_back("  " + t);
        L.push_back("");
    }
    if (!plan.unsupported.empty()) {
        L.push_back(cfmt("AUDIO OF A KIND NOT WRITTEN: %zu audio file(s) the project plays are there but are not "
                         "written. Each item that plays one is",
                         plan.unsupported.size()));
        L.push_back("  NOT in the session (it holds no clip and no file entry for them; convert the file to a WAV at "
                    "the project's rate and");
        L.push_back("  convert again):");
        std::vector<std::string> paths;
        for (const auto& [p, v] : plan.unsupported) paths.push_back(p);
        std::sort(paths.begin(), paths.end());
        for (const auto& p : paths) {
            const auto& [why, places] = *plan.unsupported.find(p);
            L.push_back("  " + report::shown(p) + ": " + why);
            for (const auto& w : places) L.push_back("     " + w);
        }
        L.push_back("");
    }
    L.push_back("NOT WRITTEN (the session differs from the project in each of these):");
    if (plan.not_written.empty()) L.push_back("  (nothing: the project holds nothing beyond what was written)");
    for (Stretch& s : unwritten) L.put(s);
    L.push_back("");
    bool unread = false;
    for (const auto& [level, kinds] : plan.unread_kinds) unread = unread || !kinds.empty();
    if (unread) {
        L.push_back("NOT LOOKED AT: kinds of line in the project that this tool does not read. What they say is not in "
                    "the session");
        L.push_back("  (colors, heights, grid, record settings and the like; a kind that changes the SOUND and is "
                    "missing above belongs there):");
        for (const auto& [level, word] : std::vector<std::pair<std::string, std::string>>{
                 {"project", "the project"}, {"track", "tracks"}, {"item", "items"}}) {
            auto it = plan.unread_kinds.find(level);
            if (it == plan.unread_kinds.end() || it->second.empty()) continue;
            std::vector<std::pair<std::string, int>> kinds(it->second.begin(), it->second.end());
            std::sort(kinds.begin(), kinds.end());
            std::vector<std::string> parts;
            for (const auto& [k, n] : kinds) parts.push_back(cfmt("%s (%d)", k.c_str(), n));
            L.push_back("  " + word + ": " + join(parts, ", "));
        }
        L.push_back("");
    }
}

void pan_law(Lines& L, const Plan& plan) {
    const char* taper = plan.panflags == 0   ? "the taper of a project without that line"
                        : plan.panflags == 2 ? "the linear taper"
                        : plan.panflags == 3 ? "what REAPER itself saves"
                                             : "see reaper_mono";
    L.push_back(cfmt("PAN TAPER: the project's PANLAWFLAGS is %lld (%s); what REAPER plays of a panned mono track under "
                     "each taper is in the notes",
                     plan.panflags, taper));
    L.push_back("  wherever a fader or a pan was written other than the project's.");
    const std::string D = plan.depth ? *plan.depth : "3.0";
    auto centre = std::find_if(setdepth::CENTER.begin(), setdepth::CENTER.end(),
                               [&](const auto& c) { return c.first == D; });
    if (centre == setdepth::CENTER.end()) throw std::logic_error("the Pan Depth " + D + " was never measured");
    const double C = 20.0 * std::log10(centre->second);
    if (plan.depth) {
        L.push_back(cfmt("PAN LAW: the project's PANLAW is %.10g (%s at the center), written as Pro Tools' Pan Depth -%s "
                         "dB: a centered mono track",
                         plan.panlaw, db(plan.panlaw).c_str(), D.c_str()));
        L.push_back(cfmt("  on a stereo output is at %.3f dB on each side there (measured on Pro Tools' bounces).", C));
    } else {
        int raised = 0, lowered = 0, moved = 0;
        for (const auto& t : plan.tracks) {
            moved += t.law_pan.has_value();
            if (!(t.k > 0) || std::fabs(20.0 * std::log10(t.k)) <= 0.005) continue;
            (t.k > 1 ? raised : lowered) += 1;
        }
        L.push_back(cfmt("PAN LAW: the project's pan law is %s at the center (PANLAW %.10g); the session is at Pro Tools' "
                         "pan depth of -3 dB.",
                         db(plan.panlaw).c_str(), plan.panlaw));
        L.push_back("  Where REAPER plays a track at another level than Pro Tools does at the same pan, the track's "
                    "FADER is moved by the");
        L.push_back(cfmt("  difference, and its volume automation with it, so it plays as in REAPER: %d fader(s) raised, "
                         "%d lowered, %d pan(s) moved.",
                         raised, lowered, moved));
        L.push_back("  Each is named below in a line beginning \"PAN LAW:\" (measured against REAPER's render: both "
                    "sides within 0.09 dB, a");
        L.push_back("  fader being in tenths of a dB and a pan a whole number). A Pan Depth is written only where it is "
                    "REAPER's curve at");
        L.push_back("  every pan (-3.0, or -6.0 under the linear taper), or when another one is asked for.");
    }
    L.push_back("  Pro Tools at Pan Depth -3.0 pans at constant power (measured, tenth rung: cos and sin of the place to "
                "within 0.001 dB).");
    if (D == "6.0" && plan.depth_exact) {
        L.push_back("  Pan Depth -6.0 against REAPER's linear taper at this law was measured at eleven pans: 0.001 dB.");
    } else if (D != "3.0") {
        L.push_back("  That was measured at Pan Depth -3.0. At -" + D +
                    " only the CENTER was measured: what a track panned off center does there,");
        L.push_back("  against what REAPER does under this pan law, is NOT measured.");
    }
}

// A tool's line with each "track N 'name'" numbered as the account numbers tracks, by the
// project: the tools number a track by its place in the session. A track the project does not
// number is named without one.
std::string project_numbered(const Plan& plan, const std::string& line) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t hit = line.find("track "); hit != std::string::npos; hit = line.find("track ", at)) {
        std::size_t p = hit + 6, digits = p;
        while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
        const bool word_start = hit == 0 || !std::isalnum(static_cast<unsigned char>(line[hit - 1]));
        if (!word_start || digits == p || digits + 1 >= line.size() || line[digits] != ' ' ||
            (line[digits + 1] != '\'' && line[digits + 1] != '"')) {
            out.append(line, at, p - at);
            at = p;
            continue;
        }
        // The quoted name as repr_text writes it: a backslash escapes the character after it.
        const char q = line[digits + 1];
        std::size_t end = digits + 2;
        while (end < line.size() && line[end] != q) end += line[end] == '\\' ? 2 : 1;
        if (end >= line.size()) {
            out.append(line, at, p - at);
            at = p;
            continue;
        }
        const std::string quoted = line.substr(digits + 1, end + 1 - (digits + 1));
        std::optional<int> n;
        for (const std::string& name : plan.order)
            if (repr_text(name) == quoted) {
                n = project_number(plan, name);
                break;
            }
        out.append(line, at, p - at);
        if (n) out += std::to_string(*n) + " ";
        out += quoted;
        at = end + 1;
    }
    out.append(line, at, std::string::npos);
    return out;
}

// The steps by which the session was built: the runs of the tools, then the lines of the tools
// that name themselves, and the mute and mix lines, which do not. A name a tool gave as a byte
// string is told as a text.
void how_lines(Lines& L, const Plan& plan, const std::vector<ToolRun>& runs, const std::vector<std::string>& mix_log) {
    L.push_back(cfmt("HOW: addtracks (%zu track(s) into the empty session), then one run per file per track:",
                     plan.tracks.size()));
    for (const auto& r : runs) L.push_back("  " + r.tool + "  " + r.what + " on " + repr_text(r.track) + ": " + join(r.args, "  "));
    for (const auto& logged : mix_log) {
        const std::string m = project_numbered(plan, common::text_literals(logged));
        const std::size_t colon = m.find(": ");
        const std::string tool = colon == std::string::npos ? std::string() : m.substr(0, colon);
        if (TOOLS.count(tool) || m.starts_with("setmix's places on the aux "))
            L.push_back("  " + m);
        else
            L.push_back("  setmute / setmix / setstrip  " + m);
    }
}

}  // namespace

common::TextBlocks report(const PlanPtr& planp, const std::string& rpp, const std::string& tmpl, const std::string& dst,
                          const std::vector<ToolRun>& runs, const std::vector<std::string>& mix_log,
                          const WrittenClipsPtr& written) {
    const Plan& plan = *planp;
    // The first lines, the lines of each track, the not-written lines in stretches and the steps
    // are made on other threads while the rest is made here, each put in its place and taken
    // with the text. A fault of the lines made here is raised only where no stretch before it
    // has one: what the lines made in turn meet first. The tracks wait for the written clips.
    constexpr std::size_t UNWRITTEN_STRETCH = 512;
    Stretch top, how;
    std::vector<Stretch> unwritten((plan.not_written.size() + UNWRITTEN_STRETCH - 1) / UNWRITTEN_STRETCH);
    std::vector<Stretch> tracks(plan.tracks.size());
    const auto detailed = detailed_receives(plan);
    WrittenClipsPtr w;
    std::vector<TrackFades> fades;
    std::promise<void> clips_known;
    const std::shared_future<void> known = clips_known.get_future().share();
    // The stretches are made on a thread of their own while the clips are worked out here; where
    // the system gives no thread, they are made here once the clips are known.
    std::exception_ptr making_fault;
    auto make_stretches = [&] {
        try {
            common::each_of(
                2 + unwritten.size() + tracks.size(),
                [&](std::size_t i) {
                    if (i == 0) {
                        top.make([&] { return made_lines(4096, [&](Lines& L) { head(L, plan, rpp, tmpl, dst); }); });
                    } else if (i == 1) {
                        how.make([&] { return made_lines(0, [&](Lines& L) { how_lines(L, plan, runs, mix_log); }); });
                    } else if (i < 2 + unwritten.size()) {
                        const std::size_t from = (i - 2) * UNWRITTEN_STRETCH;
                        const std::size_t to = std::min(plan.not_written.size(), from + UNWRITTEN_STRETCH);
                        std::size_t bytes = 0;
                        for (std::size_t k = from; k < to; ++k)
                            bytes += plan.not_written[k].first.size() + plan.not_written[k].second.size() + 5;
                        unwritten[i - 2].make(
                            [&] { return made_lines(bytes, [&](Lines& L) { unwritten_lines(L, plan, detailed, from, to); }); });
                    } else {
                        const std::size_t k = i - 2 - unwritten.size();
                        tracks[k].make([&] {
                            known.get();
                            return made_lines(track_room(plan.tracks[k], fades[k]), [&](Lines& L) {
                                track_lines(L, plan, *w, plan.tracks[k], fades[k]);
                            });
                        });
                    }
                },
                5, 1);
        } catch (...) {
            making_fault = std::current_exception();
        }
    };
    std::jthread making;
    try {
        making = std::jthread(make_stretches);
    } catch (const std::system_error&) {
        // No thread to be had: made below, in turn.
    }
    const bool made_here = !making.joinable();
    // The stretches made, and what making them threw raised: once the clips are known.
    auto stretches_made = [&] {
        if (made_here) make_stretches();
        else making.join();
        if (making_fault) std::rethrow_exception(making_fault);
    };
    try {
        w = written_clips_of(plan, written);
        fades = fades_of(plan, *w);
        clips_known.set_value();
    } catch (...) {
        clips_known.set_exception(std::current_exception());
        throw;
    }
    Lines L;
    try {
        L.put(top);
        holds(L, plan, *w, fades);
        midi_lines(L, plan);
        for (Stretch& s : tracks) L.put(s);
        other_tracks(L, plan);
        timeline(L, plan);
        L.push_back("");
        lacks(L, plan, unwritten);
        pan_law(L, plan);
        if (fades_written(fades) != 0) {
            L.push_back("FADES: a fade lies ON its clip (the clip's rows above include the fade's stretch; Pro Tools lists "
                        "the clip without it).");
            L.push_back("  Each REAPER fade is written as the Pro Tools fade that plays the curve REAPER was MEASURED to "
                        "play for its shape and");
            L.push_back("  curvature (twenty-seventh rung: REAPER's render of each against Pro Tools' bounce, 0.05 dB or "
                        "closer where both are");
            L.push_back("  above -40 dB). A shape with no such counterpart is listed above as A DIFFERENT CURVE.");
        }
        if (!plan.notes.empty()) {
            L.push_back("");
            L.push_back("NOTES");
            for (const auto& n : plan.notes) L.push_back("  " + n);
        }
        // Data files beside the program that could not be used, each treated as absent.
        const auto data = report::data_file_lines(*plan.run);
        if (!data.empty()) {
            L.push_back("");
            for (const auto& d : data) L.push_back(d);
        }
        L.push_back("");
        L.put(how);
    } catch (...) {
        if (!made_here) making.join();
        L.raise_put();
        throw;
    }
    stretches_made();
    return L.take();
}

}  // namespace sorvant
