// The converters' command lines and plans, the lines they print, the unreadable-session
// reason, report names, and the counts and notes read from reports.
#include <QTemporaryDir>
#include <QTest>

#include "app/state/duzeza_files.hpp"
#include "app/runner/runner_commands.hpp"
#include "app/runner/runner_notes.hpp"
#include "app/runner/runner_output.hpp"
#include "app/testing/testing.hpp"
#include "common/check_report.hpp"

using namespace duzeza;

namespace {

// The help lists ten flags, each on its own line after exactly two spaces, the form
// `help_lists_flag` accepts. `--no-aax-slots` is not among them, yet it survives the check against
// this text, because only gated flags are looked up in the help.
const std::string ALL_HELP =
    "usage: harlune SESSION\n"
    "  --keep-inaudible-midi\n  --truncate-midi-to-clip\n  --no-track-colors\n  --no-clip-colors\n"
    "  --no-stand-ins\n  --skip-missing-fx\n  --skip-hidden-tracks\n  --skip-inactive-tracks\n"
    "  --plain-fades\n  --plain-master\n";

// Takes the list by value, so the caller's own list keeps its contents. `gatedFlagsAreDropped`
// relies on this when it counts `gated` after building a longer list from it.
Args with(Args a, std::initializer_list<std::string> more) {
    a.insert(a.end(), more);
    return a;
}

}  // namespace

// Tables of input and expected output for the pure text functions around the two converters:
// settings turned into command lines, whole plans, and the printed lines and reports read back. Qt
// Test runs each private slot as a test of its own, and the slots share no members; each builds
// its own `Config`, so their order does not matter. A failed QCOMPARE or QVERIFY leaves the slot
// at once, so later rows of that table are not tried.
class RunnerLinesTest : public QObject {
    Q_OBJECT
private slots:
    // A flag counts as listed when a line starts with exactly two spaces and the flag's whole word
    // follows, ended by a space, a tab, a line end or the end of the text. One or four spaces do
    // not match, nor does a longer flag that merely starts the same, such as `--plain-fades-x`.
    void helpListsFlagOnlyAtTwoSpaces() {
        struct Case {
            std::string help;
            std::string flag;
            bool listed;
        } cases[] = {
            {"    --plain-fades  plain fades\n", "--plain-fades", false},
            {"  --truncate-midi-to-clip", "--truncate-midi-to-clip", true},
            {"x\n  --tempo-ramps WORD\n", "--tempo-ramps", true},
            {"  --tempo-ramps\r\n", "--tempo-ramps", true},
            {"  --tempo-ramps\tramps\n", "--tempo-ramps", true},
            {"  --plain-fades-x\n", "--plain-fades", false},
            {" --plain-fades\n", "--plain-fades", false},
            {"", "--plain-fades", false},
        };
        for (const Case& c : cases) QCOMPARE(help_lists_flag(c.help, c.flag), c.listed);
    }

    // Compares whole lists, so a moved word fails as surely as a missing one. Starts from an empty
    // configuration, then turns on everything together, then adds an override for a single row.
    void harluneArgumentsFromSettings() {
        Config cfg;
        // What an empty configuration gives. The empty audio folder in the call adds no
        // `--audio-dir`, and an unset comments mode still writes its word, `project`.
        const Args base{"/s/Song.zud", "-o", "/o/Song.rpp", "--no-pause", "--report", "--predict", "--comments",
                        "project"};
        QCOMPARE(converter_args(cfg, "/s/Song.zud", "/o/Song.rpp", ""), base);

        // The mode is not read as a loose number: "01" gives `project` and not the `item` of "1".
        // An unknown or empty value also falls back to `project`.
        struct Mode {
            std::string value;
            std::string word;
        } modes[] = {{"1", "item"}, {"2", "none"}, {"3", "project"}, {"01", "project"}, {"", "project"}};
        for (const Mode& m : modes) {
            Config c;
            c.set("comments.mode", m.value);
            // The mode word is last here only because neither `fx.bypassed` nor `clips.pt_theme`
            // is set; their words would come after it.
            QCOMPARE(converter_args(c, "s", "o", "").back(), m.word);
        }

        Config all;
        // Sixteen switches that give seventeen words, since `fx.no_placeholders` adds both
        // `--no-aax-slots` and `--skip-missing-fx`.
        for (const char* k : {"content.no_click", "content.drop_alt_takes", "content.skip_hidden",
                              "content.skip_inactive", "content.no_stretch", "tracks.keep_frozen", "fades.plain",
                              "master.plain", "fx.no_placeholders", "fx.prefer_clap", "timeline.tempo_ramps",
                              "midi.keep_inaudible", "midi.truncate_to_clip", "color.no_track", "color.no_clip",
                              "fx.no_stand_ins"})
            all.set_bool(k, true);
        all.set("fx.bypassed", "2");
        all.set("clips.pt_theme", "1");
        // The fixed order with everything on: audio folder, content and effect switches,
        // `--predict`, MIDI and colour switches, the comments mode, then the words of the two
        // numbered settings.
        const Args full{"s", "-o", "o", "--no-pause", "--report", "--audio-dir", "/media", "--no-click",
                        "--drop-alt-takes", "--skip-hidden-tracks", "--skip-inactive-tracks", "--no-stretch",
                        "--keep-frozen", "--plain-fades", "--plain-master", "--no-aax-slots", "--skip-missing-fx",
                        "--prefer-clap", "--tempo-ramps", "--predict", "--keep-inaudible-midi",
                        "--truncate-midi-to-clip", "--no-track-colors", "--no-clip-colors", "--no-stand-ins",
                        "--comments", "project", "--skip-bypassed-fx", "--pt-theme", "classic"};
        QCOMPARE(converter_args(all, "s", "o", "/media"), full);

        // A row override reaches the list; the configuration keeps its own value.
        Args over = converter_args(cfg, "s", "o", "", {{"content.no_click", "true"}});
        // Five fixed words come first (`s`, `-o`, `o`, `--no-pause`, `--report`), so with no audio
        // folder the first switch sits at index 5.
        QCOMPARE(over[5], std::string("--no-click"));
        QVERIFY(!cfg.has("content.no_click"));
    }

