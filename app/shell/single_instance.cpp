/*
 * A new start either hands its command line to the copy already listening on a per-user socket, or
 * becomes the listener itself. On the sending side, arguments are made absolute against the
 * sender's folder, joined with line feeds and written in one message. On the receiving side, the
 * peer's user is checked first, then each read is split, relative paths are sorted out and the
 * rest go to the callbacks. Both sides must derive the same socket path from the same environment.
 * Try hand_over or wait_for_previous_copy before listen_single_instance, because listening removes
 * whatever socket file is at the path.
 */
#include "app/shell/single_instance.hpp"

#include <QDir>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QWindow>
#include <cerrno>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/shell/shell.hpp"

namespace quorvel {

namespace {

// A real folder (not a link) owned by this user that no one else may enter.
bool private_folder(const QByteArray& path) {
    struct stat st {};
    // lstat looks at the link itself, so a link to a perfectly good folder still fails the folder
    // test below.
    if (::lstat(path.constData(), &st) != 0) return false;
    // 077 covers the group and other bits: mode 0700 leaves 0 and passes, 0755 leaves 055 and
    // fails.
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// The peer of a connected local socket runs as this user.
bool peer_is_this_user(QLocalSocket* sock) {
#ifdef SO_PEERCRED
    struct ucred cred {};
    socklen_t len = sizeof cred;
    const int fd = static_cast<int>(sock->socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == ::getuid();
#else
    return sock->socketDescriptor() >= 0;
#endif
}

}  // namespace

QString instance_folder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && private_folder(runtime)) return QString::fromLocal8Bit(runtime);

    const QByteArray own = QFile::encodeName(QDir::tempPath()) + "/quorvel-" + QByteArray::number(::getuid());
    // EEXIST is the normal case after the first run; whether the existing entry may be used is
    // decided by private_folder below.
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST) return {};
    return private_folder(own) ? QString::fromLocal8Bit(own) : QString();
}

QString instance_server_path() {
    const QString folder = instance_folder();
    return folder.isEmpty() ? QString() : folder + "/" + INSTANCE_NAME;
}

QByteArray hand_over_message(const QList<QByteArray>& args) {
    QByteArray out;
    for (const QByteArray& a : args) out += a + '\n';
    return out;
}

QStringList hand_over_paths(const QByteArray& bytes) {
    QStringList paths;
    for (const QByteArray& piece : bytes.split('\n')) {
        const QString line = QString::fromLocal8Bit(piece).trimmed();
        if (line.isEmpty() || line.startsWith("--")) continue;
        paths << line;
    }
    return paths;
}

QByteArray absolute_argument(const QByteArray& arg, const QByteArray& cwd) {
    // White space at the ends is not part of a path (the receiver of a hand-over trims it).
    const QByteArray path = arg.trimmed();
    // The untouched argument is returned here, white space included, so an absolute path with
    // blanks around it is trimmed only by the receiver.
    if (path.isEmpty() || path.startsWith("--") || path.startsWith('/') || !cwd.startsWith('/')) return arg;
    QByteArray out;  // an absolute path without a final "/"; empty for the root
    // With cwd "/t/a", the argument "../b/s.zud" builds "/t/a", falls back to "/t" and ends as
    // "/t/b/s.zud".
    for (const QByteArray& piece : (cwd + '/' + path).split('/')) {
        if (piece.isEmpty() || piece == ".") continue;
        if (piece == "..") {
            struct stat st {};
            // After a kept "..", the next one must be kept too: "/a/link/.." is itself a real
            // folder, and cutting its last piece would wrongly lead back to "/a/link".
            const bool real_folder = !out.isEmpty() && !out.endsWith("/..") &&
                                     ::lstat(out.constData(), &st) == 0 && S_ISDIR(st.st_mode);
            if (real_folder) {
                out.truncate(out.lastIndexOf('/'));
                continue;
            }
            if (out.isEmpty()) continue;  // "/.." is "/"
        }
        out += '/' + piece;
    }
    return out.isEmpty() ? QByteArray("/") : out;
}

