// Window tests of the developer build's drawer runs in the main window on a virtual X server:
// the run named by VEZ_ADUV scripts the drawer, its preset bar, the queue's session settings
// window and the windows around them, and its log lines are checked. A picture is saved under
// the build folder's screens/ after every step.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "app/backend/backend.hpp"
#include "app/qml/window_testing.hpp"

namespace {

using namespace window_testing;

class DevDrawerWindow : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The usage question would stand over the drawer half way through the run.
        QDir().mkpath(home.path() + "/.config/quorvel");
        QFile cfg(home.path() + "/.config/quorvel/quorvel.cfg");
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write("usage.asked = true\n");
        logged_before = messages().size();
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        qunsetenv("VEZ_ADUV");
    }
    void open_window(const QString& run) {
        qputenv("VEZ_ADUV", run.toUtf8());
        backend = std::make_unique<Backend>();
        shell = std::make_unique<Shell>(*backend);
        ASSERT_TRUE(backend->devTools());
        engine = std::make_unique<QQmlApplicationEngine>();
        window = load_main(*engine, backend.get(), shell.get());
        ASSERT_NE(window, nullptr);
        window->requestActivate();
        ASSERT_TRUE(wait_for([&] { return window->isExposed() && window->isActive(); }, 10000));
    }
    QString session() {
        QDir().mkpath(home.path() + "/protools");
        const QString path = home.path() + "/protools/RegionTest.zud";
        if (!QFile::exists(path)) QFile::copy(QStringLiteral(QUORVEL_TESTDATA "/protools/RegionTest.zud"), path);
        return path;
    }
    // The lines this test's window logged that begin with `head`.
    QStringList lines(const QString& head) {
        QStringList out;
        const QStringList all = messages();
        for (qsizetype i = logged_before; i < all.size(); ++i)
            if (all[i].startsWith(head)) out << all[i];
        return out;
    }
    // The line of one step ("add:" stands for an add step with any argument), once it has
    // run; empty when it never did.
    QString step_line(const QString& step, int ms) {
        const QString head = "PRESET " + step;
        QString found;
        wait_for([&] {
            for (const QString& l : lines(head))
                if (step.endsWith(':') || l.mid(head.size()).startsWith(" |")) {
                    found = l;
                    return true;
                }
            return false;
        }, ms);
        return found;
    }
    void shot(const QString& step) {
        QDir().mkpath(QUORVEL_SCREENS);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        QString name = step;
        name.replace(QRegularExpression("[^A-Za-z0-9_.-]"), "_");
        window->grabWindow().save(QStringLiteral(QUORVEL_SCREENS "/DevDrawerWindow-%1-%2.png").arg(info->name(), name));
    }
    qsizetype logged_before = 0;
};

