/*
 * Collects the bytes of each connection until one HTTP request is whole, stores it in the request
 * list and replies with the answer set for its path, or with 404. The work happens in socket
 * signals, so the owning thread must run its event loop for anything to be received. An answer has
 * to be set before its request arrives. A connection carries one request and is closed after the
 * reply.
 */
#pragma once
// A small web server on the loopback address for the shell's tests: answers each path with
// a fixed status and body and records the requests it received.
#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVector>

namespace shell_test {

struct Request {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers;  // names lower-cased
    QByteArray body;
};

struct Answer {
    int status = 200;
    QByteArray body;
};

class HttpServer : public QObject {
public:
    HttpServer() {
        // Port 0 lets the system choose a free port, which base() and port() then report.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, hence the loop.
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    quint16 port() const { return server_.serverPort(); }
    void answer(const QByteArray& path, int status, const QByteArray& body) { answers_[path] = {status, body}; }
    const QVector<Request>& requests() const { return requests_; }

private:
    void serve(QTcpSocket* s) {
        // A request may arrive in pieces, so its bytes are kept per socket between calls.
        QByteArray& buf = pending_[s];
        buf += s->readAll();
        if (buf.startsWith('\x16')) {  // a TLS greeting: this server speaks plain HTTP only
            pending_.remove(s);
            s->abort();
            return;
        }
        const int end = buf.indexOf("\r\n\r\n");
        if (end < 0) return;
        Request r;
        // Splitting at the line feed leaves a carriage return on the lines, which trimmed()
        // removes.
        const QList<QByteArray> lines = buf.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.path = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0) r.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        const int length = r.headers.value("content-length", "0").toInt();
        // With the blank line at offset 80 and a length of 20, the request is whole at 104 bytes.
        // A missing length counts as 0.
        if (buf.size() - (end + 4) < length) return;
        r.body = buf.mid(end + 4, length);
        // This ends the life of buf, a reference into the map; the body was copied out before.
        pending_.remove(s);
        requests_ << r;
        const Answer a = answers_.value(r.path, Answer{404, "not here"});
        QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + (a.status == 200 ? " OK" : " Error") +
                         "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                         QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n\r\n" + a.body;
        s->write(out);
        s->disconnectFromHost();
    }

    QTcpServer server_;
    QMap<QByteArray, Answer> answers_;
    QMap<QTcpSocket*, QByteArray> pending_;
    QVector<Request> requests_;
};

}  // namespace shell_test
