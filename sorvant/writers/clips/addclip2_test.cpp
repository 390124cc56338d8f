/*
 * Tests the import by writing tiny audio files and path-tree runs byte by byte, feeding them in,
 * and comparing bytes, log lines and refusal sentences exactly. An Import carries one session from
 * its file bytes through the plain bytes and the parsed tree to the bytes written out, and those
 * bytes become the input of the next Import, so later steps in a test rest on what earlier ones
 * wrote. Results are mostly judged on a tree parsed again from the output, not on the tree that
 * was edited. The audio files and the command's outputs lie in one temporary directory shared by
 * the whole process, where a later test may overwrite a name used before. The last tests drive the
 * command through its argument list and read its exit status and text.
 */
#include "sorvant/writers/clips/addclip2.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/writers/clips/addclip_template.hpp"
#include "sorvant/testing/addclip_testing.hpp"

namespace {

namespace fs = std::filesystem;
using addclip2::Entry;
using addclip2::EntryList;
using addclip2::Log;
using addclip::Wav;
using addclip_testing::le;
using addclip_testing::refusal;
using blocks::Refuse;
using common::Bytes;
using ptxtree::Block;
using ptxtree::Tree;

// ---- the templates ---------------------------------------------------------------------------

TEST(AddclipTemplates, EachDecodesToItsStatedBytes) {
    // Label, content type, emitted size in bytes and SHA-256 of the emitted bytes. A template that
    // is changed on purpose needs its size and digest changed here as well.
    const std::vector<std::tuple<const templatelib::TemplateItem*, const char*, int, std::size_t, const char*>> items = {
        {&addclip_template::FILE, "0x1003", 0x1003, 319, "74ff89e9cf496bcd3cc35585e17cea5155145a75895793c44dc956a932035198"},
        {&addclip_template::CLIP, "0x2629", 0x2629, 283, "4e0865038f94e6ac371ae84f72b8e4f067810b84d57133b206bbf39afd873632"},
        {&addclip_template::PLACE, "0x1050", 0x1050, 56, "108c9ff682ade16063e664379e71616b21d37600386b2b7c0602004c5007676a"},
    };
    for (const auto& [item, what, ctype, size, digest] : items) {
        SCOPED_TRACE(what);
        EXPECT_EQ(item->ctype, ctype);
        EXPECT_EQ(item->size, size);
        EXPECT_EQ(item->digest, digest);
        // Decoded and emitted again, so the size and digest hold for what an import would really
        // put into a session and not only for the stored item's own fields.
        auto a = addclip::template_(*item, what);
        const Bytes bytes = templatelib::emit(*a);
        EXPECT_EQ(bytes.size(), size);
        EXPECT_EQ(common::sha256_hex(bytes), digest);
        // Two decodings share nothing.
        auto b = addclip::template_(*item, what);
        // Emptying one decoding must leave the other's bytes as they were; if the two shared
        // parts, one import's edits would show up in the next block made from that template.
        b->edit().clear();
        EXPECT_EQ(templatelib::emit(*a), bytes);
    }
    auto place = addclip::template_(addclip_template::PLACE, "0x1050");
    // The head of a block: 0x5a, a u16, a u32 length and the u16 content type, least significant
    // byte first. The length 0x31 is 49, which with the 7 bytes up to its end gives the 56 of the
    // table. The explicit 9 is needed because the literal holds zero bytes.
    EXPECT_EQ(templatelib::emit(*place).substr(0, 9), Bytes("\x5a\x03\x00\x31\x00\x00\x00\x50\x10", 9));
}

// ---- the path tree ----------------------------------------------------------------------------

Bytes entry(unsigned kind, std::uint32_t parent, const std::string& name, const Bytes& tail) {
    // One entry as it stands in a run: kind, parent number, name length, name, tail. With a 4-byte
    // tail that is 13 bytes and the name, the step parents_of walks by.
    return Bytes(1, static_cast<char>(kind)) + le(parent, 4) + le(name.size(), 4) + name + tail;
}
// A volume's tail. The value is arbitrary: a test only needs it to come back unchanged.
const Bytes SERIAL("\x11\x22\x33\x44", 4);
// A folder's tail, and by itself also a whole run: a count of zero with no entries.
const Bytes Z4(4, '\0');
// d:\Projects\Audio Files\Kick.wav
Bytes example() {
    // Parents are places in the run and may point forward: "Audio Files" at 0 names "Projects" at
    // 3, which names the volume at 2. The size is 4 + (13+11) + (13+8) + (13+3) + (13+8) = 86.
    return le(4, 4) + entry(1, 3, "Audio Files", Z4) + entry(2, 0, "Kick.wav", Bytes("EVAW")) +
           entry(0, 0xffffffff, "d:\\", SERIAL) + entry(1, 2, "Projects", Z4);
}

// The parent numbers of a written run, in order. It walks the raw bytes without read_tree, so a
// mistake shared by reader and writer would still show.
std::vector<std::uint32_t> parents_of(const Bytes& run) {
    std::vector<std::uint32_t> out;
    // Past the u32 count.
    std::size_t p = 4;
    for (std::uint32_t k = 0, n = blocks::u32(run, 0); k < n; ++k) {
        out.push_back(blocks::u32(run, static_cast<std::int64_t>(p + 1)));
        // The name length lies 5 bytes into the entry, after the kind and the parent. For
        // "Kick.wav" the step is 13 + 8 = 21.
        p += 13 + blocks::u32(run, static_cast<std::int64_t>(p + 5));
    }
    return out;
}

TEST(AddclipPathTree, WorkedExampleAndInsertion) {
    const Bytes run = example();
    ASSERT_EQ(run.size(), 86u);
    auto T = addclip2::read_tree(run);
    ASSERT_EQ(T.ent.size(), 4u);
    // The front is the folder and its file; the volume at place 2 opens the first chain.
    EXPECT_EQ(T.front_end, 2u);
    ASSERT_EQ(T.folders.size(), 1u);
    EXPECT_EQ(T.folders[0], T.ent[0].get());
    ASSERT_EQ(T.chains.size(), 1u);
    // A chain lists the volume first and then the folders downward, so its last element is the one
    // the front folder hangs on.
    EXPECT_EQ(T.chains[0], (std::vector<Entry*>{T.ent[2].get(), T.ent[3].get()}));
    EXPECT_EQ(T.ent[1]->parent, T.ent[0].get());
    // The path climbs parent by parent from the front folder and is given from the volume down,
    // lower-cased so that two spellings of one folder compare equal.
    EXPECT_EQ(addclip2::group_path(T.folders[0]), (std::vector<Bytes>{"d:\\", "projects", "audio files"}));
    EXPECT_EQ(addclip2::write_tree(T.ent), run);
    // Inserting at 2 moves the volume to 3 and "Projects" to 4. No parent is touched by hand: the
    // entries refer to each other by pointer, and writing turns the pointers into the new places,
    // so 3 becomes 4 and 2 becomes 3.
    T.ent.insert(T.ent.begin() + 2, std::make_shared<Entry>(Entry{2, T.ent[0].get(), "Snare.wav", "EVAW"}));
    EXPECT_EQ(parents_of(addclip2::write_tree(T.ent)), (std::vector<std::uint32_t>{4, 0, 0, addclip2::NONE, 3}));

    // Four zero bytes are a valid run of no entries, which is what a session without audio files
    // holds; it must be accepted and written back the same.
    const auto empty = addclip2::read_tree(Z4);
    EXPECT_TRUE(empty.ent.empty());
    EXPECT_EQ(empty.front_end, 0u);
    EXPECT_EQ(addclip2::write_tree({}), Z4);
    // Chains in an order other than their folders', a folder of no file, interleaved files.
    const Bytes free = le(7, 4) + entry(1, 5, "A", Z4) + entry(1, 6, "B", Z4) + entry(2, 1, "b.wav", Bytes("EVAW")) +
                       entry(2, 0, "a.aif", Bytes("FFIA")) + entry(1, 6, "C", Z4) + entry(0, 0xffffffff, "e:\\", SERIAL) +
                       entry(0, 0xffffffff, "f:\\", SERIAL);
    EXPECT_EQ(refusal([&] { addclip2::read_tree(free); }), "0x103a: 3 front folders and 2 chains do not pair up");
    const Bytes ok = le(6, 4) + entry(1, 5, "A", Z4) + entry(1, 4, "B", Z4) + entry(2, 1, "b.wav", Bytes("EVAW")) +
                     entry(2, 0, "a.aif", Bytes("FFIA")) + entry(0, 0xffffffff, "e:\\", SERIAL) +
                     entry(0, 0xffffffff, "f:\\", SERIAL);
    // Here A hangs on the second chain and B on the first. The order is free as long as they pair
    // up, and writing must keep it and not sort the chains.
    EXPECT_EQ(addclip2::write_tree(addclip2::read_tree(ok).ent), ok);
    // Runs of files under one folder, then one under another and back: each names its own.
    auto U = addclip2::read_tree(ok);
    const Entry* a = U.ent[0].get();
    const Entry* b = U.ent[1].get();
    // Inserting at place 4 each time puts the last one first, so the four new files stand as a, b,
    // a, a. The volumes move from 4 and 5 to 8 and 9, which is why the first two parents read 9
    // and 8.
    for (const Entry* p : {a, a, b, a})
        U.ent.insert(U.ent.begin() + 4, std::make_shared<Entry>(Entry{2, const_cast<Entry*>(p), "x.wav", "EVAW"}));
    EXPECT_EQ(parents_of(addclip2::write_tree(U.ent)), (std::vector<std::uint32_t>{9, 8, 1, 0, 0, 1, 0, 0, addclip2::NONE, addclip2::NONE}));
    // A parent that is not among the entries has no place to name.
    Entry stray{1, nullptr, "gone", Z4};
    // The parent lives outside the list. Writing has to throw here, since any number it made up
    // would name some other entry.
    U.ent.push_back(std::make_shared<Entry>(Entry{2, &stray, "y.wav", "EVAW"}));
    EXPECT_THROW(addclip2::write_tree(U.ent), std::out_of_range);
}

TEST(AddclipPathTree, Refusals) {
    const Bytes vol = entry(0, 0xffffffff, "d:\\", SERIAL);
    // Each run breaks one rule and is matched with its exact sentence. A file must come after its
    // folder, so a file at 0 naming the folder at 1 is refused, and so is one naming a volume. The
    // type code must be "EVAW" or "FFIA", so "WAVE" is refused too. A run of the right entries
    // with bytes left over is refused as well.
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {Bytes(3, '\0'), "0x103a: an entry runs past the run"},
        {Z4 + "abc", "0x103a: 3 byte(s) after the entries"},
        {le(2, 4) + vol, "0x103a: an entry runs past the run"},
        {le(1, 4) + entry(3, 0xffffffff, "x", Z4), "0x103a: an entry of kind 3 does not fit"},
        {le(1, 4) + entry(1, 0xffffffff, "x", Z4).substr(0, 12), "0x103a: an entry of kind 1 does not fit"},
        {le(1, 4) + Bytes(1, '\1') + le(0, 4) + le(50, 4) + "ab", "a string runs past its run"},
        {le(1, 4) + entry(0, 7, "d:\\", SERIAL), "0x103a: a parent names entry 7 of 1"},
        {le(3, 4) + entry(2, 1, "k.wav", Bytes("EVAW")) + entry(1, 2, "F", Z4) + vol,
         "0x103a: file entry 0 is not a WAV or an AIFF of a folder entry before it"},
        {le(3, 4) + entry(1, 2, "F", Z4) + entry(2, 0, "k.wav", Bytes("WAVE")) + vol,
         "0x103a: file entry 1 is not a WAV or an AIFF of a folder entry before it"},
        {le(4, 4) + entry(1, 3, "F", Z4) + entry(2, 3, "k.wav", Bytes("EVAW")) + vol + entry(1, 2, "G", Z4),
         "0x103a: file entry 1 is not a WAV or an AIFF of a folder entry before it"},
        {le(2, 4) + entry(1, 1, "F", Bytes("xxxx")) + vol, "0x103a: a folder entry does not end in four zero bytes"},
        {le(3, 4) + entry(1, 1, "F", Z4) + vol + entry(2, 0, "k.wav", Bytes("EVAW")),
         "0x103a: not a front, then chains (entry 2)"},
        {le(2, 4) + entry(1, 1, "F", Z4) + entry(0, 0, "d:\\", SERIAL), "0x103a: not a front, then chains (entry 1)"},
        {le(4, 4) + entry(1, 3, "F", Z4) + vol + entry(1, 1, "G", Z4) + entry(1, 1, "H", Z4),
         "0x103a: a chain's folder does not name the entry before it"},
        {le(1, 4) + vol, "0x103a: 0 front folders and 1 chains do not pair up"},
        {le(3, 4) + entry(1, 2, "F", Z4) + entry(1, 2, "G", Z4) + vol, "0x103a: 2 front folders and 1 chains do not pair up"},
        {le(4, 4) + entry(1, 2, "F", Z4) + vol + entry(1, 1, "G", Z4) + entry(1, 2, "H", Z4),
         "0x103a: 1 front folders and 1 chains do not pair up"},
    };
    for (const auto& [run, why] : cases) {
        SCOPED_TRACE(why);
        EXPECT_EQ(refusal([&] { addclip2::read_tree(run); }), why);
    }
    // Only ASCII letters are lowered: the two bytes of the UTF-8 letter stay and "B" becomes "b".
    // The literal is split because "Bc" would otherwise be read as more hex digits of the escape
    // before it.
    EXPECT_EQ(addclip2::group_path(addclip2::read_tree(le(2, 4) + entry(1, 1, "\xc3\x84" "Bc", Z4) + vol).folders[0]),
              (std::vector<Bytes>{"d:\\", "\xc3\x84" "bc"}));
}

