// Window tests of the queue's drawn bucket fold, the developer build's "foldanim" switch, in the
// main window on a virtual X server of its own: a bucket closed while scrolled into, a bucket of
// 2,000 rows opened, a fold turned round by a second click, a filter typed while a fold is drawn
// and motion reduced to 0. Clicks and keys are real ones, from xdotool; what the list draws is
// sampled at every frame. Every step is saved as a PNG under the build's screens/.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJSValue>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>
#include <vector>

#include "app/backend/backend.hpp"
#include "app/qml/window_testing.hpp"
#include "app/state/duzeza_daws.hpp"

namespace {

using namespace window_testing;

// What the list held in one frame.
struct Frame {
    bool drawing = false;
    QVariantMap spans;
    qreal h = 1, o = 1, x = 0;
    bool kept = false;
    QString words;
};

QVariantMap as_map(const QVariant& v) {
    return v.canConvert<QJSValue>() ? v.value<QJSValue>().toVariant().toMap() : v.toMap();
}
QList<int> span_of(const QVariantMap& spans, const QString& daw) {
    QList<int> out;
    for (const QVariant& v : spans.value(daw).toList()) out << v.toInt();
    return out;
}

class FoldWindow : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        duzeza::set_pair_available("reaper", "protools", true);
        qputenv("VEZ_ADUV", "foldanim");
    }
    void TearDown() override {
        frames_conn.reset();
        MainWindowTest::TearDown();
        qunsetenv("VEZ_ADUV");
        duzeza::set_pair_available("reaper", "protools", false);
    }
    // `sessions` copies of the bundled Pro Tools session, then `projects` of the REAPER project;
    // `folded` folds the sessions' bucket before the window is first seen.
    void open_window(int sessions, int projects, bool folded = false) {
        const QString testdata = QStringLiteral(QUORVEL_TESTDATA "/");
        QStringList paths = numbered_copies(home.path(), testdata + "protools/RegionTest.zud", "Drums", "zud", sessions, 4);
        paths << numbered_copies(home.path(), testdata + "reaper/empty.RPP", "Mix", "RPP", projects, 4);
        backend = std::make_unique<Backend>();
        ASSERT_TRUE(backend->devTools());
        shell = std::make_unique<Shell>(*backend);
        duzeza::set_pair_available("reaper", "protools", true);
        engine = std::make_unique<QQmlApplicationEngine>();
        window = load_main(*engine, backend.get(), shell.get());
        ASSERT_NE(window, nullptr);
        backend->settings()->setProperty("tourSeen", true);
        backend->setUsageShare(false);
        backend->queue()->addPaths(paths);
        backend->queue()->stopPreflight();
        ASSERT_TRUE(wait_for([&] { return backend->queue()->queueCount() == sessions + projects; }));
        list = window->findChild<QQuickItem*>("queueList");
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(list->property("foldAnimated").toBool());
        window->requestActivate();
        ASSERT_TRUE(wait_for([&] { return window->isExposed() && window->isActive(); }));
        // The queue's first fit to the window folds what does not fit; the folds asked for here
        // come after it.
        ASSERT_TRUE(wait_for([&] { return list->property("foldReady").toBool() && at_rest(); }));
        for (const auto& [daw, want] : {std::pair{"protools", folded}, std::pair{"reaper", false}}) {
            if (backend->queue()->bucketFolded(daw) == want) continue;
            backend->queue()->setBucketFolded(daw, want);
            ASSERT_TRUE(wait_for([&] { return at_rest() && !list->property("findSettling").toBool(); }));
        }
        frames_conn = std::make_unique<QObject>();
        QObject::connect(window, &QQuickWindow::afterAnimating, frames_conn.get(), [this] { frames.push_back(now()); });
    }
    Frame now() const {
        Frame f;
        f.drawing = list->property("foldDrawing").toBool();
        f.spans = as_map(list->property("foldAnimDaws"));
        f.h = list->property("foldAnimH").toReal();
        f.o = list->property("foldAnimO").toReal();
        f.x = list->property("foldAnimX").toReal();
        f.kept = list->property("foldKept").toBool();
        f.words = list->property("findText").toString();
        return f;
    }
    // The drawn fold's numbers at rest and nothing being drawn.
    bool at_rest() const {
        const Frame f = now();
        return !f.drawing && f.spans.isEmpty() && f.h == 1 && f.o == 1 && f.x == 0 && !f.kept;
    }
    // The first frame sampled that draws a fold; none when no frame did.
    const Frame* first_drawn() const {
        for (const Frame& f : frames)
            if (f.drawing) return &f;
        return nullptr;
    }
    bool drew() const { return first_drawn() != nullptr; }
    void shot(const QString& step) {
        QDir().mkpath(QUORVEL_SCREENS);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        window->grabWindow().save(QStringLiteral(QUORVEL_SCREENS "/FoldWindow-%1-%2.png").arg(info->name(), step));
    }
    QList<QQuickItem*> content() const {
        auto* c = qvariant_cast<QQuickItem*>(list->property("contentItem"));
        return c ? c->childItems() : QList<QQuickItem*>();
    }
    // The row delegates the list has built for queue rows.
    int rows_built() const {
        int n = 0;
        for (QQuickItem* c : content())
            if (c->property("keepDaw").isValid() && !c->property("isLine").toBool() && c->property("rowIndex").toInt() >= 0)
                ++n;
        return n;
    }
    // The row delegates that take a place in the list now.
    int rows_shown() const {
        int n = 0;
        for (QQuickItem* c : content())
            if (c->property("keepDaw").isValid() && !c->property("isLine").toBool() && c->property("rowIndex").toInt() >= 0 &&
                c->isVisible() && c->height() > 1)
                ++n;
        return n;
    }
    QQuickItem* header(const QString& daw) const {
        for (QQuickItem* c : content())
            if (c->property("isBucket").toBool() && c->property("daw").toString() == daw && c->isVisible() &&
                !c->property("gone").toBool())
                return c;
        return nullptr;
    }
    QPointF chevron_of(const QString& daw) {
        QQuickItem* h = header(daw);
        QQuickItem* c = h ? h->findChild<QQuickItem*>("bucketChevron") : nullptr;
        if (!c) {
            ADD_FAILURE() << "no chevron on " << daw.toStdString();
            return {};
        }
        return centre_of(c);
    }
    static QStringList at(const QPointF& g) {
        return {"mousemove", QString::number(std::lround(g.x())), QString::number(std::lround(g.y()))};
    }
    // How many rows fit the list's height, and the rows that take part in a drawn fold.
    int room() const { return static_cast<int>(std::ceil(list->height() / 54)); }
    int first_in_view() const {
        const int slot = std::max(0, static_cast<int>(std::floor((list->property("contentY").toReal() -
                                                                   list->property("originY").toReal()) / 54)));
        return backend->queue()->queueRowAtSlot(slot);
    }
    qreal call_real(const char* fn, const QVariant& arg) {
        QVariant out;
        QMetaObject::invokeMethod(list, fn, Q_RETURN_ARG(QVariant, out), Q_ARG(QVariant, arg));
        return out.toReal();
    }
    void set_motion(qreal m) {
        QQmlExpression e(qmlContext(list), list, QStringLiteral("Theme.motion = %1").arg(m));
        e.evaluate();
        ASSERT_FALSE(e.hasError()) << e.error().toString().toStdString();
    }
    // Waits for the fold drawn since the frames were emptied to end.
    bool drawing_ends() {
        return wait_for([&] { return drew() && at_rest(); });
    }

    QQuickItem* list = nullptr;
    std::vector<Frame> frames;
    std::unique_ptr<QObject> frames_conn;
};