    // Each setting alone, the words it adds to harlune's command line and where: the switches at
    // their place among the fixed words, and every value of each numbered setting, one past the last
    // and what is no number.
    void harluneEachSettingItsWords() {
        const Args head{"s", "-o", "o", "--no-pause", "--report"};
        const Args predict{"--predict"};
        const Args tail{"--comments", "project"};
        // A row says in which of three gaps its words belong: before `--predict`, between it and
        // `--comments`, or after the mode word. A word in the wrong gap fails even if it is the
        // right word.
        struct Row {
            std::string key, value;
            Args before_predict, after_predict, after_comments;
            // Rows that leave this out expect the default mode, so just the `comments.mode` rows
            // need to name it.
            std::string comments = "project";
        } rows[] = {
            {"content.no_click", "true", {"--no-click"}, {}, {}},
            {"content.drop_alt_takes", "true", {"--drop-alt-takes"}, {}, {}},
            {"content.skip_hidden", "true", {"--skip-hidden-tracks"}, {}, {}},
            {"content.skip_inactive", "true", {"--skip-inactive-tracks"}, {}, {}},
            {"content.no_stretch", "true", {"--no-stretch"}, {}, {}},
            {"tracks.keep_frozen", "true", {"--keep-frozen"}, {}, {}},
            {"fades.plain", "true", {"--plain-fades"}, {}, {}},
            {"master.plain", "true", {"--plain-master"}, {}, {}},
            {"fx.no_placeholders", "true", {"--no-aax-slots", "--skip-missing-fx"}, {}, {}},
            {"fx.prefer_clap", "true", {"--prefer-clap"}, {}, {}},
            {"timeline.tempo_ramps", "true", {"--tempo-ramps"}, {}, {}},
            {"midi.keep_inaudible", "true", {}, {"--keep-inaudible-midi"}, {}},
            {"midi.truncate_to_clip", "true", {}, {"--truncate-midi-to-clip"}, {}},
            {"color.no_track", "true", {}, {"--no-track-colors"}, {}},
            {"color.no_clip", "true", {}, {"--no-clip-colors"}, {}},
            {"fx.no_stand_ins", "true", {}, {"--no-stand-ins"}, {}},
            {"content.no_click", "false", {}, {}, {}},
            {"fades.plain", "false", {}, {}, {}},
            {"comments.mode", "0", {}, {}, {}, "project"},
            {"comments.mode", "1", {}, {}, {}, "item"},
            {"comments.mode", "2", {}, {}, {}, "none"},
            {"comments.mode", "3", {}, {}, {}, "project"},
            {"comments.mode", "x", {}, {}, {}, "project"},
            {"fx.bypassed", "0", {}, {}, {}},
            {"fx.bypassed", "1", {}, {}, {"--offline-bypassed-fx"}},
            {"fx.bypassed", "2", {}, {}, {"--skip-bypassed-fx"}},
            {"fx.bypassed", "3", {}, {}, {}},
            {"fx.bypassed", "01", {}, {}, {}},
            {"clips.pt_theme", "0", {}, {}, {}},
            {"clips.pt_theme", "1", {}, {}, {"--pt-theme", "classic"}},
            {"clips.pt_theme", "2", {}, {}, {"--pt-theme", "dark"}},
            {"clips.pt_theme", "3", {}, {}, {}},
            {"clips.pt_theme", "-1", {}, {}, {}},
        };
        for (const Row& r : rows) {
            Config c;
            c.set(r.key, r.value);
            // Builds the expected line from the fixed words and the row's gaps. For `fx.bypassed`
            // = 1 that is the five head words, `--predict`, `--comments project`, then
            // `--offline-bypassed-fx`.
            Args want = head;
            for (const Args* part : {&r.before_predict, &predict, &r.after_predict})
                want.insert(want.end(), part->begin(), part->end());
            want.push_back("--comments");
            want.push_back(r.comments);
            want.insert(want.end(), r.after_comments.begin(), r.after_comments.end());
            const Args got = converter_args(c, "s", "o", "");
            // The setting is printed before the comparison because a failing QCOMPARE returns from
            // the slot, and its message would not say which row was being tried.
            if (got != want) qWarning("%s=%s", r.key.c_str(), r.value.c_str());
            QCOMPARE(got, want);
        }
    }

