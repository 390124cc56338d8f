// The interface's Qt Quick Test tables, offscreen: every document made by the test engines
// finds the interface and style modules and a real `backend` and `shell` over a temporary home
// folder, or, for a table whose first line reads "// backend: recording", the recording stand-in
// of tests/RecordingBackend.qml (and its `shell` child).
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQuickTest/quicktest.h>
#include <memory>

#include "app/backend/backend.hpp"
#include "app/backend/queue/queue_model.hpp"
#include "app/state/duzeza_daws.hpp"
#include "app/state/duzeza_sniff.hpp"
#include "app/shell/image_providers.hpp"
#include "app/shell/shell.hpp"

// What the tables over the real backend need that QML cannot do: copies of the bundled
// sessions and projects under fresh names, and a row put into a check state.
class Fixtures : public QObject {
    Q_OBJECT
public:
    explicit Fixtures(Backend*& backend) : backend_(backend) {}
    // `count` copies of testdata/`source`, named `stem` and a four-digit number; their paths.
    Q_INVOKABLE QStringList copies(const QString& source, int count, const QString& stem) {
        const QString from = QStringLiteral(QUORVEL_TESTDATA "/") + source;
        const QString folder = dir_.path() + "/" + stem;
        QDir().mkpath(folder);
        QStringList out;
        for (int i = 1; i <= count; ++i) {
            const QString to = folder + QStringLiteral("/%1 %2.%3").arg(stem).arg(i, 4, 10, QChar('0')).arg(QFileInfo(from).suffix());
            if (!QFileInfo::exists(to)) QFile::copy(from, to);
            out << to;
        }
        return out;
    }
    Q_INVOKABLE QList<QUrl> urls(const QStringList& paths) {
        QList<QUrl> out;
        for (const QString& p : paths) out << QUrl::fromLocalFile(p);
        return out;
    }
    Q_INVOKABLE void setRowState(int row, int state) {
        auto& rows = backend_->queue()->queueForTest().rows;
        if (row < 0 || row >= static_cast<int>(rows.size())) return;
        rows[static_cast<std::size_t>(row)].state = state;
        static_cast<QueueModel*>(backend_->queue()->queueModel())->rowChanged(row);
        emit backend_->queue()->queueChanged();
    }
    // The first Behavior declared in `item`: QML lists a Behavior in none of the item's own lists.
    Q_INVOKABLE QObject* behaviorIn(QObject* item) {
        if (item)
            for (QObject* c : item->children())
                if (c->inherits("QQuickBehavior")) return c;
        return nullptr;
    }
        Q_INVOKABLE void setConverting(bool on) { backend_->runner()->setConvertingForTest(on); }
    // A configuration value set as if read from quorvel.cfg (the web addresses, for instance).
    Q_INVOKABLE void setConfig(const QString& key, const QString& value) {
        backend_->settings()->configForTest().set(key.toStdString(), value.toStdString());
    }
    // A history of `count` conversions named `stem` and a number, in one run stamped `when`:
    // originals of the given extension, written projects and reports under the temporary
    // folder when `files` is true; their output paths.
    Q_INVOKABLE QStringList loadConversions(int count, const QString& stem, const QString& ext, const QString& when,
                                            bool files) {
        ConversionList list = backend_->history()->conversionsData().conversions;
        QStringList out;
        for (int i = 1; i <= count; ++i) {
            list << conversion(QStringLiteral("%1 %2").arg(stem).arg(i, 4, 10, QChar('0')), 1, ext, when, files);
            out << list.back().output;
        }
        backend_->history()->conversionsForTest().loadAll(list);
        emit backend_->history()->conversionsChanged();
        emit backend_->history()->selectionChanged();
        return out;
    }
    // One conversion of run `run` added as a finished run adds it.
    Q_INVOKABLE void addConversion(const QString& name, int run, const QString& ext, const QString& when) {
        backend_->history()->conversionsForTest().add(conversion(name, run, ext, when, false));
        emit backend_->history()->conversionsChanged();
    }
    // A conversion of run 1 that ended with `problem` under the problem id `id`.
    Q_INVOKABLE void addProblem(const QString& name, const QString& id, const QString& problem, bool ok) {
        Conversion c = conversion(name, 1, ".zud", "2026-01-05 10:00", false);
        c.ok = ok;
        c.problem = problem;
        c.problemId = id;
        backend_->history()->conversionsForTest().add(c);
        emit backend_->history()->conversionsChanged();
    }
    Q_INVOKABLE void clearConversions() {
        backend_->history()->setSelectedConversion(-1);
        backend_->history()->conversionsForTest().loadAll({});
        emit backend_->history()->conversionsChanged();
    }
    Q_INVOKABLE bool exists(const QString& path) { return QFileInfo::exists(path); }
    // A file `name` of the temporary folder holding `text`; its path.
    Q_INVOKABLE QString writeFile(const QString& name, const QString& text) {
        const QString path = dir_.path() + "/" + name;
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(text.toUtf8());
        return path;
    }
    Q_INVOKABLE QString tempPath(const QString& name) { return dir_.path() + "/" + name; }
    // `path` as a relative path from this program's working folder, as a user might type it.
    Q_INVOKABLE QString relativeFromHere(const QString& path) { return QDir::current().relativeFilePath(path); }
    // What the configuration file holds now.
    Q_INVOKABLE QString configText() {
        QFile f(QDir::homePath() + "/.config/quorvel/quorvel.cfg");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Where the desktop trash of the home folder put items named `stem` and a number.
    Q_INVOKABLE QStringList trashed(const QString& stem) {
        QStringList out;
        const QString files = qEnvironmentVariable("HOME") + "/.local/share/Trash/files";
        for (const QString& e : QDir(files).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            if (e.startsWith(stem)) out << e;
        return out;
    }
    // A library tree of two DAWs under `name`: nested Pro Tools folders with a "Session File
    // Backups" folder, and REAPER projects of which one this application wrote; its path.
    Q_INVOKABLE QString tree(const QString& name) {
        const QString root = dir_.path() + "/" + name;
        const QByteArray ptx = QByteArray("\x03") + "00101111" + QByteArray(40, '\0');
        const QByteArray rpp = "<REAPER_PROJECT 0.1 \"6.80/linux\" 1700000000\n>\n";
        const QByteArray own = QByteArray(duzeza::QUORVEL_RPP_FIRST_LINE) + "\n>\n";
        put(root + "/Pro Tools/Sessions/Song/Song.zud", ptx);
        put(root + "/Pro Tools/Sessions/Song/Alt Mix.zud", ptx);
        put(root + "/Pro Tools/Sessions/Song/Session File Backups/Song.bak.001.zud", ptx);
        put(root + "/Pro Tools/Sessions/Demo/Demo.zud", ptx);
        put(root + "/Pro Tools/Live/Gig/Gig.zud", ptx);
        put(root + "/REAPER/Mix/Mix.rpp", rpp);
        put(root + "/REAPER/Mix/Own.rpp", own);
        return root;
    }
    // A folder holding only a backup session.
    Q_INVOKABLE QString backupsOnly(const QString& name) {
        const QString root = dir_.path() + "/" + name;
        put(root + "/Song/Session File Backups/Song.bak.001.zud", QByteArray("\x03") + "00101111" + QByteArray(40, '\0'));
        return root;
    }
    Q_INVOKABLE QString emptyFolder(const QString& name) {
        const QString root = dir_.path() + "/" + name;
        QDir().mkpath(root);
        return root;
    }
    // Whether REAPER projects are offered as a source, as a second bucket needs.
    Q_INVOKABLE void offerReaper(bool on) { duzeza::set_pair_available("reaper", "protools", on); }
    // The converters' help texts as their probes found them; `sorvant` false: no REAPER-to-Pro
    // Tools converter was found.
    Q_INVOKABLE void setConverterHelp(const QString& harlune, const QString& sorvantHelp, bool sorvant) {
        RunnerController::State& r = backend_->runner()->state();
        r.converterHelp = harlune.toStdString();
        r.sorvantHelp = sorvantHelp.toStdString();
        r.sorvantProbed = sorvant;
        backend_->runner()->setSorvantPathForTest(sorvant ? QStringLiteral("/opt/sorvant") : QString());
        emit backend_->runner()->converterProbed();
    }

private:
    Conversion conversion(const QString& name, int run, const QString& ext, const QString& when, bool files) const {
        const QString folder = dir_.path() + "/done/" + name;
        Conversion c;
        c.name = name;
        c.runId = run;
        c.when = when;
        c.source = dir_.path() + "/src/" + name + ext;
        c.output = folder + "/" + name + (ext == ".zud" ? ".rpp" : ".zud");
        c.folder = folder;
        c.report = folder + "/" + name + "-quorvel-report.txt";
        c.summary = "3 tracks";
        if (files) {
            QDir().mkpath(folder);
            QFile o(c.output);
            if (o.open(QIODevice::WriteOnly)) o.write("project");
            QFile r(c.report);
            if (r.open(QIODevice::WriteOnly)) r.write(("REPORT " + name + "\n  [dropped ] EQ\n").toUtf8());
        }
        return c;
    }
    static void put(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    }
    Backend*& backend_;
    QTemporaryDir dir_;
};

class Setup : public QObject {
    Q_OBJECT
public:
    Setup() {
        qputenv("HOME", home_.path().toLocal8Bit());
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_HOME");
        QQuickStyle::setFallbackStyle("Basic");
        QQuickStyle::setStyle("QuorvelStyle");
    }

public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/"));
        if (recording()) {
            QQmlComponent stand_in(engine, QUrl::fromLocalFile(QStringLiteral(QUORVEL_QML_TESTS "/RecordingBackend.qml")));
            recording_.reset(stand_in.create());
            if (!recording_) qFatal("%s", qPrintable(stand_in.errorString()));
            engine->rootContext()->setContextProperty("backend", recording_.get());
            engine->rootContext()->setContextProperty("shell", recording_->property("shell").value<QObject*>());
            return;
        }
        if (!backend_) backend_ = std::make_unique<Backend>();
        if (!shell_) shell_ = std::make_unique<Shell>(*backend_);
        raw_ = backend_.get();
        engine->rootContext()->setContextProperty("backend", backend_.get());
        engine->rootContext()->setContextProperty("shell", shell_.get());
        engine->rootContext()->setContextProperty("fixtures", &fixtures_);
        engine->addImageProvider("lockup", new quorvel::LockupImageProvider(false));
        engine->addImageProvider("lockuptag", new quorvel::LockupImageProvider(true));
        engine->addImageProvider("appicon", new quorvel::AppIconProvider);
    }
    void cleanupTestCase() {
        if (raw_) raw_->runner()->setConvertingForTest(false);
        recording_.reset();
        shell_.reset();
        backend_.reset();
    }

private:
    // Whether the table named by -input asks for the recording backend.
    static bool recording() {
        const QStringList args = QCoreApplication::arguments();
        const int at = args.indexOf("-input");
        if (at < 0 || at + 1 >= args.size()) return false;
        QFile f(args[at + 1]);
        return f.open(QIODevice::ReadOnly) && f.readLine().trimmed() == "// backend: recording";
    }

    QTemporaryDir home_;
    std::unique_ptr<QObject> recording_;
    std::unique_ptr<Backend> backend_;
    std::unique_ptr<Shell> shell_;
    Backend* raw_ = nullptr;
    Fixtures fixtures_{raw_};
};

QUICK_TEST_MAIN_WITH_SETUP(quorvel_qml, Setup)
#include "qml_test.moc"