// ---- the import --------------------------------------------------------------------------------

struct Dir {
    // The scratch directory. It is named after the process id so that test processes running at
    // the same time do not write over each other's files.
    fs::path p;
    Dir() : p(fs::temp_directory_path() / ("addclip2_test_" + std::to_string(::getpid()))) { fs::create_directories(p / "sub"); }
    // Removes the files of all the tests at once, so nothing in it may be needed after the process
    // ends.
    ~Dir() { fs::remove_all(p); }
    std::string operator/(const std::string& f) const { return (p / f).string(); }
};
// Made on first use and removed at process exit, being a function static. Tests therefore see
// files that earlier ones left, and each writes those it needs itself.
const Dir& dir() {
    static const Dir d;
    return d;
}

// A plain WAV: tag 1 or 3, mono, its frames of zero samples.
std::string wav_file(const std::string& name, int bits, std::uint32_t frames, int rate = 48000, int tag = 1) {
    // Bytes per frame, which for one channel is the sample's size: 3 for 24 bits, so 1000 frames
    // make 3000 bytes of data.
    const int align = bits / 8;
    // The fields add up to 2+2+4+4+2+2 = 16 bytes, the chunk size written before them.
    const Bytes fmt = le(tag, 2) + le(1, 2) + le(rate, 4) + le(rate * align, 4) + le(align, 2) + le(bits, 2);
    const Bytes data(static_cast<std::size_t>(frames) * align, '\0');
    const Bytes body = "WAVEfmt " + le(16, 4) + fmt + "data" + le(data.size(), 4) + data;
    const std::string path = dir() / name;
    // The RIFF size counts what follows its own 8 bytes, that is "WAVE" and the chunks. The path
    // is returned so the call can stand inside a Wav constructor.
    common::write_file(path, "RIFF" + le(body.size(), 4) + body);
    return path;
}
std::string aiff_file(const std::string& name, std::uint32_t frames) {
    // AIFF stores its numbers most significant byte first, so the little-endian helper cannot
    // serve here.
    auto be = [](std::uint64_t v, int n) {
        Bytes b;
        for (int k = n - 1; k >= 0; --k) b.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
        return b;
    };
    // One channel, the frame count, 16 bits, then the rate as an 80-bit float. The exponent 0x400e
    // less the bias 0x3fff is 15, and the mantissa's top 16 bits are 0xbb80, which is 48000: the
    // session's rate.
    const Bytes comm = be(1, 2) + be(frames, 4) + be(16, 2) + be(0x400e, 2) + be(0xbb80000000000000ULL, 8);
    // The sound chunk begins with an offset and a block size, both zero, before the samples of 2
    // bytes each.
    const Bytes ssnd = be(0, 4) + be(0, 4) + Bytes(frames * 2, '\0');
    const Bytes body = "AIFFCOMM" + be(comm.size(), 4) + comm + "SSND" + be(ssnd.size(), 4) + ssnd;
    const std::string path = dir() / name;
    common::write_file(path, "FORM" + be(body.size(), 4) + body);
    return path;
}

