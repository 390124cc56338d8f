// The history of finished conversions, the verdict on an output path, report file names
// and the reports to delete.
#include <QTest>

#include "app/state/duzeza_records.hpp"
#include "app/testing/testing.hpp"

using namespace duzeza;

namespace {

// The defaults are tied to the tests: the serialized line in text_round_trip spells them out, and
// output_verdicts relies on 5, 6, "s1" and "1.0" being equal to its matching inputs. Changing one
// here means changing it there.
ConversionRecord record(std::string output, std::int64_t size = 10, std::int64_t mtime = 20) {
    ConversionRecord r;
    r.source = "/in/Song.zud";
    r.output = std::move(output);
    r.size = size;
    r.mtime = mtime;
    r.when = "2026-01-02 10:00";
    r.srcsize = 5;
    r.srcmtime = 6;
    r.settings = "s1";
    r.version = "1.0";
    return r;
}

}  // namespace

class RecordsTest : public QObject {
    Q_OBJECT

private slots:
    void text_round_trip() {
        History h;
        QCOMPARE(h.serialize(), std::string("# quorvel conversion history\n"
                                            "# when\tsource\toutput\tsize\tmtime\tsrcsize\tsrcmtime\tsettings\tversion\n"));
        // Only the output is set, so the line written for it shows the defaults: -1 for the four
        // numbers and empty text for the rest. They must survive the round trip as they are.
        ConversionRecord unknown;
        unknown.output = "/out/b.rpp";
        h.add(record("/out/Ä.rpp"));
        h.add(unknown);
        const std::string text = h.serialize();
        QVERIFY(text.find("2026-01-02 10:00\t/in/Song.zud\t/out/Ä.rpp\t10\t20\t5\t6\ts1\t1.0\n") != std::string::npos);
        QVERIFY(text.find("\t\t/out/b.rpp\t-1\t-1\t-1\t-1\t\t\n") != std::string::npos);
        QCOMPARE(History::parse(text).records(), h.records());
    }

    void parse_lines() {
        struct Case {
            const char* text;
            std::vector<ConversionRecord> want;
        };
        // The shortest line that counts has five columns; with four it is dropped. The columns
        // left out keep their defaults, so srcsize and srcmtime stay -1.
        ConversionRecord five;
        five.when = "x";
        five.source = "y";
        five.output = "z";
        five.size = 10;
        five.mtime = 20;
        // A "#" marks a comment only as the very first character; after a space it is part of the
        // first column.
        ConversionRecord spaced = five;
        spaced.when = " #x";
        // Numbers are read as far as they go: "abc" gives 0, "12kB" gives 12, and the space before
        // -3 is skipped.
        ConversionRecord nums = five;
        nums.size = 0;
        nums.mtime = 12;
        nums.srcsize = -3;
        ConversionRecord full = five;
        full.srcsize = 1;
        full.srcmtime = 2;
        full.settings = "s";
        full.version = "v";
        // With all nine columns the CR ends up in the version, a text column, and is kept there.
        // Columns after the ninth are ignored.
        ConversionRecord crlfFull = full;
        crlfFull.version = "v\r";
        const std::vector<Case> cases = {
            {"x\ty\tz\t10\t20", {five}},
            {"x\ty\tz\t10", {}},
            {"# x\ty\tz\t10\t20\n\n", {}},
            {" #x\ty\tz\t10\t20\n", {spaced}},
            {"x\ty\tz\t10\t20\r\n", {five}},  // the CR stays in the mtime column, where the number stops
            {"x\ty\tz\t10\t20\t1\t2\ts\tv\r\n", {crlfFull}},
            {"x\ty\tz\tabc\t12kB\t -3", {nums}},
            {"x\ty\tz\t10\t20\t1\t2\ts\tv\textra\tmore", {full}},
        };
        for (const Case& c : cases) QCOMPARE(History::parse(c.text).records(), c.want);
    }

    void find_and_trim() {
        History h;
        h.add(record("/music/song.rpp", 1));
        h.add(record("/other.rpp", 2));
        h.add(record("/music/song.rpp", 3));
        // The lookup ignores case and takes the newest match, so the third record, of size 3, wins
        // over the first. The whole path has to match: without its extension nothing is found.
        const ConversionRecord* found = h.find_by_output("/Music/Song.RPP");
        QVERIFY(found);
        QCOMPARE(found->size, 3);
        QVERIFY(!h.find_by_output("/music/song"));
        // A limit above the count changes nothing. Trimming drops the oldest records first, so
        // with 2 left "/other.rpp" moves to the front.
        h.trim(5);
        QCOMPARE(h.records().size(), 3u);
        h.trim(2);
        QCOMPARE(h.records().size(), 2u);
        QCOMPARE(h.records().front().output, std::string("/other.rpp"));
        h.trim(0);
        QVERIFY(h.records().empty());
    }

