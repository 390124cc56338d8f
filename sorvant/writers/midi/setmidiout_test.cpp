// The MIDI outputs: destination entries, the instrument output and route writers, the check and
// the setmidiout tool.
#include "sorvant/writers/midi/setmidiout.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/files.hpp"
#include "common/text.hpp"
#include "container/blocks.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/session/tracktable.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/strip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/writers/midi/addmidi.hpp"

namespace {

namespace fs = std::filesystem;
using addclip_testing::refusal;
using common::Bytes;

// An empty session with the MIDI track "Keys" and the instrument tracks "Inst 1" and "Inst 2".
const Bytes& session() {
    // Built once on first use and shared by the tests, since the writers return new bytes and
    // leave their input as it was. Keys is a MIDI track, so the instrument writer refuses it,
    // while the route writer takes it as a sender.
    static const Bytes raw = [] {
        Bytes b = addmidi::add_midi(addclip_testing::empty48(), "Keys").first;
        b = addmidi::add_inst(b, "Inst 1", 2).first;
        return addmidi::add_inst(b, "Inst 2", 2).first;
    }();
    return raw;
}

// The named track's 0x2036 run and the destination list's entries of a session file.
struct Seen {
    // The entries are raw pointers into this tree, so they hold only as long as it does.
    std::unique_ptr<ptxtree::Tree> tree;
    std::vector<ptxtree::Block*> entries;
    // Finds the track's place in the track table and takes the strip at the same place, so it
    // rests on both lists keeping one order. An unknown name gives empty bytes, which a caller
    // must not index.
    Bytes run(const Bytes& track) const {
        const tracktable::Tracks t = tracktable::read_tracks(*tree);
        for (std::size_t i = 0; i < t.tracks.size(); ++i)
            if (t.tracks[i].name == track) return setmidiout::run2036(t.strips[i], "t")->data;
        return {};
    }
    // Pairs table and strips by position, as run does, and gives the id a destination entry must
    // carry to name this track as its holder.
    Bytes id_of(const Bytes& track) const {
        const tracktable::Tracks t = tracktable::read_tracks(*tree);
        for (std::size_t i = 0; i < t.tracks.size(); ++i)
            if (t.tracks[i].name == track) return setmidiout::track_id(t.strips[i]);
        return {};
    }
};
Seen seen(const Bytes& raw) {
    // The tree sits on the heap, so the entry pointers taken on the next line stay good when the
    // Seen is moved.
    Seen s{std::make_unique<ptxtree::Tree>(ptxtree::unscramble(raw)), {}};
    s.entries = blocks::kids(blocks::one_top(*s.tree, 0x2004), 0x2005);
    return s;
}

// An entry holds the name three times, so it takes 109 + 3L bytes for a name of L bytes. The
// length fields are checked at offsets that shift with each copy of the name before them.
TEST(SetmidioutEntry, LayoutFollowsTheNameLength) {
    const Bytes id(16, '\x11');
    const Bytes empty = templatelib::emit(*setmidiout::entry("", 1, id));
    ASSERT_EQ(empty.size(), 109u);
    // Each of these lengths counts the bytes after its own four: 109 - 7 = 102, and 109 - 24 = 85.
    EXPECT_EQ(blocks::u32(empty, 3), 102u);
    EXPECT_EQ(blocks::u32(empty, 20), 85u);
    const Bytes name = "Piano MIDI In 1 \xc3\xa9";  // 18 bytes
    const Bytes e = templatelib::emit(*setmidiout::entry(name, 0x0102, id));
    ASSERT_EQ(e.size(), 109u + 3 * name.size());
    const std::size_t L = name.size();
    // The two inner lengths end at the same byte, 105 + 3L, four short of the entry's end: 40 + L
    // + 65 + 2L and 58 + 2L + 47 + L. With L = 18 that is byte 159 of 163.
    EXPECT_EQ(blocks::u32(e, 36 + L), 65 + 2 * L);
    EXPECT_EQ(blocks::u32(e, 54 + 2 * L), 47 + L);
    // The object number is stored low byte first, so 0x0102 reads 0201. Two different bytes are
    // used so that a swapped order would show.
    EXPECT_EQ(common::hex(e.substr(77 + 3 * L, 2)), "0201");
    // The id's 16 bytes run from 89 + 3L to 105 + 3L, just where the inner lengths end.
    EXPECT_EQ(e.substr(89 + 3 * L, 16), id);
    EXPECT_EQ(e.substr(66 + 2 * L, L), name);
}

TEST(SetmidioutOutputs, EachInstrumentPlaysItsOwnEntry) {
    // Both tracks ask for the same instrument name, so the number after "MIDI In" has to rise to
    // keep the two entries apart.
    const auto [out, log] = setmidiout::set_outputs(session(), {{"Inst 1", "EP"}, {"Inst 2", "EP"}});
    EXPECT_EQ(log, (std::vector<std::string>{"'Inst 1': MIDI output -> 'EP MIDI In 1', place 1 in the session's MIDI destinations",
                                             "'Inst 2': MIDI output -> 'EP MIDI In 2', place 2 in the session's MIDI destinations"}));
    const Seen s = seen(out);
    ASSERT_EQ(s.entries.size(), 2u);
    // Byte 12 of the run is the entry's place, counted from 1, so the second entry of the list is
    // 2.
    EXPECT_EQ(s.run("Inst 2")[12], 2);
    EXPECT_EQ(s.run("Inst 2")[30], 0x40);
    // The whole entry is compared with one built from scratch, which proves its name, its object
    // number 2 and the id of the track that holds it in one step.
    EXPECT_EQ(templatelib::emit(*s.entries[1]), templatelib::emit(*setmidiout::entry("EP MIDI In 2", 2, s.id_of("Inst 2"))));
    // The run changes in its bytes 12 and 30 only.
    const Bytes before = seen(session()).run("Inst 1"), after = s.run("Inst 1");
    std::size_t differ = 0;
    for (std::size_t i = 0; i < before.size(); ++i) differ += before[i] != after[i];
    EXPECT_EQ(differ, 2u);
    // Another instrument counts on from the entries of its own name only.
    const auto [again, log2] = setmidiout::set_outputs(setmidiout::set_outputs(session(), {{"Inst 1", "EP"}}).first, {{"Inst 2", "Synth"}});
    // The number after "MIDI In" starts again at 1 for a new name, but the place is the position
    // in the whole list and goes on to 2.
    EXPECT_EQ(log2.front(), "'Inst 2': MIDI output -> 'Synth MIDI In 1', place 2 in the session's MIDI destinations");
}

TEST(SetmidioutOutputs, Refusals) {
    // Inst 1 has its output already and Inst 2 is still free, which the last two cases depend on.
    const Bytes one = setmidiout::set_outputs(session(), {{"Inst 1", "EP"}}).first;
    const std::vector<std::tuple<std::vector<std::pair<Bytes, std::string>>, std::string>> cases{
        {{{"Keys", "EP"}}, "b'Keys' is not an instrument track"},
        {{{"Nobody", "EP"}}, "0 tracks are named b'Nobody'"},
        {{{"Inst 2", "EP"}, {"Inst 2", "EP"}}, "b'Inst 2' has a MIDI output already"},
        {{{"Inst 1", "EP"}}, "b'Inst 1' has a MIDI output already"},
    };
    // In the third case the first pair succeeds and the second is refused, so a pair sees what
    // earlier pairs of the same call have set.
    for (const auto& [pairs, sentence] : cases) EXPECT_EQ(refusal([&] { setmidiout::set_outputs(one, pairs); }), sentence);
    // A 256th place cannot be held by a track's MIDI record.
    ptxtree::Tree tree(ptxtree::unscramble(session()));
    ptxtree::Block* list = blocks::one_top(tree, 0x2004);
    // The entries go straight into the list, without touching any track, so Inst 1 stays free and
    // the place limit is the one thing left to refuse.
    for (unsigned k = 1; k <= 255; ++k) list->edit().push_back(ptxtree::Part(setmidiout::entry("X MIDI In 1", k, Bytes(16, '\x01'))));
    // The list's first raw part holds the number of entries and does not follow the pushes, so it
    // is set by hand to match.
    list->parts[0].raw()->edit() = blocks::p32(255);
    const Bytes full = ptxtree::scramble(tree.serialize());
    EXPECT_EQ(refusal([&] { setmidiout::set_outputs(full, {{"Inst 1", "EP"}}); }),
              "a MIDI destination at place 256: a track's MIDI output holds places up to 255");
}

TEST(SetmidioutRoutes, ASendingTrackSharesTheInstrumentsEntry) {
    // A route shares an existing output, so Inst 1 is given one first. Inst 2 is left without, for
    // the refusal below.
    const Bytes outs = setmidiout::set_outputs(session(), {{"Inst 1", "Piano"}}).first;
    const auto [out, log] = setmidiout::set_routes(outs, {{"Keys", "Inst 1"}, {"Inst 2", "Inst 1"}});
    EXPECT_EQ(log.front(), "'Keys': MIDI output -> 'Piano MIDI In 1' on 'Inst 1', an entry of its own at place 2");
    const Seen s = seen(out);
    ASSERT_EQ(s.entries.size(), 3u);
    // Each sender gets the next free place, 2 and then 3, while the instrument keeps its place 1.
    EXPECT_EQ(s.run("Keys")[12], 2);
    EXPECT_EQ(s.run("Inst 2")[12], 3);
    EXPECT_EQ(s.run("Inst 1")[12], 1);
    // The route entry carries the instrument's name and the instrument's id, not the sender's.
    // Only its object number, 2, is its own.
    EXPECT_EQ(templatelib::emit(*s.entries[1]), templatelib::emit(*setmidiout::entry("Piano MIDI In 1", 2, s.id_of("Inst 1"))));
    const std::vector<std::tuple<std::vector<std::pair<Bytes, Bytes>>, std::string>> cases{
        {{{"Keys", "Inst 2"}}, "b'Inst 2' has no MIDI output to share"},
        {{{"Inst 1", "Keys"}}, "b'Keys' is not an instrument track"},
        {{{"Keys", "Inst 1"}, {"Keys", "Inst 1"}}, "b'Keys' has a MIDI output already"},
        {{{"Keys", "Inst 1"}, {"Ghost", "Inst 1"}}, "0 tracks are named b'Ghost'"},
    };
    for (const auto& [pairs, sentence] : cases) EXPECT_EQ(refusal([&] { setmidiout::set_routes(outs, pairs); }), sentence);
}

TEST(SetmidioutTool, WritesChecksAndRefuses) {
    sorvant_testing::TempDir dir;
    const std::string in = dir / "in.zud", out = dir / "out.zud";
    // Here Keys is an instrument track, unlike the Keys of session().
    common::write_file(in, addmidi::add_inst(addclip_testing::empty48(), "Keys", 2).first);
    const auto r = strip_testing::run(setmidiout::main, "setmidiout", {in, out, "Keys=EP"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "'Keys': MIDI output -> 'EP MIDI In 1', place 1 in the session's MIDI destinations\n");
    const auto c = strip_testing::run(setmidiout::main, "setmidiout", {"--check", out});
    EXPECT_EQ(c.status, 0);
    // The check lists the tracks whose id the entry carries, with bytes 12 and 30 of their runs.
    EXPECT_EQ(c.out,
              "  1 EP MIDI In 1                       track [b'Keys'], its byte 12 [1], 30 ['40']; rebuilt whole: True\n"
              "1 of 1 entries rebuilt and pointed to by their tracks\n");
    // A route entry is not pointed to by its instrument: the check does not pass.
    const std::string routed = dir / "routed.zud";
    common::write_file(routed, setmidiout::set_routes(setmidiout::set_outputs(session(), {{"Inst 1", "EP"}}).first, {{"Keys", "Inst 1"}}).first);
    // Entry 2 carries the id of Inst 1, whose byte 12 still says 1.
    EXPECT_EQ(strip_testing::run(setmidiout::main, "setmidiout", {"--check", routed}).status, 1);

    const std::string link = dir / "link.zud";
    // The link has another name but leads to the source, so comparing the two paths as text would
    // not be enough.
    fs::create_symlink(in, link);
    // Status 2 stands for a wrong command line or an output that is the source, status 1 for a
    // session that is refused.
    const std::vector<std::tuple<std::vector<std::string>, int, std::string>> runs{
        {{"--check"}, 2, "setmidiout: sets an instrument track's MIDI output to its own instrument, as Pro Tools does"},
        {{in, in, "Keys=EP"}, 2, "refusing to write over the source"},
        {{in, link, "Keys=EP"}, 2, "refusing to write over the source"},
        {{out, dir / "new.zud", "Keys=EP"}, 1, "REFUSED: b'Keys' has a MIDI output already"},
    };
    for (const auto& [args, status, first] : runs) {
        const auto got = strip_testing::run(setmidiout::main, "setmidiout", args);
        EXPECT_EQ(got.status, status) << common::join(args, " ");
        EXPECT_EQ(got.out.substr(0, got.out.find('\n')), first) << common::join(args, " ");
    }
    // The refused run in the last row must not leave an output file behind.
    EXPECT_FALSE(fs::exists(dir / "new.zud"));
}

}  // namespace
