#pragma once
// Helpers of the application's tests: registering a test class and a temporary home folder.
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

struct Registration {
    std::string file;  // the test file's stem, as CTest names its test
    std::function<QObject*()> make;
};

std::vector<Registration>& registry();

// The stem of a source file path: "app/config_test.cpp" gives "config_test".
inline std::string file_stem(const char* path) {
    std::string p = path;
    std::size_t slash = p.find_last_of('/');
    if (slash != std::string::npos) p = p.substr(slash + 1);
    std::size_t dot = p.find('.');
    return dot == std::string::npos ? p : p.substr(0, dot);
}

template <class T>
struct Register {
    explicit Register(const char* file) { registry().push_back({file_stem(file), [] { return new T; }}); }
};

// HOME points to a fresh temporary folder for as long as this lives.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
    QString path() const;
    bool ok() const { return ok_; }

private:
    QTemporaryDir dir_;
    std::string old_;
    bool ok_ = false;
};

}  // namespace testing_support

// Byte strings print in failure messages.
namespace QTest {
template <>
inline char* toString(const std::string& s) {
    return QTest::toString(QString::fromStdString(s));
}
}  // namespace QTest

#define QUORVEL_TEST(Class) static testing_support::Register<Class> quorvel_register_##Class(__FILE__)
