/*
 * Checks the conversion of audio tracks to ticks on a small built session, by comparing stored
 * bytes, log lines and the exact text of refusals. The helpers build that session once, derive
 * stretched variants from it, and pull row runs and stretch maps back out of the result. Most
 * expected values rest on 120 BPM at 48000 samples a second, which makes 40 ticks a sample. The
 * tests go from whole-session conversion to the map builder on its own, and end with the command
 * line run on files in a temporary directory.
 */
#include "sorvant/writers/clips/settick.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "common/files.hpp"
#include "container/blocks.hpp"
#include "sorvant/session/stripvalues.hpp"
#include "sorvant/testing/clips_testing.hpp"
#include "sorvant/testing/strip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/writers/clips/setelastic.hpp"

namespace {

using addclip_testing::refusal;
using common::Bytes;
using ptxtree::Block;

// The strips with their display record's 0x2104 and the timebase run after it (01 fe ff 01 ...),
// cut out of the run the empty session holds them in.
Bytes with_2104(const Bytes& raw) {
    return strip_testing::edited(raw, [](ptxtree::Tree& t) {
        for (Block* s : tracktable::read_tracks(t).strips) {
            Block* rec = strip_testing::below(s, 0x2015);
            ptxtree::Raw* flags = rec->parts.at(1).raw();
            if (flags->data.size() == 22) continue;  // the strip holds its 0x2104 already
            // Copied before the resize below, which would drop these bytes.
            const Bytes after = flags->data.substr(22);
            // A fatal assertion returns from the function it stands in, here only the lambda, and
            // needs that function to return void.
            ASSERT_EQ(common::hex(after.substr(0, 4)), "01feff01");
            flags->edit().resize(22);
            Block* b = blocks::insert_after(rec, flags, ptxtree::make_block(0, 1, 0, 0x2104));
            b->edit().push_back(ptxtree::make_raw(0, Bytes(28, '\0')));
            // Placed right behind the 0x2104, since set_ticks looks for the timebase run in the
            // part that follows it.
            blocks::insert_after(rec, b, ptxtree::make_raw(0, after));
        }
    });
}

// Dry (mono) with a clip at 48000 and Wide (stereo) with one on each side.
const Bytes& session() {
    // Built on first use and then shared by the tests, so it must stay unchanged; variants are
    // edited copies.
    static const Bytes raw = with_2104(clips_testing::with_parts(
        clips_testing::tracks({{"Dry", 1}, {"Wide", 2}}),
        {{"Dry", {"a=0+24000@48000"}}, {"Wide", {"l=0+24000@96000"}, 0}, {"Wide", {"r=0+24000@96000"}, 1}}));
    return raw;
}

// The clip list's entries, in clip-number order.
std::vector<Block*> entries(const ptxtree::Tree& t) {
    std::vector<Block*> v;
    for (Block* b : blocks::kids(blocks::one_top(t, 0x262a), 0x2629)) v.push_back(b);
    return v;
}

// The row runs of a track's playlists.
std::vector<Bytes> rows(const Bytes& raw, const Bytes& track) {
    // The tree lives only as long as this call, so the runs are copied out rather than pointed to.
    ptxtree::Tree t(ptxtree::unscramble(raw));
    std::vector<Bytes> v;
    for (Block* lane : settick::lanes_of(t, track))
        for (Block* row : blocks::kids(lane, 0x1050))
            v.push_back(blocks::kids(row, 0x104f).at(0)->parts.at(0).raw()->data);
    return v;
}

// The clip Dry plays, stretched: a map from `origin` over `source` file samples played over
// `played` samples.
Bytes stretched(std::int64_t origin, std::int64_t source, std::int64_t played) {
    return strip_testing::edited(session(), [&](ptxtree::Tree& t) {
        // The clip number is read from the unedited session, which is the one being edited here,
        // so it names the same entry in `t`.
        const Bytes r = rows(session(), Bytes("Dry")).at(0);
        Block* e = entries(t).at(blocks::u32(r, 2));
        setelastic::stretch(*e, origin, source, played);
    });
}

// The map of the clip a track's first row plays.
Bytes map_of(const Bytes& raw, const Bytes& track) {
    ptxtree::Tree t(ptxtree::unscramble(raw));
    const Bytes r = rows(raw, track).at(0);
    Block* e = entries(t).at(blocks::u32(r, 2));
    return blocks::kids(e->parts[0].block(), 0x2636).at(0)->parts.at(0).raw()->data;
}

// `ticks` and `tps` are made from one rate, as set_ticks uses the first for rows and the second
// for maps. The 48000 has to match the session's sample rate.
settick::Ask at_bpm(const std::string& track, double bpm) {
    const double tps = settick::TPQ * bpm / 60.0 / 48000;
    return {Bytes(track), settick::constant(tps), tps};
}

TEST(SetTicks, RowsPlaylistsAndStripFlag) {
    // Both tracks go through one call, so the second ask works on a tree the first has already
    // edited.
    auto [out, log] = settick::set_ticks(session(), {at_bpm("Dry", 120), at_bpm("Wide", 120)});
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0],
              "track 'Dry': TICK-BASED: 1 playlist(s) end 02 00, 1 row(s) at their place in ticks, 0 stretched clip(s) "
              "with maps in ticks, 32 automation lane(s) in ticks, its strip's 0x2015 says 02");
    // A stereo track counts its channels from its 0x1014: two playlists, both converted.
    EXPECT_EQ(log[1].substr(0, 55), "track 'Wide': TICK-BASED: 2 playlist(s) end 02 00, 2 ro");
    // Sample 48000 at 120 BPM is tick 1920000: FLAG | (BASE + 1920000).
    EXPECT_EQ(common::hex(rows(out, Bytes("Dry")).at(0).substr(7, 8)), "005cc2d4e8000040");
    // Playlists that were not asked for must keep their timebase.
    for (const auto& [name, tb] : settick::read(out)) EXPECT_EQ(tb, name == "Dry" || name == "Wide" ? "ticks" : "samples");
    EXPECT_EQ(refusal([&] { settick::set_ticks(out, {at_bpm("Dry", 120)}); }),
              "track 'Dry': a playlist does not end 01 00 (in ticks already?)");
    // No asks: IN written back through the index model.
    EXPECT_EQ(settick::set_ticks(session(), {}).first, session());
}

