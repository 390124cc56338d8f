// Media plans and their placement with roll-back, the large-copy question and its volume
// words, and the missing-media find: media lists, audio lengths, decisions and sentences.
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <map>

#include "app/state/duzeza_files.hpp"
#include "app/runner/runner_find.hpp"
#include "app/runner/runner_media.hpp"
#include "app/testing/testing.hpp"
#include "common/bytes.hpp"

using namespace duzeza;

namespace {

// The real file system, with copies that fail from the n-th one on and a free space to report.
class FlakyOps : public RealFileOps {
public:
    // Number, counted from 1, of the one copy_file call that returns false; -1 matches no call.
    int fail_at = -1;
    int copies = 0;
    // -1 reports the free space as unknown, which place_media does not take for a lack of room.
    long long free = -1;
    // Lets a test show that place_media returned before it asked about the drive.
    int free_asked = 0;
    bool copy_file(const std::string& from, const std::string& to) override {
        if (++copies == fail_at) return false;
        return RealFileOps::copy_file(from, to);
    }
    bool copy_file_progress(const std::string& from, const std::string& to, CopySink*, long long,
                            long long) override {
        // Both ways of copying share one counter, so fail_at works with or without a sink. The
        // sink is not passed on, so the progress a test records comes from place_media itself.
        return copy_file(from, to);
    }
    long long free_space(const std::string&) override {
        ++free_asked;
        return free;
    }
};

class Sink : public CopySink {
public:
    // The running totals in the order they arrive; the overall total is dropped.
    std::vector<long long> seen;
    void progress(long long done, long long) override { seen.push_back(done); }
    bool cancelled() override { return false; }
};

// Makes a present item; tests that need an absent one write out the MediaItem with false.
MediaItem item(const std::string& path, long long size, const std::string& name = "") {
    return MediaItem{path, name, size, true};
}

// Builds a small WAV in memory: 16-bit stereo PCM at 48000 Hz. A frame takes 4 bytes, so 400 data
// bytes make 100 frames. `data_first` puts the data chunk ahead of fmt, and `rf64` moves the true
// data size into a ds64 chunk.
std::string wav(unsigned data_bytes, bool data_first = false, bool rf64 = false) {
    std::string fmt = "fmt ";
    common::put_le32(fmt, 16);
    // The explicit length is needed because the bytes contain zeros, which would end a plain C
    // string.
    fmt += std::string("\x01\x00\x02\x00", 4);
    common::put_le32(fmt, 48000);
    common::put_le32(fmt, 48000 * 4);
    fmt += std::string("\x04\x00\x10\x00", 4);
    std::string data = "data";
    // In RF64 the 32-bit size holds 0xFFFFFFFF to say that ds64 has the real one. Only 8 data
    // bytes are written in that case, so a reader that measured the chunk itself would get the
    // wrong length.
    common::put_le32(data, rf64 ? 0xFFFFFFFFu : data_bytes);
    data += std::string(rf64 ? 8 : data_bytes, '\0');
    std::string ds64;
    if (rf64) {
        ds64 = "ds64";
        // The 28 bytes are the 64-bit RIFF size, left at zero, the 64-bit data size as a low and a
        // high half, and 12 more zero bytes.
        common::put_le32(ds64, 28);
        common::put_le32(ds64, 0);
        common::put_le32(ds64, 0);
        common::put_le32(ds64, data_bytes);
        common::put_le32(ds64, 0);
        ds64 += std::string(12, '\0');
    }
    std::string body = std::string("WAVE") + ds64 + (data_first ? data + fmt : fmt + data);
    std::string out = rf64 ? "RF64" : "RIFF";
    // The size field covers what follows it, so "WAVE" is included and the first 8 bytes are not.
    common::put_le32(out, static_cast<unsigned>(body.size()));
    return out + body;
}

// Answers name searches from tables filled by the test and counts them, so that a test can tell a
// repeated search from a remembered answer.
class Lookup : public NameLookup {
public:
    std::map<std::string, std::vector<std::string>> hits;
    std::map<std::string, long long> lengths;
    // The name whose search itself fails. That differs from a name without hits, for which find
    // returns true and an empty list.
    std::string fails;
    bool walk = false;
    int searched = 0;
    bool walked() const override { return walk; }
    bool find(const std::string& name, std::vector<std::string>& paths) override {
        ++searched;
        if (name == fails) return false;
        // Names are matched by exact case here, and a name not in the table overwrites `paths`
        // with an empty list.
        paths = hits[name];
        return true;
    }
    long long frames(const std::string& path) override { return lengths.count(path) ? lengths[path] : -1; }
};

// Knows only the listed paths, matched exactly.
class SetProbe : public PathProbe {
public:
    std::vector<std::string> there;
    // Records each path asked about, in order, so a test can check which places are tried first.
    // It is mutable because exists is const.
    mutable std::vector<std::string> asked;
    bool exists(const std::string& p) const override {
        asked.push_back(p);
        return std::find(there.begin(), there.end(), p) != there.end();
    }
};

}  // namespace

