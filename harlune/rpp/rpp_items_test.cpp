#include "harlune/rpp/rpp_items.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <gtest/gtest.h>

#include "harlune/stages/files.hpp"
#include "harlune/stages/media.hpp"
#include "harlune/rpp/rpp_colors.hpp"
#include "harlune/testing/testsessions.hpp"
#include "harlune/rpp/rpp_project.hpp"
#include "harlune/session/views.hpp"

using namespace zud;

namespace {

struct Fresh {
    Conversion s;
    Options& o = s.options;
    Fresh() {
        s.session_rate = 48000;
        s.project_rate = 48000;
        s.audio_folder = "/media";
        s.session_folder = "";
        s.project.dark_theme_colors = false;
    }
};

std::string items_of(Conversion& s, const OutTrack& t, const Options& o) {
    RppOut out;
    write_audio_items(s, o, out, t, gather_track_items(s, t));
    return out.text();
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

}  // namespace

TEST(AudioItems, LinesOfAnItem) {
    Fresh f;
    Conversion& s = f.s;
    OutTrack t;
    t.name = "Vox";
    ClipItem c;
    c.position = 1.5;
    c.length = 2;
    c.source_offset = 0.25;
    c.name = "Vox_01";
    c.file_name = "Vox.wav";
    c.fade_in = 0.1;
    c.fade_in_shape = 1;
    c.fade_in_curve = 0.5;
    c.fade_out = 0.2;
    c.fade_out_marked = 1;  // drawn once, but its length changed afterwards
    c.fade_out_marked_length = 0.3;
    c.fade_out_shape = 2;
    c.snap_offset = 0.5;
    c.locked = 1;
    c.muted = 1;
    c.gain_set = 1;
    c.gain = -6;
    c.color_index = 25;
    t.clips.push_back(c);
    const std::string expected = "    <ITEM\n      POSITION 1.5000000000\n      SNAPOFFS 0.5\n      LENGTH 2.0000000000\n      LOOP 0\n"
                                 "      ALLTAKES 0\n      FADEIN 1 0.1000000000 0 1 0 0.5 0\n      FADEOUT 2 0.2000000000 0 2 0 0 0\n"
                                 "      MUTE 1 0\n      LOCK 1\n      SOFFS 0.2500000000\n      COLOR 32289982 R\n"
                                 "      PLAYRATE 1.000000000 1 0.000000 -1 0 0.0025\n      CHANMODE 0\n      NAME \"Vox_01\"\n"
                                 "      VOLPAN 0.501187234 0 1 -1\n      <SOURCE WAVE\n        FILE \"/media/Vox.wav\"\n      >\n    >\n";
    EXPECT_EQ(items_of(s, t, f.o), expected);
    const ProjectState& ps = f.s.project;
    EXPECT_EQ(ps.items_with_snap_offset, 1u);
    EXPECT_EQ(ps.locked_items, 1u);
    EXPECT_EQ(f.s.fades.fades_approximated, 1u);
    EXPECT_EQ(ps.audio_item_serial, 1u);
    EXPECT_EQ(ps.audio_outside_media_folder, 0u);
}

TEST(AudioItems, StretchMarkersLanesAndVarispeed) {
    Fresh f;
    Conversion& s = f.s;
    OutTrack t;
    t.name = "Gtr";
    t.key = "Gtr";
    ClipItem c;
    c.length = 4;
    c.play_rate = 1.5;
    c.name = "g";
    for (int k = 0; k < 57; ++k) c.stretch_markers.emplace_back(k * 0.1, k * 0.2);
    t.lanes.push_back({"Gtr.02", {c}});
    ClipItem two = c;
    two.stretch_markers.resize(2);
    two.snap_offset = 9;  // beyond the item: written 0, still counted
    t.clips.push_back(two);
    s.audio_strips["Gtr"] = "Varispeed";
    const std::string text = items_of(s, t, f.o);
    EXPECT_EQ(count_of(text, "\n      SM "), 3);
    EXPECT_EQ(count_of(text, " + "), 27 + 27);
    EXPECT_NE(text.find("      SM 0.0000000000 0.0000000000 + 0.1000000000 0.2000000000"), std::string::npos);
    EXPECT_NE(text.find("\n      SM 2.8000000000 5.6000000000 + "), std::string::npos);
    EXPECT_NE(text.find("\n      SM 5.6000000000 11.2000000000\n"), std::string::npos);
    // Lane 0 at the top, lane 1 below it, each half the height.
    EXPECT_NE(text.find("      YPOS 0.000000 0.500000 2\n"), std::string::npos);
    EXPECT_NE(text.find("      YPOS 0.500000 0.500000 2\n"), std::string::npos);
    // The clip with two pairs keeps its own rate; both are varispeed on this track.
    EXPECT_NE(text.find("      PLAYRATE 1.500000000 0 0.000000 -1 0 0.0025\n"), std::string::npos);
    EXPECT_NE(text.find("      PLAYRATE 1.000000000 0 0.000000 -1 0 0.0025\n"), std::string::npos);
    EXPECT_EQ(s.project.varispeed_items, 2u);
    EXPECT_EQ(s.project.varispeed_warped, 1u);
    EXPECT_NE(text.find("      SNAPOFFS 0\n"), std::string::npos);
    EXPECT_EQ(s.project.items_with_snap_offset, 1u);
}

TEST(ItemVolume, ClipGainLines) {
    Fresh f;
    ClipItem c;
    c.length = 2;
    RppOut one;
    c.gain_line = {{24000, -3}};
    write_item_volume_envelope(f.s, one, c, false, false);
    EXPECT_EQ(one.text(), "");  // a single breakpoint is the VOLPAN level

    RppOut small;
    c.gain_line = {{0, 0}, {48000, -1}};
    write_item_volume_envelope(f.s, small, c, false, false);
    // Its two points and the last level held to the clip's end.
    EXPECT_EQ(count_of(small.text(), "PT "), 3);
    EXPECT_TRUE(small.text().ends_with("        PT 2.0000000000 0.891250938 0\n      >\n")) << small.text();

    RppOut wide;
    c.gain_line = {{0, 5}, {48000, -5}};
    write_item_volume_envelope(f.s, wide, c, false, false);
    EXPECT_GT(count_of(wide.text(), "PT "), 2);
    EXPECT_EQ(f.s.project.gain_lines_refined, 1u);

    // A breakpoint before the clip start and one after it: a point at 0 on the fader-scale line.
    RppOut span;
    c.source_offset = 1;
    c.gain_line = {{0, 0}, {96000, -20}};
    write_item_volume_envelope(f.s, span, c, false, false);
    const double mid = clip_gain_db((clip_gain_position(0) + clip_gain_position(-20)) / 2);
    EXPECT_TRUE(span.text().find("        PT 0.0000000000 " + [&] {
        RppOut v;
        v.fixed(std::pow(10.0, mid / 20), 9);
        return v.text();
    }() + " 0\n") != std::string::npos)
        << span.text();
    EXPECT_EQ(f.s.project.item_volume_envelopes, 3u);
}

// The points of a volume envelope's text: (time, value).
std::vector<std::pair<double, double>> points_of(const std::string& text) {
    std::vector<std::pair<double, double>> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        double t = 0, v = 0;
        if (std::sscanf(line.c_str(), " PT %lf %lf", &t, &v) == 2) out.emplace_back(t, v);
    }
    return out;
}

