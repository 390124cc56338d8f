/*
 * Drives the audio track adder three ways: through its command line, through its functions on
 * session bytes, and on a session held in memory. Nearly everything starts from one empty session
 * read from disk, whole or with a single field edited, so that a refusal can be tied to that one
 * change. Results are unscrambled and parsed again, and compared with the track logs or with a
 * second route that must give the same bytes. The later tests call the readers, the template
 * patterns and the rewrite directly on small inputs. Tests that need files share a fixture giving
 * each its own temporary folder.
 */
#include "sorvant/writers/tracks/addtracks.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "common/files.hpp"
#include "container/blocks.hpp"
#include "sorvant/writers/tracks/addtrack2.hpp"
#include "container/ptxtree.hpp"
#include "sorvant/testing/strip_testing.hpp"

namespace {

namespace fs = std::filesystem;
using blocks::Block;
using blocks::kids;
using blocks::one_top;
using blocks::Raw;
using blocks::Refuse;
using common::Bytes;
using common::BytesView;
using ptxtree::Tree;

// The empty session is looked up at run time in the folder QUORVEL_BIN names, so it has to stand
// there before the tests start.
const std::string EMPTY48 = std::string(QUORVEL_BIN) + "/sorvant_empty_48k24.zud";

// Read on the first call and kept for the whole run; the tests share this one copy, which is why
// it is handed out const and changes go through edited().
const Bytes& empty48() {
    static const Bytes raw = common::read_file(EMPTY48);
    return raw;
}

using strip_testing::below;
using strip_testing::edited;
using strip_testing::run0;

// The records of the I/O setup's first and second path lists.
std::vector<Block*> io_records(Tree& t) { return kids(one_top(t, 0x1022), 0x1021); }

struct Ran {
    int status;
    std::string out;
};
// Puts a program name in front, since main expects one in argv[0] and takes its arguments after
// it. Standard output is captured only around the call; googletest allows one capture at a time,
// so a caller must not hold its own while calling this.
Ran run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"addtracks"};
    argv.insert(argv.end(), args.begin(), args.end());
    testing::internal::CaptureStdout();
    int status = addtracks::main(argv);
    return {status, testing::internal::GetCapturedStdout()};
}

// Gives each test an empty folder of its own and removes it afterwards. The process id keeps runs
// going on side by side apart, and the test's name keeps tests of one process apart.
class Folder : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("addtracks-" + std::to_string(::getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id may have left, so that checks
        // for a file that must not exist start from nothing.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string at(const std::string& name) const { return (dir / name).string(); }
    // Returns the full path of what it wrote, so that a call can stand directly where a path
    // argument is wanted.
    std::string put(const std::string& name, const Bytes& bytes) const {
        common::write_file(at(name), bytes);
        return at(name);
    }
    fs::path dir;
};

// Splits at line feeds and keeps empty lines. Text after the last line feed is dropped: "a\nb"
// gives only "a", so output must end in a line feed for its last line to be seen.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', at)) {
        out.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return out;
}

// ---- the command line ------------------------------------------------------------------------------

using CommandLine = Folder;

// Covers a whole run: the printed manifest, the file, a second run, the tree program's verdict on
// the file, and the tracks as the reader finds them.
TEST_F(CommandLine, AddsTwoTracksWritesTheManifestAndIsRepeatable) {
    const std::string out = at("out.zud"), m = at("m.txt");
    Ran r = run({EMPTY48, out, "Bass", "Keys:stereo", "--manifest", m});
    ASSERT_EQ(r.status, 0) << r.out;
    // The manifest file must hold exactly what was printed, byte for byte.
    EXPECT_EQ(common::read_file(m), r.out);
    auto lines = lines_of(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "sorvant spike, seventh rung: 2 audio track(s) added to a session by writing the file");
    // The numbers follow from the order of the tracks: Bass is mono and takes channel 0, so the
    // stereo Keys takes 1 and 2. The offset index grows by three entries for the first track (14
    // to 17) and by two for the second (17 to 19).
    for (const char* want : {"ADDED: track 1, 'Bass', mono, channel(s) from 0", "ADDED: track 2, 'Keys', stereo, channel(s) from 1",
                             "  0x1014, channel(s) 1, 2 ", "  0x1052, position 3 ", "  changed: first track: 0x201f +48 u32 5 -> ffffffff",
                             "  changed: track 1's two flags in 0x2015: 1,1 -> 0,0 (the new track holds 1,1)",
                             "  changed: offset index: 14 -> 17 entries", "  changed: offset index: 17 -> 19 entries"})
        EXPECT_NE(r.out.find(want), std::string::npos) << want;
    // The manifest ends in eight check lines, each opening with an eight-character mark that reads
    // ok when the check held. A check added to or dropped from the adder moves this window.
    std::vector<std::string> checks(lines.end() - 8, lines.end());
    for (const auto& c : checks) EXPECT_EQ(c.substr(0, 8), "  ok    ") << c;
    EXPECT_EQ(checks.back(),
              "  ok    each new id and GUID occurs where planned only (track id 9 times, 0x1014 id once, each GUID once)");

    // Repeatable because the new GUIDs are drawn from the digest of the given bytes and the
    // track's name, not from chance or a clock. The second run writes over the first run's file,
    // so its bytes are kept here beforehand.
    const Bytes first = common::read_file(out);
    Ran again = run({EMPTY48, out, "Bass", "Keys:stereo"});
    ASSERT_EQ(again.status, 0);
    EXPECT_EQ(common::read_file(out), first);

    // The tree program prints to standard output as well, so it gets a capture of its own, begun
    // after run() has ended the one it made.
    testing::internal::CaptureStdout();
    int st = ptxtree::main({"ptxtree", out});
    std::string tree_out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(st, 0);
    EXPECT_NE(tree_out.find("BYTE-IDENTICAL"), std::string::npos) << tree_out;
    EXPECT_NE(tree_out.find("each tied to a block"), std::string::npos) << tree_out;
    EXPECT_NE(tree_out.find("size findings   0"), std::string::npos) << tree_out;

    const Bytes plain = ptxtree::unscramble(first);
    Tree t(plain);
    addtrack2::Real real(t, plain);
    ASSERT_EQ(real.n, 2);
    EXPECT_EQ(real.tracks[0].name, "Bass");
    EXPECT_EQ(real.tracks[1].name, "Keys");
    EXPECT_EQ(real.a1014.back().nch, 2u);
    // Track numbers count from 0 here, so 1 is Keys: the newest-track flags must have moved from
    // Bass to the last track added.
    EXPECT_EQ(real.audio[real.flagged].i, 1);
}

