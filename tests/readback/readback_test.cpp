// The read-back of written sessions by the other converter: each project of the table is
// converted by sorvant, and the session it writes is converted back by harlune. The REAPER
// project harlune writes holds the same tracks in the same order and, for every clip
// written, an item on the same track at the same place, of the same file, offset and length.
// Both converters run as programs; a later writer adds its rows to the table.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "common/digest.hpp"
#include "common/files.hpp"
#include "common/reafx.hpp"
#include "common/text.hpp"
#include "sorvant/testing/av_testing.hpp"
#include "sorvant/testing/movie_testing.hpp"
#include "tests/readback/testing/readback_testing.hpp"

namespace {

namespace fs = std::filesystem;
using common::cfmt;

const fs::path BIN = QUORVEL_BIN;
const fs::path TESTDATA = QUORVEL_TESTDATA;

using readback::Ran;
using readback::run;
using readback::TempDir;
using readback::stock_block;

// A 24-bit WAV file of the frames (mono unless asked), each sample its own value.
std::string wav(int rate, std::int64_t frames, int channels = 1) {
    std::string b = readback::wav24_head(rate, frames, channels);
    for (std::int64_t k = 0; k < frames; ++k)
        for (int ch = 0; ch < channels; ++ch)
            for (int byte = 0; byte < 3; ++byte) b.push_back(static_cast<char>((k * 37 + byte * 11 + ch * 5) & 0x7f));
    return b;
}

// ---- the table ------------------------------------------------------------------------------

// What harlune must read back of an item beyond its place: its fades in seconds, its VOLPAN
// volume and its mute.
struct ItemBack {
    double fade_in = 0, fade_out = 0, vol = 1;
    int mute = 0;
};
// A further take of an item: its name, file and start in the file (seconds), its own lines
// (its volume and pan), and the volume harlune must read back on its clip where it does not
// play, where the row asks.
struct Take {
    std::string name;
    std::string file;
    double offset = 0;
    std::string lines{};
    std::optional<double> vol{};
};
struct Item {
    std::string name;
    double pos = 0, len = 0, offset = 0;  // seconds
    std::string file;
    std::string lines{};            // the item's own lines (fades, volume, mute, lock, colour)
    std::optional<ItemBack> back{};  // where the row asks
    // The item's further takes, and which take plays (0: the item's own). harlune reads the
    // active take back on the track's own lane and each other take, in order, on a lane of
    // its own that does not play.
    std::vector<Take> takes{};
    int active = 0;
    // A MIDI item's source events at 960 ticks a quarter note (no file then).
    std::string midi{};
    // A movie's item: its file is the movie, which the session keeps in "Video Files".
    bool video = false;
    // The item of a movie's own sound as harlune reads it back: its file in "Audio Files".
    std::string sound{};
    // The volume harlune must read back on the item's own take where another plays, where the row asks.
    std::optional<double> own_vol{};
};
// A track's mix as REAPER holds it: its VOLPAN volume and pan, and its MUTESOLO mute.
struct Mix {
    double vol = 1, pan = 0;
    int mute = 0;
};
// A receive as REAPER holds it: the sending track's index, the level, whether a level
// envelope rides on it, and the source channel field (1024 + n: the sender's channel n alone).
struct Recv {
    int src = 0;
    double vol = 1;
    bool env = false;
    int chan = 0;
};
struct Track {
    std::string name;
    std::vector<Item> items;
    std::string lines{};       // the track's own lines (the mix)
    std::optional<Mix> mix{};  // what harlune must read back, where the row asks
    std::optional<Recv> recv{};
    std::optional<int> mainsend{};  // the MAINSEND harlune must read back, where the row asks
};
struct Row {
    std::string what;
    int rate = 48000;
    std::map<std::string, double> files;  // name to length in seconds
    std::vector<Track> tracks;
    bool reference = false;
    std::string lines{};             // the project's own lines
    std::vector<std::string> told{};  // what sorvant's account must say
    std::vector<std::string> held{};  // lines of harlune's project, each as it must appear
    // (program in build/bin, what its --read of the written session must print)
    std::vector<std::pair<std::string, std::string>> reads{};
    std::optional<double> master{};   // the MASTER_VOLUME harlune must read back, where the row asks
    std::map<std::string, int> widths{};  // the files of more than one channel, by name
    // The tracks harlune must read back, where the session holds others than the project's.
    std::optional<std::vector<Track>> back{};
    // The tracks harlune must read after the project's: those the session writer made of them.
    std::vector<Track> after{};
    // Tracks harlune adds after those asked, where it does not yet read a routing sorvant
    // writes: their names, and what harlune lacks.
    std::vector<std::string> extra{};
    std::string gap{};
    std::vector<std::string> said{};  // what harlune's account must say
    std::vector<std::string> absent{};    // texts harlune's project must not hold
    std::vector<std::string> reported{};  // what harlune's report file must say (--report is given)
    // What sorvant's report file must say, its lines run together (each break and the indent
    // after it a space).
    std::vector<std::string> sorvant_reported{};
    std::map<std::string, std::string> movies{};  // the movies beside the project: name to bytes
    std::string teachers{};            // the teacher library sorvant is given (SORVANT_TEACHERS), where the row asks
    std::vector<std::string> hargs{};  // harlune's further options
    std::vector<std::string> sargs{};  // sorvant's further options
    std::string vstini{};              // REAPER's plug-in list harlune is given (--vstini), where the row asks
    // Pro Tools' plug-in type table sorvant is given (SORVANT_AAXTABLE, and no list of this
    // computer's), where the row asks.
    std::string aaxtable{};
    std::vector<std::string> untold{};  // what sorvant's account must not say
};

// A report file's lines run together, each break and the indent after it a space.
std::string flat_report(const fs::path& file) {
    std::string flat;
    for (const char c : common::read_file(file.string()))
        if (c == '\n') flat += ' ';
        else if (c != ' ' || flat.empty() || flat.back() != ' ') flat += c;
    return flat;
}

// A chain REAPER holds: Zephyr Smear, a bypassed Echo Cave and loser/3BandEQ, none of which
// has a Pro Tools form this converter knows.
const std::string PLACEHOLDER_CHAIN =
    "    <FXCHAIN\n      BYPASS 0 0 0\n"
    "      <VST \"VST3: Zephyr Smear (Nimbus Audio)\" \"Zephyr Smear.vst3\" 0 \"\" 1314{ZEPHYR-SMEAR} \"\"\n      >\n"
    "      BYPASS 1 0 0\n"
    "      <VST \"VST3: Echo Cave (Nimbus Audio)\" \"Echo Cave.vst3\" 0 \"\" 1315{ECHO-CAVE} \"\"\n      >\n"
    "      BYPASS 0 0 0\n      <JS loser/3BandEQ \"\"\n        0 200 0 2000 0 0\n      >\n    >\n";

// One Zephyr Smear, a plug-in of no Pro Tools form this converter knows.
const std::string SMEAR =
    "      BYPASS 0 0 0\n      <VST \"VST3: Zephyr Smear (Nimbus Audio)\" \"Zephyr Smear.vst3\" 0 \"\" 1314{ZEPHYR-SMEAR} \"\"\n      >\n";

// A ReaComp whose saved state does not read: it keeps its place as a placeholder.
const std::string UNREAD_COMP =
    "      BYPASS 0 0 0\n      <VST \"VST: ReaComp (Cockos)\" reacomp.vst.so 0 \"\" 1919247213<56535400000000000000000000000000> \"\"\n"
    "        9Nzy2Q4XFVzVK7zPq9pOQJs2mwmUrij/bqNkzbnc/oLzX4vvcYBE5gneB1137lHoYWzk4oYqjy08OwYtUywigoJc/4Osjy7+5HLLaryG6OjDXcqXWlz72/"
    "ZyKfTBZre9dqeHPw==\n        Ja2dWyuNtqmbLmJKnm2QlAu5h4uev4Xi4S+8ymBxOoIgFc8NsC+bkw==\n        AAAQAAAA\n      >\n";

// A ReaEQ of four bells at 100, 200, 300 and 400 Hz, then a ReaComp at its defaults.
std::string eq_and_comp_chain() {
    return "    <FXCHAIN\n" + readback::reaeq_block({100.0, 200.0, 300.0, 400.0}) + readback::reacomp_block() + "    >\n";
}

// A ReaComp at its defaults with an envelope on its threshold and one on REAPER's Bypass of it.
std::string comp_with_envelopes_chain() {
    return "    <FXCHAIN\n" + readback::reacomp_block() +
           "      <PARMENV 0 0 1 0.5 \"Thresh / ReaComp (Cockos)\"\n        PT 0 0.3\n        PT 0.5 0.6\n      >\n"
           "      <PARMENV 22:bypass 0 1 0\n        PT 0 0\n        PT 0.5 1 1\n        PT 0.75 0\n      >\n"
           "    >\n";
}

// Eleven inserts, the last two ReaComps whose states do not read: each keeps its place as a
// placeholder, and the eleventh goes onto the aux track the chain is split onto, which harlune
// reads back as a track of its own.
Row split_placeholder_row() {
    std::string chain = "    <FXCHAIN\n";
    for (int k = 0; k < 9; ++k) chain += SMEAR;
    chain += UNREAD_COMP + UNREAD_COMP + "    >\n";
    Row r{"a chain of nine placeholders and two unread ReaComps split onto an aux track",
          48000,
          {{"Gtr.wav", 1.0}},
          {{"Gtr", {{"Gtr take", 0, 1.0, 0, "Gtr.wav"}}, chain}},
          false,
          "",
          {"track 1 'Gtr': its chain takes 11 inserts, more than the ten a Pro Tools track holds",
           "addinsert: insert a of 'Gtr FX': the empty member replaced by Pro Tools' own stereo ReaComp insert, made "
           "INACTIVE"},
          {"      BYPASS 1 0 0\n      <VST \"VST: ReaComp (Cockos)\" \"reacomp.vst.so\" 0 \"\" "
           "1919247213<56535400000000000000000000000000> \"\"\n"}};
    r.after = {Track{"Gtr FX", {}}};
    return r;
}

// A stereo track's VST2 Pro-Q 3: FabFilter's own document (358 values, a preset name, an
// instance name, its closing FFEx section) behind REAPER's pin header.
Row q3_row() {
    common::Bytes doc = "FFBS";
    common::put_le32(doc, 1);
    common::put_le32(doc, 358);
    for (int i = 0; i < 358; ++i) common::put_f32le(doc, i % 7 == 0 ? 1.0f : 0.25f);
    const auto str = [&](const std::string& t) {
        common::put_le32(doc, static_cast<std::uint32_t>(t.size()));
        doc += t;
    };
    doc += "FQ3p";
    common::put_le32(doc, 3);
    str("Bright Vocal");
    doc += std::string("\xff\xff\xff\xff\x01\x00\x00\x00", 8);
    str("Pad");
    common::put_le32(doc, 1);
    doc += std::string("CuSV\x01\x00\x00\x00", 8);
    common::put_le32(doc, 1);
    str("Key");
    str("Value");
    doc += std::string("FFEx\x01\x00\x00\x00\x00\x00\x00\x00", 12);
    const common::Bytes head = common::pin_header("FQ3p", common::PIN_MAGIC, {1, 2}, {1, 2}, static_cast<std::int32_t>(doc.size()), 0, 0);
    const std::string chain = "    <FXCHAIN\n      BYPASS 0 0 0\n      <VST \"VST: FabFilter Pro-Q 3 (FabFilter)\" "
                              "\"FabFilter Pro-Q 3.dll\" 0 \"\" 1179726704<5653544651337066616266696C746572> \"\"\n        " +
                              common::base64_encode(head) + "\n        " + common::base64_encode(doc) + "\n        AAAQAAAA\n      >\n    >\n";
    Row r{"a VST2 Pro-Q 3 as a Pro-Q 3 insert with its own document, read back as the same plug-in",
          48000,
          {{"Pad st.wav", 1.0}},
          {{"Pad", {{"Pad", 0, 1.0, 0, "Pad st.wav"}}, chain}}};
    r.widths = {{"Pad st.wav", 2}};
    r.told = {cfmt("track 1 'Pad': plug-in VST: FabFilter Pro-Q 3 (FabFilter) is written as FabFilter Pro-Q 3 in Pro "
                   "Tools, with its own saved settings (%zu bytes, preset name 'Bright Vocal'), handed over whole",
                   doc.size())};
    r.reads = {{"addinsert", "Pad                  insert a  FabFilter Pro-Q 3"}};
    r.vstini = "[vstcache]\nFabFilter Pro-Q 3.dll=00C0FFEE00C0FFEE,1179726704,FabFilter Pro-Q 3 (FabFilter)\n";
    // harlune hands the document back as the VST2's own state, its first line unchanged.
    r.held = {"      <VST \"VST: FabFilter Pro-Q 3 (FabFilter)\" \"FabFilter Pro-Q 3.dll\"",
              "        " + common::base64_encode(doc).substr(0, 128) + "\n"};
    return r;
}

// A track that plays a 6-channel file at 2 s and 5 s, written as a 5.1 track heard through its
// two returns, which stand right after it.
Row wide_row(const std::string& what, const std::string& lines, const std::vector<std::string>& held,
             const std::vector<std::pair<std::string, std::string>>& reads) {
    const std::vector<Item> items = {{"Drums.wav", 2.0, 2.0, 0, "Drums.wav"}, {"Drums.wav", 5.0, 2.0, 0, "Drums.wav"}};
    Row r{what,  48000, {{"Drums.wav", 2.0}}, {{"Drums", items, lines}}, false, "",
          {"wide track 'Drums' (project track 1): 5.1, 6 channels", "output '5.1'; 2 clip(s) on each of its 6 playlists",
           "it is HEARD through two mono aux tracks, 'Drums (1)' and 'Drums (2)'"},
          held, reads};
    r.widths = {{"Drums.wav", 6}};
    // Each return takes one channel of the bus the track outputs into, and the track plays only through them.
    r.back = std::vector<Track>{{"Drums", items, "", std::nullopt, std::nullopt, 0},
                                {"Drums (1)", {}, "", std::nullopt, Recv{0, 1, false, 1024}},
                                {"Drums (2)", {}, "", std::nullopt, Recv{0, 1, false, 1025}}};
    return r;
}

// The tempo, marker and timecode lines of a project at 120 BPM, 90 BPM from 8 s, with a marker
// "Verse" at 2 s, a region from 4 to 6 s, and 25 fps timecode.
const std::string TIMED = "  TEMPO 120 4 4\n  TIMEMODE 1 5 -1 25 0 0 -1\n"
                          "  MARKER 1 2 Verse 0 0 1 B {00000000-0000-0000-0000-000000000001} 0\n"
                          "  MARKER 2 4 Chorus 1 0 1 R {00000000-0000-0000-0000-000000000002} 0\n  MARKER 2 6 \"\" 1\n"
                          "  <TEMPOENVEX\n    ACT 1 -1\n    PT 0 120 1\n    PT 8 90 1\n  >\n";
// A beat-based track: a fade in, a clip stretched to half its length, and a volume lane.
std::vector<Track> beat_track() {
    return {{"Beat",
             {{"Beat one", 0.5, 2.0, 0, "Loop.wav", "      FADEIN 0 0.1 0 0 0 0 0\n", ItemBack{0.1, 0, 1, 0}},
              {"Beat two", 9.0, 1.0, 0, "Loop.wav", "      PLAYRATE 2 1 0 -1 0 0.0025\n"}},
             "    BEAT 1\n    <VOLENV2\n      ACT 1 -1\n      PT 0 1 0\n      PT 2 0.5 0\n    >\n"}};
}

// A track of items one Pro Tools track cannot hold together: the session holds the later ones
// on a layer track right after the track, each item at its own place.
Row layer_row(const std::string& what, const std::vector<Item>& kept, const std::vector<Item>& layered,
              std::map<std::string, int> widths = {}) {
    std::vector<Item> all = kept;
    all.insert(all.end(), layered.begin(), layered.end());
    Row r{what, 48000, {{"Gtr.wav", 4.0}, {"Gtr st.wav", 4.0}}, {{"Gtr", all}, {"Keys", {{"Keys", 0, 1.0, 0, "Gtr.wav"}}}}};
    r.told = {"  track 1 'Gtr.L2': "};
    r.widths = std::move(widths);
    r.back = std::vector<Track>{{"Gtr", kept}, {"Gtr.L2", layered}, {"Keys", {{"Keys", 0, 1.0, 0, "Gtr.wav"}}}};
    return r;
}

// A track of 140 Cyrillic letters (280 bytes) before Bass: the session holds its first 127.
Row long_name_row() {
    const std::string zhe = common::replace_all(std::string(140, '.'), ".", "\xd0\xb6");
    const std::vector<Item> long_items = {{"Long take", 0, 1.0, 0, "Long.wav"}}, bass = {{"Bass take", 1.0, 1.0, 0, "Bass.wav"}};
    Row r{"a track name of 280 bytes, cut to the 254 the session holds of it",
          48000,
          {{"Long.wav", 1.0}, {"Bass.wav", 1.0}},
          {{zhe, long_items}, {"Bass", bass}}};
    r.told = {"the track is named '" + zhe.substr(0, 254) + "' in the session (a name of 280 bytes: the session holds 255 at most)"};
    r.back = std::vector<Track>{{zhe.substr(0, 254), long_items}, {"Bass", bass}};
    return r;
}

// Items whose names the session cannot keep: one playing the part of an item before it, one
// named as its file, one playing its whole file. The customer's report names each kind as
// written differently.
Row renamed_items_row() {
    Row r{"items the session names otherwise, each kind named in the report",
          48000,
          {{"Narr.wav", 2.0}},
          {{"Narration",
            {{"Kapitel 0", 0, 0.5, 0.25, "Narr.wav"},
             {"Kapitel 1", 1.0, 0.5, 0.25, "Narr.wav"},
             {"Narr", 1.5, 0.25, 1.0, "Narr.wav"},
             {"Take 1", 2.0, 2.0, 0, "Narr.wav"}}}}};
    r.told = {"named 'Kapitel 0' in the session, the name of the clip of the same part",
              "named 'Narr-01' in the session (the name 'Narr' is taken", "own clip 'Narr' (the item's name is not kept)"};
    r.sorvant_reported = {
        "WRITTEN DIFFERENTLY",
        "items that play the same part of a file as an item before them: named in the session as that item's clip",
        "items whose names are taken, or cannot be handed on: their clips are named after their audio files and numbered",
        "items that play their whole audio files: each is its file's own clip, of the file's name"};
    return r;
}

// Items of dark and of saturated colours: a session Pro Tools 2026 saved draws every clip of one
// palette column in one shade, so each clip takes the index whose shade is nearest by eye, and
// comes back in that shade; a colour farther than CIEDE2000 8.0 from every such shade is named.
Row clip_shades_row() {
    Row r{"items of dark and saturated colours: each in the clip shade nearest by eye, the far ones named",
          48000,
          {{"Hit.wav", 2.0}},
          {{"Hits",
            {{"Brown", 0, 0.25, 0, "Hit.wav", "      COLOR 17900083 B\n"},
             {"Red", 0.5, 0.25, 0.25, "Hit.wav", "      COLOR 16777471 B\n"},
             {"Navy", 1.0, 0.25, 0.5, "Hit.wav", "      COLOR 22685716 B\n"},
             {"Blue", 1.5, 0.25, 0.75, "Hit.wav", "      COLOR 33488896 B\n"}}}}};
    r.told = {"item 'Brown' at 0.0 s: item color #332211: farther than CIEDE2000 8.0 from every clip color Pro Tools "
              "draws, written as the nearest by eye, index 34 (#d78049, CIEDE2000 25.4)",
              "item 'Red' at 0.5 s: item color #ff0000: farther than CIEDE2000 8.0 from every clip color Pro Tools "
              "draws, written as the nearest by eye, index 33 (#d75849, CIEDE2000 10.3)",
              "item 'Navy' at 1.0 s: item color #14285a: farther than CIEDE2000 8.0 from every clip color Pro Tools "
              "draws, written as the nearest by eye, index 47 (#543eff, CIEDE2000 18.8)",
              "4 item(s) with a color of their own, written as their clips' colors (0 as the Pro Tools color they came "
              "from, 0 a Pro Tools color exactly, 4 as the nearest by eye, at most CIEDE2000 25.4 away)"};
    r.held = {"      SOFFS 0.0000000000\n      COLOR 21594327 R\n", "      SOFFS 0.2500000000\n      COLOR 21584087 R\n",
              "      SOFFS 0.5000000000\n      COLOR 33504852 R\n", "      SOFFS 0.7500000000\n      COLOR 33504852 R\n"};
    r.sorvant_reported = {"WRITTEN DIFFERENTLY",
                          "item colors far from every clip color Pro Tools draws: written as the nearest by eye (each "
                          "item's values are in the details file) on 1 track: 1 'Hits' (3 items)"};
    return r;
}

// Items the session lacks that play nothing (an empty item, one of negative length): each is
// named in the customer's report.
Row silent_items_row() {
    Row r{"items that play nothing, each named in the report",
          48000,
          {{"Vox.wav", 1.0}},
          {{"Vox",
            {{"Vox take", 0, 1.0, 0, "Vox.wav"}},
            "    <ITEM\n      POSITION 3\n      LENGTH 1\n      NAME \"note: retake here\"\n    >\n"
            "    <ITEM\n      POSITION 5\n      LENGTH -1\n      NAME \"neg length\"\n"
            "      <SOURCE WAVE\n        FILE \"Vox.wav\"\n      >\n    >\n"}}};
    r.lines = "  TEMPO 120 4 4\n";
    r.sorvant_reported = {"NOT WRITTEN", "item 'note: retake here' at 3 s: an empty item, with no source",
                          "item 'neg length' at 5 s: an item of no length"};
    return r;
}

// Names that hold U+2028, U+2029, NEL, VT and FF: a project's line runs on past them, so each
// name is read whole; the session keeps what it holds of them (U+2028, U+2029 and NEL), and the
// report names the change where it drops a control character.
Row line_separator_names_row() {
    const std::string ls = "\xe2\x80\xa8", ps = "\xe2\x80\xa9", nel = "\xc2\x85";
    Row r{"names holding line separators and control characters, read whole",
          48000,
          {{"Vox.wav", 2.0}},
          {{"Vox" + ps + "main", {{"clip" + ls + "two", 0, 1.0, 0, "Vox.wav"}, {"odd" + nel + "one", 1.0, 0.5, 0.25, "Vox.wav"}}},
           {"Keys", {{"form\vfeed\f", 0, 1.0, 0.5, "Vox.wav"}}}}};
    r.lines = "  MARKER 1 1 \"Verse" + ls + "take 2\" 0\n";
    r.held = {"  MARKER 1 1.0000000000 \"Verse" + ls + "take 2\" 0", "    NAME \"Vox" + ps + "main\"",
              "      NAME \"clip" + ls + "two\"", "      NAME \"odd" + nel + "one\"", "      NAME \"formfeed\""};
    r.sorvant_reported = {"WRITTEN DIFFERENTLY",
                          "item 'form\\x0bfeed\\x0c' at 0.0 s: the name holds 2 characters Pro Tools does not keep (beyond the "
                          "16-bit range, or a control character): written as 'formfeed'"};
    return r;
}

// Two MIDI items on one track, the second starting under the first: the first is written
// shorter, ending where the second starts, and the report names it as written differently.
Row midi_overlap_row() {
    const std::string notes = "        E 0 90 3c 60\n        E 480 80 3c 00\n        E 3360 90 3e 60\n        E 480 80 3e 00\n";
    const std::vector<Item> items = {{"MIDI 1", 0, 4.0, 0, "", "", std::nullopt, {}, 0, notes},
                                     {"MIDI 2", 3.0, 4.0, 0, "", "", std::nullopt, {}, 0, notes}};
    Row r{"overlapping MIDI items, the earlier written shorter and named in the report", 48000, {}, {{"Keys", items}}};
    r.lines = "  TEMPO 120 4 4\n";
    r.back = std::vector<Track>{{"Keys",
                                 {{"MIDI 1", 0, 3.0, 0, "", "", std::nullopt, {}, 0, notes},
                                  {"MIDI 2", 3.0, 4.0, 0, "", "", std::nullopt, {}, 0, notes}}}};
    r.sorvant_reported = {"WRITTEN DIFFERENTLY", "MIDI items that overlap the one ahead of them: the clip ahead is written "
                                                 "shorter, ending where the later one starts"};
    return r;
}

// Tracks named at the lengths the scans of names held at (1, 2, 64, 65, 80, 81, 128, 129, 200,
// 201, 254 and 255 bytes), in ASCII, accented Latin, Cyrillic, CJK and symbols, each with a clip of
// its own at a place of its own.
Row name_lengths_row() {
    const std::vector<std::string> letters = {"a", "\xc3\xa9", "\xd0\xb6", "\xe9\x9f\xb3", "\xe2\x99\xaa"};
    Row r{"tracks named at every length the name scans held at, in several scripts", 48000, {{"Tone.wav", 1.0}}, {}};
    int k = 0;
    for (const std::size_t bytes : {1, 2, 64, 65, 80, 81, 128, 129, 200, 201, 254, 255}) {
        const std::string& letter = letters[static_cast<std::size_t>(k) % letters.size()];
        std::string name = std::string(1, static_cast<char>('A' + k));
        while (name.size() + letter.size() <= bytes) name += letter;
        while (name.size() < bytes) name += "z";
        r.tracks.push_back({name, {{cfmt("Take %d", k + 1), 0.25 * k, 0.5, 0, "Tone.wav"}}});
        ++k;
    }
    return r;
}

// Vox, the aux track Verb it sends into, the folder Drums over Kick and Snare (both feeding it),
// then Bass: the adders write the audio tracks first and the aux tracks after them, and the
// order step puts them back in the project's order; Drums is a routing folder over its tracks.
Row order_row() {
    Row r{"tracks in the project's order with aux tracks between them, a REAPER folder a routing folder",
          48000,
          {{"Vox.wav", 1.0}, {"Kick.wav", 1.0}, {"Snare.wav", 1.0}, {"Bass.wav", 1.0}},
          {{"Vox", {{"Vox take", 0, 1.0, 0, "Vox.wav"}}},
           {"Verb", {}, "    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n", std::nullopt, Recv{0, 1, false}},
           {"Drums", {}, "    ISBUS 1 1\n"},
           {"Kick", {{"Kick take", 0, 1.0, 0, "Kick.wav"}}},
           {"Snare", {{"Snare take", 0, 1.0, 0, "Snare.wav"}}, "    ISBUS 2 -1\n"},
           {"Bass", {{"Bass take", 0.5, 0.5, 0, "Bass.wav"}}}},
          false,
          "",
          {"TRACK ORDER, the project's: 1 'Vox', 2 'Verb', 3 'Drums', 4 'Kick', 5 'Snare', 6 'Bass'",
           "reorder: 6 tracks reordered: 1 'Vox', 2 'Verb', 3 'Drums', 4 'Kick', 5 'Snare', 6 'Bass'"},
          {},
          {{"setfolder", "FOLDER holds 'Kick', 'Snare'"}}};
    r.said = {"1 folder track(s): 1 Routing folder(s)", "Clip color coding in this session: \"Track Color\"."};
    // The return Verb is among the six tracks written: the report's count is of the others.
    r.reported = {"\n5 tracks (5 audio/aux, 0 instrument), 4 clips, 0 MIDI notes\nplus 1 send-return bus track\n"};
    return r;
}

// Two notes and a controller; a program change and a note. At 960 ticks a quarter note, each
// source as long as its item (the last event, all notes off, ends it), so that none loops.
const std::string MIDI_KEYS = "        E 0 90 3c 64\n        E 480 80 3c 00\n        E 0 b0 07 40\n"
                              "        E 0 90 40 64\n        E 960 80 40 00\n        E 2400 b0 7b 00\n";
const std::string MIDI_PIANO = "        E 0 c0 05 00\n        E 0 90 3c 64\n        E 480 80 3c 00\n        E 1440 b0 7b 00\n";
const std::string VSTI = "    <FXCHAIN\n      <VST \"VSTi: Synth (Maker)\" synth.so 0\n      >\n    >\n";

// Vox, and Pic playing a movie from 2 s: the session's video track holds it at frame 50, and
// harlune reads it back as a video item of the movie in "Video Files" at the item's place.
Row video_row() {
    Row r{"a movie on a track: a video track of the movie at the item's place",
          48000,
          {{"Vox.wav", 1.0}},
          {{"Vox", {{"Vox take", 0, 1.0, 0, "Vox.wav"}}},
           {"Pic", {{"clip.mp4", 2.0, 10.0, 0, "clip.mp4", "", std::nullopt, {}, 0, "", true}}}},
          false,
          "",
          {"addvideo: video track 'Pic': the video file clip.mp4: 250 frames at 25.0 fps, 1280 x 720; "},
          {},
          {{"addvideo", "video track 'Pic': video file at 25.0 fps, 250 frames; placements [50]"}}};
    r.movies = {{"clip.mp4", movie_testing::mp4(1000, 10000, movie_testing::video_trak(12800, 512, 128000))}};
    return r;
}

#ifdef QUORVEL_FFMPEG
// Pic playing 1.6 s (40 frames) of a movie with AAC sound from 2 s: the sound, its priming left out, is a
// clip of the item at its place on a track named as Pro Tools names an imported video's sound
// ("clip.1"), and the picture is the session's video track "Pic".
Row movie_sound_row() {
    Row r{"a movie with AAC sound: its sound at the item's place, its picture a video track",
          48000,
          {},
          {{"Pic", {{"clip.mp4", 2.0, 1.6, 0, "clip.mp4", "", std::nullopt, {}, 0, "", true}}}},
          false,
          "",
          {"the encoder's first 2112 frames (its priming, which REAPER plays as a delay) are left out"}};
    TempDir d;
    av_testing::Movie m;
    m.frames = 96000;
    m.priming = 2112;
    m.picture = av_testing::Picture{};
    av_testing::mux((d.path / "clip.mp4").string(), m);
    r.movies = {{"clip.mp4", common::read_file((d.path / "clip.mp4").string())}};
    r.back = std::vector<Track>{{"clip.1", {{"clip.mp4", 2.0, 1.6, 0, "", "", std::nullopt, {}, 0, "", false, "clip.1.wav"}}},
                                {"Pic", {{"clip.mp4", 2.0, 1.6, 0, "clip.mp4", "", std::nullopt, {}, 0, "", true}}}};
    return r;
}
#endif
// A teacher library file of one plug-in (QRVTEACH1): its signature, ident, product, and one type
// of the given key and fields (name, kind 1 whole number or 3 bytes, value).
std::string teacher_library(const std::string& sig, const std::string& key,
                            const std::vector<std::tuple<std::string, int, std::string>>& fields,
                            const std::string& ident = "") {
    auto str = [](const std::string& s) {
        std::string b;
        common::put_le32(b, static_cast<std::uint32_t>(s.size()));
        return b + s;
    };
    std::string b = std::string("QRVTEACH1\n", 10);
    common::put_le32(b, 1);
    b += str(sig) + str(ident.empty() ? sig : ident) + str("Trim");
    common::put_le32(b, 1);
    b += str(key);
    common::put_le32(b, static_cast<std::uint32_t>(fields.size()));
    for (const auto& [name, kind, value] : fields) {
        b += str(name) + static_cast<char>(kind);
        b += kind == 1 ? value : str(value);
    }
    return b;
}

// Avid Trim's teacher of its saved 84-byte layout ("DigiTrim" at 16, gain and polarity words at
// 64 and 68), mono in, with its plug-in type entry of that many outputs.
std::string trim_library(int outs = 1) {
    std::string state(84, '\0');
    state.replace(0, 4, std::string("\x01\0\0\0", 4));
    state.replace(16, 12, "DigiTrimTRI1");
    std::string body = std::string("\x17\x10\x03", 3);
    common::put_le32(body, 4);
    body += "Trim";
    for (const char* code : {"igiD", "mirT", "1IRT"}) body += code;
    body += std::string("\x01\x00\x01\x00\x00\x00\x00", 7);
    const std::string effect = "com.avid.aax.trim.mono";
    common::put_le32(body, static_cast<std::uint32_t>(effect.size()));
    body += effect + std::string(4, '\0');
    common::put_le32(body, 1);
    common::put_le32(body, static_cast<std::uint32_t>(outs));
    std::string type = std::string("\x5a\x09\x00", 3);
    common::put_le32(type, static_cast<std::uint32_t>(body.size()));
    type += body;
    auto whole = [](std::int64_t v) {
        std::string b;
        for (int k = 0; k < 8; ++k) b.push_back(static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * k)) & 0xff));
        return b;
    };
    return teacher_library("DigiTrim", "DigiTrimTRI1",
                           {{"in", 1, whole(1)}, {"out", 1, whole(outs)}, {"state", 3, state}, {"type", 3, type},
                            {"name", 3, "Trim"}});
}

// Focusrite's Red 3 Compressor: REAPER's VST3 chunk of nine 8-byte values (its frame of zero
// bytes and JUCE's data), the teacher's Pro Tools state of other values in Focusrite's tffp
// frame with the chunk of its own values, and its plug-in type entry; the track's chain holds the
// plug-in as REAPER does.
const std::string RED3_IDENT = "1234{" + std::string(32, 'A') + "}";
// Upper-case hexadecimal of bytes, as identity tokens spell them.
std::string upper_hex(const std::string& s) {
    std::string h;
    for (unsigned char c : s) h += cfmt("%02X", c);
    return h;
}
std::string red3_run(char v) { return std::string(72, v); }
std::string red3_chunk(char v) {
    std::string c = std::string(8, '\0') + std::string(20, '\0') + red3_run(v) + std::string(16, '\0') +
                    "JUCEPrivateData" + std::string(8, '\0');
    common::set_le32(c, 0, static_cast<std::uint32_t>(c.size() - 16));
    c[4] = 1;
    return c;
}
std::string red3_library() {
    std::string state = std::string("\x01\0\0\0", 4);
    common::put_le32(state, 0);
    common::put_be32(state, 0);
    state += std::string(4, '\0') + "FCUSrd3CR3Cs";
    common::put_le32(state, 16 + 72);
    state += "tffp" + std::string("\x00\x00\x02\x00\x00\x00\x00\x00\x00\x01\x01\x00", 12) + red3_run('\x11');
    state += std::string("\x0c\0\0\0", 4) + "tffp" + std::string(8, '\0');
    common::set_le32(state, 4, static_cast<std::uint32_t>(state.size() - 8));
    std::string body = std::string("\x17\x10\x03", 3);
    common::put_le32(body, 16);
    body += "Red 3 Compressor";
    for (const char* code : {"SUCF", "C3dr", "sC3R"}) body += code;
    body += std::string("\x02\x00\x01\x00\x00\x00\x00", 7);
    const std::string effect = "com.focusrite.red3";
    common::put_le32(body, static_cast<std::uint32_t>(effect.size()));
    body += effect + std::string(4, '\0');
    common::put_le32(body, 2);
    common::put_le32(body, 2);
    std::string type = std::string("\x5a\x09\x00", 3);
    common::put_le32(type, static_cast<std::uint32_t>(body.size()));
    type += body;
    std::string two;
    for (int k = 0; k < 8; ++k) two.push_back(k == 0 ? '\x02' : '\0');
    return teacher_library("FCUSrd3C", "FCUSrd3CR3Cs",
                           {{"in", 1, two}, {"out", 1, two}, {"state", 3, state}, {"chunk", 3, red3_chunk('\x11')},
                            {"type", 3, type}, {"name", 3, "Red 3 Compressor"}},
                           RED3_IDENT);
}
Row red3_row() {
    const std::string chunk = red3_chunk('\x42');
    const common::Bytes header = common::pin_header("rd3C", common::PIN_MAGIC + 1, {1, 2}, {1, 2},
                                                    static_cast<std::int32_t>(chunk.size()), 0, 0x00100000);
    Row r{"Focusrite's Red 3 Compressor from its teacher, REAPER's nine values in Focusrite's frame",
          48000,
          {{"Bass st.wav", 1.0}},
          {{"Bass", {{"Bass", 0, 1.0, 0, "Bass st.wav"}},
            "    <FXCHAIN\n      BYPASS 0 0 0\n      <VST \"VST3: Red 3 Compressor (Focusrite)\" \"Red 3.vst3\" 0 \"\" " +
                RED3_IDENT + " \"\"\n        " + common::base64_encode(header) + "\n        " +
                common::base64_encode(chunk) + "\n      >\n    >\n"}}};
    r.widths = {{"Bass st.wav", 2}};
    r.teachers = red3_library();
    r.told = {"track 1 'Bass': plug-in VST3: Red 3 Compressor (Focusrite) is written as Red 3 Compressor in Pro Tools"};
    // harlune names the insert by its Pro Tools codes, bypassed: it has no rule back for its state.
    r.reads = {{"addinsert", "Bass                 insert a  Red 3 Compressor           b'FCUSrd3CR3Cs'"}};
    r.held = {"      <VST \"VST3: Red 3 Compressor\" \"\" 0 \"\" 2338254135{" + upper_hex("FCUSrd3C")};
    return r;
}

