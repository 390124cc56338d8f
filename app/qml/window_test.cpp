// Window tests of the shared controls: each test program runs on a virtual X server of its own
// (Xvfb -displayfd) with the xcb platform; items are found by objectName and driven by real
// pointer, wheel and key events from xdotool at their global positions, and every step is
// saved as a PNG under the build folder's screens/ (for eyes, not compared).
#include <gtest/gtest.h>

#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMutex>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <functional>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/backend/backend.hpp"
#include "app/qml/window_testing.hpp"

namespace {

using namespace window_testing;

void open_menu(QObject* menu, QQuickItem* over, qreal x, qreal y) {
    QMetaObject::invokeMethod(menu, "popupFrom", Q_ARG(QVariant, QVariant::fromValue(over)), Q_ARG(QVariant, x),
                              Q_ARG(QVariant, y));
}

class Gallery : public ::testing::Test {
protected:
    void SetUp() override {
        backend = std::make_unique<Backend>();
        shell = std::make_unique<Shell>(*backend);
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty("backend", backend.get());
        engine->rootContext()->setContextProperty("shell", shell.get());
        engine->load(QUrl::fromLocalFile(QStringLiteral(QUORVEL_QML_TESTS "/Gallery.qml")));
        ASSERT_FALSE(engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
        ASSERT_NE(window, nullptr);
        window->setPosition(0, 0);
        window->requestActivate();
        ASSERT_TRUE(wait_for([&] { return window->isExposed() && window->isActive(); }, 10000));
        QTest::qWait(200);
    }
    void TearDown() override {
        engine.reset();
        shell.reset();
        backend.reset();
    }
    QQuickItem* item(const char* name) { return window->findChild<QQuickItem*>(name); }
    QObject* galleryProperty(const char* name) { return QQmlProperty::read(window, name).value<QObject*>(); }
    void shot(const QString& step) {
        QDir().mkpath(QUORVEL_SCREENS);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        window->grabWindow().save(QStringLiteral(QUORVEL_SCREENS "/%1-%2.png").arg(info->name(), step));
    }
    QObject* theme() {
        QObject* t = galleryProperty("theme");
        if (!t) ADD_FAILURE() << "no Theme";
        return t;
    }

    std::unique_ptr<Backend> backend;

    std::unique_ptr<Shell> shell;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;
};

// The gallery in both modes: the ground follows the mode.
TEST_F(Gallery, EveryControlInBothModes) {
    shot("dark");
    EXPECT_EQ(window->grabWindow().pixelColor(5, window->height() - 5), QColor("#131316"));
    theme()->setProperty("mode", "light");
    QTest::qWait(150);
    shot("light");
    EXPECT_EQ(window->grabWindow().pixelColor(5, window->height() - 5), QColor("#e9ebef"));
    auto* menu = galleryProperty("galleryMenu");
    open_menu(menu, window->contentItem(), 460, 330);
    QTest::qWait(300);
    shot("light-menu");
    theme()->setProperty("mode", "dark");
    QTest::qWait(150);
    shot("dark-menu");
    QMetaObject::invokeMethod(menu, "close");
}

// One notch over a list moves 32 lines' worth of pixels per system line; nothing while a menu
// is open.
TEST_F(Gallery, WheelNotchAndOpenMenu) {
    QQuickItem* list = item("wheelList");
    ASSERT_NE(list, nullptr);
    move_to(centre_of(list));
    xdotool({"click", "5"});
    const int lines = std::max(1, QGuiApplication::styleHints()->wheelScrollLines());
    ASSERT_TRUE(wait_for([&] { return list->property("contentY").toReal() == 32.0 * lines; }))
        << list->property("contentY").toReal();
    shot("after-notch");

    auto* menu = galleryProperty("galleryMenu");
    open_menu(menu, window->contentItem(), 700, 300);
    ASSERT_TRUE(wait_for([&] { return menu->property("opened").toBool(); }));
    EXPECT_EQ(theme()->property("menusOpen").toInt(), 1);
    move_to(centre_of(list));
    xdotool({"click", "5"});
    QTest::qWait(150);
    EXPECT_EQ(list->property("contentY").toReal(), 32.0 * lines);
    shot("menu-open");
    QMetaObject::invokeMethod(menu, "close");
    ASSERT_TRUE(wait_for([&] { return theme()->property("menusOpen").toInt() == 0; }));
}

// A middle click anchors autoscroll with the pan cursor; 100 px off the anchor moves 11.18 px a
// tick; a second click ends it and leaves no override cursor.
TEST_F(Gallery, MiddleClickAutoscroll) {
    QQuickItem* list = item("autoList");
    ASSERT_NE(list, nullptr);
    const QPointF anchor = list->mapToGlobal(QPointF(list->width() / 2, 40));
    move_to(anchor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    xdotool({"click", "2"});
    ASSERT_TRUE(wait_for([&] { return theme()->property("autoScrollOwner").value<QObject*>() != nullptr; }));
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(list->property("contentY").toReal(), 0.0);
    shot("anchored");
    move_to(anchor + QPointF(0, 100));
    QTest::qWait(200);
    const double moved = list->property("contentY").toReal();
    const double ticks = moved / 11.18;
    EXPECT_GE(ticks, 2.0);
    EXPECT_NEAR(ticks, std::round(ticks), 1e-6) << "moved " << moved << " px";
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BitmapCursor);
    shot("scrolling");
    xdotool({"click", "1"});
    ASSERT_TRUE(wait_for([&] { return theme()->property("autoScrollOwner").value<QObject*>() == nullptr; }));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    const double stopped = list->property("contentY").toReal();
    QTest::qWait(100);
    EXPECT_EQ(list->property("contentY").toReal(), stopped);
    shot("stopped");
}

// A right click on a text box opens Cut, Copy, Paste and Select all, and logs its opening and
// its closing.
TEST_F(Gallery, TextBoxEditMenu) {
    qInstallMessageHandler(keep_messages);
    QQuickItem* box = item("textBox");
    ASSERT_NE(box, nullptr);
    move_to(centre_of(box));
    xdotool({"click", "3"});
    QObject* editMenu = nullptr;
    for (QObject* child : box->findChildren<QObject*>())
        if (child->property("customPaste").isValid()) editMenu = child;
    ASSERT_NE(editMenu, nullptr);
    QObject* menu = nullptr;
    ASSERT_TRUE(wait_for([&] {
        menu = QQmlProperty::read(editMenu, "menu").value<QObject*>();
        return menu && menu->property("opened").toBool();
    }));
    QStringList entries;
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem* row = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, i));
        if (row && row->property("text").isValid() && !row->property("text").toString().isEmpty())
            entries << row->property("text").toString();
    }
    EXPECT_EQ(entries, QStringList({"Cut", "Copy", "Paste", "Select all"}));
    shot("menu");
    xdotool({"key", "Escape"});
    ASSERT_TRUE(wait_for([&] { return !menu->property("visible").toBool(); }));
    const QStringList lines = messages();
    qInstallMessageHandler(nullptr);
    EXPECT_TRUE(lines.contains("MENU opened")) << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.filter(QRegularExpression("^MENU closed after \\d+ ms$")).isEmpty()) << lines.join('\n').toStdString();
}

