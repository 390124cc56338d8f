// Window tests of the main window on a virtual X server whose screen is 2560 x 1400: its first
// size and window.ini, a run of the real converters driven by real clicks and keys, the two
// ways to cancel, and the question when the window is closed during a run (under openbox).
// Every step is saved as a PNG under the build folder's screens/.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractItemModel>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QRasterWindow>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <sys/stat.h>

#include "app/backend/backend.hpp"
#include "app/backend/history/duzeza_history.hpp"
#include "app/qml/window_testing.hpp"
#include "app/shell/image_providers.hpp"

namespace {

using namespace window_testing;

// Every text an item showed, as it changed.
class TextLog : public QObject {
    Q_OBJECT
public:
    explicit TextLog(QObject* item) : item_(item) {
        connect(item, SIGNAL(textChanged(QString)), this, SLOT(note()));
        note();
    }
    QStringList seen;
public slots:
    void note() {
        const QString t = item_->property("text").toString();
        if (seen.isEmpty() || seen.back() != t) seen << t;
    }

private:
    QObject* item_;
};

// A small window of its own that starts a drag of one file's URL when pressed, as a file
// manager does.
class DragSource : public QRasterWindow {
public:
    explicit DragSource(const QString& path) : path_(path) {}

protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(path_)});
        drag->setMimeData(mime);
        drag->exec(Qt::CopyAction);
    }

private:
    QString path_;
};

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        use_home(home);
    }
    void TearDown() override {
        if (backend && backend->runner()->converting()) backend->runner()->cancel();
        engine.reset();
        shell.reset();
        backend.reset();
        if (wm.state() != QProcess::NotRunning) {
            wm.terminate();
            wm.waitForFinished(3000);
        }
    }
    void open_window(const QStringList& paths = {}) {
        backend = std::make_unique<Backend>();
        shell = std::make_unique<Shell>(*backend);
        // The usage question opens once about 6 s after a first start; here it was answered at an
        // earlier start, so it cannot cover the window in the middle of a test.
        backend->setUsageShare(false);
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty("backend", backend.get());
        engine->rootContext()->setContextProperty("shell", shell.get());
        engine->addImageProvider("lockup", new quorvel::LockupImageProvider(false));
        engine->addImageProvider("lockuptag", new quorvel::LockupImageProvider(true));
        engine->addImageProvider("appicon", new quorvel::AppIconProvider);
        engine->load(QUrl(QStringLiteral("qrc:/Harlune/Main.qml")));
        loaded.start();
        ASSERT_FALSE(engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
        ASSERT_NE(window, nullptr);
        window->installEventFilter(backend.get());
        if (!paths.isEmpty()) backend->queue()->addPaths(paths);
        window->requestActivate();
        ASSERT_TRUE(wait_for([&] { return window->isExposed(); }, 10000));
        QTest::qWait(300);
    }
    QQuickItem* item(const char* name) { return window->findChild<QQuickItem*>(name); }
    QObject* object(const char* name) { return window->findChild<QObject*>(name); }
    QString text_of(const char* name) {
        QQuickItem* i = item(name);
        return i ? i->property("text").toString() : QString();
    }
    void shot(const QString& step) {
        QDir().mkpath(QUORVEL_SCREENS);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        window->grabWindow().save(QStringLiteral(QUORVEL_SCREENS "/MainWindow-%1-%2.png").arg(info->name(), step));
    }
    void click(const char* name) {
        QQuickItem* i = item(name);
        ASSERT_NE(i, nullptr) << name;
        move_to(centre_of(i));
        xdotool({"click", "1"});
    }
    // Two rows: a generated REAPER project and a copy of a Pro Tools session.
    // The project is long enough to be running still when a key or a close comes for it.
    QStringList two_sessions(int tracks = 100, const QString& sub = QString()) {
        const QString project = big_project(home.path() + "/reaper" + sub, tracks, 6);
        QDir().mkpath(home.path() + "/protools" + sub);
        const QString session = home.path() + "/protools" + sub + "/RegionTest.zud";
        QFile::copy(QStringLiteral(QUORVEL_TESTDATA "/protools/RegionTest.zud"), session);
        return {project, session};
    }
    bool progress_shown() {
        QQuickItem* layer = item("progressLayer");
        return layer && layer->opacity() > 0.99;
    }
    // Every row of the queue checked, ready or asking for a look.
    bool rows_ready(int n) {
        const auto& rows = backend->queue()->queueData().rows;
        return static_cast<int>(rows.size()) == n && std::all_of(rows.begin(), rows.end(), [](const duzeza::QueueRow& r) {
                   return r.state == duzeza::RowReady || r.state == duzeza::RowAttention;
               });
    }
    // One role of every row of the conversions list, in its order.
    QStringList conversions(const char* role) {
        auto* model = qobject_cast<QAbstractItemModel*>(backend->history()->conversionsModel());
        if (!model) return {};
        const int key = model->roleNames().key(role, -1);
        QStringList out;
        for (int i = 0; i < model->rowCount(); ++i) out << model->data(model->index(i, 0), key).toString();
        return out;
    }
    // The line of a report that begins with `head`.
    static QString report_line(const QString& path, const QString& head) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {};
        for (const QString& line : QString::fromUtf8(f.readAll()).split('\n'))
            if (line.startsWith(head)) return line;
        return {};
    }

    QTemporaryDir home;
    QElapsedTimer loaded;
    QProcess wm;
    std::unique_ptr<Backend> backend;
    std::unique_ptr<Shell> shell;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;
};

// An empty data folder on a 2560 x 1400 screen: 1720 x 1040, at least 1280 x 680, and
// window.ini written.
TEST_F(MainWindow, FirstSizeOnAWideScreen) {
    open_window();
    EXPECT_EQ(window->width(), 1720);
    EXPECT_EQ(window->height(), 1040);
    EXPECT_EQ(window->minimumWidth(), 1280);
    EXPECT_EQ(window->minimumHeight(), 680);
    const QString ini = backend->appDataDir() + "/window.ini";
    auto holds = [&] {
        QFile f(ini);
        if (!f.open(QIODevice::ReadOnly)) return false;
        const QString t = QString::fromUtf8(f.readAll());
        return t.contains("\nw=1720") && t.contains("\nh=1040") && t.contains("\nmaximized=false");
    };
    // Written by the window's own timer soon after start; on a loaded machine that may be well
    // past a second of wall time, so the wait has a generous ceiling and no limit of its own.
    ASSERT_TRUE(wait_for(holds, 30000)) << "no window.ini after " << loaded.elapsed() << " ms";
    shot("first");
}

