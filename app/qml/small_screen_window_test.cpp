// Window tests of what a new user meets on a small screen, on a virtual X server whose screen is
// given by --screen=WxH (1024x700, 1280x680 and 1024x600): every control whole inside the
// window, a cut session's reason in the conversions pane, the Duplicate window's taken names,
// a run that ends at once, Escape after a failed Send and a held run's bar. The pointer and keys
// are the real ones, moved by xdotool, and the real converters run beside the program. Every
// step is saved as a PNG under the build's screens/, in the dark and the light look.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTextDocument>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "app/backend/backend.hpp"
#include "app/backend/history/duzeza_history.hpp"
#include "app/qml/window_testing.hpp"
#include "app/shell/image_providers.hpp"
#include "app/state/duzeza_daws.hpp"

namespace {

using namespace window_testing;

// The screen this run of the program was given.
QString screen_name = "1024x700";

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// The controls of the window that are not whole inside it, or cut by what holds them, one line
// each. A control is a mouse area, a text box or a list; what a list holds may scroll out of
// its sight up and down, and sideways only where the list scrolls sideways.
void cut_controls(QQuickItem* item, const QRectF& window, const QRectF& clip, const QQuickItem* list, QStringList& out) {
    if (!item->isVisible() || item->opacity() < 0.01 || item->inherits("QQuickOverlay")) return;
    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // Mouse areas reach a few pixels past what they draw.
    const qreal dx = std::min<qreal>(6, (r.width() - 1) / 2), dy = std::min<qreal>(6, (r.height() - 1) / 2);
    const QRectF seen = r.adjusted(dx, dy, -dx, -dy);
    const bool flick = item->inherits("QQuickFlickable");
    const bool control = (item->inherits("QQuickMouseArea") && item->isEnabled()) || item->inherits("QQuickTextInput") || flick;
    auto name = [&] {
        QString n = item->objectName();
        for (QQuickItem* up = item; n.isEmpty() && up; up = up->parentItem())
            if (!up->objectName().isEmpty()) n = "in " + up->objectName();
        const QString text = item->parentItem() ? item->parentItem()->property("text").toString() : QString();
        return QString("%1 %2 \"%3\" at %4,%5 %6x%7")
            .arg(item->metaObject()->className(), n, text.left(30))
            .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    if (control && r.width() > 0 && r.height() > 0) {
        if (!list) {
            if (!window.contains(seen)) out << "outside the window: " + name();
            else if (!clip.contains(seen)) out << "cut: " + name();
        } else if (list->property("contentWidth").toReal() <= list->width() + 1) {
            const QRectF at = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
            if (r.intersects(at) && (seen.left() < at.left() || seen.right() > at.right())) out << "cut sideways: " + name();
        }
    }
    const QRectF inner = item->clip() ? clip.intersected(r) : clip;
    for (QQuickItem* c : item->childItems()) cut_controls(c, window, inner, list ? list : (flick ? item : nullptr), out);
}

QList<QQuickItem*> named_all(QQuickItem* in, const QString& name) {
    return items_under(in, [&](QQuickItem* i) { return i->isVisible() && i->objectName() == name; });
}
// The text of a tooltip on screen now, or empty: the shared tooltip is the engine's.
QString tooltip_shown(QObject* engine) {
    for (QObject* o : engine->findChildren<QObject*>())
        if (o->inherits("QQuickToolTip") && o->property("visible").toBool()) return o->property("text").toString();
    return {};
}

class SmallScreen : public MainWindowTest {
protected:
    void TearDown() override {
        if (backend && backend->runner()->converting()) backend->runner()->cancel();
        MainWindowTest::TearDown();
    }
    void open_window(const QStringList& paths = {}) {
        backend = std::make_unique<Backend>();
        shell = std::make_unique<Shell>(*backend);
        backend->setUsageShare(false);
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImageProvider("lockup", new quorvel::LockupImageProvider(false));
        engine->addImageProvider("lockuptag", new quorvel::LockupImageProvider(true));
        engine->addImageProvider("appicon", new quorvel::AppIconProvider);
        window = load_main(*engine, backend.get(), shell.get());
        ASSERT_NE(window, nullptr);
        backend->settings()->setProperty("tourSeen", true);
        if (!paths.isEmpty()) backend->queue()->addPaths(paths);
        window->requestActivate();
        ASSERT_TRUE(wait_for([&] { return window->isExposed() && window->isActive(); }, 10000));
        // The window takes the whole screen, as a maximized window on a small one.
        const QSize least = window->minimumSize();
        ASSERT_TRUE(wait_for([&] { return window->width() == least.width() && window->height() == least.height(); }, 10000))
            << window->width() << "x" << window->height() << " for " << least.width() << "x" << least.height();
    }
    QQuickItem* item(const char* name) { return window->findChild<QQuickItem*>(name); }
    QObject* object(const char* name) { return window->findChild<QObject*>(name); }
    void click(QQuickItem* at) {
        ASSERT_NE(at, nullptr);
        move_to(centre_of(at));
        xdotool({"click", "1"});
    }
    // The window as it is now, in the dark look and then in the light one.
    void shots(const QString& step) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        QDir().mkpath(QUORVEL_SCREENS);
        const QString was = backend->settings()->property("themeMode").toString();
        for (const char* look : {"dark", "light"}) {
            backend->settings()->setProperty("themeMode", QString(look));
            const QColor bg = QString(look) == "dark" ? QColor("#131316") : QColor();
            ASSERT_TRUE(wait_for([&] { return bg.isValid() ? window->color() == bg : window->color() != QColor("#131316"); }, 5000));
            // Once the colours have finished changing: the window has drawn and then stopped
            // drawing for a while (a pulse or the run's sweep may keep it drawing: then the
            // picture is taken at the ceiling).
            int frames = 0;
            QElapsedTimer quiet;
            quiet.start();
            const auto drawn = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
                ++frames;
                quiet.restart();
            });
            window->update();
            wait_for([&] { return frames > 0 && quiet.elapsed() > 250; }, 3000);
            QObject::disconnect(drawn);
            const QImage picture = window->grabWindow();
            picture.save(QStringLiteral(QUORVEL_SCREENS "/SmallScreen-%1-%2-%3-%4.png")
                                          .arg(screen_name, info->name(), step, look));
        }
        backend->settings()->setProperty("themeMode", was.isEmpty() ? QString("dark") : was);
    }
    QStringList cut_now() {
        QStringList out;
        const QRectF all(0, 0, window->width(), window->height());
        cut_controls(window->contentItem(), all, all, nullptr, out);
        return out;
    }
    // A copy of the bundled Pro Tools session, and of a REAPER project, each in a folder of its own.
    QString session(const QString& folder = "protools") {
        const QString path = home.path() + "/" + folder + "/RegionTest.zud";
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::copy(QStringLiteral(QUORVEL_TESTDATA "/protools/RegionTest.zud"), path);
        return path;
    }
    QString project() {
        const QString path = home.path() + "/reaper/Mix.rpp";
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::copy(QStringLiteral(QUORVEL_TESTDATA "/reaper/empty.RPP"), path);
        return path;
    }
    // Every row of the queue checked: ready, asking for a look, or failed.
    bool rows_checked(int n) {
        const auto& rows = backend->queue()->queueData().rows;
        return static_cast<int>(rows.size()) == n && std::all_of(rows.begin(), rows.end(), [](const duzeza::QueueRow& r) {
                   return r.state == duzeza::RowReady || r.state == duzeza::RowAttention || r.state == duzeza::RowFailed;
               });
    }
};

