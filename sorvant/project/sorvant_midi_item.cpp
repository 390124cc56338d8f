// One REAPER MIDI item into one MIDI clip in ticks: its place and timing through the tempo
// map, its source's events decoded, its notes fitted to the item's window and loops, its
// controller streams and sysex placed, and the report lines on what is not written.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/digest.hpp"
#include "common/numbers.hpp"
#include "common/text.hpp"
#include "sorvant/project/sorvant.hpp"
#include "sorvant/project/sorvant_midi.hpp"
#include "sorvant/project/sorvant_reading.hpp"

namespace sorvant {

using common::cfmt;
using common::num_text;
using common::repr_text;
using common::round_half_even;

double Plan::played_qn(double t) const {
    if (gmap.empty()) return qn(t);
    const std::array<double, 4>* cur = &gmap.front();
    for (const auto& g : gmap) {
        if (g[0] <= t + 1e-12) cur = &g;
        else break;
    }
    const auto& [t0, q0, bpm, slope] = *cur;
    return q0 + (t - t0) * (bpm + slope * (t - t0) / 2) / 60.0;
}

double Plan::qn(double t) const {
    if (tmap.empty()) return t * 2.0;
    const std::array<double, 3>* cur = &tmap.front();
    for (const auto& s : tmap) {
        if (s[0] <= t + 1e-12) cur = &s;
        else break;
    }
    return (*cur)[1] + ((t - (*cur)[0]) * (*cur)[2]) / 60.0;
}

namespace {

using StreamKey = std::pair<int, int>;  // (kind, number)
using Events = std::vector<std::pair<std::int64_t, int>>;

// Source ticks past this are beyond any clip the session holds.
constexpr std::int64_t SOURCE_SPAN = 1LL << 53;
// The most events the passes of a looped item lay out.
constexpr std::int64_t LOOP_EVENTS = 1LL << 24;
// REAPER's default ticks to the quarter note, at which a project read back from a session holds its MIDI.
constexpr std::int64_t REAPER_PPQ = 960;

// `part` of `whole` as a fraction in lowest terms: "1/960".
std::string fraction_text(std::int64_t part, std::int64_t whole) {
    const std::int64_t g = std::gcd(part, whole);
    return cfmt("%lld/%lld", static_cast<long long>(part / g), static_cast<long long>(whole / g));
}

struct OnNote {
    std::int64_t tick;
    int vel;
    bool muted;
};

// What a MIDI source holds, in source ticks.
struct Decoded {
    std::int64_t tick = 0;
    std::vector<MidiNote> notes, mnotes;
    int muted_notes = 0;
    std::map<std::pair<int, int>, std::deque<OnNote>> on;
    std::map<StreamKey, Events> ctl;
    std::vector<std::tuple<StreamKey, std::int64_t, int>> mctl;
    std::vector<MidiProg> progs;
    std::vector<MidiSysex> sysx;
    // The unmuted controller events, sysex messages and program changes in the source's order; a
    // sysex as key (0, 0), a program change as (0, 1).
    std::vector<std::pair<std::int64_t, StreamKey>> heard;
    std::map<std::string, int> other;
    std::set<int> chans;
};

// Orders the streams so that the controllers of every tick play in the source's order, where one
// order of streams serves every tick, and in ascending order of key where the source sets none.
// `heard` is the kept events in clip ticks in the source's order, a sysex message as key (0, 0), a
// program change as (0, 1). Returns the ticks whose order is not kept: controllers that no one
// order of streams serves, a sysex message ahead of a controller (the clip's sysex messages are
// read back after its streams), or a program change after either (the track's patch goes first).
std::vector<std::int64_t> order_streams(std::vector<MidiStream>& streams,
                                        const std::vector<std::pair<std::int64_t, StreamKey>>& heard) {
    std::set<StreamKey> keys;
    for (const MidiStream& s : streams) keys.insert({s.kind, s.number});
    // Each tick's events, a key once at its last event there (the value that stays).
    std::vector<std::pair<std::int64_t, std::vector<StreamKey>>> ticks;
    for (std::size_t i = 0; i < heard.size();) {
        std::size_t j = i;
        while (j < heard.size() && heard[j].first == heard[i].first) ++j;
        std::vector<StreamKey> seq;
        std::set<StreamKey> seen;
        for (std::size_t k = j; k-- > i;)
            if ((heard[k].second.first == 0 || keys.count(heard[k].second)) && seen.insert(heard[k].second).second)
                seq.push_back(heard[k].second);
        std::reverse(seq.begin(), seq.end());
        if (seq.size() > 1) ticks.emplace_back(heard[i].first, std::move(seq));
        i = j;
    }
    std::map<StreamKey, std::set<StreamKey>> after;
    std::map<StreamKey, int> before;
    for (const StreamKey& k : keys) before[k] = 0;
    for (const auto& [t, seq] : ticks) {
        const StreamKey* last = nullptr;
        for (const StreamKey& k : seq) {
            if (k.first == 0) continue;
            if (last && after[*last].insert(k).second) ++before[k];
            last = &k;
        }
    }
    // Ready keys go first, the lowest first; where none is ready (the ticks ask for a circle), the lowest left.
    std::map<StreamKey, std::size_t> place;
    std::set<StreamKey> ready, left(keys.begin(), keys.end());
    for (const auto& [k, n] : before)
        if (n == 0) ready.insert(k);
    while (!left.empty()) {
        const StreamKey k = ready.empty() ? *left.begin() : *ready.begin();
        ready.erase(k);
        left.erase(k);
        const std::size_t at = place.size();
        place[k] = at;
        for (const StreamKey& m : after[k])
            if (left.count(m) && --before[m] == 0) ready.insert(m);
    }
    std::stable_sort(streams.begin(), streams.end(), [&](const MidiStream& a, const MidiStream& b) {
        return place[{a.kind, a.number}] < place[{b.kind, b.number}];
    });
    std::vector<std::int64_t> unkept;
    for (const auto& [t, seq] : ticks) {
        bool kept = true, sysex = false, other = false;
        std::optional<std::size_t> prev;
        for (const StreamKey& k : seq) {
            if (k == StreamKey{0, 1}) {
                if (other) kept = false;
                continue;
            }
            other = true;
            if (k.first == 0) {
                sysex = true;
                continue;
            }
            if (sysex || (prev && place[k] < *prev)) kept = false;
            prev = place[k];
        }
        if (!kept) unkept.push_back(t);
    }
    return unkept;
}

Omit bad_source(const std::string& where, const std::string& what) {
    return Omit(where + ": a MIDI item whose source " + what + ": not written");
}

// A hexadecimal token ("0x" allowed before it), or none; values past 0xffff read as 0x10000.
std::optional<int> hex_byte(std::string_view tok) {
    std::string_view s = tok;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
    if (s.empty()) return std::nullopt;
    long v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        v = std::min(v * 16 + d, 0x10000L);
    }
    return static_cast<int>(v);
}

// The message of a long event: base64 with every character outside the alphabet ignored;
// empty when it does not decode.
std::string long_message(const Node& x) {
    std::string text;
    for (const auto& l : x.lines)
        for (const auto& t : *l)
            for (char c : t)
                if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                    c == '/' || c == '=')
                    text += c;
    return common::base64_decode(text).value_or(std::string());
}

