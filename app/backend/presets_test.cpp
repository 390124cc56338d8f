// Presets: the file "presets.tsv", saving, applying, matching, wording, renaming and undo.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "app/backend/backend.hpp"
#include "app/testing/testing.hpp"

namespace {

// Drives a Backend's preset functions and compares two things after each step: the preset list in
// memory and the bytes of the file on disk. A slot makes its TempHome first, then may write a file
// with spit, then builds the Backend, which reads that file while it is constructed. Later changes
// go through queue(), settings() or the ForTest accessors, and slurp shows what was saved. The
// flag passed beside a preset name is true for a session preset and false for a strip preset, and
// row -1 goes with strip calls.
QString presetsPath() { return QDir::homePath() + "/.config/quorvel/presets.tsv"; }

// A file that can't be opened gives the same empty bytes as an empty one, so a comparison with
// QByteArray() doesn't prove that the file exists.
QByteArray slurp(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the folder first, because a fresh home may lack it. The QFile closes at the end of the
// function, so all bytes are on disk before a Backend built afterwards reads them.
void spit(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

duzeza::QueueRow row(const char* name) {
    duzeza::QueueRow r;
    r.path = std::string("/s/") + name + ".zud";
    r.name = name;
    r.source = "protools";
    return r;
}

}  // namespace

class PresetsTest : public QObject {
    Q_OBJECT
private slots:
    void fileRoundTripsByteForByte() {
        testing_support::TempHome home;
        // A line holds kind, name, values, destination and report folder, parted by tabs, with
        // 0x1f between the values. The literal is broken after \x1f because the f, a, d and e of
        // "fades" would otherwise be read as more hex digits of the escape.
        const QByteArray file =
            "strip\tClean\tcontent.no_click=1\x1f" "fades.plain=0\t\t\n"
            "session\tTo desk\tfx.bypassed=2\t/Volumes/Desk\t/Volumes/Reports\n"
            "strip\tEmpty\t\t\t\n";
        spit(presetsPath(), file);
        Backend b;
        QCOMPARE(b.queue()->presets().size(), std::size_t(3));
        QCOMPARE(b.queue()->presets()[0].values.at("fades.plain"), std::string("0"));
        QCOMPARE(b.queue()->presets()[1].destination, std::string("/Volumes/Desk"));
        // Saving without a change has to give back the same bytes: same order of lines, same order
        // of values, and empty columns kept as tabs.
        b.queue()->savePresetsFile();
        QCOMPARE(slurp(presetsPath()), file);

        // Saving writes the same form.
        b.queue()->clearPreset(false, -1);
        b.settings()->setFlag("content.no_click", true);
        b.settings()->setFlag("fades.plain", false);
        // Clean stood at the head of the file. Once deleted and saved anew it lands behind the
        // other two, hence the check with endsWith. A flag set to false is stored as "0", not left
        // out.
        b.queue()->deletePreset("Clean", false);
        b.queue()->savePreset("Clean", false, -1);
        QVERIFY(slurp(presetsPath()).endsWith("strip\tClean\tcontent.no_click=1\x1f" "fades.plain=0\t\t\n"));
    }

    void readingTheFile() {
        testing_support::TempHome home;
        // Seven lines go in and five presets come out: the line with only two fields and the one
        // with an empty name are dropped. Three fields are enough, so A is kept with empty
        // folders.
        spit(presetsPath(),
             "strip\tDefault\t\n"
             "strip\tdefault \t\n"
             "session\tDEFAULT\t\n"
             "strip\tA\tfx.bypassed=2\n"
             "strip\tTwo fields\n"
             "strip\t\tcontent.no_click=1\n"
             "Strip\tB\tx=a=b\x1f=skipped\x1f" "content.no_fades=1\x1fnoequals\t/d\t/r\textra\n");
        Backend b;
        const auto& p = b.queue()->presets();
        QCOMPARE(p.size(), std::size_t(5));
        // The reserved name is found whatever its case or outer spaces and gets a suffix.
        // Numbering runs per kind: the second strip preset becomes "saved 2", while the session
        // one starts again at "saved".
        QCOMPARE(p[0].name, QString("Default (saved)"));
        QCOMPARE(p[1].name, QString("Default (saved 2)"));
        QCOMPARE(p[2].name, QString("Default (saved)"));
        QVERIFY(p[2].row);
        QVERIFY(p[3].destination.empty() && p[3].reportDir.empty());
        QVERIFY(!p[4].row);  // any word but "session" is a strip preset
        // A pair is split at its first "=", so "x=a=b" gives x the value "a=b". Pairs with no key
        // or no "=" fall away, and content.no_fades is dropped although it is well formed.
        QCOMPARE(p[4].values, (std::map<std::string, std::string>{{"x", "a=b"}}));
        QCOMPARE(p[4].destination, std::string("/d"));
        // The new names are written back while the file is read, without any save call from the
        // test.
        QVERIFY(slurp(presetsPath()).startsWith("strip\tDefault (saved)\t\t\t\nstrip\tDefault (saved 2)\t"));
    }

    void namesAndRenaming() {
        testing_support::TempHome home;
        Backend b;
        QVERIFY(b.queue()->presetNameReserved(" dEFAULT "));
        QVERIFY(!b.queue()->presetNameReserved("Default (saved)"));
        b.queue()->savePreset(" Default ", false, -1);
        QVERIFY(b.queue()->presets().empty());
        const QString longName(70, 'n');
        // A name is cut to 60 characters when saved, but a lookup doesn't cut: asking for the 70
        // characters finds nothing.
        b.queue()->savePreset(longName, false, -1);
        QCOMPARE(b.queue()->presets().front().name.size(), 60);
        QVERIFY(!b.queue()->presetExists(longName, false));
        b.queue()->savePreset("Mix 10", false, -1);
        b.queue()->savePreset("Mix 2", false, -1);
        // The flag doesn't filter the names, and digits sort by value, so "Mix 2" stands before
        // "Mix 10".
        QCOMPARE(b.queue()->presetNames(true), b.queue()->presetNames(false));
        QCOMPARE(b.queue()->presetNames(true), (QStringList{"Mix 2", "Mix 10", QString(60, 'n')}));

        // Three refusals: a reserved new name, a new name already taken, and an old name that
        // doesn't exist.
        QVERIFY(!b.queue()->renamePreset("Mix 2", "default", false));
        QVERIFY(!b.queue()->renamePreset("Mix 2", "Mix 10", false));
        QVERIFY(!b.queue()->renamePreset("Nothing", "Other", false));
        const int pushes = b.queue()->devUndoPushes();
        // After trimming, the new name equals the old one. That counts as success but must not
        // leave an undo step that would change nothing.
        QVERIFY(b.queue()->renamePreset("Mix 2", " Mix 2 ", false));
        QCOMPARE(b.queue()->devUndoPushes(), pushes);
        QSignalSpy changed(b.queue(), &QueueController::presetsChanged);
        QVERIFY(b.queue()->renamePreset("Mix 2", "Master", false));
        QCOMPARE(changed.count(), 1);
        QVERIFY(b.queue()->presetExists("Master", true));
        // Undo has to put back the file as well as the list, or the next start would bring up
        // "Master" again.
        b.queue()->undo();
        QVERIFY(b.queue()->presetExists("Mix 2", true));
        QVERIFY(!b.queue()->presetExists("Master", true));
        QVERIFY(slurp(presetsPath()).contains("Mix 2"));
    }

    void stripPresets() {
        testing_support::TempHome home;
        Backend b;
        // A preset that holds nothing is the same statement as Default.
        b.queue()->savePreset("Nothing", false, -1);
        b.settings()->setFlag("content.no_click", true);
        b.settings()->setInt("fx.bypassed", 2);
        QCOMPARE(b.queue()->activePreset(false, -1), QString());
        // Applying replaces the pinned settings as a whole: keys the preset doesn't name are
        // removed, not left as they were.
        b.queue()->applyPreset("Nothing", false, -1);
        QVERIFY(!b.settings()->config().has("content.no_click"));
        QVERIFY(!b.settings()->config().has("fx.bypassed"));
        QCOMPARE(b.queue()->activePreset(false, -1), QString("Nothing"));

        // "true" in the configuration matches "1" in a preset, as long as nothing else is pinned.
        spit(presetsPath(), "strip\tClicks\tcontent.no_click=1\t\t\n");
        // A second Backend is needed to read the new file, since the first one already holds its
        // own list.
        Backend c;
        c.settings()->configForTest().set("content.no_click", "true");
        QCOMPARE(c.queue()->activePreset(false, -1), QString("Clicks"));
        // One more pinned key ends the match, even with the value "0".
        c.settings()->configForTest().set("fx.bypassed", "0");
        QCOMPARE(c.queue()->activePreset(false, -1), QString());

        // Saving a strip preset over a session preset of the same name turns it into a strip one.
        c.queue()->queueForTest().rows.push_back(row("Song"));
        c.queue()->queueForTest().rows[0].overrides["fx.bypassed"] = "1";
        c.queue()->savePreset("Shared", true, 0);
        QVERIFY(c.queue()->presets().back().row);
        // The name is shared across the kinds, so this save replaces the session preset. The list
        // stays at two, Clicks and Shared.
        c.queue()->savePreset("Shared", false, -1);
        QCOMPARE(c.queue()->presets().size(), std::size_t(2));
        QVERIFY(!c.queue()->presets().back().row);
        c.queue()->applyPreset("Clicks", false, -1);
        QVERIFY(!c.settings()->config().has("fx.bypassed"));
        QCOMPARE(c.settings()->config().get("content.no_click", ""), std::string("true"));
        // While a conversion runs, clearing is ignored and the pinned key stays.
        c.runner()->setConvertingForTest(true);
        c.queue()->clearPreset(false, -1);
        QVERIFY(c.settings()->config().has("content.no_click"));
    }

    void sessionPresets() {
        testing_support::TempHome home;
        Backend b;
        duzeza::Queue& q = b.queue()->queueForTest();
        for (const char* n : {"A", "B", "C"}) q.rows.push_back(row(n));
        q.rows[0].overrides = {{"fx.bypassed", "2"}, {"output.suffix", "_a"}, {"content.no_click", "true"}};
        q.rows[0].dest_folder = "/out";
        b.queue()->savePreset("Desk", true, 0);
        const Preset& saved = b.queue()->presets().front();
        // The row's output.suffix isn't taken into the preset; the other two overrides and the
        // destination are.
        QCOMPARE(saved.values, (std::map<std::string, std::string>{{"content.no_click", "true"}, {"fx.bypassed", "2"}}));
        QCOMPARE(saved.destination, std::string("/out"));

        // Applied to an unmarked row: that row only; its own suffix survives.
        q.rows[1].overrides["output.suffix"] = "_b";
        b.queue()->applyPreset("Desk", true, 1);
        // The stored "true" arrives in the row as "1", and the row's own suffix is merged in, not
        // overwritten. The match below ignores that suffix too.
        QCOMPARE(q.rows[1].overrides,
                 (std::map<std::string, std::string>{{"content.no_click", "1"}, {"fx.bypassed", "2"}, {"output.suffix", "_b"}}));
        QCOMPARE(q.rows[1].dest_folder, std::string("/out"));
        QVERIFY(q.rows[2].overrides.empty());
        QCOMPARE(b.queue()->activePreset(true, 1), QString("Desk"));

        b.queue()->clearPreset(true, 1);
        QCOMPARE(q.rows[1].overrides, (std::map<std::string, std::string>{{"output.suffix", "_b"}}));
        QVERIFY(q.rows[1].dest_folder.empty());
        const int pushes = b.queue()->devUndoPushes();
        b.queue()->clearPreset(true, 1);  // nothing pinned: no undo step
        QCOMPARE(b.queue()->devUndoPushes(), pushes);
        // With three rows, row 7 must be refused before an undo step is taken.
        b.queue()->applyPreset("Desk", true, 7);  // out of range: nothing
        QCOMPARE(b.queue()->devUndoPushes(), pushes);
        QCOMPARE(b.queue()->activePreset(true, 7), QString());
    }

    void summaries() {
        testing_support::TempHome home;
        spit(presetsPath(),
             "session\tOut\tfx.bypassed=2\t/dest\t\n"
             "strip\tBlank\t\t\t\n"
             "strip\tNo stand-ins\tfx.no_stand_ins=1\x1f" "output.suffix=\t\t\n");
        Backend b;
        // The destination counts as a change of its own, so one setting and one folder give 2. The
        // session preset is found although the flag asks for a strip one.
        QCOMPARE(b.queue()->presetSummary("Out", false), QString("Bypassed plug-ins: Left out \u00b7 a destination"));
        QCOMPARE(b.queue()->presetChangeCount("Out", false), 2);
        QCOMPARE(b.queue()->presetSummary(" Blank ", false), QString("nothing pinned"));
        QCOMPARE(b.queue()->presetChangeCount("Blank", false), 0);
        // The key is worded the other way round, so "1" reads as "off". The suffix is neither
        // worded nor counted, which leaves 1.
        QCOMPARE(b.queue()->presetSummary("No stand-ins", false), QString("Replace Avid plug-ins with REAPER's: off"));
        QCOMPARE(b.queue()->presetChangeCount("No stand-ins", false), 1);
        QCOMPARE(b.queue()->presetSummary("Missing", false), QString());
        QCOMPARE(b.queue()->presetChangeCount("Missing", false), 0);
    }

    void deletingAndUndo() {
        testing_support::TempHome home;
        spit(presetsPath(), "strip\tKeep\tfades.plain=1\t\t\n");
        Backend b;
        QSignalSpy changed(b.queue(), &QueueController::presetsChanged);
        b.queue()->deletePreset("Default", false);
        b.queue()->deletePreset("Nope", false);
        // Deleting the reserved name or an unknown one must send no signal.
        QCOMPARE(changed.count(), 0);
        b.queue()->deletePreset("Keep", false);
        QVERIFY(b.queue()->presets().empty());
        QCOMPARE(slurp(presetsPath()), QByteArray());
        // Reading the file leaves the revision at 0. The deletion makes it 1 and the undo 2, so it
        // goes up on undo too and never back.
        QCOMPARE(b.queue()->presetRev(), 1);
        b.queue()->undo();
        QCOMPARE(b.queue()->presets().size(), std::size_t(1));
        QCOMPARE(slurp(presetsPath()), QByteArray("strip\tKeep\tfades.plain=1\t\t\n"));
        QCOMPARE(b.queue()->presetRev(), 2);
    }
};

// The moc include after this line is needed because a Q_OBJECT class defined in a .cpp file has
// its meta-object code generated into that file.
QUORVEL_TEST(PresetsTest);
#include "presets_test.moc"