// Mono tracks given Avid Trims from the library's teacher: one for the track's inverted polarity
// (read back, without harlune's stand-ins, as the track's own), one for REAPER's Volume
// Adjustment at -3 on its slider (planned -3.01 dB).
std::vector<Row> trim_rows() {
    Row flip{"an Avid Trim from the teacher library for a mono track's inverted polarity",
             48000,
             {{"Vox.wav", 1.0}},
             {{"Vox", {{"Vox take", 0, 1.0, 0, "Vox.wav"}}, "    IPHASE 1\n"}}};
    flip.held = {"    IPHASE 1\n"};
    flip.teachers = trim_library();
    flip.hargs = {"--no-stand-ins"};
    Row gain{"an Avid Trim from the teacher library for a Volume Adjustment's gain",
             48000,
             {{"Gtr.wav", 1.0}},
             {{"Gtr", {{"Gtr take", 0, 1.0, 0, "Gtr.wav"}},
               "    <FXCHAIN\n      BYPASS 0 0 0\n      <JS utility/volume \"\"\n        -3 150\n      >\n    >\n"}}};
    gain.held = {"      PRESETNAME \"Avid Trim -3.01 dB\"\n"};
    gain.teachers = trim_library();
    // A stereo track's inverted polarity: the build's own multi-mono Trim, both sides flipped.
    Row stereo{"the multi-mono Trim for a stereo track's inverted polarity, read back as the track's own",
               48000,
               {{"Pad st.wav", 2.0}},
               {{"Pad", {{"Pad", 0, 2.0, 0, "Pad st.wav"}}, "    IPHASE 1\n"}}};
    stereo.held = {"    IPHASE 1\n"};
    stereo.hargs = {"--no-stand-ins"};
    stereo.widths = {{"Pad st.wav", 2}};
    // No Trim in the library: the polarity is not written, and nothing stands in its place (the
    // project holds no plug-in there).
    Row bare{"a mono track's inverted polarity with no Avid Trim in the library, not written",
             48000,
             {{"Vox.wav", 1.0}},
             {{"Vox", {{"Vox take", 0, 1.0, 0, "Vox.wav"}}, "    IPHASE 1\n"}}};
    bare.told = {"track 1 'Vox': plug-in Avid Trim (the track's polarity: REAPER's phase invert): NOT written: no Avid Trim "
                 "is in the plug-in library this converter was given"};
    bare.absent = {"Trim"};
    return {flip, gain, stereo, bare};
}

// A bypassed and an offline Volume Adjustment on stereo tracks: multi-mono Trims, one bypassed
// and one inactive, each read back as a bypassed volume in its place.
Row bypassed_trim_row() {
    const auto chain = [](const char* bypass) {
        return std::string("    <FXCHAIN\n      BYPASS ") + bypass + "\n      <JS utility/volume \"\"\n        -6 150\n      >\n    >\n";
    };
    Row r{"a bypassed and an offline Volume Adjustment as a bypassed and an inactive multi-mono Trim",
          48000,
          {{"Pad st.wav", 1.0}, {"Keys st.wav", 1.0}},
          {{"Pad", {{"Pad", 0, 1.0, 0, "Pad st.wav"}}, chain("1 0 0")}, {"Keys", {{"Keys", 0, 1.0, 0, "Keys st.wav"}}, chain("0 1 0")}}};
    r.widths = {{"Pad st.wav", 2}, {"Keys st.wav", 2}};
    r.told = {"addinsert: insert a of 'Pad': the empty member replaced by Pro Tools' own multi-mono Trim insert, BYPASSED,",
              "addinsert: insert a of 'Keys': the empty member replaced by Pro Tools' own multi-mono Trim insert, made INACTIVE,"};
    r.reads = {{"addinsert", "Pad                  insert a  Trim                       b'DigiTrimTR11' BYPASSED  "},
               {"addinsert", "Keys                 insert a  Trim                       b'DigiTrimTR11' INACTIVE  "}};
    r.held = {"      BYPASS 1 0 0\n      <JS utility/volume \""};
    r.absent = {"BYPASS 0 0 0\n      <JS utility/volume"};
    return r;
}

// harlune's report names the placeholders it reads back by the plug-ins' names, never by the
// codes the session writer made for them.
Row placeholder_names_row() {
    Row r{"placeholders named in harlune's report by their plug-ins' names",
          48000,
          {{"Gtr.wav", 1.0}},
          {{"Gtr", {{"Gtr take", 0, 1.0, 0, "Gtr.wav"}}, PLACEHOLDER_CHAIN}}};
    r.reported = {"[defaults] Zephyr Smear", "[defaults] Echo Cave", "[defaults] loser/3BandEQ"};
    r.absent = {"Qrvl"};
    return r;
}

// An item REAPER plays in a channel mode is left out, named by what it plays of its file; its
// track, whose only other content is a chain, is still made with the chain.
Row channel_mode_row() {
    Row r{"an item of one channel of a stereo file left out, its track of plug-ins made",
          48000,
          {{"s.wav", 1.0}},
          {{"Left only", {{"s.wav", 0, 1.0, 0, "s.wav", "      CHANMODE 3\n"}}, PLACEHOLDER_CHAIN}}};
    r.widths = {{"s.wav", 2}};
    r.back = std::vector<Track>{{"Left only", {}}};
    r.told = {"track 1 'Left only', item 's.wav' at 0.0 s: channel mode 3 (the file's left channel alone: not taught)",
              "track 1 'Left only' holds no audio item that is written (1 item(s) left out"};
    r.reported = {"[defaults] Zephyr Smear", "[defaults] Echo Cave"};
    return r;
}

// Two files whose names differ only in letter case are two files here, and would be one in
// the session's Audio Files: the first is written and plays as it did, the item of the second is
// left out and named.
Row case_only_names_row() {
    Row r{"two files whose names differ only in letter case, one played whole",
          48000,
          {{"take.wav", 5.0}, {"Take.WAV", 3.0}},
          {{"Vox", {{"new", 0, 5.0, 0, "take.wav"}}}, {"Case", {{"case", 2.0, 3.0, 0, "Take.WAV"}}}}};
    r.back = std::vector<Track>{{"Vox", {{"take", 0, 5.0, 0, "take.wav"}}}, {"Case", {}}};
    r.told = {"track 2 'Case', item 'case' at 2.0 s: two different files named Take.WAV (",
              "track 2 'Case' holds no audio item that is written (1 item(s) left out"};
    return r;
}

// Two files of one name in two folders: the second is copied into the session's Audio Files under
// its name numbered and its item plays that copy, named as written differently.
Row one_name_two_folders_row() {
    Row r{"two files of one name in two folders, the second copied under its name numbered",
          48000,
          {{"Take1/kick.wav", 1.0}, {"Take2/kick.wav", 0.5}},
          {{"Kick", {{"take 1", 0, 1.0, 0, "Take1/kick.wav"}, {"take 2", 2.0, 0.5, 0, "Take2/kick.wav"}}}}};
    r.back = std::vector<Track>{{"Kick", {{"take 1", 0, 1.0, 0, "kick.wav"}, {"take 2", 2.0, 0.5, 0, "kick-01.wav"}}}};
    r.told = {"item 'take 2' at 2.0 s: its file ", "Take2/kick.wav is written as kick-01.wav in the session's Audio Files"};
    r.untold = {"two different files named"};
    r.sorvant_reported = {"WRITTEN DIFFERENTLY", "audio files of one name (letter case aside) in several folders, or "
                                                 "of the name of a copy the converter makes: each after the first is "
                                                 "copied into the session's Audio Files under its name numbered"};
    return r;
}

// Two files of one name in two folders, named where they lie (--reference): read back, each item
// plays its own file.
Row one_name_two_folders_referenced_row() {
    return {"two files of one name in two folders named where they lie (--reference), each item playing its own",
            48000,
            {{"day1/kick.wav", 1.0}, {"day2/kick.wav", 0.5}},
            {{"Kick d1", {{"kick", 0, 1.0, 0, "day1/kick.wav"}}}, {"Kick d2", {{"kick", 0.5, 0.5, 0, "day2/kick.wav"}}}},
            true};
}

// A track's hardware outputs are not written: each is named with what the session plays in its
// place. Vox also plays through the master; Print, its master send off, takes a receive and plays
// only to its hardware output, so in the session it plays nowhere.
Row hardware_outputs_row() {
    Row r{"hardware outputs named as not written, with what the session plays in their place",
          48000,
          {{"Vox.wav", 1.0}},
          {{"Vox", {{"Vox take", 0, 1.0, 0, "Vox.wav"}}, "    HWOUT 0 0 1 0 0 0 0 -1:U -1\n"},
           {"Print", {}, "    MAINSEND 0 0\n    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n    HWOUT 2 0 1 0 0 0 0 -1:U -1\n",
            std::nullopt, Recv{0, 1, false}, 0}}};
    r.told = {"track 1 'Vox': a hardware output to outputs 1/2: NOT written: the session plays the track through its "
              "main output only",
              "track 2 'Print': a hardware output to outputs 3/4: NOT written: its master send is off, so in the project "
              "the track is heard there and not through the master; the session writes it with NO main output: the "
              "track plays NOWHERE in the session"};
    r.untold = {"HWOUT ("};
    r.sorvant_reported = {"NOT WRITTEN",
                          "hardware outputs of tracks that also play through the master: not written, so the session "
                          "plays each such track through its main output only",
                          "hardware outputs of tracks whose master send is off and that send nowhere else: not "
                          "written; the session writes each such track with no main output, so the track plays "
                          "nowhere in the session"};
    return r;
}

// A side chain: 'Kick Key' feeds channels 3/4 of the 4-channel 'Bass', the key of a gate or of a
// ReaComp there; a stereo master plays neither channel. Of no master send, the key is heard
// nowhere in the project and stays silent in the session, its key named lost; of its master send
// on, it plays as before. Either way 'Bass' is made with its item: only the receive is not.
std::vector<Row> key_rows() {
    const std::string gate = "    <FXCHAIN\n      BYPASS 0 0 0\n      <JS Liteon/sidechaingate \"\"\n        0 0 0 0\n      >\n    >\n";
    const std::string comp = "    <FXCHAIN\n" + readback::reacomp_block() + "    >\n";
    const std::string into34 = "    NCHAN 4\n    AUXRECV 0 3 1 0 0 0 0 0 2 -1:U 0 -1 ''\n";
    const std::string unheard = "track 1 'Kick Key': master send OFF, and what takes from it and is not written, 1 "
                                "receive(s), lands on channels 3/4 of track 2 'Bass', which reach no output in REAPER (only "
                                "a plug-in there can read them, as its key): the track is written with NO main output, "
                                "silent as in the project, and that key input is NOT written";
    auto row = [&](const char* what, const std::string& fx, bool keyed_off) {
        Row r{what,
              48000,
              {{"Kick.wav", 1.0}, {"Bass.wav", 1.0}},
              {{"Kick Key", {{"Kick", 0, 1.0, 0, "Kick.wav"}}, keyed_off ? "    MAINSEND 0 0\n" : "", std::nullopt,
                std::nullopt, keyed_off ? 0 : 1},
               {"Bass", {{"Bass", 0, 1.0, 0, "Bass.wav"}}, into34 + fx, std::nullopt, std::nullopt, 1}}};
        r.told = {"track 2 'Bass': receive from track 1: mono sum, phase or other channels than 1 and 2 (0 0 0 2)"};
        if (keyed_off) r.told.push_back(unheard);
        r.untold = {"'Bass Aux'", "TRACKS NOT MADE", "KEEPS its main output"};
        r.sorvant_reported = {"2 Bass 1 0 1 mono audio"};
        return r;
    };
    // A ReaComp that listens to its key pins: its key is the Dyn3's key input, fed by the key's
    // own aux track of no output, and the key track stays silent.
    Row keyed = row("a key of no master send into a ReaComp listening to its key channels, the Dyn3's key input", "", true);
    keyed.tracks[1].lines = into34 + "    <FXCHAIN\n" + readback::reacomp_block(true) + "    >\n";
    keyed.told = {"track 1 'Kick Key': its master send is off: written with NO main output (it plays through its 1 send(s))",
                  "is written as the Dyn3's key input 'Bus 9'"};
    keyed.sorvant_reported.clear();
    keyed.after = {{"Bass Key", {}}};
    // The key's channels reach no output where the receiving track's master send is off and
    // another track takes only its first two, or where its main send lands past a folder's 1/2.
    Row off = row("a key into a gate's key channels of a track of no master send, another track taking its 1/2, silent",
                  gate, true);
    off.tracks[1].lines = into34 + "    MAINSEND 0 0\n" + gate;
    off.tracks[1].mainsend = 0;
    off.tracks.push_back({"Print", {}, "    AUXRECV 1 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n", std::nullopt, Recv{1, 1, false}, 1});
    off.sorvant_reported.clear();
    off.untold = {"TRACKS NOT MADE", "KEEPS its main output"};
    Row past = row("a key into a gate's key channels of a track sending to a 4-channel folder's 3/4, silent", gate, true);
    past.tracks.insert(past.tracks.begin() + 1, Track{"Bus", {}, "    ISBUS 1 1\n    NCHAN 4\n"});
    past.tracks[2].lines = "    ISBUS 2 -1\n    MAINSEND 1 2\n" + into34 + gate;
    past.tracks[2].mainsend = 0;
    past.told = {"track 3 'Bass': receive from track 1: mono sum, phase or other channels than 1 and 2 (0 0 0 2)",
                 "track 1 'Kick Key': master send OFF, and what takes from it and is not written, 1 receive(s), lands on "
                 "channels 3/4 of track 3 'Bass', which reach no output in REAPER"};
    past.sorvant_reported.clear();
    // A receive of MIDI only carries none of the track's audio: heard nowhere, it stays silent.
    Row midi = row("a track of no master send whose only receive takes MIDI, silent", gate, true);
    midi.tracks[1].lines = "    NCHAN 4\n    AUXRECV 0 0 1 0 0 0 0 -1 0 -1:U 0 -1 ''\n" + gate;
    midi.told = {"track 1 'Kick Key': its master send is off: written with NO main output (nothing takes from it either: "
                 "it is silent in the project and in the session)"};
    midi.sorvant_reported.clear();
    // A key track heard only on a hardware output of its own plays nowhere in the session, and its
    // account says so.
    Row hw = row("a key of no master send into a gate's key channels, the key heard on a hardware output", gate, true);
    hw.tracks[0].lines += "    HWOUT 2 0 1 0 0 0 0 -1:U -1\n";
    hw.told.push_back("track 1 'Kick Key': a hardware output to outputs 3/4: NOT written: its master send is off, so in "
                      "the project the track is heard there and not through the master; the session writes it with NO "
                      "main output: the track plays NOWHERE in the session");
    hw.untold.push_back("through its main output in their place");
    hw.sorvant_reported.clear();
    // A hidden key under "Leave out hidden tracks", into a ReaComp listening to its key channels
    // through a muted receive, which cannot be the Dyn3's key: the key track is left out on the
    // first trip, as the next trip leaves it out.
    Row hidden = row("a hidden key whose receive cannot be a Dyn3's key, left out with hidden tracks", "", true);
    hidden.tracks[0].lines += "    SHOWINMIX 0 0 0 0\n";
    hidden.tracks[1].lines = "    NCHAN 4\n    AUXRECV 0 3 1 0 1 0 0 0 2 -1:U 0 -1 ''\n    <FXCHAIN\n" +
                             readback::reacomp_block(true) + "    >\n";
    hidden.sargs = {"--skip-hidden-tracks"};
    hidden.back = std::vector<Track>{hidden.tracks[1]};
    hidden.told = {"its key (what arrives on channels 3/4) NOT written: the receive is muted",
                   "track 1 'Kick Key': hidden in REAPER: NOT written"};
    hidden.untold.push_back("KEPT");
    hidden.sorvant_reported.clear();
    return {row("a key of no master send into a gate's key channels, silent", gate, true),
            row("a key of no master send into the key channels of a ReaComp written as Dyn3, silent", comp, true),
            row("a key into a gate's key channels, the receiving track made with its item", gate, false),
            keyed,
            off,
            past,
            midi,
            hw,
            hidden};
}

// An item named by its file, extension and all, that plays the whole file is the file's own clip,
// named without the extension: said among what is written differently.
Row file_named_item_row() {
    Row r{"an item named by its file with the extension, the file's own clip",
          48000,
          {{"m.wav", 1.0}},
          {{"A", {{"m.wav", 0, 1.0, 0, "m.wav"}}}}};
    r.told = {"item 'm.wav' at 0.0 s: plays its whole file, so it is the file's own clip 'm' (the item's name is not kept)"};
    r.held = {"      NAME \"m\"\n"};
    return r;
}

// A MIDI or instrument track sends the MIDI volume and pan of a new Pro Tools track when playback
// starts, where REAPER sends none: sorvant names them where an item does not open on its own,
// and harlune writes them as CC 7 and CC 10 at each clip's start, its report saying what CC 7
// does to a synth's level. A track whose items open on their own plays them as in the project.
Row midi_fader_row() {
    const std::string own = "        E 0 b0 07 64\n        E 0 b0 0a 30\n        E 0 90 40 64\n        E 480 80 40 00\n"
                            "        E 1440 b0 7b 00\n";
    Row r{"a MIDI track's fader and pan as CC 7 and CC 10, named in both reports",
          48000,
          {},
          {{"Piano", {{"Piano part", 0.5, 1.0, 0, "", "", std::nullopt, {}, 0, MIDI_PIANO}}, VSTI},
           {"Strings", {{"Strings part", 0.5, 1.0, 0, "", "", std::nullopt, {}, 0, own}}, VSTI}}};
    r.lines = "  TEMPO 120 4 4\n";
    r.told = {"track 1 'Piano': MIDI volume 96 and pan 64 (the centre), a new Pro Tools track's: Pro Tools sends them "
              "from this track when playback starts, where REAPER sends none; an instrument that obeys CC 7 plays 4.9 dB "
              "below its full level (40 log10(96/127)) until the track's own CC 7 (an item that opens on a CC 7 and a "
              "CC 10 of its own plays as in the project: 1 of its 1 sounding MIDI item(s) do not)"};
    r.untold = {"track 2 'Strings': MIDI volume"};
    r.held = {"        E 0 b0 07 60\n"};
    r.reported = {"WRITTEN DIFFERENTLY", "      Piano: CC 7 96 (-4.9 dB)\n"};
    r.sorvant_reported = {"WRITTEN DIFFERENTLY", "MIDI volume 96 and pan 64 (the centre), a new Pro Tools track's"};
    return r;
}

// A track of audio items and MIDI items is written as its audio track and an instrument track of
// its MIDI items. Its instrument, of no Pro Tools form known, keeps its place on the instrument
// track as a placeholder, which harlune reads back as the instrument: the instrument track comes
// back an instrument's, at its fader, so a further trip writes it as this one did.
Row split_instrument_row() {
    const Item audio{"Keys take", 0, 1.0, 0, "Keys.wav"};
    const Item part{"Keys part", 1.0, 1.0, 0, "", "", std::nullopt, {}, 0, MIDI_PIANO};
    Row r{"the instrument of a track of audio items and MIDI items comes back on its instrument track",
          48000,
          {{"Keys.wav", 1.0}},
          {{"Keys", {audio, part}, "    VOLPAN 0.5 0 -1 -1 1\n" + VSTI}}};
    r.lines = "  TEMPO 120 4 4\n";
    r.told = {"track 1 'Keys': plug-in VSTi: Synth (Maker) is in the session as an INACTIVE placeholder insert named 'Synth'"};
    r.back = std::vector<Track>{{"Keys", {audio}}, {"Keys MIDI", {part}, "", Mix{0.5, 0, 0}}};
    r.held = {"      <VST \"VSTi: Synth (Maker)\" "};
    return r;
}

// A mono track whose plug-in (here a Trim whose teacher holds only a one-in, two-out form) makes it
// stereo: written as a mono track with a stereo strip after that insert, its knobs hard left and
// right, its fader at the pan law's centre gain; harlune reads its two sides back as dual pan, hard
// left and right, at that fader.
Row widened_row() {
    Row r{"a mono track made stereo by a plug-in of one input and two outputs",
          48000,
          {{"Pad.wav", 1.0}},
          {{"Pad", {{"Pad take", 0, 1.0, 0, "Pad.wav"}}, "    IPHASE 1\n"}}};
    r.lines = "  PANLAW 0.707946\n";
    r.teachers = trim_library(2);
    r.told = {"track 'Pad': a mono strip after an insert of two outputs: pan knobs -100 and 100",
              "track 1 'Pad': the plug-in above makes this mono track STEREO: its two pan knobs are written hard left "
              "and right (as Pro Tools has them on such a track), and its fader -3.0 dB"};
    r.held = {"    VOLPAN 0.707946 0 -1 -1.000000 1.000000\n", "    PANMODE 6\n"};
    return r;
}

// An All Notes Off inside a MIDI item cuts the note sounding there: it comes back at its tick, the
// note ending there, and only the one on the source's last tick is taken for REAPER's end of the source.
Row all_notes_off_row() {
    Row r{"an All Notes Off inside a MIDI item comes back where it cuts the note",
          48000,
          {},
          {{"Keys", {{"Keys part", 0, 1.0, 0, "", "", std::nullopt, {}, 0,
                      "        E 0 90 3c 64\n        E 960 b0 7b 00\n        E 940 80 3c 00\n        E 20 b0 7b 00\n"}}}}};
    r.lines = "  TEMPO 120 4 4\n";
    r.held = {"        E 0 b0 07 60\n        E 0 b0 0a 40\n        E 0 90 3c 64\n        E 960 80 3c 00\n        E 0 b0 7b 00\n"};
    return r;
}

// An All Notes Off inside a source cuts the note sounding there, and the note-off that follows
// ends nothing: the note begun after it on that key ends at the next note-off, on its own tick (a
// note of no length, held a tick). It comes back as REAPER plays it, not as the note-offs pair.
Row note_after_all_notes_off_row() {
    const std::string events = "        E 0 90 3c 64\n        E 240 b0 7b 00\n        E 240 90 3c 50\n        E 0 80 3c 00\n"
                               "        E 240 80 3c 00\n        E 3360 b0 7b 00\n";
    Row r{"an All Notes Off inside a MIDI source, a note on its key after it",
          48000,
          {},
          {{"Keys", {{"Keys part", 0, 2.0, 0, "", "", std::nullopt, {}, 0, events}}, VSTI}}};
    r.lines = "  TEMPO 120 4 4\n";
    r.held = {"        E 240 80 3c 00\n        E 0 b0 7b 00\n        E 240 90 3c 50\n        E 1 80 3c 00\n"};
    return r;
}

// Drum hits whose note-on and note-off stand on one tick, which REAPER sends and a one-shot
// instrument plays, come back playing (not muted) one tick long; a hit one tick long comes back
// as it went, so a further trip changes nothing.
Row drum_hits_row() {
    Row r{"drum hits of no length come back playing, one tick long",
          48000,
          {},
          {{"Drums", {{"Drums part", 0, 2.0, 0, "", "", std::nullopt, {}, 0,
                       "        E 0 99 24 64\n        E 120 89 24 00\n        E 360 99 26 64\n        E 0 89 26 00\n"
                       "        E 480 99 26 7f\n        E 1 89 26 00\n        E 2879 b9 7b 00\n"}}}}};
    r.lines = "  TEMPO 120 4 4\n";
    r.held = {"        E 0 b0 07 60\n        E 0 b0 0a 40\n        E 0 90 24 64\n        E 120 80 24 00\n"
              "        E 360 90 26 64\n        E 1 80 26 00\n        E 479 90 26 7f\n        E 1 80 26 00\n"};
    r.absent = {"        Em "};
    r.told = {"MIDI item: 1 note(s) whose note-on and note-off stand on one tick (no length): written 1/960 of a quarter "
              "note long"};
    return r;
}

// A hit of no length a quarter of a tick before its item's end: REAPER sends it and the item's
// end stops it; it comes back playing, one tick long past the item's end, which stops it again.
Row end_hit_row() {
    Row r{"a drum hit of no length just before its item's end comes back playing",
          48000,
          {},
          {{"Drums", {{"Drums part", 0, 1.999609375, 0, "", "", std::nullopt, {}, 0,
                       "        E 3839 99 24 64\n        E 0 89 24 00\n        E 1 b9 7b 00\n"}}}}};
    r.lines = "  TEMPO 120 4 4\n";
    r.held = {"        E 3839 90 24 64\n        E 1 80 24 00\n"};
    r.absent = {"        Em "};
    r.told = {"MIDI item: 1 note(s) of no length less than 1/960 of a quarter note before the item's end: written from "
              "their start to the item's end, where REAPER stops them too"};
    return r;
}

// A sysex message keeps its own tick, and release velocities their values. Controllers sent
// ahead of the notes of their tick come back ahead of them, which hear them, in their own order,
// with the MIDI volume and pan harlune adds among them.
Row midi_events_row() {
    Row r{"a sysex message and release velocities come back where and as they were",
          48000,
          {},
          {{"Keys", {{"Keys part", 0, 2.0, 0, "", "", std::nullopt, {}, 0,
                      "        E 0 b0 4a 20\n        E 0 b0 01 7f\n        E 0 90 3c 64\n        E 480 80 3c 7f\n"
                      "        <X 1440 0\n          8H5/CQH3\n        >\n        E 480 90 3e 64\n        E 480 80 3e 21\n"
                      "        E 960 b0 7b 00\n"}}}}};
    r.lines = "  TEMPO 120 4 4\n";
    r.held = {"        E 0 b0 07 60\n        E 0 b0 0a 40\n        E 0 b0 4a 20\n        E 0 b0 01 7f\n        E 0 90 3c 64\n"
              "        E 480 80 3c 7f\n        <X 1440 0\n          8H5/CQH3\n        >\n        E 480 90 3e 64\n"
              "        E 480 80 3e 21\n"};
    return r;
}

// A clip gain line whose stored points read as a MIDI block's header (-3.42 dB, then -2.5 dB at
// sample 81408, 318 × 256), its span over the first record of the clip list after it: the MIDI
// clip keeps its controllers.
Row gain_points_row() {
    Row r{"a clip gain line whose points look like a MIDI block's header, and a MIDI clip's controller",
          48000,
          {{"Tone.wav", 2.0}},
          {{"Tone", {{"Tone part", 0.859, 0.762, 0.934, "Tone.wav",
                      "      <VOLENV\n        ACT 1 -1\n        PT 0 1 0\n        PT 0.649 0.674674585 0\n        PT 0.762 0.749894209 0\n      >\n"}}},
           {"Keys", {{"Keys part", 1.5, 3.5, 0, "", "", std::nullopt, {}, 0, "        E 0 b0 01 60\n        E 5040 90 4e 3e\n        E 720 80 4e 60\n"}}}}};
    r.lines = "  TEMPO 120 4 4\n";
    r.held = {"        E 0 b0 01 60\n"};
    return r;
}

// An item's snap offset has no place in the session (a clip's sync point is its start): the
// report names it among what is not written, and does not say that everything was carried.
Row snap_offset_row() {
    Row r{"an item's snap offset, named in the report as not written", 48000, {{"a.wav", 2.0}},
          {{"Edits", {{"snap", 1.0, 1.0, 0, "a.wav", "      SNAPOFFS 0.25\n"}}}}};
    r.sorvant_reported = {"NOT WRITTEN", "SNAPOFFS 0.25: the item's snap offset is not written"};
    return r;
}

// With hidden tracks left out, a hidden return a shown track sends to is kept; written as an
// aux track it is shown, and the report says so.
Row hidden_return_row() {
    Row r{"a hidden return kept for a shown track's send, written shown as an aux track", 48000, {{"a.wav", 3.0}},
          {{"Vox", {{"v", 0, 2.0, 0, "a.wav"}}},
           {"Hidden verb", {}, "    SHOWINMIX 0 0.6667 0.5 0 0.5 0 0 0 0\n    AUXRECV 0 0 0.4 0 0 0 0 0 0 -1:U 0 -1 ''\n"}}};
    r.sargs = {"--skip-hidden-tracks"};
    r.sorvant_reported = {"1 track hidden in REAPER is kept, and written SHOWN as an aux track"};
    return r;
}

// With hidden tracks left out, a hidden track that plays is named among what is not written,
// beside the other elements there.
Row hidden_left_out_row() {
    Row r{"a hidden track that plays, left out and named among what is not written", 48000, {{"a.wav", 2.0}},
          {{"Edits", {{"snap", 1.0, 1.0, 0, "a.wav", "      SNAPOFFS 0.25\n"}}},
           {"Gone", {{"g", 0, 1.0, 0, "a.wav"}}, "    SHOWINMIX 0 0 0 0\n"}}};
    r.sargs = {"--skip-hidden-tracks"};
    r.back = std::vector<Track>{r.tracks[0]};
    r.sorvant_reported = {"NOT WRITTEN - 2 elements",
                          "track 2 'Gone': hidden in REAPER: left out, as \"Leave out hidden tracks\" asks"};
    return r;
}

// A MARKER line whose name holds quotes REAPER does not write (its fields shift, so its flags
// are no number) is left out and named; the project converts with its other marker.
Row unreadable_marker_row() {
    Row r{"a MARKER line that does not read, left out while the other marker is written", 48000, {{"a.wav", 2.0}},
          {{"A", {{"a", 0, 2.0, 0, "a.wav"}}}}};
    r.lines = "  MARKER 1 12.0 \"A \\\"b\\\" c\" 0\n  MARKER 2 1 Verse 0\n";
    r.held = {"  MARKER 1 1.0000000000 \"Verse\" 0"};
    r.sorvant_reported = {"NOT WRITTEN", "MARKER line 1 (id 1 at 12.0 s): MARKER flags is not a number"};
    return r;
}

// Keys plays iZotope BreakTweaker, a VSTi of twelve outputs predicted from Pro Tools' list, and
// three tracks take its outputs 3-4 (before its fader), 5-6 (after it) and 11-12: written as aux
// tracks whose inputs are the instrument's plug-in output paths, which harlune reads back as
// receives of those outputs.
Row plugout_row() {
    const std::string state(64, '\x11');
    std::vector<std::uint64_t> outs;
    for (int k = 0; k < 12; ++k) outs.push_back(std::uint64_t{1} << k);
    const common::Bytes header =
        common::pin_header("BrTw", common::PIN_MAGIC, {}, outs, static_cast<std::int32_t>(state.size()), 0, 0);
    const std::string chain = "    <FXCHAIN\n      <VST \"VSTi: BreakTweaker (iZotope)\" BreakTweaker.so 0 \"\" 1112823604<" +
                              upper_hex("VSTBrTwbreaktwea") + "> \"\"\n        " + common::base64_encode(header) +
                              "\n        " + common::base64_encode(state) + "\n        AAAQAAAA\n      >\n    >\n";
    auto fed = [](const std::string& name, int chan, int mode) {
        return Track{name, {}, cfmt("    AUXRECV 0 %d 1 0 0 0 0 %d 0 -1:U 0 -1 ''\n", mode, chan), std::nullopt,
                     Recv{0, 1, false, chan}};
    };
    Row r{"a multi-output instrument's outputs 3-4, 5-6 and 11-12 as the inputs of three aux tracks",
          48000,
          {},
          {{"Keys", {{"Keys part", 0.5, 1.0, 0, "", "", std::nullopt, {}, 0, MIDI_PIANO}}, chain},
           fed("Hats", 2, 3),
           fed("Snare", 4, 0),
           fed("Perc", 10, 3)}};
    r.lines = "  TEMPO 120 4 4\n";
    r.aaxtable = "manufacturer\tproduct\tid\tin\tout\tstem_in\tstem_out\tnative\teffect\tname\tsc\tg41\tvendor\n"
                 "iZtp\tBrTw\tBT02\t2\t2\t1\t1\t1\tcom.test.BT02\tBreakTweaker\t-100\t0\tiZotope\n";
    r.told = {"addplugout: insert a of 'Keys': its run after the 0x260e 326 -> 426 bytes, slots [1, 2, 5]",
              "addplugout: aux 'Hats' (stereo): input '' -> 'Aux 1', the instrument's outputs 3-4",
              "addplugout: aux 'Snare' (stereo): input '' -> 'Aux 2', the instrument's outputs 5-6",
              "addplugout: aux 'Perc' (stereo): input '' -> 'Aux 5', the instrument's outputs 11-12"};
    // The instrument track carries as many channels as its highest output fed.
    r.held = {"    NCHAN 12\n"};
    return r;
}

// A mono track panned -70% under a pan law of its own, -3 dB at the center, in a project whose
// law is the linear -6 dB one, which the session takes as its Pan Depth. REAPER plays the track
// at 0.912 left and 0.212 right; under the project's law harlune's -62% at +1.0 dB plays those
// sides within 0.04 dB.
Row own_pan_law_row() {
    Row r{"a mono track under a pan law of its own, planned under that law",
          48000,
          {{"Vox.wav", 1.0}},
          {{"Mono vox", {{"Vox take", 0, 1.0, 0, "Vox.wav"}}, "    VOLPAN 1 -0.7 0.707107 -1 1\n", Mix{1.12128, -0.62}}}};
    r.lines = "  PANLAW 0.5\n  PANLAWFLAGS 2\n";
    r.told = {"track 1 'Mono vox': the track's own pan law, -3.01 dB at the center, in place of the project's -6.02 dB"};
    return r;
}

// A marker named by 28 letters of ASCII and 114 Cyrillic ones, 256 bytes: the session holds its
// first 255 bytes cut back to the last whole letter, and the project is converted whole.
Row long_marker_row() {
    const std::string zhe = common::replace_all(std::string(114, '.'), ".", "\xd0\xb6");
    const std::string name = std::string(28, 'm') + zhe;
    const std::string kept = std::string(28, 'm') + zhe.substr(0, 226);
    Row r{"a marker name of 256 bytes, cut to the 254 of whole letters the session holds",
          48000,
          {{"Vox.wav", 1.0}},
          {{"Vox", {{"Vox take", 0, 1.0, 0, "Vox.wav"}}}}};
    r.lines = "  MARKER 1 1 \"" + name + "\" 0\n";
    r.told = {"a name of 256 bytes: the session holds 255 at most; written as '" + kept + "'"};
    r.held = {"  MARKER 1 1.0000000000 \"" + kept + "\" 0"};
    return r;
}