void count(std::map<std::string, int>& other, const std::string& phrase, int by = 1) { other[phrase] += by; }

// An event's delta token and whether it is muted; nothing for a part of a source that is no event.
struct EventHead {
    std::string_view delta;
    bool muted;
};

std::optional<EventHead> event_head(const SeqItem& e) {
    if (e.line) {
        const LineTokens& line = *e.line;
        if (line.size() < 4) return std::nullopt;
        const std::string_view k = line[0];
        if (k != "E" && k != "e" && k != "Em" && k != "em") return std::nullopt;
        return EventHead{line[1], k == "Em" || k == "em"};
    }
    const Node* block = e.kid.get();
    if (!block || block->args.empty()) return std::nullopt;
    const std::string& k = block->tag;
    if (k != "X" && k != "x" && k != "Xm" && k != "xm") return std::nullopt;
    return EventHead{block->args[0], k == "Xm" || k == "xm"};
}

// The tick of a source's last event, where an All Notes Off is REAPER's mark of the source's
// end; the most a tick holds when a delta does not read (decode_source says why).
std::int64_t last_tick(const Node& src) {
    std::int64_t tick = 0;
    try {
        for (const SeqItem& e : src.parts())
            if (const auto h = event_head(e)) {
                const double delta = std::trunc(num(h->delta, "MIDI event"));
                if (delta < 0 || delta >= static_cast<double>(SOURCE_SPAN) - static_cast<double>(tick)) return INT64_MAX;
                tick += static_cast<std::int64_t>(delta);
            }
    } catch (const std::exception&) {
        return INT64_MAX;
    }
    return tick;
}

