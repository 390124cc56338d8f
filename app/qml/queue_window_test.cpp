// Window tests of the queue list in the main window, on a virtual X server of their own: keys,
// a row dragged by its grip, a bucket dragged by its header's grip, removals drawn without a
// jump and the list's self-repair line. The pointer is the real one, moved by xdotool, since
// the drags read it from the system. Every step is saved as a PNG under the build's screens/.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>

#include "app/backend/backend.hpp"
#include "app/qml/window_testing.hpp"
#include "app/state/duzeza_daws.hpp"

namespace {

using namespace window_testing;

class QueueWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        use_home(home);
        duzeza::set_pair_available("reaper", "protools", true);
        logged_before = messages().size();
    }
    void TearDown() override {
        engine.reset();
        shell.reset();
        backend.reset();
        duzeza::set_pair_available("reaper", "protools", false);
    }
    // `sessions` copies of the bundled Pro Tools session, then `projects` of the REAPER project.
    void open_window(int sessions, int projects) {
        const QString testdata = QStringLiteral(QUORVEL_TESTDATA "/");
        QStringList paths = numbered_copies(home.path(), testdata + "protools/RegionTest.zud", "Drums", "zud", sessions, 2);
        paths << numbered_copies(home.path(), testdata + "reaper/empty.RPP", "Mix", "RPP", projects, 2);
        backend = std::make_unique<Backend>();
        shell = std::make_unique<Shell>(*backend);
        duzeza::set_pair_available("reaper", "protools", true);
        engine = std::make_unique<QQmlApplicationEngine>();
        window = load_main(*engine, backend.get(), shell.get());
        ASSERT_NE(window, nullptr);
        backend->settings()->setProperty("tourSeen", true);
        backend->setUsageShare(false);  // no consent question over the rows
        backend->queue()->addPaths(paths);
        window->requestActivate();
        ASSERT_TRUE(wait_for([&] { return window->isExposed(); }, 10000));
        ASSERT_TRUE(wait_for([&] { return backend->queue()->queueCount() == sessions + projects; }, 10000));
        backend->queue()->setAllBucketsFolded(false);
        list = window->findChild<QQuickItem*>("queueList");
        ASSERT_NE(list, nullptr);
        QTest::qWait(800);
    }
    void shot(const QString& step) {
        QDir().mkpath(QUORVEL_SCREENS);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        window->grabWindow().save(QStringLiteral(QUORVEL_SCREENS "/QueueWindow-%1-%2.png").arg(info->name(), step));
    }
    QList<QQuickItem*> content() {
        auto* c = qvariant_cast<QQuickItem*>(list->property("contentItem"));
        return c ? c->childItems() : QList<QQuickItem*>();
    }
    QQuickItem* row(int index) {
        for (QQuickItem* c : content())
            if (c->property("keepDaw").isValid() && !c->property("isLine").toBool() && c->property("rowIndex").toInt() == index &&
                c->isVisible())
                return c;
        return nullptr;
    }
    QQuickItem* header(const QString& daw) {
        for (QQuickItem* c : content())
            if (c->property("isBucket").toBool() && c->property("daw").toString() == daw && c->isVisible() &&
                !c->property("gone").toBool())
                return c;
        return nullptr;
    }
    // A point of the row in global coordinates that lies on none of its controls.
    QPointF blank_of(QQuickItem* r) {
        for (qreal x = r->width() - 60; x > 40; x -= 7) {
            const QPointF g = r->mapToGlobal(QPointF(x, 27));
            QVariant on;
            QMetaObject::invokeMethod(r, "pointOnControl", Q_RETURN_ARG(QVariant, on), Q_ARG(QVariant, g.x()),
                                      Q_ARG(QVariant, g.y()));
            if (!on.toBool()) return g;
        }
        ADD_FAILURE() << "no blank point";
        return {};
    }
    // Clicks a blank point of row `index`, which becomes the current row.
    bool click_row(int index) {
        QQuickItem* r = row(index);
        if (!r) return false;
        move_to(blank_of(r));
        xdotool({"click", "1"});
        return wait_for([&] { return backend->queue()->queueCurrent() == index; });
    }
    // The item named `name` among the visual children of `in`, depth first.
    static QQuickItem* item_named(QQuickItem* in, const QString& name) {
        for (QQuickItem* c : in->childItems()) {
            if (c->objectName() == name) return c;
            if (QQuickItem* hit = item_named(c, name)) return hit;
        }
        return nullptr;
    }
    QPointF grip_of(QQuickItem* item, const char* name) {
        auto* grip = item->findChild<QQuickItem*>(name);
        if (!grip) {
            ADD_FAILURE() << name;
            return {};
        }
        return centre_of(grip);
    }
    QStringList order() {
        QStringList out;
        for (int i = 0; i < backend->queue()->queueCount(); ++i) out << backend->queue()->rowPathAt(i);
        return out;
    }
    qreal real(QObject* o, const char* name) { return o->property(name).toReal(); }
    // The list at rest: no removed row still leaving, no close-up, move or slack left, and the
    // frame after that drawn.
    bool quiet() {
        for (QQuickItem* c : content())
            if (c->property("keepDaw").isValid() && c->property("rowIndex").toInt() < 0 && c->isVisible()) return false;
        if (list->property("ownClose").toBool() || list->property("moving").toBool() || real(list, "removeSlack") != 0 ||
            real(list, "verticalVelocity") != 0)
            return false;
        bool drawn = false;
        QObject frame;
        QObject::connect(window, &QQuickWindow::frameSwapped, &frame, [&] { drawn = true; });
        window->update();
        return wait_for([&] { return drawn; }, 2000);
    }
    // The list's self-repair lines since the test began.
    std::string repairs() {
        const QStringList all = messages();
        QStringList out;
        for (int i = logged_before; i < all.size(); ++i)
            if (all[i].startsWith("QueuePane")) out << all[i];
        return out.join("\n").toStdString();
    }
    void key(const char* k) { xdotool({"key", k}); }
    QList<int> marked() {
        QList<int> out;
        for (int i = 0; i < backend->queue()->queueCount(); ++i)
            if (backend->queue()->queueMarked(i)) out << i;
        return out;
    }

    QTemporaryDir home;
    std::unique_ptr<Backend> backend;
    std::unique_ptr<Shell> shell;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;
    QQuickItem* list = nullptr;
    int logged_before = 0;
};