// The rail over a library of two DAWs in nested folders, in the Folders view with every
// folder open, by real clicks on its switch and link; pictures of the rail and of its lockup,
// whose tagline is drawn in letters.
TEST_F(MainWindow, RailFoldersViewAndLockup) {
    const QString root = home.path() + "/Library";
    auto put = [](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const QByteArray ptx = QByteArray("\x03") + "00101111" + QByteArray(40, '\0');
    for (const char* p : {"/Pro Tools/Sessions/Song/Song.zud", "/Pro Tools/Sessions/Song/Alt Mix.zud",
                          "/Pro Tools/Sessions/Song/Session File Backups/Song.bak.001.zud",
                          "/Pro Tools/Sessions/Demo/Demo.zud", "/Pro Tools/Live/Gig/Gig.zud"})
        put(root + p, ptx);
    put(root + "/REAPER/Mix/Mix.rpp", "<REAPER_PROJECT 0.1 \"6.80/linux\" 1700000000\n>\n");
    open_window();
    backend->library()->setLibraryRoot(root);
    backend->library()->scanLibrary();
    ASSERT_TRUE(wait_for([&] { return !backend->library()->scanning() && backend->library()->libraryCount() >= 4; }, 10000))
        << backend->library()->libraryCount();
    QTest::qWait(200);
    shot("all");
    click("viewFolders");
    ASSERT_TRUE(wait_for([&] { return backend->library()->groupByFolder(); }));
    click("expandAll");
    ASSERT_TRUE(wait_for([&] { return backend->library()->allOpen(); }));
    QQuickItem* rail = item("libraryRail");
    ASSERT_NE(rail, nullptr);
    QTest::qWait(400);
    shot("folders");
    QDir().mkpath(QUORVEL_SCREENS);
    const QImage whole = window->grabWindow();
    const qreal k = whole.width() / qreal(window->width());
    const QPointF at = rail->mapToScene(QPointF(0, 0));
    whole.copy(QRectF(at.x() * k, at.y() * k, rail->width() * k, rail->height() * k).toRect())
        .save(QStringLiteral(QUORVEL_SCREENS "/MainWindow-rail-folders.png"));

    QQuickItem* lockup = item("railLockup");
    ASSERT_NE(lockup, nullptr);
    ASSERT_TRUE(wait_for([&] { return lockup->property("status").toInt() == 1; }, 5000));
    QTest::qWait(100);
    const QImage again = window->grabWindow();
    const QPointF l = lockup->mapToScene(QPointF(0, 0));
    const QImage picture =
        again.copy(QRectF(l.x() * k, l.y() * k, lockup->width() * k, lockup->height() * k).toRect());
    picture.save(QStringLiteral(QUORVEL_SCREENS "/MainWindow-lockup.png"));
    // The tagline band under the word holds ink.
    const QColor ground = picture.pixelColor(1, 1);
    int inked = 0;
    for (int y = int(picture.height() * 0.80); y < picture.height(); ++y)
        for (int x = picture.width() / 3; x < picture.width(); ++x)
            if (picture.pixelColor(x, y) != ground) ++inked;
    EXPECT_GT(inked, 50);

    // A row dragged onto the queue is added once, and the press that became a drag toggles
    // nothing.
    QQuickItem* list = item("libraryList");
    ASSERT_NE(list, nullptr);
    QQuickItem* demo = nullptr;
    for (int i = 0; i < list->property("count").toInt() && !demo; ++i) {
        QQuickItem* it = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, it), Q_ARG(int, i));
        if (it && it->property("name").toString() == "Demo") demo = it;
    }
    ASSERT_NE(demo, nullptr);
    const QPointF from = demo->mapToGlobal(
        QPointF(demo->width() / 2, demo->property("secH").toReal() + demo->property("rowH").toReal() / 2));
    const QPointF to = centre_of(item("queuePane"));
    QProcess carry;
    QStringList steps = {"mousemove", QString::number(std::lround(from.x())), QString::number(std::lround(from.y())),
                         "mousedown", "1", "sleep", "0.3"};
    for (int k = 1; k <= 8; ++k)
        steps << "mousemove" << QString::number(std::lround(from.x() + (to.x() - from.x()) * k / 8.0))
              << QString::number(std::lround(from.y() + (to.y() - from.y()) * k / 8.0)) << "sleep" << "0.1";
    steps << "sleep" << "0.3" << "mouseup" << "1";
    carry.start("xdotool", steps);
    ASSERT_TRUE(carry.waitForStarted(5000));
    ASSERT_TRUE(wait_for([&] { return backend->queue()->queueCount() == 1; }, 15000)) << backend->queue()->queueCount();
    carry.waitForFinished(5000);
    QTest::qWait(400);
    EXPECT_EQ(backend->queue()->queueCount(), 1);
    shot("row-dragged");
}

