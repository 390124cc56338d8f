#pragma once
// One running copy per user: a second start hands its command line to the running copy over
// a local socket and exits. The socket lives in a folder only the user can enter, so
// another local user can neither send it paths nor put a socket of their own in its place.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QLocalServer;
class QObject;
class QWindow;

namespace quorvel {

// The server's file name inside the per-user folder.
inline constexpr const char* INSTANCE_NAME = "quorvel.instance";

// The per-user folder for the socket: the runtime folder when it is the user's own and
// closed to others, else a folder of the user's own in the temporary folder (made when
// missing). Empty when no such folder can be had.
QString instance_folder();
// The full path of the socket; empty when there is no per-user folder.
QString instance_server_path();

// The message a second start sends: each argument's bytes followed by a line feed.
QByteArray hand_over_message(const QList<QByteArray>& args);
// The paths of one read: pieces between line feeds, from the local 8-bit encoding,
// trimmed; empty pieces and options ("--...") are dropped.
QStringList hand_over_paths(const QByteArray& bytes);

// An argument as it enters the application: one that is neither empty, an option ("--...")
// nor absolute is made absolute against `cwd` without resolving links, white space at its
// ends left out (a hand-over trims it all the same). Empty and "." pieces
// go; ".." takes away the piece before it only where that piece is a real folder, so a path
// through a link, or through a folder that is not there, leads where the system would lead
// it. With a `cwd` that is not absolute the argument stays as it is.
QByteArray absolute_argument(const QByteArray& arg, const QByteArray& cwd);
// Every argument through absolute_argument, against the current folder of this process.
QList<QByteArray> absolute_arguments(const QList<QByteArray>& args);
// The line naming a path that was not added because it is not absolute.
QString not_full_path_line(const QString& path);
// The paths that are not absolute taken out of `paths`, each as its not_full_path_line.
QStringList take_relative_paths(QStringList& paths);

// Sender: true when a running copy accepted the connection within timeout_ms (the message,
// when not empty, was then written; a write that does not finish in time is given up). The
// arguments go out through absolute_arguments, so the running copy receives full paths.
bool hand_over(const QString& server, const QList<QByteArray>& args, int timeout_ms = 300);
// Waits while a previous copy still answers on the server (up to 50 connections, 200 ms
// apart).
void wait_for_previous_copy(const QString& server);

// Starts listening after removing a stale server of that path; false when it cannot.
bool listen_single_instance(QLocalServer& server, const QString& path);
// The receiver: on each connection from this user's own process, `raise` at once, then
// `add` once per read that held absolute paths, and `refuse` once per read that held paths
// that are not (their lines; such a path is never taken against this process's folder).
// Connections from other users are closed unread.
void serve_hand_overs(QLocalServer& server, QObject* context, std::function<void()> raise,
                      std::function<void(const QStringList&)> add, std::function<void(const QStringList&)> refuse);

// The first top-level window titled exactly "quorvel", or null.
QWindow* findMainWindow();
// Shows the main window normally when minimized, raises it and asks for activation.
void bring_forward(QWindow* window);

}  // namespace quorvel