Decoded decode_source(const Options& options, const Node& src, const std::string& where) {
    Decoded D;
    const bool hidecc = options.switch_on("SORVANT_HIDDENCC");
    struct AllOff {
        std::int64_t tick;
        int ch, value;
        bool muted;
    };
    std::vector<AllOff> all_off;
    const std::int64_t last = last_tick(src);
    for (const SeqItem& e : src.parts()) {
        const auto head = event_head(e);
        if (!head) continue;
        const LineTokens* line = e.line ? &*e.line : nullptr;
        const Node* block = e.kid.get();
        const bool muted = head->muted;
        const double delta = std::trunc(num(head->delta, "MIDI event"));
        if (delta < 0) throw bad_source(where, "holds an event with a negative delta (" + repr_text(head->delta) + ")");
        if (delta >= static_cast<double>(SOURCE_SPAN) - static_cast<double>(D.tick))
            throw bad_source(where, "runs past source tick 2^53, beyond any clip the session holds");
        D.tick += static_cast<std::int64_t>(delta);

        if (!line) {
            const std::string msg = long_message(*block);
            const bool plain = block->tag == "X" || block->tag == "x";
            const auto u = [&](std::size_t i) { return static_cast<unsigned char>(msg[i]); };
            bool framed = msg.size() > 2 && u(0) == 0xF0 && u(msg.size() - 1) == 0xF7;
            for (std::size_t i = 1; framed && i + 1 < msg.size(); ++i)
                if (u(i) >= 0x80) framed = false;
            if (plain && framed) {
                D.sysx.emplace_back(D.tick, msg.substr(1, msg.size() - 2));
                D.heard.emplace_back(D.tick, StreamKey{0, 0});
            }
            else if (!plain) count(D.other, "muted sysex or text event(s)");
            else if (!msg.empty() && u(0) == 0xFF) count(D.other, "text or meta event(s)");
            else count(D.other, "sysex event(s) of a form not taught");
            continue;
        }

        const auto st = hex_byte((*line)[2]), d1 = hex_byte((*line)[3]);
        const auto d2 = line->size() > 4 ? hex_byte((*line)[4]) : std::optional<int>(0);
        std::string shown;
        for (const auto& t : *line) (shown += shown.empty() ? "" : " ") += t;
        if (!st || !d1 || !d2)
            throw bad_source(where, "holds an event " + repr_text(shown) + " whose status or data is not a hexadecimal number");
        if (*st > 0xFF || *d1 > 0x7F || *d2 > 0x7F)
            throw bad_source(where, "holds an event " + repr_text(shown) +
                                        " with a status byte past ff or a data byte past 7f");
        const int hi = *st & 0xF0, ch = *st & 0x0F, a = *d1, b = *d2;
        const int bend = ((b << 7) | a) - 8192;
        if (hi == 0x90 && b > 0) {
            if (muted) ++D.muted_notes;
            else D.chans.insert(ch);
            D.on[{ch, a}].push_back({D.tick, b, muted});
        } else if (hi == 0x80 || hi == 0x90) {
            auto q = D.on.find({ch, a});
            if (q == D.on.end() || q->second.empty()) continue;
            const OnNote began = q->second.front();
            q->second.pop_front();
            const int rel = hi == 0x80 && b != 0 ? b : 64;
            (began.muted ? D.mnotes : D.notes).push_back({began.tick, a, D.tick - began.tick, began.vel, rel});
        } else if (hi == 0xB0 && a == 123) {
            all_off.push_back({D.tick, ch, b, muted});
            if (!muted) D.heard.emplace_back(D.tick, StreamKey{2, 123});
            // One before the source's end ends every note sounding on its channel: a note-off
            // after it ends nothing, and a note begun after it takes the next note-off.
            if (!muted && D.tick < last)
                for (auto& [key, sounding] : D.on) {
                    if (key.first != ch) continue;
                    std::deque<OnNote> unheard;
                    for (const OnNote& began : sounding)
                        if (began.muted) unheard.push_back(began);
                        else D.notes.push_back({began.tick, key.second, D.tick - began.tick, began.vel, 64});
                    sounding = std::move(unheard);
                }
        } else if (muted && hidecc && (hi == 0xB0 || hi == 0xE0 || hi == 0xD0)) {
            if (hi == 0xB0) D.mctl.emplace_back(StreamKey{2, a}, D.tick, b);
            else if (hi == 0xE0) D.mctl.emplace_back(StreamKey{1, 0}, D.tick, bend);
            else D.mctl.emplace_back(StreamKey{4, 0}, D.tick, a);
        } else if (muted) {
            count(D.other, "muted event(s) that are not notes");
        } else if (hi == 0xB0) {
            D.ctl[{2, a}].emplace_back(D.tick, b);
            D.heard.emplace_back(D.tick, StreamKey{2, a});
            D.chans.insert(ch);
        } else if (hi == 0xE0) {
            D.ctl[{1, 0}].emplace_back(D.tick, bend);
            D.heard.emplace_back(D.tick, StreamKey{1, 0});
            D.chans.insert(ch);
        } else if (hi == 0xD0) {
            D.ctl[{4, 0}].emplace_back(D.tick, a);
            D.heard.emplace_back(D.tick, StreamKey{4, 0});
            D.chans.insert(ch);
        } else if (hi == 0xC0) {
            D.progs.push_back({D.tick, a, ch});
            D.heard.emplace_back(D.tick, StreamKey{0, 1});
        } else {
            count(D.other, hi == 0xA0 ? "polyphonic aftertouch" : "other event(s)");
        }
    }
    // An All Notes Off on the source's last tick is REAPER's mark of its end. One before it
    // cuts the notes sounding there, so it is a controller event like any other.
    for (const AllOff& x : all_off) {
        if (x.tick >= D.tick) continue;
        if (x.muted && hidecc) D.mctl.emplace_back(StreamKey{2, 123}, x.tick, x.value);
        else if (x.muted) count(D.other, "muted event(s) that are not notes");
        else {
            D.ctl[{2, 123}].emplace_back(x.tick, x.value);
            D.chans.insert(x.ch);
        }
    }
    // The one on the last tick marks the end and is no event.
    std::erase_if(D.heard, [&](const auto& h) { return h.second == StreamKey{2, 123} && h.first >= D.tick; });
    return D;
}

