// The plug-in output writer: path records, the path lists and output tables, the writer on a
// session with an instrument, its read-back, the rules check and the addplugout command line.
#include "sorvant/plugins/addplugout.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <algorithm>
#include <iostream>
#include <sstream>

#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "container/blocks.hpp"
#include "sorvant/session/templatelib.hpp"
#include "sorvant/session/tracktable.hpp"
#include "sorvant/testing/addclip_testing.hpp"
#include "sorvant/testing/temp_testing.hpp"
#include "sorvant/writers/tracks/addaux.hpp"
#include "sorvant/plugins/addinsert.hpp"
#include "sorvant/writers/midi/addmidi.hpp"
#include "sorvant/plugins/addtrim_mm_template.hpp"

namespace {

using addplugout::Outs;
using blocks::p32;
using blocks::Refuse;
using blocks::u32;
using common::Bytes;

// The stereo auxes "Bus A" and "Bus B", the mono aux "FX", and the instrument track "Keys"
// holding the inserts given.
Bytes session_with(const std::vector<std::string>& plugs) {
    // Each writer takes the whole session the last one returned. The final argument is the channel
    // count: 2 for a stereo track, and 1 for the mono aux that a later case needs refused. The
    // inserts come last because they find their track by the name "Keys".
    Bytes b = addaux::add_aux(addclip_testing::empty48(), "Bus A", 2).first;
    b = addaux::add_aux(b, "Bus B", 2).first;
    b = addaux::add_aux(b, "FX", 1).first;
    b = addmidi::add_inst(b, "Keys", 2).first;
    std::vector<addinsert::Want> wants;
    for (const auto& p : plugs) wants.push_back({"Keys", p, {}, {}});
    return addinsert::add_inserts(b, wants, "/tmp/s").first;
}
const Bytes& session() {
    // Built on the first call and then shared by the tests; it is const so that no test can alter
    // what another one reads.
    static const Bytes raw = session_with({"EQ3"});
    return raw;
}

using addclip_testing::refusal;

// Counts the first path list only; the writer's log is what states the growth for both lists.
std::size_t paths_of(const Bytes& raw) { return addplugout::layout(ptxtree::Tree(ptxtree::unscramble(raw))).first.size(); }

// The ids of the reference save's "Aux 1" record of BreakTweaker.
const Bytes TEMPLATE_PID("\x2a\x00\x00\x00\x28\xee\x6e\x00\xac\x07\xbc\x5b", 12);
const Bytes TEMPLATE_TID("\xdb\x47\x7c\xe6\x31\x86\xd5\x4c\x8b\xf1\x6f\xcd\x45\x4f\x2c\xd6", 16);

TEST(AddplugoutRecord, BuildsTheReferenceRecordAndFollowsTheSlot) {
    const Bytes t = templatelib::emit(*addplugout::record_block(1, TEMPLATE_PID, TEMPLATE_TID));
    // 154 bytes besides the 14 of PLUG_NAME. The size field at 3 leaves out the seven bytes up to
    // its own end, so it reads 168 - 7 = 161.
    ASSERT_EQ(t.size(), 168u);
    EXPECT_EQ(u32(t, 3), 161u);
    // The 10 stands for two names of five letters and the 3 for the place of the size field in a
    // block head, so this offset shifts when the slot has two digits.
    EXPECT_EQ(u32(t, 55 + 10 + 3), 36u);  // the owner record's size, after "Aux 1" twice
    EXPECT_NE(t.find(addplugout::PLUG_NAME), Bytes::npos);
    const Bytes pid(12, '\x07'), tid(16, '\x09');
    const Bytes five = templatelib::emit(*addplugout::record_block(5, pid, tid));
    EXPECT_EQ(five.substr(11, 9), Bytes("\x05\x00\x00\x00" "Aux 5", 9));
    // The two u16 values are 2k - 1 and 2k: 9 and 10 for slot 5, 19 and 20 for slot 10. They sit
    // at 24 here but at 25 for slot 10, whose name before them is one letter longer.
    EXPECT_EQ(five.substr(24, 4), Bytes("\x09\x00\x0a\x00", 4));
    EXPECT_EQ(five.substr(35, 12), pid);
    const Bytes nine = templatelib::emit(*addplugout::record_block(9, pid, tid));
    const Bytes ten = templatelib::emit(*addplugout::record_block(10, pid, tid));
    // The name gains one letter but the record three bytes, because the record repeats the name.
    EXPECT_EQ(ten.size(), nine.size() + 3);
    EXPECT_EQ(ten.substr(25, 4), Bytes("\x13\x00\x14\x00", 4));
    const Bytes long_name(28, 'n');
    // The plug-in name is stored once: 28 letters in place of 14 take the record from 168 to 182
    // bytes.
    EXPECT_EQ(templatelib::emit(*addplugout::record_block(1, pid, tid, long_name)).size(), 139u + 15 + 28);
    // One byte short and one byte long, since the length has to be exact.
    for (std::size_t n : {15u, 17u})
        EXPECT_EQ(refusal([&] { addplugout::record_block(1, pid, Bytes(n, 'x')); }), "a track id is 16 bytes") << n;
}

TEST(AddplugoutRecord, EffectIdIsTheWholeNamesFirstAcceptableEntry) {
    // Lays out just enough of a type entry for the search: the block type, a counted name, 19
    // filler bytes and a counted effect id.
    auto entry = [](const Bytes& name, const Bytes& id) {
        return Bytes("\x17\x10\x03", 3) + p32(name.size()) + name + Bytes(19, 'c') + p32(id.size()) + id;
    };
    // The first entry has the right name but a control byte in its id, and the second only begins
    // with the name, so the search has to pass both and take the third.
    const Bytes plain = entry("Synth", Bytes("bad\x01id")) + entry("Synth X", "com.other") + entry("Synth", "com.maker.synth");
    EXPECT_EQ(addplugout::effect_id(plain, "Synth").value_or("-"), "com.maker.synth");
    // A mere beginning of an entry's name finds nothing.
    EXPECT_FALSE(addplugout::effect_id(plain, "Synt"));
    // Without a matching entry the shown name itself comes back, also when there is no session
    // text to search.
    EXPECT_EQ(addplugout::short_name("Nothing", plain), "Nothing");
    EXPECT_EQ(addplugout::short_name("Synth"), "Synth");
}

TEST(AddplugoutTables, MultiTailFillsBothTables) {
    // The filler is neither 0 nor 0xff, so bytes that were moved or overwritten show up in the
    // comparisons below.
    Bytes plain(326, '\x11');
    plain.replace(7, 6, p32(15) + Bytes(2, '\0'));
    plain.replace(67, 6, p32(15) + Bytes(2, '\0'));
    const Bytes a(12, 'A'), b(12, 'B');
    const Bytes t = addplugout::multi_tail(plain, {{1, 7}, {3, 9}}, {{1, a}, {3, b}});
    // The tables reach up to the highest slot, whether or not the slots below are taken: three
    // slots at 4 bytes for a place and 16 for an id add 60 to 326.
    ASSERT_EQ(t.size(), 386u);
    // The count 3, then one u32 per slot; the untaken slot 2 holds ff ff ff ff.
    EXPECT_EQ(t.substr(11, 14), Bytes("\x03\x00\x07\x00\x00\x00\xff\xff\xff\xff\x09\x00\x00\x00", 14));
    // The first table's 12 bytes push everything behind it from 13 to 25.
    EXPECT_EQ(t.substr(25, 58), plain.substr(13, 58));
    // An id entry is four zero bytes and the 12-byte id; here the untaken slot is 16 zero bytes,
    // not ff as in the table of places.
    EXPECT_EQ(t.substr(83, 50), Bytes("\x03\x00", 2) + Bytes(4, '\0') + a + Bytes(16, '\0') + Bytes(4, '\0') + b);
    EXPECT_EQ(t.substr(133), plain.substr(73));
    const std::string why = "the insert's run is not the plain form (326 bytes, u32 15 and a count 0 at 7 and at 67)";
    // The filled run fails on its length, 386; the next case has the right length but a second
    // count that is not 0.
    EXPECT_EQ(refusal([&] { addplugout::multi_tail(t, {{1, 7}}, {}); }), why);
    Bytes counted = plain;
    counted[71] = 1;
    EXPECT_EQ(refusal([&] { addplugout::multi_tail(counted, {{1, 7}}, {}); }), why);
}

TEST(AddplugoutWriter, WritesThePathsTheTablesAndTheInputs) {
    const std::size_t n = paths_of(session());
    // Bus A is named twice on purpose, and slots 3 and 4 are left out.
    const auto [out, log] = addplugout::add_outputs(session(), "Keys", {{1, "Bus A"}, {2, "Bus B"}, {5, "Bus A"}});
    // One line for the path lists, one for the insert and one for each output pair, in the order
    // given.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0], common::cfmt("0x1022: %zu -> %zu paths in each list: 'Aux 1' (outputs 3-4), 'Aux 2' (outputs 5-6), 'Aux 5' "
                                   "(outputs 11-12), the instrument's outputs, at places %zu to %zu",
                                   n, n + 3, n, n + 2));
    // The highest slot is 5, so the run grows by 5 * 20 = 100 bytes although only three slots are
    // taken.
    EXPECT_EQ(log[1], "insert a of 'Keys': its run after the 0x260e 326 -> 426 bytes, slots [1, 2, 5]");
    EXPECT_EQ(log[2], "aux 'Bus A' (stereo): input b'' -> 'Aux 1', the instrument's outputs 3-4");
    EXPECT_EQ(log[3], "aux 'Bus B' (stereo): input b'' -> 'Aux 2', the instrument's outputs 5-6");
    // Bus A, fed already, is taken over and its old input named.
    EXPECT_EQ(log[4], "aux 'Bus A' (stereo): input b'Aux 1' -> 'Aux 5', the instrument's outputs 11-12");

    const addplugout::Readback rb = addplugout::read_back(out);
    const ptxtree::Tree tree(ptxtree::unscramble(out));
    const Bytes tid = addplugout::list_id(tree, "Keys");
    ASSERT_EQ(rb.paths.size(), 3u);
    const char* names[] = {"Aux 1", "Aux 2", "Aux 5"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rb.paths[i].name, names[i]);
        EXPECT_EQ(rb.paths[i].owner, tid);
        // A new id begins with NEW_ID and ends in a u32 that rises by one from path to path.
        EXPECT_EQ(rb.paths[i].id.substr(0, 4), templatelib::NEW_ID);
        if (i) {
            EXPECT_EQ(u32(rb.paths[i].id, 8), u32(rb.paths[0].id, 8) + i);
        }
    }
    ASSERT_EQ(rb.tables.size(), 1u);
    const auto& [track, places, ids] = rb.tables[0];
    EXPECT_EQ(track, "Keys");
    // New paths go to the end of the lists, so with places counted from 0 the first one's place is
    // the old length n.
    EXPECT_EQ(places, (std::map<int, std::uint32_t>{{1, n}, {2, n + 1}, {5, n + 2}}));
    EXPECT_EQ(ids, (std::map<int, Bytes>{{1, rb.paths[0].id}, {2, rb.paths[1].id}, {5, rb.paths[2].id}}));
    std::map<Bytes, addplugout::InputBack> in;
    for (const auto& i : rb.inputs) in[i.aux] = i;
    // The later pair wins: slot 1 keeps its path and its table entries, but no aux is fed by it
    // any more.
    EXPECT_EQ(in["Bus A"].name, "Aux 5");
    EXPECT_EQ(in["Bus A"].id, rb.paths[2].id);
    EXPECT_EQ(in["Bus A"].feed, 6u);
    EXPECT_EQ(in["Bus B"].name, "Aux 2");
    // An aux that was not asked for keeps its empty input.
    EXPECT_EQ(in["FX"].name, "");

    // The rules check holds on what was written.
    sorvant_testing::TempDir dir;
    common::write_file(dir / "out.zud", out);
    std::ostringstream seen;
    // The check reports on std::cout; its text is caught here so that a failure can show it.
    auto* old = std::cout.rdbuf(seen.rdbuf());
    const bool ok = addplugout::check(dir / "out.zud");
    std::cout.rdbuf(old);
    EXPECT_TRUE(ok) << seen.str();
    EXPECT_NE(seen.str().find("track 'Keys': its 426-byte run rebuilt from its plain form and the paths: True"), std::string::npos);

    // Once written, the insert is no longer the plain form.
    EXPECT_EQ(refusal([&] { addplugout::add_outputs(out, "Keys", {{3, "Bus B"}}); }),
              "the insert's run is not the plain form (326 bytes, u32 15 and a count 0 at 7 and at 67)");
}

