// The test program: runs every registered test class, or those of one test file when its
// name is given first. Each test class runs with HOME in a temporary folder of its own.
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>

#include "app/testing/testing.hpp"

namespace testing_support {

std::vector<Registration>& registry() {
    static std::vector<Registration> all;
    return all;
}

TempHome::TempHome() {
    if (const char* h = std::getenv("HOME")) old_ = h;
    ok_ = dir_.isValid();
    qputenv("HOME", dir_.path().toLocal8Bit());
}

TempHome::~TempHome() { qputenv("HOME", QByteArray(old_.c_str())); }

QString TempHome::path() const { return dir_.path(); }

}  // namespace testing_support

int main(int argc, char** argv) {
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("QT_SCALE_FACTOR");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());

    std::string only;
    std::vector<char*> args{argv[0]};
    int first = 1;
    if (argc > 1 && argv[1][0] != '-') {
        only = argv[1];
        first = 2;
    }
    for (int i = first; i < argc; ++i) args.push_back(argv[i]);
    int qt_argc = 1;
    QGuiApplication app(qt_argc, argv);

    int failed = 0, ran = 0;
    for (const auto& reg : testing_support::registry()) {
        if (!only.empty() && reg.file != only) continue;
        ++ran;
        std::unique_ptr<QObject> test(reg.make());
        failed += QTest::qExec(test.get(), static_cast<int>(args.size()), args.data());
    }
    if (ran == 0) {
        std::fprintf(stderr, "no tests registered for %s\n", only.c_str());
        return 1;
    }
    return failed == 0 ? 0 : 1;
}