// Qt Test runs each private slot as a test function of its own, so a new slot here is a new test.
class RunnerMediaTest : public QObject {
    Q_OBJECT
private slots:
    void plansNameAndCount() {
        // The same path twice: the first entry places the file and the second stays at Keep, so 10
        // bytes are counted and not 20.
        MediaPlan p = plan_media({item("/a/x.wav", 10), item("/a/x.wav", 10)}, "/m", PlacementMode::Copy, {});
        QCOMPARE(p.entries[0].action, MediaAction::Copy);
        QCOMPARE(p.entries[1].action, MediaAction::Keep);
        QVERIFY(p.entries[1].dest.empty());
        QCOMPARE(p.bytes_to_write, 10LL);

        // Three different files with one name. The first keeps it and the others take 2 and 3;
        // both numbered entries are copies as well, hence 3 copies with 2 numbered.
        MediaPlan k = plan_media({item("/a/Kick.wav", 1), item("/b/Kick.wav", 2), item("/c/Kick.wav", 3)}, "/m",
                                 PlacementMode::Copy, {});
        QCOMPARE(k.entries[0].dest, std::string("/m/Kick.wav"));
        QCOMPARE(k.entries[1].dest, std::string("/m/Kick (2).wav"));
        QCOMPARE(k.entries[2].dest, std::string("/m/Kick (3).wav"));
        QCOMPARE(k.entries[2].action, MediaAction::Numbered);
        QCOMPARE(k.numbered, 2);
        QCOMPARE(k.copies, 3);

        // "kick.WAV" in the folder matches both items despite its case, and its 9 bytes differ
        // from 1 and 2. The second item is not numbered, because the folder is checked before the
        // names given out.
        MediaPlan c = plan_media({item("/a/Kick.wav", 1), item("/b/Kick.wav", 2)}, "/m", PlacementMode::Copy,
                                 {{"kick.WAV", 9}});
        QCOMPARE(c.entries[0].action, MediaAction::Conflict);
        QCOMPARE(c.entries[1].action, MediaAction::Conflict);
        QVERIFY(c.has_conflicts);

        // The existing "Kick (2).wav" leaves the plain name free but uses up number 2, so the
        // second file goes on to 3.
        MediaPlan n = plan_media({item("/a/Kick.wav", 1), item("/b/Kick.wav", 2)}, "/m", PlacementMode::Copy,
                                 {{"Kick (2).wav", 5}});
        QCOMPARE(n.entries[0].dest, std::string("/m/Kick.wav"));
        QCOMPARE(n.entries[1].dest, std::string("/m/Kick (3).wav"));

        // Equal sizes are taken as already there, an unknown size makes a conflict, and 0 is a
        // known size that can match. The absent file is missing whatever its recorded size.
        // Present bytes are 4 + 0.
        MediaPlan t = plan_media({item("/a/a.wav", 4), item("/a/b.wav", -1), item("/a/z.wav", 0),
                                  MediaItem{"/a/gone.wav", "", 3, false}},
                                 "/m", PlacementMode::Copy, {{"A.WAV", 4}, {"b.wav", 7}, {"z.wav", 0}});
        QCOMPARE(t.entries[0].action, MediaAction::AlreadyThere);
        QCOMPARE(t.entries[1].action, MediaAction::Conflict);
        QCOMPARE(t.entries[2].action, MediaAction::AlreadyThere);
        QCOMPARE(t.entries[3].action, MediaAction::Missing);
        QCOMPARE(t.bytes_present, 4LL);

        // In place, even a present file gets no dest, and the absent one is counted without any
        // copy being planned.
        MediaPlan in = plan_media({item("/a/a.wav", 4), MediaItem{"/a/b.wav", "", 1, false}}, "/m",
                                  PlacementMode::InPlace, {});
        QVERIFY(in.entries[0].dest.empty() && in.entries[1].dest.empty());
        QCOMPARE(in.missing, 1);
        QCOMPARE(in.copies, 0);

        // Names without a usable dot get the number at the end.
        MediaPlan d = plan_media({item("/a/take", 1), item("/b/take", 1), item("/a/.wav", 1), item("/b/.wav", 1),
                                  item("/a/a.b.wav", 1), item("/b/a.b.wav", 1)},
                                 "/m", PlacementMode::Copy, {});
        QCOMPARE(d.entries[1].dest, std::string("/m/take (2)"));
        QCOMPARE(d.entries[3].dest, std::string("/m/.wav (2)"));
        QCOMPARE(d.entries[5].dest, std::string("/m/a.b (2).wav"));

        // Continues with plan c and its two conflicts. Overwriting the first leaves the flag set
        // because of the second; keeping the existing file for the second clears it and adds that
        // file's 9 bytes.
        resolve_conflict(c, 0, true);
        QCOMPARE(c.entries[0].action, MediaAction::Copy);
        QVERIFY(c.has_conflicts);
        resolve_conflict(c, 1, false);
        QVERIFY(!c.has_conflicts);
        QCOMPARE(c.bytes_present, 9LL);

        QCOMPARE(media_dir_for("/out", "Song"), std::string("/out/Song/Song-Media"));
        // A folder that ends in a separator gets no second one, and a backslash counts as a
        // separator.
        QCOMPARE(join_path("C:\\x\\", "a"), std::string("C:\\x\\a"));
        QCOMPARE(join_path("", "a"), std::string("a"));
    }