    // Each setting alone, the words it adds to sorvant's command line; each colour scheme's number
    // from the first past none to the last, one past the last, and what is no number.
    void sorvantEachSettingItsWords() {
        // The two colour settings have separate word lists that part at 5: `track-type` for
        // tracks, `track-color` for clips. Tracks end there, while clips go on to 7, so 6 adds
        // nothing for a track but `marker-locations` for a clip.
        struct Row {
            std::string key, value;
            Args words;
        } rows[] = {
            {"content.drop_alt_takes.reaper", "true", {"--drop-alt-takes"}},
            {"content.no_stretch.reaper", "true", {"--no-stretch"}},
            {"fx.bypassed.reaper", "0", {}},
            {"fx.bypassed.reaper", "1", {"--offline-bypassed-fx"}},
            {"fx.bypassed.reaper", "2", {"--skip-bypassed-fx"}},
            {"fx.bypassed.reaper", "3", {}},
            {"content.no_video_audio.reaper", "true", {"--no-video-audio"}},
            {"content.skip_hidden.reaper", "true", {"--skip-hidden-tracks"}},
            {"fx.no_stand_ins.reaper.protools", "true", {"--no-stand-ins"}},
            {"tracks.keep_frozen.reaper.protools", "true", {"--keep-frozen"}},
            {"fades.plain.reaper.protools", "true", {"--plain-fades"}},
            {"master.plain.reaper.protools", "true", {"--plain-master"}},
            {"fx.no_placeholders.protools", "true", {"--no-placeholders"}},
            {"fades.plain.reaper.protools", "false", {}},
            // The settings of the other direction add nothing.
            {"fades.plain", "true", {}},
            {"content.drop_alt_takes", "true", {}},
            {"color.track_scheme.reaper.protools", "0", {}},
            {"color.track_scheme.reaper.protools", "1", {"--track-colors", "none"}},
            {"color.track_scheme.reaper.protools", "2", {"--track-colors", "midi-channels"}},
            {"color.track_scheme.reaper.protools", "3", {"--track-colors", "midi-devices"}},
            {"color.track_scheme.reaper.protools", "4", {"--track-colors", "groups"}},
            {"color.track_scheme.reaper.protools", "5", {"--track-colors", "track-type"}},
            {"color.track_scheme.reaper.protools", "6", {}},
            {"color.track_scheme.reaper.protools", "-1", {}},
            {"color.track_scheme.reaper.protools", "", {}},
            {"color.clip_scheme.reaper.protools", "0", {}},
            {"color.clip_scheme.reaper.protools", "1", {"--clip-colors", "none"}},
            {"color.clip_scheme.reaper.protools", "2", {"--clip-colors", "midi-channels"}},
            {"color.clip_scheme.reaper.protools", "3", {"--clip-colors", "midi-devices"}},
            {"color.clip_scheme.reaper.protools", "4", {"--clip-colors", "groups"}},
            {"color.clip_scheme.reaper.protools", "5", {"--clip-colors", "track-color"}},
            {"color.clip_scheme.reaper.protools", "6", {"--clip-colors", "marker-locations"}},
            {"color.clip_scheme.reaper.protools", "7", {"--clip-colors", "clip-list"}},
            {"color.clip_scheme.reaper.protools", "8", {}},
            {"color.clip_scheme.reaper.protools", "1x", {}},
        };
        for (const Row& r : rows) {
            Config c;
            c.set(r.key, r.value);
            const Args got = sorvant_toggle_args(c);
            if (got != r.words) qWarning("%s=%s", r.key.c_str(), r.value.c_str());
            QCOMPARE(got, r.words);
        }
    }

