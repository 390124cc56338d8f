// The windowed application: one Backend, reached by the interface as "backend".
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>

#include "app/backend.hpp"

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    Backend backend;
    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty("backend", &backend);
    engine.load(QUrl(QStringLiteral("qrc:/Harlune/Main.qml")));
    if (engine.rootObjects().isEmpty()) return 1;
    return app.exec();
}
