// Window tests of the conversions pane's report head, the brand faces and a mini window moved
// by its top bar, on a virtual X server, driven by xdotool's real pointer; every step is saved
// as a PNG under the build folder's screens/.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

#include "app/backend/backend.hpp"
#include "app/backend/history/duzeza_history.hpp"
#include "app/qml/window_testing.hpp"

namespace {

using namespace window_testing;

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class ConversionsWindow : public MainWindowTest {
protected:
    void open_window() {
        backend = std::make_unique<Backend>();
        shell = std::make_unique<Shell>(*backend);
        backend->setUsageShare(false);
        engine = std::make_unique<QQmlApplicationEngine>();
        window = load_main(*engine, backend.get(), shell.get());
        ASSERT_NE(window, nullptr);
        window->requestActivate();
        ASSERT_TRUE(wait_for([&] { return window->isExposed() && window->isActive(); }, 10000));
    }
    QQuickItem* item(const char* name) { return window->findChild<QQuickItem*>(name); }
    void shot(const QString& step) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        QDir().mkpath(QUORVEL_SCREENS);
        window->grabWindow().save(QStringLiteral(QUORVEL_SCREENS "/ConversionsWindow-%1-%2.png").arg(info->name(), step));
    }
    // Two finished conversions of one session: into REAPER, converted, and one that failed.
    void two_conversions() {
        const QString h = home.path();
        write(h + "/in/Song.zud", "session");
        write(h + "/out/Song/Song.rpp", "<REAPER_PROJECT\n>\n");
        write(h + "/out/Song/Song-quorvel-report.txt", "REPORT Song\nAll tracks carried.\n");
        Conversion ok;
        ok.runId = 1;
        ok.when = "2026-03-01 10:00";
        ok.name = "Song";
        ok.source = h + "/in/Song.zud";
        ok.output = h + "/out/Song/Song.rpp";
        ok.folder = h + "/out/Song";
        ok.report = h + "/out/Song/Song-quorvel-report.txt";
        Conversion failed = ok;
        failed.runId = 2;
        failed.when = "2026-03-01 10:05";
        failed.name = "Song (2)";
        failed.output = h + "/out/Song 2/Song.rpp";
        failed.folder = h + "/out/Song 2";
        failed.report.clear();
        failed.ok = false;
        failed.severity = 2;
        failed.problem = "harlune: the session ended early";
        failed.problemStage = "reading";
        failed.problemId = "p-1";
        write(h + "/.config/quorvel/conversions.tsv", QByteArray::fromStdString(duzeza::history_text({ok, failed})));
    }
};

// At the window's least size the head keeps its five buttons on one line, Open the accent
// one, with the path line under them and the problem note over the report of a failure.
TEST_F(ConversionsWindow, ReportHeadAtTheLeastSize) {
    two_conversions();
    open_window();
    window->resize(window->minimumSize());
    ASSERT_TRUE(wait_for([&] { return window->width() == window->minimumWidth(); }, 10000)) << window->width();
    window->setProperty("mainView", 1);
    ASSERT_TRUE(wait_for([&] { return backend->history()->conversionCount() == 2; }, 10000));
    int failedRow = -1;
    for (int r = 0; r < 2 && failedRow < 0; ++r) {
        backend->history()->setSelectedConversion(r);
        if (!backend->history()->selectedProblem().isEmpty()) failedRow = r;
    }
    ASSERT_GE(failedRow, 0);
    QQuickItem* buttons = item("reportButtons");
    QQuickItem* col = item("reportCol");
    ASSERT_TRUE(buttons && col);
    ASSERT_TRUE(wait_for([&] { return buttons->childItems().size() == 5 && buttons->width() > 0; }));
    // The column stands inside the window, and the row of buttons inside the column.
    ASSERT_TRUE(wait_for([&] {
        return window->contentItem()->width() == window->width() &&
               col->mapToScene(QPointF(col->width(), 0)).x() <= window->width();
    })) << col->mapToScene(QPointF(col->width(), 0)).x() << " in " << window->width();
    shot("failed");
    const QList<QQuickItem*> row = buttons->childItems();
    for (QQuickItem* b : row) EXPECT_EQ(b->y(), row.front()->y()) << b->objectName().toStdString();
    EXPECT_LE(buttons->width(), col->width());
    QQuickItem* open = item("openInBtn");
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->property("primary").toBool());
    EXPECT_EQ(open->property("label").toString(), "Open in REAPER");
    for (QQuickItem* b : row)
        if (b != open) EXPECT_FALSE(b->property("primary").toBool()) << b->objectName().toStdString();
    QQuickItem* path = item("outputPath");
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(path->isVisible());
    EXPECT_EQ(path->property("text").toString(), home.path() + "/out/Song 2/Song.rpp");
    EXPECT_TRUE(item("locateProject")->isVisible());
    QQuickItem* note = item("problemNote");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(item("probText")->property("text").toString(),
              "quorvel could not convert this session. Send a problem report to have the problem fixed.");
    EXPECT_EQ(item("probSend")->property("label").toString(), "Send a problem report");

    // The converted one: no note, nothing to locate; its DAW labels name REAPER once, lit.
    backend->history()->setSelectedConversion(1 - failedRow);
    ASSERT_TRUE(wait_for([&] { return !note->isVisible(); }));
    const QVariantList sibs = item("sibRow")->property("sibs").toList();
    ASSERT_EQ(sibs.size(), 1);
    EXPECT_EQ(sibs[0].toMap().value("daw").toString(), "reaper");
    EXPECT_TRUE(sibs[0].toMap().value("selected").toBool());
    EXPECT_EQ(sibs[0].toMap().value("row").toInt(), 1 - failedRow);
    EXPECT_TRUE(item("sibRow")->isVisible());
    EXPECT_FALSE(item("locateProject")->isVisible());
    EXPECT_TRUE(open->isEnabled());
    // Open wears the accent, filled and edged in it.
    EXPECT_EQ(open->property("color").value<QColor>(), open->property("border").value<QObject*>()->property("color").value<QColor>());
    EXPECT_NE(open->property("color").value<QColor>(), row[1]->property("color").value<QColor>());
    shot("converted");

    // Nothing selected: the head goes, keeping its title; the card says what to do.
    const QString title = item("reportTitle")->property("text").toString();
    backend->history()->setSelectedConversion(-1);
    ASSERT_TRUE(wait_for([&] { return item("reportHead")->opacity() == 0; }));
    EXPECT_EQ(item("reportTitle")->property("text").toString(), title);
    EXPECT_EQ(item("reportEmpty")->property("text").toString(), "Click a conversion to read the report.");
    shot("none");
}

