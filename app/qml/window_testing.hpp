#pragma once
// What the window tests share: a virtual X server of their own (Xvfb -displayfd), the
// messages Qt printed, xdotool on that display with the event loop turning, waiting for a
// condition, and REAPER projects over WAVs of their own whose conversion takes a while.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QPointF>
#include <QQuickItem>
#include <QProcess>
#include <QStringList>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QQuickStyle>
#include <QRandomGenerator>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <memory>

#include "app/backend/backend.hpp"
#include "app/shell/shell.hpp"

namespace window_testing {

inline pid_t xvfb_pid = 0;

// Starts Xvfb with one screen of the given size on a free display and returns its number, or -1.
inline int start_xvfb(const char* screen = "1280x800x24") {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    xvfb_pid = ::fork();
    if (xvfb_pid == 0) {
        ::close(fds[0]);
        // The server goes with this program, however it ends, and keeps none of its streams.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    return number.empty() ? -1 : std::atoi(number.c_str());
}

inline void stop_xvfb() {
    if (xvfb_pid <= 0) return;
    ::kill(xvfb_pid, SIGTERM);
    ::waitpid(xvfb_pid, nullptr, 0);
    xvfb_pid = 0;
}

inline QMutex log_mutex;
inline QStringList log_lines;
inline void keep_messages(QtMsgType, const QMessageLogContext&, const QString& text) {
    QMutexLocker lock(&log_mutex);
    log_lines << text;
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}
inline QStringList messages() {
    QMutexLocker lock(&log_mutex);
    return log_lines;
}

// Runs xdotool on this program's display, the event loop turning meanwhile.
inline void xdotool(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    ASSERT_TRUE(p.waitForStarted(5000)) << "xdotool is not installed";
    // waitForFinished() answers false for a process that already ended, which the event loop
    // may have noticed first: the state is what says it is over.
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < 15000) {
        p.waitForFinished(10);
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(p.state(), QProcess::NotRunning) << "xdotool did not end";
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    QTest::qWait(60);
}
inline void move_to(const QPointF& global) {
    xdotool({"mousemove", QString::number(std::lround(global.x())), QString::number(std::lround(global.y()))});
}
// The pointer pressed at `from` and carried `reach` px up or down in steps of 6 px, held down.
inline void press_and_carry(const QPointF& from, int reach) {
    move_to(from);
    xdotool({"mousedown", "1"});
    const int dir = reach < 0 ? -1 : 1;
    for (int d = 6; d <= std::abs(reach); d += 6) move_to(from + QPointF(0, dir * d));
}
// The test's own home folder, with no configuration or data folder taken from outside it.
// `n` copies of a file in home's folder `stem`, named "STEM NN.EXT" with `digits` digits; their paths.
inline QStringList numbered_copies(const QString& home, const QString& source, const char* stem, const char* ext, int n,
                                   int digits) {
    QStringList paths;
    const QString folder = home + "/" + stem;
    QDir().mkpath(folder);
    for (int i = 1; i <= n; ++i) {
        const QString to = folder + QString("/%1 %2.%3").arg(stem).arg(i, digits, 10, QChar('0')).arg(ext);
        QFile::copy(source, to);
        paths << to;
    }
    return paths;
}
inline void use_home(const QTemporaryDir& home) {
    qputenv("HOME", home.path().toLocal8Bit());
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
}
// Waits with the event loop turning until the condition holds; false when it never did. The
// ceiling is generous: a loaded machine may take seconds to open a popup.
inline bool wait_for(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QTest::qWait(10);
    }
    return true;
}
// Main.qml loaded in `engine` over `backend`, which watches the window's events, and `shell`; the
// window, or null when it did not load.
inline QQuickWindow* load_main(QQmlApplicationEngine& engine, QObject* backend, QObject* shell) {
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.rootContext()->setContextProperty("backend", backend);
    engine.rootContext()->setContextProperty("shell", shell);
    engine.load(QUrl(QStringLiteral("qrc:/Harlune/Main.qml")));
    if (engine.rootObjects().isEmpty()) return nullptr;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (window) window->installEventFilter(backend);
    return window;
}
inline bool is_open(QObject* popup) { return popup && popup->property("opened").toBool(); }
// An item under `item` by its name, through the visual tree (a repeater's rows are not their
// parent's QObject children).
inline QQuickItem* named_under(QQuickItem* item, const QString& name) {
    if (!item) return nullptr;
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = named_under(child, name)) return found;
    return nullptr;
}

