// The reading stages and the readers they bring: plug-in inserts and types, Avid Trim,
// parameter-name tables and the plug-in cache, inserts per track, send sides and strip widths.
#include "harlune/stages/stage_mixer.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "harlune/session/aaxchunks.hpp"
#include "harlune/session/inserts.hpp"
#include "harlune/plugins/pluginrows.hpp"
#include "harlune/testing/testsessions_stages.hpp"

namespace {

using common::Bytes;
using testsessions::blk;
using testsessions::counted;
using testsessions::le32b;
using zud::Conversion;
using zud::InsertRecord;

// Most significant byte first, the order these tests use for the Trim words and the AAX record
// sizes. The data length of an insert goes through le32b instead.
Bytes be32b(std::uint32_t v) {
    return Bytes{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// One Trim channel record: the tag, then the gain word at +48 and the polarity word at +52.
Bytes trim_record(std::int32_t gain, bool inverted) {
    // The 8-byte tag and 40 zeros put the gain at +48, and the whole record is 56 bytes, so of two
    // joined records the second starts at +56. The cast keeps the bits of a negative gain; a
    // polarity word of 0x7fffffff is the inverted state.
    Bytes r = "DigiTrim" + Bytes(40, '\0') + be32b(static_cast<std::uint32_t>(gain)) + be32b(inverted ? 0x7fffffffu : 0);
    return r;
}

// An insert block (0x1038): channel count at +9, the signature at +25 and the name at +33,
// then the state; the byte after the block is the active byte.
Bytes insert_block(const std::string& sig, const std::string& name, std::uint8_t channels, const Bytes& state, bool active = true) {
    // The block head takes nine bytes, so body byte 0 lands at +9, the 16 bytes of body end at +25
    // and an eight-byte signature puts the name at +33. A signature shorter than eight bytes would
    // pull the name forward and break these offsets.
    Bytes body(16, '\0');
    body[0] = static_cast<char>(channels);
    body.replace(4, 4, le32b(0x10000));  // a data length past the block: the data runs to its end
    body += sig.substr(0, 8) + name + Bytes(1, '\0') + state;
    // The active byte is appended after the block, so the block's own length does not cover it; an
    // enclosing strip has to include it.
    return blk(0x1038, body, 1) + Bytes(1, active ? '\x01' : '\0');
}

// ---- readers -------------------------------------------------------------------------------------

TEST(TrimReaders, GainTable) {
    struct Case {
        std::int32_t word;
        double db;
        bool below;
    };
    // The word 0 is -10.45 dB, not unity, which sits at 1093684240. The word -161638556 marks -12
    // dB and is still in range, while -200000000 under it gives a lower figure and sets the below
    // flag.
    const Case cases[] = {{-200000000, -12.3680, true}, {0, -10.4500, false}, {-161638556, -12, false}, {2147483647, 6, false},
                          {1093684240, 0, false},       {2147483646, 6, false}, {463923640, -6, false}};
    for (const Case& c : cases) {
        // The flag starts as the opposite of the expected value, so a reader that left it
        // untouched would fail the check.
        bool below = !c.below;
        EXPECT_NEAR(zud::trim_gain_db(c.word, below), c.db, 5e-4) << c.word;
        EXPECT_EQ(below, c.below) << c.word;
    }
    bool below = false;
    // The two highest words read as 6 dB; the next one down must already fall strictly short of
    // it.
    EXPECT_LT(zud::trim_gain_db(2147483645, below), 6.0);
}

// Gains come back as raw words in record order, polarities as 0 or 1. The same two vectors are
// passed to later scans and must then hold just the new results, so the finders have to clear what
// they are given.
TEST(TrimReaders, RecordsInARange) {
    const Bytes two = trim_record(100, false) + trim_record(200, true);
    std::vector<std::int32_t> gains, flips;
    zud::find_trim_gains(two, 0, two.size(), gains);
    zud::find_trim_polarities(two, 0, two.size(), flips);
    EXPECT_EQ(gains, (std::vector<std::int32_t>{100, 200}));
    EXPECT_EQ(flips, (std::vector<std::int32_t>{0, 1}));
    EXPECT_FALSE(zud::trim_state_at(two, 0, two.size()));
    // Offset 56 is the start of the second record, whose polarity is on; the same call from 0
    // meets the first record, which is not inverted.
    EXPECT_TRUE(zud::trim_state_at(two, 56, two.size()));
    // Cut short: a record 52 bytes from the end gives a gain but no polarity.
    const Bytes cut = trim_record(5, true).substr(0, 52);
    // The gain word fills bytes 48 to 51 and so just fits in 52 bytes, while the polarity word
    // would need 56.
    zud::find_trim_gains(cut, 0, cut.size(), gains);
    zud::find_trim_polarities(cut, 0, cut.size(), flips);
    EXPECT_EQ(gains, std::vector<std::int32_t>{5});
    EXPECT_TRUE(flips.empty());
    // Two tags 40 bytes apart: the gain scan steps over the second.
    const Bytes close = "DigiTrim" + Bytes(32, '\0') + trim_record(7, false);
    // The first tag is at 0 and the second at 40, inside the first record's 56 bytes. The second
    // record's gain of 7 must not add an entry of its own.
    zud::find_trim_gains(close, 0, close.size(), gains);
    EXPECT_EQ(gains.size(), 1u);
}

TEST(Inserts, StateKindsStripsFlagsAndTypes) {
    using testsessions::mixer::Strip;
    Strip st;
    st.head.name = "Vox";
    // The length word counts the four bytes "abcd". The tag, that word, those bytes and one zero
    // make the 13 bytes expected as doc_length, and FFBS begins two bytes further on, at 15.
    const Bytes vc2 = "VC2!" + le32b(4) + Bytes("abcd", 4) + Bytes(3, '\0') + "FFBS";
    // Both inserts and their trailing active bytes lie inside one strip block, so the reader can
    // give them the strip's bounds. The second insert is written with active off.
    const Bytes strip_with_inserts =
        blk(0x261b, Bytes(20, '\0') + insert_block("DigiTrim", "Trim", 1, trim_record(1093684240, true)) +
                        insert_block("FabFPQ3 ", "Pro-Q 3", 2, vc2, false),
            8);
    // The type record stores the signature as two four-byte halves, each turned round: "FbaF" and
    // " 3QP" stand for "FabF" and "PQ3 ".
    const Bytes type = blk(0x1017, Bytes(1, '\0') + counted("Pro-Q 3") + Bytes("FbaF 3QP", 8) + Bytes(4, '\0'), 1);
    const Bytes data = testsessions::decoded_session({strip_with_inserts, type});
    std::vector<InsertRecord> inserts;
    zud::find_inserts(data, inserts);
    ASSERT_EQ(inserts.size(), 2u);
    EXPECT_EQ(inserts[0].sig, "DigiTrim");
    EXPECT_EQ(inserts[0].name, "Trim");
    EXPECT_EQ(inserts[0].channels, 1);
    // A strip end past the insert's start shows that the enclosing strip was found.
    EXPECT_GT(inserts[0].strip_end, inserts[0].block_start);
    EXPECT_EQ(inserts[1].sig, "FabFPQ3 ");
    EXPECT_EQ(inserts[1].kind, 2);  // VC2! stands before FFBS
    EXPECT_EQ(inserts[1].doc_length, 13u);
    EXPECT_EQ(inserts[1].inactive, 1);
    EXPECT_EQ(inserts[0].inactive, 0);
    std::map<std::string, std::string> types;
    zud::find_plugin_types(data, types);
    // The key is the signature in reading order, the same form an insert carries in sig, so the
    // two can be joined by it.
    EXPECT_EQ(types["FabFPQ3 "], "Pro-Q 3");
}

// ---- inserts per track and Trim -------------------------------------------------------------------

struct TrimCase {
    // One Trim on a track named Vox: its channel polarities and states, then what the stage must
    // record for it.
    const char* what;
    std::vector<bool> flips;  // one record per channel
    bool bypassed;
    bool matched;
    // In these cases 2 is the second channel alone, and 3 is a lone inverted channel or the first
    // and second both inverted.
    int mode;  // the polarity mode recorded, 0 none
    // The first three are the expected counts under Vox for the first channel, the second channel
    // and a mono Trim. The last two are the totals of bypassed Trims with polarity on and of
    // active Trims.
    std::uint32_t first, second, mono, off, active;
    // An unlinked multi-mono instance noted as losing a channel's settings; the gain word of the
    // channels past the first.
    bool noted = false;
    std::int32_t other_gain = 0;
};

TEST(InsertsStage, TrimPolarityAndGain) {
    // Bypassing changes where a flip is counted, not whether its mode is known: the bypassed mono
    // case keeps mode 3 but moves its count from mono to off. An unmatched track gives no mode and
    // no counts, even with polarity on.
    const TrimCase cases[] = {
        {"stereo, second channel inverted", {false, true}, false, true, 2, 0, 1, 0, 0, 1},
        {"stereo, both", {true, true}, false, true, 3, 1, 1, 0, 0, 1},
        {"mono inverted", {true}, false, true, 3, 0, 0, 1, 0, 1},
        {"mono, switch off", {false}, false, true, 0, 0, 0, 0, 0, 1},
        {"bypassed with polarity on", {true}, true, true, 3, 0, 0, 0, 1, 0},
        {"on no matched track", {true}, false, false, 0, 0, 0, 0, 0, 0},
        {"stereo, both, the second channel at another gain", {true, true}, false, true, 3, 1, 1, 0, 0, 1, true, 463923640},
        {"three channels, the third not inverted as the first is", {true, true, false}, false, true, 3, 1, 1, 0, 0, 1, true},
        {"three channels, all inverted", {true, true, true}, false, true, 3, 1, 1, 0, 0, 1},
    };
    for (const TrimCase& c : cases) {
        Bytes state;
        // The first channel has the word 0 in each case, which is -10.45 dB; the others take
        // other_gain, so a case can make the channels differ.
        for (std::size_t k = 0; k < c.flips.size(); ++k) state += trim_record(k == 0 ? 0 : c.other_gain, c.flips[k]);
        const Bytes data = Bytes(100, '\0') + state;
        Conversion s;
        s.session_bytes = data;
        zud::TrackMix m;
        m.name = "Vox";
        m.matched = c.matched;
        // 50 lies strictly between the strip's start at 0 and its end, which is what ties the
        // insert to this track.
        m.fader_pos = 50;
        s.track_mixes.push_back(m);
        // The stage's results are keyed by the address of this record, so the inserts vector must
        // not grow between the stage and the checks.
        InsertRecord& i = s.inserts.emplace_back();
        i.sig = "DigiTrim";
        i.name = "Trim";
        i.block_start = 100;
        i.data_end = data.size();
        i.strip_start = 0;
        i.strip_end = data.size();
        i.bypassed = c.bypassed;
        i.channels = static_cast<std::int32_t>(c.flips.size());
        zud::inserts_stage(s);
        // An absent entry counts as mode 0, so find is used here rather than an index that would
        // create one.
        const auto mode = s.trim_polarities.find(&s.inserts[0]);
        EXPECT_EQ(mode == s.trim_polarities.end() ? 0 : mode->second, c.mode) << c.what;
        EXPECT_EQ(s.trim_invert_first["Vox"], c.first) << c.what;
        EXPECT_EQ(s.trim_invert_second["Vox"], c.second) << c.what;
        EXPECT_EQ(s.trim_invert_mono["Vox"], c.mono) << c.what;
        EXPECT_EQ(s.trims_flip_while_off, c.off) << c.what;
        EXPECT_EQ(s.trims_active, c.active) << c.what;
        EXPECT_EQ(s.trim_gains.count(&s.inserts[0]), c.matched ? 1u : 0u) << c.what;
        if (c.matched) {
            // The gain kept for a Trim is the first channel's: the case with a second channel at
            // 463923640, which is -6 dB, still expects -10.45.
            EXPECT_NEAR(s.trim_gains[&s.inserts[0]], -10.45, 1e-3) << c.what;
        }
        EXPECT_EQ((*s.inserts_by_track)["Vox"].size(), c.matched ? 1u : 0u) << c.what;
        // The stand-in carries one gain and each side's polarity: only a Trim it cannot carry whole is noted.
        const std::string note = "Trim on Vox (" + std::to_string(c.flips.size()) + " channels)";
        // A note is due when the channels past the first cannot be described by one gain and two
        // polarities, as with a differing gain or a third channel unlike the first. Three channels
        // inverted alike need none.
        EXPECT_EQ(s.multimono_notes, c.noted ? std::vector<std::string>{note} : std::vector<std::string>{}) << c.what;
    }
}

// Strip bounds exclude their start: a fader at 100 is not inside a strip that starts at 100. The
// insert then belongs to no track, yet its two channels still earn a note, with "(unmatched
// strip)" in place of the name.
TEST(InsertsStage, MultiMonoOnNoTrackAndTheTouchingRule) {
    Conversion s;
    zud::TrackMix m;
    m.name = "Bass";
    m.matched = true;
    m.fader_pos = 100;  // equal to the strip start: not inside
    s.track_mixes.push_back(m);
    InsertRecord& i = s.inserts.emplace_back();
    i.sig = "AbcdWxyz";
    i.name = "Wide";
    i.channels = 2;
    i.strip_start = 100;
    i.strip_end = 200;
    zud::inserts_stage(s);
    EXPECT_EQ(s.multimono_notes, std::vector<std::string>{"Wide on (unmatched strip) (2 channels)"});
    EXPECT_TRUE(s.inserts_by_track->empty());
}

// ---- send sides and strip widths ----------------------------------------------------------------

TEST(StripTables, SendSides) {
    auto path = [](std::string name, std::vector<std::int32_t> channels) {
        zud::IoPath p;
        p.name = std::move(name);
        p.channels = std::move(channels);
        return p;
    };
    // Two names occur with one channel, Left and Right, and two with a pair. The one-channel paths
    // settle a name without digits; a pair of the same name does not.
    const std::vector<zud::IoPath> paths = {path("Bus A / L", {3, 4}), path("Bus A / 5", {5, 6}), path("Bus A / Left", {11}),
                                            path("Bus A / Right", {12})};
    struct Case {
        const char* what;
        std::vector<std::string> sends;
        // -1 is left and 1 is right.
        int side;  // 0: none
    };
    // Channel 12 is second in the pair {11, 12}, so "Bus A / 12" is right. Channel 5 comes first
    // in both {5, 6} and {5, 7}, so "Bus A / 5" is left. Sending to 11 and then 12 leaves right,
    // the later result.
    const Case cases[] = {
        {"digits name the channel", {"Bus A / 12"}, 1},
        {"a one-channel path of the name gives it", {"Bus A / Left"}, -1},
        {"letters without such a path", {"Bus A / L"}, 0},
        {"a two-channel path of the name does not give it; its digits do", {"Bus A / 5"}, -1},
        {"the last send of a track wins", {"Bus A / 11", "Bus A / 12"}, 1},
        {"no separator", {"Bus A"}, 0},
    };
    for (const Case& c : cases) {
        Conversion s;
        zud::StripRouting& r = s.send_slots.emplace_back();
        r.name = "Gtr";
        for (const auto& d : c.sends) r.sends.emplace_back().destination = d;
        std::vector<zud::IoPath> all = paths;
        all.push_back(path("Bus A / pair", {11, 12}));
        all.push_back(path("Bus A / other", {5, 7}));
        zud::find_send_sides(s, all);
        // Absence is tested with count, since indexing the map would insert a 0 and hide the
        // difference between no entry and an empty one.
        if (c.side == 0)
            EXPECT_FALSE(s.send_sides.count("Gtr")) << c.what;
        else
            EXPECT_EQ(s.send_sides["Gtr"], c.side) << c.what;
    }
}

// Volume and mute, then a pan knob, two, or a pan knob and the trim lane: mono and stereo
// strips. Three lanes on a strip wider than stereo are volume, mute and trim.
TEST(StripTables, StripsOfAnUnrecognisedWidth) {
    Conversion s;
    // Two to five lanes are recognised, apart from three on a strip marked wide; one and six are
    // not.
    const struct {
        const char* name;
        int count;
        bool wide;
    } strips[] = {{"Mono", 2, false},   {"Three", 3, false}, {"One", 1, false}, {"Stereo", 4, false},
                  {"Sent", 3, false},   {"Wide", 3, true},   {"Six", 6, false}, {"Panned", 5, false}};
    for (const auto& c : strips) {
        zud::TrackMix& m = s.track_mixes.emplace_back();
        m.name = c.name;
        m.matched = true;
        m.lane_count = c.count;
        m.three_lanes_wide = c.wide;
    }
    // Sent has three lanes and also a send side, and must stay out of the notes.
    s.send_sides["Sent"] = 1;
    zud::find_odd_widths(s);
    // The notes keep the order of the mixes and use the singular for one slot; the set beside them
    // holds the same three names.
    EXPECT_EQ(s.odd_width_notes, (std::vector<std::string>{"One (1 control slot)", "Wide (3 control slots)", "Six (6 control slots)"}));
    EXPECT_EQ(s.odd_width_tracks, (std::set<std::string>{"One", "Wide", "Six"}));
}

// ---- plug-in knowledge ----------------------------------------------------------------------------

TEST(PluginKnowledge, ParameterNameTables) {
    testsessions::TempDir dir;
    // Two rows survive: index 000123 becomes 123, and 5 is read as Freq with its extra field
    // ignored. Seven digits, letters, an empty index and a row with too few fields are all
    // dropped.
    const std::string a = dir.write("a.tsv",
                                    "plugin\tfile\tindex\tname\n"
                                    "Pro-Q 3\tvst3\t000123\tGain\r\n"
                                    "Pro-Q 3\tvst3\t0001234\tToo long\n"
                                    "Pro-Q 3\tvst3\t12a\tLetters\n"
                                    "Pro-Q 3\tvst3\t\tEmpty\n"
                                    "short\trow\t1\n"
                                    "Pro-Q 3\tvst3\t5\tFreq\textra\n");
    // Row 123 is already known from the first file, so this one shows which wins. A row whose
    // first field is "plugin" is a header wherever it stands.
    const std::string b = dir.write("b.tsv", "Pro-Q 3\tvst3\t123\tGain 2\nplugin\tx\t1\theader in the middle\nComp\tvst3\t1\tRatio\n");
    Conversion s;
    zud::Options o;
    o.params = {a, b, dir.file("missing.tsv")};
    o.program_path = dir.file("harlune");
    testing::internal::CaptureStdout();
    zud::plugin_knowledge_stage(s, o);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("  plug-in parameter names: 1 plug-in build(s) from " + a + "\n"), std::string::npos) << out;
    // This file names two builds, but Pro-Q 3 as vst3 came with the first file, which leaves Comp
    // as the one new build.
    EXPECT_NE(out.find("  plug-in parameter names: 1 plug-in build(s) from " + b + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  --params " + dir.file("missing.tsv") + ": nothing read\n"), std::string::npos) << out;
    const auto& t = s.plugins;
    // Files are read in the order of o.params and a later name replaces an earlier one, so 123 is
    // "Gain 2" and no longer "Gain".
    EXPECT_EQ(t.param_names.at("Pro-Q 3").at(123), "Gain 2");
    EXPECT_EQ(t.param_names.at("Pro-Q 3").at(5), "Freq");
    EXPECT_EQ(t.param_names.at("Pro-Q 3").size(), 2u);
    EXPECT_FALSE(t.param_names.count("plugin"));
    EXPECT_EQ(t.param_names_by_file.at("Pro-Q 3").at("vst3").at(123), "Gain 2");
}

TEST(PluginKnowledge, CacheMessagesAndDump) {
    testsessions::TempDir dir;
    Conversion s;
    zud::Options o;
    o.program_path = dir.file("harlune");
    o.session = dir.file("S.zud");
    // Nothing is written under this name, so the read fails; the dump asked for below must still
    // appear, with no entries.
    o.vstini = dir.file("none.ini");
    o.dump_cache = true;
    testing::internal::CaptureStdout();
    zud::plugin_knowledge_stage(s, o);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("  could not read plug-in cache: " + o.vstini + "\n\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  --- plug-in cache dump ---\n  --- 0 entries ---\n\n"), std::string::npos) << out;

    // The second line has neither an id nor a name after its comma and is not counted, which
    // leaves one entry.
    o.vstini = dir.write("reaper-vstplugins64.ini",
                         "[vstcache]\nFabFilter Pro-Q 3.vst3=00A1,1234{ABCD},Pro-Q 3 (FabFilter)\nempty.dll=00,\n");
    // The resolver needs a plug-in in use: this insert and its type entry share the signature, and
    // the type's name is the one to look for in the cache.
    InsertRecord& i = s.inserts.emplace_back();
    i.sig = "FabFPQ3 ";
    i.name = "Pro-Q 3";
    s.plugin_types["FabFPQ3 "] = "Pro-Q 3";
    o.dump_cache = false;
    // The first capture has been fetched by now; googletest allows one stdout capture at a time.
    testing::internal::CaptureStdout();
    zud::plugin_knowledge_stage(s, o);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("  plug-in cache: 1 entries from " + o.vstini + "\n"), std::string::npos) << out;
    // "{ABCD}" is no class id: the VST3 build is known by its compatible id, as a marker only.
    EXPECT_NE(out.find("[the name Pro Tools stores, VST3 class id unknown - marker only]\n\n"), std::string::npos) << out;
    const zud::PluginRow* row = zud::find_plugin_row(s.plugins, "FabFPQ3 ");
    ASSERT_TRUE(row);
    // The number 1234 is kept from the cache, while the id in braces is computed from that number
    // and the name without its vendor suffix. The target keeps the cache's full name.
    EXPECT_EQ(row->ident, "1234{" + zud::vst3_compat_id(zud::four_cc(1234), "Pro-Q 3") + "}");
    EXPECT_EQ(row->target, "VST3: Pro-Q 3 (FabFilter)");
}

// ---- lanes dump -----------------------------------------------------------------------------------

TEST(MixerScans, LanesDump) {
    std::vector<zud::TrackMix> mixes(3);
    mixes[0].name = "Silent";
    mixes[1].name = "Vox";
    // -3.25 is exact in binary, so printing one decimal meets a tie and gives -3.2, the even
    // digit.
    mixes[1].fader_db = -3.25;
    mixes[1].volume_lane.initial = -30;
    mixes[1].volume_lane.points = {{48000, -60}, {96000, 0}};
    mixes[2].name = "Mute only";
    // One mute point is enough to give the mix its summary line, but point lines are printed for
    // the volume lane alone. Silent, with no points, gives nothing.
    mixes[2].mute_lane.points = {{0, 1}};
    EXPECT_EQ(zud::lanes_dump(mixes),
              "LANES Vox | fader -3.2 dB | vol 2 pt init -30 | mute 0 pt | pan 0 pt\n"
              "LANES   vol          48000      -60\n"
              "LANES   vol          96000        0\n"
              "LANES Mute only | fader 0.0 dB | vol 0 pt init 0 | mute 1 pt | pan 0 pt\n");
}

// ---- plug-in state chunks -----------------------------------------------------------------------

// An AAX container at s (17 bytes of head, the identity at s+25): sub-records of the given
// tags and payloads, each repeating the identity.
Bytes aax_container(const std::vector<std::pair<std::string, Bytes>>& subs, std::size_t tail = 0) {
    Bytes head(17, '\0');
    Bytes body;
    for (const auto& [tag, payload] : subs) {
        // The size counts the 56 bytes ahead of the payload as well. The identity sits at +8 of
        // the record, which after the 17-byte head is s+25, and the four-byte tag sits at +20.
        Bytes r = be32b(static_cast<std::uint32_t>(56 + payload.size())) + Bytes(4, '\0') + "DigiTrim" + Bytes(4, '\0') + tag +
                  Bytes(32, '\0') + payload;
        body += r;
    }
    return head + body + Bytes(tail, '\0');
}

TEST(AaxChunks, SplitsElckAndValueLists) {
    const Bytes binary = Bytes(1, '\x01') + Bytes(40, '\x02');
    const Bytes text = "a padded name" + Bytes(30, '\0');
    // Eight bytes are left over after the last record and the split still counts as clean; the
    // container further down leaves nine and is refused.
    Bytes d = aax_container({{"elck", Bytes(8, '\0')}, {"abcd", text}, {"efgh", binary}}, 8);
    std::vector<zud::AaxSubRecord> subs;
    EXPECT_TRUE(zud::split_aax_chunk(d, 0, d.size(), subs));
    ASSERT_EQ(subs.size(), 3u);
    EXPECT_EQ(subs[2].tag, "efgh");
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    std::int32_t count = 0;
    EXPECT_TRUE(zud::find_elck_chunk(d, 0, d.size(), offset, length, &count));
    EXPECT_EQ(offset, subs[2].offset);  // the text padded with zeros is passed over
    EXPECT_EQ(count, 1);
    // Nine bytes left after the last record: no clean split.
    const Bytes long_tail = aax_container({{"elck", Bytes(8, '\0')}}, 9);
    EXPECT_FALSE(zud::split_aax_chunk(long_tail, 0, long_tail.size(), subs));

    std::vector<float> values;
    // Each item is 12 bytes: the two-letter type, six zeros and a big-endian word read as signed,
    // so the first gives -5.
    const Bytes list = "l_" + Bytes(6, '\0') + be32b(static_cast<std::uint32_t>(-5)) + "l_" + Bytes(6, '\0') + be32b(7);
    EXPECT_TRUE(zud::read_value_list(list, 0, list.size(), 8, values));
    EXPECT_EQ(values, (std::vector<float>{-5, 7}));
    const Bytes huge = "d_" + Bytes(6, '\0') + Bytes("\x46\x29\x3e\x59\x39\xa0\x8c\xea", 8) + Bytes(4, '\0');  // 1e30
    EXPECT_FALSE(zud::read_value_list(huge, 0, huge.size(), 8, values));
    // A refused list must also empty the vector, which still held -5 and 7 from the call before.
    EXPECT_TRUE(values.empty());

    const Bytes xml = "<PluginName>Trim</PluginName><PluginSubComp>ABCD</PluginSubComp>";
    EXPECT_EQ(zud::xml_tag_text(xml, 0, xml.size(), "PluginSubComp"), "ABCD");
    // The range ends at 20, inside the closing tag that runs from 16 to 29, so the element is
    // incomplete and gives an empty text.
    EXPECT_EQ(zud::xml_tag_text(xml, 0, 20, "PluginName"), "");
}

TEST(AaxChunks, LocatingAnUntaggedState) {
    // 300 printable bytes from block +33: taken as AAX chunk data from block +73.
    Bytes block = Bytes(33, '\0') + Bytes(300, 'a');
    zud::InsertRecord r;
    // The data offset 73 is 40 bytes past the name's place at +33, which leaves 260 of the 300
    // printable bytes.
    zud::locate_state_chunk(block, 0, block.size(), r);
    EXPECT_EQ(r.kind, 13);
    EXPECT_EQ(r.doc_offset, 73u);
    EXPECT_STREQ(r.doc_source, "AAX chunk data");
    // A zero byte at +50 fails that phase: the text body from +33, still kind 13.
    block[50] = '\0';
    // A fresh record keeps the first call's results from passing for the second's.
    zud::InsertRecord t;
    zud::locate_state_chunk(block, 0, block.size(), t);
    EXPECT_EQ(t.kind, 13);
    EXPECT_EQ(t.doc_offset, 33u);
    EXPECT_STREQ(t.doc_source, "text (no tag)");
}

}  // namespace
