/*
 * Rebuilds a session so that a stereo bus and two mono aux tracks play what a dual pan or balance
 * on a master would. master_pan checks the session, sends the sounding tracks into the bus, clears
 * their main outputs, appends the aux tracks and sets each one's input, pan and fader from the
 * gains that sides works out. The session passes between these steps as bytes, so strips and path
 * ids are looked up again in a fresh tree once the aux tracks exist. main writes the output file
 * only after master_pan has returned.
 */
#include "sorvant/writers/mix/masterpan.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <tuple>

#include "common/files.hpp"
#include "common/numbers.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "container/blocks.hpp"
#include "sorvant/session/stripvalues.hpp"
#include "sorvant/writers/tracks/addaux.hpp"
#include "sorvant/writers/routing/addreturns.hpp"
#include "sorvant/writers/routing/addsend.hpp"
#include "sorvant/writers/mix/balsplit.hpp"
#include "sorvant/writers/routing/clearout.hpp"
#include "sorvant/playback/panlaw.hpp"

namespace masterpan {

using blocks::kids;
using blocks::need;
using blocks::Refuse;
using common::cfmt;
using common::repr;
using ptxtree::Block;

std::pair<Gains, Gains> sides(const std::string& mode, double a, std::optional<double> b) {
    if (mode == "dual") {
        need(b.has_value(), "the dual pan takes two knobs, KL and KR");
        auto clamp = [](double x) { return std::max(0.0, std::min(1.0, x)); };
        // Knobs of -0.5 and 0.25 send the left side out at (1, 0.5), its 1.5 cut to 1, and the
        // right side at (0.75, 1). A knob of -3 acts as -1 does.
        return {{clamp(1 - a), clamp(1 + a)}, {clamp(1 - *b), clamp(1 + *b)}};
    }
    need(mode == "bal", "the mode is dual or bal");
    // The side the knob turns away from is turned down and neither side crosses over: 0.25 gives
    // (0.75, 0) and (0, 1). The knob is not clamped here.
    return {{a <= 0 ? 1.0 : 1 - a, 0.0}, {0.0, a >= 0 ? 1.0 : 1 + a}};
}

namespace {

std::string text_of(BytesView b) { return common::utf8_lenient(std::string(b)); }

// The path references of a strip's main output: the 0x260e of the first 0x260d of its first
// 0x261b. Refuses a strip without them, naming the track.
std::vector<Block*> main_refs(Block* strip, const Bytes& name) {
    const auto outs = kids(strip, 0x261b);
    // outs is tested before outs[0] is touched. The path references may still be missing: an empty
    // list is returned then, and master_pan skips that track.
    need(!outs.empty() && !kids(outs[0], 0x260d).empty(), "track " + repr(name) + ": its strip holds no 0x261b with a 0x260d");
    return kids(kids(outs[0], 0x260d)[0], 0x260e);
}

}  // namespace

std::pair<Bytes, std::vector<std::string>> master_pan(BytesView raw_in, const std::string& mode, double a,
                                                      std::optional<double> b) {
    std::vector<std::string> log;
    Bytes raw;
    std::vector<Bytes> sounding;
    {
        const ptxtree::TreePtr tree = load(raw_in);
        const addsend::Tracks t = addsend::read_tracks(*tree);
        const auto paths = addsend::read_paths(*tree);
        // The address of e gives its index, under which t.strips holds its strip. A session
        // without tracks is refused by the first test, since all_of accepts an empty list.
        need(!t.tracks.empty() && std::all_of(t.tracks.begin(), t.tracks.end(), [&](const auto& e) {
                 return e.kind == 0 && t.strips[static_cast<std::size_t>(&e - t.tracks.data())]->ctype == 0x261c;
             }),
             "IN holds a track that is not an audio track");
        // The names must be free because the aux tracks are looked up by them further down.
        for (const auto& e : t.tracks)
            need(e.name != NAMES.first && e.name != NAMES.second, "IN holds a track named Master L or Master R");
        balsplit::declared_path(paths, BUS, 2);
        for (std::size_t i = 0; i < t.tracks.size(); ++i) {
            const addsend::TrackEntry& e = t.tracks[i];
            // Tested while the outputs are still there; once they are cleared, no track would
            // count as sounding.
            if (main_refs(t.strips[i], e.name).empty()) continue;
            addsend::SendOptions so;
            // Only a mono track's own pan is carried over; another track's send keeps the pans
            // that SendOptions starts with.
            if (e.width == 1) so.pan = std::get<1>(stripvalues::strip_state(*t.strips[i], 1, "track " + repr(e.name)));
            addsend::SendLog sent;
            addsend::add_send(*tree, e.name, BUS, std::nullopt, std::nullopt, sent, so);
            log.insert(log.end(), sent.changed.begin(), sent.changed.end());
            sounding.push_back(e.name);
        }
        ptxtree::Findings findings;
        raw = ptxtree::scramble(tree->serialize(&findings));
    }
    {
        auto [cleared, lines] = clearout::clear_outputs(raw, sounding);
        for (const auto& l : lines) log.push_back(l.substr(0, 150));
        raw = std::move(cleared);
    }
    // Left first, then right: the check at the end expects the last two tracks in this order.
    raw = addaux::add_aux(raw, NAMES.first, 1).first;
    raw = addaux::add_aux(raw, NAMES.second, 1).first;

    const ptxtree::TreePtr tree = load(raw);
    const addsend::Tracks t = addsend::read_tracks(*tree);
    const auto paths = addsend::read_paths(*tree);
    // A wrong mode or a missing right knob is refused only here, after the session's own checks.
    const auto gains = sides(mode, a, b);
    const std::tuple<const Bytes&, const Bytes&, Gains> made[] = {{NAMES.first, HALF_L, gains.first},
                                                                  {NAMES.second, HALF_R, gains.second}};
    for (const auto& [name, half, g] : made) {
        Block* strip = balsplit::mono_aux(t, name);
        addbus::set_mono_input(strip, name, half, balsplit::declared_path(paths, half, 1).id);
        const stripvalues::Places f = stripvalues::strip_fields(*strip, "aux " + repr(name));
        const auto [tl, tr] = g;
        // These values stand for a side that is silent in both outputs, such as the left one at
        // balance 1.
        int pan = 0, fader = stripvalues::BOTTOM;
        double error = 0.0;
        if (tl > 1e-9 || tr > 1e-9) {
            const panlaw::PtPan p = panlaw::pt_for(tl, tr);
            pan = p.pan;
            error = p.error;
            // The fader counts tenths of a dB, so 20 * log10 becomes 200 * log10: a gain of 0.75
            // gives -24.99, rounded to -25, which is -2.5 dB.
            const double q = common::round_half_even(200 * std::log10(p.gain));
            need(q <= stripvalues::VOL_MAX, cfmt("%s would need a fader of %+.1f dB", repr(name).c_str(), q / 10.0));
            // A side quieter than the lowest fader plays at the bottom, as a balance's side does.
            fader = q < stripvalues::VOL_MIN ? stripvalues::BOTTOM : static_cast<int>(q);
        }
        // A zero is not written, which relies on add_aux making strips with the fader and pan at
        // 0.
        if (fader != 0) stripvalues::write_value(f, "vol", fader);
        if (pan != 0) stripvalues::write_value(f, "pan", pan);
        log.push_back(cfmt("%s: input %s, pan %d, fader %s (for %.4f into the left and %.4f into the right; off by %.3f dB at "
                           "most)",
                           text_of(name).c_str(), common::repr_text(text_of(half)).c_str(), pan,
                           stripvalues::fmt_vol(fader).c_str(), tl, tr, error));
    }
    ptxtree::Findings findings;
    Bytes out = ptxtree::scramble(tree->serialize(&findings));
    {
        const ptxtree::Tree back(ptxtree::unscramble(out));
        const addsend::Tracks bt = addsend::read_tracks(back);
        const std::size_t n = bt.tracks.size();
        // n is unsigned, so n >= 2 must be tested before n - 2 is used.
        need(n >= 2 && bt.tracks[n - 2].name == NAMES.first && bt.tracks[n - 1].name == NAMES.second,
             "read back, the last two tracks are not Master L and Master R");
    }
    return {std::move(out), std::move(log)};
}

namespace {

const char* const HELP =
    "masterpan -- a REAPER master's dual pan or balance, built from a stereo bus and two mono aux tracks.\n"
    "\n"
    "  masterpan IN.zud OUT.zud dual KL KR      the master's dual pan knobs, -1 to 1\n"
    "  masterpan IN.zud OUT.zud bal P           the master's balance, -1 to 1\n"
    "\n"
    "IN is a session of audio tracks, as the converter writes for a project with no master fader\n"
    "track and no aux track. A Pro Tools master fader has no pan. REAPER's master pan ignores the pan\n"
    "law: with a dual pan the left side of the mix goes to the left output at min(1, 1 - KL) and to the\n"
    "right at min(1, 1 + KL), the right side the same with KR; with a balance the side the knob turns\n"
    "away from is multiplied by 1 - |P|. So (1) every track with a main output sends into \"Bus 23-24\"\n"
    "and loses its main output; (2) two mono aux tracks \"Master L\" and \"Master R\" are made last, fed\n"
    "by \"Bus 23\" and \"Bus 24\"; (3) each gets the pan and fader at which Pro Tools (Pan Depth -3.0)\n"
    "plays its side's two gains. Taken on inference: a mono track's send carries the track's own pan,\n"
    "a stereo track's send its knobs hard left and right. Refused: a session holding a track that is\n"
    "not an audio track or one named Master L or Master R, one without \"Bus 23-24\" and its halves,\n"
    "a side beyond +12 dB, and an OUT that exists.\n";

// from_chars takes no leading plus, so one is skipped. Trailing text, as in 0.5x, leaves end short
// of e, and isfinite turns away the inf and nan that from_chars would read.
double knob(const std::string& s, const char* what) {
    double v = 0;
    const char* b = s.data();
    const char* e = b + s.size();
    if (b != e && *b == '+') ++b;
    const auto [end, ec] = std::from_chars(b, e, v);
    need(ec == std::errc() && end == e && std::isfinite(v), std::string(what) + " is not a number: " + common::repr_text(s));
    return v;
}

}  // namespace

int main(const std::vector<std::string>& a) {
    // The size is tested first, so a[3] exists when it is read. A balance may carry a sixth word,
    // which must be a number but has no effect.
    if ((a.size() != 5 && a.size() != 6) || (a[3] != "dual" && a[3] != "bal") || (a[3] == "dual" && a.size() != 6)) {
        std::cout << HELP;
        return 2;
    }
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as existing too.
    need(!std::filesystem::exists(std::filesystem::symlink_status(a[2], ec)), a[2] + " exists");
    const Bytes raw = common::read_file(a[1]);
    const double first = knob(a[4], a[3] == "dual" ? "KL" : "P");
    std::optional<double> second;
    if (a.size() == 6) second = knob(a[5], a[3] == "dual" ? "KR" : "the second number");
    const auto [bytes, log] = master_pan(raw, a[3], first, second);
    // The callback checks nothing, as master_pan has already read its own result back.
    sessiontool::write_checked(a[2], bytes, [](const Bytes&) {});
    for (const auto& l : log) std::cout << l << "\n";
    return 0;
}

}  // namespace masterpan