// Every item under `in`, depth first, that `keep` takes.
inline QList<QQuickItem*> items_under(QQuickItem* in, const std::function<bool(QQuickItem*)>& keep) {
    QList<QQuickItem*> out;
    if (!in) return out;
    for (QQuickItem* c : in->childItems()) {
        if (keep(c)) out << c;
        out += items_under(c, keep);
    }
    return out;
}
// A PCM WAV of noise, mono, 16 bits.
inline QByteArray wav(int rate, int frames) {
    QByteArray b;
    auto le32 = [&b](quint32 v) { for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xff)); };
    auto le16 = [&b](quint16 v) { b.append(char(v & 0xff)); b.append(char(v >> 8)); };
    const quint32 data = quint32(frames) * 2;
    b += "RIFF";
    le32(36 + data);
    b += "WAVEfmt ";
    le32(16);
    le16(1);
    le16(1);
    le32(quint32(rate));
    le32(quint32(rate) * 2);
    le16(2);
    le16(16);
    b += "data";
    le32(data);
    QByteArray samples(int(data), '\0');
    QRandomGenerator gen(7);
    for (int i = 0; i < samples.size(); ++i) samples[i] = char(gen.bounded(256));
    return b + samples;
}

// A REAPER project of many tracks and items over WAVs of its own, so its conversion takes a while.
inline QString big_project(const QString& folder, int tracks, int items) {
    QDir().mkpath(folder + "/media");
    const QByteArray audio = wav(48000, 48000 * 4);
    QString text = "<REAPER_PROJECT 0.1 \"7.22/linux-x86_64\" 1700000000\n  SAMPLERATE 48000 0 0\n";
    for (int t = 0; t < tracks; ++t) {
        text += QString("  <TRACK\n    NAME \"Track %1\"\n").arg(t + 1);
        for (int k = 0; k < items; ++k) {
            const QString name = QString("media/t%1_%2.wav").arg(t).arg(k);
            QFile f(folder + "/" + name);
            if (f.open(QIODevice::WriteOnly)) f.write(audio);
            text += QString("    <ITEM\n      POSITION %1\n      LENGTH 4\n      <SOURCE WAVE\n        FILE \"%2\"\n      >\n    >\n")
                        .arg(k * 5)
                        .arg(name);
        }
        text += "  >\n";
    }
    text += ">\n";
    const QString path = folder + "/Big.rpp";
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(text.toUtf8());
    return path;
}

// A test of the main window over a home folder of its own: the backend, the shell's object, the
// engine and the window are made by the test and dropped after it, the engine first.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        use_home(home);
    }
    void TearDown() override {
        engine.reset();
        shell.reset();
        backend.reset();
    }
    // What quorvel.cfg holds now.
    QString config() {
        QFile f(home.path() + "/.config/quorvel/quorvel.cfg");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QTemporaryDir home;
    std::unique_ptr<Backend> backend;
    std::unique_ptr<Shell> shell;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;
};

inline QPointF centre_of(QQuickItem* item) { return item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)); }

// Runs the program's tests on a virtual X server of their own with a screen of the given size:
// the xcb platform, fixed fonts, a home, cache and runtime folder of their own and the style module.
// `basic_loop` asks for Qt's basic render loop: without a display's vertical sync the threaded
// loop runs the animation clock, and with it every QML timer, faster than the wall clock.
inline int run_on_own_display(int argc, char** argv, const char* screen, bool basic_loop = false) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    const int display = start_xvfb(screen);
    if (display < 0) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qputenv("DISPLAY", QByteArray(":") + QByteArray::number(display));
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (basic_loop) qputenv("QSG_RENDER_LOOP", "basic");
    qputenv("QT_FONT_DPI", "96");
    qputenv("LANG", "C");
    QTemporaryDir home, runtime;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qunsetenv("XDG_CONFIG_HOME");
    // Qt's shader cache goes to the run's own home, which outlives the window: a test's own home
    // is gone by the time the cache is written and would be made again, left behind in /tmp.
    qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toLocal8Bit());
    QQuickStyle::setFallbackStyle("Basic");
    QQuickStyle::setStyle("QuorvelStyle");
    int rc = 0;
    {
        QGuiApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    stop_xvfb();
    return rc;
}

}  // namespace window_testing
