// The settings map and its file, key classes and lanes, the DAW catalogue, path display,
// names and the wording of settings.
#include <QTest>

#include "app/state/duzeza_config.hpp"
#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_paths.hpp"
#include "app/state/duzeza_settings.hpp"
#include "app/testing/testing.hpp"

using namespace duzeza;

namespace {
// A byte-for-byte copy of the text serialize() puts first. Rewording the header in the application
// means changing it here too, since the comparisons below are exact.
const std::string HEADER =
    "# quorvel configuration. Written by the app; safe to edit by hand.\n"
    "# Destructive options are never stored here -- see OPTIONS.md 6.\n";
}

// Qt Test runs the private slots in the order they are declared, which matters for state that
// outlives a slot, such as the pair availability that catalogue switches.
class DuzezaTest : public QObject {
    Q_OBJECT
private slots:
    void parseAndSerializeAreByteExact() {
        // CR LF line ends, comments, blanks, spaces around keys and values, a repeated key,
        // a second "=" in a value, an empty value, an empty key and a never-stored key.
        const std::string text =
            "# comment\r\n"
            "; another\r\n"
            "\r\n"
            "  fx.bypassed=2  \r\n"
            "content.no_click = yes\r\n"
            "dest.path = /a=b\r\n"
            "output.suffix =\r\n"
            " = orphan\r\n"
            "MEDIA.MOVE = true\r\n"
            "content.no_click = off\r\n"
            "Zeta = 1\r\n"
            "no equals sign\r\n";
        // Parsing splits a line at its first "=", so "/a=b" survives whole, and the later of two
        // equal keys wins, so "off" replaces "yes".
        Config c = Config::parse(text);
        // Keys come out in byte order, which puts the capital Z of "Zeta" ahead of the lower-case
        // keys. The orphan value, the line without "=" and MEDIA.MOVE are absent, values keep
        // their wording ("off", not "0"), and the line ends are plain LF.
        const std::string expected = HEADER +
                                     "Zeta = 1\n"
                                     "content.no_click = off\n"
                                     "dest.path = /a=b\n"
                                     "fx.bypassed = 2\n"
                                     "output.suffix = \n";
        QCOMPARE(c.serialize(), expected);
        // An empty value still counts as set, so the fallback is not used.
        QCOMPARE(c.get("output.suffix", "fallback"), std::string());
        // The default passed is true, so false can come only from the stored "off".
        QVERIFY(!c.get_bool("content.no_click", true));
        // Written and read back, the same map gives the same text.
        QCOMPARE(Config::parse(c.serialize()).serialize(), expected);
        QCOMPARE(Config().serialize(), HEADER);
        // A never-stored key lives in memory only.
        c.set("media.move", "true");
        QVERIFY(c.has("media.move"));
        QCOMPARE(c.serialize(), expected);
    }

    void lineBreaksAreRefused() {
        Config c;
        c.set("dest.path", "/old");
        // The file holds one setting per line, so a line break inside a value would be read back
        // as a second setting, here converter.path. Keys and lone carriage returns are refused for
        // the same reason.
        QVERIFY(!c.set("dest.path", "/tmp/a\nconverter.path = /tmp/evil"));
        QVERIFY(!c.set("dest.path", "/tmp/a\rb"));
        QVERIFY(!c.set("bad\nkey", "x"));
        // A refused set() leaves the earlier value in place.
        QCOMPARE(c.get("dest.path", ""), std::string("/old"));
        QVERIFY(!Config::parse(c.serialize()).has("converter.path"));
    }

