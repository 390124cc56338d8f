// The strip mix writer: the fader and pan writer, the mix reader and the developer's command
// line.
#include "sorvant/writers/mix/setmix.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include "common/files.hpp"
#include "common/unicode_text.hpp"
#include "container/blocks.hpp"
#include "sorvant/session/trackrows.hpp"
#include "sorvant/session/sessiontool.hpp"

namespace setmix {

using blocks::kids;
using blocks::need;
using blocks::Refuse;
using common::cfmt;
using ptxtree::Block;
using ptxtree::Raw;

// ---- the writer -----------------------------------------------------------------------------------

namespace {

// The values asked for, written in the strips of a parsed session: the number of them.
std::size_t put_mix(ptxtree::Tree& tree, BytesView plain, const std::vector<Want>& wants, std::vector<std::string>& log) {
    trackrows::Small S(tree, plain);
    std::size_t entries = 0;
    struct Row {
        const char* key;
        const char* place;
        const char* label;
    };
    // Ties the key asked for to the place written and the word logged. A stereo track's left knob
    // lives in the place of a mono track's pan, hence panl writes "pan". The log follows this
    // order, not the order asked: pan then vol is still logged fader first.
    static const Row TABLE[] = {{"vol", "vol", "fader"}, {"pan", "pan", "pan"}, {"panl", "pan", "left knob"},
                                {"panr", "panr", "right knob"}};
    // The wants are applied in turn to the same tree, so a track named twice is edited twice, and
    // its second log line starts from the values the first one wrote.
    for (const auto& [name, settings] : wants) {
        entries += settings.size();
        // Takes the first track of that name; the index found here also picks the strip, so tracks
        // and strips must stand in the same order.
        auto it = std::find_if(S.tracks.begin(), S.tracks.end(), [&](const auto& t) { return t.name == name; });
        need(it != S.tracks.end(), "IN has no track named " + sessiontool::quoted(name));
        const std::size_t n = static_cast<std::size_t>(it - S.tracks.begin());
        const std::string label = cfmt("track %zu ", n + 1) + sessiontool::quoted(name);
        const int width = it->width;
        auto has = [&](const char* k) {
            return std::any_of(settings.begin(), settings.end(), [&](const auto& e) { return e.first == k; });
        };
        // The keys must fit the width before anything of this track is written: a pan on a stereo
        // track would otherwise land in its left knob's place.
        if (width == 2) need(!has("pan"), label + " is a stereo track: it has two knobs, panl and panr, and no pan");
        else need(!has("panl") && !has("panr"), label + " is a mono track: it has one pan, no panl or panr");
        // Resolves the whole strip, not just the places asked for, so breakpoints on the fader
        // lane refuse even a want that holds only a pan.
        const Places places = strip_fields(*S.strips.at(n), label);
        // The old values are read before the loop writes over them, and all three are read even if
        // not asked for, because read_value refuses places that do not agree. The last argument
        // lets a stereo strip pass in its fresh form, where the copies of a pan still differ.
        const int before_vol = read_value(places, "vol", label);
        const int before_pan = read_value(places, "pan", label, width == 2);
        const int before_panr = read_value(places, "panr", label, width == 2);
        std::vector<std::string> pieces;
        for (const Row& r : TABLE) {
            auto e = std::find_if(settings.begin(), settings.end(), [&](const auto& x) { return x.first == r.key; });
            if (e == settings.end()) continue;
            const int v = e->second;
            write_value(places, r.place, v);
            const std::string_view place = r.place;
            // The old value is chosen by place and not by key, so pan and panl both report
            // before_pan and panr reports before_panr.
            if (place == "vol") pieces.push_back(std::string(r.label) + " " + fmt_vol(before_vol) + " -> " + fmt_vol(v));
            else pieces.push_back(cfmt("%s %d -> %d", r.label, place == "pan" ? before_pan : before_panr, v));
        }
        log.push_back(label + " (" + (width == 2 ? "stereo" : "mono") +
                      "): " + (pieces.empty() ? std::string("nothing asked") : common::join(pieces, "; ")) +
                      "; each in its three places (0x1029 run, twice, and the lane's value; a fader above +6.0 dB as "
                      "Pro Tools splits it)");
    }
    return entries;
}

// The edited tree's bytes against IN's plain ones, and their stored form. The written bytes are
// compared before they are scrambled in place: the file is never held again, unscrambled.
Bytes checked_out(BytesView plain_in, Bytes written, std::size_t entries, std::vector<std::string>& log) {
    // Both sides are unscrambled here, so the count is of edited bytes; it is checked only after
    // the length, further down.
    const std::size_t count = sessiontool::differing(plain_in, written);
    Bytes out = ptxtree::scramble(std::move(written));
    need(out.size() == plain_in.size(), "the file's length changed");
    // Each value may change two i32 and an i16, 10 bytes, and a fader also the i32 at +74, which
    // makes 14. A pan gets the same allowance. Two values allow 28 bytes; no values allow 0, so
    // the file must then come back unchanged.
    const std::size_t bound = 14 * entries;
    need(count <= bound, cfmt("%zu byte(s) differ between IN and OUT, more than the %zu the values asked for can take",
                              count, bound));
    log.push_back(cfmt("%zu byte(s) of the unscrambled file differ between IN and OUT (at most 14 per value: two i32 "
                       "and an i16, and for a fader the i32 at +74); every other byte, size, the pointer and the index "
                       "are IN's",
                       count));
    return out;
}

}  // namespace

// Opens the stored bytes, edits the parsed tree and compares its serialised form with o.plain,
// which still holds IN as it was before the edit.
std::pair<Bytes, std::vector<std::string>> set_mix(BytesView raw_in, const std::vector<Want>& wants) {
    sessiontool::Opened o = sessiontool::open_checked(raw_in, true);
    std::vector<std::string> log;
    const std::size_t entries = put_mix(*o.tree, o.plain, wants, log);
    Bytes out = checked_out(o.plain, o.tree->serialize(), entries, log);
    return {std::move(out), std::move(log)};
}

// Follows the same path as the overload on stored bytes, but held_checked stands in for opening
// and parsing. The held plain bytes serve as IN in the comparison, so they must not be refreshed
// from the tree between the edit and checked_out.
std::pair<Bytes, std::vector<std::string>> set_mix(ptxtree::Held& s, const std::vector<Want>& wants) {
    sessiontool::held_checked(*s.tree);
    std::vector<std::string> log;
    const Bytes& plain = s.plain.bytes();
    const std::size_t entries = put_mix(*s.tree, plain, wants, log);
    Bytes out = checked_out(plain, s.tree->serialize(), entries, log);
    return {std::move(out), std::move(log)};
}

// ---- the reader -------------------------------------------------------------------------------------

std::vector<Row> read_mix(BytesView raw, bool automated_ok) {
    const Bytes plain = ptxtree::unscramble(raw);
    ptxtree::Tree tree(plain);
    // The reader is a temporary over tree and plain, both of which end with this call; the rows
    // can outlive them because each holds its own name and numbers.
    return read_mix(trackrows::Small(tree, plain), automated_ok);
}

std::vector<Row> read_mix(const trackrows::Small& S, bool automated_ok) {
    std::vector<Row> rows;
    // Stops at the shorter of the two lists, so each row pairs a track with the strip of the same
    // index.
    for (std::size_t k = 0; k < S.tracks.size() && k < S.strips.size(); ++k) {
        const auto& t = S.tracks[k];
        const std::string what = "track " + sessiontool::quoted(t.name);
        // Passes the track's width on, since the same stored pans read differently for a mono and
        // a stereo strip.
        const auto [vol, pan, panr] = strip_state(*S.strips[k], t.width, what, automated_ok);
        // Looks the strip up a second time just for the flag. Without automated_ok the flag is
        // false and the lookup is skipped.
        const bool automated = automated_ok && strip_fields(*S.strips[k], what, std::nullopt, true).automated;
        rows.push_back(Row{t.name, t.width, vol, pan, panr, automated});
    }
    return rows;
}

// Numbers the tracks from 1 by their place in rows, so the list must be whole and in session order
// for the numbers to match the writer's log.
std::vector<std::string> state_lines(const std::vector<Row>& rows) {
    std::vector<std::string> v;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const Row& r = rows[k];
        const std::string head = cfmt("  track %zu ", k + 1) + sessiontool::quoted(r.name);
        const std::string lanes = r.automated ? "; automated, the values its lanes begin from" : "";
        // In a stereo row pan is the left knob and panr the right; a mono row's panr is not
        // printed.
        if (r.width == 2)
            v.push_back(head + ", stereo: fader " + fmt_vol(r.vol) + cfmt(", left knob %d, right knob %d", r.pan, r.panr) +
                        lanes);
        else
            v.push_back(head + ", mono: fader " + fmt_vol(r.vol) + cfmt(", pan %d", r.pan) + lanes);
    }
    return v;
}