// A preset bar run over a queued session: every step writes its line, and each line says what
// the step did to the drawer, its preset bar, its suffix field and destination box, the
// session settings window and the shortcuts window.
TEST_F(DevDrawerWindow, PresetBarRunLogsEveryStep) {
    const QString prefix = QStringLiteral(QUORVEL_SCREENS "/DevDrawerWindow-grab");
    QDir().mkpath(QUORVEL_SCREENS);
    QFile::remove(prefix + "-01.png");
    const QStringList steps = {
        "open", "add:" + session(), "pb", "tomenu", "hoverbar", "sample:300", "tog:content.no_click", "cmp",
        "saveas:Lab", "tog2:content.no_click", "default", "apply:Lab", "renameto:Lab 2", "sfxclick", "sfxtype:_v2",
        "sfxkey:return", "sfxstate", "sfx", "destlog", "destclick", "destopen", "destsample:200", "destkey:escape",
        "destopen", "desttoggle", "destshut", "scroll:1,40", "side:100", "rl:1", "shut", "rowclick:0", "rowsettings:0",
        "rowctl", "rowsfx:_mix", "rowpin:0,content.no_click,1", "rowdest:reaper", "refuse", "rowsave:Row lab",
        "rowstrip:0", "rowsay:0", "focus", "problem", "shortcuts:paste", "dup:0", "grabs:" + prefix, "nonsense"};
    open_window("presetbar:" + steps.join("|"));
    // Each expected line holds these words, in order.
    const std::vector<std::pair<QString, QStringList>> expect = {
        {"open", {"shown: Default", "dirty: false"}},
        {"add:", {"queued: 1", "from: protools", "to: reaper"}},
        {"pb", {"292x26", "shown: Default", "dirty: false", "locked: false"}},
        {"tomenu", {"list open: true", "rows: 4", "on: \"\u2713Default\""}},
        {"hoverbar", {"hot: true"}},
        {"tog:content.no_click", {"shown: Default", "dirty: true"}},
        {"cmp", {"bar: Default", "settings match: Default", "agree: true"}},
        {"saveas:Lab", {"button: Save", "taken: true", "shown: Lab"}},
        {"tog2:content.no_click", {"dirty between: true", "dirty after: false", "back as it was: true"}},
        {"default", {"shown: Default", "dirty: false"}},
        {"apply:Lab", {"shown: Lab", "dirty: false"}},
        {"renameto:Lab 2", {"from Lab", "button: Rename", "shown: Lab 2"}},
        {"sfxclick", {"field: \"\"", "focus: true"}},
        {"sfxtype:_v2", {"field: \"_v2\"", "kept: \"\"", "focus: true"}},
        {"sfxkey:return", {"field: \"_v2\"", "kept: \"_v2\"", "focus: false"}},
        {"sfxstate", {"kept: \"_v2\"", "note: \"Added to the end of each project's name and its folder.\""}},
        {"sfx", {"typed, emptied and left"}},
        {"destlog", {"daw: reaper", "menu open: false"}},
        {"destclick", {"choosable: false", "menu open: false"}},
        {"destopen", {"menu open: true"}},
        {"destkey:escape", {"menu open: false"}},
        {"desttoggle", {"row 0 chosen", "daw: reaper"}},
        {"destshut", {"menu open: false"}},
        {"scroll:1,40", {"lane 1 at"}},
        {"side:100", {"block at"}},
        {"rl:1", {"lane 1 reset", "after: 0"}},
        {"rowclick:0", {"row 0", "current: 0", "highlighted: 1"}},
        {"rowsettings:0", {"row 0", "open: true"}},
        {"rowctl", {"row 0", "shown: Default"}},
        {"rowsfx:_mix", {"row 0", "suffix: \"_mix\"", "pinned: true"}},
        {"rowpin:0,content.no_click,1", {"row 0 content.no_click = \"1\"", "pins: 2"}},
        {"rowdest:reaper", {"destinations: [\"reaper\"]", "refused: true"}},
        {"refuse", {"line: \"A session needs at least one destination.\"", "shown: true"}},
        {"rowsave:Row lab", {"button: Save", "shown: Row lab", "kept: true"}},
        {"rowstrip:0", {"row 0 | pins: \"", "Name suffix: _mix"}},
        {"rowsay:0", {"row 0 | name: \"RegionTest_mix\"", "daw: protools", "destinations: [\"reaper\"]", "pins: 2"}},
        {"focus", {"on: "}},
        {"problem", {"no problem of the last run to report"}},
        {"shortcuts:paste", {"open: true", "rows shown: 2"}},
        {"dup:0", {"row 0", "open: true", "copies: 1"}},
        {"grabs:", {"1 picture to"}},
    };
    for (const auto& [step, words] : expect) {
        const QString line = step_line(step, 6000);
        shot(step.section(':', 0, 0));
        ASSERT_FALSE(line.isEmpty()) << "no line of step " << step.toStdString();
        qsizetype at = 0;
        for (const QString& w : words) {
            const qsizetype found = line.indexOf(w, at);
            EXPECT_GE(found, 0) << step.toStdString() << ": no \"" << w.toStdString() << "\" in " << line.toStdString();
            if (found >= 0) at = found + w.size();
        }
    }

    // The bar's hover fades in frame by frame while "sample" watches it.
    const QStringList frames = lines("HSAMPLE ");
    ASSERT_GE(frames.size(), 5);
    EXPECT_TRUE(frames.last().contains(" hot true ")) << frames.last().toStdString();
    EXPECT_TRUE(frames.last().contains(" k 1.00 ")) << frames.last().toStdString();
    // The destination menu, open, frame by frame.
    const QStringList picks = lines("PICKFRAME ");
    ASSERT_GE(picks.size(), 3);
    EXPECT_TRUE(picks.first().contains(" visible true ")) << picks.first().toStdString();
    EXPECT_TRUE(picks.first().contains(" chosen reaper")) << picks.first().toStdString();
    // The suffix typed, emptied and left: the drawer keeps no suffix.
    const QStringList away = lines("PRESET sfx away |");
    ASSERT_EQ(away.size(), 1);
    EXPECT_TRUE(away[0].contains("field: \"\" | kept: \"\" | focus: false")) << away[0].toStdString();
    EXPECT_TRUE(away[0].contains("was: \"_v2\"")) << away[0].toStdString();
    EXPECT_EQ(backend->settings()->nameSuffix(), QString());
    // What the run left in the backend and on disk.
    EXPECT_TRUE(backend->queue()->presetExists("Lab 2", false));
    EXPECT_FALSE(backend->queue()->presetExists("Lab", false));
    EXPECT_TRUE(backend->queue()->presetExists("Row lab", true));
    EXPECT_TRUE(wait_for([&] { return QFile::exists(prefix + "-01.png"); }, 3000));
    ASSERT_TRUE(wait_for([&] { return !lines("PRESET step nonsense is not a step of this build").isEmpty(); }, 4000));
    shot("end");
}