// The main window, the settings drawer and the conversions pane at the screen's size: every
// control is whole inside the window; the drawer scrolls sideways rather than cutting a lane.
TEST_F(SmallScreen, EveryControlFitsTheWindow) {
    const QString h = home.path();
    write(h + "/out/Song/Song.rpp", "<REAPER_PROJECT\n>\n");
    write(h + "/out/Song/Song-quorvel-report.txt", "REPORT Song\nAll tracks carried.\n");
    Conversion ok;
    ok.runId = 1;
    ok.when = "2026-03-01 10:00";
    ok.name = "Song";
    ok.source = session("in");
    ok.output = h + "/out/Song/Song.rpp";
    ok.folder = h + "/out/Song";
    ok.report = h + "/out/Song/Song-quorvel-report.txt";
    ok.summary = "12 tracks \u00b7 3 plug-ins, 1 with settings";
    write(h + "/.config/quorvel/conversions.tsv", QByteArray::fromStdString(duzeza::history_text({ok})));
    duzeza::set_pair_available("reaper", "protools", true);
    open_window({session(), project()});
    ASSERT_TRUE(wait_for([&] { return rows_checked(2); }, 60000));
    backend->queue()->setAllBucketsFolded(false);

    struct View {
        const char* name;
        int tab;
        bool drawer;
    } views[] = {{"queue", 0, false}, {"drawer", 0, true}, {"conversions", 1, false}};
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        window->setProperty("mainView", v.tab);
        if (v.tab == 1) backend->history()->setSelectedConversion(0);
        QQuickItem* drawer = item("settingsDrawer");
        if (drawer->property("open").toBool() != v.drawer) {
            move_to(window->mapToGlobal(QPointF(window->width() / 2, 20)));
            xdotool({"key", "s"});
        }
        ASSERT_TRUE(wait_for([&] {
            return drawer->property("open").toBool() == v.drawer &&
                   drawer->height() == (v.drawer ? drawer->implicitHeight() : drawer->property("headerHeight").toReal());
        }, 5000)) << drawer->height();
        if (v.tab == 1)
            ASSERT_TRUE(wait_for([&] { return item("reportHead")->opacity() == 1 && item("reportButtons")->width() > 0; }));
        shots(v.name);
        QStringList cut;
        wait_for([&] { return (cut = cut_now()).isEmpty(); }, 3000);
        EXPECT_TRUE(cut.isEmpty()) << window->width() << "x" << window->height() << "\n"
                                   << cut.join("\n").toStdString();
        // The drawer's head keeps its Settings button clear of the preset bar.
        if (v.drawer) {
            QQuickItem* button = item("settingsButton");
            QQuickItem* presets = item("drawerPresets");
            EXPECT_LT(button->mapToScene(QPointF(button->width(), 0)).x(), presets->mapToScene(QPointF(0, 0)).x());
        }
    }
    duzeza::set_pair_available("reaper", "protools", false);
}