// Collapse all over a view scrolled into the first bucket: each bucket closes with a span of its
// own, the first from the row above the view, the second from its first row; the rows beyond the
// spans leave at once, the spans close, and both buckets end folded at rest.
TEST_F(FoldWindow, CollapseAllScrolledIntoABucket) {
    open_window(40, 4);
    move_to(centre_of(list));
    for (int i = 0; i < 8 && first_in_view() < 3; ++i) xdotool({"click", "5"});
    ASSERT_TRUE(wait_for([&] { return list->property("verticalVelocity").toReal() == 0 && !list->property("moving").toBool(); }));
    const int r = first_in_view();
    ASSERT_GT(r, 1);
    ASSERT_LT(r, 30);
    shot("scrolled");
    QQuickItem* link = nullptr;
    std::function<void(QQuickItem*)> find = [&](QQuickItem* in) {
        for (QQuickItem* c : in->childItems()) {
            if (!link && c->property("text").toString() == "Collapse all" && c->isVisible() && c->property("active").toBool())
                link = c;
            find(c);
        }
    };
    find(window->contentItem());
    ASSERT_NE(link, nullptr);
    frames.clear();
    move_to(centre_of(link));
    xdotool({"click", "1"});
    ASSERT_TRUE(wait_for([&] { return drew(); }));
    const Frame f = *first_drawn();
    const int cap = room() + 2;
    EXPECT_EQ(span_of(f.spans, "protools"), QList<int>({r - 1, std::min(39, r - 1 + cap)}));
    EXPECT_EQ(span_of(f.spans, "reaper"), QList<int>({40, 43}));
    EXPECT_TRUE(f.kept);
    shot("closing");
    ASSERT_TRUE(drawing_ends());
    EXPECT_TRUE(backend->queue()->bucketFolded("protools"));
    EXPECT_TRUE(backend->queue()->bucketFolded("reaper"));
    // The rows close: the places never grow back while the fold is drawn.
    qreal last = 1;
    for (const Frame& fr : frames) {
        if (!fr.drawing) continue;
        EXPECT_LE(fr.h, last + 1e-9);
        last = fr.h;
    }
    ASSERT_TRUE(wait_for([&] {
        QQuickItem* a = header("protools");
        QQuickItem* b = header("reaper");
        return a && b && std::abs(b->property("drawnTop").toReal() - a->property("drawnTop").toReal() - 54) < 0.5;
    }));
    shot("folded");
}

