// The queue: rows and buckets, output names and paths, collisions, shared media, folds,
// destinations, the size wording, the list model, the queue file and undo.
#include <QTest>
#include <tuple>

#include "app/backend/backend.hpp"
#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_queue.hpp"
#include "app/state/duzeza_queue_file.hpp"
#include "app/state/duzeza_sniff.hpp"
#include "app/state/library_entry.hpp"
#include "app/testing/testing.hpp"

using namespace duzeza;

namespace {

// A queue of sessions in one folder, converted by the one available pair Pro Tools to REAPER.
Queue queue_of(const std::vector<std::string>& paths) {
    // The paths are added by name alone, so the sessions in these tests need not exist on disk.
    // Which bucket a path joins depends on the pairs available at the time of the call.
    Queue q;
    q.add_sessions(paths);
    return q;
}

}  // namespace

// Pair availability is state shared by the whole process. A test that makes REAPER to Pro Tools
// available has to switch it off again at its end, or the tests after it would see .rpp files in a
// bucket of their own.
class QueueTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, which sets the starting point the other tests
    // count on.
    void initTestCase() { set_pair_available("reaper", "protools", false); }

    void sniffing() {
        // The length is passed by hand, so a case can hand over fewer bytes than the literal
        // holds, and the closing null is not counted.
        auto head = [](const char* s, std::size_t n) { return sniff_session(reinterpret_cast<const unsigned char*>(s), n); };
        // The literal is split after \x03 because a hex escape takes in all hex digits that
        // follow. One byte and eight digits make the 9.
        QCOMPARE(head("\x03" "00101111", 9), SniffResult::Match);
        // One wrong character in the digits gives Unknown, not Foreign: Foreign is the answer for
        // the heads of other formats, as with RIFF and the REAPER project below.
        QCOMPARE(head("\x03" "0010111x", 9), SniffResult::Unknown);
        QCOMPARE(head("R", 1), SniffResult::TooShort);
        QCOMPARE(head("RIFF....WAVE", 12), SniffResult::Foreign);
        QCOMPARE(head("<REAPER_PROJECT 0.1", 19), SniffResult::Foreign);
        const unsigned char rpp[] = "<REAPER_PROJECT 0.1";
        // The same bytes were Foreign above. The verdict depends on the DAW the file is meant for,
        // so the head alone does not settle it.
        QCOMPARE(sniff_for("reaper", rpp, 19), SniffResult::Match);
        const unsigned char pt[] = "\x03" "00101111";
        QCOMPARE(sniff_for("reaper", pt, 9), SniffResult::Foreign);
        // For cubase even a Pro Tools head is only Unknown, where reaper rejects it outright.
        QCOMPARE(sniff_for("cubase", pt, 9), SniffResult::Unknown);
        const std::string own = std::string(QUORVEL_RPP_FIRST_LINE) + "\n";
        QVERIFY(is_quorvel_rpp_head(reinterpret_cast<const unsigned char*>(own.data()), own.size()));
        // The first 27 bytes are not enough: the head must hold more of the line before it is
        // recognised.
        QVERIFY(!is_quorvel_rpp_head(reinterpret_cast<const unsigned char*>(own.data()), 27));
        // A backup needs a name before ".bak.", a number after it, or a parent folder with exactly
        // the backup folder's name. "Song.bak.zud" lacks the number, "bak.001.zud" the name, and
        // "Session File Backups2" is a different folder.
        QVERIFY(is_auto_backup("/p/Song.bak.001.zud"));
        QVERIFY(is_auto_backup("/p/Session File Backups/Song.zud"));
        QVERIFY(!is_auto_backup("/p/Song.bak.zud"));
        QVERIFY(!is_auto_backup("/p/bak.001.zud"));
        QVERIFY(!is_auto_backup("/p/Session File Backups2/Song.zud"));
        QVERIFY(is_backup_for("reaper", "/p/Song.RPP-bak"));
    }

    void addingKeepsBucketsTogether() {
        // With this pair available .rpp files form a second bucket, which the order checks below
        // need.
        set_pair_available("reaper", "protools", true);
        Queue q = queue_of({"/s/A.zud", "/s/B.rpp"});
        // Only A.zud is already queued; the extension of d.ZUD is accepted in capitals. The new
        // sessions go in at the end of their own bucket, giving A, C, d, E, B, so B.rpp moves from
        // row 1 to row 4.
        AddResult r = q.add_sessions({"/s/C.zud", "/s/d.ZUD", "/s/A.zud", "/s/E.zud"});
        QCOMPARE(r.added, 3);
        QCOMPARE(r.already_queued, 1);
        QCOMPARE(q.rows[1].path, std::string("/s/C.zud"));
        QCOMPARE(q.rows[4].path, std::string("/s/B.rpp"));
        // The indices in `new_rows` are final, in input order.
        QCOMPARE(r.new_rows, (std::vector<std::size_t>{1, 2, 3}));
        // Input 2 was the duplicate, so it is missing here. Entry k of this list belongs to entry
        // k of new_rows: input 3 became row 3.
        QCOMPARE(r.new_inputs, (std::vector<std::size_t>{0, 1, 3}));
        // The sniff results run parallel to the paths. A Foreign file is turned away with a reason
        // that names the bucket's kind of session.
        AddResult refused = q.add({"/s/x.zud"}, {SniffResult::Foreign});
        QCOMPARE(refused.reasons, std::vector<std::string>{"not a Pro Tools session"});
        // A copy stays in its bucket; a move is clamped into it.
        QCOMPARE(q.insert_copy(4, 0), std::size_t(4));
        QCOMPARE(q.rows[4].source, std::string("reaper"));
        // Row 5 is asked for, but the Pro Tools bucket ends at row 3.
        QCOMPARE(q.move_target(0, 5), std::size_t(3));
        // A move is clamped into its bucket; a move to its own place changes nothing.
        q.move_row(0, 5);
        QCOMPARE(q.rows[3].path, std::string("/s/A.zud"));
        QCOMPARE(q.rows[0].path, std::string("/s/C.zud"));
        q.move_row(3, 3);
        QCOMPARE(q.rows[3].path, std::string("/s/A.zud"));
        q.move_row(3, 0);
        QCOMPARE(q.rows[0].path, std::string("/s/A.zud"));
        // Each path once, lower-cased where the file system folds case, in the rows' order.
        const std::vector<std::string> queued = q.queued_paths();
        QCOMPARE(queued.front(), std::string(paths_fold_case() ? "/s/a.zud" : "/s/A.zud"));
        // Six rows give five paths, because B.rpp stands twice after insert_copy.
        QCOMPARE(queued.size(), std::size_t(5));
        QCOMPARE(queued[2], std::string(paths_fold_case() ? "/s/d.zud" : "/s/d.ZUD"));
        QVERIFY(q.move_bucket("reaper", 0));
        QCOMPARE(q.buckets(), (std::vector<std::string>{"reaper", "protools"}));
        std::size_t f = 0, l = 0, a = 0;
        // With a single bucket there is nowhere to move it, so the plan is refused. The last three
        // arguments only receive results.
        QVERIFY(!queue_of({"/s/A.zud"}).plan_bucket_move("protools", 1, f, l, a));
        // Names that differ only in case are one file only where the file system folds case.
        Queue cased = queue_of({"/s/A.zud"});
        QCOMPARE(cased.add_sessions({"/s/a.zud"}).already_queued, paths_fold_case() ? 1 : 0);
        QCOMPARE(cased.contains("/S/A.zud"), paths_fold_case());
        set_pair_available("reaper", "protools", false);
    }

    // A duplicate stands right after its row, in its bucket: ticked, pending, no note, the rest kept.
    void duplicateRow() {
        Queue q = queue_of({"/s/A.zud", "/s/B.zud", "/s/C.zud"});
        // A reference into the row list, valid only until rows are inserted. It is not used after
        // duplicate_row, which may move the rows in memory; the copy in kept serves from then on.
        QueueRow& src = q.rows[1];
        src.checked = false;
        src.state = RowFailed;
        src.note = "missing audio";
        src.rename = "Mix";
        src.overrides["output.suffix"] = "_x";
        src.dests = "reaper";
        const QueueRow kept = src;
        QCOMPARE(q.duplicate_row(1), std::size_t(2));
        QCOMPARE(q.rows[1], kept);
        QueueRow want = kept;
        want.checked = true;
        want.state = RowPending;
        want.note.clear();
        QCOMPARE(q.rows[2], want);
        // An index past the end adds nothing and returns the row count, so the total stays at 3 +
        // 1 = 4.
        QCOMPARE(q.duplicate_row(q.rows.size()), q.rows.size());
        QCOMPARE(q.rows.size(), std::size_t(4));
    }

    void ticksAndBucketSwitches() {
        Queue q = queue_of({"/s/A.zud", "/s/B.zud"});
        // Every tick, the bucket switches left as they are.
        q.set_checked_all(false);
        QVERIFY(!q.rows[0].checked && !q.rows[1].checked);
        QVERIFY(q.bucket_on("protools"));
        q.set_checked_all(true);
        QVERIFY(q.rows[0].checked && q.rows[1].checked);
        q.set_all_on(false);
        QVERIFY(!q.anything_on());
        QVERIFY(q.anything_off());
        // Ticking a row in a bucket that is off switches the bucket on again, without ticking the
        // other row along with it.
        q.tick_rows({1}, true);
        QVERIFY(q.bucket_on("protools"));
        QVERIFY(q.rows[1].checked && !q.rows[0].checked);
        // A bucket that has no rows counts as on.
        QVERIFY(q.bucket_on("dawproject"));
        // REAPER is the only destination, so switching it off is not carried out and must not be
        // stored as a setting of the bucket.
        q.set_bucket_dest("protools", "reaper", false);
        QVERIFY(!q.bucket_has_settings("protools"));
    }

    void outputNames() {
        // Table: rename, global suffix, row pin on "output.suffix" (null: none), expected name.
        const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
            {"", "", nullptr, "Song"},
            {"Mix", "_v2", SUFFIX_NONE, "Mix"},
            {"Mix", "_v2", nullptr, "Mix_v2"},
            {"Mix", "_v2", "", "Mix"},
            {"Mix", "", "_own", "Mix_own"},
            {"a/b", ".", nullptr, "a-b"},
            {" . ", "", nullptr, "untitled"},
        };
        // The table fixes the order of steps. A missing pin follows the global suffix, while an
        // empty pin or SUFFIX_NONE blocks it. In "a/b" with suffix "." the slash becomes a hyphen
        // and the closing dot is dropped, giving "a-b". From " . " nothing usable is left, so the
        // name is "untitled".
        for (const auto& [rename, suffix, pin, want] : cases) {
            Queue q = queue_of({"/s/Song.zud"});
            q.rows[0].rename = rename;
            q.name_suffix = suffix;
            // Null leaves the key out of the map, whereas an empty string is stored; the cases
            // tell these two apart.
            if (pin) q.rows[0].overrides["output.suffix"] = pin;
            QCOMPARE(q.project_name(0), std::string(want));
        }
        Queue q = queue_of({"/s/Song.zud"});
        // A row that does not exist has an empty name instead of reading past the list.
        QCOMPARE(q.project_name(3), std::string());
    }

    void outputPaths() {
        // Table: destination mode, custom path, projects folder, row folder, bucket folder, output.
        const std::tuple<int, const char*, const char*, const char*, const char*, const char*> cases[] = {
            {1, "", "", "", "", "/s/Song/Song.rpp"},
            {0, "", "/R", "", "", "/R/Song/Song.rpp"},
            {0, "", "", "", "", "/s/Song/Song.rpp"},
            {2, "/c", "", "", "", "/c/Song/Song.rpp"},
            {2, "/c/", "", "", "", "/c/Song/Song.rpp"},
            {2, "", "", "", "", "Song/Song.rpp"},
            {2, "C:\\c\\", "", "", "", "C:\\c\\Song/Song.rpp"},
            {2, "/c", "", "/own", "/bucket", "/own/Song/Song.rpp"},
            {2, "/c", "", "", "/bucket", "/bucket/Song/Song.rpp"},
        };
        // The row's folder beats the bucket's, and either beats the mode. Mode 1 is beside the
        // source, mode 0 the projects folder, falling back to beside the source when none is set,
        // and mode 2 the custom path, which leaves a relative path when empty. A closing slash or
        // backslash is not doubled.
        for (const auto& [mode, custom, projects, own, bucket, want] : cases) {
            Queue q = queue_of({"/s/Song.zud"});
            q.dest_mode = mode;
            q.dest_path = custom;
            q.projects_folder = projects;
            q.rows[0].dest_folder = own;
            q.set_bucket_folder("protools", bucket);
            QCOMPARE(q.resolve_out(0), std::string(want));
        }
        Queue q = queue_of({"/s/Song.zud"});
        // The row's own output counts as taken. The name is compared as it would be written: once
        // the suffix is "_x", "Song" is free and "Song_x" is taken.
        QVERIFY(q.output_taken(0, "Song"));
        q.name_suffix = "_x";
        QVERIFY(!q.output_taken(0, "Song"));
        QVERIFY(q.output_taken(0, "Song_x"));
    }

    void collisions() {
        // Outputs are compared without regard to case on every system, so the three spellings of
        // Song meet in one folder. Each later row is reported against the first one, row 0, which
        // gives two collisions and not three pairs.
        Queue q = queue_of({"/a/Song.zud", "/b/SONG.zud", "/c/song.zud", "/d/Other.zud"});
        q.dest_mode = 2;
        q.dest_path = "/out";
        std::vector<Collision> c = q.collisions();
        QCOMPARE(c.size(), std::size_t(2));
        QCOMPARE(c[0].first_row, std::size_t(0));
        QCOMPARE(c[1].first_row, std::size_t(0));
        QCOMPARE(c[1].row, std::size_t(2));
        QCOMPARE(c[1].output, std::string("/out/song/song.rpp"));
        // Rows that will not be written drop out: without row 1 one pair is left, 0 and 2, and
        // once row 2 is only staged there is none.
        q.rows[1].checked = false;
        QCOMPARE(q.collisions().size(), std::size_t(1));
        q.rows[2].staged = true;
        QVERIFY(q.collisions().empty());
    }

    void mediaSharing() {
        Queue q = queue_of({"/p/Song/Take1.zud", "/p/Song/Take2.zud", "/p/Other/Other.zud"});
        q.dest_mode = 2;
        q.dest_path = "/out";
        // Rows 0 and 1 lie in one folder and so read the same Audio Files folder; they form one
        // group, and the third session another.
        std::vector<MediaShare> g = q.media_sharing();
        QCOMPARE(g.size(), std::size_t(2));
        QCOMPARE(g[0].audio, std::string("/p/Song/Audio Files"));
        QCOMPARE(g[0].target, std::string("/out/Converted Audio"));
        QCOMPARE(g[0].rows, (std::vector<std::size_t>{0, 1}));
        // Without sharing each row becomes a group of its own, so 3 instead of 2, but the target
        // folder named for the first two stays the same.
        q.share_audio = false;
        g = q.media_sharing();
        QCOMPARE(g.size(), std::size_t(3));
        QCOMPARE(g[1].rows, std::vector<std::size_t>{1});
        QCOMPARE(g[1].target, g[0].target);
        // If media is not copied there is nothing to share, whatever the folders are.
        q.copy_media = 0;
        QVERIFY(q.media_sharing().empty());
    }

    void foldsToFit() {
        set_pair_available("reaper", "protools", true);
        // Table: rows per bucket, room, folded buckets after fitting.
        const std::tuple<std::vector<int>, int, std::vector<bool>> cases[] = {
            {{10, 40, 40}, 60, {false, true, false}},
            {{10, 40, 40}, 20, {false, true, true}},
            {{10, 40, 40}, 0, {false, false, false}},
            {{50}, 5, {false}},
        };
        // Indexed by bucket number, so a case may list at most three sizes.
        const char* exts[] = {".zud", ".rpp", ".song"};
        // 90 rows against room for 60: folding one bucket of 40 leaves 50, and of two equal ones
        // the first is taken. Room for 20 needs both folded, leaving 10. A room of 0 folds
        // nothing, and a lone bucket stays open even with 50 rows in room for 5.
        for (const auto& [sizes, room, want] : cases) {
            Queue q;
            std::vector<std::string> paths;
            for (std::size_t b = 0; b < sizes.size(); ++b)
                for (int k = 0; k < sizes[b]; ++k)
                    paths.push_back("/s/" + std::to_string(b) + "_" + std::to_string(k) + exts[b]);
            q.add_sessions(paths);
            // The third kind of file lands in the first source's bucket; give it a bucket of its own.
            for (QueueRow& r : q.rows)
                if (r.path.size() > 5 && r.path.substr(r.path.size() - 5) == ".song") r.source = "studioone";
            // Changing r.source in place does not move rows, so they are grouped again to give
            // each bucket one unbroken stretch in the order listed.
            q.rows = group_rows(q.rows, {"protools", "reaper", "studioone"});
            q.room = room;
            q.fold_to_fit();
            std::vector<bool> got;
            for (const std::string& b : q.buckets()) got.push_back(q.folded(b));
            QCOMPARE(got, want);
        }
        Queue q = queue_of({"/s/a.zud", "/s/b.rpp"});
        q.set_folded("protools", true);
        q.room = 1;
        q.fold_to_fit();
        // If fitting does fold reaper, its mode must still be 0, unlike a fold that was asked for.
        QVERIFY(!q.folded("reaper") || q.folds["reaper"].mode == 0);
        // 10 reads back as mode 2 and folded, 8 + 2, and plain 8 is folded as well.
        q.set_folds({{"protools", 10}, {"reaper", 8}});
        QCOMPARE(q.folds["protools"], (Fold{2, true}));
        QVERIFY(q.folded("reaper"));
        // Removing a bucket's last row drops its fold too, so the bucket would not come back
        // folded.
        q.remove_at(1);
        QVERIFY(q.folds.count("reaper") == 0);
        set_pair_available("reaper", "protools", false);
    }

    void destinations() {
        set_pair_available("reaper", "protools", true);
        Queue q = queue_of({"/s/A.zud", "/s/B.rpp"});
        // Nothing is stored in dests for this row, so the answer comes from the available pairs.
        // The .rpp row goes the other way and is written as .zud.
        QCOMPARE(q.row_dests(0), std::vector<std::string>{"reaper"});
        QCOMPARE(q.out_ext(1), std::string(".zud"));
        QVERIFY(q.copy_by_converter(1));
        // Cubase is not an available destination, so this choice does not count as the row's own.
        // Switching REAPER off then stores REAPER itself, because a row is not left without a
        // destination.
        q.rows[0].dests = "cubase";
        QVERIFY(!q.row_keeps_own_dests(0));
        q.set_row_dest(0, "reaper", false);
        QCOMPARE(q.rows[0].dests, std::string("reaper"));
        // Without its pair row 1 has nowhere to go: the first destination is empty, the extension
        // falls back to the source's own, and the row does not run.
        set_pair_available("reaper", "protools", false);
        QCOMPARE(q.first_dest(1), std::string());
        QCOMPARE(q.out_ext(1), std::string(".rpp"));
        QVERIFY(!q.runs(1));
    }

    void sizeWording() {
        const std::pair<long long, const char*> cases[] = {
            {0, ""},          {-5, ""},          {1023, "1 KiB"},          {1536, "2 KiB"},
            {1048576, "1 MiB"}, {1073741823, "1,024 MiB"}, {1610612736, "1.5 GiB"}, {2147483648LL, "2.0 GiB"},
        };
        // The unit is chosen before rounding: 1,073,741,823 is one byte short of a GiB and so
        // reads "1,024 MiB". KiB and MiB are whole numbers, 1.5 KiB becoming 2, while GiB keeps
        // one decimal. Zero and negative sizes give no text.
        for (const auto& [bytes, want] : cases) QCOMPARE(QueueController::bytesText(bytes), QString(want));
        QCOMPARE(pluginCountText(1, 0), QString("1 plug-in, 0 with settings"));
        QCOMPARE(pluginCountText(1234, 5), QString("1,234 plug-ins, 5 with settings"));
    }

    void queueFileKeepsAwkwardNames() {
        QueueLine l;
        // The file puts one row on a line with tabs between fields, so a tab, line break or
        // backslash inside a name must be escaped, or the row would fall apart on reading.
        l.row.path = "/s/a\tb\nc\\d.zud";
        l.row.rename = "x\ry";
        l.row.state = RowReady;
        l.row.overrides = {{"fx.bypassed", "1"}, {"output.suffix", "_m"}};
        l.row.bucket_dests = "reaper";
        l.counts = "3 tracks";
        l.build = 412;
        std::vector<QueueLine> back = parse_queue_file(queue_file_text({l}));
        QCOMPARE(back.size(), std::size_t(1));
        QCOMPARE(back[0].row.path, l.row.path);
        QCOMPARE(back[0].row.rename, l.row.rename);
        QCOMPARE(back[0].row.overrides, l.row.overrides);
        QCOMPARE(back[0].counts, l.counts);
        QCOMPARE(back[0].build, 412);
        QCOMPARE(back[0].columns, std::size_t(18));
        // Older files carry no escapes, and a backslash path reads as it is.
        std::vector<QueueLine> old = parse_queue_file("C:\\new\\table.zud\t0\t\t\t\n\nshort\t1\n");
        QCOMPARE(old.size(), std::size_t(1));
        QCOMPARE(old[0].row.path, std::string("C:\\new\\table.zud"));
        QVERIFY(!old[0].row.checked);
    }
};

QUORVEL_TEST(QueueTest);
#include "queue_test.moc"