// The main window's start steps for the rail: the path box emptied and left, the filter box's
// edit menu, the session row menu and a filter word, each reaching the rail after start.
TEST_F(DevDrawerWindow, MainWindowStartStepsReachTheRail) {
    auto menuShown = [this] {
        for (QObject* o : window->findChildren<QObject*>())
            if (QString(o->metaObject()->className()).startsWith("DarkMenu") && o->property("visible").toBool()) return true;
        return false;
    };
    auto filter = [this] { return window->findChild<QObject*>("libraryFilter"); };
    struct Case {
        const char* run;
        std::function<bool()> done;
    };
    const Case cases[] = {
        {"clearlib", [&] { return lines("RAIL cleared path [").size() == 1 && lines("RAIL clear path [").size() == 1; }},
        {"editmenu", [&] { return filter()->property("selectedText").toString() == "jam" && menuShown(); }},
        {"libmenu", [&] { return menuShown(); }},
        {"libfilter:rail|kick", [&] { return filter()->property("text").toString() == "kick"; }},
    };
    const QString folder = QFileInfo(session()).absolutePath();
    for (const Case& c : cases) {
        logged_before = messages().size();
        open_window(c.run);
        // The next start would take this one's end for a crash and ask over the rail.
        backend->setCrashOffer(false);
        // A library of one session, so that the filter box stands in the rail.
        backend->library()->setProperty("libraryRoot", folder);
        QMetaObject::invokeMethod(backend->library(), "scanLibrary");
        ASSERT_NE(filter(), nullptr);
        EXPECT_TRUE(wait_for(c.done, 15000)) << c.run;
        shot(c.run);
        engine.reset();
        shell.reset();
        backend.reset();
    }
}