// Down walks the current row, Shift+Down extends the highlight, Return ticks what it is on.
TEST_F(QueueWindow, KeysWalkExtendAndTick) {
    open_window(2, 8);
    ASSERT_TRUE(click_row(1));
    EXPECT_EQ(marked(), QList<int>({1}));
    shot("clicked");
    QTest::qWait(300);  // past the double click
    key("Down");
    ASSERT_TRUE(wait_for([&] { return backend->queue()->queueCurrent() == 2; }));
    EXPECT_EQ(marked(), QList<int>({2}));
    shot("down");
    key("shift+Down");
    key("shift+Down");
    ASSERT_TRUE(wait_for([&] { return backend->queue()->queueCurrent() == 4; }));
    EXPECT_EQ(marked(), QList<int>({2, 3, 4}));
    shot("extended");
    const int before = backend->queue()->checkedCount();
    key("Return");
    ASSERT_TRUE(wait_for([&] { return backend->queue()->checkedCount() == before - 3; }));
    shot("unticked");
    key("Return");
    ASSERT_TRUE(wait_for([&] { return backend->queue()->checkedCount() == before; }));
    shot("ticked");
    // A plain Down leaves only the next row highlighted; Up on the first row wraps to the last.
    key("Down");
    ASSERT_TRUE(wait_for([&] { return backend->queue()->queueCurrent() == 5; }));
    EXPECT_EQ(marked(), QList<int>({5}));
    backend->queue()->setQueueCurrent(0);
    key("Up");
    ASSERT_TRUE(wait_for([&] { return backend->queue()->queueCurrent() == backend->queue()->queueCount() - 1; }));
    shot("wrapped");
    EXPECT_EQ(repairs(), "");
}

// The developer harness's scripted presses act as the row's own tick and remove buttons.
TEST_F(QueueWindow, TheHarnessPressesARowsTickAndItsRemoveButton) {
    open_window(1, 3);
    const int before = backend->queue()->checkedCount();
    emit backend->devPressTick(2);
    ASSERT_TRUE(wait_for([&] { return backend->queue()->checkedCount() == before - 1; }));
    shot("harness-unticked");
    emit backend->devPressTick(2);
    ASSERT_TRUE(wait_for([&] { return backend->queue()->checkedCount() == before; }));
    emit backend->devPressRemove(2);
    ASSERT_TRUE(wait_for([&] { return backend->queue()->queueCount() == 3; }));
    shot("harness-removed");
    EXPECT_EQ(backend->queue()->checkedCount(), before - 1);
    emit backend->devPressRemove(7);  // no such row
    EXPECT_EQ(backend->queue()->queueCount(), 3);
}

