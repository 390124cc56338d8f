// The interface's Qt Quick Test tables, offscreen: every document made by the test engines
// finds the interface and style modules and a real `backend` over a temporary home folder.
#include <QGuiApplication>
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
        if (!backend_) backend_ = std::make_unique<Backend>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty("backend", backend_.get());
    }
    void cleanupTestCase() { backend_.reset(); }

private:
    QTemporaryDir home_;
    std::unique_ptr<Backend> backend_;
};

QUICK_TEST_MAIN_WITH_SETUP(quorvel_qml, Setup)
#include "qml_test.moc"