    // `drop_unlisted_flags` edits the list in place, so each help text gets a fresh copy of the
    // same arguments. A gated flag stays only if the help lists it; other words pass through
    // untouched.
    void gatedFlagsAreDropped() {
        Config c;
        c.set_bool("fx.no_placeholders", true);
        c.set_bool("fades.plain", true);
        Args a = converter_args(c, "s", "o", "");
        Args listed = a;
        drop_unlisted_flags(listed, ALL_HELP);
        QCOMPARE(listed, a);
        // A help text listing only the first of the pair removes the second.
        Args older = a;
        // One setting added both flags of the pair, yet they are judged one by one.
        // `--skip-missing-fx` goes because this help does not list it, while `--plain-fades` stays
        // because it does.
        drop_unlisted_flags(older, "  --no-aax-slots\n  --plain-fades\n");
        QVERIFY(std::find(older.begin(), older.end(), "--no-aax-slots") != older.end());
        QVERIFY(std::find(older.begin(), older.end(), "--skip-missing-fx") == older.end());
        QVERIFY(std::find(older.begin(), older.end(), "--plain-fades") != older.end());
        // An empty help text removes every gated flag and keeps the rest.
        Args gated;
        // The table ends with a null pointer, which stops the loop; a table without it would be
        // read past its end.
        for (const char* const* f = GATED_FLAGS; *f; ++f) gated.push_back(*f);
        Args mixed = with(gated, {"--predict", "keep"});
        drop_unlisted_flags(mixed, "");
        // Neither word is in the gated table: `--predict` is a flag that is passed without asking
        // the help, and `keep` stands for a plain argument.
        QCOMPARE(mixed, (Args{"--predict", "keep"}));
        // Pins the size of the table, so a gated flag added or removed there must be matched by a
        // change here.
        QCOMPARE(gated.size(), std::size_t(10));
    }

    // Scheme numbers are read more loosely than harlune's comments mode: leading zeros are
    // accepted, so "005" means 5, but "05x" is refused as a whole. A number past the last scheme,
    // such as "1234", adds no words and leaves the other setting's words alone.
    void sorvantToggles() {
        struct Case {
            std::string track, clip;
            Args tail;
        } cases[] = {
            {"5", "7", {"--track-colors", "track-type", "--clip-colors", "clip-list"}},
            {"6", "0", {}},
            {"05x", "", {}},
            {"1234", "8", {}},
            {"005", "1", {"--track-colors", "track-type", "--clip-colors", "none"}},
        };
        for (const Case& k : cases) {
            Config c;
            c.set("color.track_scheme.reaper.protools", k.track);
            c.set("color.clip_scheme.reaper.protools", k.clip);
            QCOMPARE(sorvant_toggle_args(c), k.tail);
        }
        // Both counts include scheme 0, which adds no words: tracks run from 0 to 5, which makes
        // 6, and clips from 0 to 7, which makes 8.
        QCOMPARE(sorvant_scheme_count(false), 6);
        QCOMPARE(sorvant_scheme_count(true), 8);

        Config c;
        c.set("color.track_scheme.reaper.protools", "2");
        c.set_bool("fx.no_placeholders.protools", true);
        Args a = with({"p.rpp", "-o", "F"}, {});
        for (std::string& s : sorvant_toggle_args(c)) a.push_back(s);
        a.push_back("--progress");
        // The help lists `--no-placeholders` but not `--track-colors`, so that flag goes together
        // with its value. Were `midi-channels` left behind, sorvant would be handed a stray
        // argument. `--progress` is not gated and stays.
        drop_unlisted_sorvant_flags(a, "  --no-placeholders\n");
        QCOMPARE(a, (Args{"p.rpp", "-o", "F", "--no-placeholders", "--progress"}));
        Args all;
        for (const char* const* f = SORVANT_GATED_FLAGS; *f; ++f) all.push_back(*f);
        QCOMPARE(all.size(), std::size_t(13));
        // These are bare flags with no values after them, and an empty help text must still leave
        // nothing of them.
        drop_unlisted_sorvant_flags(all, "");
        QVERIFY(all.empty());
    }

