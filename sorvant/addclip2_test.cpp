/*
 * Tests the pieces used to add a clip to a session: the stored block templates, and the reader and
 * writer of the 0x103a path tree. Template items are decoded, written back out and compared by
 * size and SHA-256 digest. Path runs are built byte by byte with small helpers, parsed into linked
 * entries, and written again, so that parent numbers can be checked after an insertion. Malformed
 * runs must be refused with an exact sentence.
 */
#include "sorvant/addclip2.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "sorvant/addclip_template.hpp"
#include "sorvant/addtrack2.hpp"
#include "sorvant/addtracks.hpp"

namespace {

namespace fs = std::filesystem;
using addclip2::Entry;
using addclip2::EntryList;
using addclip2::Log;
using addclip::Wav;
using addtrack::Refuse;
using common::Bytes;
using ptxtree::Block;
using ptxtree::Tree;

// Only Refuse is caught; another exception type escapes and fails the test. The closing sentinel
// makes a call that wrongly succeeds show up as a readable string mismatch.
std::string refusal(const std::function<void()>& f) {
    try {
        f();
    } catch (const Refuse& r) {
        return r.what();
    }
    return "(no refusal)";
}

// Low byte first, so le(4, 4) gives 04 00 00 00. Bits above the n bytes are dropped, and n must
// not exceed 8, since a shift by 64 is undefined.
Bytes le(std::uint64_t v, int n) {
    Bytes b;
    for (int k = 0; k < n; ++k) b.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
    return b;
}

// ---- the templates ---------------------------------------------------------------------------

TEST(AddclipTemplates, EachDecodesToItsStatedBytes) {
    const std::vector<std::tuple<const addtrack2::TemplateItem*, const char*, int, std::size_t, const char*>> items = {
        {&addclip_template::FILE, "0x1003", 0x1003, 319, "74ff89e9cf496bcd3cc35585e17cea5155145a75895793c44dc956a932035198"},
        {&addclip_template::CLIP, "0x2629", 0x2629, 283, "4e0865038f94e6ac371ae84f72b8e4f067810b84d57133b206bbf39afd873632"},
        {&addclip_template::PLACE, "0x1050", 0x1050, 56, "108c9ff682ade16063e664379e71616b21d37600386b2b7c0602004c5007676a"},
    };
    for (const auto& [item, what, ctype, size, digest] : items) {
        SCOPED_TRACE(what);
        EXPECT_EQ(item->ctype, ctype);
        EXPECT_EQ(item->size, size);
        EXPECT_EQ(item->digest, digest);
        auto a = addclip::template_(*item, what);
        // The digest is taken over the emitted bytes, so it covers both the decoding and the
        // writing of the block.
        const Bytes bytes = addtrack2::emit(*a);
        EXPECT_EQ(bytes.size(), size);
        EXPECT_EQ(common::sha256_hex(bytes), digest);
        // Two decodings share nothing.
        auto b = addclip::template_(*item, what);
        // Emptying the second tree would change what the first one emits if both held the same
        // parts.
        b->parts.clear();
        EXPECT_EQ(addtrack2::emit(*a), bytes);
    }
    auto place = addclip::template_(addclip_template::PLACE, "0x1050");
    // The bytes 31 00 00 00 are 49, the 56 bytes of the block less the seven up to the end of that
    // length; 50 10 is the type 0x1050, low byte first.
    EXPECT_EQ(addtrack2::emit(*place).substr(0, 9), Bytes("\x5a\x03\x00\x31\x00\x00\x00\x50\x10", 9));
}

// ---- the path tree ----------------------------------------------------------------------------

Bytes entry(unsigned kind, std::uint32_t parent, const std::string& name, const Bytes& tail) {
    // An entry takes 13 bytes plus its name: kind, parent number, name length, name, and a tail of
    // four bytes.
    return Bytes(1, static_cast<char>(kind)) + le(parent, 4) + le(name.size(), 4) + name + tail;
}
const Bytes SERIAL("\x11\x22\x33\x44", 4);
const Bytes Z4(4, '\0');
// d:\Projects\Audio Files\Kick.wav
Bytes example() {
    // Parents are entry positions: Kick.wav (1) names Audio Files (0), which names Projects (3),
    // which names the volume (2), whose 0xffffffff means no parent.
    return le(4, 4) + entry(1, 3, "Audio Files", Z4) + entry(2, 0, "Kick.wav", Bytes("EVAW")) +
           entry(0, 0xffffffff, "d:\\", SERIAL) + entry(1, 2, "Projects", Z4);
}

// Walks the raw bytes instead of calling read_tree, so the writer's numbering is not checked
// through the reader. The parent lies at +1 and the name length at +5 of an entry.
std::vector<std::uint32_t> parents_of(const Bytes& run) {
    std::vector<std::uint32_t> out;
    std::size_t p = 4;
    for (std::uint32_t k = 0, n = addtrack::u32(run, 0); k < n; ++k) {
        out.push_back(addtrack::u32(run, static_cast<std::int64_t>(p + 1)));
        p += 13 + addtrack::u32(run, static_cast<std::int64_t>(p + 5));
    }
    return out;
}

TEST(AddclipPathTree, WorkedExampleAndInsertion) {
    const Bytes run = example();
    // The count takes 4 bytes and the entries 24, 21, 16 and 21.
    ASSERT_EQ(run.size(), 86u);
    auto T = addclip2::read_tree(run);
    ASSERT_EQ(T.ent.size(), 4u);
    EXPECT_EQ(T.front_end, 2u);
    ASSERT_EQ(T.folders.size(), 1u);
    EXPECT_EQ(T.folders[0], T.ent[0].get());
    ASSERT_EQ(T.chains.size(), 1u);
    EXPECT_EQ(T.chains[0], (std::vector<Entry*>{T.ent[2].get(), T.ent[3].get()}));
    EXPECT_EQ(T.ent[1]->parent, T.ent[0].get());
    EXPECT_EQ(addclip2::group_path(T.folders[0]), (std::vector<Bytes>{"d:\\", "projects", "audio files"}));
    EXPECT_EQ(addclip2::write_tree(T.ent), run);
    // Inserting at front_end keeps the file ahead of the chains. The volume moves from 2 to 3 and
    // Projects from 3 to 4, so the writer must derive parent numbers from the linked entries:
    // Audio Files now names 4 and Projects 3.
    T.ent.insert(T.ent.begin() + 2, std::make_shared<Entry>(Entry{2, T.ent[0].get(), "Snare.wav", "EVAW"}));
    EXPECT_EQ(parents_of(addclip2::write_tree(T.ent)), (std::vector<std::uint32_t>{4, 0, 0, addclip2::NONE, 3}));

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
    // A belongs to the second chain and B to the first, and the files come in the opposite order
    // to their folders; the round trip must keep that order.
    EXPECT_EQ(addclip2::write_tree(addclip2::read_tree(ok).ent), ok);
}

TEST(AddclipPathTree, Refusals) {
    const Bytes vol = entry(0, 0xffffffff, "d:\\", SERIAL);
    // The sentence is compared whole, so a run must get past any check made before the one it aims
    // at. In the last case the counts agree, one folder and one chain, yet F names G while the
    // chain ends in H; a front folder has to name the last entry of its chain.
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
    // Lowercasing touches ASCII letters only: B becomes b while the two UTF-8 bytes c3 84 stay.
    // The literal is split because B and c are hex digits and would otherwise be read into the
    // \x84 escape.
    EXPECT_EQ(addclip2::group_path(addclip2::read_tree(le(2, 4) + entry(1, 1, "\xc3\x84" "Bc", Z4) + vol).folders[0]),
              (std::vector<Bytes>{"d:\\", "\xc3\x84" "bc"}));
}

}  // namespace