    void placementRollsBack() {
        QTemporaryDir dir;
        const std::string src = dir.path().toStdString() + "/src";
        // Neither "out" nor "Media" exists yet, so place_media has to create both levels.
        const std::string media = dir.path().toStdString() + "/out/Media";
        RealFileOps().mkdir_p(src);
        std::vector<MediaItem> items;
        for (int i = 1; i <= 5; ++i) {
            const std::string p = src + "/f" + std::to_string(i) + ".wav";
            // File i holds i bytes, which gives each running total a different value.
            QVERIFY(write_text_file(p, std::string(static_cast<std::size_t>(i), 'x')));
            items.push_back(item(p, i));
        }
        MediaPlan plan = plan_media(items, media, PlacementMode::Copy, {});
        FlakyOps ops;
        // f1 and f2 are copied before the third call fails, so there are two finished files to
        // take back.
        ops.fail_at = 3;
        PlacementResult r = place_media(plan, ops, nullptr);
        QVERIFY(!r.ok);
        QCOMPARE(r.error, "copy failed: " + items[2].path);
        QCOMPARE(r.files, 0);
        QCOMPARE(r.bytes, 0LL);
        QVERIFY(!file_exists(media + "/f1.wav") && !file_exists(media + "/f2.wav"));

        // place_media takes the plan as const, so the plan that failed above can be run again with
        // a fresh FlakyOps.
        FlakyOps good;
        Sink sink;
        PlacementResult ok = place_media(plan, good, &sink);
        QVERIFY(ok.ok);
        QCOMPARE(ok.files, 5);
        QCOMPARE(ok.bytes, 15LL);
        // One report per finished file: 1, 1+2, 3+3, 6+4 and 10+5.
        QCOMPARE(sink.seen, (std::vector<long long>{1, 3, 6, 10, 15}));

        // The need is one byte above the free space, yet both print as 10 MiB because the division
        // rounds down. The call returns before any copying, so "/a" does not have to exist.
        FlakyOps tight;
        tight.free = 10 * 1048576LL;
        MediaPlan big;
        big.entries.push_back({"/a", "", 10 * 1048576LL + 1, true, media + "/a", MediaAction::Copy, -1});
        big.bytes_to_write = 10 * 1048576LL + 1;
        QCOMPARE(place_media(big, tight, nullptr).error, std::string("not enough space: need 10 MiB, 10 MiB free"));

        // One file is already there and the other is missing, so nothing needs copying. The call
        // must succeed without asking for free space and without creating the folder.
        FlakyOps none;
        MediaPlan idle = plan_media({item("/a/a.wav", 4), MediaItem{"/a/b", "", 1, false}}, media + "/never",
                                    PlacementMode::Copy, {{"a.wav", 4}});
        QVERIFY(place_media(idle, none, nullptr).ok);
        QCOMPARE(none.free_asked, 0);
        QVERIFY(!file_exists(media + "/never"));

        // This plan and the moving one below are turned down before any file operation, so the
        // made-up paths are not touched.
        MediaPlan conflicted = plan_media({item("/a/a.wav", 4)}, media, PlacementMode::Copy, {{"a.wav", 5}});
        QCOMPARE(place_media(conflicted, none, nullptr).error,
                 std::string("unresolved conflicts: some files already exist and differ"));
        MediaPlan moving = plan_media({item("/a/a.wav", 4)}, media, PlacementMode::Move, {});
        // rfind with position 0 tests for a prefix, so only the start of the message is fixed
        // here.
        QVERIFY(place_media(moving, none, nullptr).error.rfind("move must be performed explicitly", 0) == 0);
    }