// The functions that return a fixed number ignore the sample given, which puts a place exactly on
// a bound: 2^39 is the first refused above, and -1 the first below.
TEST(SetTicks, Refusals) {
    const struct {
        std::vector<settick::Ask> asks;
        std::string why;
    } cases[] = {
        {{at_bpm("Wet", 120)}, "track 'Wet' is not one audio track of IN"},
        {{{Bytes("Dry"), [](std::int64_t) { return settick::ROW_TICKS; }, 1.0}},
         "track 'Dry': a place of 549755813888 ticks does not fit"},
        {{{Bytes("Dry"), [](std::int64_t) { return -1; }, 1.0}}, "track 'Dry': a place of -1 ticks does not fit"},
        {{at_bpm("Dry", 120), at_bpm("Dry", 120)}, "track 'Dry': a playlist does not end 01 00 (in ticks already?)"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal([&] { settick::set_ticks(session(), c.asks); }), c.why);
    // One tick under the bound is accepted. This works because Dry's automation lanes hold no
    // breakpoints here: 2^39 - 1 would not fit the 4 bytes of one.
    const Bytes ok = settick::set_ticks(session(), {{Bytes("Dry"), [](std::int64_t) { return settick::ROW_TICKS - 1; }, 1.0}}).first;
    EXPECT_EQ(settick::read(ok).at(0).second, "ticks");
}

TEST(SetTicks, AutomationLanesInTicks) {
    const Bytes lanes = clips_testing::with_mute(session(), {{Bytes("Dry"), 0, {{48000, 1}, {96000, 0}}}});
    auto [out, log] = settick::set_ticks(lanes, {at_bpm("Dry", 120)});
    ptxtree::Tree t(ptxtree::unscramble(out));
    std::vector<Bytes> points;
    for (Block* b : blocks::descend_all(tracktable::read_tracks(t).strips.at(0)))
        if (b->ctype == 0x260a) {
            const auto& r = b->parts.at(0).raw()->data;
            EXPECT_TRUE(stripvalues::lane_in_ticks(r));
            EXPECT_EQ(r.substr(18, 8), stripvalues::TICK_BASE);
            // The strip's lanes are all turned, empty ones too, but only the mute lane has points
            // to look at.
            if (blocks::u16(r, 16) > 0) points.push_back(r);
        }
    ASSERT_EQ(points.size(), 1u);
    // Worked out as set_ticks does it: the length at byte 4 less 20, shared between the two
    // points.
    const std::size_t size = (blocks::u32(points[0], 4) - 20) / 2;
    // 48000 × 40, stored without the 10^12 base that a row's place carries.
    EXPECT_EQ(blocks::u32(points[0], 28), 1920000u);
    EXPECT_EQ(blocks::u32(points[0], 28 + size), 3840000u);
    // 120000000 × 40 is 4800000000, above the 4294967296 that 4 bytes can count.
    const Bytes far = clips_testing::with_mute(session(), {{Bytes("Dry"), 0, {{120000000, 1}}}});
    EXPECT_EQ(refusal([&] { settick::set_ticks(far, {at_bpm("Dry", 120)}); }),
              "track 'Dry': a breakpoint at 4800000000 ticks does not fit");
}

// A clip that starts inside its file: the map's places in ticks count from the clip's start,
// at a constant tempo as under one that changes.
TEST(SetTicks, StretchMapsCountFromTheClipsStart) {
    // The clip starts 24000 samples into its file and plays 24000 file samples over 48000, so a
    // mix-up of origin, source and played length would show in the ticks.
    const Bytes raw = stretched(24000, 24000, 48000);
    const Bytes before = map_of(raw, Bytes("Dry"));
    auto [steady, log] = settick::set_ticks(raw, {at_bpm("Dry", 120)});
    EXPECT_NE(log[0].find("1 stretched clip(s) with maps in ticks"), std::string::npos) << log[0];
    const Bytes a = map_of(steady, Bytes("Dry"));
    // With a constant rate the nodes are overwritten in place, so the run must not change length.
    EXPECT_EQ(a.size(), before.size());
    EXPECT_EQ(a[25], 1);
    EXPECT_EQ(common::hex(a.substr(42, 5)), "0010a5d4e8");  // the clip's start is BASE
    // The second node lies 12 bytes after the first, at 54. Its ticks take 5 bytes, so the mask
    // drops the other 3 of the 8 read. The offset is the 48000 played samples, without the origin
    // added.
    EXPECT_EQ(common::le64(a, 54) & 0xffffffffffULL, 1000000000000ULL + 48000 * 40);
    settick::Ask moving = at_bpm("Dry", 120);
    // Dropping the rate sends the same steady tempo through ramp_map. The 48000 samples divide
    // evenly by eight, so the segment counts as straight, no node is added and both ways must give
    // equal bytes.
    moving.tps.reset();
    const Bytes b = map_of(settick::set_ticks(raw, {moving}).first, Bytes("Dry"));
    EXPECT_EQ(a, b);
    // Already in ticks: no map read.
    Bytes twice = strip_testing::edited(steady, [](ptxtree::Tree& t) {
        for (Block* lane : settick::lanes_of(t, Bytes("Dry"))) lane->parts.back().raw()->edit() = Bytes("\x01\x00", 2);
        for (Block* s : tracktable::read_tracks(t).strips) {
            Block* f = strip_testing::below(s, 0x2015);
            for (auto& p : f->parts)
                if (p.is_raw() && p.raw()->data[0] == 2) p.raw()->edit()[0] = 1;
        }
        for (Block* lane : settick::lanes_of(t, Bytes("Dry")))
            for (Block* row : blocks::kids(lane, 0x1050)) {
                auto& r = blocks::kids(row, 0x104f).at(0)->parts.at(0).raw()->edit();
                // Clears the whole 8-byte place, flag included, since a row with its top bytes set
                // would be refused before its map was looked at.
                for (int k = 7; k < 15; ++k) r[k] = 0;
            }
    });
    EXPECT_EQ(refusal([&] { settick::set_ticks(twice, {at_bpm("Dry", 120)}); }), "track 'Dry': clip 0's map is not one read");
}

TEST(RampMap, SteadyBendingAndBounds) {
    const Bytes head(20, '\x11');
    auto steady = [](std::int64_t s) { return static_cast<std::int64_t>(std::nearbyint(s * 40.0)); };
    // The 42 bytes behind the head must not survive: only the first 20 of the old run are kept.
    // 230400 divides evenly by eight, so no node is added.
    const Bytes two = settick::ramp_map(head + Bytes(42, '\x77'), 0, {{0, 0}, {230400, 288000}}, {0}, steady, "m");
    // In order: body length 38, the bytes 00 01, 2 nodes, 8, nodes less one, the origin, then tick
    // 0 from BASE, file position 288000 and tick 9216000 from BASE.
    EXPECT_EQ(common::hex(two.substr(20)),
              "26000000" "0001" "02000000" "0800" "0100" "0000000000000000" "0010a5d4e8" "000000" "00650400"
              "00b031d5e8" "000000");
    EXPECT_EQ(two.substr(0, 20), head);
    // Not straight at a steady tempo: 230401 samples put the first probe off the line.
    const Bytes odd = settick::ramp_map(head, 0, {{0, 0}, {230401, 288000}}, {0}, steady, "m");
    EXPECT_GT(odd.size(), two.size());
    // A tempo that halves at sample 48000: the bending segment gains nodes 7200 file samples apart.
    auto bend = [](std::int64_t s) { return s < 48000 ? s * 40 : 48000 * 40 + (s - 48000) * 20; };
    const Bytes bent = settick::ramp_map(head, 0, {{0, 0}, {115200, 115200}}, {0}, bend, "m");
    const std::uint32_t n = blocks::u32(bent, 26);
    EXPECT_EQ(bent.size(), 38 + 12 * n);
    // The nodes at 7200 to 50400 are added, after which the rest is straight, so with both ends
    // there are nine.
    EXPECT_GT(n, 2u);
    // The first node's ticks and zeros fill bytes 42 to 49, so the next node's file position is at
    // 50.
    EXPECT_EQ(blocks::u32(bent, 50), 7200u);
    const struct {
        std::vector<setelastic::Node> nodes;
        std::vector<std::int64_t> places;
        settick::Ticks ticks;
        std::string why;
    } cases[] = {
        {{{0, 0}, {100, 100}}, {0, 5}, steady,
         "m: a stretched clip played by 2 rows under a tempo that changes (one map, one place)"},
        {{{0, 0}, {100, 100}}, {}, steady, "m: a stretched clip played by 0 rows under a tempo that changes (one map, one place)"},
        {{{5, 0}, {100, 100}}, {0}, steady, "m: a map whose first node is not its origin"},
        {{{0, 0}, {100, 100}, {90, 200}}, {0}, steady, "m: the subdivided map does not rise"},
        {{{0, 0}, {100, 100}}, {0}, [](std::int64_t s) { return s * 995116277760; },
         "m: a node of 99511627776000 ticks does not fit its 5 bytes"},
    };
    // Each case passes the checks ahead of the one it names, so the texts also pin the order:
    // places, origin, rising nodes, then the 5-byte bound.
    for (const auto& c : cases)
        EXPECT_EQ(refusal([&] { settick::ramp_map(head, 0, c.nodes, c.places, c.ticks, "m"); }), c.why);
}

// Runs the real entry point, so it covers the exit status and printed text that the other tests go
// around.
TEST(SettickCommand, ReadWriteAndRefusals) {
    sorvant_testing::TempDir d;
    const std::string in = d / "in.zud", out = d / "out.zud", link = d / "link.zud";
    common::write_file(in, session());
    auto r = strip_testing::run(settick::main, "settick", {in, out, "Dry", "120"});
    EXPECT_EQ(r.status, 0) << r.out;
    r = strip_testing::run(settick::main, "settick", {"--read", out});
    EXPECT_EQ(r.out.substr(0, 40), "playlist 'Dry'                    ticks\n");
    // "12x" shows that text with a number at its front is not taken as that number.
    for (const char* bpm : {"0", "-120", "nan", "inf", "12x"}) {
        r = strip_testing::run(settick::main, "settick", {in, d / "no.zud", "Dry", bpm});
        EXPECT_EQ(r.status, 1) << bpm;
        EXPECT_EQ(r.out, "REFUSED: a BPM that is not a finite number above 0: '" + std::string(bpm) + "'\n");
    }
    // The output path differs from the input by name but leads to the same file, which must be
    // noticed before anything is written.
    std::filesystem::create_symlink(in, link);
    r = strip_testing::run(settick::main, "settick", {in, link, "Dry", "120"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "refusing to write over the source\n");
    // None of the refused runs above may leave a file behind.
    EXPECT_FALSE(std::filesystem::exists(d / "no.zud"));
    EXPECT_EQ(strip_testing::run(settick::main, "settick", {in, out}).status, 2);
}

}  // namespace
