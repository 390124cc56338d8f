// Window tests of Preferences and the start-up windows on a virtual X server, driven by
// xdotool's real keys and clicks; every step is saved as a PNG under the build folder's
// screens/. The restart runs this program twice more: once as the copy that asks for the
// restart, once as the new copy the restart starts.
#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>

#include "app/backend/backend.hpp"
#include "app/qml/window_testing.hpp"

namespace {

using namespace window_testing;

QObject* find(QQuickWindow* window, const char* name) { return window->findChild<QObject*>(name); }
QQuickItem* item_in(QObject* popup, const char* name) {
    return named_under(popup ? popup->property("contentItem").value<QQuickItem*>() : nullptr, name);
}
void save_shot(QQuickWindow* window, const QString& name) {
    QDir().mkpath(QUORVEL_SCREENS);
    window->grabWindow().save(QStringLiteral(QUORVEL_SCREENS "/AppSettingsWindow-%1.png").arg(name));
}
void click_on(QQuickItem* item) {
    move_to(centre_of(item));
    xdotool({"click", "1"});
}
void use_style() {
    QQuickStyle::setFallbackStyle("Basic");
    QQuickStyle::setStyle("QuorvelStyle");
}
QQuickWindow* show_main(QQmlApplicationEngine& engine, Backend& backend, Shell& shell) {
    QQuickWindow* window = load_main(engine, &backend, &shell);
    if (!window) return nullptr;
    window->requestActivate();
    if (!wait_for([&] { return window->isExposed() && window->isActive(); }, 10000)) return nullptr;
    return window;
}

class AppSettingsWindow : public MainWindowTest {
protected:
    void open_window() {
        started.start();
        backend = std::make_unique<Backend>();
        shell = std::make_unique<Shell>(*backend);
        engine = std::make_unique<QQmlApplicationEngine>();
        window = show_main(*engine, *backend, *shell);
        ASSERT_NE(window, nullptr);
    }
    // The window, past its usage question, with Preferences opened by its key; null if it did not open.
    QObject* open_preferences() {
        open_window();
        if (!window) return nullptr;
        backend->answerUsage(false);
        QObject* prefs = find(window, "appSettings");
        if (!prefs) return nullptr;
        move_to(window->mapToGlobal(QPointF(window->width() / 2, 20)));
        xdotool({"key", "ctrl+comma"});
        return wait_for([&] { return is_open(prefs); }) ? prefs : nullptr;
    }
    void shot(const QString& step) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        save_shot(window, QStringLiteral("%1-%2").arg(info->name(), step));
    }
    QProcessEnvironment child_env() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        return env;
    }

    QElapsedTimer started;
};

// Ctrl+, opens Preferences; Light turns the whole window light at once.
TEST_F(AppSettingsWindow, KeyOpensPreferencesAndLightTurnsTheWindowLight) {
    open_window();
    QObject* prefs = find(window, "appSettings");
    ASSERT_NE(prefs, nullptr);
    // Past the start-up windows' wait, so that the question does not come over the test.
    backend->answerUsage(false);
    move_to(window->mapToGlobal(QPointF(window->width() / 2, 20)));
    shot("start");
    xdotool({"key", "ctrl+comma"});
    ASSERT_TRUE(wait_for([&] { return is_open(prefs); }));
    shot("open");
    const QColor before = window->grabWindow().pixelColor(4, window->height() - 4);
    QQuickItem* light = item_in(prefs, "theme_light");
    ASSERT_NE(light, nullptr);
    click_on(light);
    ASSERT_TRUE(wait_for([&] { return config().contains("ui.theme = light"); })) << config().toStdString();
    EXPECT_EQ(backend->settings()->themeMode(), "light");
    EXPECT_TRUE(light->property("on").toBool());
    QColor after;
    ASSERT_TRUE(wait_for([&] {
        after = window->grabWindow().pixelColor(4, window->height() - 4);
        return after.lightness() > before.lightness() + 60;
    })) << before.name().toStdString() << " " << after.name().toStdString();
    shot("light");
    xdotool({"key", "Escape"});
    ASSERT_TRUE(wait_for([&] { return !is_open(prefs); }));
}