// Names that hold a tab: the names of real sessions hold none, so each tab is written as a
// space and named; the track keeps its strip and level, the marker its place.
Row tab_names_row() {
    Row r{"a track, an item and a marker whose names hold a tab come back with a space, each named, the track at its level",
          48000,
          {{"Vox.wav", 2.0}},
          {{"Lead\tVox", {{"tab\there", 0, 1.0, 0.5, "Vox.wav"}}, "    VOLPAN 0.5 0 -1 -1 1\n"}}};
    r.back = std::vector<Track>{{"Lead Vox", {{"tab here", 0, 1.0, 0.5, "Vox.wav"}}}};
    r.lines = "  MARKER 1 1.5 \"tab\tname\" 0\n";
    r.told = {"(beyond the 16-bit range, or a control character): written as 'Lead Vox'",
              "(beyond the 16-bit range, or a control character): written as 'tab name'",
              "(beyond the 16-bit range, or a control character): written as 'tab here'"};
    r.held = {"    NAME \"Lead Vox\"\n", "      NAME \"tab here\"\n", "  MARKER 1 1.5000000000 \"tab name\" 0",
              "    VOLPAN 0.707946 0 "};
    return r;
}

// Tracks at five of Pro Tools' heights and an aux track at the sixth: each comes back at its
// height in pixels, which sorvant reads again as the same height.
Row heights_row() {
    Row r{"tracks at Pro Tools' heights come back at their pixels",
          48000,
          {{"Vox.wav", 1.0}},
          {{"Micro", {{"Take 1", 0, 1.0, 0, "Vox.wav"}}, "    TRACKHEIGHT 16 0 0 0 0 0\n"},
           {"Mini", {{"Take 2", 0, 1.0, 0, "Vox.wav"}}, "    TRACKHEIGHT 23 0 0 0 0 0\n"},
           {"Small", {{"Take 3", 0, 1.0, 0, "Vox.wav"}}, "    TRACKHEIGHT 43 0 0 0 0 0\n"},
           {"Large", {{"Take 4", 0, 1.0, 0, "Vox.wav"}}, "    TRACKHEIGHT 192 0 0 0 0 0\n"},
           {"Jumbo", {{"Take 5", 0, 1.0, 0, "Vox.wav"}}, "    TRACKHEIGHT 300 0 0 0 0 0\n"},
           {"Verb", {}, "    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n", std::nullopt, Recv{0, 1, false}}}};
    r.held = {"    TRACKHEIGHT 16 ", "    TRACKHEIGHT 23 ", "    TRACKHEIGHT 43 ", "    TRACKHEIGHT 192 ",
              "    TRACKHEIGHT 300 ", "    TRACKHEIGHT 97 "};
    r.absent = {"    TRACKHEIGHT 19 ", "    TRACKHEIGHT 36 ", "    TRACKHEIGHT 92 "};
    return r;
}

std::vector<Row> table() {
    return {
        {"mono files, one a track",
         48000,
         {{"Bass.wav", 2.0}, {"Keys.wav", 2.0}},
         {{"Bass", {{"Bass take", 0, 2.0, 0, "Bass.wav"}}}, {"Keys", {{"Keys take", 0.5, 1.5, 0, "Keys.wav"}}}}},
        {"several files on one track, offsets into the files",
         48000,
         {{"Kick.wav", 1.0}, {"Snare.wav", 1.0}, {"Hat.wav", 2.0}},
         {{"Drums",
           {{"Kick part", 0, 0.5, 0.25, "Kick.wav"},
            {"Snare part", 1.0, 0.25, 0.5, "Snare.wav"},
            {"Hat part", 2.0, 1.0, 0.75, "Hat.wav"}}}}},
        {"repeated clips of one file, and an empty track",
         48000,
         {{"Loop.wav", 1.0}},
         {{"Loop",
           {{"Bar", 0, 0.5, 0.25, "Loop.wav"}, {"Bar", 1.0, 0.5, 0.25, "Loop.wav"}, {"Bar", 2.0, 0.5, 0.25, "Loop.wav"}}},
          {"Spare", {}}}},
        {"names with letters beyond ASCII",
         48000,
         {{"Flûte été.wav", 1.0}},
         {{"Chœur Ärger", {{"Überblendung", 0.25, 0.5, 0.125, "Flûte été.wav"}}}}},
        // Long names: each clip stays on its own track, which keeps its name; one longer than the
        // session holds is cut on a whole letter and named in the account.
        {"a track named with 65 letters before Bass",
         48000,
         {{"Long.wav", 1.0}, {"Bass.wav", 1.0}},
         {{std::string(65, 'A'), {{"Long take", 0, 1.0, 0, "Long.wav"}}}, {"Bass", {{"Bass take", 1.0, 1.0, 0, "Bass.wav"}}}}},
        {"a track named with 254 bytes of two-byte letters before Bass",
         48000,
         {{"Long.wav", 1.0}, {"Bass.wav", 1.0}},
         {{common::replace_all(std::string(127, '.'), ".", "\xc3\xa9"), {{"Long take", 0, 1.0, 0, "Long.wav"}}},
          {"Bass", {{"Bass take", 1.0, 1.0, 0, "Bass.wav"}}}}},
        long_name_row(),
        name_lengths_row(),
        renamed_items_row(),
        clip_shades_row(),
        silent_items_row(),
        line_separator_names_row(),
        midi_overlap_row(),
        {"a session at 44100 Hz",
         44100,
         {{"Vox.wav", 2.0}, {"Gtr.wav", 2.0}},
         {{"Vox", {{"Verse", 0.5, 1.0, 0.25, "Vox.wav"}}}, {"Gtr", {{"Riff", 0, 0.5, 0, "Gtr.wav"}, {"Riff", 1.0, 0.5, 0, "Gtr.wav"}}}}},
        {"a session at 96000 Hz",
         96000,
         {{"Pad.wav", 1.5}},
         {{"Pad", {{"Swell", 0.25, 1.0, 0.5, "Pad.wav"}}}}},
        {"the project's own files named where they lie (--reference)",
         48000,
         {{"Horn.wav", 2.0}, {"Tuba.wav", 1.0}},
         {{"Brass", {{"Horn line", 0, 1.0, 0.5, "Horn.wav"}, {"Tuba line", 1.5, 0.5, 0.25, "Tuba.wav"}}}},
         true},
        {"faders, a pan and a mute under an exact -3 dB pan law",
         48000,
         {{"Kick.wav", 1.0}, {"Bass.wav", 1.0}},
         {{"Kick", {{"Kick take", 0, 1.0, 0, "Kick.wav"}}, "    VOLPAN 0.501187 -0.3 -1 -1 1\n    MUTESOLO 1 0 0\n", Mix{0.501187, -0.3, 1}},
          {"Bass", {{"Bass take", 0, 1.0, 0, "Bass.wav"}}, "    VOLPAN 1.412538 0.5 -1 -1 1\n", Mix{1.412538, 0.5, 0}}},
         false,
         "  PANLAW 0.7079\n  PANLAWFLAGS 3\n"},
        // Vox's fader is written 3.01 dB up for the project's 0 dB law at the centre; its
        // post-fader send, which leaves after that fader, plays REAPER's -6.02 dB a side at -6.0 dB.
        // Read back, the receive is at unity: its level envelope holds the level, which REAPER
        // multiplies the receive's by.
        {"a track that only receives: an aux track fed by a bus, its receive a send with its level envelope",
         48000,
         {{"Vox.wav", 2.0}},
         {{"Vox", {{"Vox take", 0, 2.0, 0, "Vox.wav"}}},
          {"Verb", {},
           "    AUXRECV 0 0 0.5 0 0 0 0 0 0 -1:U 0 -1 ''\n    <AUXVOLENV\n      ACT 1 -1\n      VOLTYPE 1\n"
           "      PT 0 1 0\n      PT 1 0.5 0\n      PT 2 1 0\n    >\n",
           std::nullopt, Recv{0, 1.0, true}}},
         false,
         "  PANLAW 1\n  PANLAWFLAGS 3\n"},
        {"a fade in and a clip gain, a crossfade over two overlapping items, a muted and locked item, a coloured one",
         48000,
         {{"Gtr.wav", 8.0}},
         {{"Gtr",
           {{"Gtr one", 0, 2.0, 0, "Gtr.wav", "      FADEIN 0 0.1 0 0 0 0 0\n      FADEOUT 0 0.5 0 0 0 0 0\n      VOLPAN 0.501187 0 1 -1\n",
             ItemBack{0.1, 0.5, 0.501187, 0}},
            {"Gtr two", 1.5, 2.0, 1.5, "Gtr.wav", "      FADEIN 0 0.5 0 0 0 0 0\n", ItemBack{0.5, 0, 1, 0}},
            {"Gtr three", 4.0, 1.0, 4.0, "Gtr.wav", "      MUTE 1 0\n      LOCK 1\n", ItemBack{0, 0, 1, 1}},
            {"Gtr four", 6.0, 1.0, 6.0, "Gtr.wav", "      COLOR 16809984 B\n", ItemBack{0, 0, 1, 0}}}}},
         false,
         "",
         {"  addfades  2 fade(s) on 'Gtr': in@0+4800:eg,0.0,0.0  x@84000-12000+12000:eg,0.0,0.0\n",
          "\nFADES: a fade lies ON its clip"}},
        {"a track whose master send is off plays only through its send into an aux",
         48000,
         {{"Vox.wav", 1.0}},
         {{"Vox", {{"Vox take", 0, 1.0, 0, "Vox.wav"}}, "    MAINSEND 0 0\n", std::nullopt, std::nullopt, 0},
          {"Verb", {}, "    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n", std::nullopt, Recv{0, 1, false}, 1}},
         false,
         "",
         {"clearout: track 'Vox'" + std::string(": no main output")}},
        {"the master at -6 dB: a master fader track, the session's last",
         48000,
         {{"Vox.wav", 1.0}},
         {{"Vox", {{"Vox take", 0, 1.0, 0, "Vox.wav"}}}},
         false,
         "  MASTER_VOLUME 0.501187 0 -1 -1 1\n",
         {"addmaster: master fader track 'Master 1', fader -6.0 dB, the session's last track"},
         {},
         {},
         0.501187},
        // Under the 0 dB law with PANLAWFLAGS 3 REAPER plays Gtr's balance at +0.3 with its left side
        // 3.1 dB down: the track feeds a bus whose halves two mono aux tracks play, the left at
        // -3.1 dB; Vox plays only through its send; the master fader is the session's last track.
        {"a stereo track's balance built from two mono aux tracks, a track off the master sending into an aux, and the "
         "master at -6 dB",
         48000,
         {{"Gtr.wav", 1.0}, {"Vox.wav", 1.0}},
         {{"Gtr", {{"Gtr take", 0, 1.0, 0, "Gtr.wav"}}, "    VOLPAN 1 0.3 -1 -1 1\n"},
          {"Vox", {{"Vox take", 0, 1.0, 0, "Vox.wav"}}, "    MAINSEND 0 0\n", std::nullopt, std::nullopt, 0},
          {"Verb", {}, "    AUXRECV 1 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n", std::nullopt, Recv{1, 1, false}, 1}},
         false,
         "  PANLAW 1\n  PANLAWFLAGS 3\n  MASTER_VOLUME 0.501187 0 -1 -1 1\n",
         {"balsplit: ", "clearout: track 'Vox'", "addmaster: master fader track 'Master 1', fader -6.0 dB",
          "BUILT from two mono aux tracks, 'Gtr (L)' and 'Gtr (R)', fed by the track through Bus 11-12"},
         {},
         {},
         0.501187,
         {{"Gtr.wav", 2}},
         // The build's two aux tracks stand right after their track.
         std::vector<Track>{{"Gtr", {{"Gtr take", 0, 1.0, 0, "Gtr.wav"}}},
                            {"Gtr (L)", {}, "", Mix{0.699842, -1, 0}, Recv{0, 1, false, 1024}},
                            {"Gtr (R)", {}, "", Mix{1, 1, 0}, Recv{0, 1, false, 1025}},
                            {"Vox", {{"Vox take", 0, 1.0, 0, "Vox.wav"}}, "", std::nullopt, std::nullopt, 0},
                            {"Verb", {}, "", std::nullopt, Recv{3, 1, false}, 1}}},
        {"tempo, meter, markers and a region, 25 fps timecode, and a track soloed, large and coloured",
         48000,
         {{"Dry.wav", 4.0}},
         {{"Dry", {{"Dry take", 0, 4.0, 0, "Dry.wav"}}, "    MUTESOLO 0 2 0\n    TRACKHEIGHT 192 0 0 0 0 0\n    PEAKCOL 17715901\n"}},
         false,
         TIMED,
         {"settempo: 0x2028 Tempo, both copies: 1 event(s) -> 2: 120 BPM at 0 quarters, 90 BPM at 16 quarters",
          "setstrip: track 1 'Dry': solo False -> True"},
         {"    PT 8.0000000000 90.000000 1", "  MARKER 1 2.0000000000 \"Verse\" 0", "  MARKER 2 4.0000000000 \"Chorus\" 1",
          "  MARKER 2 6.0000000000 \"\" 1", "  TIMEMODE 1 5 -1 25 0", "    MUTESOLO 0 2 0", "    TRACKHEIGHT 192 ",
          "    PEAKCOL 17715901"},
         {{"settempo", "tempo  90.000000 BPM at tick 15360000 (16.000000 quarters)"},
          {"addmarkers", "  marker 1 'Verse' at sample 96000"},
          {"settc", "rate 25, start 0 frame(s)"}}},
        {"a tempo of 106 BPM, whose bytes the container reads as a nested block",
         48000,
         {{"Dry.wav", 1.0}},
         {{"Dry", {{"Dry take", 0, 1.0, 0, "Dry.wav"}}}},
         false,
         "  TEMPO 106 4 4\n",
         {},
         {"  TEMPO 106 4 4"},
         {{"settempo", "tempo  106.000000 BPM at tick 0 (0.000000 quarters)"}}},
        {"a beat-based track at a constant tempo", 48000, {{"Loop.wav", 4.0}}, beat_track(), false, "", {},
         {"    BEAT 2"}, {{"settick", "ticks"}}},
        // The pitched clip holds a 1:1 map of its own; the spacing of the clips after it is no stretch.
        {"a pitch-shifted item, then three items 1.2 s apart, each 1 s long",
         48000,
         {{"x.wav", 5.0}},
         {{"Vox",
           {{"pitched", 0, 1.0, 0, "x.wav", "      PLAYRATE 1 1 2 -1 0 0.0025\n"},
            {"b", 1.2, 1.0, 1.0, "x.wav"},
            {"c", 2.4, 1.0, 2.0, "x.wav"},
            {"d", 3.6, 1.0, 3.0, "x.wav"}}}},
         false,
         "",
         {},
         {"      PLAYRATE 1.000000000 1 2.000000 -1 0 0.0025"},
         {{"setelastic", "played over 48000 (100.0000%); pitch +2 semitones"}}},
        {"a stereo file on a stereo track, and an item of two takes whose second plays",
         48000,
         {{"st.wav", 1.0}, {"a.wav", 1.0}, {"b.wav", 1.0}},
         {{"Pad", {{"st", 0, 1.0, 0, "st.wav"}, {"st", 2.0, 1.0, 0, "st.wav"}}},
          {"Gtr", {{"A", 0, 1.0, 0, "a.wav", "", std::nullopt, {{"B", "b.wav", 0}}, 1}}}},
         false,
         "",
         {"take 1 'A' (a.wav) on the alternate playlist 'Gtr.01'"},
         {"    LANENAME \"Gtr\" \"Gtr.01\""},
         {{"addalts", "'Gtr'                    'Gtr' (number 1, 1 clip(s)), 'Gtr.01' (number 2, 1 clip(s))\n"}},
         std::nullopt,
         {{"st.wav", 2}}},
        // Each take plays at its own volume, the active one a later take's: the first take's in
        // the item's VOLPAN, a later one's in its TAKEVOLPAN (the playing take's pan, which a clip
        // does not hold, named). A VOLPAN line after a TAKE line is the item's, the last holding:
        // its item volume is every take's.
        {"an item of three takes at volumes and pans of their own, the second playing, its VOLPAN after a TAKE line",
         48000,
         {{"a.wav", 1.0}, {"b.wav", 1.0}, {"c.wav", 1.0}},
         {{"Gtr",
           {{"A", 0, 1.0, 0, "a.wav", "      VOLPAN 1 0 0.794328 -1\n", ItemBack{0, 0, 0.501187 * 0.501187},
             {{"B", "b.wav", 0, "      VOLPAN 0.501187 0 0.794328 -1\n      TAKEVOLPAN 0.3 0.501187 -1\n"},
              {"C", "c.wav", 0, "      TAKEVOLPAN 0 0.251189 -1\n", 0.501187 * 0.251189}},
             1, "", false, "", 0.501187 * 0.794328}}}},
         false,
         "",
         {"take 1 'A' (a.wav) on the alternate playlist 'Gtr.01'", "take 3 'C' (c.wav) on the alternate playlist 'Gtr.02'",
          "item 'B' at 0.0 s: take pan +30%"}},
        {"a beat-based track under a changing tempo", 48000, {{"Loop.wav", 4.0}}, beat_track(), false,
         "  TEMPO 120 4 4\n  <TEMPOENVEX\n    ACT 1 -1\n    PT 0 120 1\n    PT 3 90 1\n  >\n", {}, {"    BEAT 2"},
         {{"settick", "ticks"}}},
        wide_row("a 6-channel file on a 5.1 track, heard through two mono returns, the track centred as the project has it", "",
                 {"    NCHAN 6", "    VOLPAN 1.000000 0 -1 "},
                 {{"addwide", "  'Drums': 6 playlists\n    1: Drums.A1 0+96000 at 96000 (channel 0), Drums.A1 0+96000 "
                              "at 240000 (channel 0)\n"},
                  {"addbus", "5.1"}}),
        wide_row("the 5.1 track of a beat-based track, tick-based", "    BEAT 1\n", {"    NCHAN 6", "    BEAT 2"},
                 {{"settick", "ticks"}}),
        layer_row("two items overlapping with no fade: the later on a layer track",
                  {{"Gtr one", 0, 2.0, 0, "Gtr.wav"}, {"Gtr three", 3.0, 1.0, 3.0, "Gtr.wav"}},
                  {{"Gtr two", 1.0, 2.5, 0.5, "Gtr.wav"}}),
        layer_row("a stereo file on a track of mono files: on a layer track of its width",
                  {{"Gtr one", 0, 1.0, 0, "Gtr.wav"}}, {{"Gtr wide", 2.0, 1.5, 0.25, "Gtr st.wav"}}, {{"Gtr st.wav", 2}}),
        {"two tracks linking volume and mute both ways in a track group",
         48000,
         {{"Kick.wav", 1.0}, {"Snare.wav", 1.0}},
         {{"Kick", {{"Kick", 0, 1.0, 0, "Kick.wav"}}, "    GROUP_FLAGS 2 2 0 0 2 2\n"},
          {"Snare", {{"Snare", 0, 1.0, 0, "Snare.wav"}}, "    GROUP_FLAGS 2 2 0 0 2 2\n"}},
         false,
         "",
         {"REAPER track group 2: written as the Pro Tools group 'Group 2' over 'Kick', 'Snare', linking volume, mute"},
         // The session's one group is REAPER's first in harlune's project.
         {"    GROUP_FLAGS 1 1 0 0 1 1\n"},
         {{"setgroups", "  1   'Group 2'      ['Kick', 'Snare']; attribute bytes [0, 1]"}}},
        // The lead last, so that the VCA master the session appends stands in the project's place.
        {"a VCA lead of no items at -6 dB over two followers",
         48000,
         {{"Kick.wav", 1.0}, {"Snare.wav", 1.0}},
         {{"Kick", {{"Kick", 0, 1.0, 0, "Kick.wav"}}, "    GROUP_FLAGS 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1\n"},
          {"Snare", {{"Snare", 0, 1.0, 0, "Snare.wav"}}, "    GROUP_FLAGS 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1\n"},
          {"Lead", {}, "    VOLPAN 0.5 0 -1 -1 1\n    GROUP_FLAGS 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1\n", Mix{0.5}}},
         false,
         "",
         {"addvca: VCA master 'Lead', fader -6.0 dB, the session's last track",
          "REAPER track group 1: written as the Pro Tools group 'Group 1' over 'Kick', 'Snare', assigned to the VCA "
          "master 'Lead' (the project's VCA lead, fader -6.0 dB)"},
         {"    GROUP_FLAGS 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1"},
         {{"addvca", "  VCA master 'Lead': fader -6.0 dB (at +9: +0.0), assigned to 'Group 1', group number 1"}}},
        order_row(),
        own_pan_law_row(),
        long_marker_row(),
        tab_names_row(),
        heights_row(),
        trim_rows()[0],
        trim_rows()[1],
        trim_rows()[2],
        trim_rows()[3],
        bypassed_trim_row(),
        placeholder_names_row(),
        widened_row(),
        plugout_row(),
        q3_row(),
        red3_row(),
        // Plug-ins of no Pro Tools form keep their places as inactive placeholder inserts, which
        // harlune reads back as bypassed plug-ins of the same names, files and ids, in the same
        // order: the JS plug-in as REAPER's own JS effect of its name.
        {"a chain of two VST3 plug-ins, one bypassed, and a JS plug-in, each a placeholder insert",
         48000,
         {{"Gtr.wav", 1.0}},
         {{"Gtr", {{"Gtr take", 0, 1.0, 0, "Gtr.wav"}}, PLACEHOLDER_CHAIN}},
         false,
         "",
         {"addinsert: insert a of 'Gtr': the empty member replaced by Pro Tools' own Zephyr Smear insert, made INACTIVE",
          "addinsert: insert c of 'Gtr': the empty member replaced by Pro Tools' own loser/3BandEQ insert, made INACTIVE"},
         {"      BYPASS 1 0 0\n      <VST \"VST3: Zephyr Smear (Nimbus Audio)\" \"Zephyr Smear.vst3\" 0 \"\" 1314{ZEPHYR-SMEAR} \"\"\n",
          "      BYPASS 1 0 0\n      <VST \"VST3: Echo Cave (Nimbus Audio)\" \"Echo Cave.vst3\" 0 \"\" 1315{ECHO-CAVE} \"\"\n",
          "      BYPASS 1 0 0\n      <JS loser/3BandEQ \"\"\n"},
         {{"addinsert", "Gtr                  insert b  Echo Cave                  b'QrvlEvDxPlc1' INACTIVE"}}},
        // A CLAP plug-in's placeholder comes back as REAPER's <CLAP block of its name and CLAP id.
        {"a CLAP plug-in with a state, a placeholder insert read back as the same CLAP",
         48000,
         {{"Gtr.wav", 1.0}},
         {{"Gtr", {{"Gtr take", 0, 1.0, 0, "Gtr.wav"}},
           "    <FXCHAIN\n      BYPASS 0 0 0\n      <CLAP \"CLAP: Surge XT Effects (Surge Synth Team)\" "
           "org.surge-synth-team.surge-xt-fx \"\"\n        <STATE\n          AQIDBAUGBwgJCgsMDQ4PEA==\n        >\n      >\n    >\n"}},
         false,
         "",
         {"track 1 'Gtr': plug-in CLAP: Surge XT Effects (Surge Synth Team) is in the session as an INACTIVE placeholder"},
         {"      BYPASS 1 0 0\n      <CLAP \"CLAP: Surge XT Effects (Surge Synth Team)\" org.surge-synth-team.surge-xt-fx \"\"\n"}},
        // An AU effect's and an AU instrument's placeholders come back as REAPER's <AU blocks of
        // their names, own names and codes, not as VST3 blocks of invented ids.
        {"an AU and an AUi, placeholder inserts read back as the same AU blocks",
         48000,
         {{"Gtr.wav", 1.0}, {"Pad.wav", 1.0}},
         {{"Gtr", {{"Gtr take", 0, 1.0, 0, "Gtr.wav"}},
           "    <FXCHAIN\n      BYPASS 0 0 0\n      <AU \"AU: AUDelay (Apple)\" \"Apple: AUDelay\" \"\" 1635083896 1684368505 "
           "1634758764\n        AAAAAA==\n        AAAAAA==\n      >\n    >\n"},
          {"Pad", {{"Pad take", 0, 1.0, 0, "Pad.wav"}},
           "    <FXCHAIN\n      BYPASS 0 0 0\n      <AU \"AUi: DLSMusicDevice (Apple)\" \"Apple: DLSMusicDevice\" \"\" 1635085685 "
           "1684828960 1634758764\n        AAAAAA==\n      >\n    >\n"}},
         false,
         "",
         {"track 1 'Gtr': plug-in AU: AUDelay (Apple) is in the session as an INACTIVE placeholder",
          "track 2 'Pad': plug-in AUi: DLSMusicDevice (Apple) is in the session as an INACTIVE placeholder"},
         {"      BYPASS 1 0 0\n      <AU \"AU: AUDelay (Apple)\" \"Apple: AUDelay\" \"\" 1635083896 1684368505 1634758764\n      >\n",
          "      BYPASS 1 0 0\n      <AU \"AUi: DLSMusicDevice (Apple)\" \"Apple: DLSMusicDevice\" \"\" 1635085685 1684828960 "
          "1634758764\n      >\n"}},
        // A video processor's placeholder comes back as REAPER's own video processor, of its code
        // (marks of XML and of REAPER's blocks in it) and the values of its parameters.
        {"a video processor, a placeholder insert read back as the same video processor",
         48000,
         {{"Pic.wav", 1.0}},
         {{"Pic", {{"Pic take", 0, 1.0, 0, "Pic.wav"}},
           "    <FXCHAIN\n      BYPASS 0 0 0\n      <VIDEO_EFFECT \"Video processor\" \"\"\n        <CODE\n"
           "          |// Title <1> & \"2\"\n          |>\n          |\n          |  gfx_blit(0, 1);  \n        >\n"
           "        CODEPARM 0.05 0.5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n      >\n    >\n"}},
         false,
         "",
         {"track 1 'Pic': plug-in Video processor is in the session as an INACTIVE placeholder"},
         {"      BYPASS 1 0 0\n      <VIDEO_EFFECT \"Video processor\" \"\"\n        <CODE\n          |// Title <1> & \"2\"\n"
          "          |>\n          |\n          |  gfx_blit(0, 1);  \n        >\n"
          "        CODEPARM 0.05 0.5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n      >\n"}},
        split_placeholder_row(),
        // REAPER's stock EQ and compressor as Avid's EQ3 and Dyn3, which harlune reads back as
        // REAPER's own plug-ins.
        {"a ReaEQ of four bells as two EQ3 7-Band inserts, a ReaComp as Dyn3 Compressor/Limiter",
         48000,
         {{"Kick.wav", 1.0}},
         {{"Kick", {{"Kick take", 0, 1.0, 0, "Kick.wav"}}, eq_and_comp_chain()}},
         false,
         "",
         {"track 1 'Kick': plug-in VST: ReaEQ (Cockos) is written as 2 Avid EQ3 7-Band insert(s), 4 band(s)",
          "track 1 'Kick': plug-in VST: ReaComp (Cockos) is written as Avid's Dyn3 Compressor/Limiter"},
         {"      <VST \"VST: ReaEQ (Cockos)\"", "      <VST \"VST: ReaComp (Cockos)\""},
         {{"addinsert", "Kick                 insert b  EQ3 7-Band"},
          {"addinsert", "Kick                 insert c  Dyn3 Compressor/Limiter"}}},
        // A ReaComp saved by REAPER 5 or 6 (19 values, 84 bytes) as Dyn3 Compressor/Limiter in
        // its place between two Zephyr Smears.
        {"a ReaComp of REAPER 6's state between two Zephyr Smears, as Dyn3 Compressor/Limiter",
         48000,
         {{"Kick.wav", 1.0}},
         {{"Kick", {{"Kick take", 0, 1.0, 0, "Kick.wav"}},
           "    <FXCHAIN\n" + SMEAR + readback::reacomp_v6_block(0.5f) + SMEAR + "    >\n"}},
         false,
         "",
         {"track 1 'Kick': plug-in VST: ReaComp (Cockos) is written as Avid's Dyn3 Compressor/Limiter"},
         {"      <VST \"VST3: Zephyr Smear (Nimbus Audio)\" \"Zephyr Smear.vst3\" 0 \"\" 1314{ZEPHYR-SMEAR} \"\"\n",
          "      BYPASS 0 0 0\n      <VST \"VST: ReaComp (Cockos)\""},
         {{"addinsert", "Kick                 insert b  Dyn3 Compressor/Limiter"}}},
        // A Bypass envelope as the Dyn3's Master Bypass lane; the threshold's envelope is named.
        // harlune reads the lane and drops it, as it drops every Master Bypass lane.
        {"a ReaComp whose Bypass envelope becomes the Dyn3's Master Bypass lane",
         48000,
         {{"Kick.wav", 1.0}},
         {{"Kick", {{"Kick take", 0, 1.0, 0, "Kick.wav"}}, comp_with_envelopes_chain()}},
         false,
         "",
         {"track 1 'Kick': plug-in VST: ReaComp (Cockos): its Bypass envelope (REAPER's own control of the plug-in) "
          "written as automation of the insert's Master Bypass: playing at the start, 2 switch(es)",
          "plug-in VST: ReaComp (Cockos): its 1 parameter envelope(s) (automation of the compressor)"},
         {"      <VST \"VST: ReaComp (Cockos)\""},
         {{"addinsert", "Kick                 insert a  Dyn3 Compressor/Limiter"}}},
        {"MIDI items on a MIDI track and an instrument track, at their ticks",
         48000,
         {},
         {{"Keys", {{"Keys part", 1.0, 2.0, 0, "", "", std::nullopt, {}, 0, MIDI_KEYS}}},
          {"Piano", {{"Piano part", 0.5, 1.0, 0, "", "", std::nullopt, {}, 0, MIDI_PIANO}}, VSTI}},
         false,
         "  TEMPO 120 4 4\n",
         {"  MIDI track 'Keys' (project track 1), tick-based: 1 clip(s)",
          "at tick 1920000 (2.000000 quarter notes) for 3840000 ticks: 2 note(s); controller 7: 1 event(s)",
          "at tick 960000 (1.000000 quarter notes) for 1920000 ticks: 1 note(s)"},
         {"        E 0 c0 05 00"},
         {{"addmidi", "'Keys'"}}},
        // The project notes become one memory location of kind None, which harlune names.
        {"the project notes as a memory location of no time",
         48000,
         {{"Vox.wav", 1.0}},
         {{"Vox", {{"Vox take", 0, 1.0, 0, "Vox.wav"}}}},
         false,
         "  <NOTES 0 2\n    |Session for the B side\n    |Mix at -14 LUFS\n  >\n",
         {"\n  addnotes: memory location 1 'Project notes', kind None, "},
         {},
         {{"addnotes", "1 'Project notes': 'Session for the B side\\nMix at -14 LUFS'\n"}},
         std::nullopt,
         {},
         std::nullopt,
         {},
         {},
         "",
         {"1 memory location(s) have time property NONE"}},
        video_row(),
        channel_mode_row(),
        case_only_names_row(),
        one_name_two_folders_row(),
        one_name_two_folders_referenced_row(),
        hardware_outputs_row(),
        key_rows()[0],
        key_rows()[1],
        key_rows()[2],
        key_rows()[3],
        key_rows()[4],
        key_rows()[5],
        key_rows()[6],
        key_rows()[7],
        key_rows()[8],
        file_named_item_row(),
        midi_fader_row(),
        split_instrument_row(),
        all_notes_off_row(),
        note_after_all_notes_off_row(),
        drum_hits_row(),
        end_hit_row(),
        midi_events_row(),
        gain_points_row(),
        snap_offset_row(),
        hidden_return_row(),
        hidden_left_out_row(),
        unreadable_marker_row(),
#ifdef QUORVEL_FFMPEG
        movie_sound_row(),
#endif
        // A stereo track's flipped polarity becomes a multi-mono Trim flipping both channels,
        // which harlune reads back as REAPER's polarity plug-in on both channels.
        {"a stereo track's polarity as the multi-mono Trim",
         48000,
         {{"Pad st.wav", 2.0}},
         {{"Pad", {{"Pad", 0, 2.0, 0, "Pad st.wav"}}, "    IPHASE 1\n"}},
         false,
         "",
         {},
         {"      <JS IX/StereoPhaseInvert \"Trim polarity (Channel Polarity Control)\"\n        3 -"},
         {},
         std::nullopt,
         {{"Pad st.wav", 2}}},
    };
}

std::string project_text(const Row& row) {
    std::string t = "<REAPER_PROJECT 0.1 \"7.22/linux-x86_64\" 1700000000\n" + cfmt("  SAMPLERATE %d 0 0\n", row.rate) +
                    row.lines;
    for (const auto& tr : row.tracks) {
        t += "  <TRACK\n    NAME \"" + tr.name + "\"\n" + tr.lines;
        auto source = [](const std::string& file, const char* kind = "WAVE") {
            return std::string("      <SOURCE ") + kind + "\n        FILE \"" + file + "\"\n      >\n";
        };
        for (const auto& it : tr.items) {
            t += "    <ITEM\n      NAME \"" + it.name + "\"\n      POSITION " + common::num_text(it.pos) + "\n      LENGTH " +
                 common::num_text(it.len) + "\n      SOFFS " + common::num_text(it.offset) + "\n" + it.lines +
                 (it.video ? source(it.file, "VIDEO")
                  : it.midi.empty() ? source(it.file)
                                    : "      <SOURCE MIDI\n        HASDATA 1 960 QN\n" + it.midi + "      >\n");
            for (std::size_t k = 0; k < it.takes.size(); ++k)
                t += std::string("      TAKE") + (it.active == static_cast<int>(k) + 1 ? " SEL" : "") + "\n      NAME \"" +
                     it.takes[k].name + "\"\n      SOFFS " + common::num_text(it.takes[k].offset) + "\n" +
                     it.takes[k].lines + source(it.takes[k].file);
            t += "    >\n";
        }
        t += "  >\n";
    }
    return t + ">\n";
}

// ---- what harlune wrote --------------------------------------------------------------------

struct BackItem {
    std::int64_t pos = 0, len = 0, offset = 0;  // samples
    std::string file;
    ItemBack back{};
    int lane = 0;  // of a track in fixed lanes, counted from the top; 0 plays
    double pan = 0;  // the item's own pan (VOLPAN)
};
struct BackTrack {
    std::string name;
    int lanes = 1;  // ITEMLANES
    std::vector<BackItem> items;
    Mix mix;
    std::vector<Recv> recvs;
    int mainsend = 1;
};

std::string unquoted(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'' || s.front() == '`') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