    // Runs `plan_conversion` in both directions, as a check and as a conversion, then tries the
    // pairs it must refuse. `copy_media` is changed between the plans, so the order of the steps
    // matters.
    void plans() {
        Config cfg;
        Queue q;
        q.copy_media = 0;
        ConversionPlan pt = plan_conversion("protools", "reaper", PlanKind::check, cfg, q, "/s/S.zud", "/x/S/S.rpp",
                                            "", {}, "");
        QVERIFY(pt.ok && pt.runs_harlune && !pt.runs_sorvant && pt.program.empty());
        // Looks just at the end of the list, where a check puts `--check` before a closing
        // `--report`; the words before it are covered by the settings tests.
        QCOMPARE(Args(pt.args.end() - 2, pt.args.end()), (Args{"--check", "--report"}));

        // sorvant gets the folder that holds the session, `/d/Song`, and not the session file
        // named in the call. With `copy_media` at 0 the plan adds `--reference`, the row override
        // adds `--skip-bypassed-fx`, and `--check` comes last.
        ConversionPlan rc = plan_conversion("reaper", "protools", PlanKind::check, cfg, q, "/p/Song.rpp",
                                            "/d/Song/Song.zud", "", {{"fx.bypassed.reaper", "2"}}, "/bin/sorvant");
        QVERIFY(rc.ok && rc.runs_sorvant && rc.to_protools);
        QCOMPARE(rc.program, std::string("/bin/sorvant"));
        QCOMPARE(rc.args, (Args{"/p/Song.rpp", "-o", "/d/Song", "--report", "--reference", "--skip-bypassed-fx",
                                "--check"}));
        q.copy_media = 1;
        // The same pair as a real conversion: with `copy_media` at 1 there is no `--reference`,
        // and `--progress` takes the last place that `--check` had.
        ConversionPlan rv = plan_conversion("reaper", "protools", PlanKind::convert, cfg, q, "/p/Song.rpp",
                                            "/d/Song/Song.zud", "", {}, "/bin/sorvant");
        QCOMPARE(rv.args, (Args{"/p/Song.rpp", "-o", "/d/Song", "--report", "--progress"}));

        // Without a path to sorvant the direction to Pro Tools cannot be planned. The next two
        // have a path but are refused because both sides are the same format.
        QVERIFY(!plan_conversion("reaper", "protools", PlanKind::convert, cfg, q, "p", "o", "", {}, "").ok);
        QVERIFY(!plan_conversion("reaper", "reaper", PlanKind::convert, cfg, q, "p", "o", "", {}, "/s").ok);
        QVERIFY(!plan_conversion("protools", "protools", PlanKind::convert, cfg, q, "p", "o", "", {}, "/s").ok);

        QCOMPARE(refusal_key(Refusal::folder_exists), std::string("folder-exists"));
        // 5 and -1 belong to no refusal and must give an empty key.
        QCOMPARE(refusal_key(static_cast<Refusal>(5)), std::string());
        QCOMPARE(refusal_key(static_cast<Refusal>(-1)), std::string());
    }

    // A line holds step/steps and a word, then optionally index/count, then optionally
    // work=done/total. A bad required part refuses the line: a step above the steps, 0/0, no word,
    // a number too long, or an index without its count. A bad work part is merely passed over, so
    // `work=3/` still gives 2/4.
    void progressLines() {
        struct Case {
            std::string line;
            bool ok;
            int step, steps, index, count;
            std::string word;
            // These are wider than the step counts, since a work total may pass 32 bits, as
            // 9000000000000 does. Rows without usable work expect zeros.
            long long work = 0, work_total = 0;
        } cases[] = {
            {"progress 2/6 tracks", true, 2, 6, 0, 0, "tracks"},
            {"progress 1/3 audio 3/12\r", true, 1, 3, 3, 12, "audio"},
            {"progress 6/6 done  ", true, 6, 6, 0, 0, "done"},
            {"progress 3/2 tracks", false, 0, 0, 0, 0, ""},
            {"progress 0/0 tracks", false, 0, 0, 0, 0, ""},
            {"progress 1/3", false, 0, 0, 0, 0, ""},
            {"progress 1/3 ", false, 0, 0, 0, 0, ""},
            {"progress 1/3 audio files", false, 0, 0, 0, 0, ""},
            {"progress 1/3 audio 3", false, 0, 0, 0, 0, ""},
            {"progress 12345678901/3 audio", false, 0, 0, 0, 0, ""},
            {"progress 1/", false, 0, 0, 0, 0, ""},
            {"Progress 1/3 audio", false, 0, 0, 0, 0, ""},
            // The step's work after its count; other text there is passed over, the count kept.
            {"progress 1/3 audio 14/20 work=14/74 \r", true, 1, 3, 14, 20, "audio", 14, 74},
            {"progress 1/3 audio 2/4 work=3000000000000/9000000000000", true, 1, 3, 2, 4, "audio", 3000000000000,
             9000000000000},
            {"progress 1/3 audio 2/4 work=3/", true, 1, 3, 2, 4, "audio"},
            {"progress 1/3 audio 2/4 work=3/9 more", true, 1, 3, 2, 4, "audio"},
            {"progress 1/3 audio 2/4 x", true, 1, 3, 2, 4, "audio"},
        };
        for (const Case& c : cases) {
            ConverterProgress p;
            // A marker that shows a refused line leaves the caller's last progress as it was.
            p.word = "untouched";
            QCOMPARE(parse_progress_line(c.line, p), c.ok);
            if (!c.ok) {
                QCOMPARE(p.word, std::string("untouched"));
                continue;
            }
            QCOMPARE(p.step, c.step);
            QCOMPARE(p.steps, c.steps);
            QCOMPARE(p.index, c.index);
            QCOMPARE(p.count, c.count);
            QCOMPARE(p.word, c.word);
            QCOMPARE(p.work, c.work);
            QCOMPARE(p.work_total, c.work_total);
        }
        // The fraction is (step + part done within it) / steps, here (1 + 5/10) / 3 = 0.5.
        // QCOMPARE allows a small relative difference between doubles, so rounding does not
        // matter.
        ConverterProgress p{1, 3, 5, 10, "x"};
        QCOMPARE(p.fraction(), 0.5);
        QCOMPARE((ConverterProgress{6, 6, 0, 0, "done"}).fraction(), 1.0);
        QCOMPARE((ConverterProgress{1, 3, 3, 12, "audio"}).fraction(), (1 + 3.0 / 12) / 3);
        // A work total is preferred to the file count: the part is 14/74, not 14/20, which gives
        // about 0.396 overall. With no work total, as in the last case below, the count gives 0.7.
        QCOMPARE((ConverterProgress{1, 3, 14, 20, "audio", 14, 74}).fraction(), (1 + 14.0 / 74) / 3);
        QCOMPARE((ConverterProgress{1, 3, 14, 20, "audio", 14, 74}).within(), 14.0 / 74);
        QCOMPARE((ConverterProgress{1, 3, 14, 20, "audio"}).within(), 0.7);
    }