// The Finding projects block over a file name database on the search path: off, busy while
// it switches, starting while the database cannot be read yet, on with its count, and the
// note of a switch that fails.
TEST_F(AppSettingsWindow, FindingProjectsBlockShowsItsStates) {
    const QString bin = home.path() + "/bin";
    QDir().mkpath(bin);
    QFile tool(bin + "/plocate");
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write("#!/bin/sh\n"
               "[ -f \"$HOME/db-ready\" ] || { echo 'plocate: no database' >&2; exit 1; }\n"
               "[ \"$1\" = -c ] && { echo 0; exit 1; }\n"
               "printf '%s\\n' \"$HOME/p/A.rpp\" \"$HOME/p/B.zud\"\n");
    tool.close();
    tool.setPermissions(QFile::ExeOwner | QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toLocal8Bit() + ":" + path);
    struct PutBack {
        QByteArray path;
        ~PutBack() { qputenv("PATH", path); }
    } putBack{path};

    open_window();
    backend->answerUsage(false);
    QStringList states;
    QObject::connect(backend->library(), &LibraryController::fastSearchChanged, backend.get(),
                     [&] { states << backend->library()->fastSearchState(); });
    QObject* prefs = find(window, "appSettings");
    ASSERT_NE(prefs, nullptr);
    move_to(window->mapToGlobal(QPointF(window->width() / 2, 20)));
    xdotool({"key", "ctrl+comma"});
    ASSERT_TRUE(wait_for([&] { return is_open(prefs); }));
    QQuickItem* heading = item_in(prefs, "findingHeading");
    QQuickItem* toggle = item_in(prefs, "fastToggle");
    QQuickItem* note = item_in(prefs, "fastNote");
    QQuickItem* view = item_in(prefs, "bodyView");
    ASSERT_TRUE(heading && toggle && note && view);
    ASSERT_TRUE(wait_for([&] { return backend->library()->fastSearchState() == "off"; }, 10000)) << backend->library()->fastSearchState().toStdString();
    EXPECT_TRUE(heading->isVisible());
    EXPECT_FALSE(toggle->property("checked").toBool());
    EXPECT_TRUE(toggle->property("line").toString().startsWith("A small background service reads the names"));
    // The block scrolled into the window's view, to be clicked.
    view->setProperty("contentY", std::max(0.0, std::min(toggle->mapToItem(view->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y() - 40,
                                                         view->property("contentHeight").toReal() - view->height())));
    QQuickItem* track = named_under(toggle, "toggleTrack");
    ASSERT_NE(track, nullptr);
    shot("off");

    auto line = [&] { return toggle->property("line").toString(); };
    states.clear();
    click_on(track);
    ASSERT_TRUE(wait_for([&] { return backend->library()->fastSearchState() == "starting"; }, 10000)) << states.join(" ").toStdString();
    EXPECT_EQ(states.mid(0, 2), (QStringList{"busy", "off"})) << states.join(" ").toStdString();
    EXPECT_TRUE(toggle->property("checked").toBool());
    EXPECT_EQ(line(), "Reading the drives' file tables. This takes a few seconds.");
    shot("starting");

    // The poll finds the database readable within its 3 s.
    QFile(home.path() + "/db-ready").open(QIODevice::WriteOnly);
    ASSERT_TRUE(wait_for([&] { return backend->library()->fastSearchState() == "on"; }, 10000)) << states.join(" ").toStdString();
    EXPECT_EQ(line(), "On. 2 project files on this computer's drives.");
    shot("on");

    states.clear();
    click_on(track);
    ASSERT_TRUE(wait_for([&] { return backend->library()->fastSearchState() == "off" && states.contains("busy"); }, 10000))
        << states.join(" ").toStdString();
    EXPECT_FALSE(toggle->property("checked").toBool());

    // Without the database the switch fails and says why under it.
    QFile::remove(bin + "/plocate");
    click_on(track);
    ASSERT_TRUE(wait_for([&] { return note->isVisible(); }, 10000)) << states.join(" ").toStdString();
    EXPECT_EQ(note->property("text").toString(),
              "Fast search needs the system's file name database (plocate or locate), which is not installed.");
    EXPECT_EQ(backend->library()->fastSearchState(), "off");
    // The note keeps the window's width: nothing drawn of the body reaches past the view.
    ASSERT_TRUE(wait_for([&] { return note->width() > 0 && note->height() > 0; }));
    QStringList past;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* in) {
        for (QQuickItem* c : in->childItems()) {
            if (!c->isVisible() || c->opacity() == 0) continue;
            const qreal right = c->mapToItem(view, QPointF(c->width(), 0)).x();
            if (right > view->width() + 0.5)
                past << QString("%1 %2 at %3").arg(c->metaObject()->className(), c->objectName()).arg(right);
            walk(c);
        }
    };
    walk(view->property("contentItem").value<QQuickItem*>());
    EXPECT_TRUE(past.isEmpty()) << "view " << view->width() << ": " << past.join("; ").toStdString();
    EXPECT_LE(prefs->property("width").toReal(), window->width());
    shot("failed");
    xdotool({"key", "Escape"});
    ASSERT_TRUE(wait_for([&] { return !is_open(prefs); }));
}