    void largeCopyQuestion() {
        const long long G = 1LL << 30;
        // Judged against a threshold of 50 GiB. Exactly 50 asks despite ample room; 49 of 100
        // leaves 51 free and passes. Filling the drive exactly still asks, and one byte more
        // cannot fit. Unknown free space asks, except for an empty copy, because that is checked
        // first.
        struct Case {
            long long bytes, free;
            int verdict;
        } cases[] = {
            {50 * G, 1000 * G, 1}, {49 * G, 100 * G, 0}, {51 * G, 100 * G, 1}, {100 * G, 100 * G, 1},
            {100 * G + 1, 100 * G, 2}, {500 * G, -1, 1}, {0, 0, 0}, {G, -1, 1}, {0, -1, 0},
        };
        for (const Case& c : cases) QCOMPARE(copy_ask(c.bytes, c.free, 50 * G), c.verdict);
        // A threshold of 0 falls back to 50 GiB, which this copy just reaches.
        QCOMPARE(copy_ask(50 * G, 1000 * G, 0), 1);
        // The first drive has plenty of room, but the second needs 2 GiB with 1 free, and its
        // verdict decides.
        QCOMPARE(copy_ask_worst({{"/", "", G, 100 * G}, {"/v", "", 2 * G, G}}, 50 * G), 2);
        QCOMPARE(copy_ask_worst({}, 50 * G), 0);
        // Zero is raised to 1 GiB and 5000 lowered to 999 GiB.
        QCOMPARE(copy_ask_gb_bytes(0), G);
        QCOMPARE(copy_ask_gb_bytes(5000), 999 * G);

        // The last argument changes only the word; the drive letter comes out in upper case both
        // times.
        QCOMPARE(volume_phrase("d:\\", "", true, true), std::string("Drive D"));
        QCOMPARE(volume_phrase("d:\\", "", true, false), std::string("drive D"));
        QCOMPARE(volume_label("d:\\", "", true), std::string("D:"));
        QCOMPARE(volume_label("D:", "Data", true), std::string("D: (Data)"));
        // A share has no drive letter, so the root comes back unchanged, even with a capital asked
        // for.
        QCOMPARE(volume_phrase("\\\\server\\x", "", true, true), std::string("\\\\server\\x"));
        QCOMPARE(volume_phrase("/Volumes/Archive", "Archive", false, true), std::string("Archive"));
        QCOMPARE(volume_label("/Volumes/Archive", "Archive", false), std::string("Archive"));
        QCOMPARE(volume_label("/", "", false), std::string("/"));
        const std::string forty(40, 'a');
        QCOMPARE(clip_volume_label(forty), std::string(29, 'a') + "...");
        // The two-byte character starts at byte 29, right where the cut falls, so the cut stays
        // and the character is dropped whole.
        QCOMPARE(clip_volume_label(std::string(29, 'a') + "\xc3\xa9" + std::string(9, 'b')),
                 std::string(29, 'a') + "...");
        // Here byte 29 is the second half of the character, so the cut moves back to 28 and the
        // result is one byte shorter.
        QCOMPARE(clip_volume_label(std::string(28, 'a') + "\xc3\xa9" + std::string(10, 'b')),
                 std::string(28, 'a') + "...");
        // 32 bytes is still within the limit, so no dots are added.
        QCOMPARE(clip_volume_label(std::string(32, 'a')), std::string(32, 'a'));
    }