using addclip_testing::one_track;

// A session file, imported into: the tree and the log, and the bytes it writes.
struct Import {
    // The members are initialised in the order they stand in, and each needs the one before it:
    // the plain bytes come from raw and the tree from the plain bytes. Do not reorder them.
    Bytes raw;
    Bytes plain;
    std::unique_ptr<Tree> tree;
    Log log;
    // The session as written; empty until an add succeeds, because a refusal is thrown before it
    // is set.
    Bytes out;
    explicit Import(const Bytes& raw_in) : raw(raw_in), plain(ptxtree::unscramble(raw)), tree(std::make_unique<Tree>(plain)) {
        // The index model is taken from the tree as read, before anything is edited, and installed
        // so that the import can keep it in step with the blocks it adds.
        blocks::index_install(*tree, blocks::index_model(*tree));
    }
    // Imports one file and writes the session out. Use it once per Import: plain and raw describe
    // the session before the edit, so a second file goes into a new Import made from out. It
    // returns the object so that the result can be read in one expression.
    Import& add(const Wav& w, std::optional<Bytes> track = std::nullopt, std::optional<std::int64_t> pos = std::nullopt) {
        addclip2::add_clip(*tree, plain, raw, w, track, pos, log);
        out = tree->to_file_bytes();
        return *this;
    }
};

