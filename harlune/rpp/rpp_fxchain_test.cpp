// The effect chain writer: what each insert becomes and the outcome it records, the blocks
// of plug-ins with their states and envelopes, stand-ins, placeholders, bypass modes, effect
// ids and the --dump-corpus files.
#include "harlune/rpp/rpp_fxchain.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/bytes.hpp"
#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/placeholder.hpp"
#include "common/text.hpp"
#include "harlune/plugins/plugin_state.hpp"
#include "harlune/stages/conversion.hpp"
#include "harlune/testing/testsessions.hpp"

using namespace zud;

namespace {

const std::string CLASS = "0123456789ABCDEF0123456789ABCDEF";

struct Fresh {
    Conversion s;
    Options& o = s.options;
    std::string session;
    std::vector<InsertRecord> inserts;
    Fresh() {
        inserts.reserve(32);
    }
    // An insert whose state (kind, bytes) lies in the session.
    InsertRecord& add(const std::string& sig, int kind = 0, const std::string& state_bytes = {}) {
        InsertRecord& i = inserts.emplace_back();
        i.sig = sig;
        i.kind = kind;
        i.block_start = session.size();
        session += std::string(40, '\x02');
        i.doc_offset = state_bytes.empty() ? 0 : session.size();
        i.doc_length = static_cast<std::uint32_t>(state_bytes.size());
        session += state_bytes;
        i.data_end = session.size();
        return i;
    }
    void on(const std::string& track, std::initializer_list<std::size_t> which) {
        s.session_bytes = session;
        if (!s.inserts_by_track) s.inserts_by_track.emplace();
        auto& list = (*s.inserts_by_track)[track];
        for (std::size_t k : which) list.push_back(&inserts[k]);
    }
    void learn(const std::string& prefix, const std::string& target, const std::string& ident, const std::string& product = "") {
        PluginRow r;
        r.prefix = prefix;
        r.target = target;
        r.ident = ident;
        r.product = product.empty() ? prefix : product;
        r.file = "plug.vst3";
        s.plugins.learned.push_back(r);
    }
};

std::string le(std::uint32_t v) {
    std::string b;
    common::put_le32(b, v);
    return b;
}

const std::string FFBS = "FFBS" + le(1) + le(2) + std::string(8, '\0');

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(FxChain, WhatEachInsertBecomes) {
    Fresh f;
    Conversion& s = f.s;
    f.learn("FabFPQ3 ", "VST3: Pro-Q 3 (FabFilter)", "1234{" + CLASS + "}", "Pro-Q 3");
    f.learn("MakrDflt", "VSTi: Kontakt (Native Instruments) (8 out)", "77<" + CLASS + ">");
    f.learn("MakrGone", "VST3: Comp (8 out)", "55{FFFF}");
    f.learn("MakrJsfx", "JS: Tool", "1");
    CacheEntry e;
    e.vst2_id = 77;
    e.class_id = CLASS;
    s.plugins.cache = {e};
    f.add("FabFPQ3 ", 1, FFBS);  // 0: settings
    f.add("MakrNone");           // 1: not recognized
    f.add("DigiXyzw");           // 2: AAX only
    f.add("MakrDflt");           // 3: no state: defaults
    f.add("MakrGone", 1, FFBS);  // 4: not installed
    f.add("DigiTrim");           // 5: Trim
    f.add("MakrJsfx");           // 6: no state, JS family
    f.s.trim_gains[&f.inserts[5]] = -3;
    s.plugins.marker_only_keys.insert("MakrDflt");  // its VST3 entry gave no class id
    f.on("Vox", {0, 1, 2, 3, 4, 5, 6});
    RppOut out;
    EXPECT_EQ(write_fx_chain(s, out, "Vox", "FXCHAIN", true), 7);
    const auto& o = f.s.plugin_outcomes;
    ASSERT_EQ(o.size(), 7u);
    struct Want {
        OutcomeCode code;
        const char* family;
        const char* maker;
        std::uint8_t missing;
        const char* text_start;
    };
    const Want want[] = {
        {OutcomeCode::settings, "vst3", "FabFilter", 0, ""},
        {OutcomeCode::not_recognized, "none", "", 0, "not recognized; this plug-in has not yet been matched"},
        {OutcomeCode::aax_only, "none", "Avid", 0, "AAX only; no VST or VST3 version exists"},
        {OutcomeCode::defaults, "vst2", "Native Instruments", 0, "Pro Tools stored no transferable settings"},
        {OutcomeCode::settings, "vst3", "", 1, ""},
        {OutcomeCode::settings, "reaper", "Avid", 0, "gain carried as REAPER's Volume Adjustment (JS)"},
        {OutcomeCode::defaults, "reaper", "", 1, "Pro Tools stored no transferable settings"},
    };
    for (std::size_t k = 0; k < 7; ++k) {
        EXPECT_EQ(o[k].code, want[k].code) << k;
        EXPECT_EQ(o[k].family, want[k].family) << k;
        EXPECT_EQ(o[k].maker, want[k].maker) << k;
        EXPECT_EQ(o[k].missing, want[k].missing) << k;
        EXPECT_TRUE(o[k].text.starts_with(want[k].text_start)) << k << ": " << o[k].text;
        EXPECT_EQ(o[k].slot, static_cast<int>(k) + 1);
    }
    const std::string& t = out.text();
    EXPECT_NE(t.find("      BYPASS 0 0 0\n      <VST \"VST3: Pro-Q 3 (FabFilter)\" \"plug.vst3\" 0 \"\" 1234{" + CLASS + "} \"\"\n"),
              std::string::npos)
        << t;
    const std::string split = convert_plugin_state(s.plugins, f.inserts[0], *find_plugin_row(s.plugins, "FabFPQ3 "), f.session, false, false);
    ASSERT_FALSE(split.empty());
    EXPECT_NE(t.find("\n        " + base64_encode(split) + "\n"), std::string::npos);
    EXPECT_NE(t.find("PRESETNAME \"** not recognized - replace me here\""), std::string::npos);
    EXPECT_NE(t.find("PRESETNAME \"** Pro Tools only - no VST exists - replace me here\""), std::string::npos);
    EXPECT_EQ(count(t, "PRESETNAME \"** Pro Tools settings not transferred **\"\n"), 2u);
    EXPECT_EQ(count(t, "      BYPASS 1 1 0\n"), 2u);
    // PINFLAGS on the last slot that is not a placeholder.
    EXPECT_EQ(count(t, "PINFLAGS 1"), 1u);
    EXPECT_TRUE(t.ends_with("PINFLAGS 1\n      WAK 0 0\n    >\n")) << t;
    EXPECT_EQ(fx_tallies(s).missing_plugins.at("MakrGone"), "VST3: Comp (8 out)");
    EXPECT_EQ(fx_tallies(s).aax_only_notes.at("DigiXyzw"), "an Avid stock processor");
    EXPECT_EQ(fx_tallies(s).without_settings.at("MakrDflt"), 1u);
    EXPECT_EQ(fx_tallies(s).trim_volume_slots, 1u);
    EXPECT_EQ(f.s.project.not_recognized_plugins.at("MakrNone"), 1u);
    EXPECT_EQ(fx_tallies(s).unrecognized_plugins, (std::map<std::string, std::uint32_t>{{"MakrNone", 1}}));
    EXPECT_EQ(fx_tallies(s).aax_slots_total, 1u);
    EXPECT_EQ(fx_tallies(s).aax_slots_dropped, 0u);
    EXPECT_EQ(fx_tallies(s).trim_standins, (std::map<std::string, std::uint32_t>{{"Vox", 1}}));
    EXPECT_EQ(fx_tallies(s).vst3_entry_names, std::set<std::string>{"MakrDflt"});

    // Left out instead: not installed with --skip-missing-fx, no placeholders for defaults.
    Fresh g;
    g.learn("MakrGone", "VST3: Comp", "55{FFFF}");
    g.learn("MakrDflt", "VST3: Dflt", "56{EEEE}");
    g.o.skip_missing_fx = true;
    g.o.placeholders = false;
    g.o.aax_slots = false;
    g.add("MakrGone", 1, FFBS);
    g.add("MakrDflt");
    g.add("MakrNone");
    g.s.plugins.cache = {e};
    g.s.plugins.cache[0].vst2_id = 56;
    g.on("Gtr", {0, 1, 2});
    RppOut none;
    EXPECT_EQ(write_fx_chain(g.s, none, "Gtr", "FXCHAIN", true), 0);
    EXPECT_EQ(none.text(), "");
    ASSERT_EQ(g.s.plugin_outcomes.size(), 3u);
    EXPECT_EQ(g.s.plugin_outcomes[0].code, OutcomeCode::not_installed_left_out);
    EXPECT_EQ(g.s.plugin_outcomes[1].code, OutcomeCode::left_out_unreadable);
    EXPECT_EQ(g.s.plugin_outcomes[2].code, OutcomeCode::not_recognized);
    EXPECT_EQ(fx_tallies(g.s).left_out.at("MakrDflt"), 1u);
    g.add("DigiXyzw");
    g.on("Bass", {3});
    write_fx_chain(g.s, none, "Bass", "FXCHAIN");
    EXPECT_EQ(fx_tallies(g.s).aax_slots_total, 1u);
    EXPECT_EQ(fx_tallies(g.s).aax_slots_dropped, 1u);  // --no-aax-slots: no named slot
}

TEST(FxChain, BypassModes) {
    struct Case {
        int mode;
        bool bypassed, inactive;
        const char* line;  // empty: left out
        const char* text;
    };
    const Case cases[] = {
        {0, true, false, "      BYPASS 1 0 0\n", ""},
        {1, true, false, "      BYPASS 1 1 0\n", ""},
        {0, false, true, "      BYPASS 1 1 0\n", ""},
        {1, false, true, "      BYPASS 1 1 0\n", ""},
        {2, true, false, "", "was bypassed in Pro Tools"},
        {2, true, true, "", "was inactive in Pro Tools"},
    };
    for (const Case& c : cases) {
        Fresh f;
        Conversion& s = f.s;
        f.o.bypassed_fx = c.mode;
        f.learn("FabFPQ3 ", "VST3: Pro-Q 3", "1234{" + CLASS + "}");
        InsertRecord& i = f.add("FabFPQ3 ", 1, FFBS);
        i.bypassed = c.bypassed;
        i.inactive = c.inactive;
        f.on("Vox", {0});
        RppOut out;
        write_fx_chain(s, out, "Vox", "FXCHAIN");
        if (*c.line) {
            EXPECT_NE(out.text().find(c.line), std::string::npos) << c.mode << out.text();
        } else {
            EXPECT_EQ(out.text(), "");
            EXPECT_EQ(f.s.plugin_outcomes.at(0).code, OutcomeCode::skipped_bypassed);
            EXPECT_EQ(f.s.plugin_outcomes.at(0).text, c.text);
        }
    }
}

TEST(FxChain, ClapBlockAndQuotedNames) {
    Fresh f;
    Conversion& s = f.s;
    f.learn("UHfXDiVa", "CLAP: Diva \"Deluxe\" (u-he)", "com.u-he.diva");
    f.add("UHfXDiVa", 1, FFBS);
    f.add("MakrNone");
    s.plugins.slot_names["MakrNone"] = "Line\nbreak \"name\"";
    f.on("Synth", {0, 1});
    RppOut out;
    write_fx_chain(s, out, "Synth", "FXCHAIN");
    const std::string& t = out.text();
    EXPECT_NE(t.find("      <CLAP 'CLAP: Diva \"Deluxe\" (u-he)' com.u-he.diva \"\"\n        CFG 4 0 0 \"\"\n        <STATE\n          " +
                     base64_encode(FFBS) + "\n        >\n      >\n"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("<VST 'VST3: Line break \"name\"' \"\" 0 \"\" "), std::string::npos) << t;
    EXPECT_EQ(f.s.plugin_outcomes[0].family, "clap");
}

// A placeholder whose type names the REAPER kind it stands for and whose state holds the block
// comes back as that kind of block, bypassed, under the block's name and the fields that name the
// plug-in.
TEST(FxChain, APlaceholderComesBackAsTheBlockItStandsFor) {
    const std::string au_codes = common::placeholder_fields_text({"", "1635083896", "1684368505", "1634758764"});
    const struct {
        std::string kind;
        common::PlaceholderOrigin origin;
        std::string block;
    } cases[] = {
        {"VST3", {"VST3: Zephyr Smear (Nimbus Audio)", "Zephyr Smear.vst3", "1314{ZEPHYR-SMEAR}"},
         "      BYPASS 1 0 0\n      <VST \"VST3: Zephyr Smear (Nimbus Audio)\" \"Zephyr Smear.vst3\" 0 \"\" 1314{ZEPHYR-SMEAR} \"\"\n"},
        {"CLAP", {"CLAP: Surge XT Effects (Surge Synth Team)", "org.surge-synth-team.surge-xt-fx", ""},
         "      BYPASS 1 0 0\n      <CLAP \"CLAP: Surge XT Effects (Surge Synth Team)\" org.surge-synth-team.surge-xt-fx \"\"\n"
         "        CFG 4 0 0 \"\"\n      >\n"},
        {"JS", {"JS: loser/3BandEQ", "", ""}, "      BYPASS 1 0 0\n      <JS loser/3BandEQ \"\"\n"},
        {"AU", {"AU: AUDelay (Apple)", "Apple: AUDelay", au_codes},
         "      BYPASS 1 0 0\n      <AU \"AU: AUDelay (Apple)\" \"Apple: AUDelay\" \"\" 1635083896 1684368505 1634758764\n      >\n"
         "      PRESETNAME"},
        {"AUi", {"AUi: DLSMusicDevice (Apple)", "Apple: DLSMusicDevice", common::placeholder_fields_text({"", "1635085685", "1684828960", "1634758764"})},
         "      BYPASS 1 0 0\n      <AU \"AUi: DLSMusicDevice (Apple)\" \"Apple: DLSMusicDevice\" \"\" 1635085685 1684828960 1634758764\n      >\n"},
        // Each field as REAPER writes one: bare, or quoted where it is empty or holds a blank.
        {"LV2i", {"LV2i: Pad Synth (Maker)", "urn:maker:pad", common::placeholder_fields_text({"pad one", "7"})},
         "      BYPASS 1 0 0\n      <LV2 \"LV2i: Pad Synth (Maker)\" urn:maker:pad \"pad one\" 7\n      >\n"},
        // A video processor of its code, each line in its <CODE block, then its parameters.
        {"VIDEO_EFFECT", {"Video processor", "", common::placeholder_fields_text({"|// Title", "|", "|  gfx_blit(0, 1);", "CODEPARM 0.05 0"})},
         "      BYPASS 1 0 0\n      <VIDEO_EFFECT \"Video processor\" \"\"\n        <CODE\n          |// Title\n          |\n"
         "          |  gfx_blit(0, 1);\n        >\n        CODEPARM 0.05 0\n      >\n      PRESETNAME"},
    };
    for (const auto& c : cases) {
        Fresh f;
        f.add("QrvlAbCd", 2, common::placeholder_doc(c.origin));
        f.s.plugins.slot_kinds["QrvlAbCd"] = c.kind;
        f.s.plugins.slot_names["QrvlAbCd"] = "Shown";
        f.on("Gtr", {0});
        RppOut out;
        ASSERT_EQ(write_fx_chain(f.s, out, "Gtr", "FXCHAIN"), 1) << c.kind;
        EXPECT_NE(out.text().find(c.block), std::string::npos) << c.kind << "\n" << out.text();
        EXPECT_EQ(f.s.project.placeholder_slots, 1u) << c.kind;
    }
}

TEST(FxChain, MidiTriggerOfAFabFilterStateOnAMidiTrack) {
    enum Feed { none, midi_strip, midi_items, fed_by_midi_track };
    for (const Feed feed : {midi_strip, midi_items, fed_by_midi_track, none}) {
        const bool midi = feed != none;
        Fresh f;
        Conversion& s = f.s;
        f.learn("FabFFC2p", "VST: Pro-C 2", "1234<" + CLASS + ">");
        std::string doc = "FFBS" + le(1) + le(43) + std::string(4 * 43, '\0');
        f.add("FabFFC2p", 1, doc);
        if (feed == midi_strip) f.s.midi_strips["Keys"];
        if (feed == midi_items) f.s.midi_tracks_with_items.insert("Keys");
        if (feed == fed_by_midi_track) f.s.midi_fed_tracks.insert("Keys");
        f.on("Keys", {0});
        RppOut out;
        write_fx_chain(s, out, "Keys", "FXCHAIN");
        std::string want = doc;
        if (midi) want.replace(12 + 4 * 42, 4, "\x00\x00\x80\x3f", 4);
        EXPECT_NE(out.text().find("        " + base64_encode(want).substr(128, 128) + "\n"), std::string::npos) << feed;
        EXPECT_EQ(s.plugins.midi_trigger_switched, midi ? 1u : 0u);
        EXPECT_EQ(s.plugins.midi_trigger_list, midi ? std::vector<std::string>{"Keys / FabFFC2p"} : std::vector<std::string>{});
    }
}

// A placeholder in the first slot of a track that plays MIDI stands for its instrument, as REAPER
// labels a VST3 instrument; a later one, or one on an audio track, is an effect.
TEST(FxChain, APlaceholderOfAnInstrumentIsLabelledAsOne) {
    for (const bool midi : {true, false}) {
        Fresh f;
        Conversion& s = f.s;
        f.add("MakrSynt");
        f.add("DigiXyzw");
        if (midi) f.s.midi_tracks_with_items.insert("Keys");
        f.on("Keys", {0, 1});
        RppOut out;
        ASSERT_EQ(write_fx_chain(s, out, "Keys", "FXCHAIN"), 2);
        const std::string& t = out.text();
        EXPECT_EQ(count(t, "<VST \"VST3i: "), midi ? 1u : 0u) << t;
        EXPECT_EQ(count(t, "<VST \"VST3: "), midi ? 1u : 2u) << t;
        EXPECT_LT(t.find(midi ? "<VST \"VST3i: " : "<VST \"VST3: "), t.find("Pro Tools only")) << t;
    }
}

// A keyed plug-in of four inputs takes its key pins from its source's channel pair.
TEST(FxChain, KeyPinsFollowTheKeysChannelPair) {
    const struct {
        bool keyed;
        int offset;
        unsigned key_channel;
    } cases[] = {{true, 0, 2}, {true, 1, 4}, {true, 2, 6}, {false, 2, 2}};
    for (const auto& c : cases) {
        Fresh f;
        Conversion& s = f.s;
        f.learn("FabFPC2 ", "VST3: Pro-C 2 (FabFilter)", "1234{" + CLASS + "}", "Pro-C 2");
        s.plugins.learned.back().inputs = 4;
        f.add("FabFPC2 ", 1, FFBS);
        f.on("Drums", {0});
        if (c.keyed) f.s.project.keyed_inserts.insert(&f.inserts[0]);
        f.s.project.key_offsets[&f.inserts[0]] = c.offset;
        RppOut out;
        write_fx_chain(s, out, "Drums", "FXCHAIN");
        const std::string& t = out.text();
        const std::size_t at = t.find("<VST ");
        ASSERT_NE(at, std::string::npos);
        const std::size_t line = t.find('\n', at) + 1;
        const auto head = common::base64_decode(t.substr(line + 8, t.find('\n', line) - line - 8));
        ASSERT_TRUE(head);
        ASSERT_GE(head->size(), 12u + 8 * 4);
        // The masks of inputs 2 and 3, eight bytes each after the id, the magic and the count.
        EXPECT_EQ(common::le32(*head, 12 + 8 * 2), 1u << c.key_channel) << c.offset;
        EXPECT_EQ(common::le32(*head, 12 + 8 * 3), 1u << (c.key_channel + 1)) << c.offset;
    }
}

TEST(FxChain, ParameterLanes) {
    struct Case {
        const char* what;
        std::string sig;
        std::uint32_t control;
        std::string label, name;
        const char* head;  // "" for no envelope
        bool wanted;       // the plug-in's parameter names are wanted
    };
    const Case cases[] = {
        {"own decimal id", "MakrProd", 12, "10", "Gain", "<PARMENV 10:10 0 1 0.5 \"Gain / VST3: P\"\n", false},
        {"own hexadecimal id", "MakrProd", 12, "b", "Gain", "<PARMENV 11:11 0 1 0.5 \"Gain / VST3: P\"\n", false},
        {"id not one or two below", "MakrProd", 12, "12", "Other", "<PARMENV 11:11 0 1 0.5 \"ASSIGN: Other / VST3: P\"\n", true},
        {"leading zero goes by name", "MakrProd", 12, "010", "Q", "<PARMENV 8:8 0 1 0.5 \"Q / VST3: P\"\n", false},
        {"a name twice in the table", "MakrProd", 12, "", "Gain", "<PARMENV 11:11 0 1 0.5 \"ASSIGN: Gain / VST3: P\"\n", true},
        {"name among the candidates", "MakrProd", 6, "", "Gain", "<PARMENV 4:4 0 1 0.5 \"Gain / VST3: P\"\n", false},
        {"name after the last colon", "MakrProd", 40, "", "Band 1: Freq", "<PARMENV 7:7 0 1 0.5 \"Band 1: Freq / VST3: P\"\n", false},
        {"FabFilter offset", "FabFX   ", 7, "", "Unknown", "<PARMENV 5:5 0 1 0.5 \"Unknown / VST3: P\"\n", true},
        {"offset below zero", "FabFX   ", 1, "", "Unknown", "", true},
        {"bypass lane", "MakrProd", 3, "", "Master Bypass", "", false},
    };
    for (const Case& c : cases) {
        Fresh f;
        Conversion& s = f.s;
        f.learn(c.sig, "VST3: P", "1{" + CLASS + "}");
        s.plugins.param_names["VST3: P"] = {{4, "Gain"}, {9, "Gain"}, {7, "Freq"}, {8, "Q"}};
        InsertRecord& i = f.add(c.sig, 1, FFBS);
        PluginLane lane;
        lane.name = c.name;
        lane.control_id = c.control;
        lane.label = c.label;
        lane.initial = 0.25;
        lane.points = {{48000, 0.5}, {96000, 1.5}};
        i.lanes = {lane};
        f.on("Vox", {0});
        RppOut out;
        write_fx_chain(s, out, "Vox", "FXCHAIN");
        const std::string& t = out.text();
        EXPECT_EQ(f.s.wanted_param_lines.count("VST3: P"), c.wanted ? 1u : 0u) << c.what;
        if (!*c.head) {
            EXPECT_EQ(t.find("PARMENV"), std::string::npos) << c.what;
            continue;
        }
        EXPECT_NE(t.find(c.head), std::string::npos) << c.what << "\n" << t;
        const bool on = std::string(c.head).find("ASSIGN") == std::string::npos;
        EXPECT_NE(t.find(on ? "  ACT 1 -1\n" : "  ACT 0 -1\n"), std::string::npos) << c.what;
        EXPECT_NE(t.find("  PT 0 0.250000000 0\n        PT 1.0000000000 0.500000000 0\n        PT 2.0000000000 1.000000000 0\n"),
                  std::string::npos)
            << c.what << t;
        EXPECT_EQ(fx_tallies(s).lane_points_written, on ? 2u : 0u) << c.what;
        EXPECT_EQ(f.s.plugin_outcomes.at(0).lane_points, on ? 2 : 0) << c.what;
    }
}

TEST(FxChain, EffectIdsAreUniqueInTheProject) {
    Fresh f;
    Conversion& s = f.s;
    // One-sided Trim polarities of two tracks of one first letter and length.
    f.s.project.track_polarity["Gtr A"] = 1;
    f.s.project.track_polarity["Gtr B"] = 2;
    RppOut a, b;
    write_empty_fx_chain(s, a, "Gtr A", "FXCHAIN");
    write_empty_fx_chain(s, b, "Gtr B", "FXCHAIN");
    auto fxid = [](const std::string& t) { return t.substr(t.find("FXID ") + 5, 38); };
    EXPECT_EQ(fxid(a.text()), guid_text(('G' << 16) ^ 5u ^ 0x504F4C00u));
    EXPECT_NE(fxid(a.text()), fxid(b.text()));
    EXPECT_EQ(fx_tallies(s).fxids.size(), 2u);
}

TEST(FxChain, AvidStockPluginsAsStandIns) {
    for (const bool stand_ins : {true, false}) {
        Fresh f;
        Conversion& s = f.s;
        f.s.options.no_stand_ins = !stand_ins;
        InsertRecord& eq = f.add("Digi47e3", 5);
        eq.values.assign(38, 0.0f);
        InsertRecord& short_list = f.add("Digi47e3", 5);
        short_list.values.assign(37, 0.0f);
        f.on("Vox", {0, 1});
        RppOut out;
        write_fx_chain(s, out, "Vox", "FXCHAIN");
        const auto& o = f.s.plugin_outcomes;
        ASSERT_EQ(o.size(), 2u);
        EXPECT_EQ(o[0].code, stand_ins ? OutcomeCode::settings : OutcomeCode::aax_only);
        EXPECT_EQ(o[0].name, "EQ3 7-Band");
        if (stand_ins) EXPECT_EQ(o[0].text, "stand-in: REAPER's own plug-ins with the same settings");
        EXPECT_EQ(o[1].code, OutcomeCode::aax_only);
        EXPECT_EQ(fx_tallies(s).avid_kept_named, stand_ins ? 0u : 1u);
        EXPECT_EQ(f.s.project.placeholder_slots, stand_ins ? 1u : 2u);
        // Every effect id of the chain is one of the project's unique ones.
        std::set<std::string> ids;
        for (std::size_t at = out.text().find("FXID "); at != std::string::npos; at = out.text().find("FXID ", at + 1))
            EXPECT_TRUE(ids.insert(out.text().substr(at + 5, 38)).second);
        EXPECT_EQ(ids, fx_tallies(s).fxids);
    }
}

TEST(FxChain, CorpusFilesStayInTheirFolder) {
    testsessions::TempDir dir;
    const std::string folder = dir.file("corpus");
    std::filesystem::create_directories(folder);
    for (int run = 0; run < 2; ++run) {
        Fresh f;
        Conversion& s = f.s;
        f.o.corpus_folder = folder;
        f.learn("../x/..", "VST3: P", "1{" + CLASS + "}");
        f.add("../x/..", 1, FFBS);
        f.on("Vox", {0});
        RppOut out;
        write_fx_chain(s, out, "Vox", "FXCHAIN");
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 3u);
    EXPECT_TRUE(names[0].starts_with("___x___.") && names[0].ends_with(".block")) << names[0];
    EXPECT_TRUE(names[1].ends_with(".chunk"));
    EXPECT_EQ(names[2], "index.tsv");
    EXPECT_FALSE(std::filesystem::exists(dir.file("x")));
    const std::string index = common::read_file(folder + "/index.tsv");
    EXPECT_EQ(count(index, "\n"), 2u);  // the header and one row, though two runs dumped
    EXPECT_TRUE(index.starts_with("name\tsig\tproduct\tident\tkind\tblocklen\tdocoff\tdoclen\tchunklen\tsession\n___x___."));

    // A folder that does not exist warns once and stops nothing.
    Fresh f;
    Conversion& s = f.s;
    f.o.corpus_folder = dir.file("missing");
    f.learn("MakrProd", "VST3: P", "1{" + CLASS + "}");
    f.add("MakrProd", 1, FFBS);
    f.add("MakrProd", 1, FFBS + "x");
    f.on("Vox", {0, 1});
    RppOut out;
    testing::internal::CaptureStderr();
    EXPECT_EQ(write_fx_chain(s, out, "Vox", "FXCHAIN"), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "--dump-corpus: cannot write in " + f.o.corpus_folder + " (does the directory exist?)\n");
}

TEST(FxChain, AvidTrimAsVolumeAndPolarity) {
    struct Case {
        const char* what;
        int channels;
        int polarity;
        bool bypassed;
        double gain;
        const char* polarity_label;  // "" for no polarity slot
        const char* volume;          // the volume slot's head and sliders; "" for none
    };
    const char* minus3 = "<JS utility/volume \"Trim (Volume Adjustment)\"\n        -2.989735 150 - -";
    const Case cases[] = {
        {"stereo, no flip", 2, 0, false, -3, "", minus3},
        {"left channel", 2, 1, false, -3, "Trim polarity, left channel (Channel Polarity Control)\"\n        1 - -", minus3},
        {"both, bypassed", 2, 3, true, -3, "Trim polarity (Channel Polarity Control)\"\n        3 - -", minus3},
        {"six channels", 6, 0, false, -3, "", ""},
        // At 0 dB the flip is the whole Trim: no volume beside it.
        {"both at 0 dB", 2, 3, false, 0, "Trim polarity (Channel Polarity Control)\"\n        3 - -", ""},
        {"right channel at 0 dB, bypassed", 2, 2, true, 0, "Trim polarity, right channel (Channel Polarity Control)\"\n        2 - -", ""},
        {"no flip at 0 dB", 2, 0, false, 0, "", "<JS utility/volume \"Trim (Volume Adjustment)\"\n        0.000000 150 - -"},
    };
    for (const Case& c : cases) {
        Fresh f;
        Conversion& s = f.s;
        InsertRecord& trim = f.add("DigiTrim");
        trim.bypassed = c.bypassed;
        f.s.trim_gains[&trim] = c.gain;
        if (c.polarity) f.s.trim_polarities[&trim] = c.polarity;
        f.s.track_channels["Vox"] = c.channels;
        f.on("Vox", {0});
        RppOut out;
        write_fx_chain(s, out, "Vox", "FXCHAIN", true);
        const std::string& t = out.text();
        const FxChainTallies& tl = fx_tallies(s);
        if (c.channels > 2) {
            EXPECT_EQ(f.s.plugin_outcomes.at(0).code, OutcomeCode::aax_only) << c.what;
            EXPECT_EQ(tl.trim_wide_tracks, 1u) << c.what;
            EXPECT_NE(t.find("PRESETNAME \"** Pro Tools only - no VST exists - replace me here\""), std::string::npos) << c.what;
            continue;
        }
        EXPECT_EQ(t.find("utility/volume") != std::string::npos, *c.volume != 0) << c.what << t;
        if (*c.volume) {
            EXPECT_NE(t.find(std::string("      BYPASS ") + (c.bypassed ? "1" : "0") + " 0 0\n      " + c.volume), std::string::npos)
                << c.what << t;
            EXPECT_NE(t.find(common::cfmt("      PRESETNAME \"Avid Trim %+.2f dB\"\n", c.gain)), std::string::npos) << c.what;
        }
        // The pin flags stand on the Trim's last slot, the volume or else the polarity.
        EXPECT_EQ(count(t, "PINFLAGS 1"), 1u) << c.what;
        EXPECT_NE(t.find("      PINFLAGS 1\n      WAK 0 0\n    >\n"), std::string::npos) << c.what;
        EXPECT_EQ(t.find("StereoPhaseInvert") != std::string::npos, *c.polarity_label != 0) << c.what;
        if (*c.polarity_label)
            EXPECT_NE(t.find(std::string("      BYPASS ") + (c.bypassed ? "1" : "0") + " 0 0\n      <JS IX/StereoPhaseInvert \"" +
                             c.polarity_label),
                      std::string::npos)
                << c.what << t;
        EXPECT_EQ(tl.trim_polarity_one, c.polarity == 1 ? 1u : 0u) << c.what;
        EXPECT_EQ(tl.trim_polarity_both, c.polarity == 3 && !c.bypassed ? 1u : 0u) << c.what;
        EXPECT_EQ(tl.trim_polarity_off, c.bypassed && c.polarity ? 1u : 0u) << c.what;
        EXPECT_EQ(tl.trim_volume_slots, *c.volume ? 1u : 0u) << c.what;
        EXPECT_EQ(tl.bypassed_fx_written, c.bypassed ? 1u : 0u) << c.what;
        // The outcome names what the slot holds.
        EXPECT_EQ(f.s.plugin_outcomes.at(0).text, *c.volume ? "gain carried as REAPER's Volume Adjustment (JS), in the same slot"
                                                            : "polarity carried as REAPER's Channel Polarity Control (JS), in the same slot")
            << c.what;
    }
}