// Prints the stored numbers and not dB: a fader of -6.0 dB shows as -60. The automated flag is
// left out, so two rows that differ only in it give the same text.
std::string row_text(const Row& r) {
    return "(" + common::repr(r.name) + cfmt(", %d, %d, %d, %d)", r.width, r.vol, r.pan, r.panr);
}

// ---- the command line ---------------------------------------------------------------------------------

namespace {

const char* USAGE =
    "setmix: the fader level and pan of audio tracks, set by writing the session file\n"
    "\n"
    "  setmix IN.zud OUT.zud TRACK=SETTINGS [TRACK=SETTINGS ...] [--manifest FILE]\n"
    "  setmix --read FILE.zud\n"
    "\n"
    "SETTINGS is one or more of these, joined by commas:\n"
    "  vol:DB    the fader, in dB with at most one decimal (-6.0, +3.5), or vol:-inf\n"
    "  pan:P     a mono track's pan, a whole number -100 (left) to 100 (right)\n"
    "  panl:P    a stereo track's left knob, -100 where Pro Tools puts it\n"
    "  panr:P    a stereo track's right knob, 100 where Pro Tools puts it\n"
    "\n"
    "IN is a session of audio tracks only, mono or stereo; what is not named is left as IN holds\n"
    "it. Each value stands in three places of the track's main output: twice in its 0x1029 run\n"
    "(the fader at +1 and +87, above +6.0 dB split with +74; the pan at +13 and +99; the right\n"
    "pan at +41 and +127) and as the resting value of its lane (+26 of the 0x260a run).\n"
    "\n"
    "Refused (exit 1, no file): a track that IN does not hold; a strip that is not the taught\n"
    "shape; a lane that holds breakpoints; a fader above +12.0 dB, between -inf and -120.0 dB or\n"
    "finer than a tenth; a pan that is not a whole number from -100 to 100; pan on a stereo\n"
    "track, panl or panr on a mono one.\n";

}  // namespace