// The tracks of a REAPER project in order, with their items in samples at the rate.
std::vector<BackTrack> tracks_of(const std::string& text, int rate) {
    std::vector<BackTrack> out;
    std::istringstream in(text);
    std::string line;
    int depth = 0, track_depth = -1, item_depth = -1;
    BackItem item;
    auto samples = [&](const std::string& v) { return std::llround(std::stod(v) * rate); };
    while (std::getline(in, line)) {
        const auto at = line.find_first_not_of(' ');
        if (at == std::string::npos) continue;
        const std::string s = line.substr(at);
        const auto sp = s.find(' ');
        const std::string key = s.substr(0, sp), value = sp == std::string::npos ? "" : s.substr(sp + 1);
        if (key[0] == '<') {
            ++depth;
            if (key == "<TRACK") {
                out.emplace_back();
                track_depth = depth;
            } else if (key == "<AUXVOLENV" && depth == track_depth + 1 && !out.back().recvs.empty()) {
                out.back().recvs.back().env = true;
            } else if (key == "<ITEM" && track_depth >= 0) {
                item = BackItem{};
                item_depth = depth;
            }
            continue;
        }
        if (key == ">") {
            if (depth == item_depth) {
                out.back().items.push_back(item);
                item_depth = -1;
            } else if (depth == track_depth) {
                track_depth = -1;
            }
            --depth;
            continue;
        }
        if (item_depth >= 0) {
            if (depth == item_depth && key == "POSITION") item.pos = samples(value);
            else if (depth == item_depth && key == "LENGTH") item.len = samples(value);
            else if (depth == item_depth && key == "SOFFS") item.offset = samples(value.substr(0, value.find(' ')));
            else if (depth == item_depth && key == "YPOS")
                item.lane = static_cast<int>(std::lround(std::stod(value) * out.back().lanes));
            else if (depth == item_depth && (key == "FADEIN" || key == "FADEOUT")) {
                std::istringstream v(value);
                double shape = 0, secs = 0;
                v >> shape >> secs;
                (key == "FADEIN" ? item.back.fade_in : item.back.fade_out) = secs;
            } else if (depth == item_depth && key == "VOLPAN") {
                std::istringstream v(value);
                v >> item.back.vol >> item.pan;
            } else if (depth == item_depth && key == "MUTE") {
                std::istringstream v(value);
                v >> item.back.mute;
            }
            else if (key == "FILE") item.file = unquoted(value);
        } else if (track_depth == depth && key == "NAME") {
            out.back().name = unquoted(value);
        } else if (track_depth == depth && key == "VOLPAN") {
            std::istringstream v(value);
            v >> out.back().mix.vol >> out.back().mix.pan;
        } else if (track_depth == depth && key == "AUXRECV") {
            std::istringstream v(value);
            Recv r;
            int mode = 0, mute = 0, mono = 0, phase = 0;
            double pan = 0;
            v >> r.src >> mode >> r.vol >> pan >> mute >> mono >> phase >> r.chan;
            out.back().recvs.push_back(r);
        } else if (track_depth == depth && key == "ITEMLANES") {
            out.back().lanes = std::stoi(value);
        } else if (track_depth == depth && key == "MAINSEND") {
            std::istringstream v(value);
            v >> out.back().mainsend;
        } else if (track_depth == depth && key == "MUTESOLO") {
            std::istringstream v(value);
            v >> out.back().mix.mute;
        }
    }
    return out;
}

bool near(const BackItem& a, const BackItem& b) {
    return a.file == b.file && a.lane == b.lane && std::fabs(a.pan - b.pan) < 1e-9 && std::llabs(a.pos - b.pos) <= 1 && std::llabs(a.len - b.len) <= 1 &&
           std::llabs(a.offset - b.offset) <= 1;
}

std::string text_of(const BackItem& i) {
    return cfmt("(%lld, %lld, from %lld, ", static_cast<long long>(i.pos), static_cast<long long>(i.len),
                static_cast<long long>(i.offset)) +
           i.file + (i.lane ? cfmt(", lane %d", i.lane) : "") + (i.pan != 0 ? cfmt(", pan %g)", i.pan) : ")");
}

// The session file's check by ptxtree: identical round trip, usable index, no size finding.
void expect_container_sound(const fs::path& session) {
    const Ran p = run(BIN / "ptxtree", {session.string()});
    ASSERT_EQ(p.status, 0) << p.out;
    EXPECT_NE(p.out.find("round trip      BYTE-IDENTICAL"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("offsets, each tied to a block"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("size findings   0\n"), std::string::npos) << p.out;
}

TEST(ReadBack, EverySessionSorvantWritesHarluneReadsBack) {
    for (const Row& row : table()) {
        SCOPED_TRACE(row.what);
        TempDir d;
        const fs::path media = d.path / "media";
        fs::create_directories(media);
        for (const auto& [name, seconds] : row.files) {
            fs::create_directories((media / name).parent_path());
            common::write_file((media / name).string(),
                               wav(row.rate, std::llround(seconds * row.rate), row.widths.contains(name) ? row.widths.at(name) : 1));
        }
        for (const auto& [name, bytes] : row.movies) common::write_file((media / name).string(), bytes);
        const fs::path rpp = media / "song.rpp";
        common::write_file(rpp.string(), project_text(row));
        std::vector<std::string> args{rpp.string(), "-o", (d.path / "out").string()};
        if (row.reference) args.push_back("--reference");
        args.insert(args.end(), row.sargs.begin(), row.sargs.end());
        if (!row.teachers.empty()) {
            common::write_file((d.path / "teachers.qtl").string(), row.teachers);
            ::setenv("SORVANT_TEACHERS", (d.path / "teachers.qtl").c_str(), 1);
        }
        if (!row.aaxtable.empty()) {
            common::write_file((d.path / "types.tsv").string(), row.aaxtable);
            ::setenv("SORVANT_AAXTABLE", (d.path / "types.tsv").c_str(), 1);
            ::setenv("SORVANT_PTCACHE", (d.path / "nocache").c_str(), 1);
        }
        const Ran s = run(BIN / "sorvant", args);
        ::unsetenv("SORVANT_TEACHERS");
        ::unsetenv("SORVANT_AAXTABLE");
        ::unsetenv("SORVANT_PTCACHE");
        ASSERT_EQ(s.status, 0) << s.out;
        for (const auto& t : row.told) EXPECT_NE(s.out.find(t), std::string::npos) << t << "\n" << s.out;
        for (const auto& t : row.untold) EXPECT_EQ(s.out.find(t), std::string::npos) << t << "\n" << s.out;
        if (!row.sorvant_reported.empty()) {
            const std::string flat = flat_report(d.path / "out" / "out-quorvel-report.txt");
            for (const auto& l : row.sorvant_reported) EXPECT_NE(flat.find(l), std::string::npos) << l << "\n" << flat;
        }
        const fs::path session = d.path / "out" / "out.zud";
        expect_container_sound(session);
        const fs::path back = d.path / "back.rpp";
        // harlune writes every file into one audio folder: the session's, or the one given.
        std::vector<std::string> hargs{session.string(), "-o", back.string()};
        if (row.reference) hargs.insert(hargs.end(), {"--audio-dir", media.string()});
        hargs.insert(hargs.end(), row.hargs.begin(), row.hargs.end());
        if (!row.reported.empty()) hargs.emplace_back("--report");
        if (!row.vstini.empty()) {
            common::write_file((d.path / "reaper-vstplugins64.ini").string(), row.vstini);
            hargs.insert(hargs.end(), {"--vstini", (d.path / "reaper-vstplugins64.ini").string()});
        }
        const Ran h = run(BIN / "harlune", hargs);
        ASSERT_EQ(h.status, 0) << h.out;
        const std::string back_text = common::read_file(back.string());
        const auto got = tracks_of(back_text, row.rate);
        if (row.master) {
            const Ran m = run(BIN / "addmaster", {"--read", session.string()});
            EXPECT_EQ(m.out, "master 'Master 1', fader " + cfmt("%+.1f dB", std::round(200 * std::log10(*row.master)) / 10) + "\n");
            const auto at = back_text.find("\n  MASTER_VOLUME ");
            ASSERT_NE(at, std::string::npos) << back_text;
            EXPECT_NEAR(std::stod(back_text.substr(at + 17)), *row.master, 1e-6);
        }
        for (const auto& l : row.held) EXPECT_NE(back_text.find("\n" + l), std::string::npos) << l << "\n" << back_text;
        for (const auto& l : row.said) EXPECT_NE(h.out.find(l), std::string::npos) << l << "\n" << h.out;
        for (const auto& l : row.absent) EXPECT_EQ(back_text.find(l), std::string::npos) << l << "\n" << back_text;
        if (!row.reported.empty()) {
            const std::string report = common::read_file((d.path / "back-quorvel-report.txt").string());
            for (const auto& l : row.reported) EXPECT_NE(report.find(l), std::string::npos) << l << "\n" << report;
        }
        // sorvant writes plug-ins and their key inputs, never an insert of outboard gear.
        EXPECT_EQ(h.out.find("hardware I/O insert"), std::string::npos) << h.out;
        for (const auto& [program, want] : row.reads) {
            const Ran r = run(BIN / program, {"--read", session.string()});
            EXPECT_EQ(r.status, 0) << program << ": " << r.out;
            EXPECT_NE(r.out.find(want), std::string::npos) << program << ": " << r.out;
        }
        std::vector<Track> wanted = row.back ? *row.back : row.tracks;
        wanted.insert(wanted.end(), row.after.begin(), row.after.end());
        ASSERT_EQ(got.size(), wanted.size() + row.extra.size()) << h.out;
        for (std::size_t k = 0; k < row.extra.size(); ++k)
            EXPECT_EQ(got[wanted.size() + k].name, row.extra[k]) << row.gap;
        if (!row.gap.empty()) std::cout << "[ harlune ] " << row.what << ": " << row.gap << "\n";
        for (std::size_t k = 0; k < wanted.size(); ++k) {
            const Track& want = wanted[k];
            EXPECT_EQ(got[k].name, want.name);
            if (want.mix) {
                // A fader is stored in tenths of a dB, a pan in whole steps of 100.
                EXPECT_NEAR(20 * std::log10(got[k].mix.vol), 20 * std::log10(want.mix->vol), 0.051) << want.name;
                EXPECT_NEAR(got[k].mix.pan, want.mix->pan, 0.005) << want.name;
                EXPECT_EQ(got[k].mix.mute, want.mix->mute) << want.name;
            }
            if (want.mainsend) EXPECT_EQ(got[k].mainsend, *want.mainsend) << want.name;
            if (want.recv) {
                ASSERT_EQ(got[k].recvs.size(), 1u) << want.name;
                EXPECT_EQ(got[k].recvs[0].src, want.recv->src) << want.name;
                EXPECT_NEAR(got[k].recvs[0].vol, want.recv->vol, 1e-5) << want.name;
                EXPECT_EQ(got[k].recvs[0].env, want.recv->env) << want.name;
                EXPECT_EQ(got[k].recvs[0].chan, want.recv->chan) << want.name;
            }
            std::vector<BackItem> asked, laned;
            std::vector<const Item*> asked_of;
            std::vector<std::optional<double>> laned_vol;
            auto file_of = [&](const std::string& f) {
                if (f.empty()) return std::string();  // a MIDI item
                return (row.reference ? media / f : d.path / "out" / "Audio Files" / f).string();
            };
            for (const auto& it : want.items) {
                // The take that plays on the track's own lane, each other one on a lane of its own.
                std::vector<Take> takes{{it.name, it.file, it.offset, "", it.own_vol}};
                takes.insert(takes.end(), it.takes.begin(), it.takes.end());
                int lane = 0;
                for (int k = 0; k < static_cast<int>(takes.size()); ++k) {
                    const std::string file = it.video ? (d.path / "out" / "Video Files" / it.file).string()
                                             : it.sound.empty() ? file_of(takes[k].file)
                                                                : file_of(it.sound);
                    BackItem b{std::llround(it.pos * row.rate), std::llround(it.len * row.rate),
                               std::llround(takes[k].offset * row.rate), file,
                               it.back.value_or(ItemBack{}), k == it.active ? 0 : ++lane};
                    // A stereo clip stands on the track's two lanes, one channel clip on each:
                    // harlune reads the two as one item of the file, as REAPER held it.
                    if (k == it.active) {
                        asked.push_back(b);
                        asked_of.push_back(&it);
                    } else {
                        laned.push_back(b);
                        laned_vol.push_back(takes[k].vol);
                    }
                }
            }
            std::vector<std::optional<double>> asked_vol(asked.size());
            for (std::size_t j = 0; j < laned.size(); ++j) {
                asked.push_back(laned[j]);
                asked_of.push_back(nullptr);
                asked_vol.push_back(laned_vol[j]);
            }
            std::string have;
            for (const auto& i : got[k].items) have += " " + text_of(i);
            ASSERT_EQ(got[k].items.size(), asked.size()) << want.name << ":" << have;
            for (std::size_t j = 0; j < asked.size(); ++j) {
                EXPECT_TRUE(near(got[k].items[j], asked[j]))
                    << want.name << ": " << text_of(got[k].items[j]) << " where " << text_of(asked[j]) << " was written";
                if (asked_vol[j])
                    EXPECT_NEAR(20 * std::log10(got[k].items[j].back.vol), 20 * std::log10(*asked_vol[j]), 0.01)
                        << want.name << ": the take on lane " << asked[j].lane;
                if (!asked_of[j] || !asked_of[j]->back) continue;
                // Fades to the sample, a clip gain in hundredths of a dB.
                const ItemBack& g = got[k].items[j].back;
                const ItemBack& w = *asked_of[j]->back;
                const std::string what = want.name + ", " + asked_of[j]->name;
                EXPECT_EQ(std::llround(g.fade_in * row.rate), std::llround(w.fade_in * row.rate)) << what;
                EXPECT_EQ(std::llround(g.fade_out * row.rate), std::llround(w.fade_out * row.rate)) << what;
                EXPECT_NEAR(20 * std::log10(g.vol), 20 * std::log10(w.vol), 0.01) << what;
                EXPECT_EQ(g.mute, w.mute) << what;
            }
        }
    }
}

// (content type, block-type word) of each top-level block that ptxtree dumps.
std::vector<std::pair<std::string, std::string>> top_blocks(const fs::path& session) {
    const Ran p = run(BIN / "ptxtree", {session.string(), "--dump", "1"});
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream in(p.out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("0x", 0) != 0) continue;
        std::istringstream w(line);
        std::string pos, type_word, type, content_word, content;
        w >> pos >> type_word >> type >> content_word >> content;
        if (content != "0x-001") out.emplace_back(content, type);
    }
    return out;
}

TEST(ReadBack, TheTopLevelBlocksOfAWrittenSessionAreThoseOfARealSave) {
    const auto rows = table();
    const Row& row = rows[1];
    ASSERT_EQ(row.rate, 48000);
    TempDir d;
    for (const auto& [name, seconds] : row.files)
        common::write_file((d.path / name).string(), wav(row.rate, std::llround(seconds * row.rate)));
    common::write_file((d.path / "song.rpp").string(), project_text(row));
    const Ran s = run(BIN / "sorvant", {(d.path / "song.rpp").string(), "-o", (d.path / "out").string()});
    ASSERT_EQ(s.status, 0) << s.out;
    const auto ours = top_blocks(d.path / "out" / "out.zud");
    const auto real = top_blocks(TESTDATA / "protools" / "RegionTest.zud");
    ASSERT_FALSE(ours.empty());
    ASSERT_FALSE(real.empty());
    auto kept = [](const auto& list, const auto& other) {
        std::vector<std::pair<std::string, std::string>> v;
        for (const auto& b : list)
            for (const auto& o : other)
                if (o.first == b.first) {
                    v.push_back(b);
                    break;
                }
        return v;
    };
    const auto a = kept(ours, real), b = kept(real, ours);
    EXPECT_GE(a.size(), 20u);
    EXPECT_EQ(a, b);
    EXPECT_EQ(ours.front(), (std::pair<std::string, std::string>{"0x2067", "10"}));
}

TEST(ReadBack, HarluneReadsEveryShippedEmptySession) {
    for (const char* file : {"sorvant_empty_44100_24.zud", "sorvant_empty_48k24.zud", "sorvant_empty_88200_24.zud",
                             "sorvant_empty_96000_24.zud", "sorvant_empty_176400_24.zud", "sorvant_empty_192000_24.zud"}) {
        SCOPED_TRACE(file);
        TempDir d;
        const Ran h = run(BIN / "harlune", {(BIN / file).string(), "-o", (d.path / "back.rpp").string()});
        EXPECT_EQ(h.status, 0) << h.out;
        EXPECT_NE(h.out.find("Read:  Pro Tools Studio 2026.4.1, "), std::string::npos) << h.out;
        EXPECT_TRUE(fs::is_regular_file(d.path / "back.rpp"));
    }
}

}  // namespace

namespace {

// The fabf program holds the Pro-Q 3 of a session sorvant wrote against the project it came from
// and against harlune's project of that session: both give the insert's state byte for byte.
TEST(ReadBack, FabfCheckHoldsAWrittenProQ3AgainstBothProjects) {
    const Row row = q3_row();
    TempDir d;
    for (const auto& [name, seconds] : row.files)
        common::write_file((d.path / name).string(), wav(row.rate, std::llround(seconds * row.rate), row.widths.at(name)));
    common::write_file((d.path / "song.rpp").string(), project_text(row));
    const Ran s = run(BIN / "sorvant", {(d.path / "song.rpp").string(), "-o", (d.path / "out").string()});
    ASSERT_EQ(s.status, 0) << s.out;
    const fs::path session = d.path / "out" / "out.zud";
    common::write_file((d.path / "reaper-vstplugins64.ini").string(), row.vstini);
    const Ran h = run(BIN / "harlune", {session.string(), "-o", (d.path / "back.rpp").string(), "--vstini",
                                        (d.path / "reaper-vstplugins64.ini").string()});
    ASSERT_EQ(h.status, 0) << h.out;
    for (const fs::path& project : {d.path / "song.rpp", d.path / "back.rpp"}) {
        const Ran f = run(BIN / "fabf", {"--check", session.string(), project.string()});
        EXPECT_EQ(f.status, 0) << f.out;
        EXPECT_EQ(f.out, "1 Pro-Q 3 insert(s) in the session, 1 block(s) in the project\n"
                         "every session state builds again from its own parts (1 of 1); built from the project's block: "
                         "1 byte for byte, 0 differ, 0 not found\n");
    }
    const Ran show = run(BIN / "fabf", {"--show", (d.path / "song.rpp").string()});
    EXPECT_EQ(show.status, 0);
    EXPECT_NE(show.out.find("   358 values, preset b'Bright Vocal', instance b'Pad', 1 pair(s) [(b'Key', b'Value')], "
                            "FFEx 0 -> a Pro Tools state of "),
              std::string::npos)
        << show.out;
}

}  // namespace

// ---- levels above the top of a Pro Tools fader -------------------------------------------------

namespace {

// The lines of one track's block in a REAPER project harlune wrote.
std::string track_block(const std::string& rpp, const std::string& name) {
    const std::size_t at = rpp.find("\n    NAME \"" + name + "\"\n");
    if (at == std::string::npos) return {};
    const std::size_t end = rpp.find("\n  <TRACK", at + 1);
    return rpp.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The value in dB that a lane of (sample, dB) steps holds at a sample, its first value before them.
double step_at(double first, const std::vector<std::pair<long long, double>>& steps, long long sample) {
    double v = first;
    for (const auto& [s, d] : steps)
        if (s <= sample) v = d;
    return v;
}

// Tracks whose level rises above +12 dB: a mono and a stereo track at +18 dB, each with and without a
// volume envelope that holds 0 dB, then -20 dB from 2 s; and a stereo track following a VCA lead
// whose envelope brings it to +16 dB from 2 s. Pro Tools plays each at its fader, or its volume
// lane, plus the Avid Trims last in its chain, and harlune reads the same level back: its fader or
// envelope times the Trims it writes as Volume Adjustments. Under the -3 dB law a centered stereo
// track plays 3 dB lower in REAPER than in Pro Tools, and is written so.
TEST(ReadBack, LevelsAboveTheTopOfAFaderPlayThroughTheirTrims) {
    const std::string loud = "    VOLPAN 7.943282 0 -1 -1 1\n";
    const std::string env = "    <VOLENV2\n      ACT 1 -1\n      PT 0 1 1\n      PT 2 0.1 1\n    >\n";
    auto flags = [](int word) {
        std::string s = "    GROUP_FLAGS";
        for (int k = 0; k <= word; ++k) s += k == word ? " 1" : " 0";
        return s + "\n";
    };
    struct Case {
        std::string name, file;
        std::string lines;
        // (seconds, the level in dB the track plays there in Pro Tools), and the dB the Trims carry
        std::vector<std::pair<double, double>> plays;
        double trims;
        std::string told;  // the report's note of the Trims
    };
    const std::vector<Case> cases = {
        {"Mono", "Mono.wav", loud, {{1, 18}}, 6,
         "track 1 'Mono': fader +18.00 dB: above the top of a Pro Tools fader: written at +12.0 dB with the rest, "
         "+6.0 dB, in 1 Avid Trim(s) LAST"},
        {"MonoEnv", "Mono.wav", loud + env, {{1, 18}, {3, -2}}, 6,
         "track 2 'MonoEnv': fader +18.00 dB: above the top of a Pro Tools fader: written at +12.0 dB with the rest"},
        {"Stereo", "Stereo.wav", loud, {{1, 15}}, 3,
         "track 3 'Stereo': fader +15.00 dB: above the top of a Pro Tools fader: written at +12.0 dB with the rest, "
         "+3.0 dB, in 1 Avid Trim(s) LAST"},
        {"StereoEnv", "Stereo.wav", loud + env, {{1, 15}, {3, -5}}, 3,
         "track 4 'StereoEnv': fader +15.00 dB: above the top of a Pro Tools fader: written at +12.0 dB with the rest"},
        {"Follower", "Stereo.wav", flags(21), {{1, -3}, {3, 13}}, 1,
         "track 5 'Follower': with its VCA lead's fader and volume envelope it reaches +13.00 dB, above the top of a Pro "
         "Tools fader: the automation is written 1.0 dB lower throughout and that +1.0 dB is in 1 Avid Trim(s) LAST"},
    };
    Row row{"levels above the top of a fader", 48000, {{"Mono.wav", 4.0}, {"Stereo.wav", 4.0}}, {}};
    row.widths = {{"Stereo.wav", 2}};
    row.lines = "  PANLAW 0.70794578\n  PANLAWFLAGS 3\n";
    for (const auto& c : cases) row.tracks.push_back({c.name, {{c.name, 0, 4.0, 0, c.file}}, c.lines});
    // The lead last: a track of no items that holds its fader and an envelope of 0 dB, then +16 dB from 2 s.
    row.tracks.push_back({"Lead", {}, flags(20) + "    <VOLENV2\n      ACT 1 -1\n      PT 0 1 1\n      PT 2 6.309573 1\n    >\n"});

    TempDir d;
    for (const auto& [name, seconds] : row.files)
        common::write_file((d.path / name).string(),
                           wav(row.rate, std::llround(seconds * row.rate), row.widths.contains(name) ? 2 : 1));
    common::write_file((d.path / "song.rpp").string(), project_text(row));
    common::write_file((d.path / "teachers.qtl").string(), trim_library());
    ::setenv("SORVANT_TEACHERS", (d.path / "teachers.qtl").c_str(), 1);
    const Ran s = run(BIN / "sorvant", {(d.path / "song.rpp").string(), "-o", (d.path / "out").string()});
    ::unsetenv("SORVANT_TEACHERS");
    ASSERT_EQ(s.status, 0) << s.out;
    const fs::path session = d.path / "out" / "out.zud";
    EXPECT_EQ(s.out.find("above the top of a Pro Tools fader, written as"), std::string::npos) << s.out;
    EXPECT_EQ(s.out.find("written held at"), std::string::npos) << s.out;
    EXPECT_EQ(s.out.find("held at +12.0 dB there"), std::string::npos) << s.out;
    const Ran h = run(BIN / "harlune", {session.string(), "-o", (d.path / "back.rpp").string()});
    ASSERT_EQ(h.status, 0) << h.out;
    const std::string back = common::read_file((d.path / "back.rpp").string());
    const Ran mix = run(BIN / "setmix", {"--read", session.string()});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(s.out.find(c.told), std::string::npos) << c.told;
        // The session: the fader, the lane, and the Trims' gains as harlune reads them.
        const std::string head = "'" + c.name + "', ";
        const std::size_t at = mix.out.find(head);
        ASSERT_NE(at, std::string::npos) << mix.out;
        const double fader = std::stod(mix.out.substr(mix.out.find("fader ", at) + 6));
        const Ran lane = run(BIN / "setauto", {"--read", session.string(), c.name});
        std::vector<std::pair<long long, double>> steps;
        {
            std::istringstream in(lane.out);
            for (std::string line; std::getline(in, line);)
                if (line.rfind("  sample ", 0) == 0)
                    steps.emplace_back(std::stoll(line.substr(9)), std::stod(line.substr(line.find(": ") + 2)));
        }
        const std::string block = track_block(back, c.name);
        ASSERT_FALSE(block.empty()) << back;
        double trims = 0;
        std::size_t count = 0;
        for (std::size_t p = block.find("PRESETNAME \"Avid Trim "); p != std::string::npos;
             p = block.find("PRESETNAME \"Avid Trim ", p + 1), ++count)
            trims += std::stod(block.substr(p + 22));
        EXPECT_GE(count, 1u);
        EXPECT_NEAR(trims, c.trims, 0.01);
        // harlune's fader and envelope.
        const double hvol = 20 * std::log10(std::stod(block.substr(block.find("\n    VOLPAN ") + 12)));
        std::vector<std::pair<long long, double>> hsteps;
        if (const std::size_t e = block.find("<VOLENV2"); e != std::string::npos) {
            std::istringstream in(block.substr(e, block.find("\n    >", e) - e));
            for (std::string line; std::getline(in, line);) {
                std::istringstream w(line);
                std::string key;
                double t = 0, v = 0;
                if (w >> key >> t >> v && key == "PT") hsteps.emplace_back(std::llround(t * row.rate), 20 * std::log10(v));
            }
        }
        for (const auto& [t, want] : c.plays) {
            const long long sample = std::llround(t * row.rate);
            EXPECT_NEAR(step_at(fader, steps, sample) + trims, want, 0.1) << "the session at " << t << " s\n" << lane.out;
            EXPECT_NEAR((hsteps.empty() ? hvol : hvol + step_at(0, hsteps, sample)) + trims, want, 0.1)
                << "harlune at " << t << " s\n" << block;
        }
    }
}

}  // namespace

namespace {

// Projects that hold several features at once: sorvant converts each whole, naming in its
// account what the session does not hold, and harlune reads the session back. Each row gives
// the project, what the account must say, what a reading of the written session must print
// and what harlune's project must hold.
void expect_converted_whole(const Row& row) {
    SCOPED_TRACE(row.what);
    TempDir d;
    for (const auto& [name, seconds] : row.files)
        common::write_file((d.path / name).string(),
                           wav(row.rate, std::llround(seconds * row.rate), row.widths.contains(name) ? row.widths.at(name) : 1));
    for (const auto& [name, bytes] : row.movies) common::write_file((d.path / name).string(), bytes);
    common::write_file((d.path / "song.rpp").string(), project_text(row));
    const Ran s = run(BIN / "sorvant", {(d.path / "song.rpp").string(), "-o", (d.path / "out").string()});
    ASSERT_EQ(s.status, 0) << s.out;
    for (const auto& t : row.told) EXPECT_NE(s.out.find(t), std::string::npos) << t << "\n" << s.out;
    const fs::path session = d.path / "out" / "out.zud";
    const auto written = s.out.find("\nWRITTEN: ");
    ASSERT_NE(written, std::string::npos) << s.out;
    expect_container_sound(session);
    for (const auto& [program, want] : row.reads) {
        const Ran r = run(BIN / program, {"--read", session.string()});
        EXPECT_EQ(r.status, 0) << program << ": " << r.out;
        EXPECT_NE(r.out.find(want), std::string::npos) << program << ": " << r.out;
    }
    const fs::path back = d.path / "back.rpp";
    const Ran h = run(BIN / "harlune", {session.string(), "-o", back.string()});
    ASSERT_EQ(h.status, 0) << h.out;
    const std::string back_text = common::read_file(back.string());
    for (const auto& l : row.held) EXPECT_NE(back_text.find("\n" + l), std::string::npos) << l << "\n" << back_text;
    const auto got = tracks_of(back_text, row.rate);
    const std::vector<Track>& wanted = row.back ? *row.back : row.tracks;
    ASSERT_EQ(got.size(), wanted.size()) << h.out;
    // The account counts every track the session holds.
    EXPECT_EQ(std::stoul(s.out.substr(written + 10)), got.size()) << s.out.substr(written, 80);
    for (std::size_t k = 0; k < wanted.size(); ++k) {
        EXPECT_EQ(got[k].name, wanted[k].name);
        EXPECT_EQ(got[k].items.size(), wanted[k].items.size()) << wanted[k].name;
        if (wanted[k].mainsend) EXPECT_EQ(got[k].mainsend, *wanted[k].mainsend) << wanted[k].name;
        for (std::size_t j = 0; j < std::min(got[k].items.size(), wanted[k].items.size()); ++j) {
            const Item& w = wanted[k].items[j];
            EXPECT_LE(std::llabs(got[k].items[j].pos - std::llround(w.pos * row.rate)), 1) << wanted[k].name << ", " << w.name;
            EXPECT_LE(std::llabs(got[k].items[j].len - std::llround(w.len * row.rate)), 1) << wanted[k].name << ", " << w.name;
        }
    }
}

// A 5 s file played for 4 s, with the item's own lines.
Item faded(const std::string& name, const std::string& lines) { return {name, 0, 4.0, 0, "a.wav", lines}; }

const std::string NOT_ON_AUX = "is NOT written: this tool sets it on audio tracks only; it does not change what plays";

std::vector<Row> whole_rows() {
    std::vector<Row> rows;
    {
        // A fade-in REAPER draws at a curvature Pro Tools holds no shape for is drawn into a gain
        // line; a second line on the same item or elsewhere is written beside it.
        Row r{"two fades drawn into one item's gain line", 48000, {{"a.wav", 5.0}},
              {{"A", {faded("a", "      FADEIN 5 0.4 0 1 0 0.5 0\n      FADEOUT 5 0.8 0 1 0 0 0\n")}}}};
        r.reads = {{"setclips", "gain an envelope"}};
        rows.push_back(r);
        r.what = "a drawn fade-in and a take envelope on another track, each a gain line";
        r.tracks = {{"A", {faded("a", "      FADEIN 5 0.4 0 1 0 0.5 0\n")}},
                    {"B", {faded("b", "      <VOLENV\n        PT 0 0.5 0\n        PT 2 1 0\n      >\n")}}};
        rows.push_back(r);
        r.what = "a drawn fade-in and a drawn fade-out of other curvatures on two tracks";
        r.tracks = {{"A", {faded("a", "      FADEIN 5 0.4 0 1 0 0.5 0\n")}},
                    {"B", {faded("b", "      FADEOUT 5 0.8 0 1 0 -0.25 0\n")}}};
        rows.push_back(r);
    }
    {
        // A folder in Touch and a track that only receives, in Latch: both are aux tracks, whose
        // mode the session does not take; the audio track in the folder keeps its own.
        Row r{"a folder in Touch and a receive-only track in Latch", 48000, {{"a.wav", 5.0}},
              {{"Bus", {}, "    AUTOMODE 2\n    ISBUS 1 1\n"},
               {"A", {faded("a", "")}, "    AUTOMODE 4\n    ISBUS 2 -1\n"},
               {"Verb", {}, "    AUTOMODE 4\n    AUXRECV 1 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n"}}};
        r.told = {"track 1 'Bus': its automation mode (Touch in the session's terms) " + NOT_ON_AUX,
                  "track 3 'Verb': its automation mode (Latch in the session's terms) " + NOT_ON_AUX,
                  "setauto: track 'A': automation mode Read -> Latch"};
        rows.push_back(r);
    }
    {
        // A track inside a folder that also sends into the folder is heard through both, its
        // path through the folder and its send: one send of their sum.
        Row r{"a folder's child that also sends into its folder", 48000, {{"a.wav", 5.0}},
              {{"Bus", {}, "    ISBUS 1 1\n    AUXRECV 1 0 0.5 0 0 0 0 0 0 -1:U 0 -1 ''\n"},
               {"A", {faded("a", "")}, "    ISBUS 2 -1\n"}}};
        r.told = {"track 1 'Bus': receive from track 2 'A' (post-fader, -6.02 dB, pan +0%) and its path through this "
                  "folder (its main send): REAPER plays +3.52 dB left and +3.52 dB right of the two through this track "
                  "(measured rule); written as one post-fader send at +3.5 dB, pan 0"};
        rows.push_back(r);
        // A wide child: each of its two returns sends the sum, and plays nowhere else.
        r.what = "a folder's wide child that also sends into its folder";
        r.widths = {{"a.wav", 6}};
        r.back = std::vector<Track>{{"Bus", {}, "", std::nullopt, std::nullopt, 1},
                                    {"A", {faded("a", "")}, "", std::nullopt, std::nullopt, 0},
                                    {"A (1)", {}, "", std::nullopt, std::nullopt, 0},
                                    {"A (2)", {}, "", std::nullopt, std::nullopt, 0}};
        r.told = {"track 1 'Bus': receive from wide track 2 'A' (post-fader, -6.02 dB) and its path through this folder "
                  "(its main send): REAPER plays the track through both, +3.52 dB in all: written as post-fader sends "
                  "from its two returns, which play its channels 1 and 2 after its fader"};
        rows.push_back(r);
    }
    {
        // A soloed folder and a soloed receive-only track are aux tracks, whose solo the session
        // does not take: each is named, for it silences the tracks that are not soloed.
        Row r{"a soloed folder and a soloed receive-only track", 48000, {{"a.wav", 5.0}},
              {{"Bus", {}, "    MUTESOLO 0 2 0\n    ISBUS 1 1\n"},
               {"A", {faded("a", "")}, "    ISBUS 2 -1\n"},
               {"Verb", {}, "    MUTESOLO 0 2 0\n    AUXRECV 1 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n"},
               {"Other", {faded("o", "")}}}};
        for (const char* aux : {"track 1 'Bus'", "track 3 'Verb'"})
            r.told.push_back(std::string(aux) + ": it is written as an aux track: NOT written: its solo (this tool sets a "
                                                "solo on audio tracks only)");
        rows.push_back(r);
    }
    {
        // A soloed vocal sending into a solo-defeated reverb return: the session holds the return
        // as an aux track, which it cannot make solo safe, so the solo there mutes it; that is
        // named in the account and the report.
        Row r{"a soloed track sending into a solo-defeated return", 48000, {{"a.wav", 5.0}},
              {{"Vox", {faded("v", "")}, "    MUTESOLO 0 2 0\n"},
               {"Gtr", {faded("g", "")}},
               {"Verb", {}, "    MUTESOLO 0 0 1\n    AUXRECV 0 0 0.3 0 0 0 0 0 0 -1:U 0 -1 ''\n"}}};
        const std::string line = "it is written as an aux track: NOT written: its solo defeat (this tool sets solo "
                                 "safe on audio tracks only): while a track is soloed the session MUTES it, where the "
                                 "project plays it";
        r.told = {"track 3 'Verb': " + line};
        r.sorvant_reported = {"NOT WRITTEN", line};
        rows.push_back(r);
    }
    {
        // An item whose place or volume is no number is left out and named; the project is
        // converted without it.
        const std::string bad = "    <ITEM\n      NAME \"bad\"\n      POSITION nan\n      LENGTH 1\n"
                                "      <SOURCE WAVE\n        FILE \"a.wav\"\n      >\n    >\n";
        Row r{"an item at POSITION nan beside an item that plays", 48000, {{"a.wav", 5.0}}, {{"A", {faded("a", "")}, bad}}};
        r.told = {"track 1 'A', item 'bad' at nan s: position is not a finite number"};
        rows.push_back(r);
        r.what = "an item at VOLPAN nan beside an item that plays";
        r.tracks[0].lines = common::replace_all(bad, "POSITION nan", "POSITION 0\n      VOLPAN nan 0 1 -1");
        r.told = {"track 1 'A', item 'bad' at 0 s: item volume is not a finite number"};
        rows.push_back(r);
    }
    {
        // A comment the project notes give a track is held to the longest a strip takes.
        Row r{"a track comment of 5000 bytes in the project notes", 48000, {{"a.wav", 5.0}}, {{"A", {faded("a", "")}}}};
        r.lines = "  <NOTES 0 2\n    |A: " + std::string(5000, 'x') + "\n  >\n";
        r.told = {"track 1 'A': its comment of 5000 bytes is cut to its first 4095 bytes (the longest this tool writes)"};
        r.reads = {{"setstrip", "comment '" + std::string(4095, 'x') + "'"}};
        rows.push_back(r);
    }
    {
        // A second file of six channels on a wide track is left out: the account counts the one
        // file the wide track plays.
        Row r{"a wide track whose second wide file is left out", 48000, {{"w.wav", 3.0}, {"v.wav", 3.0}},
              {{"A", {{"w", 0, 1.0, 0, "w.wav"}, {"v", 2.0, 1.0, 0, "v.wav"}}}}};
        r.widths = {{"w.wav", 6}, {"v.wav", 6}};
        r.told = {"; 1 WIDE track(s) of 1 clip(s) each a channel, of 1 file(s) of 3 to 8 channels\n"};
        r.back = std::vector<Track>{{"A", {{"w", 0, 1.0, 0, "w.wav"}}}, {"A (1)", {}}, {"A (2)", {}}};
        rows.push_back(r);
    }
    {
        // Tracks of other kinds than audio are tracks of the session too; a MIDI track's mode is
        // named as an aux track's is.
        Row r{"a project of one MIDI track, in Touch", 48000, {},
              {{"Keys", {{"Keys", 0, 2.0, 0, "", "", std::nullopt, {}, 0, MIDI_KEYS}}, "    AUTOMODE 2\n"}}};
        r.told = {"track 1 'Keys': its automation mode (Touch in the session's terms) " + NOT_ON_AUX};
        rows.push_back(r);
        rows.push_back(video_row());
    }
    return rows;
}

TEST(ReadBack, AProjectOfManyFeaturesIsConvertedWhole) {
    for (const Row& row : whole_rows()) expect_converted_whole(row);
}

// harlune's project of a session sorvant wrote, converted again and read back, is the same
// project: the same tracks, and on each the same items of the same files, at the same places,
// pans, levels and fades.
TEST(ReadBack, AProjectReadBackConvertsToTheSameProject) {
    const std::vector<Row> rows = {
        {"a stereo item played from 0.5 s of its file, faded, at -6 dB", 48000, {{"st.wav", 3.0}},
         {{"Pad", {{"Pad", 1.0, 2.0, 0.5, "st.wav", "      FADEIN 0 0.25 0 0 0 0 0\n      VOLPAN 0.5 0 1 -1\n"}}}}},
        {"a mono and a stereo track, panned", 48000, {{"a.wav", 3.0}, {"st.wav", 3.0}},
         {{"Vox", {{"Vox", 0, 2.5, 0, "a.wav"}}, "    VOLPAN 1 -0.5 -1 -1 1\n"},
          {"Pad", {{"Pad", 0.5, 2.0, 0, "st.wav"}}, "    VOLPAN 0.5 0 -1 -1 1\n"}}},
    };
    for (Row row : rows) {
        SCOPED_TRACE(row.what);
        row.widths = {{"st.wav", 2}};
        TempDir d;
        for (const auto& [name, seconds] : row.files)
            common::write_file((d.path / name).string(),
                               wav(row.rate, std::llround(seconds * row.rate), row.widths.contains(name) ? 2 : 1));
        fs::path project = d.path / "song.rpp";
        common::write_file(project.string(), project_text(row));
        std::vector<std::vector<BackTrack>> backs;
        for (const char* round : {"one", "two"}) {
            const fs::path out = d.path / round;
            const Ran s = run(BIN / "sorvant", {project.string(), "-o", out.string()});
            ASSERT_EQ(s.status, 0) << s.out;
            project = out / "back.rpp";
            const Ran h = run(BIN / "harlune", {(out / (std::string(round) + ".zud")).string(), "-o", project.string()});
            ASSERT_EQ(h.status, 0) << h.out;
            backs.push_back(tracks_of(common::read_file(project.string()), row.rate));
        }
        const auto& a = backs[0];
        const auto& b = backs[1];
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t k = 0; k < a.size(); ++k) {
            EXPECT_EQ(a[k].name, b[k].name);
            EXPECT_NEAR(a[k].mix.vol, b[k].mix.vol, 1e-6) << a[k].name;
            EXPECT_NEAR(a[k].mix.pan, b[k].mix.pan, 1e-6) << a[k].name;
            ASSERT_EQ(a[k].items.size(), b[k].items.size()) << a[k].name;
            for (std::size_t j = 0; j < a[k].items.size(); ++j) {
                BackItem x = a[k].items[j], y = b[k].items[j];
                EXPECT_EQ(fs::path(x.file).filename(), fs::path(y.file).filename());
                x.file = y.file;
                EXPECT_TRUE(near(x, y)) << text_of(x) << " then " << text_of(y);
                EXPECT_NEAR(x.back.vol, y.back.vol, 1e-6) << a[k].name;
                EXPECT_EQ(std::llround(x.back.fade_in * row.rate), std::llround(y.back.fade_in * row.rate)) << a[k].name;
                EXPECT_EQ(std::llround(x.back.fade_out * row.rate), std::llround(y.back.fade_out * row.rate)) << a[k].name;
            }
        }
    }
}