TEST_F(CommandLine, RefusesToWriteOverItsSource) {
    const std::string in = put("In.zud", empty48());
    fs::create_directory(dir / "sub");
    fs::create_symlink(in, dir / "link.zud");
    fs::create_hard_link(in, dir / "hard.zud");
    // Five ways to name the source: its own path, the same name in other letter case, a detour
    // through a subfolder, a symbolic link and a hard link. Comparing the path strings alone would
    // catch only the first.
    const std::vector<std::string> outs{in, at("in.ZUD"), (dir / "sub" / ".." / "./In.zud").string(), at("link.zud"), at("hard.zud")};
    for (const auto& out : outs) {
        Ran r = run({in, out, "Bass"});
        // Status 2 marks a call refused before any work on the session, as with the usage text; a
        // session or track that is refused gives 1.
        EXPECT_EQ(r.status, 2) << out;
        EXPECT_EQ(r.out, "refusing to write over the source\n") << out;
    }
    EXPECT_EQ(common::read_file(in), empty48());
}

TEST_F(CommandLine, HelpTwoOfOneNameAndArguments) {
    Ran help = run({EMPTY48, at("out.zud")});
    EXPECT_EQ(help.status, 2);
    EXPECT_NE(help.out.find("IN.zud OUT.zud SPEC [SPEC ...] [--manifest FILE]"), std::string::npos);
    // The width does not tell two tracks apart, only the name does. The command line finds the
    // pair itself, with a sentence other than the one the adder gives when it meets a name already
    // in the session.
    Ran twice = run({EMPTY48, at("out.zud"), "Bass", "Bass:stereo"});
    EXPECT_EQ(twice.status, 1);
    EXPECT_EQ(twice.out, "REFUSED: two tracks of one name were asked for\n");
    // Letter case counts; an unknown "--" argument is dropped wherever it stands.
    Ran cases = run({"--quiet", EMPTY48, at("out.zud"), "Bass", "bass"});
    EXPECT_EQ(cases.status, 0) << cases.out;
    EXPECT_FALSE(fs::exists(at("missing-out.zud")));
    // An input that cannot be read must not leave an empty or partial output behind; the line
    // before makes sure the output name was free to begin with.
    Ran missing = run({at("missing.zud"), at("missing-out.zud"), "Bass"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_FALSE(fs::exists(at("missing-out.zud")));
}

// Each refusal comes from one change of a good session; OUT is left as it was.
TEST_F(CommandLine, RefusalsOfOneFieldChanges) {
    // A good session of one track, for the cases that need a track already there; the others start
    // from the empty session.
    const Bytes with_bass = addtracks::add_tracks(empty48(), {{"Bass", 1}}).first;
    struct Case {
        const char* what;
        Bytes in;
        std::vector<std::string> specs;
        std::string sentence;
    };
    // Applies one change to the empty session and gives back new session bytes; the shared copy
    // stays as it was for the next case.
    auto edit = [&](const std::function<void(Tree&)>& f) { return edited(empty48(), f); };
    // Bass's first 0x251a run: its name ends at 10, its id at 16 and 38.
    auto bass_251a = [&](const std::function<void(ptxtree::RunText&)>& f) {
        return edited(with_bass, [&](Tree& t) { f(run0(kids(one_top(t, 0x2519), 0x251a)[0])->edit()); });
    };
    // Each row holds the changed input, the tracks asked for and the exact sentence of the
    // refusal. The adder stops at the first thing it finds wrong, so a change that also upset an
    // earlier check would bring up another sentence.
    const std::vector<Case> cases{
        {"a name already there", with_bass, {"Bass"}, "IN already has a track named b'Bass'"},
        {"a 0x251a run longer than its entry", bass_251a([](ptxtree::RunText& r) { r += '\0'; }), {"Keys"},
         "0x251a of b'Bass' does not match the name list"},
        {"a 0x251a run shorter than its entry", bass_251a([](ptxtree::RunText& r) { r.pop_back(); }), {"Keys"},
         "0x251a of b'Bass' does not match the name list"},
        {"a 0x251a whose first id is another", bass_251a([](ptxtree::RunText& r) { r[16] = '\x2b'; }), {"Keys"},
         "0x251a of b'Bass' does not match the name list"},
        {"a name of 256 bytes", empty48(), {std::string(256, 'x')}, "name length or track count out of range"},
        {"no stereo input: the reading stops at a repeated id",
         edit([](Tree& t) {
             auto recs = io_records(t);
             // Record 8 is the first stereo input; the mono ones stand at 0 to 7. Giving it the id
             // of record 0 ends the reading of inputs before any stereo one has been seen.
             auto& r = run0(recs[8])->edit();
             const auto& first = run0(recs[0])->data;
             // Finds the 12-byte id behind two parts of variable length: the name, its length at 2
             // and its text from 6, then a count with two bytes for each item. With a 5-byte name
             // and a count of 2, q is 11 and the id starts at 11 + 11 + 4 = 26.
             auto id_at = [](const Bytes& d) {
                 std::size_t q = 6 + blocks::u32(d, 2);
                 return q + 11 + 2 * blocks::u32(d, q);
             };
             r.replace(id_at(r), 12, first.substr(id_at(first), 12));
         }),
         {"Keys:stereo"},
         "the I/O setup has no 2-channel input path"},
        {"0x201f +48 holds 6", edit([](Tree& t) { run0(one_top(t, 0x201f))->edit()[48] = 6; }), {"Bass"},
         "0x201f: the 108-byte run does not hold 5 at +48 as an empty session's does"},
        {"0x2553 byte 2 is 0x73", edit([](Tree& t) { run0(below(one_top(t, 0x2587), 0x2553))->edit()[2] = 0x73; }), {"Bass"},
         "0x2587 > 0x2551 > 0x258b > 0x2553 ends in neither 00 00 72 00 00 00 nor six zero bytes"},
        {"0x2519 k = 64", edit([](Tree& t) { common::set_le32(run0(one_top(t, 0x2519))->edit(), 10, 64); }), {"Bass"},
         "0x2519: header does not fit"},
        {"0x258a ends in a 1", edit([](Tree& t) { run0(below(one_top(t, 0x2587), 0x258a))->edit()[11] = 1; }), {"Bass"},
         "0x258a of a session with no track does not end in 12 zero bytes"},
        {"<ALL> counts 1", edit([](Tree& t) { common::set_le32(run0(kids(one_top(t, 0x202b), 0x202a)[0])->edit(), 16, 1); }), {"Bass"},
         "0x202a: <ALL> does not list tracks 0..-1"},
        {"a second group", edit([](Tree& t) { run0(kids(one_top(t, 0x202b), 0x202a)[1])->edit()[7] = 'X'; }), {"Bass"},
         "IN has groups other than <ALL> ([b'<ALX>']): not taught"},
        {"the output path renamed in the second list",
         edit([](Tree& t) {
             auto recs = io_records(t);
             auto& r = run0(recs[recs.size() / 2 + 37])->edit();  // the second list's copy of the output path
             // The name's text starts at 6, so this is its tenth character: "1- / 1-2(2)" becomes
             // "1- / 1-2(3)". The first list still holds the old name, and the refusal shows that
             // this is not enough.
             r[6 + 9] = '3';
         }),
         {"Bass"},
         "the template's output path b'1- / 1-2(2)' is not in IN's I/O setup"},
        {"a bus half naming itself as parent",
         edit([](Tree& t) {
             auto& r = run0(io_records(t)[13])->edit();
             std::size_t q = 6 + blocks::u32(r, 2);
             // Past the name and the 4-byte count stand 16-bit numbers, and this is the low byte
             // of the second, the parent's number. Record 13 now names itself, which is refused
             // like a later one: a parent has to stand before its child.
             r[q + 4 + 2] = 13;
         }),
         {"Bass"},
         "I/O path b'Bus 1' names a later path as its parent"},
        {"the 16-letter folder holds a digit",
         edit([](Tree& t) {
             auto& r = run0(one_top(t, 0x2067))->edit();
             // One digit in place of a letter is enough: the reader recognises the folder by its
             // form, a string of 16 letters between the path parts and the session's file name.
             r[r.find("QkvTrms")] = '7';
         }),
         {"Bass"},
         "0x2067: the session's folder was not found (path parts, a 16-letter string, a .zud name)"},
        {"0x1015 counts 1", edit([](Tree& t) { run0(one_top(t, 0x1015))->edit()[0] = 1; }), {"Bass"},
         "0x1015: 0 0x1014 for 0 audio tracks"},
        {"0x2107 counts 1", edit([](Tree& t) { run0(one_top(t, 0x2107))->edit()[9] = 1; }), {"Bass"}, "0x2107: 0 0x210b for 0 tracks"},
        {"the last block is not the index", edit([](Tree& t) { t.top_blocks().back()->ctype = 3; }), {"Bass"},
         "the pointer or the offset index of IN is not usable (the last block is content 0x0003, not 0x0002)"},
        {"six entries hang off the last track's number",
         edit([](Tree& t) {
             auto m = blocks::index_model(t);
             // Moves the last index entry to another number, so that only six of the seven entries
             // the adder expects are left on the last track's.
             m.back().steps[0].value = blocks::five(1, 5);
             blocks::index_install(t, m);
         }),
         {"Bass"},
         "index: 6 entries hang off track 0's number, expected 7 (0x251b, five 0x251c, 0x2716)"},
        {"the 0x2624 entry lists the block twice",
         edit([](Tree& t) {
             auto m = blocks::index_model(t);
             // Repeats the first record of the entry for 0x2624. The block it names is the right
             // one, but the entry must list the block and its strips once each and in order.
             m[3].records.push_back(m[3].records[0]);
             blocks::index_install(t, m);
         }),
         {"Bass"},
         "index: the 0x2624 entry does not list the block and its strips in order"},
    };
    for (const auto& c : cases) {
        // Both files are written anew for each case. The output starts as "old", so a run that
        // opened or emptied it before refusing would show.
        const std::string in = put("in.zud", c.in), out = put("out.zud", "old");
        std::vector<std::string> args{in, out};
        args.insert(args.end(), c.specs.begin(), c.specs.end());
        Ran r = run(args);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, "REFUSED: " + c.sentence + "\nNo file written.\n") << c.what;
        EXPECT_EQ(common::read_file(out), "old") << c.what;
    }
}

// ---- the adder -------------------------------------------------------------------------------------

TEST(AddTracks, SixtyFourMixedTracksReadBack) {
    std::vector<addtracks::Spec> specs;
    for (int i = 1; i <= 64; ++i) specs.push_back({"Track " + std::to_string(i), i % 3 == 0 ? 2 : 1});
    auto [out, logs] = addtracks::add_tracks(empty48(), specs);
    // This test runs without the folder fixture, so it puts the process id into the file name
    // itself and removes the file once check_out has read it.
    const std::string dst = (fs::temp_directory_path() / ("addtracks-64-" + std::to_string(::getpid()) + ".zud")).string();
    common::write_file(dst, out);
    // The checks compare the file read back with the bytes and logs given here; no input bytes are
    // handed over.
    auto res = addtracks::check_out(nullptr, out, dst, specs, logs);
    fs::remove(dst);
    for (const auto& [sentence, ok] : res.checks) EXPECT_TRUE(ok) << sentence;
    EXPECT_EQ(logs[63].ch, 84u);  // 42 mono and 21 stereo tracks before it
    // Each log's own text says DIFFERS where something did not match, which is looked for apart
    // from the checks above.
    for (const auto& l : logs) EXPECT_EQ(l.own.find("DIFFERS"), std::string::npos) << l.own;
}

// The session held in memory, its track rows carried from one track to the next through the
// rounds the tree is settled in place and those it is laid out afresh: the bytes and the logs
// the adder gives through the bytes, each track parsed anew.
TEST(AddTracks, HeldSessionWritesWhatTheBytesGive) {
    std::vector<addtracks::Spec> three{{"Kick", 1}, {"Pad", 2}, {"Snare", 1}};
    const Bytes with_three = addtracks::add_tracks(empty48(), three).first;
    struct Case {
        std::string what;
        Bytes in;
        int tracks;
    };
    for (const Case& c : {Case{"an empty session", empty48(), 48}, Case{"a session of three tracks", with_three, 24}}) {
        std::vector<addtracks::Spec> specs;
        // Mixes the widths unevenly: tracks 1, 5, 7, 9, 13 and 14 are the first stereo ones, so
        // channel numbers and input choices do not fall into step with the track number.
        for (int i = 1; i <= c.tracks; ++i) specs.push_back({"Track " + std::to_string(i), i % 4 == 1 || i % 7 == 0 ? 2 : 1});
        auto [want, want_logs] = addtracks::add_tracks(c.in, specs);
        ptxtree::Held held = ptxtree::hold(c.in);
        // The counter is shared by all held sessions, so it is read after hold() and just before
        // the call; only the difference of one says anything.
        const int begun = ptxtree::Held::digests_begun();
        const std::vector<addtracks::TrackLog> logs = addtracks::add_tracks(held, specs);
        // The session is written once, after the last track, and that write begins the digest of
        // what it wrote, for the step after.
        EXPECT_EQ(ptxtree::Held::digests_begun(), begun + 1) << c.what;
        // Compared inside EXPECT_TRUE so that a failure prints the case and not two whole
        // sessions.
        EXPECT_TRUE(held.take_raw() == want) << c.what;
        ASSERT_EQ(logs.size(), want_logs.size()) << c.what;
        // Every block a track added is where its log places it in the session written, the last
        // track's where the bytes place it as it went in.
        const Bytes plain = ptxtree::unscramble(want);
        const Tree written(plain);
        // Blocks of the written session by their place. Asking for a place where no block starts
        // gives an empty list, which fails the search below and does not stop the test.
        std::map<std::int64_t, std::vector<const Block*>> at;
        for (const auto& [b, place] : written.place()) at[place].push_back(b);
        for (std::size_t k = 0; k < logs.size(); ++k) {
            const auto &got = logs[k], &log = want_logs[k];
            EXPECT_EQ(got.n, log.n) << c.what << ", track " << k + 1;
            EXPECT_EQ(got.ch, log.ch) << c.what << ", track " << k + 1;
            EXPECT_EQ(got.counters, log.counters) << c.what << ", track " << k + 1;
            EXPECT_EQ(got.changed, log.changed) << c.what << ", track " << k + 1;
            EXPECT_EQ(got.own, log.own) << c.what << ", track " << k + 1;
            EXPECT_EQ(got.blocks_in, log.blocks_in) << c.what << ", track " << k + 1;
            EXPECT_EQ(got.blocks_added, log.blocks_added) << c.what << ", track " << k + 1;
            ASSERT_EQ(got.added.size(), log.added.size()) << c.what << ", track " << k + 1;
            for (std::size_t j = 0; j < got.added.size(); ++j) {
                const auto &a = got.added[j], &b = log.added[j];
                // Offsets are compared for the last track only. Through the bytes, an earlier
                // track's places are those in the session as it was written right after that
                // track, and later tracks shift them; the held session logs places in the final
                // bytes.
                EXPECT_TRUE(a.label == b.label && a.blocks == b.blocks && (k + 1 < logs.size() || a.offset == b.offset))
                    << c.what << ", track " << k + 1 << ": " << a.label;
                // A label opens with the block's type in hexadecimal, so characters 2 to 5 of
                // "0x1014, channel(s) 1, 2" read as 0x1014.
                const unsigned ctype = static_cast<unsigned>(std::stoul(a.label.substr(2, 4), nullptr, 16));
                bool there = false;
                // A block counts as found only when its type and the number of blocks under it
                // both match the log, since the place alone could belong to another block.
                for (const Block* x : at[a.offset]) there = there || (x->ctype == ctype && static_cast<int>(blocks::descend_all(const_cast<Block*>(x)).size()) == a.blocks);
                EXPECT_TRUE(there) << c.what << ", track " << k + 1 << ": " << a.label << " at " << a.offset;
            }
        }
    }
}

// The ids of a session counted by its index choose the track ids and GUIDs a search of its
// bytes chooses: with ids of the newest save's clock on the counter the search would take, and
// of another clock higher up the newest save's family, in the bytes indexed or added after.
TEST(AddTracks, TheIndexOfTheIdsChoosesWhatTheSearchChooses) {
    const Bytes three = addtracks::add_tracks(empty48(), {{"Kick", 1}, {"Pad", 2}, {"Snare", 1}}).first;
    for (const Bytes* in : {&empty48(), &three}) {
        const Bytes plain = ptxtree::unscramble(*in);
        Tree tree(plain);
        const auto [tid, cid] = addtrack2::new_ids2(tree, plain);
        // An id is 12 bytes: the four of NEW_ID, then two little-endian numbers, here called a and
        // b. The second is the counter that moves from one new id to the next.
        const std::uint32_t a = common::u32(tid, 4), b = common::u32(tid, 8);
        auto id = [](std::uint32_t a, std::uint64_t b) { return addtrack2::NEW_ID + blocks::p32(a) + blocks::p32(static_cast<std::int64_t>(b)); };
        const Bytes guid = blocks::fresh_guids("seed", plain).front();
        // Each extra puts something in the way of the choice just made, so a route that overlooked
        // it would choose differently. For the next family, filling the low 16 bits and adding one
        // takes a counter of 0x76f2e55b to 0x76f30000.
        const std::vector<std::pair<std::string, Bytes>> extras = {
            {"nothing", ""},
            {"the first id's counter held", id(a, b)},
            {"the second id's counter held", id(a, b + 1)},
            {"a higher counter of the family under another clock", id(a + 1, b + 40)},
            {"the next family's counter", id(a, (b | 0xffff) + 1)},
            {"the first fresh GUID", guid},
        };
        for (const auto& [what, extra] : extras)
            for (const bool added : {false, true}) {
                const Bytes more = plain + extra;
                // The extra is either in the bytes when the index is built or handed to add()
                // afterwards. Both must answer alike, because the adder keeps one index going
                // while tracks are added.
                addclip::Ids ids(added ? BytesView(plain) : BytesView(more));
                if (added) ids.add(extra);
                // Without the third argument new_ids2 searches the bytes, which makes that call
                // the measure for the indexed one.
                EXPECT_EQ(addtrack2::new_ids2(tree, more, addtracks::counted_by(ids)), addtrack2::new_ids2(tree, more))
                    << what << (added ? ", added" : "");
                EXPECT_EQ(blocks::fresh_guids("seed", [&](BytesView g) { return ids.occurs(more, g); }),
                          blocks::fresh_guids("seed", more))
                    << what << (added ? ", added" : "");
            }
    }
}

// A track's GUIDs are drawn from the digest of the session the call was given and the track's
// name, whatever tracks go in before it, through the bytes and on a held session alike.
TEST(AddTracks, EachTracksGuidsComeFromTheGivenSessionAndItsName) {
    // Bass goes in as the first, second and third track. Seeding from the bytes each track meets
    // would give it other GUIDs in the second and third place.
    const std::vector<std::vector<addtracks::Spec>> before{{}, {{"Kick", 1}}, {{"Pad", 2}, {"Snare", 1}}};
    std::vector<Bytes> bass;
    for (const auto& b : before) {
        std::vector<addtracks::Spec> specs = b;
        specs.push_back({"Bass", 1});
        const auto logs = addtracks::add_tracks(empty48(), specs).second;
        ptxtree::Held held = ptxtree::hold(empty48());
        const auto held_logs = addtracks::add_tracks(held, specs);
        EXPECT_EQ(held_logs.back().guids, logs.back().guids) << b.size() << " before";
        Bytes all;
        for (const auto& g : logs.back().guids) all += g;
        bass.push_back(all);
    }
    for (const Bytes& g : bass) EXPECT_TRUE(g == bass.front());
}

// Shows that a damaged file yields failed checks with a reason, not an exception, and that checks
// which do not depend on the damage still give their own answer.
TEST_F(CommandLine, CheckOutNamesWhatFails) {
    const std::vector<addtracks::Spec> specs{{"Bass", 1}};
    auto [out, logs] = addtracks::add_tracks(empty48(), specs);
    // The new 0x210b renamed: the structural re-read refuses, and the other checks still run.
    Bytes bad = edited(out, [](Tree& t) { run0(kids(one_top(t, 0x2107), 0x210b)[0])->edit()[8] = 'b'; });
    auto res = addtracks::check_out(nullptr, out, put("bad.zud", bad), specs, logs);
    // Nine checks, not the usual eight: the refused re-read puts in a line of its own at index 6,
    // and the check of the ids moves to the end at index 8.
    ASSERT_EQ(res.checks.size(), 9u);
    EXPECT_FALSE(res.checks[1].second);  // not what was written
    EXPECT_EQ(res.checks[6], addtracks::Check("re-read refused: 0x210b b'bass' is not track b'Bass''s", false));
    EXPECT_FALSE(res.checks[7].second);
    EXPECT_TRUE(res.checks[8].second);
    // A new id that also stands elsewhere is found.
    Bytes twice = edited(out, [&](Tree& t) { run0(one_top(t, 0x2030))->edit().replace(0, 12, logs[0].cid); });
    // The damaged bytes are passed both as the file and as what was written, so the comparison of
    // the two holds and the doubled id is left to the last check.
    auto res2 = addtracks::check_out(nullptr, twice, put("twice.zud", twice), specs, logs);
    ASSERT_EQ(res2.checks.size(), 8u);
    EXPECT_TRUE(res2.checks[6].second);
    EXPECT_FALSE(res2.checks[7].second);
}

// With no tracks asked for, nothing is parsed: bytes that are no session at all come back
// unchanged, where any reading would have refused them.
TEST(AddTracks, EmptyListReturnsTheBytesUnread) {
    auto [out, logs] = addtracks::add_tracks("not a session", {});
    EXPECT_EQ(out, "not a session");
    EXPECT_TRUE(logs.empty());
}

// The first track of each list is good, yet the call throws and returns nothing, so a caller never
// gets a session holding only part of its list.
TEST(AddTracks, LaterRefusalDropsEverything) {
    EXPECT_THROW(addtracks::add_tracks(empty48(), {{"Bass", 1}, {std::string(256, 'b'), 1}}), Refuse);
    try {
        // Here the second Bass is found by the adder, which meets the first one in the session it
        // has just extended.
        addtracks::add_tracks(empty48(), {{"Bass", 1}, {"Bass", 2}});
        FAIL();
    } catch (const Refuse& r) {
        EXPECT_STREQ(r.what(), "IN already has a track named b'Bass'");
    }
}

TEST(AddTracks, InputPathsCountByWidth) {
    // Each width keeps its own count: C takes mono input 0 although two stereo tracks went in
    // before it, and G takes 1 although five did. F is the fifth stereo track and starts again at
    // 8.
    auto [out, logs] =
        addtracks::add_tracks(empty48(), {{"A", 2}, {"B", 2}, {"C", 1}, {"D", 2}, {"E", 2}, {"F", 2}, {"G", 1}});
    std::vector<unsigned> places;
    for (const auto& l : logs) places.push_back(l.path.place);
    // Stereo inputs stand at places 8 to 11 and mono ones at 0 to 7; past the fourth
    // stereo input a stereo track takes the first again.
    EXPECT_EQ(places, (std::vector<unsigned>{8, 9, 0, 10, 11, 8, 1}));
}

// A new track id or 0x1014 id that would hold 0x5a is passed over.
TEST(AddTracks, NewIdsHoldNoBlockMarker) {
    Bytes in = edited(empty48(), [](Tree& t) {
        auto& r = run0(one_top(t, 0x2067))->edit();
        // The length 4 is needed because the pattern holds zero bytes, at the first of which a
        // plain literal would end. Every id found has its counter, at +8, set so that the highest
        // is 0x76f2e559.
        for (std::size_t p = r.find(Bytes("\x2a\0\0\0", 4)); p != Bytes::npos; p = r.find(Bytes("\x2a\0\0\0", 4), p + 1))
            common::set_le32(r, p + 8, blocks::u32(r, p + 8) == 0x76f2e5f0 ? 0x76f2e550 : 0x76f2e559);
    });
    auto [out, logs] = addtracks::add_tracks(in, {{"Bass", 1}});
    // The next counter would be 0x76f2e55a, whose low byte is 0x5a, so the track id takes
    // 0x76f2e55b, written low byte first as 5be5f276, and the 0x1014 id the one after.
    EXPECT_EQ(common::hex(logs[0].tid), "2a0000002b1a15005be5f276");
    EXPECT_EQ(common::hex(logs[0].cid), "2a0000002b1a15005ce5f276");
}

// ---- readers and patterns --------------------------------------------------------------------------

TEST(ParseSpec, Forms) {
    // Only an exact ":mono" or ":stereo" at the very end is taken as a width; anything else with a
    // colon stays part of the name and the track is mono. An empty name passes here, since parsing
    // does not judge names.
    const std::vector<std::tuple<std::string, std::string, int>> cases{
        {"Bass", "Bass", 1},          {"Bass:mono", "Bass", 1},  {"Bass:stereo", "Bass", 2}, {"Keys:L:stereo", "Keys:L", 2},
        {"Bass:Stereo", "Bass:Stereo", 1}, {"Bass:wide", "Bass:wide", 1}, {"Bass:", "Bass:", 1}, {":stereo", "", 2},
        {":mono", "", 1},             {"Lead Vox", "Lead Vox", 1}, {"B\xc3\xa4ss", "B\xc3\xa4ss", 1}};
    for (const auto& [s, name, width] : cases) EXPECT_EQ(addtracks::parse_spec(s), addtracks::Spec(name, width)) << s;
}

TEST(Switch, PutsTheFlagBackWhenTheReadingRefuses) {
    const Bytes plain = ptxtree::unscramble(empty48());
    Tree t(plain);
    one_top(t, 0x2519)->ctype = 0x2518;  // no name list: the reading refuses
    EXPECT_THROW({ addtracks::Small s(t, plain, trackrows::ReadSwitches{.hidden_ok = true}); }, Refuse);
    // A refused reading with the switch on leaves the next reading at its default.
    const Bytes fresh_plain = ptxtree::unscramble(empty48());
    Tree fresh(fresh_plain);
    EXPECT_FALSE(addtracks::Small(fresh, fresh_plain).switches.hidden_ok);
}

// The reader on a session of three tracks, each case one change.
TEST(Small, TracksFlagsAndShownOrder) {
    const Bytes three = addtracks::add_tracks(empty48(), {{"A", 1}, {"B", 2}, {"C", 1}}).first;
    // Reads the edited three-track session and gives either "ok", the channel count and the number
    // of the flagged track, or the refusal's sentence. Unedited that is "ok 4 2": 1 + 2 + 1
    // channels, and the last track counted from 0.
    auto read = [&](const std::function<void(Tree&)>& f, trackrows::ReadSwitches sw = {}) -> std::string {
        Bytes raw = edited(three, f);
        Bytes plain = ptxtree::unscramble(raw);
        Tree t(plain);
        try {
            addtracks::Small s(t, plain, sw);
            return "ok " + std::to_string(s.channels) + " " + std::to_string(*s.flagged);
        } catch (const Refuse& r) {
            return r.what();
        }
    };
    // Walks the name list to a track's entry and sets its shown number. An entry takes 27 bytes
    // plus its name, so with one-letter names each step is 28 bytes and the shown number stands 25
    // bytes into the entry.
    auto entry_shown = [](Tree& t, int track, unsigned v) {
        auto& h = run0(one_top(t, 0x2519))->edit();
        std::size_t p = 14 + 2 * blocks::u32(h, 10) + 4;
        for (int i = 0; i < track; ++i) p += 2 + 4 + blocks::u32(h, p + 2) + 21;
        h[p + 6 + blocks::u32(h, p + 2) + 18] = static_cast<char>(v);
    };
    auto shown_of = [](Tree& t, int k) { return run0(kids(below(one_top(t, 0x2587), 0x258a), 0x2589)[k]); };
    EXPECT_EQ(read([](Tree&) {}), "ok 4 2");
    EXPECT_EQ(read([&](Tree& t) { entry_shown(t, 0, 0); }), "track 1 b'A' holds shown number 0 (a hidden track, or an order not taught)");
    EXPECT_EQ(read([&](Tree& t) {
                  // the 0x2589 of three tracks in the order 2, 0, 1
                  shown_of(t, 0)->edit()[0] = 2, shown_of(t, 1)->edit()[0] = 0, shown_of(t, 2)->edit()[0] = 1;
              }),
              "ok 4 2");
    // Track 0 is now named twice and track 1 not at all. Any order is accepted, as the case before
    // shows, but each track must occur once.
    EXPECT_EQ(read([&](Tree& t) { shown_of(t, 1)->edit()[0] = 0; }), "0x258a: the 0x2589 do not name tracks 0..2 once each");
    EXPECT_EQ(read([](Tree& t) {
                  auto strips = one_top(t, 0x2624)->blocks();
                  auto f = addtrack2::flags_of(below(strips[0], 0x2015), "x");
                  // Both flags of the first strip are set together, so the strip agrees with
                  // itself and the reading gets as far as counting the flagged tracks. The next
                  // case changes one of the two and is stopped earlier.
                  f.first->edit()[0] = 1;
                  common::set_le32(f.second->edit(), 4, 1);
              }),
              "2 tracks hold the two 0x2015 flags, expected 1");
    EXPECT_EQ(read([](Tree& t) { addtrack2::flags_of(below(one_top(t, 0x2624)->blocks()[2], 0x2015), "x").first->edit()[0] = 0; }),
              "strip 2: the two flags differ");
    // The same edit that was refused above as a hidden track passes once hidden_ok is set.
    EXPECT_EQ(read([&](Tree& t) { entry_shown(t, 0, 0); }, {.hidden_ok = true}), "ok 4 2");
}

TEST(InputChoice, LeadingInputsRiseStrictly) {
    auto paths = [](std::vector<unsigned> chans) {
        std::vector<addtracks::InputPath> v;
        for (unsigned i = 0; i < chans.size(); ++i) v.push_back({"p", "id", i, chans[i]});
        return v;
    };
    // The leading inputs end at the first channel that is not higher than the one before. In 1, 1,
    // 5 the second 1 ends them, so the 5 is never reached and one input is left.
    const std::vector<std::pair<std::vector<unsigned>, std::size_t>> cases{
        {{1, 2, 3, 4, 1, 2, 3, 4}, 4}, {{1, 3, 1}, 2}, {{1, 1, 5}, 1}, {{}, 0}, {{7}, 1}};
    for (const auto& [chans, n] : cases) EXPECT_EQ(addtracks::leading_inputs(paths(chans)).size(), n);
}

TEST(Lay1014, ChannelsAndLayout) {
    // Builds a record with the channel list twice, as 16-bit and as 32-bit numbers, around a
    // 12-byte id. Named Bass it takes 42 bytes and 6 more for each channel, hence the 60 bytes the
    // refusal of three channels reports.
    auto rec = [](unsigned nch, std::vector<unsigned> c16, std::vector<unsigned> c32) {
        Bytes r = blocks::mkstr("Bass") + Bytes(1, '\0') + blocks::p32(nch);
        for (auto c : c16) r += blocks::p16(c);
        r += Bytes(4, '\0') + Bytes(12, 'i') + Bytes(7, '\0');
        for (auto c : c32) r += blocks::p32(c);
        return r + Bytes(6, '\0');
    };
    auto lay = [](const Bytes& r) -> std::string {
        try {
            auto l = addtracks::lay_1014(r, "IN");
            return "ok " + std::to_string(l.nch) + " " + std::to_string(l.first);
        } catch (const Refuse& e) {
            return e.what();
        }
    };
    // The two lists must agree and the channels must follow one another: 3, 4 passes, 3, 4 against
    // 3, 5 does not, and 1, 3 is refused even though both lists hold it.
    EXPECT_EQ(lay(rec(2, {3, 4}, {3, 4})), "ok 2 3");
    EXPECT_EQ(lay(rec(2, {3, 4}, {3, 5})), "IN: 0x1014 b'Bass' holds channels [3, 4] and [3, 5]");
    EXPECT_EQ(lay(rec(2, {1, 3}, {1, 3})), "IN: 0x1014 b'Bass' holds channels [1, 3] and [1, 3]");
    EXPECT_EQ(lay(rec(3, {1, 2, 3}, {1, 2, 3})), "IN: 0x1014 b'Bass' does not fit the layout (3 channels, 60 bytes)");
    EXPECT_EQ(lay(blocks::mkstr("Bass") + "abc"), "IN: 0x1014 too short");
}

TEST(Patterns, TemplatesAndTheirRefusals) {
    auto m = addtracks::template_(1);
    auto s = addtracks::template_(2);
    EXPECT_EQ(m.blocks.size(), 7u);
    EXPECT_EQ(s.blocks.size(), 8u);
    EXPECT_EQ(s.tid.substr(0, 4), addtrack2::NEW_ID);
    // The two 0x251a are equal in bytes but must be separate blocks, since a new track puts one
    // into each of two sets.
    EXPECT_NE(m.blocks[0], m.blocks[1]);
    EXPECT_EQ(addtrack2::emit(*m.blocks[0]), addtrack2::emit(*m.blocks[1]));
    auto refusal = [](int width) -> std::string {
        try {
            addtracks::template_(width);
            return "ok";
        } catch (const Refuse& e) {
            return e.what();
        }
    };
    // A pattern needs six blocks and one more for each channel, hence 9 for width 3 and 6 for
    // width 0. Both sentences name the stereo template, so a width other than 1 is measured
    // against that one.
    EXPECT_EQ(refusal(3), "template (an empty stereo audio track, generated): not the 9 blocks of a 3-channel track");
    EXPECT_EQ(refusal(0), "template (an empty stereo audio track, generated): not the 6 blocks of a 0-channel track");
    // The mono entry with eight blocks of a stereo track is not a stereo track's entry.
    try {
        // The eight blocks pass the count for width 2, so it is the mono entry that gets refused.
        addtracks::Pattern p(m.entry, s.blocks, "x", 2);
        FAIL();
    } catch (const Refuse& e) {
        EXPECT_STREQ(e.what(), "x: not the entry of a 2-channel track made by Pro Tools 2026");
    }
}

// A V that repeats the pattern's own values gives back the pattern's bytes.
TEST(Rewrite, OwnValuesGiveThePatternBack) {
    for (int width : {1, 2}) {
        auto E = addtracks::template_(width);
        // One block for each channel stands before the 0x1014, so later positions shift with the
        // width: the 0x1014 is at 3 or 4, the strip at 5 or 6 and the last block at 6 or 7, for
        // mono and stereo.
        auto s = addtrack2::strip_fields(E.blocks[4 + width], E.name, E.tid, E.what);
        const auto& r1014 = run0(E.blocks[2 + width])->data;
        auto l = addtracks::lay_1014(r1014, E.what);
        addtracks::Values V;
        V.name = E.name;
        V.tid = E.tid;
        // The cast keeps a shown number above 127 from turning negative where char is signed.
        V.shown = static_cast<unsigned char>(E.entry[6 + E.name.size() + 18]);
        V.cid = l.id;
        V.ch = l.first;
        V.path = {s.in_name, s.in_id, static_cast<unsigned char>(s.chan->data[1]), 0};
        // Ten counters of four bytes each, from +4 to the last at +40.
        for (int j = 0; j < 10; ++j) V.counters.push_back(blocks::u32(s.last->data, 4 + 4 * j));
        V.guids = s.guids;
        V.ord = blocks::u32(s.mid->data, 0);
        V.idx210 = blocks::u32(s.idx1->data, 0);
        V.folder = addtrack2::strlist(s.folder->data, 4).first;
        V.n = blocks::u16(run0(E.blocks[5 + width])->data, 0);
        auto built = addtracks::rewrite(E, V);
        EXPECT_EQ(built.entry, E.entry);
        // Compared block by block, so that a field rewrite() puts in the wrong place is reported
        // with its width and block number.
        for (std::size_t k = 0; k < E.blocks.size(); ++k)
            EXPECT_EQ(addtrack2::emit(*built.blocks[k]), addtrack2::emit(*E.blocks[k])) << width << " " << k;
    }
}

}  // namespace