// Returns 0 when done, 1 on a refusal, and 2 for wrong arguments or an output that would fall on
// IN. Reading is tried first; anything else must be a write with IN, OUT and at least one
// TRACK=SETTINGS.
int main(const std::vector<std::string>& argv) {
    if (argv.size() == 3 && argv[1] == "--read") {
        try {
            // Passes true so that a session with automation can still be listed; the read-back
            // after a write does not.
            std::cout << common::join(state_lines(read_mix(common::read_file(argv[2]), true)), "\n") << "\n";
        } catch (const Refuse& e) {
            std::cout << "REFUSED: " << e.what() << "\n";
            return 1;
        } catch (const std::system_error& e) {
            std::cout << "REFUSED: " << e.what() << "\n";
            return 1;
        }
        return 0;
    }
    const auto args = sessiontool::command_args(argv);
    if (!args || args->pos.size() < 3) {
        std::cout << USAGE;
        return 2;
    }
    const std::vector<std::string>& pos = args->pos;
    const std::optional<std::string>& manifest = args->manifest;
    const std::string in = pos[0], out = pos[1];
    // The manifest is tested as well as OUT, since either could name the source.
    if (sessiontool::over_input(in, out, manifest)) {
        std::cout << "refusing to write over the source\n";
        return 2;
    }
    // All the settings are parsed before edit_file is called, so a fault in the last one stops the
    // command before any file is opened.
    std::vector<Want> wants;
    try {
        for (std::size_t k = 2; k < pos.size(); ++k) {
            // Splits at the last '=', because a track's name may hold one and the settings have no
            // use for it: "A=B=vol:-6" asks for a fader on the track "A=B".
            const std::size_t eq = pos[k].rfind('=');
            need(eq != std::string::npos, "not TRACK=SETTINGS: " + common::repr_text(pos[k]));
            try {
                wants.emplace_back(Bytes(pos[k].substr(0, eq)), parse_settings(pos[k].substr(eq + 1)));
            } catch (const std::invalid_argument& e) {
                // Turned into a Refuse so that a fault in the settings ends in the same handler as
                // a missing '='.
                throw Refuse(e.what());
            }
        }
    } catch (const Refuse& e) {
        std::cout << "REFUSED: " << e.what() << "\nNo file written.\n";
        return 1;
    }
    // Filled by the second callback while edit_file runs and printed after it, so it has to live
    // outside the lambda.
    std::vector<Row> back;
    auto edited = sessiontool::edit_file(
        "sorvant spike, tenth rung: fader level and pan set by writing the file", in, out,
        [&](const Bytes& raw) { return set_mix(raw, wants); }, [&](const Bytes& b) { back = read_mix(b); });
    // An empty result means that the edit was refused.
    if (!edited) return 1;
    std::vector<std::string>& m = *edited;
    m.push_back("");
    m.push_back("OUT, read back from disk by the same reading (the tool's own, so this proves the copy and not the "
                "meaning):");
    for (auto& l : state_lines(back)) m.push_back(std::move(l));
    sessiontool::print_account(m, manifest);
    return 0;
}

}  // namespace setmix