TEST(AddplugoutWriter, FindsTheInstrumentsOwnInsert) {
    const Bytes raw = session_with({"EQ3", "COMP"});
    // The shown name picks the compressor in slot b; without it the first insert, EQ3 in slot a,
    // would be taken.
    const auto [out, log] = addplugout::add_outputs(raw, "Keys", {{1, "Bus A"}}, std::string("Dyn3 Compressor/Limiter"));
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[1], "insert b of 'Keys': its run after the 0x260e 326 -> 346 bytes, slots [1]");
}

TEST(AddplugoutWriter, RefusesWhatItWasNotTaught) {
    // The session's highest path number moved to the last one there is.
    Bytes top = ptxtree::unscramble(session());
    {
        const ptxtree::Tree tree(top);
        std::uint32_t hi = 0;
        Bytes hid;
        // With >= even a lone path numbered 0 gives hid a value, which the search below needs.
        for (const auto& p : tracktable::read_paths(tree))
            if (u32(p.id, 8) >= hi) hi = u32(p.id, 8), hid = p.id;
        const Bytes to = hid.substr(0, 8) + p32(0xffffffffLL);
        // Replaces the id wherever it occurs, so that references to the path still match it. Both
        // ids are 12 bytes long, so no size or offset in the session changes.
        for (std::size_t at = top.find(hid); at != Bytes::npos; at = top.find(hid, at + 1)) top.replace(at, 12, to);
    }
    const Bytes full = ptxtree::scramble(top);
    struct Case {
        // Only labels a failure; why is compared with the whole refusal text.
        const char* what;
        Bytes raw;
        Bytes track;
        Outs outs;
        std::string why;
    } cases[] = {
        {"no pair", session(), "Keys", {}, "an output pair out of range: []"},
        {"slot 33", session(), "Keys", {{2, "Bus A"}, {33, "Bus B"}}, "an output pair out of range: [2, 33]"},
        {"slot 0", session(), "Keys", {{0, "Bus A"}}, "an output pair out of range: [0]"},
        {"no such track", session(), "Nope", {{1, "Bus A"}}, "0 tracks are named b'Nope'"},
        {"a mono aux", session(), "Keys", {{1, "FX"}}, "b'FX' is not a stereo aux track"},
        {"an audio track", session_with({}), "Keys", {{1, "Keys"}}, "the track holds no insert"},
        {"past the numbers", full, "Keys", {{1, "Bus A"}},
         "a new path number is past 4294967295: the session's highest is 4294967295"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal([&] { addplugout::add_outputs(c.raw, c.track, c.outs); }), c.why) << c.what;
    // Slot 32 is the last there is.
    const auto [out, log] = addplugout::add_outputs(session(), "Keys", {{32, "Bus A"}});
    // 32 * 20 = 640 more bytes: one high slot costs as much as a full table.
    EXPECT_EQ(log[1], "insert a of 'Keys': its run after the 0x260e 326 -> 966 bytes, slots [32]");
}

TEST(AddplugoutCommand, WritesRefusesAndChecks) {
    sorvant_testing::TempDir dir;
    const std::string in = dir / "in.zud", out = dir / "out.zud";
    common::write_file(in, session());
    auto run = [](const std::vector<std::string>& a, std::string& text) {
        std::ostringstream seen;
        // Puts std::cout back even when main throws, as it does in the last check below; text then
        // keeps its former value.
        struct Restore {
            std::streambuf* old;
            ~Restore() { std::cout.rdbuf(old); }
        } restore{std::cout.rdbuf(seen.rdbuf())};
        const int rc = addplugout::main(a);
        text = seen.str();
        return rc;
    };
    std::string text;
    // Wrong usage gives 2, a refusal 1 and success 0.
    for (const auto& a : std::vector<std::vector<std::string>>{{"addplugout"}, {"addplugout", in, out}, {"addplugout", "--check", in, out}})
        EXPECT_EQ(run(a, text), 2) << a.size();
    EXPECT_EQ(run({"addplugout", in, out, "Keys", "1=Bus=A"}, text), 1);
    EXPECT_EQ(text.substr(0, 9), "REFUSED: ");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_FALSE(std::filesystem::exists(out));
    // Writing over the input is refused, and the input stays as it was.
    EXPECT_EQ(run({"addplugout", in, in, "Keys", "1=Bus A"}, text), 1);
    EXPECT_EQ(common::read_file(in), session());
    // The slot 01 is read as 1, as the comparison with the writer's own result shows.
    EXPECT_EQ(run({"addplugout", in, out, "Keys", "01=Bus A", "2=Bus B", "5=Bus A"}, text), 0);
    EXPECT_EQ(text.substr(0, 7), "0x1022:");
    EXPECT_EQ(common::read_file(out), addplugout::add_outputs(session(), "Keys", {{1, "Bus A"}, {2, "Bus B"}, {5, "Bus A"}}).first);
    EXPECT_EQ(run({"addplugout", "--check", out}, text), 0);
    EXPECT_EQ(refusal([&] { run({"addplugout", "--check", in}, text); }), in + " holds no plug-in output path");
}

TEST(AddtrimMmTemplate, DecodesToTheTwoBlocks) {
    const Bytes slot = templatelib::unpack(addtrim_mm_template::SLOT), type = templatelib::unpack(addtrim_mm_template::TYPE);
    // The size field in the head is 0x27b = 635, which is 642 less the seven bytes up to its end;
    // likewise 0x3f = 63 for the 70 bytes of the type.
    ASSERT_EQ(slot.size(), 642u);
    EXPECT_EQ(slot.substr(0, 9), Bytes("\x5a\x03\x00\x7b\x02\x00\x00\x18\x26", 9));
    ASSERT_EQ(type.size(), 70u);
    EXPECT_EQ(type.substr(0, 9), Bytes("\x5a\x09\x00\x3f\x00\x00\x00\x17\x10", 9));
    EXPECT_EQ(common::sha256_hex(slot), addtrim_mm_template::SLOT_SHA256);
    EXPECT_EQ(common::sha256_hex(type), addtrim_mm_template::TYPE_SHA256);
    // Both parse whole as blocks; the member holds two Trim channels at 0 dB.
    EXPECT_EQ(templatelib::emit(*templatelib::parse_bytes(slot, 0x2618)), slot);
    EXPECT_EQ(templatelib::emit(*templatelib::parse_bytes(type, 0x1017)), type);
    const std::size_t at = slot.find(Bytes("\x02\x00\x00\x00\x48\x00\x00\x00", 8));
    ASSERT_NE(at, Bytes::npos);
    // The two channels lie 76 bytes apart, a u32 length of 0x48 = 72 and the data, so 64 and 140
    // are the same place in each.
    EXPECT_EQ(slot.substr(at + 64, 4), Bytes("\x41\x30\x4c\x10", 4));
    EXPECT_EQ(slot.substr(at + 140, 4), Bytes("\x41\x30\x4c\x10", 4));
}

}  // namespace