// A row carried by its grip past the list's foot, the list scrolling under it, is one undo step.
TEST_F(QueueWindow, RowDraggedAcrossFortyRowsIsOneUndoStep) {
    open_window(1, 60);
    const QStringList start = order();
    QQuickItem* r = row(2);
    ASSERT_NE(r, nullptr);
    const QString moving = backend->queue()->rowPathAt(2);
    const QPointF g = grip_of(r, "rowGrip");
    const int pushes = backend->queue()->devUndoPushes();
    press_and_carry(g, 40);
    shot("lifted");
    const QPointF foot = list->mapToGlobal(QPointF(list->width() / 2, list->height() - 6));
    move_to(QPointF(g.x(), foot.y()));
    const bool far = wait_for([&] { return order().indexOf(moving) >= 42; }, 20000);
    shot("carried");
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(far) << order().indexOf(moving);
    ASSERT_TRUE(wait_for([&] { return list->property("dragRow").value<QObject*>() == nullptr; }));
    const int landed = order().indexOf(moving);
    EXPECT_GE(landed, 42);
    EXPECT_EQ(backend->queue()->devUndoPushes() - pushes, 1);
    shot("dropped");
    backend->queue()->undo();
    EXPECT_EQ(order(), start);
    QTest::qWait(1500);
    shot("undone");
    EXPECT_EQ(repairs(), "");
}

// A bucket lifted by its header's grip folds every bucket, lands with one move, and every bucket
// is folded or open as before; carried back to its own place it changes nothing.
TEST_F(QueueWindow, BucketDraggedByItsGrip) {
    open_window(3, 4);
    backend->queue()->setBucketFolded("reaper", false);
    QQuickItem* pt = header("protools");
    ASSERT_NE(pt, nullptr);
    const QPointF g = grip_of(pt, "bucketGrip");
    const int pushes = backend->queue()->devUndoPushes();
    press_and_carry(g, 30);
    ASSERT_TRUE(wait_for([&] { return backend->queue()->bucketFolded("protools") && backend->queue()->bucketFolded("reaper"); }));
    for (int dy = 36; dy <= 90; dy += 6) move_to(g + QPointF(0, dy));
    ASSERT_TRUE(wait_for([&] { return list->property("bucketPlace").toInt() == 1; }));
    shot("in-the-air");
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(wait_for([&] { return list->property("bucketDragDaw").toString().isEmpty(); }));
    EXPECT_EQ(backend->queue()->queueBuckets(), QStringList({"reaper", "protools"}));
    EXPECT_FALSE(backend->queue()->bucketFolded("protools"));
    EXPECT_FALSE(backend->queue()->bucketFolded("reaper"));
    EXPECT_EQ(backend->queue()->devUndoPushes() - pushes, 1);
    QTest::qWait(600);
    shot("landed");

    // Back and forth, and let go where it started.
    QQuickItem* again = header("protools");
    ASSERT_NE(again, nullptr);
    const QPointF g2 = grip_of(again, "bucketGrip");
    const int pushes2 = backend->queue()->devUndoPushes();
    press_and_carry(g2, -36);
    ASSERT_TRUE(wait_for([&] { return !list->property("bucketDragDaw").toString().isEmpty(); }));
    move_to(g2);
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(wait_for([&] { return list->property("bucketDragDaw").toString().isEmpty(); }));
    EXPECT_EQ(backend->queue()->queueBuckets(), QStringList({"reaper", "protools"}));
    EXPECT_EQ(backend->queue()->devUndoPushes(), pushes2);
    QTest::qWait(600);
    shot("put-back");

    // Escape in the air: the order comes back and nothing is recorded.
    QQuickItem* third = header("protools");
    ASSERT_NE(third, nullptr);
    const QPointF g3 = grip_of(third, "bucketGrip");
    press_and_carry(g3, -30);
    // Every bucket folds under the copy: the list's top is the first place.
    move_to(QPointF(g3.x(), list->mapToGlobal(QPointF(0, 10)).y()));
    const bool placed = wait_for([&] { return list->property("bucketPlace").toInt() == 0; });
    shot("escape-in-the-air");
    ASSERT_TRUE(placed) << list->property("bucketGhostY").toReal() << " " << list->property("bucketBase").toReal() << " "
                        << list->property("contentY").toReal() << " " << list->property("bucketVirtual").toBool();
    key("Escape");
    ASSERT_TRUE(wait_for([&] { return list->property("bucketDragDaw").toString().isEmpty(); }));
    xdotool({"mouseup", "1"});
    EXPECT_EQ(backend->queue()->queueBuckets(), QStringList({"reaper", "protools"}));
    EXPECT_EQ(backend->queue()->devUndoPushes(), pushes2);
    QTest::qWait(600);
    shot("escaped");
    EXPECT_EQ(repairs(), "");
}