TEST(AddClip, OnATrackThenBesideIt) {
    const Wav kick(wav_file("Kick.wav", 24, 1000));
    Import a(one_track());
    a.add(kick, Bytes("Audio 1"), 123457);
    // The path tree gains 2 + folders.size() entries: the front folder, the file, the volume and
    // the folders above the front one, which are folders.size() - 1. The file follows its folder,
    // so its place is 1.
    const std::vector<std::string> want = {
        "0x2519 header: the u16 list before the track count [] -> [3]",
        "0x2519 media run: bit depths [] -> [24], channel counts [] -> [1]",
        "0x0f3d count 0 -> 1; the new volume '/' at place 0",
        "index: the entry for 0x0f3d gains a record for the new 0x0f3c",
        "0x1004 count 0 -> 1; 0x103a 0 -> " + std::to_string(2 + kick.folders.size()) +
            " entries: a tree built from nothing: its folder, the file, the volume, the folders from the root down [I]",
        "the new 0x1003 is number 0 of the 0x1003 list and starts with 1, its entry's place in 0x103a",
        "0x262a count 0 -> 1; the clip goes in at place 0",
        "0x1052 of 'Audio 1': count 0 -> 1; the clip's number is 0",
        "0x251a of 'Audio 1', both sets: byte 6 of the last run 0 -> 1",
    };
    EXPECT_EQ(a.log.changed, want);
    std::vector<std::string> labels;
    for (const auto& x : a.log.added) labels.push_back(x.first);
    EXPECT_EQ(labels, (std::vector<std::string>{"0x0f3c volume", "0x1003 audio file", "0x2629 clip", "0x1050 clip on the track"}));
    EXPECT_EQ(a.log.clip_name, "Kick");
    // 1000 is 0x3e8, so the length takes two bytes.
    EXPECT_EQ(a.log.nb, 2);
    EXPECT_EQ(a.log.at, 0u);
    EXPECT_EQ(a.log.files, 0u);
    EXPECT_EQ(a.log.clips, 0u);
    // Counted with the blocks nested inside, in the order of the labels: the final 2 are the
    // 0x1050 and the 0x104f in it.
    EXPECT_EQ(a.log.blocks_added, 1 + 5 + 4 + 2);

    // Read afresh: the lists grew by one, the clip is on the track at its start.
    Tree t2(ptxtree::unscramble(a.out));
    EXPECT_TRUE(addclip2::check_again(t2, kick, Bytes("Audio 1"), 123457, a.log));
    // A start one sample off must fail; otherwise the check above could pass without looking at
    // the position.
    EXPECT_FALSE(addclip2::check_again(t2, kick, Bytes("Audio 1"), 123456, a.log));
    const Bytes plain2 = ptxtree::unscramble(a.out);
    const addclip::Sess S2(t2, plain2);
    EXPECT_EQ(S2.files, 1u);
    EXPECT_EQ(S2.clips, 1u);
    EXPECT_EQ(S2.kinds, std::vector<std::uint16_t>{3});
    EXPECT_EQ(S2.lanes.at(0).n, 1u);
    // The mark that the track holds clips stands in both sets, and setting only one would leave
    // them disagreeing.
    for (const auto* r : S2.tracks.at(0).r251a) EXPECT_EQ(r->data[6], '\x01');
    const Bytes ref(blocks::kids(blocks::kids(S2.lanes[0].blk, 0x1050).at(0), 0x104f).at(0)->parts[0].raw()->data);
    // 123457 is 0x1e241, stored least significant byte first in eight bytes from byte 7 on.
    EXPECT_EQ(ref.substr(7, 8), Bytes("\x41\xe2\x01\x00\x00\x00\x00\x00", 8));
    // The clip header: the length in two bytes, the width nibble 2.
    const Bytes head(blocks::kids(S2.b262a, 0x2629).at(0)->parts[0].block()->parts[0].raw()->data);
    // Eight bytes are the name's length field and the four letters of "Kick"; the other 62 are the
    // rest of the header.
    EXPECT_EQ(head.size(), 8u + 62u);
    // The 0x20 carries the width 2 in its high half, and the length follows in that many bytes: e8
    // 03 is 1000.
    EXPECT_EQ(head.substr(8, 7), Bytes("\x00\x00\x20\x00\x00\xe8\x03", 7));
    // The same inputs write the same bytes.
    Import again(one_track());
    EXPECT_EQ(again.add(kick, Bytes("Audio 1"), 123457).out, a.out);

    // A second file of that folder sorts first: the clip on the track moves up.
    const Wav hat(wav_file("Hat.wav", 24, 500));
    Import b(a.out);
    b.add(hat);
    // The volume, the bit depth and the folder are already there, so no line tells of them and the
    // tree grows by one entry only. "Hat" sorts before "Kick" and becomes clip 0. The file list is
    // not sorted: the new record is number 1, and its entry comes after the folder at 0 and
    // Kick.wav at 1.
    EXPECT_EQ(b.log.changed,
              (std::vector<std::string>{
                  "0x1004 count 1 -> 2; 0x103a " + std::to_string(2 + kick.folders.size()) + " -> " +
                      std::to_string(3 + kick.folders.size()) +
                      " entries: the file's entry at the end of the front, naming the folder entry the tree already holds [JA]",
                  "the new 0x1003 is number 1 of the 0x1003 list and starts with 2, its entry's place in 0x103a",
                  "0x262a count 1 -> 2; the clip goes in at place 0 (after None, before 'Kick')",
                  "0x104f clip numbers: 1 moved up by one, 0 below the new clip left, 0 of other lists (fades, lanes named ?) left",
              }));
    EXPECT_EQ(b.log.files, 1u);
    Tree t3(ptxtree::unscramble(b.out));
    EXPECT_TRUE(addclip2::check_again(t3, hat, std::nullopt, std::nullopt, b.log));
    const Bytes plain3 = ptxtree::unscramble(b.out);
    const addclip::Sess S3(t3, plain3);
    const Bytes moved(blocks::kids(blocks::kids(S3.lanes[0].blk, 0x1050).at(0), 0x104f).at(0)->parts[0].raw()->data);
    // The clip on the track still means "Kick", whose number went from 0 to 1. Without the
    // renumbering the track would now play "Hat".
    EXPECT_EQ(blocks::u32(moved, 2), 1u);

    // An AIFF of 16 bits in a folder of its own, and a float WAV.
    const Wav aif(aiff_file("sub/Loop.aif", 300));
    Import c(b.out);
    c.add(aif);
    // The AIFF adds 4 beside the 3 that the WAV files brought.
    EXPECT_EQ(c.log.changed.at(0), "0x2519 header: the u16 list before the track count [3] -> [3, 4]");
    // The lists are sorted and hold each value once: 16 goes in before 24, and the channel count 1
    // is not repeated.
    EXPECT_EQ(c.log.changed.at(1), "0x2519 media run: bit depths [24] -> [16, 24], channel counts [1] -> [1]");
    EXPECT_NE(c.log.changed.at(2).find("a folder entry and the file at the end of the front, the folder's chain before the "
                                       "last chain [JI]"),
              std::string::npos)
        << c.log.changed.at(2);
    EXPECT_EQ(c.log.v.umid, addclip::AIFF_UMID);
    {
        // The new folder and file end the front; the new chain goes in before the last chain.
        Tree t(ptxtree::unscramble(c.out));
        const auto T = addclip2::read_tree(blocks::one_top(t, 0x1004)->parts[1].block()->parts[0].raw()->data);
        std::vector<Bytes> names;
        for (const auto& e : T.ent) names.push_back(e->name);
        // The front comes first, in order of arrival: old folder, its two files, then the new
        // folder and its file. The chain for the new folder follows, ahead of the older one.
        std::vector<Bytes> want{kick.folders.back(), "Kick.wav", "Hat.wav", "sub", "Loop.aif", aif.root};
        // The last folder is left out of the chain because it is the front entry itself; the chain
        // holds only what lies above it.
        want.insert(want.end(), aif.folders.begin(), aif.folders.end() - 1);
        want.push_back(kick.root);
        want.insert(want.end(), kick.folders.begin(), kick.folders.end() - 1);
        EXPECT_EQ(names, want);
        EXPECT_EQ(T.ent[4]->parent, T.ent[3].get());
        // The new front folder has to hang on the first chain, although its own place in the front
        // is after the older folder.
        EXPECT_EQ(T.ent[3]->parent, T.chains[0].back());
    }
    // The first block added is the 0x1003 here, since the volume was already listed and no 0x0f3c
    // was made.
    const Block* rec = c.log.added.at(0).second;
    EXPECT_EQ(blocks::u32(rec->parts[1].block()->parts[0].raw()->data, 14), 4u);
    EXPECT_EQ(rec->parts[3].block()->parts[0].raw()->data.substr(37, 2), Bytes(2, '\0'));
    Tree t4(ptxtree::unscramble(c.out));
    EXPECT_TRUE(addclip2::check_again(t4, aif, std::nullopt, std::nullopt, c.log));

    // Format tag 3 is IEEE float, which is set apart from 32-bit integer samples by a mark in the
    // new record.
    const Wav flt(wav_file("Pad.wav", 32, 10, 48000, 3));
    Import d(c.out);
    d.add(flt);
    EXPECT_EQ(d.log.changed.at(1), "the new file's 0x2106: +100 of its first run set to 1 (a 32-bit float file) [BITS]");
    EXPECT_EQ(d.log.added.at(0).second->parts[3].block()->parts[0].raw()->data[100], '\x01');
}