// A session file cut short converts through the real harlune as far as it reads; in the
// conversions pane its row says why it needs a look, whole on the counts line or in the
// line's tooltip.
TEST_F(SmallScreen, ACutSessionSaysWhyInThePane) {
    QFile whole(QStringLiteral(QUORVEL_TESTDATA "/protools/RegionTest.zud"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString cut = home.path() + "/protools/Cut.zud";
    write(cut, bytes.left(bytes.size() * 3 / 4));
    open_window({cut});
    const QString reason = "session file looks incomplete, tracks may be missing";
    ASSERT_TRUE(wait_for([&] { return rows_checked(1); }, 60000));
    ASSERT_TRUE(wait_for([&] { return item("convertBtn")->property("ready").toBool(); }, 10000));
    click(item("convertBtn"));
    ASSERT_TRUE(wait_for([&] { return backend->history()->conversionCount() == 1 && !backend->runner()->converting(); }, 180000))
        << backend->runner()->progressText().toStdString();
    window->setProperty("mainView", 1);
    QQuickItem* line = nullptr;
    ASSERT_TRUE(wait_for([&] {
        const auto lines = named_all(item("conversionsList"), "sumLine");
        line = lines.isEmpty() ? nullptr : lines.first();
        return line && line->width() > 0;
    }, 10000));
    EXPECT_TRUE(backend->history()->property("conversionCount").toInt() == 1);
    // Read where it is drawn, or in the tooltip of the line under the pointer.
    auto shown_whole = [&] {
        QTextDocument doc;
        doc.setHtml(line->property("text").toString());
        return !line->property("truncated").toBool() && doc.toPlainText().contains(reason);
    };
    // The pointer rests on the line, moved a pixel now and then as a hand does.
    QElapsedTimer rest;
    rest.start();
    int nudge = 0;
    move_to(centre_of(line));
    EXPECT_TRUE(wait_for([&] {
        if (rest.elapsed() > 1500) {
            move_to(centre_of(line) + QPointF(++nudge % 2, 0));
            rest.restart();
        }
        return shown_whole() || tooltip_shown(engine.get()).contains(reason);
    }, 15000))
        << line->property("text").toString().toStdString() << " | tooltip: " << tooltip_shown(engine.get()).toStdString();
    shots("reason");
}

// The Duplicate window given the source's own name for one copy and a name a folder on disk
// already takes for another: on leaving each box the window settles the next free name and
// says so, and Make copies leaves no two rows writing the same file.
TEST_F(SmallScreen, DuplicateSettlesTakenNames) {
    const QString src = session("Songs");
    // The source's own project folder, and another name's, are on disk already.
    ASSERT_TRUE(QDir().mkpath(home.path() + "/Songs/RegionTest"));
    ASSERT_TRUE(QDir().mkpath(home.path() + "/Songs/Old Mix"));
    open_window({src});
    backend->settings()->setProperty("destMode", 1);
    ASSERT_TRUE(wait_for([&] { return rows_checked(1); }, 60000));
    QObject* dlg = object("duplicateDlg");
    ASSERT_NE(dlg, nullptr);
    QMetaObject::invokeMethod(dlg, "openFor", Q_ARG(QVariant, 0), Q_ARG(QVariant, QString()));
    ASSERT_TRUE(wait_for([&] { return is_open(dlg); }, 5000));
    QQuickItem* content = dlg->property("contentItem").value<QQuickItem*>();
    click(named_under(content, "plus"));
    QList<QQuickItem*> boxes;
    ASSERT_TRUE(wait_for([&] { return (boxes = named_all(content, "copyName")).size() == 2; }, 5000));
    std::sort(boxes.begin(), boxes.end(), [](QQuickItem* a, QQuickItem* b) { return centre_of(a).y() < centre_of(b).y(); });
    QQuickItem* note = named_under(content, "takenNote");
    struct Typed {
        QQuickItem* box;
        const char* name;
        const char* given;
    } typed[] = {{boxes[0], "RegionTest", "RegionTest 2"}, {boxes[1], "Old Mix", "Old Mix 2"}};
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.name);
        click(t.box);
        ASSERT_TRUE(wait_for([&] { return t.box->hasActiveFocus(); }, 5000));
        xdotool({"key", "ctrl+a"});
        xdotool({"type", "--delay", "40", t.name});
        ASSERT_TRUE(wait_for([&] { return t.box->property("text").toString() == t.name; }, 5000))
            << t.box->property("text").toString().toStdString();
        // Leaving the box: a click on the window's empty header.
        click(named_under(content, "dialogTitle"));
        EXPECT_TRUE(wait_for([&] { return t.box->property("text").toString() == t.given; }, 5000))
            << t.box->property("text").toString().toStdString();
        // The window says what it did.
        EXPECT_TRUE(note && note->isVisible());
        if (note)
            EXPECT_EQ(note->property("text").toString(),
                      QString::fromUtf8("\u201c%1\u201d is taken, so the copy is named \u201c%2\u201d.").arg(t.name, t.given));
    }
    shots("settled");
    QQuickItem* make = named_under(content, "makeCopies");
    ASSERT_NE(make, nullptr);
    click(make);
    ASSERT_TRUE(wait_for([&] { return !is_open(dlg) && backend->queue()->queueCount() == 3; }, 5000))
        << backend->queue()->queueCount();
    EXPECT_EQ(backend->queue()->collisionCount(), 0);
    QStringList names;
    for (int r = 0; r < 3; ++r) names << backend->queue()->rowDisplayName(r);
    EXPECT_EQ(names, QStringList({"RegionTest (2)", "RegionTest 2", "Old Mix 2"}));
    shots("made");
}

