// The settings backup file: what its reader refuses and accepts, the text its writer makes,
// and the Backend's export, import and its undo.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "app/backend/backend.hpp"
#include "app/state/duzeza_backup.hpp"
#include "app/testing/testing.hpp"

// Checks the settings backup from its text format up to the Backend's import and undo. The reader
// and writer tests pass strings straight to the backup functions, while the others build a Backend
// after a TempHome and work with real files. An import has two steps: prepareSettingsImport reads
// a file and holds the result, then applySettingsImport uses it up, unless dropSettingsImport
// discards it first. A refused file must leave nothing to apply.
class BackupTest : public QObject {
    Q_OBJECT
private slots:
    void readerRefusals();
    void readerAccepts();
    void writerLayout();
    void exportPrepareApply();
    void prepareRefusals();
    void sameComputerRoundTrip();
};

using namespace duzeza;

namespace {

// Builds the smallest file the reader takes around the given members, so a refusal comes from
// those members alone. Settings are passed without their braces, but presets need their own
// brackets and are left out when empty.
std::string wrap(const std::string& settings, const std::string& presets = "") {
    std::string s = R"({"format": "quorvel-settings", "version": 1, "settings": {)" + settings + "}";
    if (!presets.empty()) s += R"(, "presets": )" + presets;
    return s + "}";
}

// The arrays sit inside the top-level object, so depth 12 makes 13 levels in all. That is the
// deepest text the table below accepts; one more is refused.
std::string nested(int depth) {
    std::string s = R"({"format": "quorvel-settings", "version": 1, "settings": {}, "x": )";
    for (int i = 0; i < depth; ++i) s += "[";
    for (int i = 0; i < depth; ++i) s += "]";
    return s + "}";
}

// A file that cannot be opened reads as empty, so a caller cannot tell a missing file from an
// empty one.
QByteArray slurp(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The parent folders are made first because QFile does not create them. An existing file is
// replaced.
void spit(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

}  // namespace

// Runs each text through the reader and checks both the status and the reason. Status 0 is
// accepted, 1 is blank, 2 is not a settings file, 3 is a newer version and 4 is a value that is
// not allowed.
void BackupTest::readerRefusals() {
    std::string many = R"({"format": "quorvel-settings", "version": 1, "settings": {}, "x": [)";
    // Builds an array of 4001 zeros, about 8 KB of text. The refusal therefore comes from the
    // number of values, not from the size limit.
    for (int i = 0; i < 4001; ++i) many += i ? ",0" : "0";
    many += "]}";
    // The oversized case is 2097153 spaces, one byte over 2 MiB, before an otherwise parsable
    // object. Malformed JSON gives the reason "not JSON", a wrong field gives the field's name,
    // and a bad value gives its setting key, with the preset's name in front when it sits in a
    // preset.
    const std::tuple<std::string, int, std::string> cases[] = {
        {" \t\r\n", 1, ""},
        {std::string(2097153, ' ') + "{}", 2, "larger than 2 MiB"},
        {"\xEF\xBB\xBF", 2, "not JSON"},
        {"{", 2, "not JSON"},
        {"[]", 2, "not a JSON object"},
        {"{} x", 2, "not a JSON object"},
        {R"({"format": "other", "version": 1, "settings": {}})", 2, "format"},
        {R"({"version": 1, "settings": {}})", 2, "format"},
        {R"({"format": "quorvel-settings", "version": 0, "settings": {}})", 2, "version"},
        {R"({"format": "quorvel-settings", "version": 1.5, "settings": {}})", 2, "version"},
        {R"({"format": "quorvel-settings", "version": +1, "settings": {}})", 2, "not JSON"},
        {R"({"format": "quorvel-settings", "version": "1", "settings": {}})", 2, "version"},
        {R"({"format": "quorvel-settings", "version": -, "settings": {}})", 2, "not JSON"},
        {R"({"format": "quorvel-settings", "version": 2, "settings": {}})", 3, "version above 1"},
        {R"({"format": "quorvel-settings", "version": 1})", 2, "settings"},
        {R"({"format": "quorvel-settings", "version": 1, "settings": []})", 2, "settings"},
        {wrap(R"("ui.theme": "blue")"), 4, "ui.theme"},
        {wrap(R"("content.no_click": "maybe")"), 4, "content.no_click"},
        {wrap(R"("content.no_click": null)"), 4, "content.no_click"},
        {wrap(R"("output.suffix": "a/b")"), 4, "output.suffix"},
        {wrap(R"("output.suffix": ")" + std::string(61, 's') + "\""), 4, "output.suffix"},
        {wrap(R"("daw.color.reaper": "#123456")"), 4, "daw.color.reaper"},
        {wrap(R"("fx.bypassed": "3")"), 4, "fx.bypassed"},
        {wrap("", R"({"kind": "strip"})"), 2, "presets"},
        {wrap("", R"([{"kind": "strip", "name": "A", "values": {"fx.bypassed": 5}}])"), 4, "preset A: fx.bypassed"},
        {wrap(R"("k": "a\u12x4")"), 2, "not JSON"},
        {wrap(R"("k": "\udc00")"), 2, "not JSON"},
        {wrap(R"("k": "\ud800x")"), 2, "not JSON"},
        // Qt's parser takes a raw TAB in a string; the value check still refuses it.
        {wrap("\"output.suffix\": \"tab\there\""), 4, "output.suffix"},
        {wrap("\"k\": \"bad\xff\""), 2, "not JSON"},
        {wrap(R"("fx.bypassed": 1.5)"), 4, "fx.bypassed"},
        {nested(12), 0, ""},
        {nested(13), 2, "not JSON"},
        {many, 2, "not JSON"},
    };
    for (const auto& [text, status, why] : cases) {
        BackupFile out;
        // The old content shows that a refusal clears the result instead of leaving what the
        // caller had in it.
        out.app = "left over";
        std::string got_why;
        const int got = backup_read(text, out, got_why);
        // The message carries the first 90 characters of the text to identify the failing row
        // without printing megabytes.
        QVERIFY2(got == status, qPrintable(QString::fromStdString(text.substr(0, 90)) + " -> " + QString::number(got)));
        QCOMPARE(got_why, why);
        if (status != 0) QVERIFY(out.app.empty() && out.settings.empty());
    }
    // Each status has its own sentence for the user. Success gives an empty string, and a number
    // outside the known ones, here 9, gets the general sentence.
    QCOMPARE(backup_refusal(1), std::string("That file is empty."));
    QCOMPARE(backup_refusal(2), std::string("That file is not a quorvel settings file."));
    QCOMPARE(backup_refusal(3), std::string("That file was written by a newer quorvel. Update quorvel to import it."));
    QCOMPARE(backup_refusal(4), std::string("That file holds a setting value quorvel does not accept."));
    QCOMPARE(backup_refusal(9), std::string("That file could not be imported."));
    QCOMPARE(backup_refusal(0), std::string());
}

// Feeds the reader one untidy but acceptable file and checks what is normalised, what is dropped
// without a refusal and how presets are renamed.
void BackupTest::readerAccepts() {
    // The byte order mark is skipped when JSON follows it, though alone it is refused above. The
    // keys may come in any order, and "written" holding a number is read as empty instead of
    // failing the file.
    const std::string text = "\xEF\xBB\xBF" R"({"version": 1, "format": "quorvel-settings", "app": "1.2",
        "written": 7, "settings": {
          "ui.theme": " Light ", "ask.large_copy_gb": 0, "crash.offer": false,
          "content.no_click": true, "content.skip_hidden": "off", "daw.color.reaper": "#EF1D26",
          "daw.color.nope": "#ef1d26", "dest.path": "/x", "foo": [1], "library.only": "1",
          "output.suffix": " mix", "color.clip_scheme.reaper.protools": "-0",
          "fx.bypassed": 1, "fx.bypassed": 2, "name": "\u00e9\ud83d\ude00"},
        "presets": [
          {"kind": "strip", "name": "Default", "values": {"fades.plain": "yes", "dest.mode": "9"}},
          {"kind": "strip", "name": " default ", "values": {}},
          {"kind": "session", "name": "DEFAULT", "values": {"output.suffix": "<none>"}},
          {"kind": "strip", "name": "Twin"}, {"kind": "strip", "name": "Twin", "values": {"fades.plain": 1}},
          {"kind": "Strip", "name": "Skipped"}, {"kind": "strip"}, {"kind": "strip", "name": 3},
          {"kind": "strip", "name": "   "}, 17]})";
    BackupFile out;
    std::string why;
    QCOMPARE(backup_read(text, out, why), 0);
    QCOMPARE(out.version, 1);
    QCOMPARE(out.app, std::string("1.2"));
    QCOMPARE(out.written, std::string());
    // Values come out in one stored form: " Light " becomes light, false and "off" become 0, the
    // colour is lowercased, and 0 is raised to the minimum of 1. For the repeated fx.bypassed the
    // last value wins, giving 2. The leading space of the suffix is kept. Unknown keys, an unknown
    // DAW's colour and dest.path are absent, and comparing the whole map proves it.
    const std::map<std::string, std::string> settings = {
        {"ask.large_copy_gb", "1"},   {"color.clip_scheme.reaper.protools", "0"}, {"content.no_click", "1"},
        {"content.skip_hidden", "0"}, {"crash.offer", "0"},                      {"daw.color.reaper", "#ef1d26"},
        {"fx.bypassed", "2"},         {"library.only", "1"},                     {"output.suffix", " mix"},
        {"ui.theme", "light"},
    };
    QCOMPARE(out.settings, settings);
    // Ten entries leave four presets. The second Twin is dropped as a duplicate, and five are
    // skipped: a kind in the wrong case, a missing name, a name that is a number, a blank name and
    // an entry that is not an object.
    QCOMPARE(out.presets.size(), std::size_t(4));
    // Default is reserved, compared without case or outer spaces, so an imported one is renamed.
    // The strip " default " would then collide and gets "imported 2", while the session preset is
    // numbered apart from the strips.
    QCOMPARE(out.presets[0].name, std::string("Default (imported)"));
    // "yes" is stored as 1, and dest.mode is left out because it is not a preset key.
    QCOMPARE(out.presets[0].values, (std::map<std::string, std::string>{{"fades.plain", "1"}}));
    QCOMPARE(out.presets[1].name, std::string("Default (imported 2)"));
    QCOMPARE(out.presets[2].name, std::string("Default (imported)"));
    QVERIFY(out.presets[2].session);
    QCOMPARE(out.presets[2].values.at("output.suffix"), std::string("<none>"));
    QCOMPARE(out.presets[3].name, std::string("Twin"));
    // The first Twin has no values and the second sets fades.plain, so an empty map shows that the
    // first one is kept.
    QVERIFY(out.presets[3].values.empty());

    std::string v;
    // A number above the range is clamped, 5000 to 999, and leading zeros go, 02 to 2. A flag
    // takes no 2, and a number of 19 digits is refused outright instead of being clamped.
    QVERIFY(backup_clean_value("ask.large_copy_gb", "5000", v) && v == "999");
    QVERIFY(backup_clean_value("library.sort", "02", v) && v == "2");
    QVERIFY(!backup_clean_value("library.only", "2", v));
    QVERIFY(!backup_clean_value("ask.large_copy_gb", "1234567890123456789", v));
    QVERIFY(!backup_clean_value("dest.path", "/x", v));
    // A DAW colour travels only for a known id in its exact case.
    QVERIFY(backup_travels("daw.color.dawproject"));
    QVERIFY(!backup_travels("daw.color.Reaper"));
    QVERIFY(backup_preset_key("media.share_audio"));
    QVERIFY(!backup_preset_key("dest.mode"));
}

// Compares the written text in full, then reads it back, so a change to the layout or to the value
// checks shows up here.
void BackupTest::writerLayout() {
    // The writer drops what the reader would not take instead of failing: dest.path does not
    // travel, 9 is out of range for fx.bypassed, and the suffix holds characters that are not
    // allowed. The other two are written as 1 and dark.
    const std::map<std::string, std::string> settings = {
        {"content.no_click", "true"}, {"dest.path", "/x"}, {"fx.bypassed", "9"},
        {"output.suffix", "q\"\\\t"},  {"ui.theme", "Dark"}};
    // The preset without a name is left out, but one with a name and no values stays. Clean keeps
    // only fades.plain, since dest.mode is no preset key and "x" is no number.
    std::vector<BackupPreset> presets = {
        {false, "Clean", {{"fades.plain", "on"}, {"dest.mode", "1"}, {"fx.bypassed", "x"}}},
        {true, "Desk", {{"output.suffix", "<none>"}}},
        {false, "", {{"fades.plain", "1"}}},
        {false, "Empty", {}},
    };
    QCOMPARE(backup_write(settings, presets, "1.2", "2025-10-16T09:30:00Z"),
             std::string("{\n"
                         "  \"format\": \"quorvel-settings\",\n"
                         "  \"version\": 1,\n"
                         "  \"app\": \"1.2\",\n"
                         "  \"written\": \"2025-10-16T09:30:00Z\",\n"
                         "  \"settings\": {\n"
                         "    \"content.no_click\": \"1\",\n"
                         "    \"ui.theme\": \"dark\"\n"
                         "  },\n"
                         "  \"presets\": [\n"
                         "    {\"kind\": \"strip\", \"name\": \"Clean\", \"values\": {\"fades.plain\": \"1\"}},\n"
                         "    {\"kind\": \"session\", \"name\": \"Desk\", \"values\": {\"output.suffix\": \"<none>\"}},\n"
                         "    {\"kind\": \"strip\", \"name\": \"Empty\", \"values\": {}}\n"
                         "  ]\n"
                         "}\n"));
    // Empty collections stay on one line as {} and [], and the control character is written as an
    // escape.
    QCOMPARE(backup_write({}, {}, "1.2", "t\x01"),
             std::string("{\n  \"format\": \"quorvel-settings\",\n  \"version\": 1,\n  \"app\": \"1.2\",\n"
                         "  \"written\": \"t\\u0001\",\n  \"settings\": {},\n  \"presets\": []\n}\n"));
    // What the writer makes, the reader takes.
    BackupFile back;
    std::string why;
    QCOMPARE(backup_read(backup_write(settings, presets, "1.2", "now"), back, why), 0);
    // Two settings and three presets are what the writer kept above, so reading back loses nothing
    // more.
    QCOMPARE(back.settings.size(), std::size_t(2));
    QCOMPARE(back.presets.size(), std::size_t(3));
    // A name with a byte that starts no character is written as the character of its value,
    // which the reader takes.
    const std::string written = backup_write({}, {{false, "Caf\xe9", {}}}, "1.2", "now");
    QVERIFY(written.find("\"name\": \"Caf\\u00e9\"") != std::string::npos);
    QCOMPARE(backup_read(written, back, why), 0);
    // The single byte e9 returns as U+00E9 in UTF-8, which takes the two bytes c3 a9.
    QCOMPARE(back.presets.at(0).name, std::string("Caf\xc3\xa9"));
}

// Exports on one home and imports on another whose settings differ, then undoes and redoes the
// import. Giving the second home different values lets each check tell an imported value from a
// local one.
void BackupTest::exportPrepareApply() {
    testing_support::TempHome home;
    const QString data = QDir::homePath() + "/.config/quorvel";
    spit(data + "/presets.tsv",
         "strip\tClean\tcontent.no_click=1\t\t\n"
         "session\tDesk\tfx.bypassed=2\x1fmedia.share_audio=0\t/Volumes/Desk\t\n");
    const QString file = QDir::homePath() + "/backup/quorvel-settings.json";
    QDir().mkpath(QDir::homePath() + "/backup");
    {
        // The inner scope ends the first Backend before the second home is set up, so the two
        // never exist together.
        Backend b;
        b.settings()->setFlag("content.skip_hidden", true);
        b.setDawColor("reaper", "#2FD35C");
        b.settings()->setDestMode(2);
        b.settings()->setDestPath("/Volumes/Out");
        // The converter path and the destination folder belong to one computer. They are set here
        // so that the checks on the file can show they were left out.
        b.settings()->configForTest().set("converter.path", "/opt/harlune");
        // An empty path fails without a message, while a folder that does not exist fails with one
        // and is not created.
        QCOMPARE(b.settings()->exportSettings(""), (QVariantMap{{"ok", false}, {"message", ""}}));
        QVariantMap r = b.settings()->exportSettings(file);
        QCOMPARE(r["ok"].toBool(), true);
        QCOMPARE(r["message"].toString(), QString("Saved quorvel-settings.json."));
        QCOMPARE(b.settings()->exportSettings(QDir::homePath() + "/no/such/folder/x.json")["message"].toString(),
                 QString("quorvel could not write that file."));
    }
    const QByteArray written = slurp(file);
    QVERIFY(written.contains("\"daw.color.reaper\": \"#2fd35c\""));
    QVERIFY(written.contains("\"content.skip_hidden\": \"1\""));
    QVERIFY(!written.contains("converter.path"));
    QVERIFY(!written.contains("/Volumes/Out"));

    // On a second computer with settings of its own.
    testing_support::TempHome other;
    spit(QDir::homePath() + "/.config/quorvel/presets.tsv", "strip\tMine\tfades.plain=1\t\t\n");
    Backend b;
    b.settings()->setFlag("fades.plain", true);
    b.settings()->setInt("comments.mode", 1);
    b.settings()->configForTest().set("converter.path", "/usr/bin/harlune");
    b.settings()->setThemeMode("light");
    b.setDawColor("reaper", "#b651a1");
    QVariantMap prep = b.settings()->prepareSettingsImport(file);
    QCOMPARE(prep["ok"].toBool(), true);
    QCOMPARE(prep["message"].toString(), QString());
    QCOMPARE(prep["name"].toString(), QString("quorvel-settings.json"));
    QCOMPARE(prep["presets"].toInt(), 2);
    // The first computer never chose a theme, yet prepare reports dark, which differs from the
    // light set here.
    QCOMPARE(prep["theme"].toString(), QString("dark"));
    const int settings = prep["settings"].toInt();
    QVERIFY(settings > 2);

    // During a conversion an import is refused but stays prepared: the apply further down works
    // without a second prepare.
    b.runner()->setConvertingForTest(true);
    QCOMPARE(b.settings()->applySettingsImport()["message"].toString(),
             QString("Finish or cancel the conversion to import settings."));
    b.runner()->setConvertingForTest(false);

    // The spies start after the refused attempt, so they count only the real import. It must send
    // each signal once, not once per preset or colour.
    QSignalSpy presetsChanged(b.queue(), &QueueController::presetsChanged);
    QSignalSpy dawsChanged(&b, &Backend::dawsChanged);
    QVariantMap applied = b.settings()->applySettingsImport();
    QCOMPARE(applied["ok"].toBool(), true);
    QCOMPARE(applied["message"].toString(), QString("Imported %1 settings and 2 presets.").arg(settings));
    QCOMPARE(presetsChanged.count(), 1);
    QCOMPARE(dawsChanged.count(), 1);
    QVERIFY(b.settings()->skipHidden());
    // Plain fades and the comments mode were changed only on this computer, and the import still
    // puts them back to 0.
    QVERIFY(!b.settings()->plainFades());
    QCOMPARE(b.settings()->commentsMode(), 0);
    QCOMPARE(b.dawColor("reaper"), QString("#2fd35c"));
    // The converter path set on this computer survives, since the file carries none.
    QCOMPARE(b.settings()->config().get("converter.path", ""), std::string("/usr/bin/harlune"));
    QCOMPARE(b.settings()->destMode(), 1);  // a custom path with no folder set here
    // The imported presets replace the list: Mine is gone, not merged with the others.
    QCOMPARE(b.queue()->presetNames(false), (QStringList{"Clean", "Desk"}));
    // Desk had a folder on the first computer. The folder does not travel, so the imported preset
    // has none.
    QVERIFY(b.queue()->presets()[1].destination.empty());
    QCOMPARE(b.queue()->presets()[1].values, (std::map<std::string, std::string>{{"fx.bypassed", "2"}}));
    // A successful apply uses up the prepared import, so a second call has nothing to do and fails
    // without a message.
    QCOMPARE(b.settings()->applySettingsImport(), (QVariantMap{{"ok", false}, {"message", ""}}));

    QCOMPARE(b.settings()->themeMode(), QString("dark"));

    // One undo brings the settings and the presets back, the theme and the DAW colours with
    // them; redo takes the imported ones again.
    b.queue()->undo();
    QCOMPARE(b.settings()->themeMode(), QString("light"));
    QCOMPARE(b.dawColor("reaper"), QString("#b651a1"));
    // The redo shows that the undo step keeps the imported values too. The next undo returns to
    // the local state, which the checks after it go through in full.
    b.queue()->redo();
    QCOMPARE(b.settings()->themeMode(), QString("dark"));
    QCOMPARE(b.dawColor("reaper"), QString("#2fd35c"));
    b.queue()->undo();
    QCOMPARE(b.settings()->themeMode(), QString("light"));
    QVERIFY(b.settings()->plainFades());
    QVERIFY(!b.settings()->skipHidden());
    QCOMPARE(b.settings()->commentsMode(), 1);
    QCOMPARE(b.queue()->presetNames(false), QStringList{"Mine"});
    // The undo also writes the old presets back to disk, not just to memory.
    QVERIFY(slurp(QDir::homePath() + "/.config/quorvel/presets.tsv").startsWith("strip\tMine\t"));

    // A dropped import is not applied.
    QVERIFY(b.settings()->prepareSettingsImport(file)["ok"].toBool());
    // Dropping after a successful prepare must leave the same state as never preparing, so the
    // apply fails.
    b.settings()->dropSettingsImport();
    QCOMPARE(b.settings()->applySettingsImport()["ok"].toBool(), false);
}

// Gives prepare one file for each kind of refusal and checks the sentence shown to the user. The
// same Backend serves all cases, so nothing may carry over from one to the next.
void BackupTest::prepareRefusals() {
    testing_support::TempHome home;
    Backend b;
    const QString dir = QDir::homePath();
    spit(dir + "/blank.json", "   \n");
    // These are only spaces, like the blank file, but one byte over 2 MiB. The message expected is
    // not the one for an empty file, so the size has to be judged first.
    spit(dir + "/big.json", QByteArray(2097153, ' '));
    spit(dir + "/newer.json", R"({"format": "quorvel-settings", "version": 2, "settings": {}})");
    spit(dir + "/bad.json", QByteArray::fromStdString(wrap(R"("ui.theme": "blue")")));
    // The folder itself is one of the paths: it exists but cannot be read as a file, so it gets
    // the same message as a missing one.
    const std::pair<QString, QString> cases[] = {
        {dir + "/missing.json", "quorvel could not read that file."},
        {dir, "quorvel could not read that file."},
        {dir + "/blank.json", "That file is empty."},
        {dir + "/big.json", "That file is not a quorvel settings file."},
        {dir + "/newer.json", "That file was written by a newer quorvel. Update quorvel to import it."},
        {dir + "/bad.json", "That file holds a setting value quorvel does not accept."},
    };
    for (const auto& [path, message] : cases) {
        QVariantMap r = b.settings()->prepareSettingsImport(path);
        QCOMPARE(r["ok"].toBool(), false);
        QCOMPARE(r["message"].toString(), message);
        // After a refused prepare there must be nothing held for apply to take.
        QCOMPARE(b.settings()->applySettingsImport()["ok"].toBool(), false);
    }
    // The default is a URL, so it is turned into a local path before its file name is compared.
    QVERIFY(b.settings()->settingsBackupDefault().toLocalFile().endsWith("/quorvel-settings.json"));
    QCOMPARE(b.settings()->devSettingsFile(), QString());
}

// Imports a file on the computer that wrote it, where the presets are already the same. The import
// must succeed without touching the presets file.
void BackupTest::sameComputerRoundTrip() {
    testing_support::TempHome home;
    Backend b;
    b.settings()->setFlag("content.no_click", true);
    b.queue()->savePreset("Clicks", false, -1);
    const QString file = QDir::homePath() + "/s.json";
    QVERIFY(b.settings()->exportSettings(file)["ok"].toBool());
    // The file's bytes and the preset revision are both taken before the import, so either kind of
    // change would be noticed.
    const QByteArray presetsBefore = slurp(QDir::homePath() + "/.config/quorvel/presets.tsv");
    const int rev = b.queue()->presetRev();
    QVERIFY(b.settings()->prepareSettingsImport(file)["ok"].toBool());
    // Only the nine characters of "Imported " are compared, because the count of settings after
    // them does not matter here.
    QCOMPARE(b.settings()->applySettingsImport()["message"].toString().left(9), QString("Imported "));
    QCOMPARE(b.queue()->presetRev(), rev);  // the same presets: the file is not rewritten
    QCOMPARE(slurp(QDir::homePath() + "/.config/quorvel/presets.tsv"), presetsBefore);
    QCOMPARE(b.settings()->config().get("content.no_click", ""), std::string("1"));
}

QUORVEL_TEST(BackupTest);
#include "backup_test.moc"
