/*
 * Takes connections on a loopback port and gathers each socket's bytes until one whole request has
 * arrived. It then records the request, writes the answer registered for its path and closes the
 * connection. The work runs from Qt signals, so an event loop must be running for a request to be
 * served. For HTTPS a certificate is made in memory and signed with its own key, so a client that
 * checks certificates needs trust() called before it connects.
 */
#pragma once
// A small web server on the loopback address for the shell's tests: answers each path with
// a fixed status and body and records the requests it received.
#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVector>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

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
    bool length = true;     // false: no Content-Length, the end of the connection ends the body
    QByteArray location;    // a redirect's target
};

// A certificate for 127.0.0.1, made for one test, and its key.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
    TestCertificate() {
        EVP_PKEY* pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
        X509* x = X509_new();
        // X.509 versions count from zero: 2 means version 3, the one that may carry the extensions
        // added below.
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
        // Valid from an hour ago to an hour ahead, so a small clock difference does not matter.
        X509_gmtime_adj(X509_getm_notBefore(x), -3600);
        X509_gmtime_adj(X509_getm_notAfter(x), 3600);
        X509_set_pubkey(x, pkey);
        X509_NAME* name = X509_get_subject_name(x);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer and subject are the same name, which makes the certificate its own authority.
        X509_set_issuer_name(x, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
        // A client that connects by address compares it with the IP alternative name. CA:TRUE lets
        // the certificate stand as the root of its own chain.
        for (const char* ext : {"subjectAltName=IP:127.0.0.1", "basicConstraints=critical,CA:TRUE"}) {
            const QByteArray e(ext);
            // Splits at the first '=' only: the second entry gives "basicConstraints" and
            // "critical,CA:TRUE".
            const int eq = e.indexOf('=');
            if (X509_EXTENSION* xe = X509V3_EXT_conf(nullptr, &ctx, e.left(eq).constData(), e.mid(eq + 1).constData())) {
                // X509_add_ext stores a copy, so the extension is still freed here.
                X509_add_ext(x, xe, -1);
                X509_EXTENSION_free(xe);
            }
        }
        // The signature covers the names, dates, key and extensions, so it must come after all of
        // them.
        X509_sign(x, pkey, EVP_sha256());
        // Passing through PEM text gives the Qt objects their own data, so the OpenSSL handles can
        // be freed below.
        certificate = QSslCertificate(pem([&](BIO* b) { PEM_write_bio_X509(b, x); }));
        key = QSslKey(pem([&](BIO* b) { PEM_write_bio_PrivateKey(b, pkey, nullptr, nullptr, 0, nullptr, nullptr); }),
                      QSsl::Ec);
        X509_free(x);
        EVP_PKEY_free(pkey);
    }
    // Trusted by every request this process makes from now on.
    void trust() const {
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        c.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(c);
    }

private:
    template <class F>
    static QByteArray pem(F write) {
        BIO* b = BIO_new(BIO_s_mem());
        write(b);
        char* data = nullptr;
        const long n = BIO_get_mem_data(b, &data);
        // data points into the BIO's own buffer, so the bytes are copied out before BIO_free.
        QByteArray out(data, static_cast<int>(n));
        BIO_free(b);
        return out;
    }
};

class HttpServer : public QObject {
public:
    // Plain HTTP, or HTTPS with the certificate given.
    explicit HttpServer(const TestCertificate* tls = nullptr) {
        if (tls) {
            // Has both a parent and a unique_ptr. The member is destroyed before the QObject base
            // deletes its children, and a deleted child leaves its parent's list, so it is deleted
            // once.
            auto* ssl = new QSslServer(this);
            QSslConfiguration c = QSslConfiguration::defaultConfiguration();
            c.setLocalCertificate(tls->certificate);
            c.setPrivateKey(tls->key);
            c.setPeerVerifyMode(QSslSocket::VerifyNone);
            ssl->setSslConfiguration(c);
            server_.reset(ssl);
        } else {
            server_.reset(new QTcpServer(this));
        }
        // Port 0 lets the system pick a free port, so tests running side by side do not collide;
        // base() and port() report it.
        server_->listen(QHostAddress::LocalHost, 0);
        https_ = tls != nullptr;
        QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* s = server_->nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString base() const {
        return QStringLiteral("%1://127.0.0.1:%2").arg(https_ ? "https" : "http").arg(server_->serverPort());
    }
    quint16 port() const { return server_->serverPort(); }
    void answer(const QByteArray& path, int status, const QByteArray& body) {
        Answer a;
        a.status = status;
        a.body = body;
        answers_[path] = a;
    }
    void answer(const QByteArray& path, const Answer& a) { answers_[path] = a; }
    const QVector<Request>& requests() const { return requests_; }

private:
    void serve(QTcpSocket* s) {
        // A request can arrive over several readyRead signals, so its bytes collect here. buf
        // refers into the map and must not be used after pending_.remove(s).
        QByteArray& buf = pending_[s];
        buf += s->readAll();
        if (buf.startsWith('\x16')) {  // a TLS greeting: this server speaks plain HTTP only
            pending_.remove(s);
            // Aborting makes the client fail at once; a greeting need not contain the blank line
            // awaited below, and the client could wait for nothing.
            s->abort();
            return;
        }
        const int end = buf.indexOf("\r\n\r\n");
        if (end < 0) return;
        Request r;
        const QList<QByteArray> lines = buf.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.path = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0) r.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        const int length = r.headers.value("content-length", "0").toInt();
        // With the blank line at 100 and a Content-Length of 5, nothing is answered until 109
        // bytes are here. Without that header the body counts as empty.
        if (buf.size() - (end + 4) < length) return;
        r.body = buf.mid(end + 4, length);
        pending_.remove(s);
        requests_ << r;
        Answer missing;
        missing.status = 404;
        missing.body = "not here";
        // The path must match exactly, including any query string. An unregistered one gets 404
        // but has been recorded all the same.
        const Answer a = answers_.value(r.path, missing);
        QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + (a.status == 200 ? " OK" : " Other") +
                         "\r\nContent-Type: application/octet-stream\r\n";
        if (a.length) out += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
        if (!a.location.isEmpty()) out += "Location: " + a.location + "\r\n";
        out += "Connection: close\r\n\r\n" + a.body;
        s->write(out);
        // Closes only after the bytes just queued are written, so the answer is not cut short.
        s->disconnectFromHost();
    }

    std::unique_ptr<QTcpServer> server_;
    bool https_ = false;
    QMap<QByteArray, Answer> answers_;
    QMap<QTcpSocket*, QByteArray> pending_;
    QVector<Request> requests_;
};

}  // namespace shell_test
