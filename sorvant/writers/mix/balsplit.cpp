/*
 * Plays a stereo track's two sides at gains of their own, by sending it into a stereo bus whose
 * halves feed two mono aux tracks. The command line turns a balance position into two side gains,
 * those into fader values, and hands them to the split. The split passes the session along as file
 * bytes: a step either parses them, edits the tree and serialises it again, or gives them to
 * another writer that returns new bytes. Pointers into a tree therefore never outlive its step.
 * Names, paths and the main output are checked before the first edit, and a refusal is thrown, so
 * no half-built session is returned.
 */
#include "sorvant/writers/mix/balsplit.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <map>
#include <system_error>

#include "common/files.hpp"
#include "common/numbers.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "container/blocks.hpp"
#include "sorvant/session/stripvalues.hpp"
#include "sorvant/session/tracklists.hpp"
#include "sorvant/writers/tracks/addaux.hpp"
#include "sorvant/writers/routing/addreturns.hpp"
#include "sorvant/writers/routing/addsend.hpp"
#include "sorvant/writers/routing/clearout.hpp"
#include "sorvant/playback/panlaw.hpp"

namespace balsplit {

using blocks::kids;
using blocks::need;
using blocks::Refuse;
using common::cfmt;
using common::repr;
using ptxtree::Block;

namespace {

std::string text_of(BytesView b) { return common::utf8_lenient(std::string(b)); }
// Quotes the decoded text, as 'Bus 9', where repr on the raw bytes gives b'Bus 9'. The tests
// compare whole sentences, so the two forms are not interchangeable.
std::string quoted_text(BytesView b) { return common::repr_text(text_of(b)); }

// Whether the strip's main output (the first 0x260d of its first 0x261b) names a path.
bool has_main_output(Block* strip) {
    // A level that is missing on the way down counts as no output, so a strip without either block
    // gives false instead of failing.
    const auto outs = kids(strip, 0x261b);
    if (outs.empty()) return false;
    const auto slots = kids(outs[0], 0x260d);
    return !slots.empty() && !kids(slots[0], 0x260e).empty();
}

}  // namespace

// Name and channel count must both match, so a mono path cannot stand in for a stereo one of the
// same name. The result refers into `paths`, which has to outlive it.
const addsend::PathEntry& declared_path(const std::vector<addsend::PathEntry>& paths, BytesView name, unsigned channels) {
    for (const auto& p : paths)
        if (p.name == name && p.channels == channels) return p;
    throw Refuse(cfmt("the I/O setup declares no %u-channel path %s", channels, quoted_text(name).c_str()));
}

// Relies on tracks and strips sharing one order. When the name is not found, i is one past the
// end, and the test against end() comes first so that no strip is read there.
ptxtree::Block* mono_aux(const addsend::Tracks& t, const Bytes& name) {
    const auto it = std::find_if(t.tracks.begin(), t.tracks.end(), [&](const auto& e) { return e.name == name; });
    const std::size_t i = static_cast<std::size_t>(it - t.tracks.begin());
    need(it != t.tracks.end() && it->kind == 2 && t.strips[i]->ctype == 0x261e && it->width == 1,
         repr(name) + " is not a mono aux track");
    return t.strips[i];
}

// Worked out on the first call and kept; about 1.0000345.
double hard() {
    static const double h = panlaw::pt_c();
    return h;
}

// Tenths of a dB are 200 * log10 of the gain, measured against what a hard-panned aux plays at 0
// dB. A gain of 0.5 gives about -60.2 and so -60; a gain of 10 gives 200 and is held at the
// maximum.
int tenths(double gain) {
    // Written as a negated comparison so that NaN lands at the bottom too, along with zero and
    // negative gains, before the logarithm is taken.
    if (!(gain > 1e-07)) return stripvalues::BOTTOM;
    const double q = common::round_half_even(200 * std::log10(gain / hard()));
    // Compared after rounding, so a value that rounds to the minimum itself is kept and the next
    // tenth below drops to the bottom.
    if (q < stripvalues::VOL_MIN) return stripvalues::BOTTOM;
    return static_cast<int>(std::min<double>(q, stripvalues::VOL_MAX));
}

// Cuts at the first dash, so "Bus 1-2-3" becomes "Bus 1" and "Bus 2-3". Only the form is checked;
// whether such paths exist is left to declared_path.
std::pair<Bytes, Bytes> halves(BytesView bus) {
    const std::size_t dash = bus.find('-');
    need(bus.substr(0, 4) == "Bus " && dash != BytesView::npos, repr(bus) + " is not a stereo bus of the empty session");
    const std::size_t cut = bus.find('-', 4);
    return {"Bus " + Bytes(bus.substr(4, cut - 4)), "Bus " + Bytes(bus.substr(cut + 1))};
}

std::pair<Bytes, Bytes> names_of(BytesView track) {
    return {tracklists::held_name(Bytes(track), " (L)"), tracklists::held_name(Bytes(track), " (R)")};
}

// Adds the send, takes away the main output, makes the two aux tracks, sets their input, pan and
// fader, writes the automation and reads the track order back. Every step works on the bytes the
// one before left in `raw`.
Split split(BytesView raw_in, BytesView track, BytesView bus, const Side& left, const Side& right, const Options& o) {
    const auto names = o.names.value_or(names_of(track));
    // Taken before the session is parsed, so a malformed bus name is refused first.
    const auto half = halves(bus);
    std::vector<std::string> log;

    Bytes raw;
    {
        const ptxtree::TreePtr tree = load(raw_in);
        const addsend::Tracks t = addsend::read_tracks(*tree);
        const auto count = std::count_if(t.tracks.begin(), t.tracks.end(), [&](const auto& e) { return e.name == track; });
        // Exactly one match is required: with none, the index below would be past the end, and
        // with two, the choice would be arbitrary.
        need(count == 1, cfmt("%d tracks are named %s", static_cast<int>(count), repr(track).c_str()));
        const std::size_t ti = static_cast<std::size_t>(
            std::find_if(t.tracks.begin(), t.tracks.end(), [&](const auto& e) { return e.name == track; }) - t.tracks.begin());
        const addsend::TrackEntry& e = t.tracks[ti];
        need(e.kind == 0 && t.strips[ti]->ctype == 0x261c && (e.width == 2 || (o.wide && e.width == 1)),
             repr(track) + " is not a stereo audio track" + (o.wide ? " (nor a mono one made stereo by a plug-in)" : ""));
        // The aux strips are later found by name, first match first, so an older track of the same
        // name could receive the settings meant for the new one.
        for (const auto& other : t.tracks)
            need(other.name != names.first && other.name != names.second,
                 "a track is already named " + repr(names.first) + " or " + repr(names.second));
        need(has_main_output(t.strips[ti]), repr(track) + " has no main output to take away");
        // The stereo bus feeds the send and its mono halves feed the aux inputs. All three are
        // looked up here, while the tree is still unchanged.
        const auto paths = addsend::read_paths(*tree);
        declared_path(paths, bus, 2);
        declared_path(paths, half.first, 1);
        declared_path(paths, half.second, 1);

        addsend::SendLog sent;
        addsend::SendOptions so;
        so.wide = o.wide;
        addsend::add_send(*tree, track, bus, std::nullopt, std::nullopt, sent, so);
        log.insert(log.end(), sent.changed.begin(), sent.changed.end());
        // The writers that follow take file bytes, so the edited tree is serialised before it goes
        // out of scope.
        raw = tree->to_file_bytes();
    }
    {
        auto [cleared, lines] = clearout::clear_outputs(raw, {Bytes(track)});
        for (const auto& l : lines) log.push_back(l.substr(0, 150));
        raw = std::move(cleared);
    }
    // Left before right: the read-back at the end expects them as the last two tracks in this
    // order.
    raw = addaux::add_aux(raw, names.first, 1).first;
    raw = addaux::add_aux(raw, names.second, 1).first;

    // Holds references to the locals and arguments of split, so it must not leave this call.
    struct Made {
        const Bytes& aux;
        const Bytes& half;
        int pan;
        const Side& side;
    };
    // The left side is at index 0 and the right at 1, the order in which the pan lanes are matched
    // to them below.
    const Made sides[] = {{names.first, half.first, o.pans.first, left}, {names.second, half.second, o.pans.second, right}};
    {
        // The aux strips exist only in the new bytes, so the session is parsed again.
        const ptxtree::TreePtr tree = load(raw);
        const addsend::Tracks t = addsend::read_tracks(*tree);
        const auto paths = addsend::read_paths(*tree);
        for (const Made& m : sides) {
            Block* strip = mono_aux(t, m.aux);
            // The input must still be in its empty form, as on a new aux; a second write to the
            // same strip is refused.
            addbus::set_mono_input(strip, m.aux, m.half, declared_path(paths, m.half, 1).id);
            const stripvalues::Places f = stripvalues::strip_fields(*strip, "aux " + repr(m.aux));
            // A new aux already stands at 0 dB, so only another value is written.
            if (m.side.init != 0) stripvalues::write_value(f, "vol", m.side.init);
            stripvalues::write_value(f, "pan", m.pan);
            log.push_back(cfmt("%s: input %s, pan %d, fader %s", text_of(m.aux).c_str(), quoted_text(m.half).c_str(), m.pan,
                               stripvalues::fmt_vol(m.side.init).c_str()));
        }
        raw = tree->to_file_bytes();
    }

    // Only a side with breakpoints gets a volume lane; a static side keeps just the fader written
    // above.
    std::vector<setauto::LaneWant> volumes;
    for (const Made& m : sides)
        if (!m.side.points.empty()) volumes.push_back({m.aux, m.side.init, m.side.points});
    auto is_volume = [&](const Bytes& aux) {
        return std::any_of(volumes.begin(), volumes.end(), [&](const auto& v) { return v.track == aux; });
    };
    std::map<Bytes, setauto::PanSpec> with_volume;
    std::vector<setauto::PanWant> alone;
    // Lanes are matched to sides by index, and entries past the second are ignored. A pan lane
    // goes into the volume call when its aux has a volume lane as well, and otherwise into a pan
    // call of its own.
    for (std::size_t i = 0; i < 2 && i < o.panlanes.size(); ++i) {
        if (o.panlanes[i].second.empty()) continue;
        const Bytes& aux = sides[i].aux;
        if (is_volume(aux)) with_volume.emplace(aux, o.panlanes[i]);
        else alone.push_back({aux, o.panlanes[i]});
    }
    // Makes each result the input of the next call, so the pan writer works on bytes that already
    // hold the volume lanes.
    auto take = [&](setauto::Result r) {
        for (const auto& l : r.second) log.push_back("setauto: " + l);
        raw = std::move(r.first);
    };
    if (!volumes.empty())
        take(setauto::set_volume(raw, volumes, with_volume.empty() ? std::nullopt : std::optional(with_volume)));
    if (!alone.empty()) take(setauto::set_pan(raw, alone));

    {
        const ptxtree::Tree back(ptxtree::unscramble(raw));
        const addsend::Tracks t = addsend::read_tracks(back);
        const std::size_t n = t.tracks.size();
        // The size is tested first because n - 2 is unsigned and would wrap on a shorter list.
        need(n >= 2 && t.tracks[n - 2].name == names.first && t.tracks[n - 1].name == names.second,
             "read back, the last two tracks are not the two aux tracks");
    }
    return {std::move(raw), std::move(log), names};
}

namespace {

// The default LAW and FLAGS are spelled out in this text and set again in main, so the two have to
// change together.
const char* const USAGE =
    "balsplit -- a REAPER stereo track's balance, built from tracks a Pro Tools session can hold.\n"
    "\n"
    "  balsplit IN.zud OUT.zud TRACK BUS P [LAW FLAGS]\n"
    "\n"
    "A Pro Tools stereo track has two pan knobs and no balance: nothing on it lowers one side of the\n"
    "file. So the track (1) sends post-fader at 0 dB into the stereo bus BUS (such as \"Bus 9-10\"),\n"
    "its send's knobs hard left and right, and loses its main output; (2) two mono aux tracks\n"
    "\"TRACK (L)\" and \"TRACK (R)\" are made last, fed by the bus's halves (\"Bus 9\" and \"Bus 10\") and\n"
    "panned hard left and right; (3) each aux track's fader is its side's gain.\n"
    "\n"
    "This command line builds a static balance P (-1 to 1) under REAPER's pan law LAW (its centre\n"
    "gain) and pan-law flags FLAGS, 0.7071312012 and 3 when not given. OUT may not be IN.\n";

// from_chars takes no leading plus, so one is skipped. The whole string has to be used up, and
// "inf" and "nan", which from_chars does parse, are turned down.
std::optional<double> decimal(const std::string& s) {
    double v = 0;
    const char* b = s.data();
    const char* e = b + s.size();
    if (b != e && *b == '+') ++b;
    const auto [end, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || end != e || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Text such as "3.0" stops at the dot and is refused, as are an empty string and a number too
// large for the type.
std::optional<long long> whole(const std::string& s) {
    long long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

// Returns 0 when OUT is written, 1 for a refusal and 2 for a wrong word count or an OUT that is
// IN. LAW and FLAGS come together or not at all.
int main(const std::vector<std::string>& argv) {
    if (argv.size() != 6 && argv.size() != 8) {
        std::cout << USAGE;
        return 2;
    }
    const std::string& in = argv[1];
    const std::string& out = argv[2];
    if (sessiontool::refused_over_input(in, out, std::nullopt)) return 2;
    auto refuse = [](const std::string& why) {
        std::cout << "REFUSED: " << why << "\n";
        return 1;
    };
    const auto p = decimal(argv[5]);
    if (!p) return refuse("P is not a number: " + common::repr_text(argv[5]));
    double law = 0.7071312012;
    long long flags = 3;
    if (argv.size() == 8) {
        const auto l = decimal(argv[6]);
        if (!l) return refuse("LAW is not a number: " + common::repr_text(argv[6]));
        const auto f = whole(argv[7]);
        if (!f) return refuse("FLAGS is not a whole number: " + common::repr_text(argv[7]));
        law = *l;
        flags = *f;
    }
    const std::string& bus = argv[4];
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass
    // the comparison.
    if (!std::all_of(bus.begin(), bus.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return refuse("BUS is not ASCII: " + common::repr_text(bus));
    // P is held to the range, so 2.5 counts as 1. A law of 0 has no rule and is refused here,
    // before the divisions by `law` below.
    const auto lr = panlaw::reaper_mono(law, std::clamp(*p, -1.0, 1.0), flags);
    if (!lr) return refuse("no measured rule under that pan law");
    // Dividing by the centre gain puts P = 0 at gain 1 on both sides, which tenths rounds to 0 dB.
    const Side left{tenths(lr->first / law), {}}, right{tenths(lr->second / law), {}};
    Split done;
    try {
        const Bytes raw = common::read_file(in);
        done = split(raw, argv[3], bus, left, right);
        // The extra check is empty because split has already read its result back. A refusal
        // thrown earlier skips this line, so OUT is not written.
        sessiontool::write_checked(out, done.bytes, [](const Bytes&) {});
    } catch (const Refuse& r) {
        return refuse(r.what());
    } catch (const ptxtree::ZudError& e) {
        return refuse(std::string("IN is not a session file that can be read: ") + e.what());
    } catch (const std::system_error& e) {
        return refuse(std::string("a file could not be read or written: ") + e.what());
    }
    std::string text;
    for (std::size_t i = 0; i < done.log.size(); ++i) text += (i ? "\n" : "") + done.log[i];
    std::cout << text << "\n";
    return 0;
}

}  // namespace balsplit