// About 6 s after start the usage question opens by itself; Escape answers it, and the answer
// is stored.
TEST_F(AppSettingsWindow, UsageQuestionAfterStartAndEscapeAnswersIt) {
    open_window();
    QObject* ask = find(window, "usageDialog");
    ASSERT_NE(ask, nullptr);
    move_to(window->mapToGlobal(QPointF(window->width() / 2, 20)));
    const bool asked = wait_for([&] { return is_open(ask); }, 15000);
    shot("waited");
    ASSERT_TRUE(asked);
    const qint64 at = started.elapsed();
    EXPECT_GE(at, 4000);
    EXPECT_LE(at, 10000);
    shot("asked");
    EXPECT_FALSE(config().contains("usage.asked"));
    xdotool({"key", "Escape"});
    ASSERT_TRUE(wait_for([&] { return !is_open(ask); }));
    ASSERT_TRUE(wait_for([&] { return config().contains("usage.asked = true"); })) << config().toStdString();
    EXPECT_FALSE(config().contains("usage.share = true"));
    shot("answered");
}

// The program killed while it runs leaves its run marker; the next start offers a crash
// report once no other window is open.
TEST_F(AppSettingsWindow, CrashOfferAfterAKill) {
    QProcess first;
    QProcessEnvironment env = child_env();
    env.insert("QT_QPA_PLATFORM", "xcb");
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(QUORVEL_BIN "/quorvel"), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    const QString marker = home.path() + "/.config/quorvel/running.json";
    ASSERT_TRUE(wait_for([&] { return QFile::exists(marker); }, 20000));
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(10000));
    ASSERT_TRUE(QFile::exists(marker));

    open_window();
    QObject* offer = find(window, "crashOffer");
    QObject* prefs = find(window, "appSettings");
    ASSERT_NE(offer, nullptr);
    // Held back while another window is open.
    QMetaObject::invokeMethod(prefs, "open");
    ASSERT_TRUE(wait_for([&] { return is_open(prefs); }));
    QTest::qWait(2500);
    EXPECT_FALSE(is_open(offer));
    shot("held-back");
    QMetaObject::invokeMethod(prefs, "close");
    ASSERT_TRUE(wait_for([&] { return is_open(offer); }, 5000));
    EXPECT_EQ(offer->property("title").toString(), "quorvel closed unexpectedly");
    shot("offer");
}

