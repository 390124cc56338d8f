// The mute writer: a track's mute in its three places, written and read.
#include "sorvant/writers/tracks/setmute.hpp"

#include <algorithm>
#include <iostream>
#include <system_error>

#include "common/files.hpp"
#include "common/text.hpp"
#include "container/blocks.hpp"
#include "sorvant/session/trackrows.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace setmute {

using blocks::kids;
using blocks::need;
using blocks::Refuse;
using common::cfmt;
using ptxtree::Block;
using ptxtree::Raw;

// Finds the three mute bytes and checks that they agree. The shape is checked before the bytes are
// read, so a strip built differently is refused by name. The places returned point into the tree's
// own runs: writing through them changes the session, and they last no longer than the tree.
Fields fields_of(const Block& holder, const std::string& what) {
    const auto outs = kids(&holder, 0x260d);
    need(!outs.empty(), what + ": no 0x260d in the strip's 0x261b");
    const Block& main = *outs[0];
    const auto recs = kids(&main, 0x1029);
    // The exact run length is what keeps both AT_1029 offsets inside the run.
    need(recs.size() == 1 && !recs[0]->parts.empty() && recs[0]->parts[0].is_raw() &&
             recs[0]->parts[0].raw()->data.size() == RUN_1029,
         cfmt("%s: the first 0x260d does not hold one 0x1029 with a %zu-byte run", what.c_str(), RUN_1029));
    std::vector<int> types;
    std::string listed;
    for (const Block* b : main.blocks()) {
        listed += (types.empty() ? "" : " ") + cfmt("%04x", static_cast<unsigned>(b->ctype));
        types.push_back(b->ctype);
    }
    // The four-iterator form compares lengths too, so a missing or extra block is refused like a
    // wrong one. The later use of lanes[1] relies on this, since nothing else makes sure a second
    // 0x260a is there.
    need(std::equal(types.begin(), types.end(), SHAPE_260D.begin(), SHAPE_260D.end()),
         cfmt("%s: the first 0x260d holds %s, not what an audio strip's does", what.c_str(), listed.c_str()));
    const auto lanes = kids(&main, 0x260a);
    for (const Block* l : lanes)
        need(l->parts.size() == 1 && l->parts[0].is_raw() && l->parts[0].raw()->data.size() == RUN_260A,
             cfmt("%s: a 0x260a of the first 0x260d is not one %zu-byte run", what.c_str(), RUN_260A));
    // Just the first 22 bytes must match; the mute byte at +26 lies beyond them and may differ
    // between the runs.
    for (const Block* l : lanes)
        need(l->parts[0].raw()->data.compare(0, 22, lanes[0]->parts[0].raw()->data, 0, 22) == 0,
             what + ": the four 0x260a do not start alike");
    Fields f;
    Raw* rec = recs[0]->parts[0].raw();
    f.places = {{{rec, AT_1029.first}, {rec, AT_1029.second}, {lanes[1]->parts[0].raw(), AT_260A}}};
    std::array<int, 3> v{};
    for (std::size_t k = 0; k < 3; ++k) v[k] = static_cast<unsigned char>(f.places[k].first->data[f.places[k].second]);
    // [1, 1, 1] gives the value 1, while [1, 0, 1] is refused because no single answer would be
    // true of it.
    need((v[0] == 0 || v[0] == 1) && v[1] == v[0] && v[2] == v[0],
         cfmt("%s: the three mute bytes are [%d, %d, %d], not all 0 or all 1", what.c_str(), v[0], v[1], v[2]));
    f.value = v[0];
    return f;
}

// The block searched is the strip's first part, so a strip that is empty or starts with a raw run
// is refused before it is dereferenced.
Fields mute_fields(const Block& strip, const std::string& what) {
    need(!strip.parts.empty() && strip.parts[0].is_block(), what + ": no 0x260d in the strip's 0x261b");
    return fields_of(*strip.parts[0].block(), what);
}

// The wishes are applied to the tree one after another, and the result is serialized once at the
// end. A refusal at any wish leaves the caller without output, even if earlier ones were already
// applied.
std::pair<Bytes, std::vector<std::string>> set_mutes(BytesView raw_in, const std::vector<Want>& wants) {
    sessiontool::Opened o = sessiontool::open_checked(raw_in, true);
    trackrows::Small S(*o.tree, o.plain);
    std::vector<std::string> log;
    std::size_t changed = 0;
    for (const auto& [name, muted] : wants) {
        auto it = std::find_if(S.tracks.begin(), S.tracks.end(), [&](const auto& t) { return t.name == name; });
        need(it != S.tracks.end(), "IN has no track named " + sessiontool::quoted(name));
        const std::size_t n = static_cast<std::size_t>(it - S.tracks.begin());
        const std::string label = cfmt("track %zu ", n + 1) + sessiontool::quoted(name);
        // Strips and tracks run in parallel, so the track's place picks its strip. The fields are
        // read anew for each wish, so a second wish for the same track sees what the first one
        // wrote.
        const Fields f = mute_fields(*S.strips.at(n), label);
        const int want = muted ? 1 : 0;
        if (f.value == want) {
            log.push_back(label + ": already " + (muted ? "muted" : "not muted") + ", nothing written");
            continue;
        }
        for (const auto& [run, at] : f.places) {
            // The copy is taken afresh for each place because the first two share one run; a copy
            // made before the loop would undo the first byte while writing the second.
            Bytes d = run->data;
            d[at] = static_cast<char>(want);
            run->edit() = std::move(d);
        }
        ++changed;
        log.push_back(label + " (" + (it->width == 2 ? "stereo" : "mono") + "): " + (muted ? "MUTED" : "unmuted") +
                      cfmt("; three bytes %d -> %d (0x260d > 0x1029 +5 and +91, the second 0x260d > 0x260a +26)",
                           f.value, want));
    }
    // The written bytes are compared with IN's before they are scrambled in place: the file is
    // never held a third time, unscrambled again.
    Bytes written = o.tree->serialize();
    // Compared with IN's unscrambled bytes, where one changed value is one differing byte.
    const std::size_t count = sessiontool::differing(o.plain, written);
    Bytes out = ptxtree::scramble(std::move(written));
    need(out.size() == raw_in.size(), "the file's length changed");
    // Two changed tracks must give 6 differing bytes. A track switched on and off again in one
    // call counts as two changes but differs nowhere, so it is refused here.
    need(count == 3 * changed, cfmt("%zu byte(s) differ between IN and OUT, expected %zu", count, 3 * changed));
    log.push_back(cfmt("%zu byte(s) of the unscrambled file differ between IN and OUT (three per track changed); every "
                       "other byte, size, the pointer and the index are IN's",
                       count));
    return {std::move(out), std::move(log)};
}