    void mediaListsAndLengths() {
        // Only the first two MEDIA lines may survive. The others have a longer leading word, an
        // unknown state, an empty name or one field too few. The extra field and the carriage
        // return on the first one do no harm.
        const std::string list =
            "MEDIA-LENGTHS\t1\t2\t3\t4\t5\n"
            "MEDIA\tmissing\t48000\t0\tKick.wav\t/old/Kick.wav\textra\r\n"
            "MEDIA\tpresent\t0\t100\tSnare.wav\t/s/Snare.wav\n"
            "MEDIA\tabsent\t1\t1\tX.wav\t/x\n"
            "MEDIA\tmissing\t1\t1\t\t/x\n"
            "MEDIA\tmissing\t1\t1\tFive.wav\n";
        std::vector<MediaListEntry> e = parse_media_list(list);
        QCOMPARE(e.size(), std::size_t(2));
        QCOMPARE(e[0].recorded_length, 48000LL);
        QCOMPARE(e[0].path, std::string("/old/Kick.wav"));
        QVERIFY(e[1].present);
        // A recorded length of 0 is read as unknown, -1, while the measured 100 is kept.
        QCOMPARE(e[1].recorded_length, -1LL);
        QCOMPARE(e[1].measured_frames, 100LL);

        QTemporaryDir dir;
        // Writes a file and returns its path, so that the call can sit inside the check.
        auto put = [&](const std::string& name, const std::string& bytes) {
            const std::string p = dir.path().toStdString() + "/" + name;
            write_text_file(p, bytes);
            return p;
        };
        QCOMPARE(audio_file_frames(put("a.wav", wav(400))), 100LL);
        // With the data chunk ahead of fmt the reader reports -1, the same as for a file it cannot
        // read.
        QCOMPARE(audio_file_frames(put("b.wav", wav(400, true))), -1LL);
        // 800 / 4 = 200 frames, which can only come from ds64, as the data chunk holds just 8
        // bytes.
        QCOMPARE(audio_file_frames(put("c.wav", wav(800, false, true))), 200LL);
        std::string aiff = "FORMxxxxAIFFCOMM";
        // Big-endian COMM fields: a size of 18, 2 channels and 0x90000000 frames. That count is
        // 2415919104, above the signed 32-bit range, so reading it as signed would give a negative
        // length.
        aiff += std::string("\x00\x00\x00\x12\x00\x02\x90\x00\x00\x00", 10);
        // The size of 18 less the 6 bytes given above leaves 12 to fill.
        aiff += std::string(12, '\0');
        QCOMPARE(audio_file_frames(put("d.aif", aiff)), 2415919104LL);
        // A cut-off header and an absent file both give -1.
        QCOMPARE(audio_file_frames(put("e.wav", "RIFF")), -1LL);
        QCOMPARE(audio_file_frames(dir.path().toStdString() + "/none.wav"), -1LL);
    }