TEST(AddClip, AClipNameWhoseBytesReadAsABlockIsReadBack) {
    // The name's last byte, with the header's bytes and the length of 409600 samples after it,
    // reads as a block of 48 bytes: it once swallowed the header's values and the read-back failed.
    const Wav w(wav_file("abcZ.wav", 24, 409600));
    // Why it reads as a block: "Z" is 0x5a, the byte a block opens with. The bytes after it, 00 00
    // 30 00 00 00 40 06, then pass for a u16, the length 0x30 = 48 and a content type 0x0640.
    Import a(one_track());
    a.add(w, Bytes("Audio 1"), 0);
    EXPECT_EQ(a.log.clip_name, "abcZ");
    // 409600 is 0x64000 and takes three bytes, which puts the 0x30 where a block's length would
    // stand.
    EXPECT_EQ(a.log.nb, 3);
    Tree t(ptxtree::unscramble(a.out));
    EXPECT_TRUE(addclip2::check_again(t, w, Bytes("Audio 1"), 0, a.log));
    const Block* head = blocks::kids(blocks::one_top(t, 0x262a), 0x2629).at(0)->parts[0].block();
    // One part means the header was read as a single raw run, with no block cut out of its middle.
    ASSERT_EQ(head->parts.size(), 1u);
    EXPECT_EQ(head->parts[0].raw()->data.substr(0, 16), Bytes("\x04\x00\x00\x00" "abcZ" "\x00\x00\x30\x00\x00\x00\x40\x06", 16));
}

TEST(AddClip, EachImportWritesThePathTreeItHolds) {
    // Files in a folder the tree holds and in new ones, deeper and beside, in turn: the run each
    // import leaves is its tree written whole, every parent named by its place.
    fs::create_directories(dir().p / "x" / "y");
    // The order matters: it goes back to a known folder after new ones were added, and takes "x"
    // after the deeper "x/y", so that entries go in at different points of a tree that has already
    // grown.
    const std::vector<std::string> files = {"Kick.wav", "sub/Loop.wav", "Hat.wav", "x/y/Deep.wav", "sub/Two.wav",
                                            "x/One.wav", "x/y/Low.wav", "Ride.wav"};
    Bytes session = one_track();
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        Import imp(session);
        imp.add(Wav(wav_file(f, 24, 100)));
        const ptxtree::Raw* run = blocks::one_top(*imp.tree, 0x1004)->parts[1].block()->parts[0].raw();
        // Byte for byte, so a run patched in place has to equal the one written from scratch, all
        // later parent numbers included.
        EXPECT_EQ(Bytes(run->data), addclip2::write_tree(imp.log.tree.ent));
        std::vector<Bytes> names, back;
        for (const auto& e : imp.log.tree.ent) names.push_back(e->name);
        for (const auto& e : addclip2::read_tree(run->data).ent) back.push_back(e->name);
        EXPECT_EQ(back, names);
        session = imp.out;
    }
}

TEST(AddClip, AnImportOnTheTreeTheLastLeftWritesWhatAFreshReadWrites) {
    // Each import takes the tree the one before it left, with the places of its front in the run
    // and its files by name, in place of reading the run: the session it writes is the one an
    // import that reads the run writes, and the places it leaves are those a read finds.
    fs::create_directories(dir().p / "x" / "y");
    fs::create_directories(dir().p / "sub");
    const std::vector<std::string> files = {"Kick.wav", "sub/Loop.wav", "Hat.wav", "x/y/Deep.wav", "sub/Two.wav",
                                            "x/One.wav", "x/y/Low.wav", "Ride.wav", "sub/Kick2.wav"};
    // What a caller keeps between two imports so that the run need not be read again. A TreeRead
    // only points into it, so it must stay alive and unmoved during the import.
    struct Read {
        Bytes run;
        addclip2::PathTree tree;
        std::vector<std::size_t> file_at;
        // Lower-cased name to the file's number, which is its index in file_at. Several files may
        // share a name in different folders, hence the multimap.
        std::unordered_multimap<Bytes, std::size_t> by_name;
    };
    // Leaves bytes outside A to Z alone, as the names in TreeRead are meant to be lowered; a
    // locale-aware lowering could give other keys and miss a duplicate.
    auto lower = [](Bytes b) {
        for (char& c : b) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return b;
    };
    auto run_of = [](const Tree& t) { return Bytes(blocks::one_top(t, 0x1004)->parts[1].block()->parts[0].raw()->data); };
    Bytes session = one_track();
    // Empty before the first import, which then gets no read and parses the run itself.
    std::optional<Read> last;
    // With take, the import takes the tree the last left; else it copies it.
    auto import = [&](Import& imp, const Wav& w, bool take) {
        const addclip::Sess S(*imp.tree, imp.plain);
        addclip2::TreeRead known;
        // With take, the import may move the tree out of last, after which last is fit only to be
        // replaced. Without it the tree is copied and last can serve again.
        if (last) known = addclip2::TreeRead{last->run, &last->tree, &last->file_at, take ? &last->tree : nullptr, &last->by_name};
        addclip2::add_clip(*imp.tree, S, imp.raw, w, std::nullopt, std::nullopt, imp.log, last ? &known : nullptr);
        imp.out = imp.tree->to_file_bytes();
    };
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        const Wav w(wav_file(f, 24, 100));
        Import fresh(session);
        fresh.add(w);
        Import kept(session);
        import(kept, w, true);
        EXPECT_EQ(kept.out, fresh.out);
        const Bytes run = run_of(*kept.tree);
        const addclip2::PathTree back = addclip2::read_tree(run);
        // Equal bytes are not enough: a wrong stored offset would do its harm only in the next
        // import that uses it.
        EXPECT_EQ(kept.log.tree.front_at, back.front_at);
        EXPECT_EQ(kept.log.tree.folder_at, back.folder_at);
        // Carrying the older places over unchanged is right because a new folder and file go in at
        // the end of the front, behind the files already there.
        Read next{run, std::move(kept.log.tree), last ? last->file_at : std::vector<std::size_t>{},
                  last ? last->by_name : std::unordered_multimap<Bytes, std::size_t>{}};
        // Must come before the push_back: the size at this moment is the new file's number, 0 for
        // the first one.
        next.by_name.emplace(lower(w.name), next.file_at.size());
        next.file_at.push_back(kept.log.entry_at);
        last = std::move(next);
        session = kept.out;
    }
    // A name the folder holds in another case is refused from the names kept; in another folder it
    // goes in.
    const Wav again(wav_file("HAT.wav", 24, 100));
    Import twice(session);
    // "HAT.wav" and "Hat.wav" meet in one folder, and the name map has to find that. Passing false
    // keeps the tree in last for the import after this one.
    EXPECT_EQ(refusal([&] { import(twice, again, false); }), "the session already holds a file of that name in that folder");
    Import beside(session);
    import(beside, Wav(wav_file("sub/HAT.wav", 24, 100)), false);
    // The new file's number is the count of files before it, here the nine of the list.
    EXPECT_EQ(beside.log.files, files.size());
}