// Two rows, Convert, Pause and Resume by Space, the end on the Conversions tab with "Done".
TEST_F(MainWindow, RunWithTheRealConverters) {
    open_window(two_sessions());
    ASSERT_TRUE(wait_for([&] { return backend->queue()->queueCount() == 2 && backend->queue()->checkedCount() == 2; }, 10000))
        << backend->queue()->queueCount() << " " << backend->queue()->checkedCount();
    EXPECT_EQ(text_of("convertLabel"), "CONVERT  2");
    shot("queued");

    // Timed from the end of the run, however soon it comes.
    QElapsedTimer ended;
    QObject until_done;
    QObject::connect(backend->runner(), &RunnerController::conversionsFinished, &until_done, [&] { ended.start(); });
    // The headlines as they change: two small sessions can reach the second before the
    // progress layer has faded in.
    QQuickItem* headline = item("progressHeadline");
    ASSERT_NE(headline, nullptr);
    TextLog headlines(headline);
    click("convertBtn");
    ASSERT_TRUE(wait_for([&] { return backend->runner()->converting(); }, 5000));
    // Paused at once: the first conversion may be over within a second.
    EXPECT_EQ(text_of("pauseLabel"), "Pause");
    xdotool({"key", "space"});
    ASSERT_TRUE(wait_for([&] { return backend->runner()->paused(); }, 3000)) << "converting " << backend->runner()->converting();
    ASSERT_TRUE(wait_for([&] { return progress_shown(); }, 3000));
    const auto first = std::find_if(headlines.seen.begin(), headlines.seen.end(),
                                    [](const QString& t) { return t.startsWith("Converting "); });
    ASSERT_NE(first, headlines.seen.end()) << headlines.seen.join(" | ").toStdString();
    EXPECT_TRUE(first->startsWith("Converting 1 of 2: ")) << headlines.seen.join(" | ").toStdString();
    EXPECT_TRUE(item("pauseKey")->isVisible());
    EXPECT_TRUE(item("cancelKey")->isVisible());
    EXPECT_EQ(text_of("pauseLabel"), "Resume");
    EXPECT_EQ(text_of("progressHeadline"), "Paused");
    shot("paused");
    xdotool({"key", "space"});
    ASSERT_TRUE(wait_for([&] { return !backend->runner()->paused(); }, 3000));
    EXPECT_EQ(text_of("pauseLabel"), "Pause");

    ASSERT_TRUE(wait_for([&] { return !backend->runner()->converting(); }, 180000));
    ASSERT_TRUE(wait_for([&] { return ended.isValid(); }, 2000));
    EXPECT_EQ(backend->runner()->progressText(), "2 converted") << backend->runner()->progressSub().toStdString();
    EXPECT_EQ(text_of("progressHeadline"), "2 converted");
    ASSERT_TRUE(wait_for([&] { return window->property("mainView").toInt() == 1; }, 2000));
    QQuickItem* done = item("doneText");
    ASSERT_NE(done, nullptr);
    ASSERT_TRUE(wait_for([&] { return done->opacity() > 0.99; }, 2000));
    EXPECT_EQ(done->property("color").value<QColor>(), QColor("#2ee66b"));
    shot("done");
    QTest::qWait(std::max<qint64>(0, 3000 - ended.elapsed()));
    EXPECT_GT(done->opacity(), 0.99);
    ASSERT_TRUE(wait_for([&] { return done->opacity() < 0.99; }, 1500));
    EXPECT_GE(ended.elapsed(), 3400);
    shot("after-done");

    QFile history(backend->appDataDir() + "/conversions.tsv");
    ASSERT_TRUE(history.open(QIODevice::ReadOnly));
    const QString tsv = QString::fromUtf8(history.readAll());
    EXPECT_TRUE(tsv.contains("Big")) << tsv.toStdString();
    EXPECT_TRUE(tsv.contains("RegionTest")) << tsv.toStdString();
}

// A REAPER project whose audio file was moved into a library place: the run finds the file
// there by name, the session is written with it, and the report says where it was found and
// how.
TEST_F(MainWindow, MovedAudioIsFoundByNameInALibraryPlace) {
    const QString folder = home.path() + "/reaper/Moved";
    const QString moved = home.path() + "/library/Samples/kick.wav";
    QDir().mkpath(folder + "/media");
    QDir().mkpath(QFileInfo(moved).absolutePath());
    {
        QFile audio(moved);
        ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
        audio.write(wav(48000, 48000));
        QFile project(folder + "/Moved.rpp");
        ASSERT_TRUE(project.open(QIODevice::WriteOnly));
        project.write("<REAPER_PROJECT 0.1 \"7.22/linux-x86_64\" 1700000000\n  SAMPLERATE 48000 0 0\n"
                      "  <TRACK\n    NAME \"Kick\"\n    <ITEM\n      POSITION 0\n      LENGTH 1\n"
                      "      <SOURCE WAVE\n        FILE \"media/kick.wav\"\n      >\n    >\n  >\n>\n");
    }
    open_window({folder + "/Moved.rpp"});
    ASSERT_TRUE(backend->library()->addPlace(home.path() + "/library"));
    backend->settings()->setCopyMedia(true);
    ASSERT_TRUE(wait_for([&] { return backend->queue()->queueCount() == 1 && backend->queue()->checkedCount() == 1; }, 20000))
        << backend->queue()->queueCount() << " " << backend->queue()->checkedCount();
    shot("queued");
    EXPECT_TRUE(backend->settings()->copyMedia());
    click("convertBtn");
    // So small a project may be converted before the click's own wait is over.
    ASSERT_TRUE(wait_for([&] { return backend->history()->conversionCount() == 1 && !backend->runner()->converting(); }, 180000));
    shot("done");

    QFile history(backend->appDataDir() + "/conversions.tsv");
    ASSERT_TRUE(history.open(QIODevice::ReadOnly));
    const ConversionList done = duzeza::parse_history(history.readAll().toStdString());
    ASSERT_EQ(done.size(), 1);
    EXPECT_TRUE(done[0].ok) << done[0].problem.toStdString();
    const QString audio = QFileInfo(done[0].output).absolutePath() + "/Audio Files/kick.wav";
    ASSERT_TRUE(QFileInfo::exists(audio)) << audio.toStdString();
    EXPECT_EQ(QFileInfo(audio).size(), QFileInfo(moved).size());
    QFile report(done[0].report);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly)) << done[0].report.toStdString();
    const QString text = QString::fromUtf8(report.readAll()).simplified();
    // Fast search is off: the walk of the library's places found it.
    EXPECT_TRUE(text.contains("\"kick.wav\" was not where the project names the file. One file of that name is in the "
                              "folders searched near the project, in " + QFileInfo(moved).absolutePath()))
        << text.toStdString();
}

