#pragma once
// What the interface's documents reach of an object by name, read from the documents
// themselves, and the check of the object's meta-object against it: each name read is a
// property with a change signal (or constant), each name written a writable property, each
// call a public method taking that many arguments, each handler of a Connections block on the
// object one of its signals.
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>
#include <vector>

namespace surface_testing {

enum class Use { Read, Write, Call, Handler };

struct QmlUse {
    QString file;
    QByteArray name;
    Use use;
    int args;  // for a call
};

inline QString qmlText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The interface's own documents: every .qml and .js below dir but its tests.
inline QStringList qmlDocuments(const QString& dir) {
    QStringList out;
    QDirIterator it(dir, {"*.qml", "*.js"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.contains("/tests/")) out << path;
    }
    out.sort();
    return out;
}

// The index just past the bracket that closes the one at `open`, skipping strings and
// comments; -1 when it is not closed.
inline int closing(const QString& t, int open) {
    int depth = 0;
    for (int i = open; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == '"' || c == '\'' || c == '`') {
            for (++i; i < t.size() && t[i] != c; ++i)
                if (t[i] == '\\') ++i;
        } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '/') {
            while (i < t.size() && t[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '*') {
            const int end = t.indexOf("*/", i + 2);
            if (end < 0) return -1;
            i = end + 1;
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            if (--depth == 0) return i + 1;
        }
    }
    return -1;
}

// The number of arguments between the parenthesis at `open` and its match.
inline int argumentCount(const QString& t, int open) {
    const int end = closing(t, open);
    if (end < 0) return -1;
    if (t.mid(open + 1, end - open - 2).trimmed().isEmpty()) return 0;
    int n = 1;
    for (int i = open + 1; i < end - 1; ++i) {
        const QChar c = t[i];
        if (c == ',') {
            ++n;
        } else if (c == '"' || c == '\'' || c == '`') {
            for (++i; i < end && t[i] != c; ++i)
                if (t[i] == '\\') ++i;
        } else if (c == '(' || c == '[' || c == '{') {
            const int e = closing(t, i);
            if (e < 0) return -1;
            i = e - 1;
        }
    }
    return n;
}

// Every use of `target` ("backend", "backend.queue") in the documents below dir.
inline std::vector<QmlUse> qmlUses(const QString& dir, const QString& target) {
    std::vector<QmlUse> out;
    const QRegularExpression member("\\b" + QRegularExpression::escape(target) + "\\.([A-Za-z_]\\w*)");
    const QRegularExpression connections("\\bConnections\\s*\\{");
    const QRegularExpression aimed("(?:^|;)\\s*target\\s*:\\s*" + QRegularExpression::escape(target) + "\\s*(?:;|//|$)",
                                   QRegularExpression::MultilineOption);
    const QRegularExpression handler("(?:\\bfunction\\s+on([A-Z]\\w*)\\s*\\(|^\\s*on([A-Z]\\w*)\\s*:)",
                                     QRegularExpression::MultilineOption);
    for (const QString& path : qmlDocuments(dir)) {
        const QString t = qmlText(path);
        const QString file = QFileInfo(path).fileName();
        for (auto m = member.globalMatch(t); m.hasNext();) {
            const auto hit = m.next();
            int at = hit.capturedEnd();
            // A longer name that only starts with the target ("backend.queueX") is another object.
            if (hit.capturedStart() > 0 && (t[hit.capturedStart() - 1] == '.' || t[hit.capturedStart() - 1].isLetterOrNumber()))
                continue;
            while (at < t.size() && (t[at] == ' ' || t[at] == '\t')) ++at;
            QmlUse u{file, hit.captured(1).toLatin1(), Use::Read, 0};
            if (at < t.size() && t[at] == '(') {
                u.use = Use::Call;
                u.args = argumentCount(t, at);
            } else if (at + 1 < t.size() && t[at] == '=' && t[at + 1] != '=') {
                u.use = Use::Write;
            }
            out.push_back(u);
        }
        for (auto m = connections.globalMatch(t); m.hasNext();) {
            const auto hit = m.next();
            const int end = closing(t, hit.capturedEnd() - 1);
            if (end < 0) continue;
            // The block's own lines, without the blocks nested in it.
            QString own = t.mid(hit.capturedEnd(), end - hit.capturedEnd() - 1);
            for (int i = 0; i < own.size(); ++i)
                if (own[i] == '{' || own[i] == '(') {
                    const int e = closing(own, i);
                    if (e < 0) break;
                    if (own[i] == '{') own.replace(i + 1, e - i - 2, QString(e - i - 2, ' '));
                    i = e - 1;
                }
            if (!aimed.match(own).hasMatch()) continue;
            for (auto h = handler.globalMatch(own); h.hasNext();) {
                const auto on = h.next();
                QByteArray name = (on.captured(1).isEmpty() ? on.captured(2) : on.captured(1)).toLatin1();
                name[0] = static_cast<char>(QChar::toLower(static_cast<uint>(name[0])));
                out.push_back({file, name, Use::Handler, 0});
            }
        }
    }
    return out;
}

inline bool hasMethod(const QMetaObject& mo, const QByteArray& name, int args, bool signal) {
    for (int i = 0; i < mo.methodCount(); ++i) {
        const QMetaMethod m = mo.method(i);
        if (m.name() != name || m.access() != QMetaMethod::Public) continue;
        if ((m.methodType() == QMetaMethod::Signal) != signal) continue;
        if (args < 0 || m.parameterCount() == args) return true;
    }
    return false;
}

// Why the use does not hold against mo, or nothing when it does.
inline QString fault(const QMetaObject& mo, const QmlUse& u) {
    const QString where = QString("%1: %2 of %3").arg(u.file, QString::fromLatin1(u.name), mo.className());
    const int p = mo.indexOfProperty(u.name.constData());
    switch (u.use) {
    case Use::Read:
        if (p >= 0) {
            const QMetaProperty prop = mo.property(p);
            return prop.hasNotifySignal() || prop.isConstant() ? QString() : where + " is bound but never says it changed";
        }
        // A function read without a call (as a callback) or a signal connected to.
        return hasMethod(mo, u.name, -1, false) || hasMethod(mo, u.name, -1, true) ? QString() : where + " is not exposed";
    case Use::Write:
        return p >= 0 && mo.property(p).isWritable() ? QString() : where + " is not a writable property";
    case Use::Call:
        return hasMethod(mo, u.name, u.args, false) ? QString() : where + QString(" is not callable with %1 arguments").arg(u.args);
    case Use::Handler:
        return hasMethod(mo, u.name, -1, true) ? QString() : where + " is not a signal";
    }
    return where;
}

// What does not hold against mo of the uses of target in the documents below dir.
inline QStringList qmlFaults(const QMetaObject& mo, const QString& dir, const QString& target) {
    QStringList faults;
    for (const QmlUse& u : qmlUses(dir, target))
        if (const QString why = fault(mo, u); !why.isEmpty()) faults << why;
    faults.removeDuplicates();
    return faults;
}

// Every use of target in the interface's documents holds against mo.
inline void checkQmlSurface(const QMetaObject& mo, const QString& target) {
    QVERIFY2(!qmlUses(QUORVEL_QML_DIR, target).empty(), qPrintable("no document uses " + target));
    const QStringList faults = qmlFaults(mo, QUORVEL_QML_DIR, target);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
}

}  // namespace surface_testing
