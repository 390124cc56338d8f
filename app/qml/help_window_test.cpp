// Window tests of the Help menu's windows on a virtual X server, driven by xdotool's real
// clicks; every step is saved as a PNG under the build folder's screens/. The update check
// asks a web server of the test's own on the loopback address.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <memory>

#include "app/backend/backend.hpp"
#include "app/qml/window_testing.hpp"
#include "app/testing/shell_test_http.hpp"

namespace {

using namespace window_testing;

// The shown item under `item` whose `text` is `text`: a menu row, a button's label.
QQuickItem* shown_with_text(QQuickItem* item, const QString& text) {
    if (!item || !item->isVisible()) return nullptr;
    if (item->property("text").toString() == text || item->property("label").toString() == text) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = shown_with_text(child, text)) return found;
    return nullptr;
}

class HelpWindow : public MainWindowTest {
protected:
    void shot(const QString& step) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        QDir().mkpath(QUORVEL_SCREENS);
        window->grabWindow().save(QStringLiteral(QUORVEL_SCREENS "/HelpWindow-%1-%2.png").arg(info->name(), step));
    }
    void click_on(QQuickItem* item) {
        move_to(centre_of(item));
        xdotool({"click", "1"});
    }

};

// Help > Check for updates… opens the update window in its checking state; the newer version
// the manifest names comes with its notes, and Skip this version stores it and closes.
TEST_F(HelpWindow, CheckForUpdatesFromTheHelpMenu) {
    shell_test::HttpServer web;
    web.answer("/latest.json", 200,
               R"({"version": "9.0", "url": "https://example.invalid/quorvel", "notes": "Faster conversions."})");
    backend = std::make_unique<Backend>();
    shell = std::make_unique<Shell>(*backend);
    backend->settings()->configForTest().set("web.site", "http://127.0.0.1:" + std::to_string(web.port()));
    // Past the start-up windows' wait, so that the usage question does not come over the test.
    backend->answerUsage(false);
    engine = std::make_unique<QQmlApplicationEngine>();
    window = load_main(*engine, backend.get(), shell.get());
    ASSERT_NE(window, nullptr);
    window->requestActivate();
    ASSERT_TRUE(wait_for([&] { return window->isExposed() && window->isActive(); }, 10000));
    QObject* update = window->findChild<QObject*>("updateDialog");
    QObject* menu = window->findChild<QObject*>("helpMenu");
    auto* help = window->findChild<QQuickItem*>("helpBtn");
    ASSERT_TRUE(update && menu && help);
    shot("start");

    click_on(help);
    ASSERT_TRUE(wait_for([&] { return is_open(menu); }));
    QQuickItem* row = nullptr;
    ASSERT_TRUE(wait_for([&] { return (row = shown_with_text(window->contentItem(), "Check for updates\u2026")); }));
    shot("menu");
    QElapsedTimer clicked;
    clicked.start();
    click_on(row);
    ASSERT_TRUE(wait_for([&] { return is_open(update); }));
    if (clicked.elapsed() < 800) EXPECT_EQ(update->property("body").toString(), "Checking for updates\u2026");
    shot("checking");

    ASSERT_TRUE(wait_for([&] { return update->property("phase").toString() == "newer"; }, 10000))
        << update->property("phase").toString().toStdString() << " " << update->property("body").toString().toStdString();
    EXPECT_GE(clicked.elapsed(), 880);
    EXPECT_EQ(update->property("body").toString(), "quorvel 9.0");
    QQuickItem* content = update->property("contentItem").value<QQuickItem*>();
    QQuickItem* notes = named_under(content, "updateNotes");
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->property("text").toString(), "Faster conversions.");
    // This build says that it does not install the update itself.
    QQuickItem* selfInstall = named_under(content, "updateSelfInstall");
    ASSERT_NE(selfInstall, nullptr);
    EXPECT_EQ(selfInstall->isVisible(), !shell->updateInstallsItself());
    ASSERT_EQ(web.requests().size(), 1);
    EXPECT_EQ(web.requests().front().path, "/latest.json");
    shot("newer");

    QQuickItem* skip = named_under(content, "updateSkip");
    ASSERT_NE(skip, nullptr);
    click_on(skip);
    ASSERT_TRUE(wait_for([&] { return !is_open(update); }));
    ASSERT_TRUE(wait_for([&] { return config().contains("updates.skipped = 9.0"); })) << config().toStdString();
    shot("skipped");
}

}  // namespace

int main(int argc, char** argv) {
    return window_testing::run_on_own_display(argc, argv, "1600x1000x24", true);
}