// The selected conversion's head follows its project's folder put back in the file browser,
// and moved away again, without another row being selected.
TEST_F(ConversionsWindow, HeadFollowsItsFolderPutBackAndMoved) {
    two_conversions();
    const QString h = home.path();
    // Moved away before the window opens: the head offers to locate the project.
    ASSERT_TRUE(QDir().mkpath(h + "/aside"));
    ASSERT_TRUE(QDir().rename(h + "/out/Song", h + "/aside/Song"));
    open_window();
    window->setProperty("mainView", 1);
    ASSERT_TRUE(wait_for([&] { return backend->history()->conversionCount() == 2; }, 10000));
    int okRow = -1;
    for (int r = 0; r < 2 && okRow < 0; ++r) {
        backend->history()->setSelectedConversion(r);
        if (backend->history()->selectedConverted()) okRow = r;
    }
    ASSERT_GE(okRow, 0);
    QQuickItem* locate = item("locateProject");
    QQuickItem* open = item("openInBtn");
    ASSERT_TRUE(locate && open);
    ASSERT_TRUE(wait_for([&] { return !open->isEnabled() && locate->isVisible(); }));
    shot("moved-before");
    struct Step {
        const char* name;
        QString from, to;
        bool there;  // the project is where the conversion says, after the move
    } steps[] = {
        {"put back", h + "/aside/Song", h + "/out/Song", true},
        {"moved away", h + "/out/Song", h + "/aside/Song", false},
        {"put back again", h + "/aside/Song", h + "/out/Song", true},
        {"its parent moved away", h + "/out", h + "/aside/out", false},
        {"its parent put back", h + "/aside/out", h + "/out", true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(QDir().rename(s.from, s.to));
        EXPECT_TRUE(wait_for([&] { return open->isEnabled() == s.there && locate->isVisible() != s.there; }, 5000))
            << "open " << open->isEnabled() << ", locate " << locate->isVisible();
        EXPECT_EQ(backend->history()->selectedConversion(), okRow);
        shot(QString(s.name).replace(' ', '-'));
    }
}

// At the window's least size and the list's least width, with ten unread conversions in
// buckets, one of them selected and the count line's links all shown, the count reads whole.
TEST_F(ConversionsWindow, CountReadsWholeAtTheLeastSize) {
    const QString h = home.path();
    ConversionList list;
    for (int i = 1; i <= 10; ++i) {
        Conversion c;
        c.runId = 1;
        c.when = "2026-03-01 10:00";
        c.name = QString("Song %1").arg(i);
        c.source = h + QString("/in/Song %1.zud").arg(i);
        c.output = h + QString("/out/Song %1/Song %1.rpp").arg(i);
        c.folder = QFileInfo(c.output).path();
        c.report = c.folder + QString("/Song %1-quorvel-report.txt").arg(i);
        c.unread = true;
        write(c.source, "session");
        write(c.output, "<REAPER_PROJECT\n>\n");
        write(c.report, "REPORT\n");
        list << c;
    }
    write(h + "/.config/quorvel/conversions.tsv", QByteArray::fromStdString(duzeza::history_text(list)));
    // The list column dragged to its least width.
    write(h + "/.config/quorvel/window.ini", "[conversions]\nlistW=300\n");
    open_window();
    window->resize(window->minimumSize());
    ASSERT_TRUE(wait_for([&] { return window->width() == window->minimumWidth() && window->height() == window->minimumHeight(); }, 10000));
    window->setProperty("mainView", 1);
    ASSERT_TRUE(wait_for([&] { return backend->history()->conversionMatchCount() == 10 && backend->history()->unreadCount() == 10; }, 10000));
    // A conversion selected: its report head's buttons take their room from the list.
    backend->history()->setSelectedConversion(0);
    QQuickItem* buttons = item("reportButtons");
    ASSERT_NE(buttons, nullptr);
    ASSERT_TRUE(wait_for([&] { return buttons->childItems().size() == 5 && buttons->width() > 0 && item("reportHead")->opacity() == 1; }));
    QQuickItem* count = item("convCount");
    ASSERT_NE(count, nullptr);
    ASSERT_TRUE(wait_for([&] { return count->isVisible() && count->width() > 0; }));
    shot("least");
    EXPECT_EQ(count->property("text").toString(), "10 conversions");
    EXPECT_FALSE(count->property("truncated").toBool()) << count->width() << " for " << count->implicitWidth();
    // The line's links stay within the list column.
    QQuickItem* line = count->parentItem();
    for (QQuickItem* link : line->childItems())
        if (link->isVisible())
            EXPECT_LE(link->mapToItem(line, QPointF(link->width(), 0)).x(), line->width() + 0.5)
                << link->property("text").toString().toStdString();
}

// The brand word and the version line are drawn in the shipped faces, whose widths differ
// from the interface face's.
TEST_F(ConversionsWindow, BrandFacesAreDrawn) {
    open_window();
    struct Case {
        const char* item;
        const char* family;
    };
    for (const Case c : {Case{"brandWord", "Schibsted Grotesk"}, Case{"railVersion", "Mona Sans"}}) {
        QQuickItem* text = item(c.item);
        ASSERT_NE(text, nullptr) << c.item;
        ASSERT_TRUE(wait_for([&] { return text->property("font").value<QFont>().family().startsWith(c.family); }, 10000))
            << text->property("font").value<QFont>().family().toStdString();
        QFont ui = text->property("font").value<QFont>();
        ui.setFamily(QGuiApplication::font().family());
        const double uiWidth = QFontMetricsF(ui).horizontalAdvance(text->property("text").toString());
        ASSERT_TRUE(wait_for([&] { return std::abs(text->property("contentWidth").toReal() - uiWidth) > 0.5; }))
            << c.item << " " << uiWidth;
    }
    shot("rail");
}

// A mini window follows its top bar dragged by the real pointer, and opens centred again.
TEST_F(ConversionsWindow, MiniWindowMovesByItsTopBar) {
    open_window();
    QObject* about = window->findChild<QObject*>("aboutDialog");
    ASSERT_NE(about, nullptr);
    QMetaObject::invokeMethod(about, "open");
    ASSERT_TRUE(wait_for([&] { return is_open(about); }));
    QQuickItem* box = about->property("background").value<QQuickItem*>();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(wait_for([&] { return about->property("opacity").toReal() == 1; }));
    const QPointF start = box->mapToGlobal(QPointF(box->width() / 2, 12));
    const QPointF was = box->mapToGlobal(QPointF(0, 0));
    shot("opened");
    move_to(start);
    xdotool({"mousedown", "1"});
    for (int step = 1; step <= 10; ++step) move_to(start + QPointF(12 * step, 8 * step));
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(wait_for([&] { return box->mapToGlobal(QPointF(0, 0)).x() - was.x() > 100; }))
        << box->mapToGlobal(QPointF(0, 0)).x() << " from " << was.x();
    const QPointF moved = box->mapToGlobal(QPointF(0, 0)) - was;
    EXPECT_NEAR(moved.x(), 120, 2);
    EXPECT_NEAR(moved.y(), 80, 2);
    shot("moved");
    QMetaObject::invokeMethod(about, "close");
    ASSERT_TRUE(wait_for([&] { return !is_open(about); }));
    QMetaObject::invokeMethod(about, "open");
    ASSERT_TRUE(wait_for([&] { return is_open(about) && box->mapToGlobal(QPointF(0, 0)) == was; }))
        << box->mapToGlobal(QPointF(0, 0)).x();
}

}  // namespace

int main(int argc, char** argv) {
    return window_testing::run_on_own_display(argc, argv, "1600x1000x24", true);
}