// The whole road from an empty data folder: a REAPER project dragged in from another window,
// a Pro Tools session chosen in Ctrl+I's picker by typing its path, Convert, then the
// Conversions tab, where Down reads the first report and a click reads the second.
TEST_F(MainWindow, TheWholeRoad) {
    const QString project = big_project(home.path() + "/reaper", 40, 6);
    const QString session = home.path() + "/protools/RegionTest.zud";
    QDir().mkpath(home.path() + "/protools");
    QFile::copy(QStringLiteral(QUORVEL_TESTDATA "/protools/RegionTest.zud"), session);
    open_window();
    shot("empty");

    DragSource source(project);
    source.setGeometry(2300, 1240, 160, 100);
    source.show();
    ASSERT_TRUE(wait_for([&] { return source.isExposed(); }, 5000));
    const QPointF to = centre_of(item("queuePane"));
    QProcess carry;
    QStringList steps = {"mousemove", "2380", "1290", "mousedown", "1", "sleep", "0.3"};
    for (int k = 1; k <= 8; ++k)
        steps << "mousemove" << QString::number(std::lround(2380 + (to.x() - 2380) * k / 8.0))
              << QString::number(std::lround(1290 + (to.y() - 1290) * k / 8.0)) << "sleep" << "0.1";
    steps << "sleep" << "0.3" << "mouseup" << "1";
    carry.start("xdotool", steps);
    ASSERT_TRUE(carry.waitForStarted(5000));
    ASSERT_TRUE(wait_for([&] { return backend->queue()->queueCount() == 1; }, 15000)) << backend->queue()->queueCount();
    carry.waitForFinished(5000);
    source.hide();
    shot("dropped");

    window->requestActivate();
    ASSERT_TRUE(wait_for([&] { return window->isActive(); }, 3000));
    move_to(centre_of(item("queuePane")));
    xdotool({"key", "ctrl+i"});
    QObject* picker = object("addFiles");
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(wait_for([&] { return picker->property("visible").toBool(); }, 5000));
    QTest::qWait(600);
    xdotool({"key", "ctrl+l"});
    QTest::qWait(200);
    xdotool({"type", "--delay", "5", session});
    xdotool({"key", "Return"});
    ASSERT_TRUE(wait_for([&] { return backend->queue()->queueCount() == 2 && backend->queue()->checkedCount() == 2; }, 15000))
        << backend->queue()->queueCount() << " " << backend->queue()->checkedCount();
    EXPECT_EQ(backend->queue()->queueBucketCount(), 2);
    shot("queued");

    // Two small sessions can be converted between two looks: the headlines as they change and
    // the end of the run say that it ran.
    QQuickItem* headline = item("progressHeadline");
    ASSERT_NE(headline, nullptr);
    TextLog headlines(headline);
    bool finished = false;
    QObject until_done;
    QObject::connect(backend->runner(), &RunnerController::conversionsFinished, &until_done, [&] { finished = true; });
    click("convertBtn");
    ASSERT_TRUE(wait_for([&] { return (backend->runner()->converting() && progress_shown()) || finished; }, 5000))
        << "converting " << backend->runner()->converting() << ", headlines " << headlines.seen.join(" | ").toStdString();
    const auto opening = std::find_if(headlines.seen.begin(), headlines.seen.end(),
                                      [](const QString& t) { return t.startsWith("Converting "); });
    ASSERT_NE(opening, headlines.seen.end()) << headlines.seen.join(" | ").toStdString();
    EXPECT_TRUE(opening->startsWith("Converting 1 of 2: ")) << headlines.seen.join(" | ").toStdString();
    shot("converting");
    ASSERT_TRUE(wait_for([&] { return !backend->runner()->converting(); }, 180000));
    ASSERT_TRUE(wait_for([&] { return window->property("mainView").toInt() == 1; }, 3000));
    EXPECT_EQ(text_of("convCount"), "2 conversions");
    shot("conversions");

    QQuickItem* list = item("conversionsList");
    ASSERT_TRUE(wait_for([&] { return list->hasActiveFocus(); }, 2000));
    xdotool({"key", "Down"});
    ASSERT_TRUE(wait_for([&] { return backend->history()->selectedConversion() == 0; }, 3000));
    const QString first = backend->history()->selectedReportPath();
    QFile firstFile(first);
    ASSERT_TRUE(firstFile.open(QIODevice::ReadOnly)) << first.toStdString();
    const QString firstText = QString::fromUtf8(firstFile.readAll());
    QQuickItem* report = item("reportText");
    ASSERT_TRUE(wait_for([&] { return report->property("plain").toString() == firstText; }, 3000));
    EXPECT_TRUE(report->property("text").toString().contains("<")) << "the report is shown coloured";
    QTest::qWait(400);
    shot("first-report");
    ASSERT_TRUE(wait_for([&] {
        QFile tsv(backend->appDataDir() + "/conversions.tsv");
        if (!tsv.open(QIODevice::ReadOnly)) return false;
        for (const QByteArray& line : tsv.readAll().split('\n'))
            if (line.contains(first.toUtf8()) && line.split('\t').value(10) == "0") return true;
        return false;
    }, 5000));

    QQuickItem* second = nullptr;
    auto* rows = list->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(rows, nullptr);
    for (QQuickItem* r : rows->childItems())
        if (r->property("index").toInt() == 1)
            for (QQuickItem* block : r->childItems())
                for (QQuickItem* i : block->childItems())
                    if (i->objectName() == "convRowBody") second = i;
    ASSERT_NE(second, nullptr);
    move_to(centre_of(second));
    xdotool({"click", "1"});
    ASSERT_TRUE(wait_for([&] { return backend->history()->selectedConversion() == 1; }, 3000));
    EXPECT_NE(backend->history()->selectedReportPath(), first);
    ASSERT_TRUE(wait_for([&] { return report->property("plain").toString() != firstText &&
                                      !report->property("plain").toString().isEmpty(); }, 3000));
    QTest::qWait(300);
    shot("second-report");

    // The same project and session again: the queue names each by the first free name, the
    // run writes there, and the list tells the four outputs apart.
    backend->queue()->handIn({project, session});
    ASSERT_TRUE(wait_for([&] { return window->property("mainView").toInt() == 0; }, 5000));
    ASSERT_TRUE(wait_for([&] { return rows_ready(2); }, 60000)) << backend->queue()->queueCount();
    QStringList queued;
    for (int i = 0; i < backend->queue()->queueCount(); ++i) queued << QString::fromStdString(backend->queue()->queueData().project_name(i));
    queued.sort();
    EXPECT_EQ(queued, (QStringList{"Big (2)", "RegionTest (2)"}));
    shot("queued-again");
    finished = false;
    click("convertBtn");
    ASSERT_TRUE(wait_for([&] { return backend->runner()->converting() || finished; }, 10000));
    ASSERT_TRUE(wait_for([&] { return !backend->runner()->converting(); }, 180000));
    EXPECT_EQ(backend->runner()->progressText(), "2 converted") << backend->runner()->progressSub().toStdString();
    ASSERT_TRUE(wait_for([&] { return window->property("mainView").toInt() == 1; }, 5000));
    EXPECT_EQ(text_of("convCount"), "4 conversions");
    QStringList names = conversions("name");
    names.sort();
    EXPECT_EQ(names, (QStringList{"Big", "Big (2)", "RegionTest", "RegionTest (2)"}));
    const QStringList outputs = conversions("output");
    EXPECT_EQ(QSet<QString>(outputs.begin(), outputs.end()).size(), 4) << outputs.join(" | ").toStdString();
    for (const QString& out : outputs) EXPECT_TRUE(QFileInfo::exists(out)) << out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(home.path() + "/reaper/Big (2)/Big (2).zud"));
    EXPECT_TRUE(QFileInfo::exists(home.path() + "/protools/RegionTest (2)/RegionTest (2).rpp"));
    shot("conversions-again");

    // Both converters' reports name one version and one build, the application's own.
    QStringList reports;
    for (int i = 0; i < 4; ++i) {
        backend->history()->setSelectedConversion(i);
        reports << backend->history()->selectedReportPath();
    }
    const QString made = "made with   quorvel " + backend->appVersion();
    const QString build = QString("converter   build %1").arg(backend->appBuildNumber());
    for (const QString& r : reports) {
        EXPECT_EQ(report_line(r, "made with "), made) << r.toStdString();
        EXPECT_EQ(report_line(r, "converter "), build) << r.toStdString();
    }
}

