// Window tests of the settings drawer in the main window on a virtual X server, driven by
// xdotool's real keys and clicks. Every step is saved as a PNG under the build folder's screens/.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <memory>

#include "app/backend/backend.hpp"
#include "app/qml/window_testing.hpp"

namespace {

using namespace window_testing;

class DrawerWindow : public MainWindowTest {
protected:
    void open_window(const QStringList& paths) {
        backend = std::make_unique<Backend>();
        shell = std::make_unique<Shell>(*backend);
        engine = std::make_unique<QQmlApplicationEngine>();
        window = load_main(*engine, backend.get(), shell.get());
        ASSERT_NE(window, nullptr);
        backend->queue()->addPaths(paths);
        window->requestActivate();
        ASSERT_TRUE(wait_for([&] { return window->isExposed() && window->isActive(); }, 10000));
        QTest::qWait(300);
    }
    QQuickItem* item(const char* name) { return window->findChild<QQuickItem*>(name); }
    // The switch of the drawer that carries `key`.
    QQuickItem* toggle_for(const char* key) {
        for (QQuickItem* i : window->findChildren<QQuickItem*>())
            if (i->property("key").toString() == key && i->findChild<QQuickItem*>("toggleTrack")) return i;
        return nullptr;
    }
    void shot(const QString& step) {
        QDir().mkpath(QUORVEL_SCREENS);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        window->grabWindow().save(QStringLiteral(QUORVEL_SCREENS "/DrawerWindow-%1-%2.png").arg(info->name(), step));
    }

};

// "S" opens the drawer; a click on a source-lane switch writes its key to quorvel.cfg at once
// and the run bar counts one setting off its default.
TEST_F(DrawerWindow, KeyOpensAndASwitchIsSaved) {
    QDir().mkpath(home.path() + "/protools");
    const QString session = home.path() + "/protools/RegionTest.zud";
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_TESTDATA "/protools/RegionTest.zud"), session));
    open_window({session});
    QQuickItem* drawer = item("settingsDrawer");
    ASSERT_NE(drawer, nullptr);
    ASSERT_FALSE(drawer->property("open").toBool());
    const qreal closed = drawer->height();
    shot("closed");

    move_to(window->mapToGlobal(QPointF(window->width() / 2, 20)));
    xdotool({"key", "s"});
    ASSERT_TRUE(wait_for([&] { return drawer->property("open").toBool(); }));
    ASSERT_TRUE(wait_for([&] { return drawer->height() > closed + 100 && drawer->height() == drawer->implicitHeight(); }));
    EXPECT_EQ(drawer->property("laneFrom").toString(), "protools");
    shot("open");

    QQuickItem* sw = toggle_for("content.no_click");
    ASSERT_NE(sw, nullptr);
    ASSERT_TRUE(sw->isVisible());
    EXPECT_FALSE(config().contains("content.no_click"));
    QQuickItem* track = sw->findChild<QQuickItem*>("toggleTrack");
    move_to(centre_of(track));
    xdotool({"click", "1"});
    ASSERT_TRUE(wait_for([&] { return config().contains("content.no_click = true"); })) << config().toStdString();
    EXPECT_TRUE(sw->property("checked").toBool());
    QQuickItem* count = item("changedCount");
    QQuickItem* block = item("changedBlock");
    ASSERT_NE(count, nullptr);
    ASSERT_TRUE(wait_for([&] { return block->opacity() > 0.99; }));
    EXPECT_EQ(count->property("text").toString(), "1 setting off default");
    QQuickItem* laneCount = nullptr;
    for (QQuickItem* i : item("fromLane")->findChildren<QQuickItem*>("laneChangedText")) laneCount = i;
    ASSERT_NE(laneCount, nullptr);
    EXPECT_EQ(laneCount->property("text").toString(), "1 changed");
    shot("switched");

    // The drawer closes again on "S" once nothing has the keyboard.
    move_to(window->mapToGlobal(QPointF(window->width() / 2, 20)));
    xdotool({"click", "1"});
    xdotool({"key", "s"});
    ASSERT_TRUE(wait_for([&] { return !drawer->property("open").toBool() && drawer->height() == closed; }));
    shot("closed-again");
}

// A name suffix typed, emptied and left by a click on the lane's bare ground: the box lets go
// and the drawer keeps the empty suffix, not the one the box showed before.
TEST_F(DrawerWindow, SuffixEmptiedAndLeftIsKept) {
    open_window({});
    QQuickItem* drawer = item("settingsDrawer");
    ASSERT_NE(drawer, nullptr);
    move_to(window->mapToGlobal(QPointF(window->width() / 2, 20)));
    xdotool({"key", "s"});
    ASSERT_TRUE(wait_for([&] { return drawer->property("open").toBool() && drawer->height() == drawer->implicitHeight(); }));
    QQuickItem* field = named_under(item("everyLane"), "suffixField");
    ASSERT_NE(field, nullptr);
    move_to(centre_of(field));
    xdotool({"click", "1"});
    ASSERT_TRUE(wait_for([&] { return field->hasActiveFocus(); }));
    xdotool({"type", "_v2"});
    xdotool({"key", "Return"});
    ASSERT_TRUE(wait_for([&] { return backend->settings()->nameSuffix() == "_v2"; })) << backend->settings()->nameSuffix().toStdString();
    move_to(centre_of(field));
    xdotool({"click", "1"});
    ASSERT_TRUE(wait_for([&] { return field->hasActiveFocus(); }));
    xdotool({"key", "ctrl+a", "BackSpace"});
    ASSERT_TRUE(wait_for([&] { return field->property("text").toString().isEmpty(); }));
    shot("emptied");
    // The first section heading of the every-conversion lane takes no click of its own.
    QQuickItem* heading = nullptr;
    for (QQuickItem* i : item("everyLane")->findChildren<QQuickItem*>())
        if (i->property("isHeading").toBool() && i->isVisible()) {
            heading = i;
            break;
        }
    ASSERT_NE(heading, nullptr);
    move_to(centre_of(heading));
    xdotool({"click", "1"});
    ASSERT_TRUE(wait_for([&] { return !field->hasActiveFocus(); })) << "the box kept the keyboard";
    EXPECT_EQ(backend->settings()->nameSuffix(), QString());
    EXPECT_FALSE(config().contains("output.suffix = _v2")) << config().toStdString();
    shot("left");
}

}  // namespace

int main(int argc, char** argv) {
    return window_testing::run_on_own_display(argc, argv, "1600x1000x24");
}