    void switchWords() {
        // The number is the expected reading, with -1 for a word that is not recognised. " YES "
        // covers both surrounding spaces and letter case.
        const std::pair<const char*, int> cases[] = {
            {"true", 1}, {" YES ", 1}, {"On", 1}, {"1", 1}, {"off", 0}, {"FALSE", 0}, {"no", 0},
            {"0", 0},    {"", -1},     {"2", -1}, {"maybe", -1},
        };
        for (const auto& [value, want] : cases) {
            Config c;
            c.set("k", value);
            // Each value is read with both defaults: a recognised word must override either one,
            // and an unrecognised word must give back whichever was passed.
            QCOMPARE(c.get_bool("k", true), want == -1 ? true : want == 1);
            QCOMPARE(c.get_bool("k", false), want == -1 ? false : want == 1);
        }
        QVERIFY(Config().get_bool("absent", true));
    }

    void flaggedKeys() {
        Config c;
        c.set("fades.plain", "1");
        c.set("content.no_click", "true");
        c.set("content.skip_hidden", "false");
        c.set("comments.mode", "2");
        c.set("tempo.override", "0.5");
        // The list comes back sorted, although fades.plain was set first. A switch stored as
        // "false" is left out, and so is comments.mode even with the value "2".
        QCOMPARE(c.active_flagged(), (std::vector<std::string>{"content.no_click", "fades.plain", "tempo.override"}));
        // These three values all mean no override, so the two switches are what remains.
        for (const char* v : {"0", "0.0", ""}) {
            c.set("tempo.override", v);
            QCOMPARE(c.active_flagged().size(), std::size_t(2));
        }
    }

    // Letter case does not matter, but the whole key does: content.no_video_audio without its
    // ".reaper" ending falls to class 0.
    void stickiness() {
        QCOMPARE(stickiness_of("MEDIA.MOVE"), 2);
        QCOMPARE(stickiness_of("output.overwrite"), 2);
        QCOMPARE(stickiness_of("Content.No_Click"), 1);
        QCOMPARE(stickiness_of("content.no_video_audio.reaper"), 1);
        QCOMPARE(stickiness_of("content.no_video_audio"), 0);
        QCOMPARE(stickiness_of("fx.bypassed"), 0);
    }

    void lanes() {
        auto keys = [](int lane, const char* from, const char* to) { return lane_keys(lane, from, to); };
        // Lane 0 gives its five keys even for a destination that names no DAW.
        QCOMPARE(keys(0, "cubase", "x").size(), std::size_t(5));
        // Lane 1 is asked with an empty destination and lane 3 with an empty source, so each must
        // find its keys from the other side alone. Lane 2 needs a known pair.
        QCOMPARE(keys(1, "protools", "").front(), std::string("content.no_click"));
        QCOMPARE(keys(1, "protools", "").back(), std::string("clips.pt_theme"));
        QCOMPARE(keys(1, "protools", "").size(), std::size_t(9));
        QCOMPARE(keys(1, "reaper", "").size(), std::size_t(5));
        QVERIFY(keys(1, "cubase", "").empty());
        QCOMPARE(keys(2, "protools", "reaper").size(), std::size_t(8));
        QCOMPARE(keys(2, "reaper", "protools").size(), std::size_t(6));
        QVERIFY(keys(2, "protools", "cubase").empty());
        QCOMPARE(keys(3, "", "reaper"), (std::vector<std::string>{"fx.prefer_clap", "fx.no_placeholders"}));
        QCOMPARE(keys(3, "", "protools"), (std::vector<std::string>{"fx.no_placeholders.protools"}));
        QVERIFY(keys(4, "protools", "reaper").empty());
        // A key without a lane gives an empty result. tempo.override is one of these, although
        // active_flagged reports it.
        QVERIFY(!setting_lane("fx.skip_bypassed"));
        QVERIFY(!setting_lane("tempo.override"));
    }

    void dataFolder() {
        // The second argument picks the Windows layout and the third the macOS one; with neither
        // set the folder goes under .config. An empty home becomes ".", which keeps the path
        // relative.
        QCOMPARE(app_data_dir("", false, true, "quorvel"), std::string("./Library/Application Support/quorvel"));
        QCOMPARE(app_data_dir("/home/u", false, false, "quorvel"), std::string("/home/u/.config/quorvel"));
        QCOMPARE(app_data_dir("C:/Users/u", true, false, "quorvel"), std::string("C:/Users/u/quorvel"));
    }