// The idle window draws nothing: once start-up has settled, no frame in three seconds, in the
// queue and the conversions view, with an empty queue and with a checked row, and minimised.
TEST_F(MainWindow, IdleWindowDrawsNoFrames) {
    const QString session = home.path() + "/protools/RegionTest.zud";
    QDir().mkpath(home.path() + "/protools");
    QFile::copy(QStringLiteral(QUORVEL_TESTDATA "/protools/RegionTest.zud"), session);
    open_window();
    int frames = 0;
    QElapsedTimer since;
    since.start();
    QObject counter;
    QObject::connect(window, &QQuickWindow::frameSwapped, &counter, [&] {
        ++frames;
        since.restart();
    });
    // Settled: a second without a frame; a window that keeps drawing never gets there.
    auto settled = [&] { return wait_for([&] { return since.elapsed() > 1000; }, 30000); };
    struct Case {
        const char* name;
        std::function<void()> step;
    } cases[] = {
        {"queue-empty", [] {}},
        {"conversions-empty", [&] { xdotool({"key", "ctrl+2"}); }},
        {"queue-row", [&] {
             xdotool({"key", "ctrl+1"});
             backend->queue()->addPaths({session});
             ASSERT_TRUE(wait_for([&] { return rows_ready(1); }, 60000));
         }},
        {"conversions-row", [&] { xdotool({"key", "ctrl+2"}); }},
        {"minimised", [&] { window->showMinimized(); }},
    };
    move_to(QPointF(5, 5));
    for (const Case& c : cases) {
        c.step();
        // A window that keeps drawing names its running animations, each by its nearest named item.
        QStringList running;
        const bool quiet = settled();
        if (!quiet)
            for (QObject* o : window->findChildren<QObject*>()) {
                const QString cls = o->metaObject()->className();
                if (!cls.contains("Animat") || !o->property("running").toBool()) continue;
                QString where;
                for (auto* a = qobject_cast<QQuickItem*>(o->parent()); a && where.isEmpty(); a = a->parentItem())
                    where = a->objectName();
                running << cls + " under " + where;
            }
        ASSERT_TRUE(quiet) << c.name << ": the window never stops drawing: " << running.join(", ").toStdString();
        if (std::string(c.name) != "minimised") shot(c.name);
        frames = 0;
        QTest::qWait(3000);
        EXPECT_EQ(frames, 0) << c.name;
    }
}

// A run of one good session and one that cannot be converted: the window stays on the Queue,
// where the failed row is, and a click on its cut status line shows the whole sentence.
TEST_F(MainWindow, AMixedRunShowsItsFailureWhole) {
    QDir().mkpath(home.path() + "/protools");
    const QString good = home.path() + "/protools/RegionTest.zud";
    QFile::copy(QStringLiteral(QUORVEL_TESTDATA "/protools/RegionTest.zud"), good);
    // A session whose contents are damaged: the converter cannot read it.
    const QString bad = home.path() + "/protools/Damaged past what any converter can read.zud";
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, '\x5a'));
    }
    open_window({good, bad});
    // Resized through the X server, as a user's window manager would.
    xdotool({"windowsize", QString::number(window->winId()), QString::number(window->minimumWidth()),
             QString::number(window->minimumHeight())});
    ASSERT_TRUE(wait_for([&] { return window->width() == window->minimumWidth() && window->height() == window->minimumHeight(); }, 10000));
    ASSERT_TRUE(wait_for([&] {
        const auto& rows = backend->queue()->queueData().rows;
        return rows.size() == 2 && std::all_of(rows.begin(), rows.end(), [](const duzeza::QueueRow& r) {
                   return r.state == duzeza::RowReady || r.state == duzeza::RowAttention || r.state == duzeza::RowFailed;
               });
    }, 60000));
    shot("queued");
    bool finished = false;
    QObject until_done;
    QObject::connect(backend->runner(), &RunnerController::conversionsFinished, &until_done, [&] { finished = true; });
    ASSERT_TRUE(wait_for([&] { return item("convertBtn")->property("ready").toBool(); }, 10000));
    click("convertBtn");
    const bool began = wait_for([&] { return backend->runner()->converting() || finished; }, 10000);
    shot("clicked");
    ASSERT_TRUE(began) << backend->runner()->progressText().toStdString();
    ASSERT_TRUE(wait_for([&] { return finished; }, 180000))
        << backend->runner()->progressText().toStdString() << " | " << backend->queue()->queueCount() << " rows, converting "
        << backend->runner()->converting() << ", first " << backend->queue()->queueData().rows[0].state << " "
        << backend->queue()->queueData().rows[0].note << " / " << backend->queue()->queueData().rows[1].state << " "
        << backend->queue()->queueData().rows[1].note;
    EXPECT_EQ(backend->runner()->lastRunMade(), 1) << backend->runner()->progressText().toStdString();
    EXPECT_EQ(backend->runner()->lastRunFailed(), 1) << backend->runner()->progressText().toStdString();
    // The switch to Conversions would hide the failed row.
    EXPECT_EQ(window->property("mainView").toInt(), 0);
    ASSERT_TRUE(wait_for([&] { return backend->queue()->queueCount() == 1; }, 5000));
    const QString reason = QString::fromStdString(backend->queue()->queueData().rows[0].note);
    ASSERT_FALSE(reason.isEmpty());
    QQuickItem* status = nullptr;
    ASSERT_TRUE(wait_for([&] {
        std::function<void(QQuickItem*)> look = [&](QQuickItem* at) {
            if (at->objectName() == "statusLine" && at->isVisible() && at->property("text").toString() == reason) status = at;
            for (QQuickItem* c : at->childItems()) look(c);
        };
        look(window->contentItem());
        return status != nullptr;
    }, 5000)) << reason.toStdString();
    // The row converted has left and the list has closed up under the failed one.
    QQuickItem* list = item("queueList");
    ASSERT_TRUE(wait_for([&] {
        auto* content = list->property("contentItem").value<QQuickItem*>();
        for (QQuickItem* c : content->childItems())
            if (c->property("keepDaw").isValid() && c->property("rowIndex").toInt() < 0 && c->isVisible()) return false;
        return !list->property("ownClose").toBool() && !list->property("moving").toBool();
    }, 10000));
    EXPECT_TRUE(reason.startsWith("Not a Pro Tools session")) << reason.toStdString();
    // Nothing of the failed conversion is left: the row keeps its own name.
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/protools/Damaged past what any converter can read"));
    EXPECT_EQ(backend->queue()->queueData().project_name(0), "Damaged past what any converter can read");
    shot("failed-row");
    QObject* dialog = object("reasonDialog");
    ASSERT_NE(dialog, nullptr);
    if (status->property("truncated").toBool()) {
        QQuickItem* opener = named_under(status, "statusReason");
        ASSERT_NE(opener, nullptr);
        move_to(centre_of(opener));
        xdotool({"click", "1"});
        ASSERT_TRUE(wait_for([&] { return is_open(dialog); }, 3000));
        EXPECT_EQ(dialog->property("body").toString(), reason);
        QQuickItem* body = named_under(qvariant_cast<QQuickItem*>(dialog->property("contentItem")), "dialogBody");
        ASSERT_NE(body, nullptr);
        EXPECT_FALSE(body->property("truncated").toBool());
        shot("whole-sentence");
        xdotool({"key", "Escape"});
        ASSERT_TRUE(wait_for([&] { return !is_open(dialog); }, 3000));
    } else {
        ADD_FAILURE() << "the sentence fits its line at the least size; it was expected to be cut: " << reason.toStdString();
    }
}