// Removals drawn without a jump: a row taken from under a header in view leaves the header
// where it stands in every frame; the last row taken at the very end scrolls the view up 54 px,
// a little each frame.
TEST_F(QueueWindow, RemovalsDoNotJump) {
    open_window(12, 30);
    // The REAPER header 200 px down the view, rows above it scrolled away. The header's place
    // is read once the list is at rest (the buckets opened above it move it down): placed from
    // a place read earlier, the view may show the list's top and the header below its foot.
    QQuickItem* rp = nullptr;
    const bool placed = wait_for([&] {
        if (!quiet() || !(rp = header("reaper"))) return false;
        if (std::abs(real(rp, "slotY") - real(list, "contentY") - 200) <= 1) return true;
        list->setProperty("contentY", real(rp, "slotY") - 200);
        return false;
    }, 15000);
    ASSERT_TRUE(placed) << (rp ? real(rp, "slotY") : -1) << " " << real(list, "contentY");
    ASSERT_GT(real(list, "contentY") - real(list, "originY"), 100);
    const qreal at = real(rp, "slotY") - real(list, "contentY");
    QList<qreal> drift;
    auto sample = QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
        QQuickItem* h = header("reaper");
        if (h) drift << std::abs(real(h, "slotY") - real(list, "contentY") - at);
    });
    backend->queue()->removeRow(14);
    ASSERT_TRUE(wait_for([&] { return quiet() && !drift.isEmpty(); }, 15000));
    QObject::disconnect(sample);
    shot("row-removed");
    ASSERT_FALSE(drift.isEmpty());
    EXPECT_LE(*std::max_element(drift.begin(), drift.end()), 1.0);

    // The view at its end, the last row removed.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    ASSERT_TRUE(wait_for([&] { return quiet(); }, 10000));
    const qreal end0 = real(list, "contentY");
    QList<qreal> ys;
    sample = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { ys << real(list, "contentY"); });
    backend->queue()->removeRow(backend->queue()->queueCount() - 1);
    // The removal holds the view where it was by a slack below the rows, which then eases away:
    // the view glides up rather than jumping. How many frames show the glide depends on how
    // fast the machine draws (a loaded one may show none between), so the slack is what is
    // looked at, and the frames only for where the view came to rest.
    const qreal held = real(list, "removeSlack");
    const bool rested = wait_for([&] {
        return real(list, "removeSlack") == 0 && !ys.isEmpty() && std::abs(end0 - ys.back() - 54.0) <= 1.5;
    }, 15000);
    QObject::disconnect(sample);
    shot("last-removed");
    QStringList seen;
    for (qreal y : ys) seen << QString::number(y, 'f', 1);
    ASSERT_TRUE(rested) << "the view did not come to rest 54 px up: " << seen.join(" ").toStdString();
    EXPECT_GE(held, 53.0) << "the removal did not hold the view: " << seen.join(" ").toStdString();
    EXPECT_NEAR(ys.front(), end0, 1.5) << "the view jumped: " << seen.join(" ").toStdString();
    EXPECT_EQ(repairs(), "");
}

// A wheel turn made just after a row at the top is removed moves the view by the turn's
// distance, and the view stays there once the removal has settled.
TEST_F(QueueWindow, AWheelTurnRightAfterARemovalAtTheTopIsKept) {
    open_window(12, 30);
    ASSERT_TRUE(wait_for([&] { return quiet(); }, 15000));
    ASSERT_NEAR(real(list, "contentY"), real(list, "originY"), 0.5);
    move_to(list->mapToGlobal(QPointF(list->width() / 2, list->height() / 2)));
    const qreal step = std::max(1, QGuiApplication::styleHints()->wheelScrollLines()) * 40.0;
    backend->queue()->removeRow(1);
    ASSERT_TRUE(list->property("topGuard").toBool());
    xdotool({"click", "5"});
    auto away = [&] { return real(list, "contentY") - real(list, "originY"); };
    const bool moved = wait_for([&] { return std::abs(away() - step) <= 1.5; }, 10000);
    shot("wheeled");
    ASSERT_TRUE(moved) << away() << " of " << step;
    ASSERT_TRUE(wait_for([&] { return quiet() && !list->property("topGuard").toBool(); }, 15000));
    shot("settled");
    EXPECT_NEAR(away(), step, 1.5);
    EXPECT_EQ(repairs(), "");
}

