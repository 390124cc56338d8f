#include "app/shell/quit_signals.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QWindow>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "app/backend/backend.hpp"
#include "app/shell/single_instance.hpp"

namespace quorvel {

namespace {

constexpr int QUIT_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

int signal_pipe[2] = {-1, -1};
volatile std::sig_atomic_t signal_caught = 0;

void on_signal(int sig) {
    if (signal_caught) {
        // The wind-down is under way and another signal came: end now, as the signal would.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        ::sigemptyset(&dfl.sa_mask);
        ::sigaction(sig, &dfl, nullptr);
        ::raise(sig);
        return;
    }
    signal_caught = 1;
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(signal_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

bool catch_quit_signals() {
    if (signal_pipe[0] >= 0) return true;
    if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        signal_pipe[0] = signal_pipe[1] = -1;
        return false;
    }
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    ::sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    bool ok = true;
    for (int sig : QUIT_SIGNALS) {
        // A signal the starter chose to ignore (nohup, a background job) stays ignored.
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ok = ::sigaction(sig, &sa, nullptr) == 0 && ok;
    }
    return ok;
}

void on_quit_signal(QObject* context, std::function<void(int)> act) {
    if (signal_pipe[0] < 0) return;
    auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [notifier, act = std::move(act)] {
        unsigned char bytes[16];
        const ssize_t n = ::read(signal_pipe[0], bytes, sizeof bytes);
        if (n <= 0) return;
        // Once is enough: a further signal ends the process in the handler itself.
        notifier->setEnabled(false);
        act(bytes[0]);
    });
}

void wind_down(Backend& backend) {
    auto finish = [&backend] {
        backend.queue()->saveQueue();
        if (QWindow* main = findMainWindow()) main->close();
        QCoreApplication::exit(0);
    };
    if (backend.runner()->converting()) backend.runner()->cancel();
    if (!backend.runner()->cancelling()) {
        finish();
        return;
    }
    // An abandoned media copy stops on its own thread and removes what it wrote when it
    // reports back; the quit waits for that.
    auto waiting = std::make_shared<QMetaObject::Connection>();
    *waiting = QObject::connect(backend.runner(), &RunnerController::convertChanged, &backend, [&backend, waiting, finish] {
        if (backend.runner()->cancelling()) return;
        QObject::disconnect(*waiting);
        finish();
    });
}

void end_on_quit_signals(Backend& backend) {
    on_quit_signal(&backend, [&backend](int sig) {
        std::fprintf(stderr, "quorvel: signal %d, quitting\n", sig);
        wind_down(backend);
    });
}

}  // namespace quorvel