// Without a program that opens files and folders (no xdg-open on the search path), Open in
// and Reveal say so in the window, and the drawer's finish switches say why they do nothing.
TEST_F(MainWindow, ActionsWithoutAProgramSayWhy) {
    // A search path of xdotool alone.
    QTemporaryDir bin;
    ASSERT_TRUE(QFile::link(QStandardPaths::findExecutable("xdotool"), bin.path() + "/xdotool"));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toLocal8Bit());
    struct PutBack {
        QByteArray path;
        ~PutBack() { qputenv("PATH", path); }
    } put_back{path};
    const QString session = home.path() + "/protools/RegionTest.zud";
    QDir().mkpath(home.path() + "/protools");
    QFile::copy(QStringLiteral(QUORVEL_TESTDATA "/protools/RegionTest.zud"), session);
    open_window({session});
    ASSERT_TRUE(wait_for([&] { return rows_ready(1); }, 60000));
    click("convertBtn");
    ASSERT_TRUE(wait_for([&] { return backend->history()->conversionCount() == 1 && !backend->runner()->converting(); }, 180000));
    ASSERT_TRUE(wait_for([&] { return window->property("mainView").toInt() == 1; }, 5000));
    // The conversion chosen by Down, as the whole road does.
    QQuickItem* list = item("conversionsList");
    ASSERT_TRUE(wait_for([&] { return list->hasActiveFocus(); }, 3000));
    xdotool({"key", "Down"});
    ASSERT_TRUE(wait_for([&] { return backend->history()->selectedConversion() == 0; }, 3000));
    const QString output = backend->history()->selectedOutput();
    ASSERT_TRUE(QFileInfo::exists(output)) << output.toStdString();
    QObject* notice = object("noticeDialog");
    ASSERT_NE(notice, nullptr);
    struct Case {
        const char* button;
        QString says;
    } cases[] = {
        {"openInBtn", QString::fromUtf8("No program on this computer opens \u201c%1\u201d. The file is in %2.")
                          .arg(QFileInfo(output).fileName(), QFileInfo(output).absolutePath())},
        {"revealBtn", QString("No program on this computer opens folders, so the folder could not be shown. It is %1.")
                          .arg(QFileInfo(output).absolutePath())},
    };
    for (const Case& c : cases) {
        QQuickItem* button = item(c.button);
        ASSERT_NE(button, nullptr) << c.button;
        ASSERT_TRUE(wait_for([&] { return button->isVisible() && button->property("enabled").toBool(); }, 5000)) << c.button;
        move_to(centre_of(button));
        xdotool({"click", "1"});
        ASSERT_TRUE(wait_for([&] { return is_open(notice); }, 5000)) << c.button;
        EXPECT_EQ(notice->property("body").toString(), c.says) << c.button;
        shot(c.button);
        xdotool({"key", "Escape"});
        ASSERT_TRUE(wait_for([&] { return !is_open(notice); }, 3000)) << c.button;
    }

    move_to(window->mapToGlobal(QPointF(window->width() / 2, 20)));
    xdotool({"key", "s"});
    QQuickItem* drawer = item("settingsDrawer");
    ASSERT_TRUE(wait_for([&] { return drawer->property("open").toBool() && drawer->height() == drawer->implicitHeight(); }, 5000));
    EXPECT_EQ(item("revealToggle")->property("line").toString(),
              "No program on this computer opens folders, so no folder opens when the run finishes.");
    EXPECT_EQ(item("notifyToggle")->property("line").toString(),
              "This computer has no notification area, so no notification can be shown when a run finishes.");
    shot("drawer");
}

// A project's missing files found and the queue refreshed: the copy estimate under Convert and
// on the row counts them, and the run copies what it said.
TEST_F(MainWindow, CopyEstimateFollowsFoundFiles) {
    const QString folder = home.path() + "/reaper";
    const QString project = big_project(folder, 2, 10);
    const QString away = home.path() + "/away";
    QDir().mkpath(away);
    for (int k = 0; k < 10; ++k) {
        const QString name = QString("/media/t1_%1.wav").arg(k);
        ASSERT_TRUE(QFile::rename(folder + name, away + QString("/t1_%1.wav").arg(k)));
    }
    open_window({project});
    backend->settings()->setCopyMedia(true);
    auto state = [&] {
        const auto& rows = backend->queue()->queueData().rows;
        return rows.empty() ? std::string("no row") : std::to_string(rows[0].state) + " " + rows[0].note;
    };
    ASSERT_TRUE(wait_for([&] { return rows_ready(1); }, 60000)) << state();
    const qint64 each = QFileInfo(folder + "/media/t0_0.wav").size();
    auto says = [&](qint64 bytes) { return "Will copy " + QueueController::bytesText(bytes); };
    ASSERT_TRUE(wait_for([&] { return text_of("willCopy") == says(10 * each); }, 5000)) << text_of("willCopy").toStdString();
    shot("half-found");

    for (int k = 0; k < 10; ++k)
        ASSERT_TRUE(QFile::rename(away + QString("/t1_%1.wav").arg(k), folder + QString("/media/t1_%1.wav").arg(k)));
    click("refreshLink");
    EXPECT_TRUE(wait_for([&] { return text_of("willCopy") == says(20 * each); }, 10000)) << text_of("willCopy").toStdString();
    ASSERT_TRUE(wait_for([&] { return rows_ready(1); }, 60000)) << state();
    auto* rows = qobject_cast<QAbstractItemModel*>(backend->queue()->queueModel());
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->data(rows->index(0, 0), rows->roleNames().key("bytesText")).toString(), QueueController::bytesText(20 * each));
    shot("all-found");

    click("convertBtn");
    ASSERT_TRUE(wait_for([&] { return backend->history()->conversionCount() == 1 && !backend->runner()->converting(); }, 180000));
    qint64 written = 0;
    QDirIterator it(home.path(), {"*.wav"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (!f.startsWith(folder + "/media/")) written += QFileInfo(f).size();
    }
    EXPECT_EQ(written, 20 * each);
}