    void decisionsAndSentences() {
        // A single candidate of the recorded length is accepted, and one of another length is not.
        // With no recorded length, -1, the name alone is enough.
        QCOMPARE(decide_missing("x.wav", 48000, true, {{"/a/x.wav", 48000}}, "").kind, FindKind::found_one);
        QCOMPARE(decide_missing("x.wav", 48000, true, {{"/a/x.wav", 44100}}, "").kind, FindKind::length_differs);
        QCOMPARE(decide_missing("x.wav", -1, true, {{"/a/x.wav", 44100}}, "").kind, FindKind::found_one);
        // When no search was made, that decides the result, even with a candidate in the list.
        QCOMPARE(decide_missing("x.wav", -1, false, {{"/a/x.wav", 1}}, "").kind, FindKind::not_searched);
        // The last argument names a folder whose files do not count as finds. It matches here
        // despite the different case and the trailing slash.
        QCOMPARE(decide_missing("x.wav", -1, true, {{"/Out/Audio Files/x.wav", 1}}, "/out/audio files/").kind,
                 FindKind::none_found);
        // "Audio Files2" merely begins like the excluded folder, so its file still counts: the
        // match has to end at a folder boundary.
        FindDecision kept = decide_missing("x.wav", -1, true, {{"/Out/Audio Files2/x.wav", 1}}, "/out/audio files");
        QCOMPARE(kept.kind, FindKind::found_one);

        FindDecision one = decide_missing("Kick.wav", 48000, true, {{"/d/Kick.wav", 48000}}, "");
        QCOMPARE(find_note(one, "session", "the project's media folder", 8),
                 std::string("\"Kick.wav\" was not in the session's folders. One file of that name is on the drives "
                             "Fast search covers, in /d, with the length the session records, and that file was "
                             "copied into the project's media folder."));
        std::vector<FindCandidate> ten;
        // Ten folders with a limit of 8: /f0 to /f7 are named and the other 10 - 8 = 2 are only
        // counted.
        for (int i = 0; i < 10; ++i) ten.push_back({"/f" + std::to_string(i) + "/x.wav", -1});
        std::string several = find_note(decide_missing("x.wav", -1, true, ten, ""), "project", "there", 8);
        QVERIFY(several.find("10 files of that name") != std::string::npos);
        QVERIFY(several.find("/f7; and 2 more folders.") != std::string::npos);
        QVERIFY(several.rfind("\"x.wav\" was not where the project names the file and stays offline: ", 0) == 0);
        // The candidate's length is -1, so the sentence must say it could not be read rather than
        // that it differs.
        FindDecision differs = decide_missing("x.wav", 48000, true, {{"/d/x.wav", -1}}, "");
        QVERIFY(find_note(differs, "session", "m", 8)
                    .find("records a length of 48000 samples and the length of that file could not be read.") !=
                std::string::npos);
        // Without a search there is nothing to report, and the note is empty.
        QCOMPARE(find_note(decide_missing("x.wav", -1, false, {}, ""), "session", "m", 8), std::string());

        // A reference that is also the beginning of another one gets no mapping; on its own, as
        // below, it does.
        QCOMPARE(sorvant_map_value("Audio/kick.wav", "/f/kick.wav", {"Audio/kick.wav", "Audio/kick.wav.bak"}),
                 std::string());
        QCOMPARE(sorvant_map_value("Audio/kick.wav", "/f/kick.wav", {"Audio/kick.wav"}),
                 std::string("Audio/kick.wav=/f/kick.wav"));
        // "=" separates the two halves of a mapping, so a reference that contains one gives an
        // empty result.
        QCOMPARE(sorvant_map_value("a=b", "/f", {}), std::string());
    }

