// The interface's Qt Quick Test tables, offscreen: every document made by the test engines
// finds the interface and style modules and a real `backend` over a temporary home folder, or,
// for a table whose first line reads "// backend: recording", the recording stand-in of
// tests/RecordingBackend.qml.
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQuickTest/quicktest.h>
#include <memory>

#include "app/backend/backend.hpp"

class Setup : public QObject {
    Q_OBJECT
public:
    Setup() {
        qputenv("HOME", home_.path().toLocal8Bit());
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DATA_HOME");
        QQuickStyle::setFallbackStyle("Basic");
        QQuickStyle::setStyle("QuorvelStyle");
    }

public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/"));
        if (recording()) {
            QQmlComponent stand_in(engine, QUrl::fromLocalFile(QStringLiteral(QUORVEL_QML_TESTS "/RecordingBackend.qml")));
            recording_.reset(stand_in.create());
            if (!recording_) qFatal("%s", qPrintable(stand_in.errorString()));
            engine->rootContext()->setContextProperty("backend", recording_.get());
            return;
        }
        if (!backend_) backend_ = std::make_unique<Backend>();
        engine->rootContext()->setContextProperty("backend", backend_.get());
    }
    void cleanupTestCase() {
        recording_.reset();
        backend_.reset();
    }

private:
    // Whether the table named by -input asks for the recording backend.
    static bool recording() {
        const QStringList args = QCoreApplication::arguments();
        const int at = args.indexOf("-input");
        if (at < 0 || at + 1 >= args.size()) return false;
        QFile f(args[at + 1]);
        return f.open(QIODevice::ReadOnly) && f.readLine().trimmed() == "// backend: recording";
    }

    QTemporaryDir home_;
    std::unique_ptr<QObject> recording_;
    std::unique_ptr<Backend> backend_;
};

QUICK_TEST_MAIN_WITH_SETUP(quorvel_qml, Setup)
#include "qml_test.moc"