// A refined line read back as a clip's gain line, each point on its frame at its level as a
// 32-bit float, is written again with the same points to the last decimal: its points lie on
// whole frames at levels a session holds, and no two neighbours are far enough apart to take
// points of their own.
TEST(ItemVolume, ARefinedGainLineReadBackTakesNoPoints) {
    Fresh f;
    ClipItem c;
    c.length = 2;
    c.gain_line = {{0, -144}, {45, -100}, {301, 0}, {48000, -3.4f}, {48100, -60}, {96000, -144}};
    RppOut first;
    write_item_volume_envelope(f.s, first, c, false, false);
    const auto written = points_of(first.text());
    ASSERT_GT(written.size(), c.gain_line.size() + 50);
    ClipItem back = c;
    back.gain_line.clear();
    for (const auto& [t, v] : written) {
        const double frame = t * 48000;
        EXPECT_NEAR(frame, std::round(frame), 1e-4) << t;
        back.gain_line.emplace_back(static_cast<std::int32_t>(std::llround(frame)), static_cast<float>(20 * std::log10(v)));
    }
    RppOut second;
    write_item_volume_envelope(f.s, second, back, false, false);
    const auto again = points_of(second.text());
    ASSERT_EQ(again.size(), written.size());
    for (std::size_t k = 0; k < written.size(); ++k) {
        EXPECT_EQ(again[k].first, written[k].first) << k;
        EXPECT_EQ(again[k].second, written[k].second) << k;
    }
}