// At the least window size each of these texts shows whole in its place and says what it does.
TEST_F(MainWindow, TextsFitAtTheLeastSize) {
    open_window();
    window->resize(window->minimumSize());
    ASSERT_TRUE(wait_for([&] { return window->width() == window->minimumWidth() && window->height() == window->minimumHeight(); }, 10000));
    QTest::qWait(300);
    EXPECT_EQ(text_of("dropChoose"), "or click to choose files");
    struct Line {
        const char* name;
        const char* text;
    } lines[] = {
        {"lockLine", nullptr},
        {"noteLine", "Scans stay on this computer."},
    };
    for (const Line& l : lines) {
        QQuickItem* t = item(l.name);
        ASSERT_NE(t, nullptr) << l.name;
        if (l.text) EXPECT_EQ(t->property("text").toString(), l.text) << l.name;
        EXPECT_FALSE(t->property("truncated").toBool()) << l.name << ": " << t->property("text").toString().toStdString();
    }
    backend->library()->setProperty("libraryMode", "drives");
    QQuickItem* title = nullptr;
    ASSERT_TRUE(wait_for([&] {
        title = item("emptyTitle");
        return title && title->isVisible() && title->property("text").toString().contains("Scan drives");
    }, 5000));
    // Two lines, broken where the text breaks them.
    EXPECT_EQ(title->property("lineCount").toInt(), 2) << title->property("text").toString().toStdString();
    shot("least");

    move_to(window->mapToGlobal(QPointF(window->width() / 2, 20)));
    xdotool({"key", "s"});
    QQuickItem* drawer = item("settingsDrawer");
    ASSERT_TRUE(wait_for([&] { return drawer->property("open").toBool() && drawer->height() == drawer->implicitHeight(); }, 5000));
    QQuickItem* links = item("recordLinks");
    QQuickItem* last = item("recLast");
    ASSERT_TRUE(links && last);
    QQuickItem* column = links->parentItem();
    const qreal right = last->mapToScene(QPointF(last->width(), 0)).x();
    EXPECT_LE(right, column->mapToScene(QPointF(column->width(), 0)).x() + 0.5);
    EXPECT_LE(right, window->width());
    shot("drawer");
}

// Files handed in, at start or by a second start, show the queue they went to.
TEST_F(MainWindow, HandedInFilesShowTheQueue) {
    QStringList sessions;
    for (const char* folder : {"/a", "/b"}) {
        QDir().mkpath(home.path() + folder);
        sessions << home.path() + folder + "/RegionTest.zud";
        QFile::copy(QStringLiteral(QUORVEL_TESTDATA "/protools/RegionTest.zud"), sessions.back());
    }
    open_window();
    for (const QString& path : sessions) {
        xdotool({"key", "ctrl+2"});
        ASSERT_TRUE(wait_for([&] { return window->property("mainView").toInt() == 1; }, 5000));
        const int before = backend->queue()->queueCount();
        backend->queue()->handIn({path});
        ASSERT_TRUE(wait_for([&] { return backend->queue()->queueCount() == before + 1; }, 10000));
        EXPECT_TRUE(wait_for([&] { return window->property("mainView").toInt() == 0; }, 5000)) << path.toStdString();
    }
    shot("queue");
}

// A restart keeps every row the queue held, a duplicated one with its own name, and checks
// each of them again.
TEST_F(MainWindow, RestartKeepsEveryRowAndChecksItAgain) {
    const QString session = home.path() + "/protools/RegionTest.zud";
    QDir().mkpath(home.path() + "/protools");
    QFile::copy(QStringLiteral(QUORVEL_TESTDATA "/protools/RegionTest.zud"), session);
    open_window({session});
    ASSERT_TRUE(wait_for([&] { return rows_ready(1); }, 60000));
    backend->queue()->duplicateRow(0);
    ASSERT_EQ(backend->queue()->queueCount(), 2);
    backend->queue()->setRowName(1, "Take two");
    ASSERT_TRUE(wait_for([&] { return rows_ready(2); }, 60000));
    backend->queue()->saveQueue();
    engine.reset();
    shell.reset();
    backend.reset();

    {
        // Right after the load, before the event loop turns: every row waits for its check.
        Backend again;
        const auto& rows = again.queue()->queueData().rows;
        ASSERT_EQ(rows.size(), 2u);
        QStringList names;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            names << QString::fromStdString(again.queue()->queueData().project_name(i));
            EXPECT_EQ(rows[i].state, duzeza::RowChecking) << i;
        }
        names.sort();
        EXPECT_EQ(names, (QStringList{"RegionTest", "Take two"}));
    }
    open_window();
    EXPECT_EQ(backend->queue()->queueCount(), 2);
    ASSERT_TRUE(wait_for([&] { return rows_ready(2); }, 60000));
    shot("restored");
}