// `plain` is kept in a variable because the tree and the lists are read from it; the states
// returned are independent of it.
std::vector<State> read_mutes(BytesView raw) {
    const Bytes plain = ptxtree::unscramble(raw);
    ptxtree::Tree tree(plain);
    return read_mutes(trackrows::Small(tree, plain));
}

// Stops at the end of the shorter list. A strip whose mute bytes disagree refuses the whole
// reading and is not left out of the result.
std::vector<State> read_mutes(const trackrows::Small& S) {
    std::vector<State> v;
    for (std::size_t k = 0; k < S.tracks.size() && k < S.strips.size(); ++k) {
        const auto& t = S.tracks[k];
        v.push_back(State{t.name, t.width, mute_fields(*S.strips[k], "track " + common::repr(t.name)).value == 1});
    }
    return v;
}

// Has the shape of a Python tuple: the name, the width and True or False.
std::string state_text(const State& s) {
    return "(" + common::repr(s.name) + cfmt(", %d, ", s.width) + (s.muted ? "True" : "False") + ")";
}

namespace {

const char* USAGE =
    "setmute: the mute of audio tracks, set by writing the session file\n"
    "\n"
    "  setmute IN.zud OUT.zud TRACK=on|off [TRACK=on|off ...] [--manifest FILE]\n"
    "\n"
    "IN is a session of audio tracks only, mono or stereo (what addtracks reads and writes).\n"
    "TRACK=on mutes a track, TRACK=off unmutes it. A mute stands in three places of the track's\n"
    "main output, which move together: +5 and +91 of its 0x1029 run and +26 of its second 0x260a\n"
    "run, each 1 on a muted track and 0 on one that is not. No length changes. The fader level\n"
    "and the pan are not written.\n"
    "\n"
    "Refused (exit 1, no file): a track that is not in IN, a session the audio-track reader does\n"
    "not take, and a strip whose three bytes are not all 0 or all 1.\n";

}  // namespace

// Exit status 2 means that the command line was wrong or would overwrite IN, 1 that the edit
// failed, 0 that OUT was written and read back. At least three words are needed: IN, OUT and one
// TRACK=on or TRACK=off.
int main(const std::vector<std::string>& argv) {
    const auto args = sessiontool::command_args(argv);
    if (!args || args->pos.size() < 3) {
        std::cout << USAGE;
        return 2;
    }
    const std::vector<std::string>& pos = args->pos;
    const std::optional<std::string>& manifest = args->manifest;
    const std::string in = pos[0], out = pos[1];
    // The manifest is checked along with OUT, since it is written to disk too.
    if (sessiontool::over_input(in, out, manifest)) {
        std::cout << "refusing to write over the source\n";
        return 2;
    }
    // All the words are parsed before a file is opened, so a mistake in the last one leaves
    // nothing half done.
    std::vector<Want> wants;
    for (std::size_t k = 2; k < pos.size(); ++k) {
        // The last '=' divides name from value, so a name may contain one itself: A=B=on mutes the
        // track A=B.
        const std::size_t eq = pos[k].rfind('=');
        const std::string value = eq == std::string::npos ? std::string() : pos[k].substr(eq + 1);
        if (eq == std::string::npos || (value != "on" && value != "off")) {
            std::cout << "not TRACK=on or TRACK=off: " << common::repr_text(pos[k]) << "\n";
            return 2;
        }
        wants.emplace_back(Bytes(pos[k].substr(0, eq)), value == "on");
    }
    // Filled by the second callback, which reads the mutes from the bytes it is handed back, so
    // the report below shows what was found there and not what was asked for.
    std::vector<State> back;
    auto edited = sessiontool::edit_file(
        "sorvant spike, eighth rung: track mute set by writing the file", in, out,
        [&](const Bytes& raw) { return set_mutes(raw, wants); }, [&](const Bytes& b) { back = read_mutes(b); });
    if (!edited) return 1;
    std::vector<std::string>& m = *edited;
    m.push_back("");
    m.push_back("OUT, read back from disk by the same reading:");
    for (std::size_t k = 0; k < back.size(); ++k)
        m.push_back(cfmt("  track %zu ", k + 1) + sessiontool::quoted(back[k].name) + ", " +
                    (back[k].width == 2 ? "stereo" : "mono") + ": " + (back[k].muted ? "MUTED" : "not muted"));
    m.push_back("");
    m.push_back("NOT written: fader level and pan (Pro Tools' scripting interface cannot set them, so no save of its "
                "own teaches them)");
    sessiontool::print_account(m, manifest);
    return 0;
}

}  // namespace setmute