TEST(AddClip, AReadOfTheClipListGivesTheNamesOfItsEntriesAndTheOrderIsCheckedBesideTheOthers) {
    // A read of the clip list made before, its names in byte order: the entries put in since are
    // read, and the import places its clip or refuses the list as an import that reads every entry.
    struct Read final : addclip2::ListRead {
        // Blocks and names run in parallel, entry j of one belonging to entry j of the other.
        std::vector<const Block*> blocks;
        std::vector<Bytes> names;
        bool in_order = true;
        std::size_t size() const override { return blocks.size(); }
        // Counts matching entries by the address of the block, not by content, so a copy with the
        // same bytes counts as a new entry. It stops at the first difference: with an entry put in
        // after LD, the call from the start gives 2.
        std::size_t same(std::size_t j, const Block& list, std::size_t i) const override {
            std::size_t k = j;
            while (k < blocks.size() && i < list.parts.size() && list.parts[i].block() == blocks[k]) ++k, ++i;
            return k - j;
        }
        // A view into names, which therefore must not change while the import runs.
        common::BytesView name(std::size_t j) const override { return names[j]; }
        bool ordered() const override { return in_order; }
    };
    Bytes session = one_track();
    for (const char* f : {"LB.wav", "LD.wav", "LF.wav"}) session = Import(session).add(Wav(wav_file(f, 24, 100))).out;
    // A copy of the entry at `from` named `name`, put in at `at`.
    auto put = [](Tree& t, std::size_t from, char name, std::size_t at) {
        // Part 0 of the list is its count, so clips begin at part 1 and `from` and `at` are part
        // numbers, not clip numbers.
        Block* list = blocks::one_top(t, 0x262a);
        addclip::BlockPtr e = blocks::clone_block(*list->parts[from].block());
        // The name follows its 4-byte length, so index 5 is the second letter: "LD" with 'E'
        // becomes "LE", and the length stays right.
        e->parts[0].block()->parts[0].raw()->edit()[5] = name;
        list->edit().insert(list->parts.begin() + static_cast<long>(at), ptxtree::Part(std::move(e)));
        auto& count = list->parts[0].raw()->edit();
        // The count has to follow the insertion, or the list would be refused for its count and
        // not for its order.
        common::set_le32(count, 0, common::le32(count, 0) + 1);
    };
    const std::string unordered = "the clip list is not in the byte order of its names";
    struct Case {
        const char* what;
        std::optional<std::pair<char, std::size_t>> put;  // a copy of LD's entry, named so, put in at
        bool in_order;
        std::string refused;
    };
    // The parts are LB at 1, LD at 2 and LF at 3. LE put in at 3 stands between LD and LF and is
    // fine; at 2 it stands before LD and is not. LZ at 1 and LA at 4 test the two ends, where
    // there is a neighbour on one side only.
    const Case cases[] = {
        {"the read whole", std::nullopt, true, ""},
        {"the read whole, its order not known", std::nullopt, false, ""},
        {"an entry put in since, in its place", std::pair{'E', 3}, true, ""},
        {"an entry put in since before them all", std::pair{'Z', 1}, true, unordered},
        {"an entry put in since after them all", std::pair{'A', 4}, true, unordered},
        {"an entry put in since between two it does not lie between", std::pair{'E', 2}, true, unordered},
    };
    const Wav w(wav_file("LC.wav", 24, 100));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Import fresh(session), kept(session);
        Read read;
        // When the order is not known, the import has to compare the read's own names too; the
        // result must be the same.
        read.in_order = c.in_order;
        for (std::size_t i = 1; i < blocks::one_top(*kept.tree, 0x262a)->parts.size(); ++i) {
            const Block* e = blocks::one_top(*kept.tree, 0x262a)->parts[i].block();
            read.blocks.push_back(e);
            read.names.push_back(blocks::pstr(e->parts[0].block()->parts[0].raw()->data, 0).first);
        }
        ASSERT_EQ(read.names, (std::vector<Bytes>{"LB", "LD", "LF"}));
        // Done after the read was made, so the new block is in the list but not in the read.
        if (c.put) {
            put(*fresh.tree, 2, c.put->first, c.put->second);
            put(*kept.tree, 2, c.put->first, c.put->second);
        }
        // refusal gives "(no refusal)" when nothing is thrown, which lets one comparison serve
        // both outcomes.
        EXPECT_EQ(refusal([&] { fresh.add(w); }), c.refused.empty() ? "(no refusal)" : c.refused);
        addclip2::TreeRead known;
        // Only the clip list's read is given, so a difference from the fresh import can come from
        // nothing else.
        known.list = &read;
        EXPECT_EQ(refusal([&] {
                      const addclip::Sess S(*kept.tree, kept.plain);
                      addclip2::add_clip(*kept.tree, S, kept.raw, w, std::nullopt, std::nullopt, kept.log, &known);
                      kept.out = kept.tree->to_file_bytes();
                  }),
                  c.refused.empty() ? "(no refusal)" : c.refused);
        if (c.refused.empty()) {
            EXPECT_EQ(kept.out, fresh.out);
            EXPECT_EQ(kept.log.at, fresh.log.at);
            EXPECT_EQ(kept.log.changed, fresh.log.changed);
        }
    }
}

TEST(AddClip, TheFileRecordsFoundBeforeAreReadAgainOnceAnotherBlockStandsInTheirPlace) {
    // The records earlier imports found, given with the read of the session made before: where the
    // list still holds them the import writes what an import that reads every record writes; a
    // block put in the place of one since is read, and refused (a fresh read of the session refuses
    // one that is no 0x1003 itself).
    Bytes session = one_track();
    for (const char* f : {"RB.wav", "RD.wav", "RF.wav"}) session = Import(session).add(Wav(wav_file(f, 24, 100))).out;
    const std::string placed = "a 0x1003 does not start with the place of its entry in 0x103a";
    struct Case {
        const char* what;
        std::optional<std::size_t> from;  // the part of 0x1004 whose copy stands in place of the second record
        std::string refused, fresh_refused;
    };
    // The two sentences differ in the last case because of when the session is read. The kept
    // import uses a Sess from before the swap, whose record count was still right, so the import
    // meets the foreign block itself. The fresh one reads the session after it and stops at the
    // count. A copied 0x1003 leaves the count right, so both stop at its place.
    const Case cases[] = {
        {"the records as found", std::nullopt, "", ""},
        {"a copy of the first record in place of the second", 2, placed, placed},
        {"a copy of the path tree in place of the second", 1,
         "0x1004 is not count, 0x103a, one 0x1003 per file, a zero count and an empty 0x103a",
         "0x1004: the count is not the number of 0x1003"},
    };
    const Wav w(wav_file("RC.wav", 24, 100));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Import fresh(session), kept(session);
        std::vector<addclip2::RecordRead> records;
        const Block* list = blocks::one_top(*kept.tree, 0x1004);
        // Parts 0 and 1 are the count and the path tree; the three records follow at 2 to 4, each
        // beginning with its entry's place.
        for (std::size_t i = 2; i < 5; ++i)
            records.push_back({list->parts[i].block(), common::le32(list->parts[i].block()->parts[0].raw()->data, 0)});
        // Read before the swap on purpose: it stands for a caller that keeps its read of the
        // session.
        const addclip::Sess S(*kept.tree, kept.plain);
        for (Import* imp : {&fresh, &kept})
            if (c.from) {
                Block* b = blocks::one_top(*imp->tree, 0x1004);
                // A clone is a block at a new address, so it cannot pass for the record that was
                // found there.
                b->edit()[3] = ptxtree::Part(blocks::clone_block(*b->parts[*c.from].block()));
            }
        EXPECT_EQ(refusal([&] { fresh.add(w); }), c.fresh_refused.empty() ? "(no refusal)" : c.fresh_refused);
        addclip2::TreeRead known;
        known.records = &records;
        EXPECT_EQ(refusal([&] {
                      addclip2::add_clip(*kept.tree, S, kept.raw, w, std::nullopt, std::nullopt, kept.log, &known);
                      kept.out = kept.tree->to_file_bytes();
                  }),
                  c.refused.empty() ? "(no refusal)" : c.refused);
        if (c.refused.empty()) {
            EXPECT_EQ(kept.out, fresh.out);
            // The import appended its own record to the caller's three, ready for the next import.
            EXPECT_EQ(records.size(), 4u);
        }
    }
}