    void missingReferencesOfProjects() {
        SetProbe probe;
        // For a project in a Backups folder, the folder above is tried as well. The full reference
        // is tried in both places before the bare file name.
        rpp_missing_files({"Audio/a.wav"}, "/P/Song/Backups/Song.rpp-bak", probe);
        QCOMPARE(probe.asked, (std::vector<std::string>{"/P/Song/Backups/Audio/a.wav", "/P/Song/Audio/a.wav",
                                                        "/P/Song/Backups/a.wav", "/P/Song/a.wav"}));
        probe.asked.clear();
        // Outside a Backups folder only the project's own folder is tried. The empty reference
        // causes no question, and "Audio/" is asked about but not reported, having no file name.
        std::vector<MissingRef> m = rpp_missing_files({"Audio/a.wav", "", "Audio/"}, "/P/Song/Song.rpp-bak", probe);
        QCOMPARE(probe.asked, (std::vector<std::string>{"/P/Song/Audio/a.wav", "/P/Song/a.wav", "/P/Song/Audio/"}));
        QCOMPARE(m.size(), std::size_t(1));
        QCOMPARE(m[0].name, std::string("a.wav"));

        // Double quotes, backticks and bare paths are read, with spaces or a tab in front. The
        // line with an unclosed quote is dropped, and the repeated /c.wav is listed once.
        QCOMPARE(rpp_media_refs("  FILE \"/a b.wav\" 1\n\tFILE /c.wav\nFILE 'x\nFILE /c.wav\nFILE  `q.wav`\n"),
                 (std::vector<std::string>{"/a b.wav", "/c.wav", "q.wav"}));
    }

    void foundFilesForSessionsAndProjects() {
        Lookup look;
        look.hits["Kick.wav"] = {"/d/Kick.wav"};
        look.lengths["/d/Kick.wav"] = 48000;
        look.hits["Pad.wav"] = {"/d/Pad.wav", "/e/Pad.wav"};
        // Of the four entries only Kick.wav and Pad.wav need a search: Here.wav is present, and
        // skip.wav is named in the list of names to leave out.
        SessionMedia a{"/s/A.zud",
                       {{false, 48000, -1, "Kick.wav", "/x"}, {false, -1, -1, "Pad.wav", "/x"},
                        {true, -1, -1, "Here.wav", "/x"}, {false, -1, -1, "skip.wav", "/x"}}};
        // The same file as in the first session, with its name in another case.
        SessionMedia b{"/s/B.zud", {{false, 48000, -1, "KICK.wav", "/x"}}};
        FoundPlan plan = plan_found_for_sessions({a, b}, {"skip.wav"}, "/out/media", look);
        // Two searches cover both sessions, so KICK.wav is served by the answer for Kick.wav. A
        // search of its own would find nothing, as Lookup compares exact case.
        QCOMPARE(look.searched, 2);
        QCOMPARE(plan.searches, 2);
        // Pad.wav has two candidates, so it gets a note but no file; Kick.wav has one, of the
        // right length.
        QCOMPARE(plan.files.size(), std::size_t(1));
        QCOMPARE(plan.files[0].path, std::string("/d/Kick.wav"));
        QCOMPARE(plan.notes[0].size(), std::size_t(2));
        QCOMPARE(plan.notes[1].size(), std::size_t(1));
        QCOMPARE(plan.notes[1][0], plan.notes[0][0]);
        // Found by the walk of the folders near the session, with Fast search off or not
        // knowing the name, the sentences say so.
        for (const bool walk : {false, true}) {
            // Works on a copy, so `look` keeps its own setting and count for the checks further
            // down.
            Lookup by = look;
            by.walk = walk;
            const FoundPlan found = plan_found_for_sessions({a}, {"skip.wav"}, "", by);
            QVERIFY(!found.notes[0].empty());
            for (const std::string& note : found.notes[0]) {
                // Each note must contain exactly one of the two phrases, depending on who
                // answered.
                QCOMPARE(note.find(" on the drives Fast search covers") != std::string::npos, !walk);
                QCOMPARE(note.find(" in the folders searched near the session") != std::string::npos, walk);
            }
        }

        // The search for Pad.wav fails although Kick.wav can be found. The plan must then offer no
        // files at all, yet still hold one list of notes per session, so that indexing by session
        // keeps working.
        Lookup broken = look;
        broken.fails = "Pad.wav";
        FoundPlan failed = plan_found_for_sessions({a, b}, {}, "", broken);
        QVERIFY(failed.search_failed && failed.files.empty());
        QCOMPARE(failed.notes.size(), std::size_t(2));
        QVERIFY(failed.notes[0].empty());

        SetProbe nothing;
        Lookup rl;
        rl.hits["kick.wav"] = {"/found/kick.wav"};
        rl.hits["pad.wav"] = {"/found/pad.wav"};
        // Two references in different folders share the name pad.wav, and the arguments below hold
        // a mapping for kick.wav alone.
        const std::string project = "FILE \"Audio/kick.wav\"\nFILE \"Other/pad.wav\"\nFILE \"More/pad.wav\"\n";
        std::vector<std::string> args = sorvant_found_args(project, "/p/Song.rpp", "/o/Audio Files", nothing, rl, 2000);
        QCOMPARE(args.size(), std::size_t(4));
        QCOMPARE(args[0], std::string("--map"));
        QCOMPARE(args[1], std::string("Audio/kick.wav=/found/kick.wav"));
        QCOMPARE(args[2], std::string("--media-note"));
        QVERIFY(args[3].find(" on the drives Fast search covers") != std::string::npos);
        rl.walk = true;
        args = sorvant_found_args(project, "/p/Song.rpp", "/o/Audio Files", nothing, rl, 2000);
        QVERIFY2(args.size() == 4 && args[3].find(" in the folders searched near the project") != std::string::npos,
                 args.size() == 4 ? args[3].c_str() : "");
        rl.walk = false;
        // One failed search empties the whole result, the mapping for kick.wav included.
        rl.fails = "pad.wav";
        QVERIFY(sorvant_found_args(project, "/p/Song.rpp", "", nothing, rl, 2000).empty());
        QVERIFY(sorvant_found_args(project, "/p/Song.rpp", "", nothing, rl, 0).empty());
    }