// Another window taking the front closes the colour menu, putting back the shade it previewed,
// and then the DAW colours dropdown.
TEST_F(AppSettingsWindow, ColourPopupsCloseWhenAnotherWindowTakesTheFront) {
    QObject* prefs = open_preferences();
    ASSERT_NE(prefs, nullptr);
    QQuickItem* bar = item_in(prefs, "colorBar");
    ASSERT_NE(bar, nullptr);
    click_on(bar);
    QObject* drop = prefs->property("colorDrop").value<QObject*>();
    QObject* menu = prefs->property("colorMenu").value<QObject*>();
    ASSERT_TRUE(wait_for([&] { return is_open(drop); }));
    QQuickItem* square = named_under(drop->property("contentItem").value<QQuickItem*>(), "colorSquare");
    ASSERT_NE(square, nullptr);
    click_on(square);
    ASSERT_TRUE(wait_for([&] { return is_open(menu); }));
    const QString id = menu->property("daw").toString();
    const QString was = backend->dawColor(id);
    shot("menu");
    // The grid's first shade that is not the colour the DAW has now.
    QQuickItem* shade = nullptr;
    if (QQuickItem* grid = named_under(menu->property("contentItem").value<QQuickItem*>(), "paletteGrid"))
        for (QQuickItem* s : grid->childItems())
            if (s->objectName() == "shade" && s->property("color").value<QColor>().name() != was) { shade = s; break; }
    ASSERT_NE(shade, nullptr);
    click_on(shade);
    ASSERT_TRUE(wait_for([&] { return backend->dawColor(id) != was; }));
    shot("previewed");

    QQuickWindow other;
    other.resize(200, 120);
    other.setPosition(window->position() + QPoint(40, 40));
    other.show();
    other.requestActivate();
    ASSERT_TRUE(wait_for([&] { return !window->isActive(); }, 10000));
    ASSERT_TRUE(wait_for([&] { return !is_open(menu) && !is_open(drop); }));
    EXPECT_EQ(backend->dawColor(id), was);
    EXPECT_FALSE(prefs->property("colorsOpen").toBool());
    EXPECT_TRUE(is_open(prefs));
    other.hide();
    window->requestActivate();
    ASSERT_TRUE(wait_for([&] { return window->isActive(); }, 10000));
    shot("closed");
}

// A colour chosen with the mouse is kept: a shade of the last row and Confirm, both clicked,
// store it and leave Preferences open; so does a shade of the first row and Return.
TEST_F(AppSettingsWindow, ColourChosenWithTheMouseIsKept) {
    QObject* prefs = open_preferences();
    ASSERT_NE(prefs, nullptr);
    QObject* drop = prefs->property("colorDrop").value<QObject*>();
    QObject* menu = prefs->property("colorMenu").value<QObject*>();
    struct Case {
        const char* name;
        bool last_row;
        bool by_key;
    } cases[] = {{"last-row-confirm", true, false}, {"first-row-return", false, true}};
    for (const Case& c : cases) {
        if (!is_open(drop)) {
            QQuickItem* bar = item_in(prefs, "colorBar");
            ASSERT_NE(bar, nullptr) << c.name;
            click_on(bar);
        }
        ASSERT_TRUE(wait_for([&] { return is_open(drop); })) << c.name;
        QQuickItem* square = named_under(drop->property("contentItem").value<QQuickItem*>(), "colorSquare");
        ASSERT_NE(square, nullptr) << c.name;
        click_on(square);
        ASSERT_TRUE(wait_for([&] { return is_open(menu); })) << c.name;
        const QString id = menu->property("daw").toString();
        const QString was = backend->dawColor(id);
        QList<QQuickItem*> shades;
        if (QQuickItem* grid = named_under(menu->property("contentItem").value<QQuickItem*>(), "paletteGrid"))
            for (QQuickItem* s : grid->childItems())
                if (s->objectName() == "shade" && s->property("color").value<QColor>().name() != was) shades << s;
        ASSERT_FALSE(shades.isEmpty()) << c.name;
        QQuickItem* shade = c.last_row ? shades.back() : shades.front();
        const QString chosen = shade->property("color").value<QColor>().name();
        click_on(shade);
        ASSERT_TRUE(wait_for([&] { return backend->dawColor(id) == chosen; })) << c.name;
        EXPECT_TRUE(is_open(menu)) << c.name;
        EXPECT_TRUE(is_open(prefs)) << c.name;
        shot(QString(c.name) + "-picked");
        if (c.by_key) {
            xdotool({"key", "Return"});
        } else {
            QQuickItem* confirm = item_in(menu, "paletteConfirm");
            ASSERT_NE(confirm, nullptr);
            click_on(confirm);
        }
        ASSERT_TRUE(wait_for([&] { return !is_open(menu); })) << c.name;
        EXPECT_TRUE(is_open(prefs)) << c.name;
        EXPECT_EQ(backend->dawColor(id), chosen) << c.name;
        EXPECT_TRUE(wait_for([&] { return config().contains(chosen, Qt::CaseInsensitive); })) << c.name << "\n" << config().toStdString();
        shot(QString(c.name) + "-kept");
    }
}