TEST(AddClip, AnImportNotWordedWritesWhatAWordedOneWrites) {
    // Its lines left unmade, an import writes the same session and places its clip alike, on a
    // track or beside the clips the list holds; a refusal is the same sentence.
    Bytes session = one_track();
    for (const char* f : {"WB.wav", "WD.wav"}) session = Import(session).add(Wav(wav_file(f, 24, 100))).out;
    const Wav w(wav_file("WC.wav", 24, 100)), again(wav_file("WD.wav", 24, 100));
    for (const bool on_track : {false, true}) {
        SCOPED_TRACE(on_track ? "on the track" : "beside");
        Import worded(session), quiet(session);
        // Set before the import, being the one field of the log that is an input.
        quiet.log.worded = false;
        const std::optional<Bytes> track = on_track ? std::optional<Bytes>(Bytes("Audio 1")) : std::nullopt;
        const std::optional<std::int64_t> pos = on_track ? std::optional<std::int64_t>(480) : std::nullopt;
        worded.add(w, track, pos);
        quiet.add(w, track, pos);
        EXPECT_EQ(quiet.out, worded.out);
        // The numbers a caller needs must be filled in even when no sentences are made.
        EXPECT_EQ(std::tie(quiet.log.at, quiet.log.files, quiet.log.clips, quiet.log.blocks_added),
                  std::tie(worded.log.at, worded.log.files, worded.log.clips, worded.log.blocks_added));
        EXPECT_FALSE(worded.log.changed.empty());
    }
    Import twice(session);
    twice.log.worded = false;
    // "WD" is already held, so both are refused; the wording setting must not change what a
    // refusal says.
    EXPECT_EQ(refusal([&] { twice.add(again); }), refusal([&] { Import(session).add(again); }));
}

TEST(AddClip, TemplateValuesThatAreTheNewOnes) {
    // A clip named as the template's clip, and a file stamped with the template's file id.
    const Bytes id("\x00\x00\x00\x2a\xef\x88\x5b\xeb\xef\x87\x86\x00", 12);
    const Bytes fmt = le(1, 2) + le(1, 2) + le(48000, 4) + le(144000, 4) + le(3, 2) + le(24, 2);
    // The umid chunk is 16 bytes: four filler bytes and then the 12 of the id.
    const Bytes body = "WAVEumid" + le(16, 4) + Bytes(4, '\x01') + id + "fmt " + le(16, 4) + fmt + "data" + le(30, 4) +
                       Bytes(30, '\0');
    const std::string path = dir() / "sine_tone.wav";
    common::write_file(path, "RIFF" + le(body.size(), 4) + body);
    Import r(one_track());
    r.add(Wav(path), Bytes("Audio 1"), 0);
    // The id comes from the file's own chunk, so the value to be replaced in the template and its
    // replacement are the same bytes. The import must accept that, though the old value is still
    // found in the record.
    EXPECT_EQ(r.log.v.file_id, id);
    EXPECT_EQ(r.log.clip_name, "sine_tone");
    Tree t(ptxtree::unscramble(r.out));
    EXPECT_TRUE(addclip2::check_again(t, Wav(path), Bytes("Audio 1"), 0, r.log));
}

TEST(AddClip, Refusals) {
    const Wav kick(wav_file("Kick.wav", 24, 1000));
    // A session that already holds Kick, its clip and that clip on the track: the ground for the
    // duplicate and occupied-lane cases.
    Import placed(one_track());
    placed.add(kick, Bytes("Audio 1"), 0);
    const std::string other = (fs::path(dir() / "sub") / "Kick.wav").string();
    wav_file("sub/Kick.wav", 24, 10);
    struct Case {
        // Points at bytes that outlive the table, so the sessions are not copied for each case.
        const Bytes* in;
        // Called inside refusal, so a refusal made while the audio file is being read would be
        // caught as well.
        std::function<Wav()> wav;
        std::optional<Bytes> track;
        std::optional<std::int64_t> pos;
        std::string why;
    };
    // 4294967296 is 2 to the 32nd and needs a fifth byte, both as a length and as a start. The
    // last two cases differ in the folder: the same path is caught by the file check, while
    // sub/Kick.wav passes that and is caught by the clip's name.
    const std::vector<Case> cases = {
        {&one_track(), [] { return Wav(wav_file("r.wav", 24, 10, 44100)); }, std::nullopt, std::nullopt,
         "the WAV is 44100 Hz and the session 48000 Hz"},
        {&one_track(), [] { return Wav::offline(dir() / "gone/long.wav", "1,48000,24,4294967296"); }, std::nullopt, std::nullopt,
         "the WAV's length takes 5 byte(s): 1 to 4 were seen"},
        {&one_track(), [&] { return kick; }, Bytes("Nope"), 0, "0 tracks are named 'Nope'"},
        {&one_track(), [&] { return kick; }, Bytes("Audio 1"), -1, "a start of -1 samples takes more than 4 bytes: not taught"},
        {&one_track(), [&] { return kick; }, Bytes("Audio 1"), 4294967296LL,
         "a start of 4294967296 samples takes more than 4 bytes: not taught"},
        {&placed.out, [] { return Wav(wav_file("Hat.wav", 24, 10)); }, Bytes("Audio 1"), 0,
         "track b'Audio 1' does not have one empty 0x1052"},
        {&placed.out, [&] { return kick; }, std::nullopt, std::nullopt, "the session already holds a file of that name in that folder"},
        {&placed.out, [&] { return Wav(other); }, std::nullopt, std::nullopt, "the clip list already holds a clip named 'Kick': not taught"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Import r(*c.in);
        EXPECT_EQ(refusal([&] { r.add(c.wav(), c.track, c.pos); }), c.why);
        // A caller can tell from the empty log that nothing was finished, though the tree itself
        // may be half edited.
        EXPECT_TRUE(r.log.added.empty());  // the log is filled only at the end
    }
    // The edges of the start are taken.
    for (std::int64_t pos : {0LL, 4294967295LL}) {
        // 0 and 4294967295, the largest start that four bytes hold.
        Import r(one_track());
        r.add(kick, Bytes("Audio 1"), pos);
        EXPECT_EQ(r.log.at, 0u);
    }
    // A volume listed with another serial.
    Import v(placed.out);
    Block* vol = blocks::kids(blocks::one_top(*v.tree, 0x0f3d), 0x0f3c).at(0);
    auto& d = vol->parts[0].raw()->edit();
    // The run starts with the name's length and the name, and the serial follows: for "/" its
    // first byte is at 4 + 1 = 5. One flipped bit makes it another volume of the same name.
    d[4 + blocks::u32(d, 0)] ^= 1;
    EXPECT_EQ(refusal([&] { v.add(Wav(wav_file("Hat.wav", 24, 10))); }),
              "the session lists b'/' as another volume (serial differs): not taught");
    // No new save id can be drawn and the file is held already: the ids' refusal comes first,
    // though the steps that read no id run ahead of the digest.
    Import s(placed.out);
    const Bytes pat("\x00\x00\x00\x00\x2a\x00\x00\x00", 8);
    // Finds the places of the pattern and sets the byte 8 after each to 0x5a, the byte that opens
    // a block. The search goes on from the next byte so that overlapping matches are met too.
    for (const auto& p : blocks::one_top(*s.tree, 0x2067)->parts)
        if (p.is_raw())
            for (std::size_t at = p.raw()->data.find(pat); at != Bytes::npos; at = p.raw()->data.find(pat, at + 1))
                if (at + 16 <= p.raw()->data.size()) p.raw()->edit()[at + 8] = '\x5a';
    const std::string why = refusal([&] { s.add(kick); });
    // rfind from position 0 tests only the beginning, because the number in the sentence is not
    // fixed here.
    EXPECT_EQ(why.rfind("the newest save id's A (0x", 0), 0u) << why;
    EXPECT_NE(why.find("holds the byte 0x5a"), std::string::npos) << why;
}

// ---- the command ---------------------------------------------------------------------------------

struct Ran {
    int status;
    std::string out;
};
// Runs the command in this process with its name put first, as a shell would, and catches its text
// in place of standard output.
Ran run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"addclip2"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::ostringstream out;
    const int status = addclip2::main(argv, out);
    return {status, out.str()};
}