    // Without a file index answering, the places and the folder above the session are walked.
    void walkFindsByName() {
        QTemporaryDir dir;
        const std::string root = dir.path().toStdString();
        // Under lib only a/Kick.WAV is to be found, its case being ignored. The others lie seven
        // folders deep, in a folder starting with a dot, or under a longer name.
        for (const char* f : {"lib/a/Kick.WAV", "lib/a/b/c/d/e/f/g/Kick.wav", "lib/.hidden/Kick.wav",
                              "lib/b/Kick.wav.bak", "near/Song/Song.zud", "near/Moved/kick.wav"}) {
            std::filesystem::create_directories(std::filesystem::path(root + "/" + f).parent_path());
            QVERIFY(write_text_file(root + "/" + f, "x"));
        }
        // A folder with the wanted name must not be taken for a file.
        std::filesystem::create_directories(root + "/lib/b/Kick.wav");
        // The second root lies inside the first, and the file must still be listed once.
        QCOMPARE(scan_for_name("kick.wav", {root + "/lib", root + "/lib/a"}, 6, 1000),
                 std::vector<std::string>{root + "/lib/a/Kick.WAV"});
        // With 1 in place of 1000 as the last argument nothing comes back, and neither does a name
        // that contains a separator.
        QVERIFY(scan_for_name("kick.wav", {root + "/lib"}, 6, 1).empty());
        QVERIFY(scan_for_name("a/kick.wav", {root + "/lib"}, 6, 1000).empty());
        // The folder added is the one above the session's own, so files moved to a neighbouring
        // folder are reached.
        QCOMPARE(find_roots({root + "/lib"}, root + "/near/Song/Song.zud"),
                 (std::vector<std::string>{root + "/lib", root + "/near"}));
        // Here the folder above would be "/", and it is not added, which keeps the walk from
        // covering the whole file system.
        QCOMPARE(find_roots({}, "/Song/Song.zud"), std::vector<std::string>{});
        // Only "near" is a root this time, so the Kick files under lib must not turn up.
        FastIndex index(find_roots({}, root + "/near/Song/Song.zud"));
        std::vector<std::string> paths;
        QVERIFY(index.find("Kick.wav", paths));
        QCOMPARE(paths, std::vector<std::string>{root + "/near/Moved/kick.wav"});
        QVERIFY(index.walked());
    }
};

QUORVEL_TEST(RunnerMediaTest);
#include "runner_media_test.moc"