// 125 % asks for a restart; Apply starts a new copy, which opens Preferences by itself about
// 700 ms after its start.
// The colour bar and a DAW's square each open their popup with a click and close it with the
// next; the click that closed one never opens it again, and one after it opens it at once.
TEST_F(AppSettingsWindow, ColourBarAndSquareToggleTheirPopups) {
    QObject* prefs = open_preferences();
    ASSERT_NE(prefs, nullptr);
    QObject* drop = prefs->property("colorDrop").value<QObject*>();
    QObject* menu = prefs->property("colorMenu").value<QObject*>();
    QQuickItem* bar = item_in(prefs, "colorBar");
    ASSERT_NE(bar, nullptr);
    click_on(bar);
    ASSERT_TRUE(wait_for([&] { return is_open(drop); }));
    QQuickItem* square = named_under(drop->property("contentItem").value<QQuickItem*>(), "colorSquare");
    ASSERT_NE(square, nullptr);
    click_on(square);
    ASSERT_TRUE(wait_for([&] { return is_open(menu); }));
    click_on(square);
    ASSERT_TRUE(wait_for([&] { return !is_open(menu); }));
    shot("menu-shut");
    click_on(bar);
    ASSERT_TRUE(wait_for([&] { return !is_open(drop); }));
    EXPECT_FALSE(is_open(menu));
    shot("drop-shut");
    click_on(bar);
    ASSERT_TRUE(wait_for([&] { return is_open(drop); }));
    square = named_under(drop->property("contentItem").value<QQuickItem*>(), "colorSquare");
    ASSERT_NE(square, nullptr);
    click_on(square);
    ASSERT_TRUE(wait_for([&] { return is_open(menu); }));
    xdotool({"key", "Escape"});
    ASSERT_TRUE(wait_for([&] { return !is_open(menu); }));
    click_on(square);
    ASSERT_TRUE(wait_for([&] { return is_open(menu); }));
    shot("menu-again");
}

