/*
 * Exercises the wide track writer from its stored templates up to the command line. Sessions pass
 * through as whole byte strings: add_track appends an empty track, add_clips then fills it by
 * name, and read lists the result, so each step takes the bytes the one before returned. Lower
 * tests call the template decoder, the channel list parser and the output editor directly on small
 * hand-made input. Refusals are compared by their full text, so rewording a message in the writer
 * means changing it here too; the helper gives "(no refusal)" where nothing was thrown.
 */
#include "sorvant/writers/tracks/addwide.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "common/files.hpp"
#include "container/blocks.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/session/tracklists.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/strip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/testing/tool_testing.hpp"
#include "sorvant/writers/tracks/addaux.hpp"
#include "sorvant/writers/tracks/addmaster.hpp"
#include "sorvant/writers/tracks/addwide_template.hpp"

namespace {

namespace fs = std::filesystem;
namespace A2 = addtrack2;
using addclip_testing::empty48;
using addclip_testing::refusal;
using blocks::kids;
using blocks::raw_at;
using addwide::Output;
using addwide::PartSpec;
using common::Bytes;
using ptxtree::Block;
using ptxtree::Tree;

// The empty session with "A" mono, "B" stereo and "C" mono.
const Bytes& three_tracks() {
    // Built once and shared by reference, so tests that need a changed session must work on a
    // copy. Its tracks hold 1 + 2 + 1 = 4 channels, counted from 0, so the next free channel is 4.
    static const Bytes raw = strip_testing::session_of({{"A", 1}, {"B", 2}, {"C", 1}});
    return raw;
}

// A wide WAV of nch channels in a folder of its own, named NAME.wav.
struct WideFile {
    // Must stay declared before path: members are initialised in declaration order, and path is
    // built from this folder.
    sorvant_testing::TempDir dir;
    std::string path;
    WideFile(int nch, std::uint32_t frames, const std::string& name = "Drums") : path(dir / (name + ".wav")) {
        common::write_file(path, addclip_testing::wav24(frames, 48000, nch));
    }
};

// Counts the offset index of a scrambled session. Taken before and after a change, it gives the
// growth that the log line must also state.
std::size_t index_entries(const Bytes& raw) {
    Tree t(ptxtree::unscramble(raw));
    return blocks::index_model(t).size();
}

// The whole line must match, so a log line that only contains the text does not count.
bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Made-up values for a rewrite that needs no session. The track id and channel id are 12 bytes
// each and differ only in their last four, and ch is the first channel the new track's channel
// list record must show afterwards.
addwide::Values values(int nch) {
    addwide::Values V;
    V.name = "New";
    V.tid = blocks::p32(0x2a) + blocks::p32(7) + blocks::p32(8);
    V.cid = blocks::p32(0x2a) + blocks::p32(7) + blocks::p32(9);
    V.shown = 2;
    V.ch = 4;
    V.ord = 1;
    V.idx210 = 2;
    V.n = 1;
    // Ten counters, 100 to 109, none equal to another, so two swapped or reused ones would differ
    // in the output.
    for (int j = 0; j < 10; ++j) V.counters.push_back(100 + static_cast<std::uint32_t>(j));
    // The seed text holds the channel count, so each width asks for guids under a seed of its own.
    V.guids = blocks::fresh_guids("test" + std::to_string(nch), "");
    V.folder = A2::mklist({"d:\\", "S"});
    return V;
}

TEST(AddWide, FormatsAndSuffixes) {
    EXPECT_EQ(addwide::suffix(0), ".A1");
    EXPECT_EQ(addwide::suffix(7), ".A8");
    // The widths the file reader accepts must be the channel counts that have a format, in
    // ascending order; a format added to one alone shows up here.
    EXPECT_EQ(addwide::WIDTHS, (addclip::Widths{3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(addwide::FORMATS.at(7).number, 13u);
    EXPECT_EQ(addwide::FORMATS.at(8).name, "7.1");
}

// Every template of every width: its blocks, its format number in its three places, its paths,
// its source, and a rewrite into a new track that leaves none of its own ids.
TEST(AddWide, TemplatesHoldTheirWidthAndRewrite) {
    for (bool out : {false, true})
        for (int nch = 3; nch <= 8; ++nch) {
            SCOPED_TRACE(std::to_string(nch) + (out ? " with an output" : ""));
            // Seven channels have a template without an output but none with one, so this pair
            // must refuse rather than fall back to the plain template.
            if (out && nch == 7) {
                EXPECT_EQ(refusal([&] { addwide::template_(nch, out); }), "no template for a track of 7 channels with an output");
                continue;
            }
            addwide::Template T = addwide::template_(nch, out);
            // Two 0x251a, one 0x1052 a channel, then four single blocks: nch + 6 in all, so 12 for
            // six channels. The indexes below follow from that order: the 0x1014 is at nch + 2 and
            // the 0x261c strip at nch + 4.
            ASSERT_EQ(T.blocks.size(), static_cast<std::size_t>(nch) + 6);
            // A search that may only match at position 0 is a prefix test; the track's own name
            // after the quote is left open.
            EXPECT_EQ(T.what.rfind(std::string(out ? addwide_template::OUT_SOURCE : addwide_template::SOURCE) + ", track '", 0), 0u);
            const unsigned fmt = addwide::FORMATS.at(nch).number;
            // The entry is two bytes, a length-prefixed name and then the format number, so the
            // number's offset moves with the name and has to be taken from the string's end.
            const auto q = blocks::pstr(T.entry, 2).second;
            EXPECT_EQ(blocks::u16(T.entry, static_cast<std::int64_t>(q)), fmt);
            for (int k = 0; k < 2; ++k) EXPECT_EQ(static_cast<unsigned char>(T.blocks[k]->parts.back().raw()->data[2]), fmt);
            Block* strip = T.blocks[static_cast<std::size_t>(nch) + 4].get();
            EXPECT_EQ(static_cast<unsigned char>(strip->parts[0].block()->parts[1].raw()->data[0]), fmt);
            // A strip with an output holds its path record twice, the output itself and a copy; a
            // strip without one holds none.
            std::size_t paths = 0;
            for (Block* x : blocks::descend_all(strip)) paths += x->ctype == 0x260e;
            EXPECT_EQ(paths, out ? 2u : 0u);
            addwide::Values V = values(nch);
            // An output is given only to a template that has one, so template and values agree.
            if (out) V.out = Output{7, blocks::p32(0x2a) + blocks::p32(5) + blocks::p32(6), "5.1 (2)", {}};
            // The blocks are edited in place, which is why the 0x1014 read from T below already
            // shows the new first channel, 4, and not the template's.
            auto [entry, fields] = addwide::rewrite(T.entry, T.blocks, nch, V, "template");
            EXPECT_EQ(blocks::pstr(entry, 2).first, "New");
            EXPECT_EQ(fields.guids.size(), 10u);
            EXPECT_EQ(addwide::lay_1014(raw_at(T.blocks[static_cast<std::size_t>(nch) + 2].get(), 0, "")->data, nch, "").first, 4u);
        }
    // One below and one above the range of widths, so both ends are held.
    EXPECT_EQ(refusal([] { addwide::template_(2); }), "no template for a track of 2 channels");
    EXPECT_EQ(refusal([] { addwide::template_(9); }), "no template for a track of 9 channels");
}

TEST(AddWide, DamagedTemplateAndFreshBlocks) {
    const auto& t = addwide_template::TRACKS.at(6);
    std::vector<A2::TemplateItem> items(t.items.begin(), t.items.end());
    // Only the recorded size is raised by one while the data stays whole, so the refusal must come
    // from comparing sizes.
    for (auto& item : items)
        if (item.ctype == 0x261c) ++item.size;
    const addwide_template::Template bad{t.name, t.entry, items};
    EXPECT_EQ(refusal([&] { addwide::decode(bad, 6, "bad"); }), "the template's 0x261c is damaged");
    std::string digest(items[0].digest);
    // Swapping to the other of two characters guarantees a change whatever the digest begins with.
    // The size is right this time, so the digest alone must give the block away.
    digest[0] = digest[0] == '0' ? '1' : '0';
    items = {t.items.begin(), t.items.end()};
    items[0].digest = digest;
    const addwide_template::Template flipped{t.name, t.entry, items};
    EXPECT_EQ(refusal([&] { addwide::decode(flipped, 6, "bad"); }), "the template's 0x251a is damaged");

    // Two decodes of one template must share no blocks: writers edit them in place, and a shared
    // block would carry one track's changes into the next. The edit to a must show neither in b
    // nor in a template decoded afterwards.
    addwide::Template a = addwide::template_(6), b = addwide::template_(6);
    raw_at(a.blocks[0].get(), 0, "")->edit() = "changed";
    EXPECT_NE(A2::emit(*a.blocks[0]), A2::emit(*b.blocks[0]));
    EXPECT_EQ(A2::emit(*b.blocks[0]), A2::emit(*addwide::template_(6).blocks[0]));
}

// A 0x1014 of six channels 19 to 24 named Drums, and what reading it with other counts gives.
TEST(AddWide, ChannelListRecord) {
    // Lays out the plain form: the name with its 4-byte length, one byte, a 4-byte count, 2 bytes
    // a channel, 4 zeros, a 12-byte id, 7 zeros, 4 bytes a channel and 6 zeros. The two channel
    // lists are separate arguments so that they can be made to disagree.
    auto record = [](const Bytes& name, const std::vector<unsigned>& ch, const std::vector<unsigned>& ch2) {
        Bytes r = blocks::mkstr(name) + Bytes(1, '\x06') + blocks::p32(static_cast<std::int64_t>(ch.size()));
        for (unsigned c : ch) r += blocks::p16(c);
        r += Bytes(4, '\0') + Bytes("\x2a\0\0\0idid-idid", 12) + Bytes(7, '\0');
        for (unsigned c : ch2) r += blocks::p32(c);
        return r + Bytes(6, '\0');
    };
    const Bytes six = record("Drums", {19, 20, 21, 22, 23, 24}, {19, 20, 21, 22, 23, 24});
    // 38 bytes are fixed, the name adds its length and each channel adds 6: 38 + 5 + 6 x 6 = 79.
    ASSERT_EQ(six.size(), 79u);
    const addwide::Lay1014 l = addwide::lay_1014(six, 6, "w");
    EXPECT_EQ(l.name, "Drums");
    // q is where the name ends, 4 length bytes plus 5 letters; an empty name below gives 4.
    EXPECT_EQ(l.q, 9u);
    EXPECT_EQ(l.first, 19u);
    // The id follows the 9 name bytes, the byte after them, the count of 4, six channels of 2 and
    // 4 zeros: 9 + 1 + 4 + 12 + 4 = 30.
    EXPECT_EQ(l.id, six.substr(30, 12));
    EXPECT_EQ(addwide::lay_1014(record("", {0, 1, 2}, {0, 1, 2}), 3, "w").q, 4u);
    // The size must fit the channel count exactly, so one channel or one byte off is refused
    // before the channels are looked at. Both lists must then be equal and rise by one from the
    // first: a gap, a differing second list and a falling run each fail. The last record claims a
    // 9-byte name with 2 bytes left.
    const struct {
        Bytes r;
        int nch;
        std::string why;
    } cases[] = {
        {six, 5, "w: 0x1014 b'Drums' is not the plain form of 5 channels"},
        {six + "x", 6, "w: 0x1014 b'Drums' is not the plain form of 6 channels"},
        {record("A LCR", {3, 4, 6}, {3, 4, 6}), 3, "w: 0x1014 b'A LCR' holds channels [3, 4, 6] and [3, 4, 6]"},
        {record("A LCR", {3, 4, 5}, {3, 4, 6}), 3, "w: 0x1014 b'A LCR' holds channels [3, 4, 5] and [3, 4, 6]"},
        {record("A LCR", {2, 1, 0}, {2, 1, 0}), 3, "w: 0x1014 b'A LCR' holds channels [2, 1, 0] and [2, 1, 0]"},
        {Bytes("\x09\0\0\0ab", 6), 3, "a string runs past its run"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal([&] { addwide::lay_1014(c.r, c.nch, "w"); }), c.why);
}

TEST(AddWide, OutputPath) {
    const Bytes id = blocks::p32(0x2a) + blocks::p32(5) + blocks::p32(6);
    const Bytes parent = blocks::p32(0x2a) + blocks::p32(5) + blocks::p32(9);
    // Gathers the path records in the order the strip is walked, so the output and its copy can be
    // compared as raw bytes.
    auto records = [](Block* strip) {
        std::vector<Bytes> r;
        for (Block* x : blocks::descend_all(strip))
            if (x->ctype == 0x260e) r.push_back(x->parts[0].raw()->data);
        return r;
    };
    // One name is long and has no parent, the other is a single character with a parent, so the
    // record is resized and the bytes behind the name have to move with it.
    for (const Output& out : {Output{9, id, "a longer path name", {}}, Output{9, id, "5", parent}}) {
        addwide::Template T = addwide::template_(3, true);
        Block* strip = T.blocks[7].get();
        const Bytes before = records(strip)[0];
        const Bytes old = addwide::set_output(strip, out, 2, "w");
        // The id handed back is the template's own, taken from bytes 8 to 19 before the edit.
        EXPECT_EQ(old, before.substr(8, 12));
        const auto r = records(strip);
        ASSERT_EQ(r.size(), 2u);
        // Output and copy must stay byte for byte equal, since a strip whose two records differ is
        // refused, as shown further down.
        EXPECT_EQ(r[0], r[1]);
        EXPECT_EQ(r[0].substr(24, 12), out.parent.empty() ? Bytes(12, '\0') : parent);  // the template's parent is gone
        EXPECT_EQ(blocks::pstr(r[0], 36).first, out.name);
        // What follows the name is kept as it was. The name's length sits at 36 and its text at
        // 40, so each side skips its own name before comparing.
        EXPECT_EQ(r[0].substr(40 + out.name.size()), before.substr(40 + blocks::u32(before, 36)));
    }
    addwide::Template T = addwide::template_(6, true);
    // This strip is in format 6, so asking for 5 must refuse on the record's ending. The same
    // strip is used again below with the right number to reach the later check.
    EXPECT_EQ(refusal([&] { addwide::set_output(T.blocks[10].get(), Output{1, id, "x", {}}, 5, "w"); }),
              "w: the 0x260e of b'5.1' does not end in its format twice and 17 bytes");
    Block* copy = nullptr;
    // The loop runs on to the last record found, which is the copy and not the output; one flipped
    // bit is then enough to make the two differ.
    for (Block* x : blocks::descend_all(T.blocks[10].get()))
        if (x->ctype == 0x260e) copy = x;
    copy->parts[0].raw()->edit()[0] ^= 1;
    EXPECT_EQ(refusal([&] { addwide::set_output(T.blocks[10].get(), Output{1, id, "x", {}}, 6, "w"); }),
              "w: the strip does not hold its output's 0x260e a second time");
    addwide::Template none = addwide::template_(6);
    EXPECT_EQ(refusal([&] { addwide::set_output(none.blocks[10].get(), Output{1, id, "x", {}}, 6, "w"); }),
              "w: the main output does not hold one 0x260e of one run");
}

// An empty wide track on the empty session and on one of three tracks: its log, its index
// entries, its playlists read back, the same bytes from the same inputs.
TEST(AddWide, AddTrack) {
    for (const Bytes* in : {&empty48(), &three_tracks()}) {
        const std::size_t E = index_entries(*in);
        // The index grows by three entries on the session without tracks and by two on the one
        // that has some.
        auto [out, log] = addwide::add_track(*in, "Surround", 6);
        const int n = in == &empty48() ? 0 : 3;
        EXPECT_EQ(log.n, n);
        EXPECT_EQ(log.format, "5.1");
        EXPECT_EQ(log.templ, std::string(addwide_template::SOURCE) + ", track 'A 5.1'");
        EXPECT_TRUE(has_line(log.changed, "offset index: " + std::to_string(E) + " -> " + std::to_string(E + (n ? 2 : 3)) + " entries"));
        EXPECT_EQ(index_entries(out), E + (n ? 2 : 3));
        const addwide::Listing L = addwide::read(out);
        ASSERT_EQ(L.size(), 1u);
        EXPECT_EQ(L[0].first, "Surround");
        // Six playlists with no rows: an empty track still lists one playlist for each channel.
        EXPECT_EQ(L[0].second, addwide::Playlists(6));
        // Ids and guids must come from the input alone, with no clock or random source, so a
        // second run gives the same bytes.
        EXPECT_EQ(addwide::add_track(*in, "Surround", 6).first, out);
        // The lists read back in the new order, the new track last and flagged.
        const Bytes plain = ptxtree::unscramble(out);
        Tree t(plain);
        tracklists::Lists S(t, plain);
        EXPECT_EQ(S.n, n + 1);
        EXPECT_EQ(S.tracks.back().name, "Surround");
        // The flagged track is a number from 0, so with n tracks before it the new last track is
        // n.
        EXPECT_EQ(S.flagged, n);
        // A second wide track after it, with an output.
        const Output bus{5, blocks::p32(0x2a) + blocks::p32(3) + blocks::p32(4), "5.1", {}};
        // Taking the first result as input shows that the writer accepts its own output, and
        // giving a bus must switch to the templates that carry an output.
        auto [two, log2] = addwide::add_track(out, "Quad", 4, bus);
        EXPECT_EQ(log2.templ.rfind(std::string(addwide_template::OUT_SOURCE), 0), 0u);
        EXPECT_EQ(addwide::read(two).size(), 2u);
    }
}

TEST(AddWide, AddTrackRefusals) {
    const Output bus{5, blocks::p32(0x2a) + blocks::p32(3) + blocks::p32(4), "5.1", {}};
    const struct {
        int nch;
        bool out;
        Bytes name;
        std::string why;
    } cases[] = {
        {2, false, "W", "a track of 2 channels: 3 to 8 were taught"},
        {9, false, "W", "a track of 9 channels: 3 to 8 were taught"},
        {7, true, "W", "no template for a track of 7 channels with an output"},
        {6, false, "B", "IN already has a track named b'B'"},
        {6, false, "", "name length or track count out of range"},
        {6, false, Bytes(256, 'x'), "name length or track count out of range"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal([&] { addwide::add_track(three_tracks(), c.name, c.nch, c.out ? std::optional(bus) : std::nullopt); }), c.why);
    // 255 bytes is the longest name that passes, one under the refused 256. Seven channels work
    // here because no output is asked for.
    EXPECT_EQ(refusal([&] { addwide::add_track(three_tracks(), Bytes(255, 'x'), 7); }), "(no refusal)");
    // Names are compared with case, so "b" can stand beside the existing "B".
    EXPECT_EQ(refusal([&] { addwide::add_track(three_tracks(), "b", 3); }), "(no refusal)");

    // An index with no entry led by 0x2624 has no place for the new strip's entry.
    const Bytes bare = strip_testing::edited(three_tracks(), [](Tree& t) {
        auto m = blocks::index_model(t);
        std::erase_if(m, [](const blocks::Entry& e) { return !e.steps.empty() && e.steps[0].ctype == 0x2624; });
        blocks::index_install(t, m);
    });
    EXPECT_EQ(refusal([&] { addwide::add_track(bare, "W", 6); }), "index: no entry is led by 0x2624, where the new strip's entry goes");
    // Six entries hanging off track 3's number.
    const Bytes fewer = strip_testing::edited(three_tracks(), [](Tree& t) {
        auto m = blocks::index_model(t);
        // The size test comes first, as both steps are read after it. One entry is removed and the
        // loop left at once, taking the seven entries of the last track down to six.
        for (std::size_t k = 0; k < m.size(); ++k)
            if (m[k].steps.size() >= 2 && m[k].steps[0].ctype == 0x2519 && m[k].steps[0].value == blocks::five(1, 3) &&
                m[k].steps[1].ctype != 0x251a) {
                m.erase(m.begin() + static_cast<long>(k));
                break;
            }
        blocks::index_install(t, m);
    });
    EXPECT_EQ(refusal([&] { addwide::add_track(fewer, "W", 6); }), "index: 6 entries hang off track 3's number, expected 7");
}

// The order of kinds is let go for the writer's own reading only, whether it passes or refuses.
TEST(AddWide, OrderSwitchIsScoped) {
    const Bytes bad = strip_testing::edited(three_tracks(), [](Tree& t) {
        raw_at(blocks::one_top(t, 0x2107), 0, "")->edit()[9] = 9;
    });
    // A refusal in the middle of the relaxed reading comes first, so that a switch left on by it
    // would let the strict reading below pass.
    EXPECT_EQ(refusal([&] { addwide::add_track(bad, "W", 5); }), "0x2107: 3 0x210b for 3 tracks");
    // A wide track after an aux track.
    const Bytes out = addwide::add_track(addaux::add_aux(three_tracks(), "Verb", 2).first, "W", 5).first;
    const Bytes plain = ptxtree::unscramble(out);
    // Each reading gets a tree of its own over the same bytes. The default reading must still
    // refuse an audio track after an aux track, and only the one that asks for any order may
    // accept it.
    Tree in_order(plain), any_order(plain);
    EXPECT_EQ(refusal([&] { tracklists::Lists L(in_order, plain); }),
              "track 5 b'W': audio track after aux track (the order taught is audio, aux, master, MIDI)");
    EXPECT_EQ(refusal([&] { tracklists::Lists L(any_order, plain, tracklists::Kinds(), true); }), "(no refusal)");
}

TEST(AddWide, ClipsOnTheTrack) {
    WideFile f(6, 200000);
    const addclip::Wav wav = addwide::wide_wav(f.path);
    const Bytes track = addwide::add_track(three_tracks(), "Drums", 6).first;
    // Kit is given its positions out of order, Drums covers the whole file and so uses its
    // whole-file clip, and Spare has no position, so it is never placed. That makes three
    // placements, ending at 48000, 144000 and 500000, with none overlapping.
    const std::vector<PartSpec> parts{{"Kit", 0, 48000, {96000, 0}}, {"Drums", 0, 200000, {300000}}, {"Spare", 10, 20, {}}};
    auto [out, log] = addwide::add_clips(track, "Drums", wav, parts);
    EXPECT_EQ(log.nch, 6);
    EXPECT_TRUE(has_line(log.changed, "the file's 6 whole-file clips, b'Drums.A1' to b'Drums.A6', channel 0 to 5"));
    EXPECT_TRUE(has_line(log.changed, "the 6 0x1052 of b'Drums': 3 clip(s) each, at [0, 96000, 300000]; byte 6 of the 0x251a's last run 0 -> 1"));
    const addwide::Listing L = addwide::read(out);
    ASSERT_EQ(L.size(), 1u);
    ASSERT_EQ(L[0].second.size(), 6u);
    for (std::uint32_t k = 0; k < 6; ++k) {
        const auto& rows = L[0].second[k];
        ASSERT_EQ(rows.size(), 3u);
        const Bytes sfx = addwide::suffix(static_cast<int>(k));
        // Rows come back sorted by start, not in the order given. The channel is the one within
        // the file, 0 to 5, although the track's own channels in the session begin after those of
        // the other tracks.
        EXPECT_EQ(rows[0], (addwide::Row{"Kit" + sfx, 0, 48000, 0, k}));
        EXPECT_EQ(rows[1], (addwide::Row{"Kit" + sfx, 0, 48000, 96000, k}));
        EXPECT_EQ(rows[2], (addwide::Row{"Drums" + sfx, 0, 200000, 300000, k}));
    }
    EXPECT_EQ(addwide::add_clips(track, "Drums", wav, parts).first, out);

    // A second wide track on the same file finds its whole-file clips and adds none.
    const Bytes second = addwide::add_track(out, "Again", 6).first;
    auto [again, log2] = addwide::add_clips(second, "Again", wav, {{"Drums", 0, 200000, {0}}});
    // With the whole-file clips already in the session, the log has no line for them and shrinks
    // to two.
    EXPECT_EQ(log2.changed.size(), 2u);
    EXPECT_EQ(addwide::read(again)[1].second[5], (std::vector<addwide::Row>{{"Drums.A6", 0, 200000, 0, 5}}));

    // Clips are half-open: one ending at 48000 and one starting there may touch, while a start of
    // 47999 overlaps by one sample. 200001 is one past the file's end, and 4294967296 is the first
    // start that does not fit in 4 bytes.
    const struct {
        std::vector<PartSpec> parts;
        Bytes track;
        std::string why;
    } cases[] = {
        {{{"Kit", 0, 48000, {0}}, {"Tom", 0, 10, {47999}}}, "Drums", "clips would overlap on b'Drums' (0..48000 and 47999..48009): not taught"},
        {{{"Kit", 0, 48000, {0, 48000}}}, "Drums", "(no refusal)"},
        {{{"Kit", 0, 48000, {}}}, "A", "track b'A' is not one 6-channel 0x1014 (channels: [1])"},
        {{{"Kit", 0, 48000, {}}}, "None", "0 audio tracks are named b'None'"},
        {{{"Kit", 0, 200001, {}}}, "Drums", "part 'Kit', 0+200001, does not lie inside the file (200000 samples)"},
        {{{"Kit", 0, 10, {4294967296}}}, "Drums", "a start on the track takes more than 4 bytes: not taught"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal([&] { addwide::add_clips(track, c.track, wav, c.parts); }), c.why);
    // The refusal rests on the playlists already holding clips, so it comes even though the same
    // file is used again.
    EXPECT_EQ(refusal([&] { addwide::add_clips(out, "Drums", wav, {{"New", 0, 10, {}}}); }),
              "a 0x1052 of b'Drums' is not empty: clips of a second file on a wide track were not taught");
    // Two channels is one under the narrowest width the wide reader takes.
    WideFile nine(2, 100);
    EXPECT_EQ(refusal([&] { addwide::wide_wav(nine.path); }), "the WAV is 2 channel(s), 24 bit: only 3 to 8 channels was taught here");
}

// The reader refuses, and never reads outside a run, whatever the bytes: every cut and many
// flipped bytes of a session with a wide track.
TEST(AddWide, ReaderChecksEveryBound) {
    WideFile f(3, 1000);
    const Bytes raw =
        addwide::add_clips(addwide::add_track(three_tracks(), "W", 3).first, "W", addwide::wide_wav(f.path), {{"P", 0, 10, {5}}}).first;
    // Returning normally is fine, as a flipped byte may leave the session readable. The two
    // refusal types are the only exceptions let through; any other escapes and fails the test.
    auto tried = [](const Bytes& b) {
        try {
            addwide::read(b);
        } catch (const blocks::Refuse&) {
        } catch (const ptxtree::ZudError&) {
        }
    };
    // Cuts are taken at lengths 0, 97, 194 and so on, which includes the empty input.
    for (std::size_t cut = 0; cut < raw.size(); cut += 97) tried(raw.substr(0, cut));
    // A fixed seed makes a failing round come back on the next run.
    std::mt19937 rng(42);
    for (int k = 0; k < 400; ++k) {
        Bytes b = raw;
        // Up to four bytes change a round, and the first 20 are left as they are so the damage
        // falls further in.
        for (int j = 0; j < 4; ++j) b[20 + rng() % (b.size() - 20)] = static_cast<char>(rng());
        tried(b);
    }
    // A stereo track is not wide: a session whose widest track has two channels lists nothing.
    EXPECT_EQ(addwide::read(three_tracks()).size(), 0u);
}

TEST(AddWide, Command) {
    sorvant_testing::TempDir d;
    WideFile f(6, 200000);
    const std::string in = d / "in.zud", out = d / "out.zud", link = d / "link.zud";
    common::write_file(in, three_tracks());
    // A second name for the input, to show that the overwrite check looks at which file a path
    // leads to and not at its text.
    fs::create_symlink(in, link);
    auto run = [](const std::vector<std::string>& words) { return tool_testing::run_printing(addwide::main, "addwide", words); };
    const auto ok = run({in, out, "Drums", f.path, "Kit=0+48000@0,96000"});
    EXPECT_EQ(ok.status, 0) << ok.out;
    EXPECT_NE(ok.out.find("  track: offset index: "), std::string::npos);
    EXPECT_NE(ok.out.find("  clips: the file's 6 whole-file clips, b'Drums.A1' to b'Drums.A6', channel 0 to 5\n"), std::string::npos);
    EXPECT_NE(ok.out.find("written " + out + " (" + std::to_string(fs::file_size(out)) + " bytes): a 5.1 track 'Drums', the session's last track\n"),
              std::string::npos);
    const auto listed = run({"--read", out});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(tool_testing::lines(listed.out).at(0), "  'Drums': 6 playlists");
    EXPECT_EQ(tool_testing::lines(listed.out).at(6), "    6: Kit.A6 0+48000 at 0 (channel 5), Kit.A6 0+48000 at 96000 (channel 5)");
    EXPECT_EQ(run({"--read", in}).out, "");

    WideFile seven(7, 1000), two(2, 1000);
    // Status 2 covers wrong usage and any written file that is really the input, the manifest
    // included; status 1 covers what the writer refuses.
    const struct {
        std::vector<std::string> words;
        int status;
        std::string first;
    } cases[] = {
        {{in, link, "Drums", f.path, "Kit=0+10"}, 2, "refusing to write over the source"},
        {{in, d / "o2.zud", "Drums", f.path, "Kit=0+10", "--manifest", link}, 2, "refusing to write over the source"},
        {{in, d / "o3.zud", "B", f.path, "Kit=0+10"}, 1, "REFUSED: IN already has a track named b'B'"},
        {{in, d / "o4.zud", "W", two.path, "Kit=0+10"}, 1, "REFUSED: the WAV is 2 channel(s), 24 bit: only 3 to 8 channels was taught here"},
        {{in, d / "o5.zud", "W", f.path, "Kit=0+10@0", "Tom=0+10@5"}, 1, "REFUSED: clips would overlap on b'W' (0..10 and 5..15): not taught"},
        {{in, d / "o6.zud", "W", f.path, "Kit=0+x"}, 1, "REFUSED: the PART 'Kit=0+x' is not CLIPNAME=START+LENGTH[@POSITION,...] in whole numbers"},
        {{"--read"}, 2, "addwide: writes an audio track wider than stereo, and the clips of a file of that many channels on it,"},
        {{in, out, "W", f.path}, 2, "addwide: writes an audio track wider than stereo, and the clips of a file of that many channels on it,"},
    };
    for (const auto& c : cases) {
        const auto r = run(c.words);
        EXPECT_EQ(r.status, c.status) << r.out;
        // Output ahead of the expected message is skipped by looking for the message's first 8
        // characters. Where they are missing the whole output is kept, so the failed comparison
        // shows what was printed.
        EXPECT_EQ(tool_testing::first_line(r.out.substr(r.out.find(c.first.substr(0, 8)) == std::string::npos ? 0 : r.out.find(c.first.substr(0, 8)))), c.first);
    }
    // A refused run must leave no output file behind, not even a partial one.
    for (const char* o : {"o3.zud", "o4.zud", "o5.zud", "o6.zud"}) EXPECT_FALSE(fs::exists(d / o));
    const auto seven_out = run({in, d / "o7.zud", "Seven", seven.path, "S=0+10@0"});
    EXPECT_EQ(seven_out.status, 0) << seven_out.out;
    EXPECT_EQ(addwide::parse_part("Lead=0+48000@0,96000"), (PartSpec{"Lead", 0, 48000, {0, 96000}}));
    // The name may itself hold + and @, as the numbers are read only behind the equals sign. An @
    // with nothing after it means no positions, whereas an empty item between commas makes the
    // whole part invalid.
    EXPECT_EQ(addwide::parse_part("a+b@c=1+2@"), (PartSpec{"a+b@c", 1, 2, {}}));
    EXPECT_EQ(addwide::parse_part("Lead=0+1@0,,5"), std::nullopt);
}

}  // namespace

namespace {

// A track added after thousands of clip ids of the next counter family finds its id past them.
TEST(AddWide, TrackIdsStepOverTheClipsIds) {
    const Bytes plain = ptxtree::unscramble(empty48());
    Tree tree(plain);
    const Bytes tid = A2::new_ids2(tree, plain).first;
    const std::uint32_t a = blocks::u32(tid, 4);
    // Fills the low 16 bits, so 0x12345 would become 0x1ffff. Ids counted up from there cross into
    // the next run of 65536 with the second step.
    const std::uint32_t edge = blocks::u32(tid, 8) | 0xffff;
    Bytes ids;
    for (std::uint32_t b = edge; b <= edge + 5000; ++b) ids += A2::NEW_ID + blocks::p32(a) + blocks::p32(b);
    // The tree is unchanged and the added ids exist only in the bytes, so the search must look at
    // the bytes to get past them. The new id keeps the same middle word and must lie above the
    // last of the 5001.
    const Bytes next = A2::new_ids2(tree, plain + ids).first;
    EXPECT_EQ(blocks::u32(next, 4), a);
    EXPECT_GT(blocks::u32(next, 8), edge + 5000);
}

}  // namespace

namespace {

// The converter adds wide tracks after its aux tracks and its master fader.
TEST(AddWide, AfterAuxAndMasterTracks) {
    const Bytes aux = addaux::add_aux(three_tracks(), "Verb", 2).first;
    // Built on the aux session, so the second input holds both an aux track and a master fader.
    const Bytes master = addmaster::add_master(aux, "Master 1").first;
    for (const Bytes* in : {&aux, &master}) {
        const std::size_t E = index_entries(*in);
        auto [out, log] = addwide::add_track(*in, "Drums", 8);
        // Two entries, the same growth as on a session of audio tracks alone: the other kinds of
        // track ahead of it add nothing to what a wide track needs.
        EXPECT_TRUE(has_line(log.changed, "offset index: " + std::to_string(E) + " -> " + std::to_string(E + 2) + " entries"));
        EXPECT_EQ(addwide::read(out).at(0).second.size(), 8u);
    }
}

}  // namespace