// The bundled project of ten tracks: one MIDI track and six audio tracks are made, three are
// not, and the account counts each as the session and the project hold them.
TEST(ReadBack, TheAccountCountsTheTracksTheSessionHolds) {
    TempDir d;
    fs::copy_file(TESTDATA / "reaper" / "vst.RPP", d.path / "vst.RPP");
    const Ran s = run(BIN / "sorvant", {(d.path / "vst.RPP").string(), "-o", (d.path / "out").string()});
    ASSERT_EQ(s.status, 0) << s.out;
    EXPECT_NE(s.out.find("\nWRITTEN: 7 track(s), "), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("\nTRACKS NOT MADE: 3 of the project's 10 track(s). "), std::string::npos) << s.out;
    // The tracks in the session's order, each by its number in the project, as the lines below name them.
    EXPECT_NE(s.out.find("\nTRACK ORDER, the project's: 1 '5.50', 4 'Boop', 6 '\"hey', 7 'hey\"', 8 '<', 9 '>', 10 '<>'\n"),
              std::string::npos)
        << s.out;
    EXPECT_NE(s.out.find("\n  track 4 'Boop': mono; "), std::string::npos) << s.out;
    // Track 5 is not made: the session gives it no name.
    EXPECT_EQ(s.out.find("the track is named"), std::string::npos) << s.out;
    EXPECT_EQ(common::read_file((d.path / "out" / "out-quorvel-report.txt").string()).find("the track is named"),
              std::string::npos);
    const Ran h = run(BIN / "harlune", {(d.path / "out" / "out.zud").string(), "-o", (d.path / "back.rpp").string()});
    ASSERT_EQ(h.status, 0) << h.out;
    EXPECT_EQ(tracks_of(common::read_file((d.path / "back.rpp").string()), 44100).size(), 7u);
}

}  // namespace

namespace {

// ---- what plays comes back: levels, stereo items, the audio's paths, unset states ----------------

// One item of a project harlune wrote: where it is, what it plays and how loud.
struct Played {
    std::string track, name, file;
    double pos = 0, len = 0, offset = 0, vol = 1, pan = 0, fade_in = 0, fade_out = 0;
    std::vector<std::pair<double, double>> env;  // take volume envelope: (take time, amplitude)
    // The level in dB REAPER plays at t seconds into the item (no fades of its own asked).
    double db_at(double t) const {
        double e = env.empty() ? 1 : t <= env.front().first ? env.front().second : env.back().second;
        for (std::size_t k = 1; k < env.size(); ++k)
            if (env[k - 1].first <= t && t <= env[k].first) {
                const double span = env[k].first - env[k - 1].first;
                e = env[k - 1].second + (env[k].second - env[k - 1].second) * (span > 0 ? (t - env[k - 1].first) / span : 1);
                break;
            }
        return 20 * std::log10(vol * e);
    }
};

// The items of a REAPER project in order, each with its track's name.
std::vector<Played> played_items(const std::string& text) {
    std::vector<Played> out;
    std::istringstream in(text);
    std::string track;
    int depth = 0, item_depth = -1, env_depth = -1;
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find_first_not_of(' ');
        if (at == std::string::npos) continue;
        std::istringstream w(line.substr(at));
        std::string key;
        w >> key;
        if (key[0] == '<') {
            ++depth;
            if (key == "<ITEM") item_depth = depth, out.push_back({track});
            if (key == "<VOLENV" && item_depth >= 0 && depth == item_depth + 1) env_depth = depth;
            continue;
        }
        if (key == ">") {
            if (depth == env_depth) env_depth = -1;
            if (depth == item_depth) item_depth = -1;
            --depth;
            continue;
        }
        std::string rest;
        std::getline(w >> std::ws, rest);
        if (item_depth < 0) {
            if (key == "NAME" && depth == 2) track = unquoted(rest);
            continue;
        }
        Played& p = out.back();
        std::istringstream v(rest);
        if (depth == env_depth && key == "PT") {
            double t = 0, a = 0;
            v >> t >> a;
            p.env.emplace_back(t, a);
        } else if (depth != item_depth) {
            if (key == "FILE") p.file = unquoted(rest);
        } else if (key == "NAME") {
            p.name = unquoted(rest);
        } else if (key == "POSITION") {
            v >> p.pos;
        } else if (key == "LENGTH") {
            v >> p.len;
        } else if (key == "SOFFS") {
            v >> p.offset;
        } else if (key == "VOLPAN") {
            v >> p.vol >> p.pan;
        } else if (key == "FADEIN" || key == "FADEOUT") {
            double shape = 0;
            v >> shape >> (key == "FADEIN" ? p.fade_in : p.fade_out);
        }
    }
    return out;
}

// The lines of each track block of a REAPER project at the track's own level, by name.
std::map<std::string, std::vector<std::string>> track_lines(const std::string& text) {
    std::map<std::string, std::vector<std::string>> out;
    std::istringstream in(text);
    std::string name;
    int depth = 0, track_depth = -1;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find_first_not_of(' ');
        if (at == std::string::npos) continue;
        const std::string s = line.substr(at);
        if (s[0] == '<') {
            ++depth;
            if (s.rfind("<TRACK", 0) == 0) track_depth = depth, lines.clear(), name.clear();
            continue;
        }
        if (s == ">") {
            if (depth == track_depth) out[name] = lines, track_depth = -1;
            --depth;
            continue;
        }
        if (depth != track_depth) continue;
        if (s.rfind("NAME ", 0) == 0) name = unquoted(s.substr(5));
        lines.push_back(s);
    }
    return out;
}

// A project converted by sorvant and read back by harlune, run from the test's folder.
struct Trip {
    TempDir d;
    fs::path media, session, back;
    Ran sorvant, harlune;
    std::string text;
    // The project's files (name to seconds and channels) beside it, its lines, and harlune's
    // session argument and further options; harlune runs in d.path.
    Trip(const std::map<std::string, std::pair<double, int>>& files, const std::string& lines, bool reference = false,
         std::vector<std::string> hargs = {}, const std::string& session_arg = "") {
        media = d.path / "media";
        fs::create_directories(media);
        for (const auto& [name, f] : files) {
            fs::create_directories((media / name).parent_path());
            common::write_file((media / name).string(), wav(48000, std::llround(f.first * 48000), f.second));
        }
        common::write_file((media / "song.rpp").string(),
                           "<REAPER_PROJECT 0.1 \"7.22/linux-x86_64\" 1700000000\n  SAMPLERATE 48000 0 0\n" + lines + ">\n");
        std::vector<std::string> args{(media / "song.rpp").string(), "-o", (d.path / "out").string()};
        if (reference) args.push_back("--reference");
        sorvant = run(BIN / "sorvant", args);
        session = d.path / "out" / "out.zud";
        back = d.path / "out" / "out.rpp";
        std::vector<std::string> sh{"-c", "cd \"$0\" && exec \"$@\"", d.path.string(), (BIN / "harlune").string(),
                                    session_arg.empty() ? session.string() : session_arg};
        sh.insert(sh.end(), hargs.begin(), hargs.end());
        harlune = run("/bin/sh", sh);
        text = common::read_file(back.string());
    }
};

std::string item_lines(const std::string& name, double len, const std::string& file, const std::string& lines) {
    return "    <ITEM\n      NAME \"" + name + "\"\n      POSITION 0\n      LENGTH " + common::num_text(len) + "\n      SOFFS 0\n" +
           lines + "      <SOURCE WAVE\n        FILE \"" + file + "\"\n      >\n    >\n";
}

// What an item plays comes back as it played: REAPER plays the item's volume times its take
// envelope, so a clip gain line must not play its first level twice, and a fade drawn into
// the line must not silence the item.
TEST(ReadBack, AnItemsLevelComesBackAsItPlayed) {
    // REAPER's fade in of shape 5 at curvature 0: 3u² - 2u³.
    auto smooth = [](double t) {
        const double u = std::clamp(t / 0.4, 0.0, 1.0);
        return 20 * std::log10(std::max(3 * u * u - 2 * u * u * u, 1e-9));
    };
    auto ramp = [](double from, double to) {
        return [=](double t) { return 20 * std::log10(t >= 2 ? to : from + (to - from) * t / 2); };
    };
    struct Case {
        const char* what;
        std::string lines;
        std::function<double(double)> want;
    } cases[] = {
        {"a take envelope from -6 dB to 0 dB at an item volume of 0 dB",
         "      VOLPAN 1 0 1 -1\n      <VOLENV\n        PT 0 0.5 0\n        PT 2 1 0\n      >\n", ramp(0.5, 1)},
        {"a fade in of shape 5, drawn into the clip gain line", "      FADEIN 5 0.4 0 1 0 0 0\n", smooth},
        {"an item volume of -6 dB with a take envelope from 0 dB to -6 dB",
         "      VOLPAN 0.5 0 1 -1\n      <VOLENV\n        PT 0 1 0\n        PT 2 0.5 0\n      >\n",
         [f = ramp(1, 0.5)](double t) { return f(t) - 6.0206; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Trip trip({{"a.wav", {5.0, 1}}}, "  <TRACK\n    NAME \"Vox\"\n" + item_lines("Vox take", 4, "a.wav", c.lines) + "  >\n");
        ASSERT_EQ(trip.sorvant.status, 0) << trip.sorvant.out;
        ASSERT_EQ(trip.harlune.status, 0) << trip.harlune.out;
        const auto items = played_items(trip.text);
        ASSERT_EQ(items.size(), 1u) << trip.text;
        EXPECT_EQ(items[0].fade_in, 0);
        for (double t : {0.2, 0.3, 0.5, 1.0, 1.5, 3.0})
            if (c.want(t) > -40) EXPECT_NEAR(items[0].db_at(t), c.want(t), 0.1) << "at " << t << " s";
    }
}

// A stereo item comes back as one stereo item of its file, named as it was, at its place.
TEST(ReadBack, AStereoItemComesBackAsOneItem) {
    Trip trip({{"st.wav", {2.0, 2}}}, "  <TRACK\n    NAME \"Pad\"\n" + item_lines("Pad take", 1.5, "st.wav", "") + "  >\n");
    ASSERT_EQ(trip.sorvant.status, 0) << trip.sorvant.out;
    ASSERT_EQ(trip.harlune.status, 0) << trip.harlune.out;
    const auto items = played_items(trip.text);
    ASSERT_EQ(items.size(), 1u) << trip.text;
    EXPECT_EQ(items[0].track, "Pad");
    EXPECT_EQ(items[0].name, "Pad take");
    EXPECT_EQ(items[0].pan, 0);
    EXPECT_EQ(items[0].file, (trip.d.path / "out" / "Audio Files" / "st.wav").string());
    EXPECT_NEAR(items[0].len, 1.5, 1e-9);
}

// The audio's paths are written as REAPER finds them: from the project's folder, where
// harlune ran on a relative path; and a session that names its audio where it lies
// (--reference) is read back from there.
TEST(ReadBack, TheAudioIsFoundWhereTheProjectNamesIt) {
    const std::string vox = "  <TRACK\n    NAME \"Vox\"\n" + item_lines("Vox take", 1, "a.wav", "") + "  >\n";
    {
        SCOPED_TRACE("a relative session path");
        Trip trip({{"a.wav", {1.0, 1}}}, vox, false, {}, "out/out.zud");
        ASSERT_EQ(trip.harlune.status, 0) << trip.harlune.out;
        const auto items = played_items(trip.text);
        ASSERT_EQ(items.size(), 1u) << trip.text;
        const fs::path file(items[0].file);
        EXPECT_TRUE(fs::is_regular_file(file.is_absolute() ? file : trip.back.parent_path() / file)) << items[0].file;
    }
    {
        SCOPED_TRACE("a session of referenced audio");
        Trip trip({{"a.wav", {1.0, 1}}}, vox, true);
        ASSERT_EQ(trip.sorvant.status, 0) << trip.sorvant.out;
        ASSERT_EQ(trip.harlune.status, 0) << trip.harlune.out;
        const auto items = played_items(trip.text);
        ASSERT_EQ(items.size(), 1u) << trip.text;
        EXPECT_EQ(items[0].file, (trip.media / "a.wav").string());
        EXPECT_EQ(trip.harlune.out.find("are not in \"Audio Files\" or beside it"), std::string::npos) << trip.harlune.out;
    }
}

// A missing file whose path differs only in letter case from a stereo file another track plays,
// before it or after it: the missing file's item is left out and named, the stereo file's item
// plays, and the check says so too.
TEST(ReadBack, AMissingFileOfAPresentFilesNameInOtherCaseIsLeftOutAlone) {
    const auto track = [](const std::string& name, const std::string& file) {
        return "  <TRACK\n    NAME \"" + name + "\"\n" + item_lines(name + " take", 1, file, "") + "  >\n";
    };
    struct Case {
        std::string what, lines, gone, where;
    } cases[] = {
        {"the folder and name in other case, after", track("R1", "a.wav") + track("R5", "../MEDIA/A.WAV"), "../MEDIA/A.WAV",
         "track 2 'R5'"},
        {"the name in other case, first", track("R5", "A.wav") + track("R1", "a.wav"), "A.wav", "track 1 'R5'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Trip trip({{"a.wav", {1.0, 2}}}, c.lines);
        ASSERT_EQ(trip.sorvant.status, 0) << trip.sorvant.out;
        const std::string gone = (trip.media / c.gone).lexically_normal().string();
        EXPECT_NE(trip.sorvant.out.find("     " + c.where + ", item 'R5 take' at 0 s: the item is not in the session: "
                                        "the project also plays " + (trip.media / "a.wav").string()),
                  std::string::npos)
            << trip.sorvant.out;
        ASSERT_EQ(trip.harlune.status, 0) << trip.harlune.out;
        const auto items = played_items(trip.text);
        ASSERT_EQ(items.size(), 1u) << trip.text;
        EXPECT_EQ(fs::path(items[0].file).filename(), "a.wav");
        const Ran check =
            run(BIN / "sorvant", {(trip.media / "song.rpp").string(), "-o", (trip.d.path / "checked").string(), "--check"});
        ASSERT_EQ(check.status, 0) << check.out;
        const std::string report = flat_report(trip.d.path / "checked" / "checked-quorvel-report.txt");
        EXPECT_NE(report.find(fs::path(gone).filename().string() +
                              " (not in the session, offline or otherwise: the project also plays"),
                  std::string::npos)
            << report;
    }
}

// Two files of one name named where they lie (--reference), moved where neither path the session
// records opens: both are found by their name alike, and the account says that their items play
// one file.
TEST(ReadBack, FilesOfOneNameMovedAwayAreNamedAsPlayingOne) {
    Trip trip({{"day1/kick.wav", {1.0, 1}}, {"day2/kick.wav", {0.5, 1}}},
              "  <TRACK\n    NAME \"Kick d1\"\n" + item_lines("kick", 1, "day1/kick.wav", "") + "  >\n" +
                  "  <TRACK\n    NAME \"Kick d2\"\n" + item_lines("kick", 0.5, "day2/kick.wav", "") + "  >\n",
              true);
    ASSERT_EQ(trip.sorvant.status, 0) << trip.sorvant.out;
    ASSERT_EQ(trip.harlune.status, 0) << trip.harlune.out;
    EXPECT_EQ(trip.harlune.out.find("told apart by no"), std::string::npos) << trip.harlune.out;
    fs::rename(trip.media, trip.d.path / "moved");
    const fs::path found = trip.d.path / "out" / "Audio Files" / "kick.wav";
    common::write_file(found.string(), wav(48000, 48000, 1));
    const Ran again = run(BIN / "harlune", {trip.session.string(), "-o", (trip.d.path / "again.rpp").string()});
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_NE(again.out.find("WARNING: 2 audio files the session lists under one name are told apart by no\n      path it records "
                             "that opens here: their items all play " + found.string()),
              std::string::npos)
        << again.out;
}

// A track that is not solo safe in the project comes back not solo safe: an aux track that
// only receives, and a folder, which the session holds as aux tracks.
TEST(ReadBack, AuxAndFolderTracksComeBackNotSoloSafe) {
    Trip trip({{"a.wav", {1.0, 1}}},
              "  <TRACK\n    NAME \"Vox\"\n" + item_lines("Vox take", 1, "a.wav", "") + "  >\n"
              "  <TRACK\n    NAME \"Verb\"\n    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n  >\n"
              "  <TRACK\n    NAME \"Drums\"\n    ISBUS 1 1\n  >\n"
              "  <TRACK\n    NAME \"Kick\"\n    ISBUS 2 -1\n" + item_lines("Kick take", 1, "a.wav", "") + "  >\n");
    ASSERT_EQ(trip.sorvant.status, 0) << trip.sorvant.out;
    ASSERT_EQ(trip.harlune.status, 0) << trip.harlune.out;
    const auto tracks = track_lines(trip.text);
    for (const char* name : {"Vox", "Verb", "Drums", "Kick"}) {
        ASSERT_TRUE(tracks.count(name)) << name << "\n" << trip.text;
        const auto& lines = tracks.at(name);
        const auto mutesolo = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("MUTESOLO ", 0) == 0; });
        ASSERT_NE(mutesolo, lines.end()) << name;
        int mute = 0, solo = 0, safe = 0;
        std::istringstream(mutesolo->substr(9)) >> mute >> solo >> safe;
        EXPECT_EQ(safe, 0) << name;
    }
}

// Markers without a colour come back without one; the colour of a MIDI track and of an
// instrument track, which the session does not hold, is named as not written.
TEST(ReadBack, ColoursComeBackOrAreNamed) {
    Trip trip({{"a.wav", {1.0, 1}}},
              "  TEMPO 120 4 4\n"
              "  MARKER 1 1 Verse 0 0 1 B {00000000-0000-0000-0000-000000000001} 0\n"
              "  MARKER 2 2 Chorus 0 0 1 B {00000000-0000-0000-0000-000000000002} 0\n"
              "  <TRACK\n    NAME \"Keys\"\n    PEAKCOL 16809984\n    <ITEM\n      NAME \"Keys part\"\n      POSITION 0\n"
              "      LENGTH 2\n      SOFFS 0\n      <SOURCE MIDI\n        HASDATA 1 960 QN\n" + MIDI_PIANO + "      >\n    >\n  >\n"
              "  <TRACK\n    NAME \"Piano\"\n    PEAKCOL 16809984\n" + VSTI + "    <ITEM\n      NAME \"Piano part\"\n"
              "      POSITION 0\n      LENGTH 2\n      SOFFS 0\n      <SOURCE MIDI\n        HASDATA 1 960 QN\n" + MIDI_PIANO +
              "      >\n    >\n  >\n"
              "  <TRACK\n    NAME \"Vox\"\n" + item_lines("Vox take", 1, "a.wav", "") + "  >\n");
    ASSERT_EQ(trip.sorvant.status, 0) << trip.sorvant.out;
    ASSERT_EQ(trip.harlune.status, 0) << trip.harlune.out;
    for (const char* name : {"\"Verse\"", "\"Chorus\""}) {
        const auto at = trip.text.find(std::string(" ") + name + " 0 ");
        ASSERT_NE(at, std::string::npos) << name << "\n" << trip.text;
        std::istringstream w(trip.text.substr(at + std::string(name).size() + 1));
        int region = -1;
        long colour = -1;
        w >> region >> colour;
        EXPECT_EQ(colour, 0) << name;
    }
    // Neither track is soloed: the solo is not named.
    EXPECT_NE(trip.sorvant.out.find("NOT written: its fader (+0.00 dB) and pan; also on the track: its color #008000"),
              std::string::npos)
        << trip.sorvant.out;
    EXPECT_NE(trip.sorvant.out.find("put on it). NOT written: its color #008000"), std::string::npos) << trip.sorvant.out;
    EXPECT_EQ(trip.sorvant.out.find("solo"), std::string::npos) << trip.sorvant.out;
    EXPECT_EQ(trip.sorvant.out.find("track color #008000: not one of Pro Tools' 69 track colors, written as the nearest"),
              std::string::npos)
        << trip.sorvant.out;
}

}  // namespace

// ---- wide tracks beside lanes, markers over every track ----------------------------------------

namespace {

// A 6-channel file at 2 s on a 5.1 track, and the two mono returns it is heard through; a wide
// track stands after the project's other tracks.
const Item WIDE_ITEM{"Drums.wav", 2.0, 2.0, 0, "Drums.wav"};
std::vector<Track> wide_back() {
    return {{"Drums", {WIDE_ITEM}}, {"Drums (1)", {}}, {"Drums (2)", {}}};
}
Row wide_beside(const std::string& what, const std::vector<Track>& others, const std::vector<Track>& others_back) {
    Row r{what, 48000, {{"Drums.wav", 2.0}, {"a.wav", 3.0}, {"b.wav", 3.0}}, others};
    r.tracks.push_back({"Drums", {WIDE_ITEM}});
    r.widths = {{"Drums.wav", 6}};
    r.told = {cfmt("wide track 'Drums' (project track %zu): 5.1, 6 channels", r.tracks.size())};
    r.reads = {{"addwide", "  'Drums': 6 playlists\n    1: Drums.A1 0+96000 at 96000 (channel 0)"}};
    std::vector<Track> back = others_back;
    for (const Track& t : wide_back()) back.push_back(t);
    r.back = back;
    return r;
}

// Each take lane, lane that does not play and stretched item reads back as its own item.
std::vector<Row> wide_rows() {
    std::vector<Row> rows;
    const Item two_takes{"A", 0, 1.0, 0, "a.wav", "", std::nullopt, {{"B", "b.wav", 0}}, 0};
    {
        Row r = wide_beside("a 5.1 track beside an item of two takes", {{"Gtr", {two_takes}}},
                            {{"Gtr", {{"A", 0, 1.0, 0, "a.wav"}, {"B", 0, 1.0, 0, "b.wav"}}}});
        r.reads.push_back({"addalts", "'Gtr'                    'Gtr' (number 0, 1 clip(s)), 'Gtr.01' (number 1, 1 clip(s))\n"
                                      "'Drums'                  'Drums' (number 2, 6 clip(s))\n"});
        r.held = {"    LANENAME \"Gtr\" \"Gtr.01\""};
        rows.push_back(r);
    }
    {
        const Item off_lane{"B", 1.0, 1.0, 0, "b.wav", "      YPOS 0.5 0.5\n"};
        Row r = wide_beside("a 5.1 track beside a track in fixed lanes", 
                            {{"Gtr", {{"A", 0, 1.0, 0, "a.wav"}, off_lane}, "    FREEMODE 2\n    LANESOLO 1\n    ITEMLANES 2\n"}},
                            {{"Gtr", {{"A", 0, 1.0, 0, "a.wav"}, {"B", 1.0, 1.0, 0, "b.wav"}}}});
        r.reads.push_back({"addalts", "'Gtr.01' (number 1, 1 clip(s))"});
        rows.push_back(r);
    }
    {
        const Item stretched{"A", 0.5, 1.0, 0, "a.wav", "      PLAYRATE 2 1 0 -1 0 0.0025\n"};
        Row r = wide_beside("a 5.1 track beside a stretched item", {{"Gtr", {stretched}}}, {{"Gtr", {stretched}}});
        r.reads.push_back({"setelastic", "Gtr"});
        rows.push_back(r);
    }
    {
        // Every step that changes the audio tracks' lists before the wide track is added.
        std::vector<common::ReaEqState> bells{{8, true, 1000.0, 3.0, 1.0}};
        const common::Bytes eq = common::reaeq_state(bells, 0.0);
        const std::vector<Track> others = {
            {"Gtr", {two_takes}},
            {"Kick", {{"Kick", 0, 1.0, 0, "a.wav"}}, "    GROUP_FLAGS 2 2 0 0 2 2\n"},
            {"Snare", {{"Snare", 0, 1.0, 0, "b.wav"}}, "    GROUP_FLAGS 2 2 0 0 2 2\n"},
            {"Beat", {{"Beat", 0.5, 1.0, 0, "a.wav"}}, "    BEAT 1\n"}};
        std::vector<Track> back = {{"Gtr", {{"A", 0, 1.0, 0, "a.wav"}, {"B", 0, 1.0, 0, "b.wav"}}}, others[1], others[2], others[3]};
        Row r = wide_beside("a 5.1 track, two takes, a group, a beat-based track, a master level and EQ, a tempo change", others,
                            back);
        r.lines = "  TEMPO 120 4 4\n  <TEMPOENVEX\n    ACT 1 -1\n    PT 0 120 1\n    PT 3 90 1\n  >\n"
                  "  MASTER_VOLUME 0.501187 0 -1 -1 1\n  <MASTERFXLIST\n" +
                  stock_block("VST: ReaEQ (Cockos)", "reaeq.dll", common::reaeq_header(static_cast<std::int32_t>(eq.size())), eq) +
                  "  >\n";
        // harlune keeps the master fader's insert on a track of its own.
        r.back->push_back({"Master 1 (Pro Tools master fader)", {}});
        r.reads.push_back({"setgroups", "['Kick', 'Snare']"});
        r.reads.push_back({"addmaster", "fader -6.0 dB"});
        rows.push_back(r);
    }
    {
        // A 5.1 track ahead of a mono track stands after it in the session, and the account says so.
        Row r{"a 5.1 track ahead of a mono track, moved after it and told", 48000, {{"Drums.wav", 2.0}, {"a.wav", 3.0}},
              {{"Drums", {WIDE_ITEM}}, {"Gtr", {{"A", 0, 1.0, 0, "a.wav"}}}}};
        r.widths = {{"Drums.wav", 6}};
        r.told = {"track 1 'Drums': the wide track 'Drums' stands after the last mono or stereo track in the session, not at its "
                  "place in the project"};
        std::vector<Track> back{{"Gtr", {{"A", 0, 1.0, 0, "a.wav"}}}};
        for (const Track& t : wide_back()) back.push_back(t);
        r.back = back;
        rows.push_back(r);
    }
    return rows;
}

TEST(ReadBack, AWideTrackIsAddedBesideLanesAndStretchedItems) {
    for (const Row& row : wide_rows()) expect_converted_whole(row);
}

}  // namespace

namespace {

// A marker "Verse" at 2 s and a region "Chorus" from 4 to 6 s.
const std::string MARKERS = "  MARKER 1 2 Verse 0 0 1 B {00000000-0000-0000-0000-000000000001} 0\n"
                            "  MARKER 2 4 Chorus 1 0 1 R {00000000-0000-0000-0000-000000000002} 0\n  MARKER 2 6 \"\" 1\n";

// Sessions whose tracks are all made after the steps of the audio tracks, or beside them: the
// markers wait for the last of them and hold a part for every track.
std::vector<Row> marker_rows() {
    std::vector<Row> rows;
    const std::vector<std::pair<std::string, std::string>> reads = {{"addmarkers", "  marker 1 'Verse' at sample 96000"},
                                                                    {"addmarkers", "  marker 2 'Chorus' at sample 192000 to 288000"}};
    const std::vector<std::string> held = {"  MARKER 1 2.0000000000 \"Verse\" 0", "  MARKER 2 4.0000000000 \"Chorus\" 1"};
    {
        Row r{"markers in a project of no track but its master at -6 dB", 48000, {}, {}};
        r.lines = MARKERS + "  MASTER_VOLUME 0.501187 0 -1 -1 1\n";
        rows.push_back(r);
    }
    {
        Row r{"markers in a project of one MIDI track", 48000, {}, {{"Keys", {{"Keys", 0, 2.0, 0, "", "", std::nullopt, {}, 0, MIDI_KEYS}}}}};
        r.lines = MARKERS;
        rows.push_back(r);
    }
    {
        Row r{"markers in a project of one 6-channel track", 48000, {{"Drums.wav", 2.0}}, {{"Drums", {WIDE_ITEM}}}};
        r.widths = {{"Drums.wav", 6}};
        r.back = wide_back();
        r.lines = MARKERS;
        rows.push_back(r);
    }
    {
        // The balance's two aux tracks and the master fader are made after the audio track.
        Row r{"markers beside a stereo track's balance and the master at -6 dB", 48000, {{"Gtr.wav", 1.0}},
              {{"Gtr", {{"Gtr take", 0, 1.0, 0, "Gtr.wav"}}, "    VOLPAN 1 0.3 -1 -1 1\n"}}};
        r.widths = {{"Gtr.wav", 2}};
        r.lines = "  PANLAW 1\n  PANLAWFLAGS 3\n  MASTER_VOLUME 0.501187 0 -1 -1 1\n" + MARKERS;
        r.back = std::vector<Track>{{"Gtr", {{"Gtr take", 0, 1.0, 0, "Gtr.wav"}}}, {"Gtr (L)", {}}, {"Gtr (R)", {}}};
        rows.push_back(r);
    }
    {
        // An audio track first, then tracks the later steps make: MIDI, instrument, wide and a VCA master.
        const std::string vca_follower = "    GROUP_FLAGS 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1\n";
        Row r{"markers beside an audio track and the MIDI, instrument, wide and VCA tracks made after it",
              48000,
              {{"Vox.wav", 1.0}, {"Drums.wav", 2.0}},
              {{"Vox", {{"Vox take", 0, 1.0, 0, "Vox.wav"}}, vca_follower},
               {"Keys", {{"Keys", 0, 2.0, 0, "", "", std::nullopt, {}, 0, MIDI_KEYS}}},
               {"Piano", {{"Piano part", 0.5, 1.0, 0, "", "", std::nullopt, {}, 0, MIDI_PIANO}}, VSTI},
               {"Drums", {WIDE_ITEM}},
               {"Lead", {}, "    VOLPAN 0.5 0 -1 -1 1\n    GROUP_FLAGS 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1\n"}}};
        r.widths = {{"Drums.wav", 6}};
        r.lines = MARKERS;
        rows.push_back(r);
    }
    {
        Row r{"markers and the project notes beside one audio track", 48000, {{"Vox.wav", 1.0}},
              {{"Vox", {{"Vox take", 0, 1.0, 0, "Vox.wav"}}}}};
        r.lines = MARKERS + "  <NOTES 0 2\n    |Session for the B side\n  >\n";
        rows.push_back(r);
    }
    for (Row& r : rows) {
        r.reads.insert(r.reads.end(), reads.begin(), reads.end());
        r.held = held;
        r.told.push_back(", 2 marker(s), ");
        r.told.push_back("\n  memory location 2, a selection (the project's region) 'Chorus' at sample 192000 to 288000");
    }
    return rows;
}

// The marker tool's reading refuses a session whose markers count another number of tracks than
// it holds, and its writing takes the written session, project notes and all; harlune reads
// each marker back.
TEST(ReadBack, MarkersAreWrittenOverEveryTrackTheSessionHolds) {
    for (const Row& row : marker_rows()) {
        SCOPED_TRACE(row.what);
        TempDir d;
        for (const auto& [name, seconds] : row.files)
            common::write_file((d.path / name).string(),
                               wav(row.rate, std::llround(seconds * row.rate), row.widths.contains(name) ? row.widths.at(name) : 1));
        common::write_file((d.path / "song.rpp").string(), project_text(row));
        const Ran s = run(BIN / "sorvant", {(d.path / "song.rpp").string(), "-o", (d.path / "out").string()});
        ASSERT_EQ(s.status, 0) << s.out;
        for (const auto& t : row.told) EXPECT_NE(s.out.find(t), std::string::npos) << t << "\n" << s.out;
        for (const auto& t : row.untold) EXPECT_EQ(s.out.find(t), std::string::npos) << t << "\n" << s.out;
        for (const char* not_told : {"marker(s) are NOT written", "memory locations yet"})
            EXPECT_EQ(s.out.find(not_told), std::string::npos) << s.out;
        const fs::path session = d.path / "out" / "out.zud";
        expect_container_sound(session);
        for (const auto& [program, want] : row.reads) {
            const Ran r = run(BIN / program, {"--read", session.string()});
            EXPECT_EQ(r.status, 0) << program << ": " << r.out;
            EXPECT_NE(r.out.find(want), std::string::npos) << program << ": " << r.out;
        }
        const fs::path more = d.path / "more.zud";
        const Ran m = run(BIN / "addmarkers", {session.string(), more.string(), "Bridge@480000"});
        EXPECT_EQ(m.status, 0) << m.out;
        EXPECT_NE(run(BIN / "addmarkers", {"--read", more.string()}).out.find(" 'Bridge' at sample 480000\n"),
                  std::string::npos);
        const Ran h = run(BIN / "harlune", {session.string(), "-o", (d.path / "back.rpp").string()});
        ASSERT_EQ(h.status, 0) << h.out;
        const std::string back_text = common::read_file((d.path / "back.rpp").string());
        for (const auto& l : row.held) EXPECT_NE(back_text.find("\n" + l), std::string::npos) << l << "\n" << back_text;
    }
}

}  // namespace