// End pressed just after a row at the top is removed takes the view to the list's end, and it
// stays there once the removal has settled.
TEST_F(QueueWindow, EndRightAfterARemovalAtTheTopIsKept) {
    open_window(12, 30);
    ASSERT_TRUE(click_row(1));
    ASSERT_TRUE(wait_for([&] { return quiet(); }, 15000));
    ASSERT_NEAR(real(list, "contentY"), real(list, "originY"), 0.5);
    backend->queue()->removeRow(3);
    ASSERT_TRUE(list->property("topGuard").toBool());
    key("End");
    auto away = [&] { return real(list, "contentY") - real(list, "originY"); };
    const bool moved = wait_for([&] { return away() > list->height(); }, 10000);
    shot("ended");
    ASSERT_TRUE(moved) << away();
    ASSERT_TRUE(wait_for([&] { return quiet() && !list->property("topGuard").toBool(); }, 15000));
    shot("settled");
    EXPECT_GT(away(), list->height());
    EXPECT_EQ(repairs(), "");
}

// A header the view keeps spare, its bucket's first rows scrolled out of the built ones, keeps
// a y of its own: the layout audit does not judge it against the rows still built under it.
TEST_F(QueueWindow, ASpareHeaderIsNotJudged) {
    open_window(12, 30);
    ASSERT_TRUE(wait_for([&] { return quiet() && row(2) != nullptr; }, 10000));
    // Down a little at a time until row 2 is laid out and rows 0 and 1 are not (the current
    // row stays built outside the view's rows): the bucket's header is then the view's spare.
    auto laid_out = [&](int index) {
        QQuickItem* it = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, it), Q_ARG(int, index));
        return it != nullptr;
    };
    const qreal top = row(2)->y();
    QQuickItem* spare = nullptr;
    bool found = false;
    for (qreal y = top; y < top + 1500 && !found; y += 18) {
        list->setProperty("contentY", y);
        ASSERT_TRUE(wait_for([&] { return quiet(); }, 10000));
        found = laid_out(2) && !laid_out(0) && !laid_out(1) && (spare = header("protools"));
    }
    ASSERT_TRUE(found);
    shot("spare");
    spare->setY(real(spare, "y") - 3);
    QVariant finding;
    QMetaObject::invokeMethod(list, "layoutFinding", Q_RETURN_ARG(QVariant, finding));
    EXPECT_EQ(finding.toString().toStdString(), "");
}

// A row left faded is put back at full strength, with one console line saying so.
TEST_F(QueueWindow, ARowLeftFadedIsMended) {
    open_window(1, 3);
    QTest::qWait(1500);
    EXPECT_EQ(repairs(), "");
    QQuickItem* r = row(2);
    ASSERT_NE(r, nullptr);
    r->setOpacity(0.5);
    QMetaObject::invokeMethod(list, "pokeSoon");
    ASSERT_TRUE(wait_for([&] { return messages().contains("QueuePane settle fix: mended 1 row(s) left faded or off their place"); }, 3000));
    EXPECT_EQ(r->opacity(), 1.0);
    shot("mended");
}


// A double click on a row opens its settings window; a pin made there and then Escape leave
// the row as it was.
TEST_F(QueueWindow, DoubleClickOpensSettingsAndEscapePutsBack) {
    open_window(3, 0);
    QQuickItem* r = row(1);
    ASSERT_NE(r, nullptr);
    auto* dlg = window->findChild<QObject*>("rowSettingsDlg");
    ASSERT_NE(dlg, nullptr);
    const int pins = backend->queue()->rowOverrideCount(1);
    move_to(blank_of(r));
    xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
    ASSERT_TRUE(wait_for([&] { return dlg->property("opened").toBool(); }));
    EXPECT_EQ(dlg->property("forRow").toInt(), 1);
    QTest::qWait(400);  // the window is held unseen while its layout settles
    shot("opened");
    auto* body = qvariant_cast<QQuickItem*>(dlg->property("body"));
    ASSERT_NE(body, nullptr);
    QQuickItem* setting = item_named(body, "override:content.no_click");
    ASSERT_NE(setting, nullptr);
    QQuickItem* on = item_named(setting, "on");
    ASSERT_NE(on, nullptr);
    move_to(centre_of(on));
    xdotool({"click", "1"});
    ASSERT_TRUE(wait_for([&] { return backend->queue()->rowOverride(1, "content.no_click") == "1"; }));
    shot("pinned");
    key("Escape");
    ASSERT_TRUE(wait_for([&] { return !dlg->property("visible").toBool(); }));
    shot("escaped");
    EXPECT_EQ(backend->queue()->rowOverride(1, "content.no_click"), QString());
    EXPECT_EQ(backend->queue()->rowOverrideCount(1), pins);
}

}  // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(window_testing::keep_messages);
    return window_testing::run_on_own_display(argc, argv, "1920x1200x24", true);
}