    void output_verdicts() {
        const ConversionRecord ours = record("/o.rpp");
        ConversionRecord unmeasured = ours;
        // The file in the table has the same -1, yet the verdict is NotOurs: two unknown times
        // that are equal prove nothing.
        unmeasured.mtime = -1;
        ConversionRecord oldSource = ours;
        oldSource.srcmtime = -1;
        ConversionRecord noVersion = ours;
        noVersion.version.clear();
        const CurrentInputs same{5, 6, "s1", "1.0"};
        const CurrentInputs otherSettings{5, 6, "s2", "1.0"};
        const CurrentInputs otherVersion{5, 6, "s1", "1.1"};
        const CurrentInputs touched{5, 7, "s1", "1.0"};
        // A size of -1 means that the source could not be measured, so the result cannot be called
        // up to date.
        const CurrentInputs unknown{-1, 6, "s1", "1.0"};
        struct Case {
            bool exists;
            std::int64_t size, mtime;
            const ConversionRecord* rec;
            const CurrentInputs* now;
            OutState want;
        };
        // The last row is the one full match, and every other row spoils something in it. A
        // missing file decides first, then a missing or unmeasured record, then a changed size or
        // time of the output. Only after these do the inputs count, and there an unknown value has
        // the same effect as a changed one: OursUnchanged instead of UpToDate.
        const Case cases[] = {
            {false, 10, 20, &ours, &same, OutState::NoOutput},
            {true, 10, 20, nullptr, &same, OutState::NotOurs},
            {true, 10, -1, &unmeasured, &same, OutState::NotOurs},
            {true, 11, 20, &ours, &same, OutState::EditedSince},
            {true, 10, 21, &ours, &same, OutState::EditedSince},
            {true, 10, 20, &ours, nullptr, OutState::OursUnchanged},
            {true, 10, 20, &ours, &unknown, OutState::OursUnchanged},
            {true, 10, 20, &oldSource, &same, OutState::OursUnchanged},
            {true, 10, 20, &noVersion, &same, OutState::OursUnchanged},
            {true, 10, 20, &ours, &otherSettings, OutState::OursUnchanged},
            {true, 10, 20, &ours, &otherVersion, OutState::OursUnchanged},
            {true, 10, 20, &ours, &touched, OutState::OursUnchanged},
            {true, 10, 20, &ours, &same, OutState::UpToDate},
        };
        for (const Case& c : cases)
            QCOMPARE(static_cast<int>(classify_output(c.exists, c.size, c.mtime, c.rec, c.now)), static_cast<int>(c.want));
        QCOMPARE(std::string(out_state_text(OutState::NoOutput)), std::string());
        QCOMPARE(std::string(out_state_text(static_cast<OutState>(7))),
                 std::string(out_state_text(OutState::NotOurs)));
    }

    void report_names() {
        // The two parts are joined with a space, and each forbidden or control character becomes
        // one hyphen, so "<d>|" turns into "-d--". Accented letters stay. Dots and spaces at the
        // end go, and if nothing is left the name is "report".
        const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
            {{"Song: take 2", "report."}, "Song- take 2 report.txt"},
            {{"a/b\\c", "<d>|\"e\"?*"}, "a-b-c -d---e---.txt"},
            {{"tab\there", "\x01"}, "tab-here -.txt"},
            {{"Café", "Bericht"}, "Café Bericht.txt"},
            {{"", ""}, "report.txt"},
            {{"...", " . "}, "report.txt"},
            {{"x", ""}, "x.txt"},
        };
        for (const auto& [in, want] : cases) QCOMPARE(report_filename(in.first, in.second), std::string(want));
    }

    void pruning() {
        using Names = std::vector<std::string>;
        QCOMPARE(reports_to_prune({"b", "a"}, 2), Names{});
        // The number is how many reports to keep. The names go in unsorted and the lowest come
        // back in order; with two-digit months, text order is also date order.
        QCOMPARE(reports_to_prune({"2026-03 c", "2026-01 a", "2026-02 b", "2026-10 d"}, 2),
                 (Names{"2026-01 a", "2026-02 b"}));
        // Digits compare as text, so "b10" comes before "b9" and "b9" is the one kept.
        QCOMPARE(reports_to_prune({"b10", "b9", "B"}, 1), (Names{"B", "b10"}));
        QCOMPARE(reports_to_prune({"x", "y"}, 0), (Names{"x", "y"}));
    }
};

QUORVEL_TEST(RecordsTest);
#include "records_test.moc"
