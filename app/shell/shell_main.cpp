/*
 * Starts the application and runs it to its end. Settings that Qt reads once, the style and the
 * scale factor, are fixed before the application object exists. The process then either hands its
 * arguments to a copy already running and leaves, or becomes the single instance and builds the
 * Backend, the Shell and the QML engine in that order. Files from the command line and from later
 * copies go to the same queue, once the interface has been loaded.
 */
#include "app/shell/shell_main.hpp"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLocalServer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/backend/backend.hpp"
#include "app/state/duzeza_config.hpp"
#include "app/state/duzeza_files.hpp"
#include "app/state/duzeza_paths.hpp"
#include "app/shell/image_providers.hpp"
#include "app/shell/restart.hpp"
#include "app/shell/shell.hpp"
#include "app/shell/single_instance.hpp"
#include "app/shell/quit_signals.hpp"

namespace quorvel {

namespace {

// The root document of the interface module. Qt 6.4 has no loading by module and type name;
// the module's resources sit under its name.
const char* const MAIN_URL = "qrc:/Harlune/Main.qml";

// Looks under both prefixes at which the style module's resources can sit.
bool style_present() {
    return QFile::exists(":/qt/qml/QuorvelStyle/ToolTip.qml") || QFile::exists(":/QuorvelStyle/ToolTip.qml");
}

// Saves the main window under the given name, then the icon and the other visible windows beside
// it: "a.png" leads to "a-icon.png", "a-win1.png" and so on. The exit code speaks for the main
// window alone, 0 if saved and 2 if not.
void take_screenshots(QQmlApplicationEngine& engine, const QString& shot) {
    auto* main = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    const bool saved = main && main->grabWindow().save(shot);
    const QString stem = shot_stem(shot);
    QGuiApplication::windowIcon().pixmap(64, 64).save(stem + "-icon.png");
    int n = 0;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        auto* q = qobject_cast<QQuickWindow*>(w);
        // Skipped windows do not advance the counter, so the numbers have no gaps.
        if (!q || !q->isVisible() || q == main) continue;
        q->grabWindow().save(stem + QStringLiteral("-win%1.png").arg(++n));
    }
    std::fprintf(stderr, "ZUD_SHOT %s: %s\n", saved ? "saved" : "FAILED", shot.toLocal8Bit().constData());
    QCoreApplication::exit(saved ? 0 : 2);
}

}  // namespace

// An empty result means that the scale is left alone, which covers "100" and any unknown value.
QString scale_factor_for(const std::string& text_scale) {
    if (text_scale == "125") return QStringLiteral("1.25");
    if (text_scale == "150") return QStringLiteral("1.5");
    return {};
}

// Must run before the application object is made, as Qt takes QT_SCALE_FACTOR from the environment
// at that point.
void apply_text_scale(const std::string& data_dir) {
    // The second variable marks a factor that this function set in an earlier process and a
    // restarted copy inherited. Both are dropped so that the saved setting counts again: after a
    // change from 125 to 100, the inherited 1.25 goes and nothing replaces it.
    if (qEnvironmentVariableIsSet("QUORVEL_TEXT_SCALE")) {
        qunsetenv("QT_SCALE_FACTOR");
        qunsetenv("QUORVEL_TEXT_SCALE");
    }
    // A factor that is still set came from outside and wins over the saved setting.
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) return;
    std::string text;
    if (!duzeza::read_text_file(data_dir + "/quorvel.cfg", text)) return;
    const QString factor = scale_factor_for(duzeza::Config::parse(text).get("ui.text_scale", "100"));
    if (factor.isEmpty()) return;
    qputenv("QT_SCALE_FACTOR", factor.toLatin1());
    qputenv("QUORVEL_TEXT_SCALE", "1");
}

QString shot_stem(const QString& path) {
    return path.endsWith(".png", Qt::CaseInsensitive) ? path.left(path.size() - 4) : path;
}