    void summaryLines() {
        // The old entry shows that a line that parses replaces the map's contents and does not add
        // to them. `clips=x` is skipped without spoiling `tracks=5`.
        std::map<std::string, long long> v{{"old", 1}};
        QVERIFY(parse_summary_line("summary tracks=5 clips=x", v));
        QCOMPARE(v, (std::map<std::string, long long>{{"tracks", 5}}));
        QVERIFY(!parse_summary_line("summary tracks=-1", v));
        QVERIFY(!parse_summary_line("summary =3 a=", v));
        // The two refused lines had no usable pair, and the map still holds the one entry from
        // before them.
        QCOMPARE(v.size(), std::size_t(1));
        QVERIFY(parse_summary_line("summary tracks=3 fx=2 written=1 needs_look=0 tracks=4\r", v));
        // A key given twice keeps its last value, and the carriage return after it is not taken as
        // part of the number.
        QCOMPARE(v["tracks"], 4LL);
        QCOMPARE(v["needs_look"], 0LL);
    }

    // The last `Wrote:` line gives the path. A `Could not write` or `Could not open` line is
    // itself the reason and wins over a later `Not converted:`, while `Could not read:` leaves the
    // reason to that later line. The damage text can come from the starred banner alone, as the
    // second damaged case has no `damage` line.
    void resultLines() {
        struct Case {
            std::string text;
            std::string written, reason, damage = "";
        } cases[] = {
            {"  Wrote: /o/Song.rpp  \n", "/o/Song.rpp", ""},
            {"damage incomplete\n  *** THIS SESSION FILE LOOKS INCOMPLETE ***\n      13 byte(s) after\nWrote: /o/Cut.rpp\n",
             "/o/Cut.rpp", "", "session file looks incomplete, tracks may be missing"},
            {"  *** THIS SESSION FILE IS DAMAGED ***\n      Its structure breaks at byte 1000\nWrote: /o/B.rpp\n", "/o/B.rpp",
             "", "session file is damaged, tracks may be missing"},
            {"damage none\nWrote: /o/A.rpp\n", "/o/A.rpp", ""},
            {"blah\nNot converted: the session is damaged.\n", "", "the session is damaged."},
            {"Not converted: ", "", "Not converted:"},
            {"Could not write /o/x.rpp\nmore\nNot converted: reason\n", "", "Could not write /o/x.rpp"},
            {"Could not read: /s/a.zud\nNot converted: damaged\n", "", "damaged"},
            {"", "", ""},
            {"Wrote: /a\nWrote: /b\nCould not open x", "/b", "Could not open x"},
        };
        for (const Case& c : cases) {
            ConverterOutput o = read_converter_output(c.text);
            QCOMPARE(o.written_path, c.written);
            QCOMPARE(o.reason, c.reason);
            QCOMPARE(o.damage, c.damage);
        }
        // A --check run's report comes between its lines; its own lines are not the run's.
        const std::string report = "quorvel conversion report\n  Wrote: not this\n  to any third party.\n";
        // The report between the two markers is taken out unchanged. Its own `Wrote: not this`
        // line must not become the written path, which a scan over the whole output would make of
        // it.
        const std::string checked = std::string("damage none\n  Not written (--check).\n") + common::CHECK_REPORT_BEGIN + report +
                                    common::CHECK_REPORT_END + "\n  --check: nothing was written.\n";
        const ConverterOutput o = read_converter_output(checked);
        QCOMPARE(o.report, report);
        QCOMPARE(o.written_path, std::string());
        QVERIFY(read_converter_output("  Wrote: /o/A.rpp\n").report.empty());
        QCOMPARE(trim_space(" \t\r\nx y\n "), std::string("x y"));
        QCOMPARE(trim_space(" \n"), std::string());
    }