    void catalogue() {
        // A dot counts only in the last path piece, after either kind of separator. A name that is
        // nothing but ".zud" still has that extension, while a closing dot gives none.
        const std::pair<const char*, const char*> exts[] = {
            {"/a/Song.RPP", ".rpp"}, {"/a/Song.rpp-bak", ".rpp-bak"}, {".zud", ".zud"},
            {"/a/noext", ""},        {"/a/ends.", ""},               {"/a.b/file", ""},
            {"C:\\x.y\\file", ""},
        };
        for (const auto& [path, want] : exts) QCOMPARE(ext_lower(path), std::string(want));

        // Knowing a file's DAW is not the same as accepting the file as a source: x.song is
        // recognised as studioone, yet daw_for_path refuses it with either flag.
        QCOMPARE(std::string(daw_of_file("x.song")->id), std::string("studioone"));
        QVERIFY(!daw_for_path("x.song", true));
        QVERIFY(!daw_for_path("x.song", false));
        QCOMPARE(std::string(daw_at(7).id), std::string("protools"));
        QVERIFY(!daw_by_id("Reaper"));
        // A pair that cannot be switched on is refused, and can_convert still says no afterwards.
        QVERIFY(!set_pair_available("reaper", "cubase", true));
        QVERIFY(!can_convert("reaper", "cubase", true));
        QCOMPARE(daw_out_ext("protools"), std::string(".zud"));
        QCOMPARE(daw_out_ext("reaper"), std::string(".rpp"));
        QCOMPARE(daw_out_ext("nope"), std::string());
        // With true the list holds every destination known for the source, with false just those
        // available now.
        QCOMPARE(destinations_for("protools", true),
                 (std::vector<std::string>{"reaper", "studioone", "cubase", "dawproject"}));
        QCOMPARE(destinations_for("protools", false), (std::vector<std::string>{"reaper"}));

        // Availability is shared state, so each switch changes the answers that follow. With its
        // one available destination off, reaper stops being a source unless the flag asks for
        // unavailable ones too.
        set_pair_available("reaper", "protools", false);
        QVERIFY(!daw_for_path("x.rpp", false));
        QCOMPARE(std::string(daw_for_path("x.rpp", true)->id), std::string("reaper"));
        QCOMPARE(sources(false), (std::vector<std::string>{"protools"}));
        set_pair_available("reaper", "protools", true);
        QCOMPARE(sources(false), (std::vector<std::string>{"protools", "reaper"}));
        QCOMPARE(destinations_for("reaper", false), (std::vector<std::string>{"protools"}));
        // Leaves the pair switched off for whatever runs after this slot.
        set_pair_available("reaper", "protools", false);
    }

    void palette() {
        QCOMPARE(palette_index("#EF1D26"), 0);
        QCOMPARE(palette_index("#a5a5b2"), 41);
        // The first of these is well formed but not in the palette; the others lack the "#", are
        // one digit short or carry a trailing space.
        for (const char* bad : {"#9494a0", "ef1d26", "#ef1d2", "#ef1d26 "}) QCOMPARE(palette_index(bad), -1);
        // The last index is 41, so 42 wraps round to the first colour.
        QCOMPARE(palette_at(42), std::string("#ef1d26"));
        QCOMPARE(neutral_color(), std::string("#7c7c86"));
        // "#123456" is passed over for the DAW's own colour, while "#2FD35C" is accepted and comes
        // back in lower case.
        QCOMPARE(daw_color(*daw_by_id("reaper"), "#123456"), std::string("#10b3c2"));
        QCOMPARE(daw_color(*daw_by_id("reaper"), "#2FD35C"), std::string("#2fd35c"));
    }