// The first token of the line, or the default.
std::string first_or(const Node& n, std::string_view key, const char* dflt) {
    auto v = n.first(key);
    return v && !v->empty() ? (*v)[0] : std::string(dflt);
}

bool whole_nonzero(const Node& n, std::string_view key) {
    auto v = n.first(key);
    return v && !v->empty() && std::trunc(num((*v)[0], key)) != 0;
}

}  // namespace

void Plan::read_midi_item(TrackRec& tr, Node& it, Node& src, const std::string& where, const std::string& label) {
    if (!midi_planned)
        throw Omit(where + ": a MIDI item: not written (this build of the converter writes no MIDI clips yet)");
    constexpr std::int64_t TPQ = settempo::TPQ;

    // ---- place and timing ----
    const auto hd = src.first("HASDATA");
    if (!hd || hd->size() < 3 || (*hd)[0] != "1" || (*hd)[2] != "QN")
        throw Omit(where + ": a MIDI source that is not 'HASDATA 1 n QN' (a pooled source or one in a file was not taught)");
    const double ppq_d = std::trunc(num((*hd)[1], "HASDATA")) + 0.0;
    // A source of more ticks than 2^31 to the quarter note is left out the same way.
    if (ppq_d < 1 || ppq_d > 2147483647.0)
        throw Omit(where + ": a MIDI source of " + cfmt("%.0f", ppq_d) + " ticks to the quarter note");
    const auto ppq = static_cast<std::int64_t>(ppq_d);
    if (whole_nonzero(src, "IGNTEMPO"))
        throw Omit(where + ": a MIDI item that ignores the project tempo (IGNTEMPO): not taught");
    const bool item_muted = whole_nonzero(it, "MUTE");
    const double pos = num(first_or(it, "POSITION", "0"), "POSITION");
    const double length = num(first_or(it, "LENGTH", "0"), "LENGTH");
    const double soffs = num(first_or(it, "SOFFS", "0"), "SOFFS");
    const double rate = num(first_or(it, "PLAYRATE", "1"), "PLAYRATE");
    const std::string rate_why = where + ": a MIDI item with a play rate (" + num_text(rate) + "): not taught";
    const bool rated = std::fabs(rate - 1) > 1e-9;
    if (rated && (rate <= 0 || run->off("SORVANT_MIDIRATE"))) throw Omit(rate_why);
    std::int64_t rn = 1, rd = 1;
    if (rated) {
        // A rate whose nearest fraction is 0, or whose ticks no 64-bit count holds, is not taught either.
        std::tie(rn, rd) = midi::nearest_fraction(rate);
        if (rn == 0 || static_cast<__int128>(ppq) * rn > (static_cast<__int128>(1) << 62)) throw Omit(rate_why);
    }
    const bool unit = rn == 1 && rd == 1;
    const std::int64_t tq_n = TPQ * rd, tq_d = ppq * rn;
    if (soffs < -1e-9)
        throw Omit(where + ": a MIDI item with a negative start offset (" + num_text(soffs) + " s): not taught");
    std::int64_t off = 0;
    if (soffs > 1e-9) {
        const double qa = qn(pos + soffs) - qn(pos);
        double bpm_here = tmap.empty() ? 120.0 : tmap.front()[2];
        for (const auto& s : tmap) {
            if (s[0] <= pos + 1e-12) bpm_here = s[2];
            else break;
        }
        if (std::fabs(qa - (soffs * bpm_here) / 60.0) > 1e-06)
            throw Omit(where + ": a MIDI item with a start offset of " + num_text(soffs) +
                       " s that lies across a tempo change: which tempo REAPER reads the offset at there was not measured");
        const double o = round_half_even((qa * static_cast<double>(TPQ)) /
                                         (static_cast<double>(rn) / static_cast<double>(rd)));
        if (!(o < static_cast<double>(midi::EVENT_SPAN)))
            throw Omit(where + ": a MIDI item with a start offset of " + num_text(soffs) +
                       " s, past the place a Pro Tools clip's events can hold: not written");
        off = static_cast<std::int64_t>(o);
    }
    if (length <= 0 || pos < 0) {
        const std::string why = where + ": a MIDI item of length " + num_text(length) + " at " + num_text(pos);
        if (length <= 0) silent_left.insert(why);
        throw Omit(why);
    }
    const double s_d = round_half_even(qn(pos) * static_cast<double>(TPQ));
    const double e_d = round_half_even(qn(pos + length) * static_cast<double>(TPQ));
    if (!(e_d - s_d > 0)) throw Omit(where + ": a MIDI item shorter than a tick");
    if (e_d >= static_cast<double>(midi::CLIP_END))
        throw Omit(where + ": a MIDI item " + cfmt("%.0f", pos / 3600.0) +
                   " hours into the project, beyond the place a Pro Tools clip can hold");
    const auto start = static_cast<std::int64_t>(s_d);
    const std::int64_t clen = static_cast<std::int64_t>(e_d) - start;
    // The clip stands where the item plays, through the written steps; what it holds ends where
    // REAPER's own map ends the item, which under a glide may lie a little before the clip's end
    // (else a loop's next pass, or a note cut, by less than the steps stray from the glide).
    const double p_d = round_half_even((played_qn(pos + length) - played_qn(pos)) * static_cast<double>(TPQ));
    const std::int64_t plays = std::clamp<std::int64_t>(static_cast<std::int64_t>(p_d), 1, clen);

    // ---- the take's envelopes: a MIDI clip carries none ----
    for (const NodePtr& kp : it.kids) {
        const Node& k = *kp;
        if (!reading::env_tag(k.tag)) continue;
        if (auto line = reading::automation_items_line(k, where)) skip(where, "take " + std::move(*line));
        if (k.holds("PT"))
            skip(where, "take " + std::string(ENV_NOTE) + " " + k.tag + std::string(reading::off_tail(k, where)));
    }
    // ---- the item's volume and the take's pan and volume: a MIDI clip carries none either ----
    if (auto vp = reading::value_views(it, "VOLPAN")) {
        const double iv = num((*vp)[0], "item volume");
        const double tp = vp->size() > 1 ? num((*vp)[1], "take pan") : 0.0;
        const double tv = vp->size() > 2 ? num((*vp)[2], "take volume") : 1.0;
        std::vector<std::string> parts;
        if (std::fabs(iv * std::fabs(tv) - 1.0) > 1e-9) parts.push_back("volume " + db(iv * std::fabs(tv)));
        if (tp != 0) parts.push_back("pan " + num_text(tp));
        if (tv < 0) parts.push_back("phase invert");
        if (!parts.empty())
            skip(where, "MIDI item: its " + common::join(parts, ", ") +
                            " (not written: a Pro Tools MIDI clip holds no level or pan of its own)");
    }
    // ---- the item's fades, which REAPER plays as it plays the item's volume: a MIDI clip holds none ----
    {
        std::vector<std::string> fades;
        for (const auto& [key, word] : {std::pair{"FADEIN", "fade in"}, std::pair{"FADEOUT", "fade out"}}) {
            const auto f = it.first(key);
            if (!f || f->empty()) continue;
            const double third = f->size() > 2 && item_on("SORVANT_FADE3") ? num((*f)[2], key) : 0.0;
            const double secs = third > 1e-9 ? third : f->size() > 1 ? num((*f)[1], key) : 0.0;
            if (secs > 1e-9) fades.push_back(cfmt("%s of %g s", word, secs));
            else if (f->size() > 4 && std::trunc(num((*f)[4], key)) == 1.0) fades.push_back(std::string("automatic ") + word);
        }
        if (!fades.empty())
            skip(where, "MIDI item: its " + common::join(fades, ", ") + " (not written: a Pro Tools MIDI clip holds no fade)");
    }

    // ---- the source's events ----
    Decoded D = decode_source(run->options, src, where);
    // Source ticks as clip ticks, held below 2^62 so that the sums below stay in range.
    auto ct = [&](std::int64_t t) { return std::min(midi::clip_tick(t, tq_n, tq_d), std::int64_t(1) << 62); };

    // ---- notes fitted to the item ----
    const std::int64_t src_len = ct(D.tick);
    bool looped = false;
    if (src_len != 0 && off + plays > src_len + 1) {
        const auto lp = it.first("LOOP");
        looped = !lp || lp->empty() || std::trunc(num((*lp)[0], "LOOP")) != 0;
    }
    if (looped && !unit)
        throw Omit(where + ": a LOOPED MIDI item with a play rate (" + num_text(rate) +
                   "): what REAPER plays was not measured");
    if (!unit)
        notes.push_back(where + ": a MIDI item at play rate " + num_text(rate) +
                        ": every event is written at its place in the item as REAPER plays it, a source quarter note as 1/" +
                        num_text(rate) + " of the project's (measured)");
    const std::int64_t end_ = off + plays;
    const std::int64_t npass = looped ? (end_ + src_len - 1) / src_len : 1;
    // Every pass holds every event again: a short source looped over a long item is refused
    // before its events are laid out.
    std::int64_t per_pass = static_cast<std::int64_t>(D.notes.size() + D.sysx.size());
    for (const auto& [key, evs] : D.ctl) per_pass += static_cast<std::int64_t>(evs.size());
    if (looped && static_cast<__int128>(npass) * per_pass > LOOP_EVENTS)
        throw Omit(where + cfmt(": a looped MIDI item whose source plays %lld times in it, ", static_cast<long long>(npass)) +
                   cfmt("%lld events in all, more than this tool writes in one clip: not written",
                        static_cast<long long>(std::min<__int128>(static_cast<__int128>(npass) * per_pass, INT64_MAX))));
    if (looped)
        notes.push_back(where + cfmt(": a looped MIDI item: its source of %.4f quarter notes plays %lld time(s) in the "
                                     "item (the last as far as the item goes), written as one clip that holds every pass "
                                     "(measured against REAPER's own glue)",
                                     static_cast<double>(src_len) / static_cast<double>(TPQ),
                                     static_cast<long long>(npass)));
    const bool hide_ = !looped && run->on("SORVANT_HIDDENNOTES");
    const bool nmute_ = hide_ && run->on("SORVANT_NOTEMUTE");
    std::vector<MidiNote> out, hidden, mset;
    long long front = 0, cut = 0, dropped = 0, mute_in = 0, h_after = 0, blips = 0, blips_cut = 0;
    // A note of no length is held one tick of its source long, and never shorter than a tick at
    // the 960 to the quarter note REAPER reads MIDI at, so that its note-on and note-off stay
    // apart when the clip is read back in REAPER's ticks.
    const std::int64_t blip = std::max((tq_n + tq_d - 1) / tq_d, TPQ / REAPER_PPQ);
    std::vector<MidiNote> srcnotes = D.notes;
    std::sort(srcnotes.begin(), srcnotes.end());
    for (std::int64_t k = 0; k < npass; ++k) {
        const std::int64_t base = k * src_len;
        for (const MidiNote& n : srcnotes) {
            std::int64_t a = ct(n.start), b = ct(n.start + n.length);
            if (looped) {
                if (a >= src_len) continue;
                b = std::min(b, src_len);
            }
            a += base;
            b += base;
            if (a >= end_ && hide_ && b > a) {
                hidden.push_back({a, n.pitch, b - a, n.vel, n.rel});
                ++h_after;
                continue;
            }
            if (a >= end_ || b < a) {
                if (!looped) ++dropped;
                continue;
            }
            // REAPER sends both events of a note of no length, which a one-shot instrument plays.
            // One that lies less than that before the item's end is written to the end, where
            // REAPER's item stops it too.
            if (b == a) {
                b = std::min(a + blip, end_);
                ++(b - a < blip ? blips_cut : blips);
            }
            if (b > end_) {
                b = end_;
                ++cut;
            }
            if (a < off && off < b) ++front;
            out.push_back({a, n.pitch, b - a, n.vel, n.rel});
        }
    }
    if (hide_) {
        std::vector<MidiNote> muted = D.mnotes;
        std::sort(muted.begin(), muted.end());
        for (const MidiNote& n : muted) {
            const std::int64_t a = ct(n.start);
            std::int64_t b = ct(n.start + n.length);
            if (b <= a) continue;
            if (a < off || a >= end_) {
                hidden.push_back({a, n.pitch, b - a, n.vel, n.rel});
                if (nmute_) mset.push_back(hidden.back());
                continue;
            }
            ++mute_in;
            if (nmute_) {
                b = std::min(b, end_);
                out.push_back({a, n.pitch, b - a, n.vel, n.rel});
                mset.push_back(out.back());
            }
        }
        out.insert(out.end(), hidden.begin(), hidden.end());
        std::sort(out.begin(), out.end());
    }
    const bool hidecc_ = hide_ && run->on("SORVANT_HIDDENCC");
    {
        // Kept muted events go ahead of a stream's own, the last kept first.
        std::map<StreamKey, Events> kept;
        long long mctl_in = 0;
        for (const auto& [key, t, v] : D.mctl) {
            const std::int64_t a = ct(t);
            if (hidecc_ && (a < off || a >= end_)) kept[key].emplace_back(t, v);
            else ++mctl_in;
        }
        for (auto& [key, evs] : kept) {
            Events& own = D.ctl[key];
            Events joined(evs.rbegin(), evs.rend());
            joined.insert(joined.end(), own.begin(), own.end());
            own = std::move(joined);
        }
        if (mctl_in > 0) count(D.other, "muted event(s) that are not notes", static_cast<int>(mctl_in));
    }

    // ---- controller streams, sysex and the record ----
    std::vector<MidiStream> streams;
    long long late = 0;
    for (const auto& [key, evs] : D.ctl) {
        std::map<std::int64_t, int> at_tick;
        for (std::int64_t k = 0; k < npass; ++k)
            for (const auto& [t, v] : evs) {
                const std::int64_t x = ct(t);
                if (looped && x >= src_len) continue;
                const std::int64_t at = x + k * src_len;
                if (at >= end_ && !hidecc_) {
                    if (!looped) ++late;
                    continue;
                }
                at_tick[at] = v;
            }
        if (!at_tick.empty()) streams.push_back({key.first, key.second, Events(at_tick.begin(), at_tick.end())});
    }
    std::vector<MidiSysex> sx_out;
    for (std::int64_t k = 0; k < npass; ++k)
        for (const auto& [t, payload] : D.sysx) {
            const std::int64_t x = ct(t);
            if (looped && x >= src_len) continue;
            if (x + k * src_len < end_) sx_out.emplace_back(x + k * src_len, payload);
        }
    // The messages of one tick keep the source's order.
    std::stable_sort(sx_out.begin(), sx_out.end(), [](const MidiSysex& a, const MidiSysex& b) { return a.first < b.first; });
    std::vector<std::pair<std::int64_t, StreamKey>> heard;
    for (const auto& [t, key] : D.heard) {
        const std::int64_t x = ct(t);
        if (looped && x >= src_len) continue;
        if (x >= end_ && (key.first == 0 || !hidecc_)) continue;
        heard.emplace_back(x, key);
    }
    const std::vector<std::int64_t> unkept = order_streams(streams, heard);
    // The clip's event list holds ticks of 40 bits.
    const bool past = std::any_of(out.begin(), out.end(), [](const MidiNote& n) {
                          return n.start + n.length >= midi::EVENT_SPAN;
                      }) ||
                      std::any_of(streams.begin(), streams.end(), [](const MidiStream& s) {
                          return s.points.back().first >= midi::EVENT_SPAN;
                      });
    if (past)
        throw Omit(where + ": a MIDI item whose notes or controller events run past tick 2^40 of its source, beyond "
                           "the place a Pro Tools clip's events can hold: not written");

    if (late > 0)
        notes.push_back(where + cfmt(": MIDI item: %lld controller event(s) after the item's end are left out (REAPER "
                                     "does not play them)",
                                     late));
    if (!looped && sx_out.size() < D.sysx.size())
        notes.push_back(where + cfmt(": MIDI item: %zu sysex message(s) after the item's end are left out",
                                     D.sysx.size() - sx_out.size()));
    if (off != 0)
        notes.push_back(where + cfmt(": MIDI item: it starts %.4f quarter notes into its source (start offset ",
                                     static_cast<double>(off) / static_cast<double>(TPQ)) +
                        num_text(soffs) +
                        " s): written as a clip that begins that far into its events; what lies ahead of the clip's "
                        "start is kept, unseen, as in REAPER");
    auto inside = [&](std::int64_t a) { return off <= a && a < end_; };
    const bool nothing_in_ =
        std::none_of(out.begin(), out.end(), [&](const MidiNote& n) { return inside(n.start); }) &&
        std::none_of(streams.begin(), streams.end(),
                     [&](const MidiStream& s) {
                         return std::any_of(s.points.begin(), s.points.end(),
                                            [&](const auto& p) { return inside(p.first); });
                     }) &&
        std::none_of(sx_out.begin(), sx_out.end(), [&](const MidiSysex& m) { return inside(m.first); });
    if (front > 0 && !nothing_in_)
        skip(where,
             cfmt("MIDI item: %lld note(s) begin before the item's start and run into it. They are in the clip's events "
                  "as in the project; whether REAPER plays the rest of such a note was not measured (its glue keeps "
                  "it), and Pro Tools does not play a note whose start lies outside the clip",
                  front),
             DIFF);
    if (!unkept.empty() && !nothing_in_)
        skip(where,
             cfmt("MIDI item: %zu tick(s) hold controllers in an order its clip cannot keep (a Pro Tools clip holds "
                  "each controller in a stream of its own, its streams in one order and its sysex messages after "
                  "them, and a track sends its patch ahead of them all), the first %.4f quarter notes into its source: written in the clip's order there",
                  unkept.size(), static_cast<double>(unkept.front()) / static_cast<double>(TPQ)),
             DIFF);
    if (nothing_in_) {
        long long others = 0;
        for (const auto& [phrase, c] : D.other) others += c;
        std::string why = where + cfmt(": a MIDI item with nothing that starts inside it (%lld event(s) of other "
                                       "kinds): not written",
                                       others);
        if (front > 0)
            why = where + ": a MIDI item that holds only " +
                  (front == 1 ? std::string("1 note") : cfmt("%lld notes", front)) +
                  " begun before the item's start and held into it: not written (whether REAPER plays the rest of "
                  "such a note was not measured)";
        if (D.other.empty() && front == 0) silent_left.insert(why);
        throw Omit(why);
    }
    if (!D.other.empty()) {
        std::vector<std::string> parts;
        for (const auto& [phrase, c] : D.other) parts.push_back(cfmt("%d ", c) + phrase);
        skip(where, "MIDI item: " + common::join(parts, ", ") + " (not written)");
    }
    if (hide_ && !hidden.empty()) {
        const long long n_mh_ = static_cast<long long>(hidden.size()) - h_after;
        notes.push_back(where + cfmt(": MIDI item: %zu note(s) that REAPER does not play, %lld of them muted and %lld "
                                     "after the item's end, are kept in the clip's events outside the clip, where Pro "
                                     "Tools does not play them either (as in its own trimmed clips)",
                                     hidden.size(), n_mh_, h_after) +
                        (n_mh_ == 0 ? ""
                         : nmute_   ? "; the muted ones written MUTED"
                                    : "; their mute is not written there"));
    }
    if (nmute_ && mute_in > 0)
        notes.push_back(where + cfmt(": MIDI item: %lld muted note(s) inside the item written MUTED (Pro Tools' own "
                                     "mark for a muted note)",
                                     mute_in));
    else if (hide_ && mute_in > 0)
        skip(where, cfmt("MIDI item: %lld muted note(s) inside the item, left out (REAPER does not play them; the mark "
                         "Pro Tools stores for a muted note has not been read)",
                         mute_in));
    else if (D.muted_notes > 0 && !hide_)
        skip(where, cfmt("MIDI item: %d muted note(s), left out (REAPER does not play them)", D.muted_notes));
    if (blips > 0)
        skip(where,
             cfmt("MIDI item: %lld note(s) whose note-on and note-off stand on one tick (no length): written %s of a "
                  "quarter note long",
                  blips, fraction_text(blip, TPQ).c_str()),
             DIFF);
    if (blips_cut > 0)
        skip(where,
             cfmt("MIDI item: %lld note(s) of no length less than %s of a quarter note before the item's end: written "
                  "from their start to the item's end, where REAPER stops them too",
                  blips_cut, fraction_text(blip, TPQ).c_str()),
             DIFF);
    if (dropped > 0 || cut > 0)
        notes.push_back(where + cfmt(": MIDI item: %lld note(s) that start after the item's end are left out and %lld "
                                     "that run past it end with it (REAPER plays neither past the item)",
                                     dropped, cut));
    if (D.chans.size() > 1 || (D.chans.size() == 1 && *D.chans.begin() != 0)) {
        std::vector<std::string> cs;
        for (int c : D.chans) cs.push_back(std::to_string(c + 1));
        skip(where, "MIDI item: its notes and controllers are on channel(s) " + common::join(cs, ", ") +
                        "; a Pro Tools MIDI event holds no channel (the track's output does), so the channel is not "
                        "written" +
                        (D.chans.size() > 1 ? " and events of several channels are on one" : ""));
    }
    long long open = 0;
    for (const auto& [key, q] : D.on)
        open += std::count_if(q.begin(), q.end(), [](const OnNote& o) { return !o.muted; });
    if (open > 0)
        notes.push_back(where + cfmt(": MIDI item: %lld note(s) that never end in the source are left out", open));

    MidiClip c;
    c.label = label;
    c.pos = pos;
    c.start = start;
    c.length = clen;
    c.notes = std::move(out);
    c.where = where;
    c.streams = std::move(streams);
    c.sysex = std::move(sx_out);
    c.offset = off;
    c.mute = item_muted;
    for (const MidiProg& p : D.progs) c.progs.push_back({ct(p.tick) - off, p.program, p.channel});
    std::sort(mset.begin(), mset.end());
    c.mnotes = std::move(mset);
    c.color = item_color(tr, it);
    if (!tr.midi) tr.midi.emplace();
    tr.midi->push_back(std::move(c));
}

}  // namespace sorvant