    // A reason counts only under a `Could not read:` or `Could not convert:` line. Indented lines
    // continue it, with runs of spaces made one, and a blank or unindented line ends it. A closing
    // "(code 3)" is cut off but the same words in the middle stay; then the first letter is raised
    // and a full stop added, unless the text already ends in one or in a bracket.
    void unreadableReasons() {
        struct Case {
            std::string text, reason;
        } cases[] = {
            {"Could not read: /s/a.zud\nReason: that session is encrypted.  (code 7)\n\nDecryption: x\n",
             "This session is encrypted."},
            {"Could not read: /s/a.zud\nReason: the header\n   runs over two    lines (code 3)\nVersion byte: 4\n",
             "The header runs over two lines."},
            {"Reason: lone reason without the block line\n", ""},
            {"Could not convert: /s/old.zud\nReason: an older format\n  in two lines\n\nAfter the blank line.\n",
             "An older format in two lines."},
            {"Could not read: x\nReason: it failed (code 3) later\n", "It failed (code 3) later."},
            {"Could not read: x\nReason: bars (1-4)\n", "Bars (1-4)"},
            {"Could not read: x\nnothing else\n", ""},
            {"Could not read:", ""},
        };
        for (const Case& c : cases) QCOMPARE(check_unreadable_reason(c.text), c.reason);
    }

    // The extension is cut at the last dot of the file name, so the dot in the folder `v1.2` does
    // no harm. A name that starts with its only dot is all extension, which leaves nothing before
    // `-quorvel-report.txt`.
    void reportNames() {
        struct Case {
            std::string out, current;
        } cases[] = {
            {"/o/Song/Song.rpp", "/o/Song/Song-quorvel-report.txt"},
            {"/o/Song", "/o/Song-quorvel-report.txt"},
            {"/o/v1.2/Song", "/o/v1.2/Song-quorvel-report.txt"},
            {"/o/.hidden", "/o/-quorvel-report.txt"},
            {"C:\\o\\S.zud", "C:\\o\\S-quorvel-report.txt"},
        };
        for (const Case& c : cases) QCOMPARE(report_path_for(c.out), c.current);
        QCOMPARE(legacy_report_path_for("/o/S.rpp"), std::string("/o/S-harlune-report.txt"));

        QTemporaryDir dir;
        const std::string out = dir.path().toStdString() + "/S.rpp";
        // With neither report on disk the current name is returned, so the caller still gets a
        // path, though no file is there.
        QCOMPARE(existing_report_path(out), report_path_for(out));
        // The older report is written first on purpose: alone it is the one found, and once the
        // current one exists beside it the current one wins.
        QVERIFY(write_text_file(legacy_report_path_for(out), "old"));
        QCOMPARE(existing_report_path(out), legacy_report_path_for(out));
        QVERIFY(write_text_file(report_path_for(out), "new"));
        QCOMPARE(existing_report_path(out), report_path_for(out));
    }

    // A tracks line must start with its number, directly followed by the track word, so an indent
    // or "3 audio track" is refused. Instance lines are indented and need a number too; "many"
    // does not do.
    void countLines() {
        QVERIFY(report_tracks_line("12 tracks (10 audio/aux, 2 instrument), 40 clips, 3 markers"));
        QVERIFY(report_tracks_line("1 track (1 audio/aux, 0 instrument)"));
        QVERIFY(!report_tracks_line(" 12 tracks (x)"));
        QVERIFY(!report_tracks_line("tracks (x)"));
        QVERIFY(!report_tracks_line("3 audio track (x)"));
        QVERIFY(!report_tracks_line(""));
        QVERIFY(report_instances_line("  12 instances found, 9 written with their settings"));
        QVERIFY(report_instances_line("  1 instance found, 0 written with its settings"));
        QVERIFY(report_instances_line("  2 instance(s) found, 1 written"));
        QVERIFY(!report_instances_line("  many instances found, 9 written"));
        QVERIFY(!report_instances_line(" instances found, 9"));
        // Digits are grouped in threes from the right, and the minus sign stays outside the
        // groups.
        QCOMPARE(grouped_number(1234567), std::string("1,234,567"));
        QCOMPARE(grouped_number(-1000), std::string("-1,000"));
        QCOMPARE(grouped_number(999), std::string("999"));
    }