// A gain line's point on the item's edge is the one point there, though the offset a crossfade
// moved the clip's start by (10080 less 2160 frames, in seconds) puts it a rounding off the edge:
// the point beyond it is not cut to the edge as a second one.
TEST(ItemVolume, AGainLinePointOnAnEdgeIsTheOnePointThere) {
    const double offset = 10080.0 / 48000 - 2160.0 / 48000;
    const struct {
        const char* what;
        double length;
        GainPoints line;
    } cases[] = {
        {"the point at the item's first frame, one at the file's start before it", 1.041,
         {{0, -10.1f}, {7920, -10.1f}, {10080, -11.0f}, {57888, -19.2f}}},
        {"the point at the item's last frame, one after it", 0.9,
         {{7920, -10.1f}, {30000, -11.0f}, {51120, -12.0f}, {60000, -30.0f}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Fresh f;
        ClipItem c;
        c.length = k.length;
        c.source_offset = offset;
        c.gain_line = k.line;
        RppOut out;
        write_item_volume_envelope(f.s, out, c, false, false);
        const auto written = points_of(out.text());
        ASSERT_GT(written.size(), 2u);
        for (std::size_t j = 1; j < written.size(); ++j) EXPECT_LT(written[j - 1].first, written[j].first) << out.text();
    }
}

// A fade drawn into a take envelope, or a clip gain line, read back as the line a session holds
// of the envelope (each point on its frame at its level as a 32-bit float on the scale, -144 to
// +36 dB; a point level with its neighbours once written left out; the level held to the
// clip's end) is written again with the same points to the last decimal: from the first
// read-back on, the envelope converted again is itself.
TEST(ItemVolume, ADrawnFadeReadBackAsAGainLineIsWrittenAgainAsItself) {
    const struct {
        const char* what;
        std::function<void(ClipItem&)> set;
        bool in, out;
    } cases[] = {
        {"a fade in over 0.3 s, its length no whole number of frames apart in 128 steps", [](ClipItem& c) {
             c.fade_in = 0.3;
             c.fade_in_slope = 1;
         }, true, false},
        {"fades in and out of other settings, the clip played from 0.1 s of its file", [](ClipItem& c) {
             c.source_offset = 0.1;
             c.fade_in = 0.3;
             c.fade_in_setting = {1, 4096};
             c.fade_out = 0.45;
             c.fade_out_slope = 1;
             c.fade_out_setting = {0, -1365};
         }, true, true},
        {"a fade out over a clip gain line", [](ClipItem& c) {
             c.fade_out = 0.45;
             c.fade_out_setting = {0, 4096};
             c.gain_line = {{0, -12}, {28800, 0}, {60000, 0}, {96000, -6}};
         }, false, true},
        {"a gain line that ends inside the clip", [](ClipItem& c) { c.gain_line = {{0, -6}, {48000, 0}}; }, false, false},
        {"a gain line of three points at one level", [](ClipItem& c) { c.gain_line = {{0, -6}, {24000, -6}, {96000, -6.5f}}; },
         false, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Fresh f;
        ClipItem c;
        c.length = 2;
        k.set(c);
        RppOut first;
        write_item_volume_envelope(f.s, first, c, k.in, k.out);
        const auto written = points_of(first.text());
        ASSERT_GT(written.size(), 2u);
        ClipItem back;
        back.length = c.length;
        back.source_offset = c.source_offset;
        for (const auto& [t, v] : written) {
            const double frame = (t + c.source_offset) * 48000;
            EXPECT_NEAR(frame, std::round(frame), 1e-4) << t;
            const double db = std::clamp(20 * std::log10(v), -144.0, 36.0);
            const auto written = [](double d) { return std::llround(std::pow(10.0, d / 20) * 1e9); };
            auto& line = back.gain_line;
            if (line.size() >= 2 && written(line.back().second) == written(db) &&
                written(line[line.size() - 2].second) == written(db))
                line.pop_back();
            line.emplace_back(static_cast<std::int32_t>(std::llround(frame)), static_cast<float>(db));
        }
        const std::int32_t end = static_cast<std::int32_t>(std::llround((c.length + c.source_offset) * 48000));
        if (back.gain_line.back().first < end) back.gain_line.emplace_back(end, back.gain_line.back().second);
        RppOut second;
        write_item_volume_envelope(f.s, second, back, false, false);
        EXPECT_EQ(second.text(), first.text());
    }
}

// The level in dB that REAPER plays at t seconds into an item written alone: the item volume
// of its VOLPAN line times its take volume envelope, straight in amplitude between points.
double played_db(const std::string& text, double t) {
    double volume = 1;
    std::vector<std::pair<double, double>> env;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream w(line);
        std::string key;
        w >> key;
        if (key == "VOLPAN") w >> volume;
        if (key == "PT") {
            double at = 0, v = 0;
            w >> at >> v;
            env.emplace_back(at, v);
        }
    }
    double e = env.empty() ? 1 : t <= env.front().first ? env.front().second : env.back().second;
    for (std::size_t k = 1; k < env.size(); ++k)
        if (env[k - 1].first <= t && t <= env[k].first) {
            const double w = env[k].first > env[k - 1].first ? (t - env[k - 1].first) / (env[k].first - env[k - 1].first) : 1;
            e = env[k - 1].second + (env[k].second - env[k - 1].second) * w;
            break;
        }
    return 20 * std::log10(volume * e);
}

// The item volume and the envelope together play the clip's gain once: a line's level is in
// the envelope alone, a clip group's gain on top of it in the item volume; a line that no
// envelope carries (its points all before the clip) plays its level at the clip.
TEST(ItemVolume, TheItemVolumeAndTheEnvelopePlayTheClipGainOnce) {
    // Pro Tools' line from a to b dB over the first two seconds, then b.
    auto line = [](double a, double b) {
        return [a, b](double t) {
            return t >= 2 ? b : clip_gain_db(clip_gain_position(a) + (clip_gain_position(b) - clip_gain_position(a)) * t / 2);
        };
    };
    struct Case {
        const char* what;
        double gain;  // dB: the line's first level, and a group's gain where there is one
        GainPoints points;
        double offset;  // seconds into the file
        std::function<double(double)> want;
    } cases[] = {
        {"a line from -6 dB to 0 dB", -6, {{0, -6}, {96000, 0}}, 0, line(-6, 0)},
        {"a fade drawn into the line from the floor", -144, {{0, -144}, {96000, 0}}, 0, line(-144, 0)},
        {"a line and a clip group's +3 dB", -3, {{0, -6}, {96000, 0}}, 0,
         [f = line(-6, 0)](double t) { return f(t) + 3; }},
        {"a line that ends before the clip", -6, {{0, -6}, {48000, -3}}, 3, [](double) { return -3.0; }},
        {"one level", -4, {{0, -4}}, 0, [](double) { return -4.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh f;
        Conversion& s = f.s;
        OutTrack t;
        t.name = "Vox";
        ClipItem item;
        item.length = 4;
        item.source_offset = c.offset;
        item.file_name = "Vox.wav";
        item.gain = c.gain;
        item.gain_set = 1;
        if (c.points.size() > 1) item.gain_line = c.points;
        t.clips.push_back(item);
        const std::string text = items_of(s, t, f.o);
        for (double at : {0.25, 0.5, 1.0, 1.5, 3.0})
            EXPECT_NEAR(played_db(text, at), c.want(at), 0.05) << "at " << at << " s\n" << text;
    }
}

TEST(ItemVolume, DrawnFades) {
    Fresh f;
    ClipItem c;
    c.length = 2;
    c.fade_in = 0.5;
    c.fade_in_slope = 1;
    c.fade_in_setting = {0, 0};
    RppOut out;
    write_item_volume_envelope(f.s, out, c, true, false);
    // 129 + 14 + 2 fade times and the two ends, the start counted once, and points between
    // them along Pro Tools' scale; the start at the scale's bottom, -144 dB.
    EXPECT_GE(count_of(out.text(), "PT "), 146);
    EXPECT_TRUE(out.text().starts_with("      <VOLENV\n        ACT 1 -1\n        VIS 1 1 1\n        LANEHEIGHT 0 0\n        ARM 0\n"
                                       "        DEFSHAPE 0 -1 -1\n        PT 0.0000000000 0.000000063 0\n"));
    EXPECT_TRUE(out.text().ends_with("        PT 2.0000000000 1.000000000 0\n      >\n"));
    EXPECT_EQ(f.s.project.item_volume_envelopes, 0u);

    // In take time: at rate 2 the last point is twice the item length.
    RppOut fast;
    c.play_rate = 2;
    write_item_volume_envelope(f.s, fast, c, true, false);
    EXPECT_TRUE(fast.text().ends_with("        PT 4.0000000000 1.000000000 0\n      >\n"));
}

// A fade marked to be drawn is drawn into the take envelope on a take at its own speed; on one
// played at another speed or pitch, or stretched, it is REAPER's nearest fade, counted as such.
TEST(AudioItems, AMarkedFadeIsDrawnOnlyOnATakeAtItsOwnSpeed) {
    const struct {
        const char* what;
        std::function<void(ClipItem&)> change;
        bool drawn;
    } cases[] = {
        {"at its own speed", [](ClipItem&) {}, true},
        {"at twice its speed", [](ClipItem& c) { c.play_rate = 2; }, false},
        {"three semitones up", [](ClipItem& c) { c.pitch = 3; }, false},
        {"stretched by markers", [](ClipItem& c) { c.stretch_markers = {{0, 0}, {1, 1.5}, {2, 2}}; }, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Fresh f;
        OutTrack t;
        t.name = "Vox";
        ClipItem c;
        c.length = 2;
        c.name = "v";
        c.file_name = "v.wav";
        c.fade_out = 0.3;
        c.fade_out_shape = 5;
        c.fade_out_curve = 0.75;
        c.fade_out_marked = 1;
        c.fade_out_marked_length = 0.3;
        c.fade_out_slope = 1;
        k.change(c);
        t.clips.push_back(c);
        const std::string text = items_of(f.s, t, f.o);
        EXPECT_EQ(text.find("<VOLENV") != std::string::npos, k.drawn) << text;
        EXPECT_EQ(text.find("      FADEOUT 5 0.3000000000 0 5 0 0.75 0\n") != std::string::npos, !k.drawn) << text;
        EXPECT_EQ(f.s.project.fades_drawn, k.drawn ? 1u : 0u);
        EXPECT_EQ(f.s.fades.fades_approximated, k.drawn ? 0u : 1u);
    }
}

TEST(ClipColors, OwnInheritedAndSchemeColours) {
    Fresh f;
    Conversion& s = f.s;
    OutTrack t;
    t.name = "Vox";
    ClipItem own;
    own.file_name = "a.wav";
    ClipItem odd = own;
    odd.file_name = "b.wav";
    odd.color_index = 2;  // an odd place below 24: no colour
    own.color_index = 30;
    ClipItem other = own;
    other.color_index = 27;
    ClipItem bare = own;
    bare.color_index = -2;
    t.clips = {own, other, odd, bare};
    t.lanes.push_back({"Vox.02", {bare}});
    const std::string text = items_of(s, t, f.o);
    // Lane 0's bare clip gets nothing; the lane clip takes the smaller of the two tied indexes.
    EXPECT_EQ(count_of(text, "      COLOR "), 3);
    int kind = 0;
    EXPECT_NE(text.find("      COLOR " + std::to_string(scheme_color(27, &kind)) + " R\n      YPOS 0.500000"), std::string::npos);
    EXPECT_EQ(s.project.clip_colors_inherited, 1u);
    EXPECT_EQ(s.project.clip_colors_unmapped, 1u);
    EXPECT_TRUE(s.project.unmapped_clip_color_indexes.count(2));

    Fresh g;
    g.o.no_clip_colors = true;
    EXPECT_EQ(items_of(g.s, t, g.o).find("COLOR"), std::string::npos);
    EXPECT_EQ(g.s.project.clip_colors_suppressed, 3u);
    EXPECT_EQ(g.s.project.clip_colors_written, 3u);

    // A lane clip of another file of the same name takes no colour from that file's clips.
    Fresh two;
    testsessions::TempDir dir;
    for (const char* folder : {"Song", "Samples"}) {
        std::filesystem::create_directory(dir.file(folder));
        dir.write(std::string(folder) + "/a.wav", "x");
        std::vector<std::string> path{"Drive"};
        for (const auto& part : dir.path().relative_path()) path.push_back(part.string());
        path.insert(path.end(), {folder, "a.wav"});
        two.s.file_paths.push_back(path);
    }
    two.s.shared_file_names = {"a.wav"};
    OutTrack u;
    u.name = "Vox";
    ClipItem here = own, there = bare;
    here.file_index = 0;
    there.file_index = 1;
    u.clips = {here};
    u.lanes.push_back({"Vox.02", {there}});
    EXPECT_EQ(count_of(items_of(two.s, u, two.o), "      COLOR "), 1);
    EXPECT_EQ(two.s.project.clip_colors_inherited, 0u);

    // Marker colour coding from a session saved before 2020.11: nothing, nothing counted.
    Fresh h;
    h.s.clip_color_scheme = 6;
    h.s.project.saved_by_2020_11_or_later = false;
    OutTrack plain;
    plain.name = "P";
    plain.clips = {bare};
    EXPECT_EQ(items_of(h.s, plain, h.o).find("COLOR"), std::string::npos);
    EXPECT_EQ(h.s.project.clip_colors_none, 0u);
    h.s.project.saved_by_2020_11_or_later = true;
    EXPECT_NE(items_of(h.s, plain, h.o).find("COLOR"), std::string::npos);
}

TEST(MidiItems, EventsStripSettingsAndProperties) {
    Fresh f;
    Conversion& s = f.s;
    OutTrack t;
    t.name = "Keys";
    t.key = "Keys";
    t.midi = 1;
    MidiItem empty;
    empty.position = 1;
    empty.length = 2;
    empty.name = "k";
    t.midi_items.push_back(empty);
    MidiItem skipped = empty;
    skipped.length = 0;
    t.midi_items.push_back(skipped);
    s.midi_strip_settings["Keys"] = MidiPatch{100, 64, 5};
    RppOut out;
    write_midi_items(s, f.o, out, t);
    EXPECT_EQ(out.text(), "    <ITEM\n      POSITION 1.0000000000\n      SNAPOFFS 0\n      LENGTH 2.0000000000\n      LOOP 0\n"
                          "      ALLTAKES 0\n      FADEIN 1 0 0 1 0 0 0\n      FADEOUT 1 0 0 1 0 0 0\n      MUTE 0 0\n"
                          "      NAME \"k\"\n      <SOURCE MIDI\n        HASDATA 1 960 QN\n        E 0 c0 05 00\n"
                          "        E 0 b0 07 64\n        E 0 b0 0a 40\n        E 1 b0 7b 00\n      >\n    >\n");
    EXPECT_EQ(s.project.midi_tracks_volume_pan_as_cc.at("Keys"), 100);

    MidiItem notes = empty;
    auto event = [](std::uint64_t tick, std::uint8_t status, std::uint8_t a, std::uint8_t b) {
        MidiEvent e;
        e.tick = tick;
        e.status = status;
        e.data1 = a;
        e.data2 = b;
        return e;
    };
    notes.events = {event(100, 0x90, 120, 1), event(100, 0x90, 60, 127), event(200, 0xb0, 7, 90), event(300, 0xb0, 10, 30),
                    event(400, 0x80, 60, 0)};
    t.midi_items = {notes};
    RealtimeProperties rp;
    rp.transpose_on = true;
    rp.transpose_octaves = 1;
    rp.velocity_on = true;
    rp.velocity_scale = 50;
    rp.delay_on = true;
    rp.delay = -480;
    s.midi_realtime_properties["Keys"] = rp;
    s.project = ProjectState{};
    RppOut ev;
    write_midi_items(s, f.o, ev, t);
    EXPECT_NE(ev.text().find("        HASDATA 1 960 QN\n        E 0 c0 05 00\n"
                             "        Em 0 90 7f 01\n        E 0 90 48 40\n        E 0 b0 07 5a\n        E 0 b0 0a 1e\n"
                             "        E 0 80 48 00\n        E 1 b0 7b 00\n"),
              std::string::npos)
        << ev.text();
    EXPECT_EQ(s.project.midi_transpose_clamped, 1u);
    EXPECT_EQ(s.project.midi_muted_events, 1u);
    EXPECT_EQ(s.project.midi_notes_written, 1u);
    EXPECT_FALSE(s.project.midi_tracks_volume_pan_as_cc.count("Keys"));

    // The strip's CC 7 and CC 10 stand where the clip's own would: after the notes that end and
    // the controllers below them at time 0, before those above them and the notes that begin, and
    // before every later event.
    s.midi_realtime_properties.clear();
    // A clip that starts into its events (a source offset) takes them and the patch's program change
    // at its start, where they play.
    struct Case {
        std::vector<MidiEvent> events;
        std::string lines;
        std::uint64_t start_tick = 0;
    };
    const Case cases[] = {
        {{event(0, 0x90, 60, 100), event(480, 0x80, 60, 0), event(960, 0x90, 64, 100), event(1920, 0x80, 64, 0)},
         "E 0 90 3c 64|E 480 80 3c 00|E 480 c0 05 00|E 0 b0 07 64|E 0 b0 0a 40|E 0 90 40 64|E 960 80 40 00|",
         960},
        {{event(0, 0x90, 60, 100), event(480, 0x80, 60, 0)},
         "E 0 90 3c 64|E 480 80 3c 00|E 480 c0 05 00|E 0 b0 07 64|E 0 b0 0a 40|", 960},
        {{event(0, 0xb0, 1, 127), event(0, 0xb0, 11, 48), event(0, 0xb0, 74, 32), event(0, 0x90, 60, 100), event(960, 0x80, 60, 0)},
         "E 0 c0 05 00|E 0 b0 01 7f|E 0 b0 07 64|E 0 b0 0a 40|E 0 b0 0b 30|E 0 b0 4a 20|E 0 90 3c 64|E 960 80 3c 00|"},
        {{event(0, 0xe0, 0, 64), event(0, 0xb0, 8, 1), event(0, 0xd0, 9, 0), event(0, 0x90, 60, 100), event(480, 0x80, 60, 0)},
         "E 0 c0 05 00|E 0 e0 00 40|E 0 b0 07 64|E 0 b0 08 01|E 0 b0 0a 40|E 0 d0 09 00|E 0 90 3c 64|E 480 80 3c 00|"},
        {{event(0, 0x90, 60, 100), event(480, 0x80, 60, 0)},
         "E 0 c0 05 00|E 0 b0 07 64|E 0 b0 0a 40|E 0 90 3c 64|E 480 80 3c 00|"},
        {{event(480, 0x90, 60, 100), event(960, 0x80, 60, 0)},
         "E 0 c0 05 00|E 0 b0 07 64|E 0 b0 0a 40|E 480 90 3c 64|E 480 80 3c 00|"},
    };
    for (const Case& c : cases) {
        notes.events = c.events;
        notes.start_tick = c.start_tick;
        t.midi_items = {notes};
        RppOut placed;
        write_midi_items(s, f.o, placed, t);
        std::string got;
        const std::string text = placed.text();
        for (std::size_t at = text.find("QN\n") + 3; text.compare(at, 18, "        E 1 b0 7b ") != 0;) {
            const std::size_t end = text.find('\n', at);
            got += text.substr(at + 8, end - at - 8) + "|";
            at = end + 1;
        }
        EXPECT_EQ(got, c.lines);
    }

    // The source ends where the clip does, or a tick after its last event where that lies later:
    // never inside the clip, where REAPER would play its end.
    const struct {
        std::vector<MidiEvent> events;
        std::uint64_t start_tick, end_tick;
        const char* closing;
    } ends[] = {
        {{event(480, 0x90, 60, 100), event(960, 0x80, 60, 0)}, 0, 1920, "        E 960 b0 7b 00\n      >\n    >\n"},
        {{event(480, 0x90, 60, 100), event(960, 0x80, 60, 0)}, 0, 961, "        E 1 b0 7b 00\n      >\n    >\n"},
        {{event(480, 0x90, 60, 100), event(960, 0x80, 60, 0)}, 0, 960, "        E 1 b0 7b 00\n      >\n    >\n"},
        {{event(480, 0x90, 60, 100), event(960, 0x80, 60, 0)}, 0, 0, "        E 1 b0 7b 00\n      >\n    >\n"},
        {{}, 960, 2880, "        E 0 b0 0a 40\n        E 1920 b0 7b 00\n      >\n    >\n"},
    };
    for (const auto& e : ends) {
        notes.events = e.events;
        notes.start_tick = e.start_tick;
        notes.end_tick = e.end_tick;
        t.midi_items = {notes};
        RppOut placed;
        write_midi_items(s, f.o, placed, t);
        EXPECT_TRUE(placed.text().ends_with(e.closing)) << e.end_tick << "\n" << placed.text();
    }
}

TEST(MediaLocation, NamesFromTheSessionStayInTheirFolders) {
    Fresh f;
    testsessions::TempDir dir;
    std::filesystem::create_directories(dir.file("S/Audio Files"));
    std::filesystem::create_directories(dir.file("S/Bounced Files"));
    dir.write("S/Bounced Files/mix.wav", "x");
    dir.write("outside.wav", "x");
    dir.write("y.wav", "x");
    Conversion& s = f.s;
    s.audio_folder = dir.file("S/Audio Files");
    s.session_folder = dir.file("S");
    EXPECT_EQ(locate_media_file(s, "mix.wav"), dir.file("S/Bounced Files/mix.wav"));
    // A name or a path-tree folder that would lead out is written as named and not searched.
    EXPECT_EQ(locate_media_file(s, "../../outside.wav"), dir.file("S/Audio Files/../../outside.wav"));
    s.media_folders["y.wav"] = "..";
    EXPECT_EQ(locate_media_file(s, "y.wav"), dir.file("S/Audio Files/y.wav"));
    EXPECT_EQ(s.fallback_folder_files, 1);
    EXPECT_FALSE(plain_name("a/b.wav"));
    EXPECT_FALSE(plain_name("a\\b.wav"));
    EXPECT_FALSE(plain_name(".."));
    EXPECT_TRUE(plain_name("..a.wav"));
}