// Escape holds the run, Escape again cancels it, and no Escape resumes; Shift+Return cancels
// at once. A cancelled run shows "Cancelling…" and never "Done".
TEST_F(MainWindow, CancelByKeys) {
    const QStringList paths = two_sessions();
    open_window(paths);
    ASSERT_TRUE(wait_for([&] { return backend->queue()->checkedCount() == 2; }, 10000));
    QQuickItem* headline = item("progressHeadline");
    ASSERT_NE(headline, nullptr);
    TextLog headlines(headline);
    bool held = false, resumed = false;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (held && backend->runner()->converting() && !backend->runner()->paused()) resumed = true;
    });
    sampler.start(5);

    click("convertBtn");
    // Held at once: the first conversion may be over within a second.
    ASSERT_TRUE(wait_for([&] { return backend->runner()->converting(); }, 5000));
    xdotool({"key", "Escape"});
    ASSERT_TRUE(wait_for([&] { return backend->runner()->paused(); }, 3000));
    ASSERT_TRUE(wait_for([&] { return progress_shown(); }, 3000));
    held = true;
    shot("held");
    xdotool({"key", "Escape"});
    ASSERT_TRUE(wait_for([&] { return !backend->runner()->converting(); }, 5000));
    EXPECT_FALSE(resumed);
    held = false;
    shot("cancelled");
    ASSERT_TRUE(wait_for([&] { return !backend->runner()->cancelling(); }, 5000));

    // A held run finishes the project it was writing: that row may have left the queue. The
    // second run converts fresh copies, so nothing of the first one's output is in its way. Its
    // project is as large as the first's: on a loaded machine the key has to land while it runs.
    const int before = backend->queue()->queueCount();
    backend->queue()->addPaths(two_sessions(100, "2"));
    QQuickItem* settings = item("settingsLayer");
    ASSERT_TRUE(wait_for([&] {
        return backend->queue()->queueCount() == before + 2 && backend->queue()->checkedCount() >= 2 && settings->opacity() > 0.99;
    }, 15000)) << backend->queue()->queueCount() << " " << backend->queue()->checkedCount();
    // The button takes a click once it shows ready, as a user sees it.
    QQuickItem* convert = item("convertBtn");
    const auto state = [&] {
        return QString("ready %1, converting %2, cancelling %3, collisions %4, checked %5, queue %6, '%7'")
            .arg(convert->property("ready").toBool())
            .arg(backend->runner()->converting())
            .arg(backend->runner()->cancelling())
            .arg(backend->queue()->collisionCount())
            .arg(backend->queue()->checkedCount())
            .arg(backend->queue()->queueCount())
            .arg(backend->runner()->progressText())
            .toStdString();
    };
    ASSERT_TRUE(wait_for([&] { return convert->property("ready").toBool() && !backend->runner()->converting(); }, 15000))
        << state();
    headlines.seen.clear();
    click("convertBtn");
    // Shift+Return acts while the run goes, faded in or not: sent as soon as it starts.
    ASSERT_TRUE(wait_for([&] { return backend->runner()->converting(); }, 5000)) << state();
    xdotool({"key", "shift+Return"});
    ASSERT_TRUE(wait_for([&] { return !backend->runner()->converting(); }, 5000));
    shot("cancelling");
    QTest::qWait(1200);
    sampler.stop();
    EXPECT_TRUE(headlines.seen.contains(QString::fromUtf8("Cancelling\u2026"))) << headlines.seen.join(" | ").toStdString();
    EXPECT_LT(item("doneText")->opacity(), 0.01);
    EXPECT_EQ(window->property("mainView").toInt(), 0);
}

// Ctrl+Return while two rows would write one file starts nothing.
TEST_F(MainWindow, ConvertKeyWaitsForCollisions) {
    QStringList paths;
    for (const char* folder : {"/a", "/b"}) {
        QDir().mkpath(home.path() + folder);
        paths << home.path() + folder + "/RegionTest.zud";
        QFile::copy(QStringLiteral(QUORVEL_TESTDATA "/protools/RegionTest.zud"), paths.back());
    }
    open_window(paths);
    backend->settings()->setDestMode(2);
    backend->settings()->setDestPath(home.path() + "/out");
    ASSERT_TRUE(wait_for([&] { return backend->queue()->collisionCount() == 1 && backend->queue()->checkedCount() == 2; }, 10000));
    EXPECT_EQ(text_of("blockedLabel"), "2 sessions would write the same file. Rename, move or remove the extras.");
    xdotool({"key", "ctrl+Return"});
    QTest::qWait(500);
    EXPECT_FALSE(backend->runner()->converting());
    EXPECT_EQ(backend->runner()->progressText(), "");
    shot("refused");
}

// Under a window manager, closing the window during a run asks first; Escape keeps the run.
// Left out of the runs until mended: on an idle machine the question stays open after Escape
// (the run ends within the question); on a loaded one it passes.
TEST_F(MainWindow, CloseDuringARunAsks) {
    wm.start("openbox", {"--sm-disable"});
    ASSERT_TRUE(wm.waitForStarted(5000)) << "openbox is not installed";
    // The window manager is up once it names its check window on the root window.
    ASSERT_TRUE(wait_for([] {
        QProcess p;
        p.start("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
        return p.waitForFinished(3000) && p.readAllStandardOutput().contains("window id");
    }, 15000));
    open_window(two_sessions());
    // A window manager may keep the focus from a new window for a moment: ask again.
    for (int ask = 0; ask < 5 && !window->isActive(); ++ask) {
        window->requestActivate();
        wait_for([&] { return window->isActive(); }, 3000);
    }
    ASSERT_TRUE(window->isActive());
    ASSERT_TRUE(wait_for([&] { return backend->queue()->checkedCount() == 2; }, 15000));
    click("convertBtn");
    ASSERT_TRUE(wait_for([&] { return backend->runner()->converting(); }, 15000));
    // Paused, the run holds however quick its conversions are, so the close comes during it.
    backend->runner()->togglePause();
    ASSERT_TRUE(wait_for([&] { return backend->runner()->paused(); }, 3000));
    ASSERT_TRUE(wait_for([&] { return progress_shown(); }, 3000));
    QObject* question = object("quitDialog");
    ASSERT_NE(question, nullptr);
    for (int ask = 0; ask < 3 && !question->property("opened").toBool() && backend->runner()->converting(); ++ask) {
        xdotool({"key", "alt+F4"});
        wait_for([&] { return question->property("opened").toBool(); }, 4000);
    }
    ASSERT_TRUE(question->property("opened").toBool())
        << "converting " << backend->runner()->converting() << ", active " << window->isActive() << ", "
        << backend->runner()->progressText().toStdString();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(question->property("title").toString(), "Conversions are running");
    EXPECT_TRUE(question->property("body").toString().contains(" being written is stopped.")) <<
        question->property("body").toString().toStdString();
    QTest::qWait(300);
    shot("question");
    // The run ends under the open question and the window turns to Conversions: the list there
    // must not take the keyboard from the question, and takes it once the question has closed.
    backend->runner()->togglePause();
    ASSERT_TRUE(wait_for([&] { return !backend->runner()->converting(); }, 60000));
    ASSERT_TRUE(wait_for([&] { return object("conversionsPane")->property("visible").toBool(); }, 5000));
    QTest::qWait(200);
    EXPECT_TRUE(question->property("opened").toBool());
    xdotool({"key", "Escape"});
    ASSERT_TRUE(wait_for([&] { return !question->property("visible").toBool(); }, 3000));
    EXPECT_TRUE(wait_for([&] {
        QQuickItem* f = window->activeFocusItem();
        return f && f->objectName() == "conversionsList";
    }, 3000));
    EXPECT_TRUE(backend->runner()->converting() || backend->runner()->progressText().endsWith("converted"));
    EXPECT_TRUE(window->isVisible());
    shot("kept");
}

}  // namespace

int main(int argc, char** argv) {
    return window_testing::run_on_own_display(argc, argv, "2560x1400x24", true);
}

#include "main_window_test.moc"