// A tooltip shows outside text as written.
TEST_F(Gallery, TooltipPlainText) {
    QQuickItem* target = item("tipArea");
    ASSERT_NE(target, nullptr);
    move_to(centre_of(target) + QPointF(-10, 0));
    move_to(centre_of(target));
    QObject* tip = galleryProperty("sharedTip");
    ASSERT_NE(tip, nullptr);
    ASSERT_TRUE(wait_for([&] { return tip->property("opened").toBool(); }));
    QTest::qWait(250);
    auto* text = qvariant_cast<QQuickItem*>(tip->property("contentItem"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("text").toString(), "<b>mix</b>");
    EXPECT_EQ(text->property("textFormat").toInt(), 0);  // Text.PlainText
    EXPECT_EQ(text->property("font").value<QFont>().family(), QGuiApplication::font().family());
    shot("tooltip");
}

// The program itself on this display: no missing-style warning, no QML warning, and the
// window in the saved theme's colours.
TEST(Program, ThemeFromTheConfiguration) {
    struct Case {
        const char* theme;
        QColor ground;
    };
    const Case cases[] = {{"light", QColor("#e9ebef")}, {"dark", QColor("#131316")}, {"system", QColor("#131316")}};
    for (const Case& c : cases) {
        QTemporaryDir home, runtime, out;
        ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
        QDir().mkpath(home.path() + "/.config/quorvel");
        QFile cfg(home.path() + "/.config/quorvel/quorvel.cfg");
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write(QByteArray("ui.theme = ") + c.theme + "\n");
        cfg.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.remove("XDG_CONFIG_HOME");
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("ZUD_SHOT", out.path() + "/shot.png");
        env.insert("ZUD_SHOT_MS", "1500");
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QUORVEL_BIN "/quorvel"), {});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
        EXPECT_FALSE(err.contains("QuorvelStyle resources are not in this binary")) << err.toStdString();
        EXPECT_FALSE(err.contains(QRegularExpression("qrc:/|file:/|QML|ReferenceError|TypeError"))) << err.toStdString();
        const QImage img(out.path() + "/shot.png");
        ASSERT_FALSE(img.isNull()) << c.theme;
        QDir().mkpath(QUORVEL_SCREENS);
        img.save(QStringLiteral(QUORVEL_SCREENS "/ThemeFromTheConfiguration-%1.png").arg(c.theme));
        // The window's own ground, above the tabs in the middle of the work area.
        const QColor ground = img.pixelColor(img.width() / 2, 4);
        EXPECT_LE(std::abs(ground.red() - c.ground.red()) + std::abs(ground.green() - c.ground.green()) +
                      std::abs(ground.blue() - c.ground.blue()), 12)
            << c.theme << " " << ground.name().toStdString();
    }
}

}  // namespace

int main(int argc, char** argv) {
    return window_testing::run_on_own_display(argc, argv, "1280x800x24");
}