namespace {

// A project of everything the account tells of the written tracks and the timeline: each line
// stands in the account and in the details file (which folds it at 80 columns); each step's
// lines are named by the tool that ran.
TEST(ReadBack, TheAccountTellsEachWrittenLine) {
    Row row{"every line of the account", 48000, {{"Dry.wav", 4.0}},
            {{"Dry",
              {{"Dry take", 0, 3.0, 0, "Dry.wav",
                "      FADEIN 0 0.25 0 0 0 0 0\n      FADEOUT 1 0.5 0 1 0 0 0\n      MUTE 1 0\n      LOCK 1\n"
                "      VOLPAN 0.5 0 1 -1\n"}},
              "    MUTESOLO 0 2 0\n    TRACKHEIGHT 192 0 0 0 0 0\n    PEAKCOL 17715901\n"
              "    <VOLENV2\n      ACT 1 -1\n      PT 0 1 0\n      PT 2 0.5 0\n    >\n"},
             {"Pan", {{"Pan take", 0, 1.0, 0, "Dry.wav"}}, "    VOLPAN 1 -0.5 -1 -1 1\n    MUTESOLO 1 0 0\n"}}};
    row.lines = "  PANLAWFLAGS 2\n" + TIMED;
    TempDir d;
    common::write_file((d.path / "Dry.wav").string(), wav(48000, 4 * 48000, 1));
    common::write_file((d.path / "song.rpp").string(), project_text(row));
    const Ran s = run(BIN / "sorvant", {(d.path / "song.rpp").string(), "-o", (d.path / "out").string()});
    ASSERT_EQ(s.status, 0) << s.out;
    const std::string details = common::read_file((d.path / "out" / "out-quorvel-details.txt").string());
    // (the account's line, its part on the details file's first line of it)
    const std::pair<std::string, std::string> lines[] = {
        {"\nWRITTEN: 2 track(s), 2 clip(s) of 1 audio file(s), 2 marker(s), 2 fade(s) and crossfade(s), at 48000 Hz\n",
         "\nWRITTEN: 2 track(s), 2 clip(s) of 1 audio file(s), 2 marker(s), 2 fade(s) and"},
        {"\n  track 1 'Dry' has VOLUME AUTOMATION: ", "\n  track 1 'Dry' has VOLUME AUTOMATION: "},
        {"\n  track 1 'Dry': mono, SOLOED; fader +3.0 dB, pan 0; color number 10; height Large\n",
         "\n  track 1 'Dry': mono, SOLOED; fader +3.0 dB, pan 0; color number 10; height"},
        {" of Dry.wav, MUTED, LOCKED, gain -6.0 dB\n", " of Dry.wav, MUTED, LOCKED, gain -6.0 dB\n"},
        {"\n     fade in           0 to     12000 (12000 samples), equal gain",
         "\n     fade in           0 to     12000 (12000 samples), equal gain"},
        // A shape field's type and its signed value, each told as a number.
        {"\n     fade out     120000 to    144000 (24000 samples), equal gain, shape fields out type 0 value 1365\n",
         "\n     fade out     120000 to    144000 (24000 samples), equal gain"},
        {"\n  track 2 'Pan': mono, MUTED; fader +1.0 dB, pan -41\n", "\n  track 2 'Pan': mono, MUTED; fader +1.0 dB, pan -41\n"},
        {"\n  timecode rate 25, session start 0 frame(s) at that rate\n", "\n  timecode rate 25, session start 0 frame(s) at that rate\n"},
        {"\n  tempo 90 BPM from 16.000000 quarter notes after the start\n",
         "\n  tempo 90 BPM from 16.000000 quarter notes after the start\n"},
        {"\n  memory location 1, a marker 'Verse' at sample 96000\n", "\n  memory location 1, a marker 'Verse' at sample 96000\n"},
        {" 2 fader(s) raised, 0 lowered, 1 pan(s) moved.\n", " 1 pan(s) moved.\n"}};
    for (const auto& [told, folded] : lines) {
        EXPECT_NE(s.out.find(told), std::string::npos) << told << "\n" << s.out;
        EXPECT_NE(details.find(folded), std::string::npos) << folded << "\n" << details;
    }
    for (const char* tool : {"addmarkers", "settc", "settempo", "setstrip", "setauto", "setclips"}) {
        EXPECT_NE(s.out.find(std::string("\n  ") + tool + ": "), std::string::npos) << tool << "\n" << s.out;
        EXPECT_EQ(s.out.find(std::string("setmute / setmix / setstrip  ") + tool + ": "), std::string::npos) << tool;
    }
}

}  // namespace

namespace {

// ---- tracks added late: wide tracks after MIDI and aux tracks, VCA masters and groups beside video ----

const std::string VCA_FOLLOWER = "    GROUP_FLAGS 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1\n";
const std::string VCA_LEAD = "    VOLPAN 0.5 0 -1 -1 1\n    GROUP_FLAGS 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1\n";
const std::string GROUPED = "    GROUP_FLAGS 2 2 0 0 2 2\n";
const Item KEYS_PART{"Keys", 0, 2.0, 0, "", "", std::nullopt, {}, 0, MIDI_KEYS};
const Item PIC_ITEM{"clip.mp4", 2.0, 4.0, 0, "clip.mp4", "", std::nullopt, {}, 0, "", true};

Row late_row(const std::string& what, const std::vector<Track>& tracks) {
    Row r{what, 48000, {{"a.wav", 2.0}, {"b.wav", 2.0}}, tracks};
    for (const Track& t : tracks)
        for (const Item& i : t.items)
            if (i.video) r.movies = {{"clip.mp4", movie_testing::mp4(1000, 10000, movie_testing::video_trak(12800, 512, 128000))}};
    return r;
}

// Each project holds a track the session writer adds after the others: the VCA master after a
// wide track that stands after MIDI or aux tracks, the video track before the groups are written.
std::vector<Row> late_rows() {
    std::vector<Row> rows;
    const Track kick{"Kick", {{"Kick", 0, 1.0, 0, "a.wav"}}, VCA_FOLLOWER};
    const Track snare{"Snare", {{"Snare", 0, 1.0, 0, "b.wav"}}, VCA_FOLLOWER};
    const Track lead{"Lead", {}, VCA_LEAD, Mix{0.5}};
    const std::string vca_read = "  VCA master 'Lead': fader -6.0 dB (at +9: +0.0), assigned to 'Group 1', group number 1";
    {
        Row r = late_row("a VCA lead beside a 5.1 track after a MIDI track", {kick, snare, {"Keys", {KEYS_PART}}, {"Drums", {WIDE_ITEM}}, lead});
        r.files["Drums.wav"] = 2.0;
        r.widths = {{"Drums.wav", 6}};
        r.reads = {{"addvca", vca_read}, {"addwide", "  'Drums': 6 playlists"}};
        r.back = std::vector<Track>{kick, snare, {"Keys", {KEYS_PART}}, {"Drums", {WIDE_ITEM}}, {"Drums (1)", {}}, {"Drums (2)", {}}, lead};
        rows.push_back(r);
    }
    {
        Row r = late_row("a VCA lead beside a 5.1 track after an aux track of receives",
                         {kick, snare, {"Verb", {}, "    AUXRECV 0 0 0.5 0 0 0 0 0 0 -1:U 0 -1 ''\n"}, {"Drums", {WIDE_ITEM}}, lead});
        r.files["Drums.wav"] = 2.0;
        r.widths = {{"Drums.wav", 6}};
        r.reads = {{"addvca", vca_read}, {"addwide", "  'Drums': 6 playlists"}};
        r.back = std::vector<Track>{kick, snare, {"Verb", {}}, {"Drums", {WIDE_ITEM}}, {"Drums (1)", {}}, {"Drums (2)", {}}, lead};
        rows.push_back(r);
    }
    {
        Row r = late_row("a VCA lead beside a video track", {kick, snare, lead, {"Pic", {PIC_ITEM}}});
        r.reads = {{"addvca", vca_read}, {"addvideo", "video track 'Pic': video file at 25.0 fps, 250 frames; placements [(50, 0, 100)]"}};
        rows.push_back(r);
    }
    {
        Row r = late_row("a track group beside a video track",
                         {{"Kick", {{"Kick", 0, 1.0, 0, "a.wav"}}, GROUPED}, {"Snare", {{"Snare", 0, 1.0, 0, "b.wav"}}, GROUPED},
                          {"Pic", {PIC_ITEM}}});
        r.told = {"REAPER track group 2: written as the Pro Tools group 'Group 2' over 'Kick', 'Snare'"};
        r.reads = {{"setgroups", "  1   'Group 2'      ['Kick', 'Snare']"}, {"addvideo", "video track 'Pic'"}};
        rows.push_back(r);
    }
    return rows;
}

TEST(ReadBack, TracksAddedLateAreWrittenBesideEveryKind) {
    for (const Row& row : late_rows()) expect_converted_whole(row);
}

// A wide track's solo and its items' take envelopes are no part of the wide clips: the account
// names them.
TEST(ReadBack, WhatAWideTrackDoesNotCarryIsNamed) {
    const Item enveloped{"Drums.wav", 2.0, 2.0, 0, "Drums.wav", "      <VOLENV\n        PT 0 0.5 0\n        PT 1 1 0\n      >\n"};
    Row r{"a soloed 5.1 track whose item has a take envelope", 48000, {{"Drums.wav", 2.0}},
          {{"Drums", {enveloped}, "    MUTESOLO 0 2 0\n"}}};
    r.widths = {{"Drums.wav", 6}};
    r.back = wide_back();
    r.told = {"track 1 'Drums': its solo: NOT written on the wide track 'Drums' (a soloed Pro Tools track mutes every track "
              "not soloed, the two returns it is heard through among them)",
              "track 1 'Drums', item 'Drums.wav' at 2.0 s: take envelope VOLENV (NOT written on a 6-channel item)"};
    expect_converted_whole(r);
    // A locked item: its lock is named beside its fades and volume.
    const Item locked{"Drums.wav", 2.0, 2.0, 0, "Drums.wav", "      FADEIN 1 0.1 0\n      VOLPAN 0.5 0 1 -1\n      LOCK 1\n"};
    Row l{"a 5.1 track whose item is locked, faded and turned down", 48000, {{"Drums.wav", 2.0}}, {{"Drums", {locked}}}};
    l.widths = {{"Drums.wav", 6}};
    l.back = wide_back();
    l.told = {"track 1 'Drums', item 'Drums.wav' at 2.0 s: fade in, item volume, lock of an item of a 6-channel file: not "
              "written (the clip plays the file as it is)"};
    expect_converted_whole(l);
}

// Automation items on a take's envelopes play from the project's pools, which are not read: the
// account names them wherever the take's envelope plays, on a clip of one or two channels (whose
// envelope's own points become its gain line) and on a wide one.
TEST(ReadBack, AutomationItemsOnATakesEnvelopesAreNamed) {
    const std::string pool = "  <POOLEDENV\n    ID 1\n    SRCLEN 1\n    PPT 0 1 0\n    PPT 0.5 0.25 0\n    PPT 1 1 0\n  >\n";
    const std::string inst = "        POOLEDENVINST 1 0.5 1 0 1 0 0 1 1 0 0 0\n";
    const std::string lost = ": NOT written, and what they play is lost";
    const Item dipped{"Vox.wav", 1.0, 2.0, 0, "Vox.wav",
                      "      <VOLENV\n" + inst + "        PT 0 0.5 0\n        PT 2 1 0\n      >\n      <PANENV\n" + inst +
                          "      >\n"};
    Row r{"a take whose volume and pan envelopes hold automation items", 48000, {{"Vox.wav", 3.0}}, {{"Vox", {dipped}}}};
    r.lines = pool;
    r.told = {"track 1 'Vox', item 'Vox.wav' at 1.0 s: take envelope VOLENV holds 1 automation item(s) (POOLEDENVINST)" + lost,
              "track 1 'Vox', item 'Vox.wav' at 1.0 s: take envelope PANENV holds 1 automation item(s) (POOLEDENVINST)" + lost};
    expect_converted_whole(r);
    const Item wide{"Drums.wav", 2.0, 2.0, 0, "Drums.wav", "      <VOLENV\n" + inst + "      >\n"};
    Row w{"a 5.1 item whose take volume envelope holds an automation item", 48000, {{"Drums.wav", 2.0}}, {{"Drums", {wide}}}};
    w.lines = pool;
    w.widths = {{"Drums.wav", 6}};
    w.back = wide_back();
    w.told = {"track 1 'Drums', item 'Drums.wav' at 2.0 s: take envelope VOLENV holds 1 automation item(s) (POOLEDENVINST)" +
              lost};
    expect_converted_whole(w);
}

}  // namespace

namespace {

// ---- routing read back as REAPER holds it: instruments, MIDI tracks, folders ----------------------

std::vector<Row> routing_rows() {
    std::vector<Row> rows;
    {
        // Pro Tools saves a stereo instrument track's stereo word 0, as it does an audio track's: its
        // two knobs are the strip's two channels, not the left knob as the track's pan.
        Row r{"a MIDI track playing an instrument reads back stereo and centred, its placeholder an instrument of the kind the project names", 48000, {},
              {{"Piano", {{"Piano part", 0.5, 1.0, 0, "", "", std::nullopt, {}, 0, MIDI_PIANO}}, VSTI, Mix{1, 0, 0}}}};
        r.held = {"    VOLPAN 1.000000 0 -1 -1.000000 1.000000\n    MUTESOLO", "    PANMODE 6\n", "      <VST \"VSTi: Synth (Maker)\" \"synth.so\" 0 \"\" "};
        rows.push_back(r);
    }
    {
        // A Pro Tools MIDI track has no audio output: the master fader's track takes from Vox alone.
        Row r{"a MIDI track beside a master fader kept as a track keeps its master send", 48000, {{"a.wav", 1.0}},
              {{"Vox", {{"Vox", 0, 1.0, 0, "a.wav"}}}, {"Keys", {{"Keys", 0, 2.0, 0, "", "", std::nullopt, {}, 0, MIDI_KEYS}}}}};
        r.lines = "  MASTER_VOLUME 0.501187 0 -1 -1 1\n  <MASTERFXLIST\n" + readback::reacomp_block() + "  >\n";
        r.tracks[0].mainsend = 0;
        r.tracks[1].mainsend = 1;
        Track master{"Master 1 (Pro Tools master fader)", {}};
        master.recv = Recv{0, 1, false};
        r.back = r.tracks;
        r.back->push_back(master);
        rows.push_back(r);
    }
    {
        // The folder is an aux track that its children send into, their outputs unassigned: read
        // back, each child plays into the folder by its master send, as REAPER holds a folder.
        Row r{"a folder's children read back playing into it by their master send", 48000, {{"Kick.wav", 1.0}, {"Snare.wav", 1.0}},
              {{"Drums", {}, "    ISBUS 1 1\n"},
               {"Kick", {{"Kick take", 0, 1.0, 0, "Kick.wav"}}, "    VOLPAN 1 -0.5 -1 -1 1\n", Mix{1, -0.5, 0}},
               {"Snare", {{"Snare take", 0, 1.0, 0, "Snare.wav"}}, "    ISBUS 2 -1\n"}}};
        r.tracks[1].mainsend = 1;
        r.tracks[2].mainsend = 1;
        r.said = {"2 track(s) without an output of their own reach their folder by a send"};
        rows.push_back(r);
    }
    {
        // A main send to the stereo master's channels 3/4, or into a 4-channel folder's 3/4 that it
        // passes on to the master's, plays in no mix REAPER makes: the session writes the track
        // with no main output, and it reads back with its master send off.
        Row r{"a main send to the parent's channels 3/4 reads back off, where REAPER plays it in no mix", 48000,
              {{"Mix.wav", 1.0}, {"Stem.wav", 1.0}},
              {{"Mix", {{"Mix take", 0, 1.0, 0, "Mix.wav"}}},
               {"To 3/4", {{"Stem take", 0, 1.0, 0, "Stem.wav"}}, "    MAINSEND 1 2\n"}}};
        r.tracks[0].mainsend = 1;
        r.tracks[1].mainsend = 0;
        r.told = {"track 2 'To 3/4': its main send goes to the master's channels 3/4 (MAINSEND 1 2), which the "
                  "project's master, of 2 channels, does not have: nothing of it plays there: written with NO main "
                  "output"};
        rows.push_back(r);
        Row f{"a folder child keyed into the folder's channels 3/4 reads back off, its folder hearing the other child", 48000,
              {{"Kick.wav", 1.0}, {"Bass.wav", 1.0}},
              {{"Bus 4ch", {}, "    NCHAN 4\n    ISBUS 1 1\n"},
               {"Kick key", {{"Kick take", 0, 1.0, 0, "Kick.wav"}}, "    MAINSEND 1 2\n"},
               {"Bass", {{"Bass take", 0, 1.0, 0, "Bass.wav"}}, "    ISBUS 2 -1\n"}}};
        f.tracks[1].mainsend = 0;
        f.tracks[2].mainsend = 1;
        f.told = {"track 2 'Kick key': its main send goes to channels 3/4 of track 1 (MAINSEND 1 2), which passes them "
                  "on to the master's channels 3/4, which the project's master, of 2 channels, does not have: nothing "
                  "of it plays there: written with NO main output"};
        rows.push_back(f);
    }
    {
        // A Pro Tools send from a mono track leaves before the track's pan, and sorvant writes it at
        // the pan REAPER's receive plays; REAPER's post-fader receive comes after the pan, so it is
        // read back centred, and the pan is played once. A send carries audio alone: its
        // receive comes back with MIDI off.
        Row r{"a receive from a panned mono track reads back centred", 48000, {{"a.wav", 1.0}},
              {{"Vox", {{"Vox", 0, 1.0, 0, "a.wav"}}, "    VOLPAN 1 -0.5 -1 -1 1\n", Mix{1, -0.5, 0}},
               {"Verb", {}, "    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n", std::nullopt, Recv{0, 1, false}}}};
        r.held = {"    AUXRECV 0 0 1.0000000000 0 0 0 0 0 0 -1:U 4177951 -1 ''\n"};
        rows.push_back(r);
    }
    {
        // An item that starts past its file's end plays nothing and is left out: its track is made
        // as it would be without it, the bus an aux track at its fader fed by the source, which
        // plays only through it, and the plain track a track at its fader.
        const Item past{"past", 1.0, 1.0, 0.8, "short.wav"};
        Row r{"a bus and a track whose one item starts past its file's end are made as without it", 48000,
              {{"src.wav", 1.0}, {"short.wav", 0.5}},
              {{"Source", {{"Source take", 0, 1.0, 0, "src.wav"}}, "    MAINSEND 0 0\n"},
               {"Bus", {past}, "    VOLPAN 0.5 0 -1 -1 1\n    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n"},
               {"Plain", {past}, "    VOLPAN 0.5 0 -1 -1 1\n"}}};
        r.back = std::vector<Track>{{"Source", {{"Source take", 0, 1.0, 0, "src.wav"}}, "", std::nullopt, std::nullopt, 0},
                                    {"Bus", {}, "", Mix{0.5, 0, 0}, Recv{0, 1, false}, 1},
                                    {"Plain", {}, "", Mix{0.5, 0, 0}}};
        r.told = {"track 2 'Bus', item 'past' at 1.0 s: it starts at frame 38400 of a file of 24000 and does not loop: "
                  "it plays nothing, and is not written"};
        r.untold = {"TRACKS NOT MADE"};
        rows.push_back(r);
    }
    return rows;
}

TEST(ReadBack, RoutingComesBackAsREAPERHoldsIt) {
    for (const Row& row : routing_rows()) expect_converted_whole(row);
}

}  // namespace

// ---- crossfades of REAPER's own curves, marker colours the readers see --------------------------