    void elidedPaths() {
        const std::string big = "/Users/user/Music/Projects/Big Song/Audio/kick.wav";
        // A limit as small as 7 returns the path uncut.
        QCOMPARE(elide_path_middle(big, 7), big);
        QCOMPARE(elide_path_middle(big, big.size()), big);
        // Whole folders are kept while they fit: 11 characters of "/Users/user", 4 of "/...", 6 of
        // "/Audio" and 9 of "/kick.wav" make exactly 30.
        QCOMPARE(elide_path_middle(big, 30), std::string("/Users/user/.../Audio/kick.wav"));
        // With no folder to drop, the text itself is cut: 10 less 3 dots leaves 7, and the odd
        // character goes to the front, 4 and 3.
        QCOMPARE(elide_path_middle("abcdefghijklmnop", 10), std::string("abcd...nop"));
        const std::string two = "/kick-drum-take-0001-final.wav";
        QCOMPARE(elide_path_middle(two, 20), std::string("/kick-dru...inal.wav"));
        QCOMPARE(elide_path_middle("C:\\Projects\\Song\\Audio\\kick.wav", 24), std::string("C:\\Projects\\...\\kick.wav"));
        // Even /.../ and the file name do not fit: the file name is cut in its middle.
        std::string cut = elide_path_middle("/a/b/c/averyveryverylongfilename.wav", 20);
        // "/.../" takes 5 of the 20, which leaves 15 for the name: 6 characters, 3 dots and 6
        // characters.
        QCOMPARE(cut, std::string("/.../averyv...me.wav"));
        QCOMPARE(cut.size(), std::size_t(20));
    }

    void windowsLongPaths() {
        // These two lines fix the limit: 239 characters still pass and 240 are too long.
        QVERIFY(!path_too_long_for_windows(std::string(239, 'p')));
        QVERIFY(path_too_long_for_windows(std::string(240, 'p')));
        std::string tail(300, 'x');
        // Windows takes a path with this prefix literally, so slashes must be turned into
        // backslashes first. For the same reason the relative path and the one with ".." below
        // come back unchanged.
        QCOMPARE(win_long_path("C:/a/" + tail), "\\\\?\\C:\\a\\" + tail);
        QCOMPARE(win_long_path("//server/share/" + tail), "\\\\?\\UNC\\server\\share\\" + tail);
        QCOMPARE(win_long_path("rel/" + tail), "rel/" + tail);
        QCOMPARE(win_long_path("C:\\a\\..\\" + tail), "C:\\a\\..\\" + tail);
        // At 203 characters this path is under the limit and keeps its form.
        QCOMPARE(win_long_path("C:/" + std::string(200, 'y')), "C:/" + std::string(200, 'y'));
    }

    void reaperSettings() {
        // The empty first entry is passed over, and the value is found under another section and
        // in another letter case. A commented-out line gives nothing.
        QCOMPARE(reaper_default_project_dir("[reaper]\ndefsavepath=\n[other]\r\nDefSavePath = /Volumes/Work/Projects\r\n"),
                 std::string("/Volumes/Work/Projects"));
        QCOMPARE(reaper_default_project_dir(";defsavepath=x\n"), std::string());
        auto c = reaper_ini_candidates("/A", "/H");
        QCOMPARE(c.size(), std::size_t(5));
        QCOMPARE(c[0], std::string("/A/REAPER/reaper.ini"));
        QCOMPARE(c[4], std::string("/H/REAPER/reaper.ini"));
        QVERIFY(reaper_ini_candidates("", "").empty());
    }

