/*
 * Adds a stereo master fader track as the last strip of a session, and reads such a track back.
 * The shared templatetrack code does the list and strip editing; kind() tells it how a master
 * differs, and a callback in rewrite sets the fader, which is held in four places that must agree.
 * main takes the arguments, calls add_master on the bytes of IN, then has
 * sessiontool::write_checked write the result and run check_out over a fresh parse of it.
 * read_master serves both that check and the --read option.
 */
#include "sorvant/writers/tracks/addmaster.hpp"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <system_error>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "common/unicode_text.hpp"
#include "container/blocks_names.hpp"
#include "sorvant/writers/tracks/addmaster_template.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"
#include "sorvant/session/sessiontool.hpp"
#include "sorvant/writers/tracks/templatetrack.hpp"
#include "sorvant/session/tool_frame.hpp"

namespace addmaster {

using blocks::Check;
using namespace blocks::names;
using common::BytesView;
using ptxtree::Tree;
namespace A2 = addtrack2;

namespace {

// Fader values are signed tenths of a dB, so the unsigned reads are cast: -10.0 dB is -100, which
// u32 returns as 0xffffff9c.
std::int32_t i32(const Bytes& b, std::size_t at) { return static_cast<std::int32_t>(u32(b, static_cast<std::int64_t>(at))); }
std::int16_t i16(const Bytes& b, std::size_t at) { return static_cast<std::int16_t>(u16(b, static_cast<std::int64_t>(at))); }
// The writing side of the same casts. s16 keeps just the low 16 bits, so a fader has to pass
// need_fader before it gets here.
Bytes s32(int v) { return p32(static_cast<std::uint32_t>(v)); }
Bytes s16(int v) { return p16(static_cast<std::uint16_t>(v)); }

// The settings that make the shared templatetrack code work on a master strip. Built once on first
// use and returned by reference, so each caller sees the same object.
const templatetrack::Kind& kind() {
    static const templatetrack::Kind k = [] {
        templatetrack::Kind k;
        k.entry_kind = 5;
        k.strip = 0x261d;
        k.tail = 0x200c;
        k.track_is = "a master track's";
        k.made = "master";
        k.new_251a = "a new master's";
        k.counters_at = COUNTERS_AT;
        k.guid_at = GUID_AT;
        k.salt = "master";
        // Checks the shape of the strip's output section and returns the raw run that follows it.
        // fader_places takes the first 0x1029 and first 0x260a of the 0x260d with no check that
        // they exist, so it depends on the exact list demanded here.
        k.outputs = [](Block* b261b, const std::string& what) {
            const char* w = what.c_str();
            const auto k260d = kids(b261b, 0x260d);
            need(k260d.size() == 1, cfmt("%s: %zu 0x260d (a master holds its main output and no send slot)", w, k260d.size()));
            static const int want[] = {0x1029, 0x260e, 0x260a, 0x260c, 0x260c, 0x260a, 0x485a};
            std::vector<int> got;
            for (Block* c : k260d[0]->blocks()) got.push_back(c->ctype);
            // The four-iterator form also compares lengths, so a missing or an additional child
            // fails as surely as one out of order.
            if (!std::equal(got.begin(), got.end(), std::begin(want), std::end(want))) {
                std::string list;
                for (int c : got) list += (list.empty() ? "" : " ") + cfmt("%04x", c);
                need(false, cfmt("%s: the 0x260d holds %s", w, list.c_str()));
            }
            const ptxtree::Part* after = templatetrack::part_after(b261b, k260d[0]);
            bool ok = after && after->is_raw();
            if (ok) {
                const auto& r = after->raw()->data;
                // The size test comes first so that the reads behind it stay inside the run. The
                // literal needs its explicit length of 4 because it begins with zero bytes. Both
                // 16-bit counts must equal SLOTS, one at offset 4 and one where the GUIDs start.
                ok = r.size() == 279 && r.compare(0, 4, Bytes("\0\0\x01\x01", 4)) == 0 && u16(r, 4) == SLOTS &&
                     u16(r, GUID_AT) == SLOTS;
            }
            need(ok, what + ": the run after the 0x260d is not the 279-byte one of counters and ten GUIDs");
            return after->raw();
        };
        return k;
    }();
    return k;
}

}  // namespace

// ---- the template -------------------------------------------------------------------------------

Template template_(int width) {
    namespace T = addmaster_template;
    // The template holds a stereo strip, so any other width is refused before decoding.
    need(width == 2, "only a stereo master was taught");
    return templatetrack::decode({T::STEREO_SOURCE, T::STEREO_ENTRY, T::STEREO_BLOCKS}, kind(), "a master track");
}

// ---- the strip ----------------------------------------------------------------------------------

namespace {

// The master's own places: the main output's 0x1029 run and its volume lane.
void fader_places(StripParts& s, const std::string& what) {
    Block* out = kids(s.b261b, 0x260d)[0];
    Block* b1029 = kids(out, 0x1029)[0];
    Block* lane = kids(out, 0x260a)[0];
    // is_raw() is tested before raw() is used. The lane is 30 bytes plus 6 for each breakpoint:
    // 30, 36 and 42 pass, 33 does not. The minimum of 30 also keeps the unsigned subtraction from
    // wrapping and puts the i16 at 26 inside the run, as 279 does for the i32 at 87.
    const bool ok = b1029->parts.size() == 1 && b1029->parts[0].is_raw() && b1029->parts[0].raw()->data.size() == 279 &&
                    lane->parts.size() == 1 && lane->parts[0].is_raw() && lane->parts[0].raw()->data.size() >= 30 &&
                    (lane->parts[0].raw()->data.size() - 30) % 6 == 0;
    need(ok, what + ": the main output's 0x1029 run and first 0x260a are not 279 and 30 (+ 6 a breakpoint) bytes");
    s.r1029 = b1029->parts[0].raw();
    s.lane = lane->parts[0].raw();
}

}  // namespace

// The shared lookup has to come first, because fader_places starts from the b261b it finds.
StripParts strip_parts(Block* strip, const std::string& what) {
    StripParts s{templatetrack::strip_parts(strip, what, kind())};
    fader_places(s, what);
    return s;
}

// ---- the rewrite --------------------------------------------------------------------------------

std::pair<Bytes, StripParts> rewrite(const Bytes& entry, const A2::Blocks& blocks, int width, const Values& V,
                                     const std::string& what) {
    StripParts sp;
    // The callback receives the strip's places from the shared rewrite, adds the master's two, and
    // leaves them in sp for the return value.
    auto [new_entry, common_places] = templatetrack::rewrite(entry, blocks, width, V, what, kind(), [&](const templatetrack::StripParts& p) {
        sp = StripParts{p};
        fader_places(sp, what);
        const auto& r = sp.r1029->data;
        // All four places must read zero before they are overwritten. A template with its fader
        // elsewhere, or with other data at these offsets, stops here.
        need(i32(r, 1) == 0 && i32(r, 87) == 0 && i32(r, 74) == 0 && i16(sp.lane->data, 26) == 0,
             what + ": the template's master is not at 0 dB in the four places");
        // The fader is split in two: the part up to FIRST_PLACE_TOP, and the rest. With the +6.0
        // dB limit given in the help, +8.5 dB is stored as 60 and 25, with 85 as the total; -10.0
        // dB is stored as -100 and 0, with -100 as the total.
        const int low = std::min(V.vol, FIRST_PLACE_TOP);
        // Each substr resumes just past the four bytes replaced: 1 to 4, 74 to 77 and 87 to 90.
        // The run therefore keeps its length of 279, which fader_places demands when the strip is
        // read again.
        sp.r1029->edit() = r.substr(0, 1) + s32(low) + r.substr(5, 69) + s32(V.vol - low) + r.substr(78, 9) + s32(V.vol) + r.substr(91);
        // Two bytes at 26 are replaced; any breakpoints further on stay as the template has them.
        sp.lane->edit() = sp.lane->data.substr(0, 26) + s16(V.vol) + sp.lane->data.substr(28);
    });
    return {std::move(new_entry), sp};
}

// ---- the adder ----------------------------------------------------------------------------------

namespace {

// Shared body of both add_master forms. It expects vol to have passed need_fader already.
Info add_checked(Tree& tree, BytesView plain, const common::DigestOf& raw_in, const Bytes& new_name, int width, int vol) {
    Info info;
    // The assignment fills just the base part of info with what the shared adder reports; the
    // master's own fields are set afterwards.
    static_cast<templatetrack::Added&>(info) = templatetrack::add(
        tree, plain, raw_in, new_name, kind(),
        [&](const templatetrack::Values& common_values) {
            Values V;
            // The shared values come from the adder; the fader is the one value added to them
            // here.
            static_cast<templatetrack::Values&>(V) = common_values;
            V.vol = vol;
            Template T = template_(width);
            auto [entry, places] = rewrite(T.entry, T.blocks, width, V, "template (" + T.source + ")");
            return templatetrack::Made{std::move(entry), std::move(T.blocks), places, T.source};
        },
        false);
    info.name = new_name;
    info.width = width;
    info.vol = vol;
    return info;
}

// BOTTOM is accepted by itself, whether or not it lies between LOWEST and HIGHEST.
void need_fader(int vol) {
    need(vol == BOTTOM || (vol >= LOWEST && vol <= HIGHEST), cfmt("a fader of %d tenths of a dB", vol));
}

}  // namespace

// The fader is checked before the session is parsed, so a bad value is refused whatever IN holds.
std::pair<Bytes, Info> add_master(const Bytes& raw_in, const Bytes& new_name, int width, int vol) {
    need_fader(vol);
    return templatetrack::on_bytes(raw_in, [&](Tree& tree, BytesView plain, const common::DigestOf& raw) {
        return add_checked(tree, plain, raw, new_name, width, vol);
    });
}

// The same addition on a session that is already held: the edit goes into the tree on_held
// supplies, and just the account of it is returned.
Info add_master(ptxtree::Held& s, const Bytes& new_name, int width, int vol) {
    need_fader(vol);
    return templatetrack::on_held(s, [&](Tree& tree, BytesView plain, const common::DigestOf& raw) {
        return add_checked(tree, plain, raw, new_name, width, vol);
    });
}

// ---- the reader ---------------------------------------------------------------------------------

std::optional<Master> read_master(const ptxtree::Tree& tree) {
    const std::vector<Block*> strips = blocks::one_top(tree, 0x2624)->blocks();
    if (strips.empty() || strips.back()->ctype != 0x261d) return std::nullopt;
    const StripParts sp = strip_parts(strips.back(), "the last track");
    Master m{pstr(raw_at(sp.b2619, 0, "0x2619")->data, 0).first, 0};
    const auto& r = sp.r1029->data;
    const int lo = i32(r, 1), hi = i32(r, 74), both = i32(r, 87), lane = i16(sp.lane->data, 26);
    // The four places must tell one story: for +8.5 dB they read 60, 25, 85 and 85. A session
    // where they disagree is refused rather than having one of them picked.
    need(both == lane && both == lo + hi, cfmt("the master's fader places hold %d, %d, %d and %d", lo, hi, both, lane));
    m.fader = both;
    return m;
}

std::optional<Master> read_master(const Bytes& raw) {
    // Read only: the tree's runs view the plain bytes, never copied.
    const Bytes plain = ptxtree::unscramble(raw);
    return read_master(*Tree::viewing(plain));
}

// ---- the command --------------------------------------------------------------------------------

VolArg parse_vol(const std::string& text) {
    const std::string shown = common::repr_text(text);
    const char* s = text.c_str();
    char* end = nullptr;
    const double f = std::strtod(s, &end);
    // strtod leaves end at the start when it found no number, which covers empty text. After a
    // number just white space may follow, so "6dB" is refused.
    bool number = end != s;
    for (const char* p = end; number && *p; ++p) number = std::isspace(static_cast<unsigned char>(*p)) != 0;
    if (!number || !std::isfinite(f)) return {0, "not a number of dB: " + shown};
    const double r = std::round(10 * f);
    // The small tolerance absorbs binary rounding, as 0.1 has no exact double. The 1e6 limit keeps
    // the cast to int below within range.
    if (std::fabs(10 * f - r) > 1e-06 || std::fabs(r) > 1e6) return {0, "a fader in tenths of a dB: " + shown};
    return {static_cast<int>(r), ""};
}

std::vector<Check> check_out(Tree& tree, const Bytes& back, const Bytes& written, const Info& info) {
    std::vector<Check> checks = templatetrack::common_checks(tree, back, written, info);
    std::vector<int> kinds;
    for (Block* top : tree.top_blocks())
        if (top->ctype == 0x2624)
            for (Block* b : top->blocks()) kinds.push_back(b->ctype);
    // The size test guards back() against an empty list. With info.n of 0 the master stands alone
    // and all_of passes on the empty range; otherwise each strip before it must be 0x261c or
    // 0x261e.
    const bool in_order = kinds.size() == static_cast<std::size_t>(info.n) + 1 && kinds.back() == 0x261d &&
                          std::all_of(kinds.begin(), kinds.end() - 1, [](int c) { return c == 0x261c || c == 0x261e; });
    checks.emplace_back(cfmt("OUT's strips: %d audio (0x261c), then the master (0x261d) last", info.n), in_order);
    bool reads = false;
    try {
        const auto m = read_master(tree);
        reads = m && m->name == info.name && m->fader == info.vol;
    } catch (const Refuse&) {
    }
    checks.emplace_back(cfmt("OUT's last track reads back as the master %s at %+.1f dB", common::repr_text(info.name).c_str(),
                             info.vol / 10.0),
                        reads);
    return checks;
}

namespace {

const char* const HELP =
    "addmaster -- a stereo MASTER FADER track added to a session of audio tracks, by writing the session file "
    "(sorvant spike, twenty-fourth rung, 8 Oct 2026). addaux for a master: the same edit of the session's lists, another "
    "strip.\n"
    "\n"
    "  addmaster IN.zud OUT.zud NAME [--vol DB] [--manifest FILE]\n"
    "  addmaster --read FILE.zud\n"
    "\n"
    "IN is a session of audio tracks, optionally followed by aux tracks, or a session of no track at all (what\n"
    "addtracks reads and writes). The master becomes its LAST track, on the output path Pro Tools put a new master\n"
    "on (the session's main output). --vol sets its fader, in tenths of a dB, -144.0 for the bottom, at most +12.0.\n"
    "\n"
    "What a master adds to a session is what an aux track adds (no playlist lane 0x1052, no channel record\n"
    "0x1014): a name-list entry of kind 5 and its two 0x251a, a 0x210b, a 0x2589, and the master strip 0x261d,\n"
    "whose one 0x260d is its main output (no send slot). The fader stands in four places of that 0x260d: the\n"
    "i32 at +1 of its 0x1029 run (at most +6.0 dB), the i32 at +74 (the rest above +6.0 dB), the i32 at +87\n"
    "and the i16 at +26 of its first 0x260a, the volume lane.\n"
    "\n"
    "Refused: an IN that is not audio tracks (then aux tracks); a name IN holds; a template whose output path IN's\n"
    "I/O setup does not declare; a fader outside -144.0 to +12.0 dB or finer than a tenth. A session with a master\n"
    "in it is no longer one addtracks, addclips, setmix or setstrip take: make the master LAST.\n"
    "\n";

// Carries a failed check out of the write_checked callback. It does not derive from
// std::exception, so main can tell it from other errors.
struct CheckFailed {};

}  // namespace

// Returns 0 on success, 1 when the session is refused or the work fails, and 2 when the command
// line is wrong.
int main(const std::vector<std::string>& argv_in) {
    if (argv_in.size() == 3 && argv_in[1] == "--read") {
        try {
            const auto m = read_master(common::read_file(argv_in[2]));
            if (m)
                std::cout << "master " << common::repr_text(common::utf8_lenient(m->name)) << ", fader "
                          << cfmt("%+.1f dB", m->fader / 10.0) << "\n";
            else
                std::cout << "no master fader as the last track\n";
            return 0;
        } catch (const Refuse& r) {
            std::cout << "REFUSED: " << r.what() << "\n";
        } catch (const ptxtree::ZudError& e) {
            std::cout << "REFUSED: FILE is not a session file that can be read: " << e.what() << "\n";
        } catch (const std::system_error& e) {
            std::cout << "REFUSED: cannot read " << argv_in[2] << ": " << e.code().message() << "\n";
        }
        return 1;
    }
    std::vector<std::string> argv = argv_in;
    int vol = 0;
    // --vol and its value are taken out before command_args counts the positional arguments. The
    // search skips the program name, and the value may start with a minus sign, since whatever
    // follows --vol goes to parse_vol.
    if (auto it = std::find(argv.begin() + (argv.empty() ? 0 : 1), argv.end(), "--vol"); it != argv.end()) {
        if (it + 1 == argv.end()) {
            std::cout << "--vol names no value\n";
            return 2;
        }
        const VolArg v = parse_vol(*(it + 1));
        if (!v.error.empty()) {
            std::cout << v.error << "\n";
            return 2;
        }
        vol = v.tenths;
        argv.erase(it, it + 2);
    }
    const auto args = sessiontool::command_args(argv);
    if (!args || args->pos.size() != 3) {
        std::cout << HELP;
        return 2;
    }
    const std::string& src = args->pos[0];
    const std::string& dst = args->pos[1];
    const std::string& name = args->pos[2];
    // Clashing paths are turned down before anything is read or written.
    if (auto why = tool_frame::clash(src, dst, args->manifest, {})) {
        std::cout << *why << "\n";
        return 2;
    }
    auto refused = [](const std::string& why) {
        std::cout << "REFUSED: " << why << "\nNo file written.\n";
        return 1;
    };
    Bytes raw;
    try {
        raw = common::read_file(src);
    } catch (const std::system_error& e) {
        return refused("cannot read " + src + ": " + e.code().message());
    }
    if (!common::is_valid_utf8(name)) return refused("the name " + common::repr_text(name) + " cannot be encoded as UTF-8");
    std::pair<Bytes, Info> done;
    try {
        done = add_master(raw, name, 2, vol);
    } catch (const Refuse& r) {
        return refused(r.what());
    } catch (const ptxtree::ZudError& e) {
        return refused(std::string("IN is not a session file that can be read: ") + e.what());
    }
    const Info& info = done.second;
    try {
        sessiontool::write_checked(dst, done.first, [&](const Bytes& back) {
            // The checks run on a new tree parsed from the bytes write_checked passes in, not on
            // the tree that was edited, so they test what a later reader would find.
            Tree t2(ptxtree::unscramble(back));
            const std::vector<Check> checks = check_out(t2, back, done.first, info);
            std::vector<std::string> L{"sorvant spike, twenty-fourth rung: a master fader track added by writing the file",
                                       "NOT opened in Pro Tools by this tool. Checked by re-parsing only.",
                                       "",
                                       cfmt("source   %s (%zu bytes, %d blocks)", src.c_str(), raw.size(), info.blocks_in),
                                       cfmt("written  %s (%zu bytes, %d blocks), sha256 %s", dst.c_str(), back.size(), t2.nblocks,
                                            ptxtree::sha(back).c_str()),
                                       "",
                                       cfmt("ADDED: master fader track %d %s, stereo, fader %+.1f dB, from the template (%s)",
                                            info.n + 1, common::repr_text(name).c_str(), vol / 10.0, info.templ.c_str()),
                                       "  track id " + common::hex(info.tid) + "  INVENTED (the newest save id's clock, the next counter)",
                                       "  ten GUIDs  INVENTED (version 4, from a hash): " + common::hex(info.guids.at(0)) + " ...",
                                       "",
                                       "CHANGED IN PLACE"};
            for (const auto& c : info.changed) L.push_back("  " + c);
            L.push_back("");
            const bool ok = blocks::check_section(L, checks);
            sessiontool::print_account(L, args->manifest);
            // Thrown after the account is printed, so the user can see which check failed.
            if (!ok) throw CheckFailed{};
        });
    } catch (const CheckFailed&) {
        std::cout << "A CHECK FAILED: the written file was removed.\n";
        return 1;
    } catch (const std::exception& e) {
        std::cout << "Error: " << e.what() << "\nNo file written.\n";
        return 1;
    }
    return 0;
}

}  // namespace addmaster
