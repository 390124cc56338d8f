#pragma once
// Tables of what the interface reaches of an object by name, and the check of its
// meta-object against them: properties and signals present in declaration order, each
// property with its type, writability and change signal, each method by name and arity.
#include <QByteArray>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QString>
#include <QStringList>
#include <QTest>
#include <cstddef>

namespace surface_testing {

struct PropertyRow {
    const char* name;
    const char* type;
    bool writable;
    const char* notify;  // empty: constant
};
struct MethodRow {
    const char* name;
    int args;
};
struct SignalRow {
    const char* name;
    const char* types;
};

template <std::size_t P, std::size_t M, std::size_t S>
void checkSurface(const QMetaObject& mo, const PropertyRow (&properties)[P], const MethodRow (&methods)[M],
                  const SignalRow (&signals_)[S]) {
    int last = -1;
    for (const PropertyRow& row : properties) {
        int i = mo.indexOfProperty(row.name);
        QVERIFY2(i >= 0, row.name);
        QVERIFY2(i > last, row.name);  // declared in table order
        last = i;
        QMetaProperty p = mo.property(i);
        QCOMPARE(QByteArray(p.typeName()), QByteArray(row.type));
        QVERIFY2(p.isWritable() == row.writable, row.name);
        if (*row.notify) {
            QVERIFY2(p.hasNotifySignal(), row.name);
            QCOMPARE(p.notifySignal().name(), QByteArray(row.notify));
        } else {
            QVERIFY2(p.isConstant(), row.name);
        }
    }
    for (const MethodRow& row : methods) {
        bool found = false;
        for (int i = 0; i < mo.methodCount() && !found; ++i) {
            QMetaMethod m = mo.method(i);
            found = m.methodType() != QMetaMethod::Signal && m.access() == QMetaMethod::Public &&
                    m.name() == row.name && m.parameterCount() == row.args;
        }
        QVERIFY2(found, qPrintable(QString("%1 with %2 arguments").arg(row.name).arg(row.args)));
    }
    last = -1;
    for (const SignalRow& row : signals_) {
        int at = -1;
        for (int i = 0; i < mo.methodCount(); ++i) {
            QMetaMethod m = mo.method(i);
            if (m.methodType() == QMetaMethod::Signal && m.name() == row.name) at = i;
        }
        QVERIFY2(at > last, row.name);  // present, in declaration order
        last = at;
        QStringList types;
        for (const QByteArray& t : mo.method(at).parameterTypes()) types << QString::fromLatin1(t);
        QCOMPARE(types.join(','), QString::fromLatin1(row.types));
    }
}

}  // namespace surface_testing