// Convert with the one row that cannot be converted: the run is over before the progress
// shows, and the line under the key says so.
TEST_F(SmallScreen, ARunThatEndsAtOnceSaysSo) {
    const QString bad = home.path() + "/protools/Damaged.zud";
    write(bad, QByteArray(8192, '\x5a'));
    open_window({bad});
    ASSERT_TRUE(wait_for([&] { return rows_checked(1); }, 60000));
    bool finished = false;
    QObject until_done;
    QObject::connect(backend->runner(), &RunnerController::conversionsFinished, &until_done, [&] { finished = true; });
    QQuickItem* key = item("convertBtn");
    ASSERT_TRUE(wait_for([&] { return key->property("ready").toBool(); }, 10000));
    click(key);
    ASSERT_TRUE(wait_for([&] { return finished; }, 60000)) << backend->runner()->progressText().toStdString();
    EXPECT_EQ(backend->runner()->lastRunMade(), 0);
    EXPECT_EQ(backend->runner()->lastRunFailed(), 1);
    QQuickItem* end = item("doneText");
    ASSERT_NE(end, nullptr);
    EXPECT_TRUE(wait_for([&] { return end->opacity() > 0.99; }, 3000)) << end->opacity();
    EXPECT_EQ(end->property("text").toString(), QString::fromUtf8("0 converted \u00b7 1 failed"));
    EXPECT_LE(end->mapToScene(QPointF(end->width(), 0)).x(), window->width());
    shots("ended");
}