TEST_F(AppSettingsWindow, TextSizeRestartReopensPreferences) {
    const QString report = home.path() + "/new-copy.txt";
    QProcess asker;
    QProcessEnvironment env = child_env();
    env.insert("QUORVEL_TEST_APPLY", "1");
    env.insert("QUORVEL_TEST_REPORT", report);
    asker.setProcessEnvironment(env);
    asker.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(asker.waitForStarted(10000));
    ASSERT_TRUE(asker.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(asker.readAllStandardError());
    EXPECT_EQ(asker.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains("ASKED Restart quorvel to apply?")) << err.toStdString();
    EXPECT_TRUE(err.contains("RESTART new copy started")) << err.toStdString();
    const bool reported = wait_for([&] { return QFile::exists(report); }, 30000);
    QFile log(report + ".log");
    ASSERT_TRUE(reported) << (log.open(QIODevice::ReadOnly) ? log.readAll().toStdString() : std::string("no log"));
    QFile f(report);
    QString text;
    ASSERT_TRUE(wait_for([&] {
        if (!f.open(QIODevice::ReadOnly)) return false;
        text = QString::fromUtf8(f.readAll());
        f.close();
        return text.endsWith("\n");
    }));
    ASSERT_TRUE(text.startsWith("OPENED ")) << text.toStdString();
    const int ms = text.mid(7).trimmed().toInt();
    EXPECT_GE(ms, 600) << text.toStdString();
    EXPECT_LE(ms, 1500) << text.toStdString();
    EXPECT_TRUE(config().contains("ui.text_scale = 125")) << config().toStdString();
}

// The copy that asks for the restart: 125 %, the question, Apply.
int apply_copy(int argc, char** argv) {
    use_style();
    QGuiApplication app(argc, argv);
    Backend backend;
    Shell shell(backend);
    backend.answerUsage(false);
    QQmlApplicationEngine engine;
    QQuickWindow* window = show_main(engine, backend, shell);
    if (!window) return 2;
    QObject* prefs = find(window, "appSettings");
    QMetaObject::invokeMethod(prefs, "open");
    if (!wait_for([&] { return is_open(prefs); })) return 3;
    QTest::qWait(300);
    save_shot(window, "TextSizeRestart-open");
    QQuickItem* bigger = item_in(prefs, "scale_125");
    QQuickItem* line = item_in(prefs, "restartLine");
    QQuickItem* apply = item_in(prefs, "applyScale");
    if (!bigger || !line || !apply) return 5;
    click_on(bigger);
    if (!wait_for([&] { return line->parentItem()->opacity() > 0.99; })) return 4;
    std::fprintf(stderr, "ASKED %s\n", line->property("text").toString().toLocal8Bit().constData());
    save_shot(window, "TextSizeRestart-asked");
    click_on(apply);
    return app.exec();
}

// The new copy the restart started: how long after its window was made Preferences opened.
int new_copy(int argc, char** argv) {
    // Its messages, for the test to show when the copy fails.
    const QByteArray log = qgetenv("QUORVEL_TEST_REPORT") + ".log";
    std::freopen(log.constData(), "w", stderr);
    QElapsedTimer since;
    use_style();
    QGuiApplication app(argc, argv);
    Backend backend;
    Shell shell(backend);
    shell.setReopenAppSettings(true);
    QQmlApplicationEngine engine;
    QFile f(qEnvironmentVariable("QUORVEL_TEST_REPORT"));
    // From the window made (its start-up timers start then) to Preferences asked to show.
    qint64 ms = -1;
    QObject* shown = nullptr;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (ms < 0 && shown && shown->property("visible").toBool()) ms = since.elapsed();
    });
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &engine, [&](QObject* root, const QUrl&) {
        since.start();
        shown = root ? root->findChild<QObject*>("appSettings") : nullptr;
        watch.start();
    });
    QQuickWindow* window = show_main(engine, backend, shell);
    if (!window) {
        if (f.open(QIODevice::WriteOnly)) f.write("NO WINDOW\n");
        return 2;
    }
    QObject* prefs = find(window, "appSettings");
    const bool opened = wait_for([&] { return is_open(prefs) && ms >= 0; }, 10000);
    save_shot(window, "TextSizeRestart-new-copy");
    if (f.open(QIODevice::WriteOnly))
        f.write((opened ? QStringLiteral("OPENED %1\n").arg(ms) : QStringLiteral("NOT OPENED\n")).toUtf8());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--reopen-app-settings") == 0) return new_copy(argc, argv);
    if (qEnvironmentVariableIsSet("QUORVEL_TEST_APPLY")) {
        qunsetenv("QUORVEL_TEST_APPLY");
        return apply_copy(argc, argv);
    }
    // The basic render loop keeps the windows' timers on the wall clock: these tests time them.
    return window_testing::run_on_own_display(argc, argv, "1600x1000x24", true);
}