namespace {

// A crossfade of REAPER's shape 1 is a Pro Tools crossfade of power 2, which is REAPER's own
// curve again: it comes back as the items' fades, not as overlapping items whose gain lines
// draw it (which a second conversion puts on a layer track).
TEST(ReadBack, ACrossfadeOfReapersOwnCurveComesBackAsFades) {
    const std::string fades_out = "      FADEOUT 1 0.25 0 1 0 0 0\n", fades_in = "      FADEIN 1 0.25 0 1 0 0 0\n";
    Trip trip({{"a.wav", {3.0, 1}}, {"b.wav", {3.0, 1}}},
              "  <TRACK\n    NAME \"Vox\"\n" + item_lines("One", 2, "a.wav", fades_out) +
                  "    <ITEM\n      NAME \"Two\"\n      POSITION 1.75\n      LENGTH 1\n      SOFFS 0\n" + fades_in +
                  "      <SOURCE WAVE\n        FILE \"b.wav\"\n      >\n    >\n  >\n");
    ASSERT_EQ(trip.sorvant.status, 0) << trip.sorvant.out;
    ASSERT_EQ(trip.harlune.status, 0) << trip.harlune.out;
    const auto items = played_items(trip.text);
    ASSERT_EQ(items.size(), 2u) << trip.text;
    EXPECT_NEAR(items[0].fade_out, 0.25, 1e-6);
    EXPECT_NEAR(items[1].fade_in, 0.25, 1e-6);
    EXPECT_TRUE(items[0].env.empty() && items[1].env.empty()) << trip.text;
    EXPECT_NE(trip.text.find("FADEOUT 1 0.2500000000 0 1 0 0 0"), std::string::npos) << trip.text;
    EXPECT_NE(trip.text.find("FADEIN 1 0.2500000000 0 1 0 0 0"), std::string::npos) << trip.text;
}

// An item that runs past its 2 s file's end plays silence there in REAPER: the clip ends with
// the file, a fade out wholly in the silence is not written, and one that begins on the audio
// keeps its start and ends with the clip; what harlune reads back converts to itself again.
TEST(ReadBack, AFadeOutPastTheFilesEndKeepsItsStart) {
    auto at_zero = [](const char* name, const char* len, const std::string& more = "") {
        return std::string("  <TRACK\n    NAME \"") + name + "\"\n    <ITEM\n      NAME \"" + name + "\"\n      POSITION 0\n" +
               "      LENGTH " + len + "\n      LOOP 0\n      SOFFS 0\n      FADEOUT 0 0.2 0 0 0 0 0\n" + more +
               "      <SOURCE WAVE\n        FILE \"a.wav\"\n      >\n    >\n  >\n";
    };
    // The third is pitch shifted, which the session plays stretched.
    Trip trip({{"a.wav", {2.0, 1}}}, at_zero("Wholly", "2.6") + at_zero("Partly", "2.1") +
                                         at_zero("Shifted", "2.6", "      PLAYRATE 1 1 -2 -1 0 0.0025\n"));
    ASSERT_EQ(trip.sorvant.status, 0) << trip.sorvant.out;
    ASSERT_EQ(trip.harlune.status, 0) << trip.harlune.out;
    EXPECT_NE(trip.sorvant.out.find("its fade out of 9600 samples runs 4800 past its file's end, where REAPER's sound "
                                    "stops at -6.0 dB"),
              std::string::npos)
        << trip.sorvant.out;
    // The second and third trips start from what harlune read back.
    std::vector<std::string> backs{trip.text};
    fs::path from = trip.back;
    for (const char* name : {"two", "three"}) {
        const fs::path out = trip.d.path / name;
        const Ran s = run(BIN / "sorvant", {from.string(), "-o", out.string()});
        ASSERT_EQ(s.status, 0) << s.out;
        from = trip.d.path / (std::string(name) + ".rpp");
        const Ran h = run(BIN / "harlune", {(out / (std::string(name) + ".zud")).string(), "-o", from.string()});
        ASSERT_EQ(h.status, 0) << h.out;
        backs.push_back(common::read_file(from.string()));
    }
    for (std::size_t k = 0; k < backs.size(); ++k) {
        SCOPED_TRACE(k + 1);
        const auto items = played_items(backs[k]);
        ASSERT_EQ(items.size(), 3u) << backs[k];
        EXPECT_EQ(items[0].track, "Wholly");
        EXPECT_NEAR(items[0].len, 2.0, 1e-6);
        EXPECT_NEAR(items[0].fade_out, 0.0, 1e-9) << backs[k];
        EXPECT_EQ(items[1].track, "Partly");
        EXPECT_NEAR(items[1].len, 2.0, 1e-6);
        EXPECT_NEAR(items[1].fade_out, 0.1, 1e-6) << backs[k];
        EXPECT_EQ(items[2].track, "Shifted");
        EXPECT_NEAR(items[2].len, 2.0, 1e-6);
        EXPECT_NEAR(items[2].fade_out, 0.0, 1e-9) << backs[k];
        for (const Played& p : items) EXPECT_TRUE(p.env.empty()) << backs[k];
    }
}

// A take envelope plays as it did under the whole crossfade, the part beyond the clip's edge
// included (the later item's head before the clips meet, the earlier one's tail after), on the
// first read-back and on the second.
TEST(ReadBack, ATakeEnvelopePlaysAsItDidUnderACrossfade) {
    auto item = [](const char* name, const char* pos, const char* len, const char* offset, const std::string& lines,
                   const char* file) {
        return std::string("    <ITEM\n      NAME \"") + name + "\"\n      POSITION " + pos + "\n      LENGTH " + len +
               "\n      SOFFS " + offset + "\n" + lines + "      <SOURCE WAVE\n        FILE \"" + file + "\"\n      >\n    >\n";
    };
    // A linear ramp of amplitude from a to b over take times t0 to t1.
    auto ramp = [](double t0, double a, double t1, double b) {
        return [=](double t) { return 20 * std::log10(t <= t0 ? a : t >= t1 ? b : a + (b - a) * (t - t0) / (t1 - t0)); };
    };
    const std::string out = "      FADEOUT 1 0.5 0 1 0 0 0\n", in = "      FADEIN 1 0.5 0 1 0 0 0\n";
    struct Case {
        const char* what;
        std::string one, two;  // the lines of the item fading out (0 to 3 s) and of the one fading in (2.5 to 6 s)
        const char* name;      // the item whose envelope is heard
        std::function<double(double)> want;  // its level at a take time
    } cases[] = {
        {"the incoming item's envelope under its head", out,
         in + "      <VOLENV\n        ACT 1 -1\n        PT 0 1 0\n        PT 1 0.5 0\n        PT 2 1 0\n      >\n", "Two",
         ramp(0, 1, 1, 0.5)},
        {"the outgoing item's envelope under its tail",
         out + "      <VOLENV\n        ACT 1 -1\n        PT 0 1 0\n        PT 2.5 1 0\n        PT 3 0.25 0\n      >\n", in,
         "One", ramp(2.5, 1, 3, 0.25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Trip trip({{"a.wav", {4.0, 1}}, {"b.wav", {7.0, 1}}},
                  "  <TRACK\n    NAME \"Vox\"\n" + item("One", "0", "3", "0", c.one, "a.wav") +
                      item("Two", "2.5", "3.5", "0.3", c.two, "b.wav") + "  >\n");
        ASSERT_EQ(trip.sorvant.status, 0) << trip.sorvant.out;
        ASSERT_EQ(trip.harlune.status, 0) << trip.harlune.out;
        const fs::path again = trip.d.path / "again";
        const Ran s2 = run(BIN / "sorvant", {trip.back.string(), "-o", again.string()});
        ASSERT_EQ(s2.status, 0) << s2.out;
        const Ran h2 = run(BIN / "harlune", {(again / "again.zud").string(), "-o", (trip.d.path / "again.rpp").string()});
        ASSERT_EQ(h2.status, 0) << h2.out;
        const std::pair<const char*, std::string> backs[] = {{"first", trip.text},
                                                             {"second", common::read_file((trip.d.path / "again.rpp").string())}};
        for (const auto& [which, text] : backs) {
            SCOPED_TRACE(which);
            const auto items = played_items(text);
            const auto it = std::find_if(items.begin(), items.end(), [&](const Played& p) { return p.name == c.name; });
            ASSERT_NE(it, items.end()) << text;
            // The crossfade runs from 2.5 to 3 s and the clips meet at 2.75 s.
            for (double at : {2.3, 2.5, 2.6, 2.7, 2.75, 2.8, 2.9, 3.0, 3.4})
                if (at >= it->pos && at <= it->pos + it->len)
                    EXPECT_NEAR(it->db_at(at - it->pos), c.want(at - (c.name == std::string("Two") ? 2.5 : 0.0)), 0.05)
                        << "at " << at << " s\n" << text;
        }
    }
}

// Markers of white, of #ffb300 and of the amber #ffaf00 are written in colours Pro Tools holds,
// none of them the record of a marker left unset (colour 14's, and #ffb300), and each comes back
// in the colour it was written in, which a second conversion keeps.
TEST(ReadBack, MarkerColoursComeBack) {
    Trip trip({{"a.wav", {1.0, 1}}},
              "  TEMPO 120 4 4\n  MARKER 1 0.5 White 0 33554431\n  MARKER 2 1 Unset 0 16823295\n  MARKER 3 1.5 Amber 0 16822271\n"
              "  <TRACK\n    NAME \"Vox\"\n" + item_lines("Vox take", 1, "a.wav", "") + "  >\n");
    ASSERT_EQ(trip.sorvant.status, 0) << trip.sorvant.out;
    ASSERT_EQ(trip.harlune.status, 0) << trip.harlune.out;
    auto colour_of = [](const std::string& text, const std::string& name) {
        const auto at = text.find("\"" + name + "\" 0 ");
        EXPECT_NE(at, std::string::npos) << name << "\n" << text;
        long colour = -1;
        if (at != std::string::npos) std::istringstream(text.substr(at + name.size() + 5)) >> colour;
        return colour;
    };
    // The first read-back's project converted again.
    const fs::path again = trip.d.path / "again";
    const Ran s2 = run(BIN / "sorvant", {trip.back.string(), "-o", again.string()});
    ASSERT_EQ(s2.status, 0) << s2.out;
    const Ran h2 = run(BIN / "harlune", {(again / "again.zud").string(), "-o", (trip.d.path / "again.rpp").string()});
    ASSERT_EQ(h2.status, 0) << h2.out;
    const std::string second = common::read_file((trip.d.path / "again.rpp").string());
    for (const char* name : {"White", "Unset", "Amber"}) {
        const long colour = colour_of(trip.text, name);
        EXPECT_NE(colour, 0) << name << "\n" << trip.text;
        EXPECT_EQ(colour_of(second, name), colour) << name << "\n" << second;
    }
    EXPECT_EQ(trip.harlune.out.find("#ffb300, the one Pro"), std::string::npos) << trip.harlune.out;
}

}  // namespace

namespace {

// ---- a mute envelope read back ------------------------------------------------------------------

// REAPER keeps a track muted by its button whatever its mute envelope says: a session's mute
// automation comes back as the envelope on a track its button leaves unmuted, and a track
// muted throughout comes back muted by its button alone.
TEST(ReadBack, MuteAutomationComesBackAsTheEnvelopeAlone) {
    struct Case {
        const char* what;
        std::string lines;
        const char* mutesolo;
        bool envelope;
    } cases[] = {
        {"an envelope holding the track muted until 2.868 s",
         "    <MUTEENV\n      ACT 1 -1\n      PT 0.56 0 1\n      PT 2.868 1 1\n    >\n", "\n    MUTESOLO 0 ", true},
        {"an envelope muting the track from 2 s", "    <MUTEENV\n      ACT 1 -1\n      PT 0 1 1\n      PT 2 0 1\n    >\n",
         "\n    MUTESOLO 0 ", true},
        {"a track muted by its button under an envelope",
         "    MUTESOLO 1 0 0\n    <MUTEENV\n      ACT 1 -1\n      PT 0 1 1\n      PT 2 0 1\n    >\n", "\n    MUTESOLO 1 ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Trip trip({{"a.wav", {4.0, 1}}}, "  <TRACK\n    NAME \"Vox\"\n" + c.lines + item_lines("Vox take", 3, "a.wav", "") + "  >\n");
        ASSERT_EQ(trip.sorvant.status, 0) << trip.sorvant.out;
        ASSERT_EQ(trip.harlune.status, 0) << trip.harlune.out;
        const std::string block = track_block(trip.text, "Vox");
        EXPECT_NE(block.find(c.mutesolo), std::string::npos) << block;
        EXPECT_EQ(block.find("\n    <MUTEENV\n") != std::string::npos, c.envelope) << block;
    }
}

}  // namespace

namespace {

// A crossfade into an item played at twice its speed comes back as it was sent: the items at
// their places and lengths, the crossfade over both, however the stretched clip's head rounds.
TEST(ReadBack, ACrossfadeIntoAStretchedItemComesBackAtItsPlaces) {
    auto item = [](const char* name, const char* pos, const char* len, const std::string& lines, const char* file) {
        return std::string("    <ITEM\n      NAME \"") + name + "\"\n      POSITION " + pos + "\n      LENGTH " + len + "\n      SOFFS 0\n" +
               lines + "      <SOURCE WAVE\n        FILE \"" + file + "\"\n      >\n    >\n";
    };
    Trip trip({{"a.wav", {5.0, 1}}, {"b.wav", {5.0, 1}}},
              "  <TRACK\n    NAME \"Gtr\"\n" + item("Gtr 1", "1.278", "1.507", "      FADEOUT 1 0.14 0 1 0 0 0\n", "a.wav") +
                  item("Gtr 2", "2.645", "1.64", "      FADEIN 1 0.14 0 1 0 0 0\n      PLAYRATE 2 1 0 -1 0 0.0025\n", "b.wav") + "  >\n");
    ASSERT_EQ(trip.sorvant.status, 0) << trip.sorvant.out;
    ASSERT_EQ(trip.harlune.status, 0) << trip.harlune.out;
    const auto items = played_items(trip.text);
    ASSERT_EQ(items.size(), 2u) << trip.text;
    EXPECT_NEAR(items[0].len * 48000, 1.507 * 48000, 1) << trip.text;
    EXPECT_NEAR(items[1].pos * 48000, 2.645 * 48000, 1) << trip.text;
    EXPECT_NEAR(items[1].offset * 48000, 0, 1) << trip.text;
    // The crossfade as REAPER fades, or drawn into the take envelopes: silent at the far ends.
    const bool out_drawn = !items[0].env.empty() && items[0].env.back().second < 1e-3;
    const bool in_drawn = !items[1].env.empty() && items[1].env.front().second < 1e-3;
    EXPECT_TRUE(out_drawn || std::fabs(items[0].fade_out - 0.14) * 48000 <= 1) << trip.text;
    EXPECT_TRUE(in_drawn || std::fabs(items[1].fade_in - 0.14) * 48000 <= 1) << trip.text;
}

}  // namespace

// ---- sends from tracks under pan envelopes --------------------------------------------------------

namespace {

// A Pro Tools send leaves its track before the pan, REAPER's receive after it: a folder's child
// or a receive's source under a pan envelope comes back as REAPER holds it, following the
// envelope, and both accounts name what the session's send does not follow.
TEST(ReadBack, ASendFromATrackUnderAPanEnvelopeComesBackFollowingIt) {
    const std::string envelope = "    <PANENV2\n      ACT 1 -1\n      PT 1 0.9 0\n      PT 2 -0.8 0\n      PT 3 -0.4 0\n    >\n";
    struct Case {
        const char* what;
        std::string tracks;
        bool folder;
        bool named;  // the session's send does not follow the envelope
    } cases[] = {
        {"a folder's centred child", "  <TRACK\n    NAME \"Bus\"\n    ISBUS 1 1\n  >\n  <TRACK\n    NAME \"Vox\"\n" + envelope +
                                         "    ISBUS 2 -1\n" + item_lines("Vox take", 4, "a.wav", "") + "  >\n",
         true, true},
        {"a folder's child panned 91% right", "  <TRACK\n    NAME \"Bus\"\n    ISBUS 1 1\n  >\n  <TRACK\n    NAME \"Vox\"\n"
                                                "    VOLPAN 1 0.91 -1 -1 1\n" + envelope + "    ISBUS 2 -1\n" +
                                                item_lines("Vox take", 4, "a.wav", "") + "  >\n",
         true, true},
        // The knob at 98% right less an envelope to the right: REAPER plays it hard right throughout.
        {"a receive's source whose envelope holds it hard right",
         "  <TRACK\n    NAME \"Vox\"\n    VOLPAN 1 0.98 -1 -1 1\n    <PANENV2\n      ACT 1 -1\n      PT 1 -0.9 0\n      PT 2 -0.5 0\n"
         "    >\n" + item_lines("Vox take", 4, "a.wav", "") + "  >\n  <TRACK\n    NAME \"Verb\"\n"
         "    AUXRECV 0 0 0.5 0 0 0 0 0 0 -1:U 0 -1 ''\n  >\n",
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Trip trip({{"a.wav", {5.0, 1}}}, c.tracks);
        ASSERT_EQ(trip.sorvant.status, 0) << trip.sorvant.out;
        ASSERT_EQ(trip.harlune.status, 0) << trip.harlune.out;
        const std::string vox = track_block(trip.text, "Vox");
        if (c.folder) {
            // Back inside the folder, playing into it: no receive beside the folder structure.
            EXPECT_NE(vox.find("\n    ISBUS 2 -1\n"), std::string::npos) << trip.text;
            EXPECT_EQ(vox.find("\n    MAINSEND 0"), std::string::npos) << vox;
            EXPECT_EQ(track_block(trip.text, "Bus").find("AUXRECV"), std::string::npos) << trip.text;
        } else {
            // Received centred: the track's pan is played once.
            const std::string verb = track_block(trip.text, "Verb");
            const auto at = verb.find("    AUXRECV 0 0 ");
            ASSERT_NE(at, std::string::npos) << trip.text;
            std::istringstream recv(verb.substr(at));
            std::string tag, src, mode, level, pan;
            recv >> tag >> src >> mode >> level >> pan;
            EXPECT_EQ(pan, "0") << verb;
        }
        EXPECT_EQ(trip.sorvant.out.find("pan automation is NOT followed") != std::string::npos, c.named) << trip.sorvant.out;
        EXPECT_EQ(trip.harlune.out.find("they FOLLOW the") != std::string::npos, c.named) << trip.harlune.out;
    }
}

// A REAPER fade that harlune writes for a Pro Tools fade of its table comes back as itself
// through a second conversion, not as another Pro Tools fade that harlune then draws. (On a
// take played at another speed, whose fades sorvant writes as Pro Tools fades, not drawn.)
TEST(ReadBack, AFadeOfTheReadersTableComesBackAsItself) {
    const struct {
        const char* what;
        const char* lines;
        const char* fade;
        double curve;
    } cases[] = {
        {"a fade out of shape 2 at curvature 0.21", "      PLAYRATE 2 1 0 -1 0 0.0025\n      FADEOUT 2 0.3 0 1 0 0.21 0\n", "\n      FADEOUT 2 0.3", 0.21},
        {"a fade in of shape 2 at curvature -0.21", "      PLAYRATE 2 1 0 -1 0 0.0025\n      FADEIN 2 0.3 0 1 0 -0.21 0\n", "\n      FADEIN 2 0.3", -0.21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Trip trip({{"a.wav", {10.0, 1}}}, "  <TRACK\n    NAME \"Vox\"\n" + item_lines("Vox take", 4, "a.wav", c.lines) + "  >\n");
        ASSERT_EQ(trip.sorvant.status, 0) << trip.sorvant.out;
        ASSERT_EQ(trip.harlune.status, 0) << trip.harlune.out;
        const std::string vox = track_block(trip.text, "Vox");
        const auto at = vox.find(c.fade);
        ASSERT_NE(at, std::string::npos) << vox;
        std::istringstream line(vox.substr(at + 1, vox.find('\n', at + 1) - at - 1));
        std::string tag, shape, len, a, b, d, curve;
        line >> tag >> shape >> len >> a >> b >> d >> curve;
        EXPECT_NEAR(std::atof(curve.c_str()), c.curve, 1e-6) << vox;
        EXPECT_EQ(vox.find("<VOLENV"), std::string::npos) << vox;
    }
}

// A fade on a take played at another speed, of a curve Pro Tools holds no fade of, is the nearest
// Pro Tools fade in the session: it comes back as REAPER's nearest fade, not drawn into a take
// envelope (which a second conversion could not write on such a take), and a second conversion
// gives the same fade again.
TEST(ReadBack, AFadeOnATakeAtAnotherSpeedComesBackAsAFadeThatKeeps) {
    const struct {
        const char* what;
        const char* lines;
        const char* side;
    } cases[] = {
        {"a fade out of shape 5 at curvature 0.8 at twice the speed", "      PLAYRATE 2 1 0 -1 0 0.0025\n      FADEOUT 5 0.3 0 5 0 0.8 0\n", "FADEOUT"},
        {"a fade in of shape 7 at curvature -0.5 at half the speed", "      PLAYRATE 0.5 1 0 -1 0 0.0025\n      FADEIN 7 0.3 0 7 0 -0.5 0\n", "FADEIN"},
        {"a fade out of shape 5 at curvature 0.8 three semitones up", "      PLAYRATE 1 1 3 -1 0 0.0025\n      FADEOUT 5 0.3 0 5 0 0.8 0\n", "FADEOUT"},
    };
    auto fade_line = [](const std::string& text, const char* side) {
        const auto at = text.find(std::string("\n      ") + side + " ");
        return at == std::string::npos ? std::string() : text.substr(at + 1, text.find('\n', at + 1) - at - 1);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Trip trip({{"a.wav", {10.0, 1}}}, "  <TRACK\n    NAME \"Vox\"\n" + item_lines("Vox take", 2, "a.wav", c.lines) + "  >\n");
        ASSERT_EQ(trip.sorvant.status, 0) << trip.sorvant.out;
        ASSERT_EQ(trip.harlune.status, 0) << trip.harlune.out;
        const std::string first = track_block(trip.text, "Vox");
        EXPECT_EQ(first.find("<VOLENV"), std::string::npos) << first;
        const std::string fade = fade_line(first, c.side);
        ASSERT_FALSE(fade.empty()) << first;
        EXPECT_NE(fade.find(" 0.3000000000 "), std::string::npos) << fade;
        const fs::path again = trip.d.path / "again";
        const Ran s2 = run(BIN / "sorvant", {trip.back.string(), "-o", again.string()});
        ASSERT_EQ(s2.status, 0) << s2.out;
        EXPECT_EQ(s2.out.find("VOLENV"), std::string::npos) << s2.out;
        const Ran h2 = run(BIN / "harlune", {(again / "again.zud").string(), "-o", (trip.d.path / "again.rpp").string()});
        ASSERT_EQ(h2.status, 0) << h2.out;
        const std::string second = track_block(common::read_file((trip.d.path / "again.rpp").string()), "Vox");
        EXPECT_EQ(fade_line(second, c.side), fade) << second;
        EXPECT_EQ(second.find("<VOLENV"), std::string::npos) << second;
    }
}

// A fade of a curve Pro Tools holds no fade of goes into the session as a fade harlune draws
// into the take envelope; that envelope goes back as a clip gain line, which harlune writes as
// the same envelope: from the first read-back on, every trip gives the same item to the last
// decimal (its level, its envelope's points), of the item alone, at a level, or with a take
// envelope of its own.
// A file cut short beneath its clip is named wherever it stands among the session's files: the
// check measures every file a clip plays, more than the media list's sixteen, and says the same
// on the console and in the report.
TEST(ReadBack, AFileCutShortBeneathItsClipIsNamedAmongManyFiles) {
    std::map<std::string, std::pair<double, int>> files;
    std::string tracks;
    for (int k = 1; k <= 20; ++k) {
        const std::string name = cfmt("T%02d", k);
        files[name + ".wav"] = {1.0, 1};
        tracks += "  <TRACK\n    NAME \"" + name + "\"\n" + item_lines(name + " take", 1, name + ".wav", "") + "  >\n";
    }
    Trip trip(files, tracks);
    ASSERT_EQ(trip.sorvant.status, 0) << trip.sorvant.out;
    // The last file, which the media list's sixteen of twenty leave out, cut to half.
    fs::path cut;
    for (const auto& e : fs::recursive_directory_iterator(trip.d.path / "out"))
        if (e.path().filename() == "T20.wav") cut = e.path();
    ASSERT_FALSE(cut.empty());
    common::write_file(cut.string(), wav(48000, 24000));
    const fs::path back = trip.d.path / "back.rpp";
    const Ran h = run(BIN / "harlune", {trip.session.string(), "-o", back.string(), "--report"});
    ASSERT_EQ(h.status, 0) << h.out;
    EXPECT_NE(h.out.find("WARNING: 1 audio file(s) are shorter than the clips that play them:\n      T20.wav: 24000 frames, played to "
                         "frame 48000\n"),
              std::string::npos)
        << h.out;
    const std::string report = common::read_file((trip.d.path / "back-quorvel-report.txt").string());
    EXPECT_NE(report.find("SHORT AUDIO - 1 audio file"), std::string::npos) << report;
    EXPECT_NE(report.find("    T20.wav: 24000 frames, played to frame 48000\n"), std::string::npos) << report;
}

// The receives into the master fader's own track carry audio alone, their MIDI off, on every
// read-back: first made from the tracks that played into the master, then read from the session's
// sends into that track.
TEST(ReadBack, TheMasterFadersReceivesAreTheSameOnEveryReadBack) {
    const std::string master = "Master 1 (Pro Tools master fader)";
    auto receives = [&](const std::string& rpp) {
        std::string out;
        std::istringstream in(track_block(rpp, master));
        for (std::string line; std::getline(in, line);)
            if (line.rfind("    AUXRECV ", 0) == 0) out += line + "\n";
        return out;
    };
    Trip trip({{"a.wav", {1.0, 1}}}, "  MASTER_VOLUME 0.501187 0 -1 -1 1\n  <MASTERFXLIST\n" + readback::reacomp_block() +
                                         "  >\n  <TRACK\n    NAME \"Vox\"\n" + item_lines("Vox take", 1, "a.wav", "") + "  >\n");
    ASSERT_EQ(trip.sorvant.status, 0) << trip.sorvant.out;
    ASSERT_EQ(trip.harlune.status, 0) << trip.harlune.out;
    const std::string first = receives(trip.text);
    ASSERT_NE(first.find(" -1:U 4177951 -1 ''"), std::string::npos) << trip.text;
    const fs::path out = trip.d.path / "two";
    const Ran s = run(BIN / "sorvant", {trip.back.string(), "-o", out.string()});
    ASSERT_EQ(s.status, 0) << s.out;
    const Ran h = run(BIN / "harlune", {(out / "two.zud").string(), "-o", (out / "back.rpp").string()});
    ASSERT_EQ(h.status, 0) << h.out;
    EXPECT_EQ(receives(common::read_file((out / "back.rpp").string())), first);
}

// Under --tempo-ramps a map of many short glides read back is a fixed point from the second
// read-back on: the glides harlune writes, which sorvant draws as steps (a short one as one or
// two), are read as those glides again. The map: 40 points 0.73 s apart on a slow wave of tempo,
// every seventh gliding to the next.
TEST(ReadBack, ShortGlidesUnderTempoRampsComeBackTheSameFromTheSecondReadBack) {
    std::string map = "  TEMPO 120 4 4\n  <TEMPOENVEX\n    ACT 1 -1\n";
    for (int k = 0; k < 40; ++k)
        map += cfmt("    PT %.10f %.6f %d\n", k * 0.73, 120 + 30 * std::sin(k * 0.4), k % 7 == 0 ? 0 : 1);
    map += "  >\n";
    struct Point {
        double t, bpm;
        int shape;
    };
    auto points = [](const std::string& rpp) {
        std::vector<Point> out;
        std::istringstream in(rpp);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("    PT ", 0) == 0) {
                Point p{};
                std::istringstream(line.substr(7)) >> p.t >> p.bpm >> p.shape;
                out.push_back(p);
            }
        return out;
    };
    Trip trip({}, map + "  <TRACK\n    NAME \"Vox\"\n  >\n", false, {"--tempo-ramps"});
    ASSERT_EQ(trip.sorvant.status, 0) << trip.sorvant.out;
    ASSERT_EQ(trip.harlune.status, 0) << trip.harlune.out;
    fs::path project = trip.back;
    std::vector<std::vector<Point>> maps;
    for (const char* round : {"two", "three"}) {
        const fs::path out = trip.d.path / round;
        const Ran s = run(BIN / "sorvant", {project.string(), "-o", out.string()});
        ASSERT_EQ(s.status, 0) << s.out;
        project = out / "back.rpp";
        const Ran h = run(BIN / "harlune", {"--tempo-ramps", (out / (std::string(round) + ".zud")).string(), "-o", project.string()});
        ASSERT_EQ(h.status, 0) << h.out;
        maps.push_back(points(common::read_file(project.string())));
    }
    const std::vector<Point>&two = maps[0], &three = maps[1];
    ASSERT_GT(two.size(), 40u);
    ASSERT_EQ(two.size(), three.size());
    for (std::size_t k = 0; k < two.size(); ++k) {
        SCOPED_TRACE(cfmt("point %zu at %.6f s", k + 1, two[k].t));
        EXPECT_NEAR(three[k].t, two[k].t, 1.0 / 48000);
        EXPECT_NEAR(three[k].bpm, two[k].bpm, 1e-5);
        EXPECT_EQ(three[k].shape, two[k].shape);
    }
}

TEST(ReadBack, ADrawnFadeComesBackTheSameFromTheFirstReadBack) {
    const std::string fades = "      FADEIN 6 0.3 0 6 0 0 0\n      FADEOUT 6 0.45 0 6 0 0 0\n";
    const struct {
        const char* what;
        std::string lines;
    } cases[] = {
        {"fades in and out of shape 6", fades},
        {"fades of shape 5 at curvature 0.6 and shape 6, the item at -6 dB",
         "      FADEIN 5 0.75 0 5 0 0.6 0\n      FADEOUT 6 0.1 0 6 0 0 0\n      VOLPAN 0.5 0 1 -1\n"},
        {"fades of shape 6 over a take envelope", fades + "      <VOLENV\n        PT 0 0.25 0\n        PT 0.6 1 0\n      >\n"},
    };
    // The item's lines but its file's.
    auto item_of = [](const std::string& rpp) {
        const std::string vox = track_block(rpp, "Vox");
        std::string kept;
        std::istringstream in(vox.substr(vox.find("<ITEM")));
        for (std::string line; std::getline(in, line);)
            if (line.find("FILE ") == std::string::npos) kept += line + "\n";
        return kept;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Trip trip({{"a.wav", {3.0, 1}}}, "  <TRACK\n    NAME \"Vox\"\n" + item_lines("Vox take", 1, "a.wav", c.lines) + "  >\n");
        ASSERT_EQ(trip.sorvant.status, 0) << trip.sorvant.out;
        ASSERT_EQ(trip.harlune.status, 0) << trip.harlune.out;
        const std::string first = item_of(trip.text);
        ASSERT_NE(first.find("<VOLENV"), std::string::npos) << first;
        fs::path project = trip.back;
        for (const char* round : {"two", "three"}) {
            SCOPED_TRACE(round);
            const fs::path out = trip.d.path / round;
            const Ran s = run(BIN / "sorvant", {project.string(), "-o", out.string()});
            ASSERT_EQ(s.status, 0) << s.out;
            project = out / "back.rpp";
            const Ran h = run(BIN / "harlune", {(out / (std::string(round) + ".zud")).string(), "-o", project.string()});
            ASSERT_EQ(h.status, 0) << h.out;
            EXPECT_EQ(item_of(common::read_file(project.string())), first);
        }
    }
}

// A fade sorvant writes as the nearest Pro Tools fade comes back from harlune as a REAPER fade
// that sorvant writes as that same Pro Tools fade: the session written from the read-back holds
// the fades of the first (plain fades both ways, and on a take at another speed, where neither
// converter draws a fade into a take envelope).
TEST(ReadBack, ANearestProToolsFadeIsWrittenAgainAsItself) {
    const struct {
        const char* what;
        const char* lines;
        bool plain;
    } cases[] = {
        {"plain fades of shape 5 at curvature 1 and -1", "      FADEIN 5 0.3 0 5 0 1 0\n      FADEOUT 5 0.45 0 5 0 -1 0\n", true},
        {"plain fades of shape 2 at curvature 0.4 and -0.4", "      FADEIN 2 0.3 0 2 0 0.4 0\n      FADEOUT 2 0.45 0 2 0 -0.4 0\n", true},
        {"plain fades of shape 0 at curvature 0.5 and -0.5", "      FADEIN 0 0.3 0 0 0 0.5 0\n      FADEOUT 0 0.45 0 0 0 -0.5 0\n", true},
        {"a fade out of shape 5 at curvature 0.8 at twice the speed", "      PLAYRATE 2 1 0 -1 0 0.0025\n      FADEOUT 5 0.3 0 5 0 0.8 0\n", false},
    };
    // The fade lines of a session's survey.
    auto fades = [](const fs::path& zud) {
        const Ran r = run(BIN / "fadesurvey", {zud.string()});
        std::istringstream in(r.out);
        std::string out;
        for (std::string line; std::getline(in, line);)
            if (line.find(" fade ") != std::string::npos && line.find(" shape (") != std::string::npos) out += line + "\n";
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        common::write_file((d.path / "a.wav").string(), wav(48000, 10 * 48000, 1));
        common::write_file((d.path / "song.rpp").string(),
                           "<REAPER_PROJECT 0.1 \"7.22/linux-x86_64\" 1700000000\n  SAMPLERATE 48000 0 0\n  <TRACK\n    NAME \"Vox\"\n" +
                               item_lines("Vox take", 2, "a.wav", c.lines) + "  >\n>\n");
        const std::vector<std::string> opts = c.plain ? std::vector<std::string>{"--plain-fades"} : std::vector<std::string>{};
        auto trip = [&](const fs::path& from, const std::string& name) {
            std::vector<std::string> s{from.string(), "-o", (d.path / name).string()}, h{(d.path / name / (name + ".zud")).string(), "-o",
                                                                                        (d.path / (name + ".rpp")).string()};
            s.insert(s.end(), opts.begin(), opts.end());
            h.insert(h.end(), opts.begin(), opts.end());
            const Ran rs = run(BIN / "sorvant", s);
            EXPECT_EQ(rs.status, 0) << rs.out;
            const Ran rh = run(BIN / "harlune", h);
            EXPECT_EQ(rh.status, 0) << rh.out;
            return d.path / (name + ".rpp");
        };
        const fs::path first = trip(d.path / "song.rpp", "one");
        trip(first, "two");
        const std::string one = fades(d.path / "one" / "one.zud");
        ASSERT_FALSE(one.empty());
        EXPECT_EQ(fades(d.path / "two" / "two.zud"), one);
        // And the read-back the same fades.
        auto fade_lines = [](const fs::path& rpp) {
            std::istringstream in(common::read_file(rpp.string()));
            std::string out;
            for (std::string line; std::getline(in, line);)
                if (line.rfind("      FADE", 0) == 0) out += line + "\n";
            return out;
        };
        EXPECT_EQ(fade_lines(d.path / "two.rpp"), fade_lines(first));
    }
}

namespace {

// One round of a project: sorvant's account of the session it wrote, and harlune's read-back of it.
struct Round {
    std::string account, text;
};

// The trips from a 48 kHz project of these lines, written as dir/P0.rpp, each converting the last
// read-back (sessions S1, S2, ..., read back as P1.rpp, P2.rpp, ...); sorvant takes the options on
// every trip. Fewer than asked where one fails.
std::vector<Round> trips_of(const fs::path& dir, const std::string& lines, int n,
                            const std::vector<std::string>& options = {}) {
    std::vector<Round> out;
    fs::path project = dir / "P0.rpp";
    common::write_file(project.string(), "<REAPER_PROJECT 0.1 \"7.22/linux-x86_64\" 1700000000\n  SAMPLERATE 48000 0 0\n" + lines + ">\n");
    for (int trip = 1; trip <= n; ++trip) {
        const fs::path session = dir / cfmt("S%d", trip);
        std::vector<std::string> args{project.string(), "-o", session.string()};
        args.insert(args.end(), options.begin(), options.end());
        const Ran s = run(BIN / "sorvant", args);
        if (s.status != 0) {
            ADD_FAILURE() << "trip " << trip << ": " << s.out;
            break;
        }
        project = dir / cfmt("P%d.rpp", trip);
        const Ran h = run(BIN / "harlune", {(session / cfmt("S%d.zud", trip)).string(), "-o", project.string()});
        if (h.status != 0) {
            ADD_FAILURE() << "trip " << trip << ": " << h.out;
            break;
        }
        out.push_back({s.out, common::read_file(project.string())});
    }
    return out;
}

// A project's tracks but their files' lines.
std::string tracks_but_files(const std::string& text) {
    std::istringstream in(text.substr(text.find("\n  <TRACK")));
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (line.find("FILE ") == std::string::npos) kept += line + "\n";
    return kept;
}

}  // namespace

// A crossfade of a side REAPER has no fade for comes back as two REAPER fades, the nearest for that
// side, never drawn into the item's take envelope: a drawn side leaves one fade on the overlap, and
// the next session made that crossfade's other side again from it, fading the item twice. From the
// first read-back on, every trip gives the same tracks (fades, envelopes) and the same crossfade:
// on an alternate playlist (the takes that do not play of two overlapping items of two takes) and
// on the track's own playlist, with and without --plain-fades.
TEST(ReadBack, ACrossfadeComesBackTheSameOnEveryTrip) {
    // An item at a place of a length, its takes (name, file, source offset), the one playing marked.
    auto item = [](const char* pos, const char* len, const char* fades, const std::vector<std::array<const char*, 3>>& takes,
                   std::size_t playing) {
        std::string out = std::string("    <ITEM\n      POSITION ") + pos + "\n      LENGTH " + len + "\n" + fades;
        for (std::size_t k = 0; k < takes.size(); ++k)
            out += std::string(k == 0 ? "" : k == playing ? "      TAKE SEL\n" : "      TAKE\n") + "      NAME \"" + takes[k][0] +
                   "\"\n      SOFFS " + takes[k][2] + "\n      <SOURCE WAVE\n        FILE \"" + takes[k][1] + "\"\n      >\n";
        return out + "    >\n";
    };
    const std::string uneven = "      FADEIN 1 0.01 0 1 0 0.2 0\n      FADEOUT 5 0.03 0 5 0 -0.5 0\n";
    const std::string even = "      FADEIN 1 0.02 0 1 0 0.2 0\n      FADEOUT 5 0.02 0 5 0 -0.5 0\n";
    const std::string alternate = item("1", "3", uneven.c_str(), {{"A", "a.wav", "1"}, {"B", "b.wav", "1.5"}}, 1) +
                                  item("3.98", "2.02", uneven.c_str(), {{"A", "a.wav", "4"}, {"B", "b.wav", "4.5"}}, 0);
    const std::string own = item("1", "3", even.c_str(), {{"A", "a.wav", "1"}}, 0) + item("3.98", "2.02", even.c_str(), {{"A", "a.wav", "4"}}, 0);
    const struct {
        const char* what;
        const std::string& items;
        bool plain;
    } cases[] = {
        {"on an alternate playlist", alternate, false},
        {"on an alternate playlist, --plain-fades", alternate, true},
        {"on the track's own playlist, --plain-fades", own, true},
    };
    // The crossfades a sorvant run wrote.
    auto crossfades = [](const std::string& out) {
        std::istringstream in(out);
        std::string kept;
        for (std::string word; in >> word;)
            if (word.rfind("x@", 0) == 0) kept += word + "\n";
        return kept;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        for (const char* name : {"a.wav", "b.wav"}) common::write_file((d.path / name).string(), wav(48000, 7 * 48000, 1));
        const auto trips = trips_of(d.path, "  <TRACK\n    NAME \"Comp\"\n" + c.items + "  >\n", 3,
                                    c.plain ? std::vector<std::string>{"--plain-fades"} : std::vector<std::string>{});
        ASSERT_EQ(trips.size(), 3u);
        const std::string written = crossfades(trips[0].account), first = tracks_but_files(trips[0].text);
        ASSERT_FALSE(written.empty()) << trips[0].account;
        for (std::size_t k = 1; k < trips.size(); ++k) {
            SCOPED_TRACE(cfmt("trip %zu", k + 1));
            EXPECT_EQ(crossfades(trips[k].account), written) << trips[k].account;
            EXPECT_EQ(tracks_but_files(trips[k].text), first);
        }
    }
}

// Two items overlapping where only one of them fades: the session's crossfade also fades the
// other, which the project plays with no fade there, and the account names it. From the first
// read-back on, the fades of both items come back the same on every trip.
TEST(ReadBack, AnOverlapOfOneFadeIsNamedAndComesBackTheSameOnEveryTrip) {
    const struct {
        const char* what;
        const char* fade_out;  // of A
        const char* fade_in;   // of B
        const char* line;
    } cases[] = {
        {"only A fades out", "0 0.08", "0 0",
         "track 1 'Vox': items 'A' and 'B' overlap by 3840 samples and only 'A' fades there (its fade out): written as a "
         "crossfade over the overlap, which fades 'B' in as well, by the mirror of that fade (the project plays 'B' with "
         "no fade there)"},
        {"only B fades in", "0 0", "0 0.08",
         "track 1 'Vox': items 'A' and 'B' overlap by 3840 samples and only 'B' fades there (its fade in): written as a "
         "crossfade over the overlap, which fades 'A' out as well, by the mirror of that fade (the project plays 'A' with "
         "no fade there)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        for (const char* name : {"a.wav", "b.wav"}) common::write_file((d.path / name).string(), wav(48000, 6 * 48000, 1));
        auto item = [](const char* name, const char* pos, const char* len, const char* fades, const char* file) {
            return std::string("    <ITEM\n      POSITION ") + pos + "\n      LENGTH " + len + "\n" + fades + "      NAME \"" + name +
                   "\"\n      SOFFS " + pos + "\n      <SOURCE WAVE\n        FILE \"" + file + "\"\n      >\n    >\n";
        };
        const auto trips =
            trips_of(d.path,
                     "  <TRACK\n    NAME \"Vox\"\n" +
                         item("A", "0.5", "2.08", (std::string("      FADEOUT ") + c.fade_out + " 0 0 0 0 0\n").c_str(), "a.wav") +
                         item("B", "2.5", "2", (std::string("      FADEIN ") + c.fade_in + " 0 0 0 0 0\n").c_str(), "b.wav") +
                         "  >\n",
                     3);
        ASSERT_EQ(trips.size(), 3u);
        EXPECT_NE(trips[0].account.find(c.line), std::string::npos) << trips[0].account;
        const std::string first = tracks_but_files(trips[0].text);
        for (std::size_t k = 1; k < trips.size(); ++k) {
            SCOPED_TRACE(cfmt("trip %zu", k + 1));
            EXPECT_EQ(tracks_but_files(trips[k].text), first);
        }
    }
}

// ---- steep volume ramps across the fader law's bends ----------------------------------------

// The (time, value) points of the envelope block that starts at `at` in a track's text.
static std::vector<std::pair<double, double>> envelope_points(const std::string& track, std::size_t at) {
    std::istringstream in(track.substr(at, track.find('>', at) - at));
    std::vector<std::pair<double, double>> pts;
    for (std::string line; std::getline(in, line);) {
        std::istringstream l(line);
        std::string tag;
        double t = 0, v = 0;
        if (l >> tag >> t >> v && tag == "PT") pts.emplace_back(t, v);
    }
    return pts;
}

// The (seconds, amplitude) points of a track's volume envelope in a project.
std::vector<std::pair<double, double>> volume_points(const std::string& rpp, const std::string& name) {
    const std::string block = track_block(rpp, name);
    const auto at = block.find("<VOLENV2");
    return at == std::string::npos ? std::vector<std::pair<double, double>>{} : envelope_points(block, at);
}

// REAPER's straight line in amplitude from one point to the next.
double volume_at(const std::vector<std::pair<double, double>>& pts, double t) {
    if (t <= pts.front().first) return pts.front().second;
    for (std::size_t k = 0; k + 1 < pts.size(); ++k)
        if (t < pts[k + 1].first) {
            const auto [t0, v0] = pts[k];
            const auto [t1, v1] = pts[k + 1];
            return v0 + (v1 - v0) * (t - t0) / (t1 - t0);
        }
    return pts.back().second;
}

// A volume envelope that moves tens of dB within one 48-sample step across a bend of Pro Tools'
// fader law comes back playing as it went at every sample of the ramp: the session's lane runs
// straight along the law between breakpoints, which at the bend parts from REAPER's line. On a
// track and on an aux track, whose lanes are sampled apart.
TEST(ReadBack, ASteepVolumeRampAcrossTheFadersBendsComesBackAsItPlays) {
    const struct {
        const char* what;
        double from, to;  // amplitudes at 1 s and 48 samples later
        bool aux;         // the envelope is on an aux track that receives the track
    } cases[] = {
        {"a rise across -72 dB", 0.0001, 0.003, false},
        {"a fall across -20 dB and -40 dB", 0.3, 0.006, false},
        {"an aux track's rise across -72 dB", 0.0001, 0.003, true},
        {"an aux track's fall across -40 dB", 0.05, 0.002, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string env = cfmt("    <VOLENV2\n      ACT 1 -1\n      PT 0 %.9f 0\n      PT 1 %.9f 0\n      PT 1.001 %.9f 0\n    >\n",
                                     c.from, c.from, c.to);
        const std::string name = c.aux ? "Verb" : "Vox";
        // A track under a -3 dB law its Pan Depth plays exactly, an aux track under REAPER's own law,
        // so that neither fader is moved.
        std::string lines = std::string(c.aux ? "" : "  PANLAW 0.70794578\n  PANLAWFLAGS 3\n") + "  <TRACK\n    NAME \"Vox\"\n" +
                            (c.aux ? "" : env) + item_lines("Vox take", 3, "a.wav", "") + "  >\n";
        if (c.aux) lines += "  <TRACK\n    NAME \"Verb\"\n    AUXRECV 0 0 1 0 0 0 0 0 0 -1:U 0 -1 ''\n" + env + "  >\n";
        Trip trip({{"a.wav", {3.0, 1}}}, lines);
        ASSERT_EQ(trip.sorvant.status, 0) << trip.sorvant.out;
        ASSERT_EQ(trip.harlune.status, 0) << trip.harlune.out;
        const auto sent = volume_points("  <TRACK\n    NAME \"" + name + "\"\n" + env + "  >\n", name);
        const auto back = volume_points(trip.text, name);
        ASSERT_GE(back.size(), 3u) << trip.text;
        double worst = 0;
        int at = 0;
        for (int s = 47990; s <= 48060; ++s) {
            const double t = s / 48000.0;
            const double off = std::fabs(20 * std::log10(volume_at(back, t) / volume_at(sent, t)));
            if (off > worst) std::tie(worst, at) = std::make_pair(off, s);
        }
        EXPECT_LE(worst, 0.1) << "at sample " << at << "\n" << track_block(trip.text, name);
    }
}
}  // namespace

// ---- folders and sends ahead of the fader, as REAPER plays them ---------------------------------

namespace {

// The index of the track named so among a project's tracks, or -1.
int track_index(const std::string& rpp, const std::string& name) {
    int k = 0;
    for (std::size_t at = rpp.find("\n  <TRACK"); at != std::string::npos; at = rpp.find("\n  <TRACK", at + 1), ++k)
        if (rpp.compare(rpp.find('\n', at + 1), 12 + name.size(), "\n    NAME \"" + name + "\"") == 0) return k;
    return -1;
}

// REAPER's post-fader receive from a stereo track in balance takes what the balance leaves, the
// pan static or moved by its envelope: the verb hears it through the build's two aux tracks, or,
// where the build cannot carry the send (a send pan of its own), sorvant names the receive not
// written; never from the track itself, ahead of its balance. Sides moved by dual or stereo pan
// envelopes are alike: the send is named not written, or, where it leaves the track itself, named
// as not moved by them.
TEST(ReadBack, APostFaderSendFromABalanceIsHeardAfterIt) {
    const std::string moving = "    <PANENV2\n      ACT 1 -1\n      PT 0 0 0\n      PT 1.5 -0.6 0\n    >\n";
    // Dual pan whose two sides are drawn in alike, written as the knobs' automation.
    const std::string dual = "    PANMODE 6\n    <DUALPANENVL\n      ACT 1 -1\n      PT 0 1 0\n      PT 1.5 0.5 0\n    >\n"
                             "    <DUALPANENV\n      ACT 1 -1\n      PT 0 -1 0\n      PT 1.5 -0.5 0\n    >\n";
    const std::string refused = "before its pan): not written";
    const std::string unmoved = "its post-fader send to 'Verb' leaves the track itself with its two knobs hard left and "
                                "right: the aux receives the two sides as they are, NOT moved by";
    enum Heard { NONE, BUILD, TRACK };
    const struct {
        const char* what;
        std::string pan, recv;
        Heard heard;       // through the build, from the track itself, or not at all
        std::string line;  // what the account names
        std::string after = "";  // a track after the receiving one
    } cases[] = {
        {"a static pan, a send pan", "    VOLPAN 1 -0.6 -1 -1 1\n", "0 0 1 0.2 0", NONE, refused},
        {"a pan envelope, a send pan", moving, "0 0 1 0.2 0", NONE, refused},
        {"a pan envelope", moving, "0 0 1 0 0", BUILD, ""},
        {"dual pan envelopes on the knobs", dual, "0 0 1 0 0", TRACK, unmoved},
        // The build's names are taken: the sides are the knobs' automation.
        {"stereo pan under a pan envelope, not built", "    PANMODE 5\n" + moving, "0 0 1 0 0", TRACK, unmoved,
         "  <TRACK\n    NAME \"Gtr (L)\"\n" + item_lines("Gtr (L) take", 2, "g.wav", "") + "  >\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Trip trip({{"g.wav", {3.0, 2}}}, "  PANLAW 1\n  PANLAWFLAGS 3\n  <TRACK\n    NAME \"Gtr\"\n" + c.pan +
                                             item_lines("Gtr take", 2, "g.wav", "") + "  >\n  <TRACK\n    NAME \"Verb\"\n    AUXRECV " +
                                             c.recv + " 0 0 0 0 -1:U 0 -1 ''\n  >\n" + c.after);
        ASSERT_EQ(trip.sorvant.status, 0) << trip.sorvant.out;
        ASSERT_EQ(trip.harlune.status, 0) << trip.harlune.out;
        const int gtr = track_index(trip.text, "Gtr");
        ASSERT_GE(gtr, 0) << trip.text;
        const std::string verb = track_block(trip.text, "Verb");
        auto from = [&](int k) { return k >= 0 && verb.find(cfmt("\n    AUXRECV %d ", k)) != std::string::npos; };
        EXPECT_EQ(from(gtr), c.heard == TRACK) << trip.text;
        if (c.heard == BUILD)
            EXPECT_TRUE(from(track_index(trip.text, "Gtr (L)")) && from(track_index(trip.text, "Gtr (R)"))) << trip.text;
        if (c.heard == NONE) EXPECT_EQ(verb.find("\n    AUXRECV "), std::string::npos) << trip.text;
        const bool named = c.line.empty()
                               ? trip.sorvant.out.find(refused) == std::string::npos
                               : trip.sorvant.out.find(c.line) != std::string::npos &&
                                     (c.line != refused ||
                                      trip.sorvant.out.find("receive from track 1: a post-fader send from a stereo track") !=
                                          std::string::npos);
        EXPECT_TRUE(named) << trip.sorvant.out;
    }
}

// REAPER reads a folder's end from ISBUS's second field alone: "ISBUS 0 -1" closes the folder as
// "ISBUS 2 -1" does, and the track after it stands outside, receiving from the folder without a loop.
TEST(ReadBack, AFolderClosedByTheDepthAloneEndsThere) {
    Trip trip({{"a.wav", {2.0, 1}}}, "  <TRACK\n    NAME \"Bus\"\n    ISBUS 1 1\n  >\n  <TRACK\n    NAME \"Kick\"\n    ISBUS 0 -1\n" +
                                         item_lines("Kick take", 2, "a.wav", "") +
                                         "  >\n  <TRACK\n    NAME \"Verb\"\n    AUXRECV 0 0 0.5 0 0 0 0 0 0 -1:U 0 -1 ''\n  >\n");
    ASSERT_EQ(trip.sorvant.status, 0) << trip.sorvant.out;
    ASSERT_EQ(trip.harlune.status, 0) << trip.harlune.out;
    EXPECT_NE(track_block(trip.text, "Kick").find("\n    ISBUS 2 -1\n"), std::string::npos) << trip.text;
    const std::string verb = track_block(trip.text, "Verb");
    EXPECT_NE(verb.find("\n    ISBUS 0 0\n"), std::string::npos) << trip.text;
    EXPECT_NE(verb.find(cfmt("\n    AUXRECV %d 0 ", track_index(trip.text, "Bus"))), std::string::npos) << trip.text;
    EXPECT_EQ(trip.sorvant.out.find("not written"), std::string::npos) << trip.sorvant.out;
}

// A receive taken ahead of the fader of a folder inside another folder, which the session cannot
// hold (the folder is panned): the folder still plays its children once, into the outer folder,
// with no main output of its own beside it. With items of its own or none.
TEST(ReadBack, APreFaderSendOutOfANestedFolderPlaysItsChildrenOnce) {
    for (const bool items : {false, true}) {
        SCOPED_TRACE(items ? "the folder holds items" : "the folder holds none");
        Trip trip({{"a.wav", {2.0, 1}}},
                  "  <TRACK\n    NAME \"Strings\"\n    ISBUS 1 1\n  >\n  <TRACK\n    NAME \"Violins\"\n    VOLPAN 1 -0.3 -1 -1 1\n"
                  "    ISBUS 1 1\n" + (items ? item_lines("Violins take", 2, "a.wav", "") : std::string()) +
                  "  >\n  <TRACK\n    NAME \"Violin I\"\n    ISBUS 2 -2\n" + item_lines("Violin take", 2, "a.wav", "") +
                  "  >\n  <TRACK\n    NAME \"Hall\"\n    AUXRECV 1 3 0.2 0 0 0 0 0 0 -1:U 0 -1 ''\n  >\n");
        ASSERT_EQ(trip.sorvant.status, 0) << trip.sorvant.out;
        ASSERT_EQ(trip.harlune.status, 0) << trip.harlune.out;
        EXPECT_EQ(trip.sorvant.out.find("dB louder than in the project"), std::string::npos) << trip.sorvant.out;
        // Violins reaches the master through Strings alone: inside it by its master send, or
        // by a receive of Strings with its own master send off.
        const std::string violins = track_block(trip.text, "Violins"), strings = track_block(trip.text, "Strings");
        const bool received = strings.find(cfmt("\n    AUXRECV %d ", track_index(trip.text, "Violins"))) != std::string::npos;
        const bool inside = strings.find("\n    ISBUS 1 1\n") != std::string::npos &&
                            track_index(trip.text, "Violins") == track_index(trip.text, "Strings") + 1;
        EXPECT_TRUE(received || inside) << trip.text;
        if (received) EXPECT_NE(violins.find("\n    MAINSEND 0"), std::string::npos) << trip.text;
    }
}

// REAPER mutes a receive taken ahead of the fader with the track it takes from; a Pro Tools send
// ahead of the fader plays through its track's mute: the send's mute follows the track's mute
// envelope, and comes back as the receive's own mute envelope.
TEST(ReadBack, APreFaderSendFollowsItsTracksMuteEnvelope) {
    Trip trip({{"a.wav", {4.0, 1}}}, "  <TRACK\n    NAME \"Vox\"\n    <MUTEENV\n      ACT 1 -1\n      PT 0 1 1\n      PT 1 0 1\n"
                                     "      PT 2 1 1\n    >\n" + item_lines("Vox take", 3, "a.wav", "") +
                                     "  >\n  <TRACK\n    NAME \"Verb\"\n    AUXRECV 0 3 0.5 0 0 0 0 0 0 -1:U 0 -1 ''\n  >\n");
    ASSERT_EQ(trip.sorvant.status, 0) << trip.sorvant.out;
    ASSERT_EQ(trip.harlune.status, 0) << trip.harlune.out;
    EXPECT_NE(trip.sorvant.out.find("is taken ahead of the fader of a track under mute automation"), std::string::npos) << trip.sorvant.out;
    const std::string verb = track_block(trip.text, "Verb");
    const auto at = verb.find("\n    <AUXMUTEENV");
    ASSERT_NE(at, std::string::npos) << trip.text;
    // Muted from 1 s to 2 s, on before and after.
    const auto pts = envelope_points(verb, at);
    auto muted_at = [&](double t) {
        double v = pts.empty() ? 1 : pts.front().second;
        for (const auto& [when, value] : pts)
            if (when <= t) v = value;
        return v < 0.25;
    };
    for (const auto& [t, muted] : std::vector<std::pair<double, bool>>{{0.5, false}, {1.5, true}, {2.5, false}})
        EXPECT_EQ(muted_at(t), muted) << "at " << t << " s\n" << verb;
}

// A receive taken ahead of a wide track's fader (pre-fader or pre-FX) is written as its two returns'
// sends ahead of their faders: it comes back on receives of both returns, ahead of their faders.
TEST(ReadBack, AWideTracksPreFaderSendLeavesFromItsReturnsAheadOfTheirFaders) {
    for (const std::string mode : {"3", "1"}) {
        SCOPED_TRACE("mode " + mode);
        Trip trip({{"Drums.wav", {3.0, 6}}}, "  <TRACK\n    NAME \"Drums\"\n    VOLPAN 0.5 0 -1 -1 1\n" +
                                               item_lines("Drums take", 3, "Drums.wav", "") + "  >\n  <TRACK\n    NAME \"Verb\"\n    AUXRECV 0 " +
                                               mode + " 0.5 0 0 0 0 0 0 -1:U 0 -1 ''\n  >\n");
        ASSERT_EQ(trip.sorvant.status, 0) << trip.sorvant.out;
        ASSERT_EQ(trip.harlune.status, 0) << trip.harlune.out;
        EXPECT_EQ(trip.sorvant.out.find("receive from track 1"), std::string::npos) << trip.sorvant.out;
        const std::string verb = track_block(trip.text, "Verb");
        for (const char* ret : {"Drums (1)", "Drums (2)"}) {
            const int k = track_index(trip.text, ret);
            ASSERT_GE(k, 0) << trip.text;
            EXPECT_NE(verb.find(cfmt("\n    AUXRECV %d 3 ", k)), std::string::npos) << ret << "\n" << trip.text;
        }
    }
}

// A source of no master send heard only through a receive into a wide track in a folder keeps its
// own output: back it plays as much louder than in the project as the account says, and the
// receive's line names why it is not written. A stereo source into 7.1 and a mono one into 5.1.
TEST(ReadBack, ASourceHeardThroughAWideTrackPlaysAsLoudAsTheAccountSays) {
    for (const auto& [bed, src] : std::vector<std::pair<int, int>>{{8, 2}, {6, 1}}) {
        SCOPED_TRACE(cfmt("%d channels into %d", src, bed));
        Trip trip({{"bed.wav", {3.0, bed}}, {"src.wav", {3.0, src}}},
                  "  PANLAW 1\n  MASTER_NCH 2 2\n  <TRACK\n    NAME \"Stems\"\n    VOLPAN 0.8 0 -1 -1 1\n    ISBUS 1 1\n"
                  "  >\n  <TRACK\n    NAME \"Bed\"\n    AUXRECV 2 0 0.5 0 0 0 0 0 0 -1:U 0 -1 ''\n" +
                      item_lines("Bed take", 3, "bed.wav", "") + "  >\n  <TRACK\n    NAME \"Src\"\n    ISBUS 2 -1\n    MAINSEND 0 0\n" +
                      item_lines("Src take", 3, "src.wav", "") + "  >\n");
        ASSERT_EQ(trip.sorvant.status, 0) << trip.sorvant.out;
        ASSERT_EQ(trip.harlune.status, 0) << trip.harlune.out;
        EXPECT_NE(trip.sorvant.out.find("track 2 'Bed': receive from track 3: NOT written: "), std::string::npos) << trip.sorvant.out;
        const std::string head = "track 3 'Src': master send OFF", tail = " dB louder than in the project";
        const auto at = trip.sorvant.out.find(head);
        ASSERT_NE(at, std::string::npos) << trip.sorvant.out;
        const auto end = trip.sorvant.out.find(tail, at);
        const auto from = trip.sorvant.out.rfind(" plays ", end);
        ASSERT_TRUE(end != std::string::npos && from > at && end < trip.sorvant.out.find('\n', at)) << trip.sorvant.out;
        const double said = std::atof(trip.sorvant.out.c_str() + from + 7);
        // Back, the source plays on its own at its fader, a mono one at the pan law's centre; in the
        // project at the receive's level through the wide track's channels 1/2 and the folder.
        const std::string back = track_block(trip.text, "Src");
        ASSERT_FALSE(back.empty()) << trip.text;
        EXPECT_EQ(back.find("\n    MAINSEND 0"), std::string::npos) << back;
        const auto vol = back.find("\n    VOLPAN ");
        ASSERT_NE(vol, std::string::npos) << back;
        const auto law = trip.text.find("\n  PANLAW ");
        const double centre = src == 1 && law != std::string::npos ? std::atof(trip.text.c_str() + law + 10) : 1.0;
        const double played_back = 20 * std::log10(std::atof(back.c_str() + vol + 12) * centre);
        EXPECT_NEAR(said, played_back - 20 * std::log10(0.5 * 0.8), 0.1) << trip.sorvant.out;
    }
}

// A panned receive from a wide track is written as its two returns' sends, centred, its pan named:
// it comes back on receives of both returns at its level, taken where it was, of every width heard.
TEST(ReadBack, APannedReceiveFromAWideTrackLeavesFromItsReturns) {
    struct Case {
        const char* mode;
        int channels;
        const char* back;  // the mode the receives come back in
    } cases[] = {{"0", 4, "0"}, {"3", 3, "3"}, {"1", 8, "3"}, {"0", 6, "0"}, {"3", 5, "3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(cfmt("mode %s, %d channels", c.mode, c.channels));
        Trip trip({{"Amb.wav", {3.0, c.channels}}}, "  <TRACK\n    NAME \"Amb\"\n    VOLPAN 0.5 0 -1 -1 1\n" +
                                                      item_lines("Amb take", 3, "Amb.wav", "") + "  >\n  <TRACK\n    NAME \"Verb\"\n    AUXRECV 0 " +
                                                      c.mode + " 0.4 0.2 0 0 0 0 0 -1:U 0 -1 ''\n  >\n");
        ASSERT_EQ(trip.sorvant.status, 0) << trip.sorvant.out;
        ASSERT_EQ(trip.harlune.status, 0) << trip.harlune.out;
        EXPECT_NE(trip.sorvant.out.find("receive from track 1: the send's pan +20% on a wide track"), std::string::npos)
            << trip.sorvant.out;
        const std::string verb = track_block(trip.text, "Verb");
        for (const char* ret : {"Amb (1)", "Amb (2)"}) {
            const int k = track_index(trip.text, ret);
            ASSERT_GE(k, 0) << trip.text;
            const std::string head = cfmt("\n    AUXRECV %d %s ", k, c.back);
            const auto at = verb.find(head);
            ASSERT_NE(at, std::string::npos) << ret << "\n" << trip.text;
            EXPECT_NEAR(20 * std::log10(std::atof(verb.c_str() + at + head.size())), -7.96, 0.06) << verb;
        }
    }
}

// A receive from a wide track under a level envelope is written as its two returns' sends, each
// under the envelope: it comes back on both receives of the returns, at the levels it played.
TEST(ReadBack, AWideTracksSendUnderALevelEnvelopeRidesOnItsReturnsSends) {
    Trip trip({{"Drums.wav", {3.0, 6}}}, "  <TRACK\n    NAME \"Drums\"\n" + item_lines("Drums take", 3, "Drums.wav", "") +
                                           "  >\n  <TRACK\n    NAME \"Verb\"\n    AUXRECV 0 0 0.5 0 0 0 0 0 0 -1:U 0 -1 ''\n"
                                           "    <AUXVOLENV\n      ACT 1 -1\n      PT 0 1 0\n      PT 1 0.25 0\n      PT 2 1 0\n    >\n  >\n");
    ASSERT_EQ(trip.sorvant.status, 0) << trip.sorvant.out;
    ASSERT_EQ(trip.harlune.status, 0) << trip.harlune.out;
    EXPECT_EQ(trip.sorvant.out.find("under a level or mute envelope"), std::string::npos) << trip.sorvant.out;
    const std::string verb = track_block(trip.text, "Verb");
    int envelopes = 0;
    for (std::size_t at = verb.find("\n    <AUXVOLENV"); at != std::string::npos; at = verb.find("\n    <AUXVOLENV", at + 1)) {
        ++envelopes;
        // The level as played at 1 s: the receive's level times the envelope's, -12 dB below the start.
        const auto pts = envelope_points(verb, at);
        ASSERT_GE(pts.size(), 2u) << verb;
        const double first = pts.front().second;
        double at_one = first;
        for (const auto& [t, v] : pts)
            if (t <= 1.0 + 1e-9) at_one = v;
        EXPECT_NEAR(20 * std::log10(at_one / first), -12.04, 0.2) << verb;
    }
    EXPECT_EQ(envelopes, 2) << trip.text;
}

// One movie on two tracks goes round three times: the first session's first video track holds
// what REAPER shows, and its read-back, converted again, already shows it on its top track, so
// no trip adds a track and the later read-backs are the first one's.
TEST(ReadBack, AMovieOnTwoTracksComesBackTheSameEveryTrip) {
    const auto video_item = [](double pos, double len, double soffs) {
        return "    <ITEM\n      POSITION " + common::num_text(pos) + "\n      LENGTH " + common::num_text(len) + "\n      SOFFS " +
               common::num_text(soffs) + "\n      NAME \"clip\"\n      <SOURCE VIDEO\n        FILE \"clip.mp4\"\n      >\n    >\n";
    };
    struct Case {
        const char* what;
        std::string lines;
        std::size_t view;  // the clips of the first read-back's view track
    } cases[] = {
        {"an insert on the lower track", "  <TRACK\n    NAME \"Pic\"\n" + video_item(0, 10, 0) + "  >\n  <TRACK\n    NAME \"Pic alt\"\n" +
                                             video_item(4, 2, 6) + "  >\n", 3},
        {"an insert on the upper track, under the whole movie", "  <TRACK\n    NAME \"Pic\"\n" + video_item(4, 2, 6) +
                                                                   "  >\n  <TRACK\n    NAME \"Pic alt\"\n" + video_item(0, 10, 0) + "  >\n", 1},
    };
    using Shown = std::tuple<std::string, long long, long long, long long>;  // track, place, length, offset in ms
    const auto shown = [](const std::string& text) {
        std::vector<Shown> out;
        for (const Played& p : played_items(text))
            out.emplace_back(p.track, std::llround(p.pos * 1000), std::llround(p.len * 1000), std::llround(p.offset * 1000));
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        common::write_file((d.path / "clip.mp4").string(), movie_testing::mp4(1000, 10000, movie_testing::video_trak(12800, 512, 128000)));
        const auto trips = trips_of(d.path, c.lines, 3);
        ASSERT_EQ(trips.size(), 3u);
        const auto first = shown(trips[0].text);
        EXPECT_EQ(std::count_if(first.begin(), first.end(), [](const Shown& x) { return std::get<0>(x) == "REAPER view"; }),
                  static_cast<long>(c.view))
            << trips[0].text;
        EXPECT_NE(trips[0].account.find("'REAPER view' (a track the project does not have)"), std::string::npos) << trips[0].account;
        EXPECT_NE(trips[1].account.find("The top one, 'REAPER view', already holds what REAPER shows"), std::string::npos)
            << trips[1].account;
        for (std::size_t k = 1; k < trips.size(); ++k) {
            EXPECT_EQ(shown(trips[k].text), first) << "read-back " << k + 1 << ":\n" << trips[k].text;
            EXPECT_EQ(track_lines(trips[k].text).size(), track_lines(trips[0].text).size()) << trips[k].text;
        }
    }
}

}  // namespace

namespace {

// An instrument track's mute and volume envelopes come back at their times on every trip: the
// instrument track is tick-based, so the session holds their breakpoints in ticks, and reads them
// back through the tempo, at 120 BPM and at 90.
TEST(ReadBack, AnInstrumentTracksEnvelopesComeBackAtTheirTimes) {
    const struct {
        const char* what;
        int bpm;
    } cases[] = {{"at 120 BPM", 120}, {"at 90 BPM", 90}};
    const std::vector<std::pair<double, double>> mute{{0, 1}, {1.0, 0}, {1.5, 1}};
    const std::vector<std::pair<double, double>> volume{{0, 1}, {1.0, 0.5}, {2.0, 1}};
    auto points = [](const std::vector<std::pair<double, double>>& pts, int shape) {
        std::string s;
        for (const auto& [t, v] : pts) s += "      PT " + common::num_text(t) + " " + common::num_text(v) + cfmt(" %d\n", shape);
        return s;
    };
    auto db = [](double v) { return 20 * std::log10(v); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const long long ticks = 8LL * c.bpm / 60 * 960;  // the item's 8 s
        const std::string lines = cfmt("  TEMPO %d 4 4\n", c.bpm) + "  <TRACK\n    NAME \"Keys\"\n" + VSTI +
                                  "    <MUTEENV\n      ACT 1 -1\n" + points(mute, 1) + "    >\n    <VOLENV2\n      ACT 1 -1\n" +
                                  points(volume, 0) + "    >\n    <ITEM\n      POSITION 0\n      LENGTH 8\n      NAME \"Keys part\"\n" +
                                  "      <SOURCE MIDI\n        HASDATA 1 960 QN\n        E 0 90 3c 64\n        E 960 80 3c 00\n" +
                                  cfmt("        E %lld b0 7b 00\n", ticks - 960) + "      >\n    >\n  >\n";
        TempDir d;
        const auto trips = trips_of(d.path, lines, 3);
        ASSERT_EQ(trips.size(), 3u);
        for (std::size_t k = 0; k < trips.size(); ++k) {
            SCOPED_TRACE(cfmt("trip %zu", k + 1));
            const Round& trip = trips[k];
            const std::string& text = trip.text;
            const std::string block = track_block(text, "Keys");
            const auto at = block.find("<MUTEENV");
            ASSERT_NE(at, std::string::npos) << block;
            const auto got = envelope_points(block, at);
            ASSERT_EQ(got.size(), mute.size()) << block;
            for (std::size_t k = 0; k < mute.size(); ++k) {
                EXPECT_NEAR(got[k].first, mute[k].first, 1 / 48000.0) << block;
                EXPECT_EQ(got[k].second, mute[k].second) << block;
            }
            // The volume as played, every 10 ms to past the ramp's end.
            const auto vol = volume_points(text, "Keys");
            ASSERT_FALSE(vol.empty()) << block;
            for (int ms = 0; ms <= 3000; ms += 10)
                EXPECT_NEAR(db(volume_at(vol, ms / 1000.0)), db(volume_at(volume, ms / 1000.0)), 0.1) << ms << " ms\n" << block;
        }
    }
}

}  // namespace

namespace {

// A stereo track of stereo pan whose width moves, in a folder and heard through a post-fader send,
// its master send off: its sides come across as its two knobs under automation, and every trip
// after makes the folder and the print track again, their receives kept, with no line of a track
// not made.
TEST(ReadBack, SidesMovedUnderAFolderComeBackWithTheFolderEveryTrip) {
    const std::string score =
        "  <TRACK\n    NAME \"SCORE\"\n    VOLPAN 0.5 -0.2 0.5 -1 1\n    PANMODE 5\n    ISBUS 2 -1\n    MAINSEND 1 0\n"
        "    <WIDTHENV2\n      ACT 1 -1\n      PT 1 0.5 0\n      PT 5 0.2 0\n      PT 9 1 0\n    >\n"
        "    <ITEM\n      POSITION 0.5\n      LENGTH 10\n      <SOURCE WAVE\n        FILE \"st.wav\"\n      >\n    >\n  >\n";
    const std::string folder = "  <TRACK\n    NAME \"MX STEM\"\n    ISBUS 1 1\n  >\n";
    const std::string print = "  <TRACK\n    NAME \"PRINT\"\n    MAINSEND 0 0\n    AUXRECV 1 0 0.7 0 0 0 0 0 0 -1:U 0 -1 ''\n  >\n";
    const struct {
        const char* what;
        std::string lines;
        std::vector<std::string> receivers;  // the tracks holding a receive from SCORE
    } cases[] = {
        {"the folder and a print track", folder + score + print, {"MX STEM", "PRINT"}},
        {"the folder alone", folder + score, {"MX STEM"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        common::write_file((d.path / "st.wav").string(), wav(48000, 12 * 48000, 2));
        std::vector<std::string> texts;
        const auto trips = trips_of(d.path, c.lines, 3);
        ASSERT_EQ(trips.size(), 3u);
        for (std::size_t k = 0; k < trips.size(); ++k) {
            SCOPED_TRACE(cfmt("trip %zu", k + 1));
            const Round& trip = trips[k];
            EXPECT_EQ(trip.account.find("TRACKS NOT MADE"), std::string::npos) << trip.account;
            EXPECT_EQ(trip.account.find("SOUNDS in the session"), std::string::npos) << trip.account;
            const std::string& text = trip.text;
            const auto tracks = track_lines(text);
            ASSERT_EQ(tracks.size(), c.receivers.size() + 1) << text;
            EXPECT_NE(track_block(text, "SCORE").find("<DUALPANENVL"), std::string::npos) << text;
            EXPECT_NE(track_block(text, "SCORE").find("MAINSEND 0 0"), std::string::npos) << text;
            for (const auto& name : c.receivers)
                EXPECT_NE(track_block(text, name).find("AUXRECV 1 0 "), std::string::npos) << name << "\n" << text;
            texts.push_back(text);
        }
        EXPECT_EQ(track_lines(texts[2]), track_lines(texts[1]));
        EXPECT_EQ(track_lines(texts[1]).size(), track_lines(texts[0]).size());
    }
}

// The points of every pan, width and dual pan envelope of a project, by track and envelope.
std::map<std::string, std::string> pan_envelopes(const std::string& text) {
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    std::string track, env;
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find_first_not_of(' ');
        if (at == std::string::npos) continue;
        const std::string s = line.substr(at);
        if (at == 4 && s.rfind("NAME ", 0) == 0) track = unquoted(s.substr(5));
        else if (s == "<PANENV2" || s == "<WIDTHENV2" || s == "<DUALPANENV" || s == "<DUALPANENVL") env = s.substr(1);
        else if (s == ">") env.clear();
        else if (!env.empty() && s.rfind("PT ", 0) == 0) out[track + " " + env] += s + "\n";
    }
    return out;
}

// Stereo pan whose width moves and dual pan whose knobs move, under the project's -3 dB law: each
// side of the build comes back with its pan envelope, and the trips after write those lanes again
// (the second read dropped a side's pan envelope and played both sides at their static place).
TEST(ReadBack, ABuildsSidesKeepTheirPanLanesEveryTrip) {
    const std::string item = "    <ITEM\n      POSITION 0\n      LENGTH 8\n      <SOURCE WAVE\n        FILE \"st.wav\"\n      >\n    >\n";
    const struct {
        const char* what;
        std::string track;
    } cases[] = {
        {"stereo pan at half width, its width moving",
         "  <TRACK\n    NAME \"Wide\"\n    VOLPAN 1 -0.2 -1 -1 1\n    PANMODE 5\n    WIDTH 0.5\n    NCHAN 2\n"
         "    <WIDTHENV2\n      ACT 1 -1\n      PT 0 0.5 0\n      PT 4 1 0\n      PT 8 0.2 0\n    >\n" + item + "  >\n"},
        {"dual pan, both knobs moving",
         "  <TRACK\n    NAME \"Dual\"\n    VOLPAN 1 0 -1 -1 1\n    PANMODE 6\n    NCHAN 2\n"
         "    <DUALPANENVL\n      ACT 1 -1\n      PT 0 -1 0\n      PT 3 -0.3 0\n      PT 7 -0.8 0\n    >\n"
         "    <DUALPANENV\n      ACT 1 -1\n      PT 0 1 0\n      PT 3 0.4 0\n      PT 7 0.9 0\n    >\n" + item + "  >\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        common::write_file((d.path / "st.wav").string(), wav(48000, 9 * 48000, 2));
        const auto trips = trips_of(d.path, "  PANLAW 0.707946\n  PANLAWFLAGS 3\n" + c.track, 3);
        ASSERT_EQ(trips.size(), 3u);
        const auto first = pan_envelopes(trips[0].text);
        EXPECT_FALSE(first.empty()) << trips[0].text;
        for (std::size_t k = 1; k < trips.size(); ++k)
            EXPECT_EQ(pan_envelopes(trips[k].text), first) << "trip " << k + 1 << "\n" << trips[k].account;
    }
}

// The time signatures of the tempo map, each as its time in ms and its word.
std::string signatures_of(const std::string& rpp) {
    std::string out;
    const auto at = rpp.find("<TEMPOENVEX");
    if (at == std::string::npos) return out;
    std::istringstream in(rpp.substr(at, rpp.find("\n  >", at) - at));
    for (std::string line; std::getline(in, line);) {
        std::istringstream w(line);
        std::string key;
        double t = 0, bpm = 0;
        long long shape = 0, word = 0, selected = 0, flags = 0;
        if (w >> key >> t >> bpm >> shape >> word >> selected >> flags && key == "PT" && (flags & 1) && word != 0)
            out += cfmt("%lld ms %lld/%lld|", std::llround(t * 1000), word & 0xffff, word >> 16);
    }
    return out;
}

// Each item's program changes that play (at or after its start in its source) and those ahead of
// it, at 120 BPM and 960 ticks a quarter note.
std::string programs_of(const std::string& rpp) {
    std::string out;
    for (auto at = rpp.find("<ITEM"); at != std::string::npos; at = rpp.find("<ITEM", at + 1)) {
        std::istringstream in(rpp.substr(at, rpp.find("\n    >", at) - at));
        double soffs = 0;
        long long tick = 0;
        std::string played, ahead;
        for (std::string line; std::getline(in, line);) {
            std::istringstream w(line);
            std::string key;
            w >> key;
            if (key == "SOFFS") w >> soffs;
            long long delta = 0;
            std::string status, d1;
            if ((key == "E" || key == "Em") && w >> delta >> status >> d1) {
                tick += delta;
                if (status[0] == 'c') (tick < std::llround(soffs * 2 * 960) ? ahead : played) += " " + d1;
            }
        }
        out += "played" + played + ", ahead" + ahead + "|";
    }
    return out;
}

// Where each item's All Notes Off events lie against the item's end in its source, at 120 BPM and
// 960 ticks a quarter note.
std::string all_notes_off_of(const std::string& rpp) {
    std::string out;
    for (auto at = rpp.find("<ITEM"); at != std::string::npos; at = rpp.find("<ITEM", at + 1)) {
        std::istringstream in(rpp.substr(at, rpp.find("\n    >", at) - at));
        double soffs = 0, length = 0;
        long long tick = 0;
        std::string where;
        for (std::string line; std::getline(in, line);) {
            std::istringstream w(line);
            std::string key;
            w >> key;
            if (key == "SOFFS") w >> soffs;
            if (key == "LENGTH") w >> length;
            long long delta = 0;
            std::string status, d1;
            if ((key == "E" || key == "Em") && w >> delta >> status >> d1) {
                tick += delta;
                const long long end = std::llround((soffs + length) * 2 * 960);
                if (status[0] == 'b' && d1 == "7b")
                    where += tick < end ? " inside" : tick == end ? " at its end" : " past its end";
            }
        }
        out += where + "|";
    }
    return out;
}

// What one trip could change comes back unchanged on every trip: a tempo map whose points end at
// their time signature (older REAPER's form), a track's patch over an item that starts into its
// source, and sources that run on past their items' ends, where REAPER plays nothing: each comes
// back ending at its item's end, never inside the item.
TEST(ReadBack, WhatATripCouldChangeComesBackOnEveryTrip) {
    const auto midi_item = [](double pos, double len, double soffs, const std::string& events) {
        return "    <ITEM\n      POSITION " + common::num_text(pos) + "\n      LENGTH " + common::num_text(len) + "\n      SOFFS " +
               common::num_text(soffs) + "\n      <SOURCE MIDI\n        HASDATA 1 960 QN\n" + events + "      >\n    >\n";
    };
    const struct {
        const char* what;
        std::string lines;
        std::function<std::string(const std::string&)> shown;
        std::string want;
    } cases[] = {
        {"meters in points of four fields",
         "  TEMPO 120 4 4\n  <TEMPOENVEX\n    PT 0 120 1\n    PT 8 120 1 524295\n    PT 9.75 100 1 262148\n  >\n",
         signatures_of, "0 ms 4/4|8000 ms 7/8|9750 ms 4/4|"},
        {"a patch over an item that starts into its source",
         "  <TRACK\n    NAME \"Keys\"\n" + VSTI +
             midi_item(0, 2, 0, "        E 0 c0 05 00\n        E 0 90 3c 64\n        E 960 80 3c 00\n        E 960 b0 7b 00\n") +
             midi_item(4, 1.75, 0.25, "        E 0 90 40 64\n        E 960 80 40 00\n        E 960 90 43 64\n        E 960 80 43 00\n") +
             "  >\n",
         programs_of, "played 05, ahead|played 05, ahead|"},
        {"sources that run on past their items' ends",
         "  <TRACK\n    NAME \"Keys\"\n" + VSTI +
             midi_item(0, 1, 0, "        E 0 90 3c 64\n        E 480 80 3c 00\n        E 3360 b0 7b 00\n") +
             midi_item(4, 1, 0.25, "        E 480 90 3e 64\n        E 480 80 3e 00\n        E 2880 b0 7b 00\n") + "  >\n",
         all_notes_off_of, " at its end| at its end|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        const auto trips = trips_of(d.path, c.lines, 3);
        ASSERT_EQ(trips.size(), 3u);
        for (std::size_t k = 0; k < trips.size(); ++k) {
            SCOPED_TRACE(cfmt("trip %zu", k + 1));
            const Round& trip = trips[k];
            const std::string& text = trip.text;
            EXPECT_EQ(c.shown(text), c.want) << trip.account << "\n" << text;
        }
    }
}

// Controllers of one tick play in the project's order: the pitch-bend-range RPN selects its
// parameter (controllers 101 and 100) ahead of its data entry (6 and 38), which a synth takes for
// the parameter selected before it. The order holds over three trips. A bank select ahead of the
// program change of its tick comes back after it, the track's patch, and the report names it.
TEST(ReadBack, OneTicksControllersComeBackInTheirOrderTripAfterTrip) {
    Trip trip({}, "  TEMPO 120 4 4\n  <TRACK\n    NAME \"Ext Synth\"\n    NCHAN 2\n    <ITEM\n      POSITION 0\n      LENGTH 2\n"
                  "      NAME \"part\"\n      <SOURCE MIDI\n        HASDATA 1 960 QN\n        E 0 b0 00 00\n        E 0 b0 20 01\n"
                  "        E 0 c0 05 00\n        E 0 b0 65 00\n        E 0 b0 64 00\n"
                  "        E 0 b0 06 0c\n        E 0 b0 26 00\n        E 240 90 3c 64\n        E 0 e0 00 60\n        E 240 80 3c 00\n"
                  "      >\n    >\n  >\n");
    ASSERT_EQ(trip.sorvant.status, 0) << trip.sorvant.out;
    ASSERT_EQ(trip.harlune.status, 0) << trip.harlune.out;
    EXPECT_NE(trip.sorvant.out.find("MIDI item: 1 tick(s) hold controllers in an order its clip cannot keep"), std::string::npos)
        << trip.sorvant.out;
    // The RPN's controllers on the source's first tick, in the order of the file.
    auto rpn_at_start = [](const std::string& text) {
        std::vector<int> got;
        std::istringstream in(text.substr(std::min(text.find("<SOURCE MIDI"), text.size())));
        long long tick = 0;
        for (std::string line; std::getline(in, line);) {
            std::istringstream l(line);
            std::string e;
            long long delta = 0;
            unsigned status = 0, number = 0;
            if (!(l >> e >> delta >> std::hex >> status >> number) || (e != "E" && e != "Em")) continue;
            tick += delta;
            if (tick == 0 && (status & 0xf0) == 0xb0 && (number == 0x65 || number == 0x64 || number == 6 || number == 0x26))
                got.push_back(static_cast<int>(number));
        }
        return got;
    };
    std::string text = trip.text;
    fs::path back = trip.back;
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE("trip " + std::to_string(n));
        if (n > 1) {
            const fs::path dir = trip.d.path / ("trip" + std::to_string(n));
            const Ran s = run(BIN / "sorvant", {back.string(), "-o", dir.string()});
            ASSERT_EQ(s.status, 0) << s.out;
            back = trip.d.path / ("trip" + std::to_string(n) + ".rpp");
            const Ran h = run(BIN / "harlune", {(dir / dir.filename().string()).string() + ".zud", "-o", back.string()});
            ASSERT_EQ(h.status, 0) << h.out;
            text = common::read_file(back.string());
        }
        EXPECT_EQ(rpn_at_start(text), (std::vector<int>{0x65, 0x64, 0x06, 0x26})) << text;
    }
}

}  // namespace