// A folded bucket of 2,000 rows opens: only the rows the window shows take part, the list builds
// no more than those, and what is below stands right under them until the fold ends.
TEST_F(FoldWindow, OpeningABucketOf2000Rows) {
    open_window(2000, 3, true);
    ASSERT_TRUE(backend->queue()->bucketFolded("protools"));
    // While the fold is drawn: the most rows built, and how far the bucket below is drawn up.
    int most = 0;
    QList<qreal> below;
    QObject probe;
    QObject::connect(window, &QQuickWindow::afterAnimating, &probe, [&] {
        if (!list->property("foldDrawing").toBool()) return;
        most = std::max(most, rows_built());
        const qreal b = call_real("foldBelowBucket", "reaper");
        if (!below.contains(b)) below << b;
    });
    frames.clear();
    move_to(chevron_of("protools"));
    xdotool({"click", "1"});
    ASSERT_TRUE(wait_for([&] { return drew(); }));
    const Frame f = *first_drawn();
    const QList<int> span = span_of(f.spans, "protools");
    ASSERT_EQ(span, QList<int>({0, room() + 2}));
    EXPECT_EQ(span[1] - span[0] + 1, room() + 3);
    EXPECT_EQ(f.spans.size(), 1);
    shot("opening");
    ASSERT_TRUE(drawing_ends());
    EXPECT_EQ(below, QList<qreal>({-54.0 * (2000 - (room() + 3))}));
    EXPECT_FALSE(backend->queue()->bucketFolded("protools"));
    EXPECT_GT(most, 0);
    EXPECT_LT(most, 3 * (room() + 3));
    EXPECT_LT(rows_built(), 3 * (room() + 3));
    EXPECT_EQ(call_real("foldBelowBucket", "reaper"), 0);
    // The rows open: the places never close while the fold is drawn.
    qreal last = 0;
    for (const Frame& fr : frames) {
        if (!fr.drawing) continue;
        EXPECT_GE(fr.h, last - 1e-9);
        last = fr.h;
    }
    shot("open");
}