int run_application(int argc, char** argv) {
    // Answered before anything of Qt is set up, so it works without a display.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--build-flavor") == 0) {
            std::fputs("ship\n", stdout);
            std::fflush(stdout);
            return 0;
        }

    QQuickStyle::setFallbackStyle("Basic");
    if (style_present()) {
        QQuickStyle::setStyle("QuorvelStyle");
    } else {
        qWarning("QuorvelStyle resources are not in this binary");
        // A style name Qt cannot find would fail every document that uses the controls.
        QQuickStyle::setStyle("Basic");
    }

    apply_text_scale(duzeza::app_data_dir(duzeza::env_appdata(), duzeza::running_on_windows(),
                                          duzeza::running_on_macos(), "quorvel"));

    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(":/icon-256.png"));
    QCoreApplication::setOrganizationName("Quorvel Audio");
    QCoreApplication::setApplicationName("quorvel");
    QGuiApplication::setApplicationDisplayName("quorvel");

    if (qEnvironmentVariableIsSet("ZUD_DUMP_PAN"))
        return dump_pan_cursors(qEnvironmentVariable("ZUD_DUMP_PAN")) ? 0 : 1;

    // The arguments as left by the application object, byte for byte.
    QList<QByteArray> raw;
    // QApplication has removed its own options from argv and lowered argc by now, so those are not
    // passed on.
    for (int i = 1; i < argc; ++i) raw << QByteArray(argv[i]);

    const QString name = instance_server_path();
    // A restarted copy first waits for its predecessor; otherwise it could hand its arguments to a
    // process that is about to end, and leave as well.
    if (raw.contains("--reopen-app-settings")) wait_for_previous_copy(name);
    // Comes before the Backend and the Shell are made, so a copy that hands over does not touch
    // the run marker of the one running.
    if (hand_over(name, raw, 300)) return 0;

    QLocalServer server;
    listen_single_instance(server, name);
    // From here on a SIGTERM, SIGINT or SIGHUP ends the process as a closed window does.
    catch_quit_signals();

    // These locals are destroyed in reverse order: the engine and its documents go first, while
    // the two objects they use still exist, and the Shell goes before the Backend it refers to.
    Backend backend;
    Shell shell(backend);
    end_on_quit_signals(backend);
    QQmlApplicationEngine engine;
    // The interface and style modules sit in the resources under their names.
    engine.addImportPath(QStringLiteral("qrc:/"));
    // Both names are set before the load, because the documents look them up while they are
    // created.
    engine.rootContext()->setContextProperty("backend", &backend);
    engine.rootContext()->setContextProperty("shell", &shell);

    // Paths are taken against this process's folder here, never later.
    QStringList paths;
    for (const QByteArray& a : absolute_arguments(raw)) {
        const QString arg = QString::fromLocal8Bit(a);
        // Other arguments that begin with "--" are ignored and not taken for files.
        if (arg == "--settings-open")
            shell.setStartSettingsOpen(true);
        else if (arg == "--reopen-app-settings")
            shell.setReopenAppSettings(true);
        else if (!arg.startsWith("--"))
            paths << arg;
    }

    // The engine takes ownership of the image providers.
    engine.addImageProvider("wash", new WashImageProvider);
    engine.addImageProvider("lockup", new LockupImageProvider(false));
    engine.addImageProvider("lockuptag", new LockupImageProvider(true));
    engine.addImageProvider("appicon", new AppIconProvider);

    engine.load(QUrl(QString::fromLatin1(MAIN_URL)));

    // Follows the load so that the interface is there to hear of refused projects.
    const QStringList refused = take_relative_paths(paths);
    backend.queue()->handIn(paths);
    if (!refused.isEmpty()) emit backend.queue()->projectsRefused(refused);
    if (!engine.rootObjects().isEmpty()) engine.rootObjects().first()->installEventFilter(&backend);
    serve_hand_overs(
        server, &app, [&shell] { shell.raiseWindow(); },
        [&backend](const QStringList& received) { backend.queue()->handIn(received); },
        [&backend](const QStringList& refused) { emit backend.queue()->projectsRefused(refused); });
    // A document that failed to load leaves no root object, and the process ends with 1 instead of
    // running without a window.
    if (engine.rootObjects().isEmpty()) return 1;

    const QString shot = qEnvironmentVariable("ZUD_SHOT");
    if (!shot.isEmpty()) {
        // A missing or unreadable number gives 0, and that or a negative one becomes 5000 ms.
        int ms = qEnvironmentVariableIntValue("ZUD_SHOT_MS");
        if (ms <= 0) ms = 5000;
        QTimer::singleShot(ms, &app, [&engine, shot] { take_screenshots(engine, shot); });
    }
    return app.exec();
}

}  // namespace quorvel
