/*
 * Appends empty aux tracks to a session, in bytes or held in memory, and runs the command that
 * adds one to a file. The settings in kind() tell the shared templatetrack code what an aux looks
 * like, and template_, strip_parts and rewrite are thin calls into it. Both add_aux forms and
 * add_auxes meet in add_checked, whose callback hands over a freshly rewritten template once the
 * new track's values are known. The command tests its arguments and files, edits the bytes, writes
 * them, and runs check_out on what is read back, so a failed check or a fault leaves no output.
 */
#include "sorvant/writers/tracks/addaux.hpp"

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "sorvant/writers/tracks/addaux_template.hpp"
#include "sorvant/writers/tracks/addtracks.hpp"
#include "sorvant/session/sessiontool.hpp"
#include "sorvant/writers/tracks/templatetrack.hpp"
#include "sorvant/session/tool_frame.hpp"

namespace addaux {

using blocks::Check;
using blocks::kids;
using blocks::need;
using blocks::Refuse;
using blocks::u16;
using common::BytesView;
using common::cfmt;
using ptxtree::Tree;
namespace A2 = addtrack2;

// ---- the templates --------------------------------------------------------------------------

namespace {

// Built on the first call and shared from then on. Decoding, the strip's layout test, the rewrite
// and the adder are all handed this one object, so a number changed here changes them together.
const templatetrack::Kind& kind() {
    static const templatetrack::Kind k = [] {
        templatetrack::Kind k;
        k.entry_kind = 2;
        k.strip = 0x261e;
        k.tail = 0x200d;
        k.track_is = "an aux track's";
        k.made = "aux";
        k.new_251a = "an empty new aux's";
        k.counters_at = 4;
        k.guid_at = GUID_AT;
        k.salt = "aux";
        // Finds the run that holds the strip's counters and GUIDs, by its place right after the
        // last 0x260d, and refuses any other layout. The caller gets a pointer into the strip
        // itself, so an edit through it changes the strip.
        k.outputs = [](Block* b261b, const std::string& what) {
            const auto k260d = kids(b261b, 0x260d);
            // Eleven are required, SLOTS being ten. The count must be proved before back() is
            // called below, which has no meaning on an empty list.
            need(k260d.size() == static_cast<std::size_t>(SLOTS) + 1, cfmt("%s: %zu 0x260d", what.c_str(), k260d.size()));
            const ptxtree::Part* after = templatetrack::part_after(b261b, k260d.back());
            bool ok = after && after->is_raw();
            if (ok) {
                const auto& r = after->raw()->data;
                // The stretch that must be zero begins at 4 + 40 + 9 = 53 and ends 14 bytes before
                // GUID_AT, which is 87, so it covers the twenty bytes 53 to 72.
                const std::size_t in_at = 4 + 4 * SLOTS + 9;
                // The order matters: the length is tested before the bytes it guards are read. Ten
                // GUIDs of 16 bytes after a two-byte count at 87 need at least 87 + 2 + 160 = 249
                // bytes; a longer run is accepted.
                ok = r.size() >= 4 && r[0] == 1 && r[1] == 1 && u16(r, 2) == SLOTS && r.size() >= GUID_AT + 2 + 16 * SLOTS &&
                     u16(r, GUID_AT) == SLOTS && r.compare(in_at, GUID_AT - 14 - in_at, Bytes(GUID_AT - 14 - in_at, '\0')) == 0;
            }
            need(ok, what + ": the run after the last 0x260d is not counters, no input, ten GUIDs");
            return after->raw();
        };
        return k;
    }();
    return k;
}

}  // namespace

Template template_(int width) {
    namespace T = addaux_template;
    // A width such as 3 also selects the mono set here without complaint; it is rewrite that
    // refuses a width the entry does not match.
    const bool stereo = width == 2;
    const A2::TemplateData data{stereo ? T::STEREO_SOURCE : T::MONO_SOURCE, stereo ? T::STEREO_ENTRY : T::MONO_ENTRY,
                                stereo ? T::STEREO_BLOCKS : T::MONO_BLOCKS};
    return templatetrack::decode(data, kind(), "an aux track");
}

// ---- the strip and the rewrite ----------------------------------------------------------------

StripParts strip_parts(Block* strip, const std::string& what) { return templatetrack::strip_parts(strip, what, kind()); }

std::pair<Bytes, StripParts> rewrite(const Bytes& entry, const A2::Blocks& blocks, int width, const Values& V,
                                     const std::string& what) {
    return templatetrack::rewrite(entry, blocks, width, V, what, kind());
}

// ---- the adder ---------------------------------------------------------------------------------------

namespace {

// The aux put into a tree that passed the opening checks, in place: the lists, the flags and
// the index. `raw_in` is the digest of the file the tree was read from.
Info add_checked(Tree& tree, BytesView plain, const common::DigestOf& raw_in, const Bytes& new_name, int width,
                 templatetrack::Pass* pass = nullptr) {
    Info info;
    // Only the base part of Info is assigned from the shared result, so name and width have to be
    // filled in separately below.
    static_cast<templatetrack::Added&>(info) = templatetrack::add(
        tree, plain, raw_in, new_name, kind(),
        [&](const Values& V) {
            // Decoded anew for each track, because rewrite edits the blocks in place. The blocks
            // are then moved into the result, and the strip's places go with them since they point
            // into those same blocks.
            Template T = template_(width);
            auto [entry, places] = rewrite(T.entry, T.blocks, width, V, "template (" + T.source + ")");
            return templatetrack::Made{std::move(entry), std::move(T.blocks), places, T.source};
        },
        true, pass);
    info.name = new_name;
    info.width = width;
    return info;
}

}  // namespace

std::pair<Bytes, Info> add_aux(const Bytes& raw_in, const Bytes& new_name, int width, const std::optional<Bytes>& seed) {
    return templatetrack::on_bytes(raw_in, [&](Tree& tree, BytesView plain, const common::DigestOf& raw) {
        // A given seed is taken as a digest already made, not as data to hash. Passing the first
        // file's digest to a chain of calls therefore gives the same GUIDs as add_auxes does in
        // one pass.
        return add_checked(tree, plain, seed ? common::DigestOf::of(*seed) : raw, new_name, width);
    });
}

std::vector<Info> add_auxes(ptxtree::Held& s, const std::vector<Bytes>& names, int width, const std::function<void()>& before_each) {
    // Without a name no track would fill pass.model, which is dereferenced after the loop, so the
    // session is left alone.
    if (names.empty()) return {};
    return templatetrack::on_held(s, [&](Tree& tree, BytesView plain, const common::DigestOf& raw) {
        const common::DigestOf in = common::DigestOf::of(raw.get());  // once, for every track of the pass
        std::vector<Info> added;
        templatetrack::Pass pass;
        // The tree's own count stays still during the pass, so a running total stands in for it:
        // if the first aux adds k blocks to a tree of b, the second reports b + k as its
        // blocks_in, just as separate calls would.
        int blocks_in = tree.nblocks;  // the tree counts its blocks when written
        for (const Bytes& name : names) {
            if (before_each) before_each();
            Info info = add_checked(tree, plain, in, name, width, &pass);
            info.blocks_in = blocks_in;
            blocks_in += info.blocks_added;
            added.push_back(std::move(info));
        }
        // The tracks share one index model through the pass, and it goes into the tree once, after
        // the last of them. Leaving this out would return a tree whose index lacks the new tracks.
        blocks::index_install(tree, *pass.model);
        return added;
    });
}

Info add_aux(ptxtree::Held& s, const Bytes& new_name, int width) {
    return templatetrack::on_held(s, [&](Tree& tree, BytesView plain, const common::DigestOf& raw) {
        return add_checked(tree, plain, raw, new_name, width);
    });
}

// ---- the command ---------------------------------------------------------------------------------------

std::pair<std::string, int> parse_spec(const std::string& spec) {
    // Only the last colon can begin a width, and only in these exact lower-case words: "A:B:mono"
    // gives "A:B" and 1, while "Verb:Mono" and "Verb:" stay whole as names with width 2.
    const std::size_t at = spec.rfind(':');
    if (at != std::string::npos) {
        const std::string kind = spec.substr(at + 1);
        if (kind == "stereo" || kind == "mono") return {spec.substr(0, at), kind == "stereo" ? 2 : 1};
    }
    return {spec, 2};
}

std::vector<Check> check_out(Tree& tree, const Bytes& back, const Bytes& written, const Info& info) {
    // Six checks come from the shared code; the one on the strips' order is appended as the
    // seventh.
    std::vector<Check> checks = templatetrack::common_checks(tree, back, written, info);
    std::vector<int> kinds;
    for (Block* top : tree.top_blocks())
        if (top->ctype == 0x2624)
            for (Block* b : top->blocks()) kinds.push_back(b->ctype);
    // A audio strips, then aux strips only, the new one among them.
    const std::size_t audio = static_cast<std::size_t>(std::count(kinds.begin(), kinds.end(), 0x261c));
    // Counting the audio strips wherever they stand is enough to prove the order. For audio, aux,
    // audio the count is 2, the tail from position 2 is an audio strip, and the check fails. A
    // tail of aux strips only means that the audio strips fill the front.
    const auto aux_from = kinds.begin() + static_cast<std::ptrdiff_t>(std::min(audio, kinds.size()));
    // info.n is the number of tracks before the edit, so one strip more is expected. The test
    // audio < size demands at least one strip past the audio ones, since all_of would pass on an
    // empty tail.
    const bool in_order = kinds.size() == static_cast<std::size_t>(info.n) + 1 && audio < kinds.size() &&
                          std::all_of(aux_from, kinds.end(), [](int c) { return c == 0x261e; });
    checks.emplace_back(cfmt("OUT's strips: %zu audio (0x261c), then %zu aux (0x261e), the new one last", audio, kinds.size() - audio),
                        in_order);
    return checks;
}

namespace {

const char* const HELP =
    "addaux: adds one empty aux track, stereo or mono, to a Pro Tools session by writing the file.\n"
    "\n"
    "usage: addaux IN.zud OUT.zud NAME[:stereo|:mono] [--manifest FILE]\n"
    "\n"
    "The aux becomes IN's last track: stereo unless NAME ends in \":mono\", with no input, its output on\n"
    "the session's main output path and its fader at 0 dB, built from the blocks Pro Tools saved for an\n"
    "empty aux track. IN may hold audio tracks, then aux tracks, or no track at all; any list that does\n"
    "not hold what the layout predicts, a name a track already has and groups other than <ALL> are\n"
    "refused (status 1, no file written). OUT is read back and checked; it is kept only when every\n"
    "check passes.\n";

// A check failed: the account is printed, OUT is not kept.
struct CheckFailed {};

}  // namespace

int main(const std::vector<std::string>& argv) {
    const auto args = sessiontool::command_args(argv);
    if (!args || args->pos.size() != 3) {
        std::cout << HELP;
        return 2;
    }
    const std::string& src = args->pos[0];
    const std::string& dst = args->pos[1];
    const auto [name, width] = parse_spec(args->pos[2]);
    // Tested before anything is read or written, and answered with status 2 like wrong arguments.
    // The empty list says that the run reads no file besides IN.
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
    // The cast is needed where char is signed: there a byte such as 0xc3 is negative and would
    // never compare as 0x80 or more.
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return refused("the name " + common::repr_text(name) + " holds a character outside ASCII; an aux's name is written in ASCII");
    std::pair<Bytes, Info> done;
    try {
        done = add_aux(raw, name, width);
    } catch (const Refuse& r) {
        return refused(r.what());
    } catch (const ptxtree::ZudError& e) {
        return refused(std::string("IN is not a session file that can be read: ") + e.what());
    }
    const Info& info = done.second;
    try {
        // Runs on the bytes read back from disk, before the output is kept. An exception that
        // leaves this callback makes write_checked drop the file, so the checks and the account
        // have to happen in here.
        sessiontool::write_checked(dst, done.first, [&](const Bytes& back) {
            Tree t2(ptxtree::unscramble(back));
            const std::vector<Check> checks = check_out(t2, back, done.first, info);
            std::vector<std::string> L{"sorvant spike, fifteenth rung: an empty aux track added by writing the file",
                                       "NOT opened in Pro Tools by this tool. Checked by re-parsing only.",
                                       "",
                                       cfmt("source   %s (%zu bytes, %d blocks)", src.c_str(), raw.size(), info.blocks_in),
                                       cfmt("written  %s (%zu bytes, %d blocks), sha256 %s", dst.c_str(), back.size(), t2.nblocks,
                                            ptxtree::sha(back).c_str()),
                                       "",
                                       cfmt("ADDED: aux track %d %s, %s, from the template (%s)", info.n + 1,
                                            common::repr_text(name).c_str(), width == 2 ? "stereo" : "mono", info.templ.c_str()),
                                       "  track id " + common::hex(info.tid) + "  INVENTED (the newest save id's clock, the next counter)",
                                       "  ten GUIDs  INVENTED (version 4, from a hash): " + common::hex(info.guids.at(0)) + " ...",
                                       "",
                                       "CHANGED IN PLACE"};
            for (const auto& c : info.changed) L.push_back("  " + c);
            L.push_back("");
            const bool ok = blocks::check_section(L, checks);
            sessiontool::print_account(L, args->manifest);
            // Thrown only after the account is printed, so the user still sees which check failed.
            // CheckFailed is no std::exception and needs the handler of its own below.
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

}  // namespace addaux