// A problem report whose Send failed still closes on Escape.
TEST_F(SmallScreen, EscapeClosesTheReportAfterAFailedSend) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    open_window();
    backend->settings()->configForTest().set("web.service", QString("http://127.0.0.1:%1").arg(port).toStdString());
    QObject* dlg = object("reportDialog");
    ASSERT_NE(dlg, nullptr);
    dlg->setProperty("feedback", false);
    QMetaObject::invokeMethod(dlg, "open");
    ASSERT_TRUE(wait_for([&] { return is_open(dlg) && dlg->property("opacity").toReal() == 1; }, 5000));
    QQuickItem* content = dlg->property("contentItem").value<QQuickItem*>();
    QQuickItem* words = named_under(content, "reportWords");
    ASSERT_NE(words, nullptr);
    click(words);
    xdotool({"type", "--delay", "30", "It stopped."});
    QQuickItem* send = named_under(content, "reportSend");
    ASSERT_TRUE(wait_for([&] { return send->isEnabled(); }, 5000));
    click(send);
    QQuickItem* status = named_under(content, "reportStatus");
    ASSERT_TRUE(wait_for([&] { return status->isVisible() && !status->property("text").toString().isEmpty() && send->isEnabled(); }, 15000));
    shots("failed");
    xdotool({"key", "Escape"});
    EXPECT_TRUE(wait_for([&] { return !is_open(dlg); }, 5000));
}

// Paused in the middle of a two-project run: once the project being written is done and the
// run holds, the bar says it is held and gives no time left.
TEST_F(SmallScreen, AHeldRunSaysSoWithNoTimeLeft) {
    const QString a = big_project(home.path() + "/reaper/A", 60, 6);
    const QString b = big_project(home.path() + "/reaper/B", 60, 6);
    duzeza::set_pair_available("reaper", "protools", true);
    open_window({a, b});
    ASSERT_TRUE(wait_for([&] { return rows_checked(2); }, 60000));
    QQuickItem* key = item("convertBtn");
    ASSERT_TRUE(wait_for([&] { return key->property("ready").toBool(); }, 10000));
    QElapsedTimer since;
    since.start();
    click(key);
    ASSERT_TRUE(wait_for([&] { return backend->runner()->converting(); }, 10000));
    xdotool({"key", "space"});
    ASSERT_TRUE(wait_for([&] { return backend->runner()->paused(); }, 60000));
    // Held: the first project written and nothing running, past the estimate's first seconds.
    const QString finishing = "Finishing the project being written, then holding";
    ASSERT_TRUE(wait_for([&] {
        return backend->history()->conversionCount() >= 1 && backend->runner()->progressSub() != finishing &&
               since.elapsed() > 5000 && item("progressLayer")->opacity() > 0.99;
    }, 180000)) << backend->runner()->progressSub().toStdString();
    EXPECT_TRUE(backend->runner()->paused());
    EXPECT_EQ(item("progressHeadline")->property("text").toString(), "Paused");
    EXPECT_EQ(item("progressSub")->property("text").toString(), "Held: nothing converts until you resume");
    QQuickItem* eta = item("etaLine");
    ASSERT_NE(eta, nullptr);
    EXPECT_EQ(eta->property("text").toString(), "");
    shots("held");
    xdotool({"key", "space"});
    EXPECT_TRUE(wait_for([&] { return !backend->runner()->converting(); }, 180000));
    duzeza::set_pair_available("reaper", "protools", false);
}

}  // namespace

int main(int argc, char** argv) {
    std::string screen = "1024x700";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--screen=", 9) == 0) screen = argv[i] + 9;
    screen_name = QString::fromStdString(screen);
    const std::string xvfb = screen + "x24";
    return window_testing::run_on_own_display(argc, argv, xvfb.c_str(), true);
}