    void lookNotesOfProToolsReports() {
        const std::string report =
            "source   /s/Song.zud\n"
            "NEEDS A LOOK\n"
            "  MISSING AUDIO - 2 files\n"
            "    Kick.wav\n"
            "    Snare.wav\n"
            "  NOT WRITTEN - 5 elements\n"
            "    Plug-ins, each also listed under its track:\n"
            "      AAX ONLY plug-ins that have no\n"
            "      build for REAPER and were\n"
            "      left out of the project:\n"
            "          Pro-Q x2\n"
            "          Other x1\n"
            "          None of these have settings\n"
            "    Other elements:\n"
            "      Lead has a fade record missing\n"
            "\n"
            "Footer\n";
        // Notes come out by rank, not in report order, so the missing audio that opens the report
        // ends the list. The plug-in count is of names listed, not of uses: `Pro-Q x2` and `Other
        // x1` make 2, and the sentence about settings below them is not counted.
        QCOMPARE(report_look_notes(report, false),
                 (std::vector<std::string>{"2 AAX-only plug-ins left out", "Lead has a fade record missing",
                                           "2 audio files not found"}));
        // The second argument says that the report is of a REAPER project, which changes the
        // wording: "missing" for "not found", and below, no "for REAPER".
        QCOMPARE(report_look_notes("NEEDS A LOOK\n  MISSING AUDIO - 2 files\n", true),
                 (std::vector<std::string>{"2 audio files missing"}));
        QCOMPARE(report_look_notes("NEEDS A LOOK\n  NOT INSTALLED - 1 plug-in\n", false),
                 (std::vector<std::string>{"1 plug-in not installed for REAPER"}));
        QCOMPARE(report_look_notes("NEEDS A LOOK\n  NOT INSTALLED - 1 plug-in\n", true),
                 (std::vector<std::string>{"1 plug-in not installed"}));
        // A header prefix without a number counts its body lines; none gives the plural of 0.
        QCOMPARE(report_look_notes("NEEDS A LOOK\n  TRACKS NOT MADE - 1 x\n    t\n  TRACKS NOT MADE - several\n"
                                   "    a\n    b\n  ITEMS LEFT OUT - \n",
                                   false),
                 (std::vector<std::string>{"1 track not written", "2 tracks not written", "0 items left out"}));
        // Not recognised: trailing spaces, a carriage return, no section at all.
        QVERIFY(report_look_notes("NEEDS A LOOK \n  MISSING AUDIO - 2\n", false).empty());
        // The section heading must be the exact line, so a report with carriage returns yields no
        // notes unless they are removed beforehand.
        QVERIFY(report_look_notes("NEEDS A LOOK\r\n  MISSING AUDIO - 2\n", false).empty());
        QVERIFY(report_look_notes("  MISSING AUDIO - 2\n", false).empty());
    }

    void lookNotesByGroups() {
        const std::string grouped = "NEEDS A LOOK\n  Bus routing - two sends lost\n    Send A\n    Send B\n";
        // A group with no wording of its own is named by its head up to the dash. In a project's
        // report the number of lines under it follows, here the two sends; in a session's report
        // the name stands alone.
        QCOMPARE(report_look_notes(grouped, true), (std::vector<std::string>{"Bus routing: 2"}));
        QCOMPARE(report_look_notes(grouped, false), (std::vector<std::string>{"Bus routing"}));
        // A head that introduces its list keeps no colon with nothing after it.
        QCOMPARE(report_look_notes("NEEDS A LOOK\n  NOT WRITTEN - 1 element\n    Other elements:\n"
                                   "      1 mixer strip of an unrecognized width (pan not converted):\n"
                                   "          Surround 1 (6 channels)\n",
                                   false),
                 (std::vector<std::string>{"1 mixer strip of an unrecognized width (pan not converted)"}));
        QVERIFY(report_look_notes("NEEDS A LOOK\n  nothing to say\n    x\n  WRITTEN DIFFERENTLY\n    y\n", true)
                    .empty());
        // Two blocks share the limit of four; in a project's report the first four stay in order.
        std::string six = "NEEDS A LOOK\n";
        // Six groups of one line each are more than the limit of four, so E and F are dropped.
        for (char c : std::string("ABCDEF")) six += std::string("  Item ") + c + "\n    line\n";
        QCOMPARE(report_look_notes(six, true),
                 (std::vector<std::string>{"Item A: 1", "Item B: 1", "Item C: 1", "Item D: 1"}));
        // The unindented `x` closes the first block, and a second heading opens another whose
        // notes join the same list.
        const std::string two = "NEEDS A LOOK\n  First\n    a\nx\nNEEDS A LOOK\n  Second\n    b\n";
        QCOMPARE(report_look_notes(two, false), (std::vector<std::string>{"First", "Second"}));
    }

    // Six sections compete for four places. In a session's report the limit is applied after
    // ranking, so the AAX-only section comes first though it is last in the text, and the missing
    // audio and left-out items fall away though they open it. `Lead` is cut at its colon.
    void lookNotesKeepTheSmallestRanks() {
        const std::string report =
            "NEEDS A LOOK\n"
            "  MISSING AUDIO - 3\n"
            "    a\n"
            "  ITEMS LEFT OUT - 1\n"
            "    i\n"
            "  placed OFFLINE\n"
            "    p1\n"
            "  Lead: no strip row for it\n"
            "    s\n"
            "  not recognized plug-ins\n"
            "    n1\n"
            "    n2\n"
            "  AAX ONLY x\n"
            "    q\n";
        QCOMPARE(report_look_notes(report, false),
                 (std::vector<std::string>{"1 AAX-only plug-in left out", "2 plug-ins not recognized",
                                           "1 plug-in offline, settings not carried", "Lead"}));
    }
};

// The generated include after this line must follow the class: Qt's meta-object code for a
// `Q_OBJECT` class in a source file needs the full class definition above it.
QUORVEL_TEST(RunnerLinesTest);
#include "runner_lines_test.moc"