// A newline at the end of the text gives no empty last line, so counting back from the end lands
// on real lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

TEST(AddClipCommand, WritesChecksAndRepeats) {
    const std::string in = dir() / "IN.zud", kick = wav_file("Kick.wav", 24, 1000);
    common::write_file(in, one_track());
    // Leading zeros are allowed and "007" is sample 7. The unknown "--other" does not stop the
    // command or count as a further argument.
    const Ran r = run({in, dir() / "OUT.zud", kick, "Audio 1", "007", "--manifest", dir() / "m.txt", "--other"});
    ASSERT_EQ(r.status, 0) << r.out;
    // The manifest is the printed text, byte for byte.
    EXPECT_EQ(common::read_file(dir() / "m.txt"), r.out);
    const auto L = lines_of(r.out);
    EXPECT_EQ(L.at(0), "sorvant spike, fourth rung: one audio file and one clip, added to a session by writing the file");
    EXPECT_NE(r.out.find("\n  0x2519 header: the u16 list before the track count [] -> [3]\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nADDED: the file, its whole-file clip 'Kick', and that clip on track 'Audio 1' at sample 7\n"),
              std::string::npos);
    // The last nine lines are the checks, and the heading stands just before them at the tenth
    // from the end. Adding a check to the command moves both.
    const std::vector<std::string> checks(L.end() - 9, L.end());
    for (const auto& c : checks) EXPECT_EQ(c.substr(0, 8), "  ok    ") << c;
    EXPECT_EQ(checks.at(7),
              "  ok    OUT, read afresh: file 0 is the WAV at its own path, clip 0 is 'Kick' naming that file, and 'Audio 1' "
              "holds clip 0 at 7");
    EXPECT_EQ(L.at(L.size() - 10), "CHECKS ON THE WRITTEN FILE (read back from disk, parsed afresh)");
    // A second run writes the same file.
    const Ran r2 = run({in, dir() / "OUT2.zud", kick, "Audio 1", "7"});
    // Neither the output's name nor the spelling of the position may reach the session's bytes.
    EXPECT_EQ(common::read_file(dir() / "OUT2.zud"), common::read_file(dir() / "OUT.zud"));
    EXPECT_EQ(lines_of(r2.out).at(6), L.at(6));
    // The clip list only.
    const Ran r3 = run({in, dir() / "OUT3.zud", kick});
    ASSERT_EQ(r3.status, 0) << r3.out;
    EXPECT_NE(r3.out.find("\nADDED: the file, its whole-file clip 'Kick'\n"), std::string::npos);
    EXPECT_NE(r3.out.find("clip 0 is 'Kick' naming that file\n"), std::string::npos);
}

TEST(AddClipCommand, FaultsAndRefusals) {
    const std::string in = dir() / "IN.zud", kick = wav_file("Kick.wav", 24, 1000);
    common::write_file(in, one_track());
    // Bad usage gives status 2 before any work: no audio file, a track without a position, one
    // argument too many, and positions with a sign, a letter or no digits at all.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {in, "o.zud"}, {in, "o.zud", kick, "Audio 1"}, {in, "o.zud", kick, "Audio 1", "0", "x"},
             {in, "o.zud", kick, "Audio 1", "-5"}, {in, "o.zud", kick, "Audio 1", "+5"}, {in, "o.zud", kick, "Audio 1", "5s"},
             {in, "o.zud", kick, "Audio 1", ""}}) {
        const Ran r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out.rfind("usage: addclip2 ", 0), 0u) << r.out;
    }
    fs::create_symlink(in, dir() / "link.zud");
    fs::create_hard_link(in, dir() / "hard.zud");
    // The same file under other spellings, through a symbolic link and through a hard link, so
    // comparing the path texts would not do. "in.ZUD" is refused as well, though on a
    // case-sensitive disk it would be another file.
    for (const std::string& out : {in, dir() / "./IN.zud", dir() / "sub/../IN.zud", dir() / "in.ZUD", dir() / "link.zud",
                                   dir() / "hard.zud"}) {
        const Ran r = run({in, out, kick});
        EXPECT_EQ(r.status, 2) << out;
        EXPECT_EQ(r.out, "refusing to write over the source\n");
    }
    // The source still has its bytes after the six attempts.
    EXPECT_EQ(common::read_file(in), one_track());
    const Ran missing = run({in, dir() / "o.zud", dir() / "none.wav", "Audio 1", "0"});
    // Status 1 is a refusal of the input, apart from the 2 for wrong usage.
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "REFUSED: no audio file at " + dir() / "none.wav" + "\nNo file written.\n");
    // No output may be left behind, since a caller could take it for a finished session.
    EXPECT_FALSE(fs::exists(dir() / "o.zud"));
    // No pointer to the last block: the index is not usable.
    Bytes cut = ptxtree::unscramble(one_track());
    // The change is made in the plain bytes, which are then scrambled again, so the command can
    // open the file and gets as far as the index.
    cut.replace(0x1b, 4, Bytes(4, '\0'));
    common::write_file(dir() / "cut.zud", ptxtree::scramble(cut));
    const Ran bad = run({dir() / "cut.zud", dir() / "o.zud", kick});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out.rfind("REFUSED: the pointer or the offset index of IN is not usable (", 0), 0u) << bad.out;
}

}  // namespace