    void names() {
        const std::pair<const char*, const char*> cases[] = {
            {"", "untitled"},         {". . ", "untitled"}, {" .a b. ", ".a b"},   {"a/b:c", "a-b-c"},
            {"tab\there", "tab-here"}, {"caf\xc3\xa9", "caf\xc3\xa9"}, {"AUX", "AUX_"}, {"aux1", "aux1"},
            {"con.txt", "con.txt"},   {"com12", "com12"},   {"lpt9", "lpt9_"},
        };
        for (const auto& [in, want] : cases) {
            QCOMPARE(sanitize_filename(in), std::string(want));
            // The check must agree with the cleaning: true exactly when sanitize_filename would
            // change the name.
            QCOMPARE(needs_sanitizing(in), std::string(in) != want);
        }
        // Digit runs compare as numbers, so 2 comes before 10 although "1" sorts before "2" as
        // text.
        QVERIFY(natural_less("Mix 2", "Mix 10"));
        QVERIFY(!natural_less("Mix 10", "Mix 2"));
        QVERIFY(natural_less("a", "B"));
        // Equal numbers are settled by length, with the shorter spelling first.
        QVERIFY(natural_less("x7", "x07"));
        QVERIFY(natural_less("ab", "abc"));
        // Equal names must give false both ways round, as std::sort requires of a comparison.
        QVERIFY(!natural_less("abc", "abc"));
        QCOMPARE(path_stem("/s/a.b.zud"), std::string("a.b"));
        QCOMPARE(path_stem("/s/.hidden"), std::string(".hidden"));
        QCOMPARE(path_dir("/song.zud"), std::string());
        // A session opened from its backup folder finds its audio beside that folder, one level
        // further up.
        QCOMPARE(audio_dir_of("/p/Song/Session File Backups/Song.bak.001.zud"), std::string("/p/Song/Audio Files"));
    }

    void settingWords() {
        // record.keep has a definition but no title, so the key itself comes back.
        QCOMPARE(settingTitle("record.keep"), std::string("record.keep"));
        // The scheme rows cover 9 and -1, both outside 0 to 7, and " 5", whose leading space
        // strtol skips. "TRUE" reads "off" because the value words are compared exactly.
        const std::tuple<const char*, const char*, const char*> cases[] = {
            {"output.suffix", "", "none"},
            {"output.suffix", "<none>", "none"},
            {"output.suffix", "_mix", "_mix"},
            {"fx.bypassed", "0", "Kept, bypassed"},
            {"fx.bypassed", "2", "Left out"},
            {"fx.bypassed.reaper", "1", "Inactive"},
            {"comments.mode", "1", "Item"},
            {"color.clip_scheme.reaper.protools", "9", "REAPER default"},
            {"color.clip_scheme.reaper.protools", "-1", "REAPER default"},
            {"color.clip_scheme.reaper.protools", "7", "Clip List Color"},
            {"color.track_scheme.reaper.protools", " 5", "Track Type"},
            {"content.no_click", "TRUE", "off"},
            {"content.no_click", "true", "on"},
            {"fx.no_stand_ins.reaper.protools", "0", "on"},
            {"fx.no_stand_ins.reaper.protools", "1", "off"},
            // Titled "Replace Avid plug-ins with REAPER's": with stand-ins off it reads "off".
            {"fx.no_stand_ins", "1", "off"},
            {"fx.no_stand_ins", "0", "on"},
        };
        for (const auto& [key, value, want] : cases) QCOMPARE(settingValueText(key, value), std::string(want));
    }

    void canonicalValues() {
        QCOMPARE(normalizeSettingValue("content.no_click", "On"), std::string("1"));
        QCOMPARE(normalizeSettingValue("content.no_click", "FALSE"), std::string("0"));
        QCOMPARE(normalizeSettingValue("content.no_click", "Maybe"), std::string("Maybe"));
        // A mode is not a switch, so "true" is left as it is, just like the value of an unknown
        // key.
        QCOMPARE(normalizeSettingValue("fx.bypassed", "true"), std::string("true"));
        QCOMPARE(normalizeSettingValue("unknown", "yes"), std::string("yes"));
        // Both counts are fixed here, so adding or removing a setting means updating these numbers
        // along with the tables.
        QCOMPARE(PRESET_KEYS.size(), std::size_t(30));
        QCOMPARE(SETTING_DEFS.size(), std::size_t(35));
        QVERIFY(!findSettingDef("clips.pt_theme"));
    }
};

QUORVEL_TEST(DuzezaTest);
#include "duzeza_test.moc"