// The lanes run's "desc" mode moves the Pro Tools theme choice on and writes one "DESC" line of
// fifteen samples 50 ms apart.
TEST_F(DevDrawerWindow, LanesDescTimesTheThemeLine) {
    open_window("lanes:protools,reaper,120,desc");
    ASSERT_TRUE(wait_for([&] { return !lines("DESC ").isEmpty(); }, 8000));
    shot("desc");
    const QString line = lines("DESC ").first();
    EXPECT_TRUE(line.startsWith("DESC Pro Tools theme 0 to 2 | line \"Dark colors for every session.\" |")) << line.toStdString();
    EXPECT_EQ(line.count("ms at "), 15) << line.toStdString();
    EXPECT_EQ(backend->settings()->ptTheme(), 2);
    EXPECT_EQ(lines("DESC ").size(), 1);
}

// The lanes run's checks through the window: its wheel turn scrolls the source lane, a drag up
// the lane scrolls it further, and a sideways swipe leaves the lane block where it is, since the
// four lanes fit the window side by side.
TEST_F(DevDrawerWindow, LanesChecksWheelDragAndSwipe) {
    open_window("lanes:protools,reaper,120,1");
    ASSERT_TRUE(wait_for([&] { return !lines("LANECHECK 4 ").isEmpty(); }, 20000));
    shot("checks");
    const auto at = [](const QString& line, const QString& after) {
        const QRegularExpressionMatch m = QRegularExpression(QRegularExpression::escape(after) + "(\\d+)").match(line);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    const QStringList before = lines("LANES before |"), wheeled = lines("LANES after 120 px |");
    ASSERT_FALSE(before.isEmpty());
    ASSERT_FALSE(wheeled.isEmpty());
    ASSERT_TRUE(wheeled[0].contains("| lane 1: 9 keys, ") && wheeled[0].contains(" high, tall, at ")) << wheeled[0].toStdString();
    EXPECT_EQ(at(before[0].mid(before[0].indexOf("| lane 1:")), " tall, at "), 0) << before[0].toStdString();
    const int lane1 = at(wheeled[0].mid(wheeled[0].indexOf("| lane 1:")), " tall, at ");
    EXPECT_GE(lane1, 60) << wheeled[0].toStdString();
    EXPECT_LE(lane1, 120) << wheeled[0].toStdString();
    const QStringList dragged = lines("LANECHECK 1 drag up the source lane | at ");
    ASSERT_FALSE(dragged.isEmpty());
    EXPECT_GT(at(dragged[0], "| at "), lane1) << dragged[0].toStdString();
    const QStringList swiped = lines("LANES swipe 2 sideways |");
    ASSERT_FALSE(swiped.isEmpty());
    EXPECT_TRUE(wheeled[0].contains("| sideways false |")) << wheeled[0].toStdString();
    EXPECT_TRUE(swiped[0].endsWith("| from 0,0 to 0,0")) << swiped[0].toStdString();
    EXPECT_FALSE(lines("LANECHECK 0 switch ").value(0).isEmpty());
    EXPECT_TRUE(lines("LANECHECK 0 switch ").value(0).endsWith("back as it was: true"));
}

// The developer build's scripted pointer press: a left press with no modifiers at the place
// given, then its release.
TEST_F(DevDrawerWindow, AScriptedPointerPressIsALeftPressAndItsRelease) {
    Backend b;
    ASSERT_TRUE(b.devTools());
    QStringList seen;
    QObject::connect(&b, &Backend::pointerPressed, [&](double x, double y, int button, int modifiers) {
        seen << QString("press %1 %2 %3 %4").arg(x).arg(y).arg(button).arg(modifiers);
    });
    QObject::connect(&b, &Backend::pointerReleased, [&] { seen << "release"; });
    b.devPointerPress(12.5, 30);
    EXPECT_EQ(seen, (QStringList{"press 12.5 30 1 0", "release"})) << seen.join(", ").toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(window_testing::keep_messages);
    return window_testing::run_on_own_display(argc, argv, "1600x1000x24", true);
}
