// Writes the empty template sessions, one per sample rate, and the "VERSION" file into a
// folder. Each session is described below as a tree of blocks and runs; the generator lays
// it out, installs its offset index, writes it scrambled, and proves the result with the
// container before it writes a file. The build then proves each with the track adders
// (provesessions) before it puts it beside the programs.
//
//   mksessions OUTDIR VERSION
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/files.hpp"
#include "common/text.hpp"
#include "container/blocks_names.hpp"
#include "data/model.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"

namespace {

using namespace model;
using blocks::Block;
using namespace blocks::names;
using blocks::Model;

constexpr unsigned XOR_VALUE = 0x3c;

// The save id of the templates' last save, one clock half and its counter.
constexpr std::uint32_t SAVE_A = 0x00151a2b;
constexpr std::uint32_t SAVE_B = 0x76f2e601;
// The folder of 16 letters that the save lists after the session's folder.
const Bytes SAVE_FOLDER = "QkvTrmsWdpxLqhcB";

// The id that closes the saved-by block: one of a family of its own, as in real saves.
constexpr std::uint32_t SAVED_BY_A = 0x00151c2d;
constexpr std::uint32_t SAVED_BY_B = 0x76d0c001;

// The Pro Tools the sessions claim to be saved by: its name, its version text and parts, and
// the major version its save history states (Pro Tools 2026 writes that of Pro Tools 12).
const Bytes SAVED_BY = "Pro Tools Studio";
const Bytes SAVED_VERSION = "2026.4.1";
constexpr std::uint32_t VERSION_PARTS[] = {26, 4, 1};
constexpr int MAJOR_VERSION = 12;
// Where readers find the major version: the save history stands first, at 0x1f, and holds
// the version less 2 at this offset of its body.
constexpr std::size_t VERSION_BLOCK_AT = 0x1f;
constexpr std::size_t VERSION_AT = 18;

struct Template {
    std::uint32_t rate;
    std::string file;
    std::string stem() const { return file.substr(0, file.size() - 4); }
};

// ---- the blocks of an empty session -------------------------------------------------------------

// 118 bytes: the file type (3, WAV), the bit depth, the rate; the Pan Depth code at +109
// (2: -3.0 dB), the float flag at +110 and the bit depth again at +112.
Node session_info(std::uint32_t rate) {
    W w;
    w.u8(3).u8(24).u32(rate).zeros(103).u8(2).u8(0).u8(0).u8(24).zeros(5);
    return B(0x1028, 1, {R(w)});
}

// The save history in the form of a real save: the save id, the major version less 2 at body
// offset 18, five texts (a real save of Pro Tools 12 holds "Info #1" to "Info #5"; here the
// first two name the Pro Tools that saved, where newer saves hold them), the session's
// folder with its 16 letters and the session's file name, and the save id again.
Node save_history(const Template& t) {
    W w;
    w.zeros(4).raw(id12(SAVE_A, SAVE_B)).zeros(2).u32(MAJOR_VERSION - 2);
    for (const Bytes& text : std::vector<Bytes>{SAVED_BY, SAVED_VERSION, "Info #3", "Info #4", "Info #5"}) w.str(text);
    std::vector<Bytes> folder = TEMPLATE_FOLDER;
    folder.push_back(SAVE_FOLDER);
    w.zeros(24).list(folder).str(t.file).zeros(24).raw(id12(SAVE_A, SAVE_B));
    w.hex("00 00 00 00 01 01 03 00 01 01 00 01 01 01 01 00 00 00 00");
    return B(0x2067, 1, {R(w)});
}

// What a real save holds before its offset index: the name of the application, the parts of
// its version and its version text, the release kind, the kind of file and the system, and
// an id.
Node saved_by() {
    W w;
    w.u8(1).str("Pro Tools").u32(3);
    for (std::uint32_t part : VERSION_PARTS) w.u32(part);
    w.str(SAVED_VERSION).u8(1).str("Release").u8(0).str("Pro Tools Session File").hex("06 00").str("Windows");
    w.zeros(4).hex("05 00 00 00 00").raw(id12(SAVED_BY_A, SAVED_BY_B));
    return B(0x0003, 1, {R(w)});
}

Node count0(std::uint16_t ctype) { return B(ctype, 1, {R(W().u32(0))}); }

// The file list of no file: its count, the empty path tree, a second count and a second
// empty path tree.
Node file_list0() {
    return B(0x1004, 1, {R(W().u32(0)), B(0x103a, 1, {R(W().u32(0))}), R(W().u32(0)), B(0x103a, 1, {R(W().u32(0))})});
}

// The video lists of a session with no video, as real saves hold them: the video format (its
// run as a save without a movie holds it), the video file list (no file, an empty path tree),
// the video clip list and the video placement list.
Node video_format() {
    return B(0x2032, 2, {B(0x270a, 14, {R(common::unhex(
        "0000000001010000000000000000000600000000000000000000000000010206"
        "0000000000000000000000000000000000000000000000000000000101"))})});
}
Node video_file_list0() { return B(0x1006, 2, {R(W().u32(0)), B(0x103a, 1, {R(W().u32(0))})}); }

// Timecode: rate "30" (base and full code 7) at start 0.
Node timecode() {
    W w;
    w.u32(7).zeros(5).u32(0).zeros(8).u32(7).str("24:00:00:00").u32(7).u32(0).u32(7).str("24:00:00:00");
    return B(0x204d, 1, {R(w)});
}

// One tempo entry, 120 beats per minute from the session start, and a tail ending in the rate.
Bytes tempo_content(std::uint32_t rate) {
    W w;
    w.raw("Tempo").hex("02 00").u32(4 + 61).u32(1);
    w.hex("00 00 00 00 43 6f 6e 73 74 01 00 2e 00 00 00 54 4d 53 01 00 14 00 00 00 00 01").zeros(8);
    w.hex("00 10 a5 d4 e8 00 00 00 00 01 00 00 00 00 00 00 5e 40").u32(960000).zeros(5);
    double r = rate;
    Bytes d(8, '\0');
    std::memcpy(d.data(), &r, 8);
    w.zeros(9).raw(d);
    return w;
}

// 4/4 throughout: a meter map of no entry.
Bytes meter_content() { return common::unhex("4d 65 74 65 72 02 00 0c 00 00 00 00 00 00 00 00 10 a5 d4 e8 00 00 00"); }

// Track Type for the tracks, Tracks and MIDI Channels for the clips.
Node colour_coding() { return B(0x20a2, 1, {B(0x2011, 1, {R(W().u32(0))}), R(W().u8(4).u8(0).u8(1).zeros(17))}); }

// The plug-in type list of a new session: the one entry of the Polyphonic Elastic Audio
// plug-in.
Node plugin_kinds() {
    const Bytes polyphonic = common::unhex(
        "040a000000506f6c7970686f6e696369676944506c6546796c6f500100010000000017000000636f6d2e617669642e6161782e66656c612e32"
        "736f6c61000000000100000001000000");
    return B(0x1018, 1, {R(W().u32(1)), B(0x1017, 9, {R(polyphonic)})});
}

// The name list of no track: the header with no file kind (the session holds no audio file),
// the count 0, the count before the second set, and the media run (no depths, no widths);
// then 0x2716 and 0x251b with its five 0x251c.
Node name_list() {
    W head;
    head.u32(1).zeros(6).u32(0).u32(0).u32(0);
    head.zeros(4).u32(0).u32(0);
    std::vector<Node> c;
    for (unsigned i = 0; i < 5; ++i) c.push_back(B(0x251c, 3, {R(W().u8(i).zeros(10))}));
    return B(0x2519, 1, {R(head), B(0x2716, 2, {R(W().u32(0))}), B(0x251b, 2, std::move(c))});
}

// <ALL> as Pro Tools saves it: 02, the number ffffffff, off, no member yet, fe ff, the bits of
// Main Volume, Mute and byte 8 (a real save's), zero, no VCA master; its 62 attribute bytes.
Node all_group() {
    W attrs;
    attrs.u8(1).u8(1).zeros(6).u8(1).zeros(53);
    return B(0x202a, 5,
             {R(W().str("<ALL>").u8(2).u32(0xffffffff).zeros(2).u32(0).hex("fe ff").u32(0x18010).u32(0).hex("ff ff")),
              B(0x258e, 3, {R(attrs)})});
}

Node shown_tracks() {
    return B(0x2587, 1,
             {B(0x2551, 2, {B(0x258b, 3, {B(0x258a, 4, {R(W().zeros(12))}), B(0x2553, 4, {R(W().hex("00 00 72 00 00 00"))})})})});
}

Node first_track_state() {
    W w;
    w.zeros(48).u32(5).zeros(56);
    return B(0x201f, 1, {R(w)});
}

Node bounce_settings(const Template& t) {
    std::vector<Bytes> folder = TEMPLATE_FOLDER;
    folder.push_back("Bounced Files");
    return B(0x204b, 1, {R(W().zeros(4).list(folder).str(t.stem()))});
}

// The top-level blocks in the order of a real save.
std::vector<Node> empty_session(const Template& t) {
    return {save_history(t),
            name_list(),
            session_info(t.rate),
            video_format(),
            count0(0x0f3d),
            file_list0(),
            video_file_list0(),
            count0(0x2027),
            timecode(),
            count0(0x2637),
            count0(0x262a),
            count0(0x2630),
            count0(0x262e),
            count0(0x1054),
            count0(0x1015),
            count0(0x1055),
            plugin_kinds(),
            bus_table(io_paths()),
            io_setup(io_paths()),
            count0(0x2000),
            count0(0x2634),
            count0(0x1058),
            count0(0x2004),
            B(0x2718, 1, {B(0x2028, 1, {R(tempo_content(t.rate))})}),
            B(0x2028, 1, {R(tempo_content(t.rate))}),
            B(0x2719, 1, {B(0x2029, 1, {R(meter_content())})}),
            B(0x2029, 1, {R(meter_content())}),
            B(0x210c, 1, {R(W().u32(0))}),
            count0(0x2624),
            B(0x202b, 4, {R(W().u32(1)), all_group(), R(W().u32(1)), all_group(), R(W().zeros(2))}),
            bounce_settings(t),
            first_track_state(),
            count0(0x202d),
            B(0x2030, 1, {R(W().zeros(12))}),
            shown_tracks(),
            colour_coding(),
            B(0x2107, 1, {R(W().zeros(13))}),
            saved_by()};
}

// ---- layout and the offset index ------------------------------------------------------------------

// The index of a session with no track, in the form the track adder writes.
Model empty_index(const ptxtree::Tree& t) {
    Model m;
    auto rec = [](Block* b) { return Record{1, {b}, ZERO6}; };
    for (unsigned ctype : {0x1015u, 0x1054u, 0x2519u, 0x2624u, 0x0f3du, 0x1058u, 0x1055u})
        m.push_back(Entry{{Step{ctype, nullptr, five(1, 0)}}, {rec(one_top(t, static_cast<int>(ctype)))}});
    Block* b2519 = one_top(t, 0x2519);
    Block* b251b = kids(b2519, 0x251b).at(0);
    const Step first{0x2519, nullptr, five(1, 0)};
    const Step in251b{0x251b, b2519, five(0, 0)};
    m.push_back(Entry{{first, in251b}, {rec(b251b)}});
    auto c = kids(b251b, 0x251c);
    for (std::size_t i = 0; i < c.size(); ++i)
        m.push_back(Entry{{first, in251b, Step{0x251c, b251b, five(0, static_cast<std::int64_t>(i))}}, {rec(c[i])}});
    m.push_back(Entry{{first, Step{0x2716, b2519, five(0, 0)}}, {rec(kids(b2519, 0x2716).at(0))}});
    return m;
}

struct Built {
    Bytes raw;
    int blocks;
};

Built build(const Template& t) {
    Bytes plain;
    plain += '\x03';
    plain += ptxtree::BITCODE;
    plain += '\0';   // little endian
    plain += '\x05';  // the xor type of Pro Tools 10 and later
    plain += static_cast<char>(XOR_VALUE);
    const std::size_t head = plain.size();
    plain += common::unhex("5a 0100 04000000 00000000");
    int blocks = 2;  // the head block and the index
    std::vector<Node> tops = empty_session(t);
    tops.push_back(B(0x0002, 1, {R(W().u32(0))}));
    std::vector<Kind> kinds;
    for (auto& n : tops) {
        retype(n);
        check_btypes(n, t.file);
        check_runs(n, t.file);
        kinds.push_back({n.ctype, n.btype});
    }
    check_top_order(kinds, t.file);
    if (tops.front().ctype != 0x2067) throw std::runtime_error(t.file + ": the save history does not stand first");
    for (std::size_t k = 0; k + 1 < tops.size(); ++k) {
        blocks += count_blocks(tops[k]);
        emit(tops[k], plain);
    }
    const std::size_t last = plain.size();
    emit(tops.back(), plain);
    common::set_le32(plain, head + 7, static_cast<std::uint32_t>(last));

    ptxtree::Tree tree(plain);
    if (!tree.tail_ptr || !tree.index) throw std::runtime_error(t.file + ": the laid-out session has no usable index");
    blocks::index_install(tree, empty_index(tree));
    return {tree.to_file_bytes(), blocks};
}

// ---- proof ---------------------------------------------------------------------------------------------

void prove(const Template& t, const Built& b) {
    auto fail = [&](const std::string& why) { throw std::runtime_error(t.file + ": " + why); };
    const Bytes plain = ptxtree::unscramble(b.raw);
    ptxtree::Tree tree(plain);
    if (tree.index_error) fail("the offset index is not usable: " + *tree.index_error);
    // The offsets the index lists may hold 0x5a bytes; the index body is read as one run.
    const std::int64_t index_at = tree.top_blocks().back()->pos;
    for (const auto& r : tree.rejected)
        if (r.pos < index_at)
            fail(common::cfmt("a run holds a 0x5a that reads as a rejected block header at 0x%llx",
                              static_cast<unsigned long long>(r.pos)));
    if (tree.nblocks != b.blocks) fail(common::cfmt("%d blocks read where %d were laid out", tree.nblocks, b.blocks));
    // The layout readers expect: the top-level order and words of real saves, the save history
    // at 0x1f with the major version at its place, and the saved-by texts within the first
    // 1024 bytes, the second right after the first.
    std::vector<Kind> kinds;
    for (const ptxtree::Block* top : tree.top_blocks())
        if (top->ctype >= 0) kinds.push_back({static_cast<std::uint16_t>(top->ctype), top->btype});
    check_top_order(kinds, t.file);
    const ptxtree::Block* first = tree.top_blocks().at(1);
    if (first->pos != static_cast<std::int64_t>(VERSION_BLOCK_AT) || first->ctype != 0x2067)
        fail(common::cfmt("block 0x%04x stands at 0x%llx, where readers look for the save history at 0x%zx", first->ctype,
                          static_cast<unsigned long long>(first->pos), VERSION_BLOCK_AT));
    if (common::le32(plain, VERSION_BLOCK_AT + 9 + VERSION_AT) != MAJOR_VERSION - 2)
        fail("block 0x2067 does not hold the major version at its place");
    Bytes texts = W().str(SAVED_BY).str(SAVED_VERSION);
    const std::size_t at = plain.find(texts);
    if (at == Bytes::npos || at + texts.size() > 1024) fail("block 0x2067 does not name the Pro Tools that saved it within its first 1024 bytes");
    // Readers count path places over every path record of the file: only the two lists hold one.
    tree.walk([&](const ptxtree::WalkEntry& w) {
        if (w.block->ctype == 0x1021 && (w.ancestors->empty() || w.ancestors->back()->ctype != 0x1022 || w.depth != 1))
            fail("a path record stands outside the path lists");
        return true;
    });
    tree.coverage();
    ptxtree::Findings f;
    if (tree.to_file_bytes(&f) != b.raw || !f.empty()) fail("does not round-trip byte for byte");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mksessions OUTDIR VERSION\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const std::string version = argv[2];
    const std::vector<Template> templates{
        {44100, "sorvant_empty_44100_24.zud"},   {48000, "sorvant_empty_48k24.zud"},
        {88200, "sorvant_empty_88200_24.zud"},   {96000, "sorvant_empty_96000_24.zud"},
        {176400, "sorvant_empty_176400_24.zud"}, {192000, "sorvant_empty_192000_24.zud"},
    };
    try {
        std::filesystem::create_directories(dir);
        for (const auto& t : templates) {
            Built b = build(t);
            prove(t, b);
            common::write_file_atomic((dir / t.file).string(), b.raw);
        }
        common::write_file_atomic((dir / "VERSION").string(), version + "\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mksessions: %s\n", e.what());
        return 1;
    }
    return 0;
}