QList<QByteArray> absolute_arguments(const QList<QByteArray>& args) {
    std::error_code ec;
    // The error_code form does not throw when the current folder is gone; the empty cwd then
    // leaves relative arguments as they are, and the receiver refuses them.
    const std::filesystem::path here = std::filesystem::current_path(ec);
    const QByteArray cwd = ec ? QByteArray() : QByteArray::fromStdString(here.native());
    QList<QByteArray> out;
    out.reserve(args.size());
    for (const QByteArray& a : args) out << absolute_argument(a, cwd);
    return out;
}

QString not_full_path_line(const QString& path) { return path + QStringLiteral(", not a full path"); }

QStringList take_relative_paths(QStringList& paths) {
    QStringList lines;
    for (auto it = paths.begin(); it != paths.end();) {
        if (it->startsWith('/')) {
            ++it;
            continue;
        }
        lines << not_full_path_line(*it);
        // erase returns the next element, so the iterator moves on by itself only for paths that
        // stay.
        it = paths.erase(it);
    }
    return lines;
}

bool hand_over(const QString& server, const QList<QByteArray>& args, int timeout_ms) {
    if (server.isEmpty()) return false;
    QLocalSocket sock;
    sock.connectToServer(server, QIODevice::ReadWrite);
    if (!sock.waitForConnected(timeout_ms)) return false;
    const QByteArray msg = hand_over_message(absolute_arguments(args));
    // Without arguments nothing is written, yet the hand-over counts: the connection alone brings
    // the window forward.
    if (!msg.isEmpty()) {
        sock.write(msg);
        sock.waitForBytesWritten(timeout_ms);
    }
    sock.disconnectFromServer();
    // The socket may already be closed here, and waiting is only allowed while it is not.
    if (sock.state() != QLocalSocket::UnconnectedState) sock.waitForDisconnected(timeout_ms);
    return true;
}

void wait_for_previous_copy(const QString& server) {
    if (server.isEmpty()) return;
    // The probes send nothing, so the previous copy adds no paths. After 50 rounds, at least 10
    // seconds, the wait ends even if that copy still answers.
    for (int i = 0; i < 50; ++i) {
        QLocalSocket probe;
        probe.connectToServer(server);
        if (!probe.waitForConnected(100)) return;
        probe.disconnectFromServer();
        QThread::msleep(200);
    }
}

bool listen_single_instance(QLocalServer& server, const QString& path) {
    if (path.isEmpty()) return false;
    // A socket file left by a killed copy would make listen fail.
    QLocalServer::removeServer(path);
    server.setSocketOptions(QLocalServer::UserAccessOption);
    return server.listen(path);
}

void serve_hand_overs(QLocalServer& server, QObject* context, std::function<void()> raise,
                      std::function<void(const QStringList&)> add, std::function<void(const QStringList&)> refuse) {
    QObject::connect(&server, &QLocalServer::newConnection, context, [&server, raise, add, refuse] {
        QLocalSocket* sock = server.nextPendingConnection();
        if (!sock) return;
        if (!peer_is_this_user(sock)) {
            sock->abort();
            sock->deleteLater();
            return;
        }
        auto read = [sock, add, refuse] {
            if (sock->bytesAvailable() <= 0) return;
            QStringList paths = hand_over_paths(sock->readAll());
            const QStringList refused = take_relative_paths(paths);
            if (!paths.isEmpty()) add(paths);
            if (!refused.isEmpty()) refuse(refused);
        };
        QObject::connect(sock, &QLocalSocket::readyRead, sock, read);
        // Bytes that arrive together with the close are read here. deleteLater is needed because
        // the socket is still emitting this signal.
        QObject::connect(sock, &QLocalSocket::disconnected, sock, [sock, read] {
            read();
            sock->deleteLater();
        });
        raise();
    });
}

QWindow* findMainWindow() {
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->title() == QLatin1String("quorvel")) return w;
    return nullptr;
}

void bring_forward(QWindow* w) {
    if (!w) return;
    // Only a minimized window is changed, so a maximized one keeps its size.
    if (w->windowStates() & Qt::WindowMinimized) w->showNormal();
    w->raise();
    w->requestActivate();
}

}  // namespace quorvel

void Shell::raiseWindow() { quorvel::bring_forward(quorvel::findMainWindow()); }