// A second click on the chevron while the bucket closes turns the fold round from where it
// stands: the rows come back without first jumping to the end and being drawn again.
TEST_F(FoldWindow, ASecondClickTurnsTheFoldRound) {
    open_window(12, 3);
    frames.clear();
    QStringList clicks = at(chevron_of("protools"));
    clicks << "click" << "1" << "sleep" << "0.12" << "click" << "1";
    xdotool(clicks);
    ASSERT_TRUE(wait_for([&] { return drew() && !backend->queue()->bucketFolded("protools"); }));
    shot("turned");
    ASSERT_TRUE(drawing_ends());
    EXPECT_FALSE(backend->queue()->bucketFolded("protools"));
    // One drawing from the first click to the end: never at rest between, and never the start of
    // an opening drawn afresh (its rows coming in from 28 px to the left).
    bool began = false, ended = false;
    for (const Frame& fr : frames) {
        if (fr.drawing) {
            EXPECT_FALSE(ended) << "the fold was drawn again after it ended";
            EXPECT_GE(fr.x, 0);
            EXPECT_EQ(span_of(fr.spans, "protools"), QList<int>({0, 11}));
            began = true;
        } else if (began) {
            ended = true;
        }
    }
    EXPECT_TRUE(began);
    shot("open");
}

// Words typed while a fold is drawn: the drawing ends where it was going, the bucket folded, and
// then the filter shows its rows.
TEST_F(FoldWindow, TypingWhileAFoldIsDrawn) {
    open_window(12, 3);
    QQuickItem* field = window->findChild<QQuickItem*>("findField");
    ASSERT_NE(field, nullptr);
    frames.clear();
    QStringList keys = at(chevron_of("protools"));
    keys << "click" << "1" << "sleep" << "0.05";
    keys << at(centre_of(field)) << "click" << "1" << "type" << "0003";
    xdotool(keys);
    ASSERT_TRUE(wait_for([&] { return list->property("findText").toString() == "0003" && at_rest(); }));
    ASSERT_TRUE(drew());
    // Under the words every bucket reads open; the queue keeps the fold for when they go.
    EXPECT_TRUE(backend->queue()->queueForTest().folded("protools"));
    // No frame draws the fold once the words are set, and the last one drawn had not closed yet.
    const Frame* before = nullptr;
    for (const Frame& f : frames) {
        if (!f.words.isEmpty()) EXPECT_FALSE(f.drawing);
        else if (f.drawing) before = &f;
    }
    ASSERT_NE(before, nullptr);
    EXPECT_GT(before->h, 0);
    shot("filtered");
    QQuickItem* row = nullptr;
    for (QQuickItem* c : content())
        if (c->property("keepDaw").isValid() && c->property("rowIndex").toInt() == 2 && c->isVisible() && c->height() > 50)
            row = c;
    EXPECT_NE(row, nullptr) << "the row that holds the words is shown";
}

// With motion reduced to 0 no fold is drawn, even with the switch on: the bucket folds at once;
// words typed then show the rows that hold them.
TEST_F(FoldWindow, NoFoldDrawnWithoutMotion) {
    open_window(12, 3);
    set_motion(0);
    frames.clear();
    move_to(chevron_of("protools"));
    xdotool({"click", "1"});
    ASSERT_TRUE(wait_for([&] { return backend->queue()->bucketFolded("protools"); }));
    ASSERT_TRUE(wait_for([&] { return rows_shown() == 3; }));
    EXPECT_FALSE(drew());
    EXPECT_TRUE(at_rest());
    shot("folded");
    QQuickItem* field = window->findChild<QQuickItem*>("findField");
    QStringList keys = at(centre_of(field));
    keys << "click" << "1" << "type" << "0003";
    xdotool(keys);
    ASSERT_TRUE(wait_for([&] { return list->property("findText").toString() == "0003" && rows_shown() == 2; }));
    shot("filtered");
}

}  // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(window_testing::keep_messages);
    return window_testing::run_on_own_display(argc, argv, "1920x1200x24", true);
}
