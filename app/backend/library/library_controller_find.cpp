// Find on this computer: one find at a time on a worker thread, its reports handed to the
// event-loop thread, and the folders it found offered as library places.
#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QThread>

#include "app/backend/library/library_controller.hpp"
#include "app/state/duzeza_daws.hpp"
#include "app/platform/fast_search.hpp"
#include "app/library/library_finder.hpp"
#include "app/library/library_state.hpp"

namespace {

// The extensions of an entry are one string separated by spaces, so "abc xyz" gives two items and
// doubled spaces give no empty ones. An extension shared by two entries appears twice.
std::vector<std::string> catalogue_exts() {
    std::vector<std::string> exts;
    for (int i = 0; i < duzeza::daw_count(); ++i) {
        const QStringList parts = QString::fromUtf8(duzeza::daw_at(i).exts).split(' ', Qt::SkipEmptyParts);
        for (const QString& p : parts) exts.push_back(p.toStdString());
    }
    return exts;
}

// Turns hits into plain Qt values on the worker thread, so that the event-loop thread only has to
// store them. "what" is the readable summary, such as "3 Name, 1 Other", and "byDaw" holds the
// same counts under their ids.
QVariantList result_list(const std::vector<quorvel::FindHit>& hits) {
    QVariantList out;
    for (const quorvel::FindHit& h : hits) {
        QVariantMap m;
        m["path"] = QDir::toNativeSeparators(QString::fromStdString(h.folder));
        m["total"] = h.total;
        QStringList what;
        QVariantMap byDaw;
        for (const auto& [id, n] : h.by_daw) {
            // An id missing from the table is shown as the id itself, so its count is not lost
            // from the summary.
            const duzeza::Daw* d = duzeza::daw_by_id(id);
            what << QString::number(n) + " " + QString::fromUtf8(d ? d->name : id.c_str());
            byDaw[QString::fromStdString(id)] = n;
        }
        m["what"] = what.join(", ");
        m["byDaw"] = byDaw;
        out << m;
    }
    return out;
}

}  // namespace

bool LibraryController::finding() const { return lib().finding; }
bool LibraryController::findDone() const { return lib().findDone; }
QString LibraryController::findStatus() const { return lib().findStatus; }
int LibraryController::findFiles() const { return lib().findFiles; }
QVariantList LibraryController::findResults() const { return lib().findResults; }

// Resets the find state, then starts a worker that sends its reports back through queued calls;
// the state itself is changed on the event-loop thread. A second call is refused until the
// finished handler has cleared finding, which also holds after clearFind, because that leaves
// finding set.
void LibraryController::startFind() {
    duzeza::LibState& s = lib();
    if (s.finding) return;
    s.finding = true;
    s.findDone = false;
    s.findFiles = 0;
    s.findResults.clear();
    s.findStatus = QStringLiteral("Starting\u2026");
    emit findChanged();
    std::vector<std::string> roots;
    // The worker gets its own copy of the places with forward slashes, so later changes to
    // libraryPlaces_ do not reach a running find.
    for (const QString& p : libraryPlaces_) roots.push_back(QDir::fromNativeSeparators(p).toStdString());
    // The shared flag does two jobs: it tells the worker to stop, and its address identifies this
    // find. The worker's copy keeps it alive after clearFind has let go of it.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    s.findStop = stop;
    QPointer<LibraryController> self(this);
    QThread* thread = QThread::create([self, roots, stop] {
        const quorvel::FindCallback report = [self, stop](const quorvel::FindProgress& p,
                                                          const std::vector<quorvel::FindHit>& hits) {
            if (!self) return;
            const QVariantList list = result_list(hits);
            const QString folder = QString::fromStdString(p.folder);
            const bool done = p.done, stopped = p.stopped;
            const int found = static_cast<int>(p.found);
            // Queued to the application object, so the inner function runs on the thread that owns
            // the find state.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, stop, list, folder, done, stopped, found] {
                    // A report may arrive after the controller has gone or after clearFind dropped
                    // this find's flag. The comparison discards such a late report, which would
                    // otherwise refill cleared results.
                    if (!self || self->lib().findStop != stop) return;
                    duzeza::LibState& st = self->lib();
                    st.findResults = list;
                    st.findFiles = found;
                    st.findStatus = done ? (stopped ? QStringLiteral("Stopped") : QStringLiteral("Done"))
                                         : QStringLiteral("Looking in ") + folder;
                    emit self->findChanged();
                },
                Qt::QueuedConnection);
        };
        // The index is used only when it is running and ready and its listing succeeds; in the
        // other cases control falls through to the folder search below.
        const quorvel::FastState state = quorvel::fast_state();
        if (state.running && state.ready) {
            const quorvel::FastResult list = quorvel::fast_list(catalogue_exts());
            if (list.ok) {
                quorvel::find_with_index(list.paths, roots, false, *stop, report);
                return;
            }
        }
        quorvel::find_project_folders(roots, false, *stop, report);
    });
    // With the controller as context the handler runs on its thread and is dropped if the
    // controller is destroyed.
    connect(
        thread, &QThread::finished, this,
        [this, thread, stop] {
            duzeza::LibState& st = lib();
            st.finding = false;
            // finding is cleared for a dropped find too, but only the find still held in findStop
            // may be marked done.
            if (st.findStop == stop) {
                st.findDone = true;
                // Covers a worker that ended with a "Looking in" report as its last one; "Stopped"
                // is left as it is.
                if (st.findStatus.startsWith(QLatin1String("Looking"))) st.findStatus = QStringLiteral("Done");
            }
            emit findChanged();
            thread->deleteLater();
        },
        Qt::QueuedConnection);
    // At quit the worker is told to stop and waited for, so it does not run on while the
    // application is torn down. The thread object is the context, so the connection ends when it
    // is deleted.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, thread, [thread, stop] {
            stop->store(true);
            thread->wait();
        });
    s.findThread = thread;
    // Started after the connections are made, so even a find that ends at once is noticed.
    thread->start(QThread::InheritPriority);
}

// Only raises the flag. findStop stays in place, so reports still on their way, the closing one
// included, are accepted.
void LibraryController::stopFind() {
    if (lib().findStop) lib().findStop->exchange(true);
}

// Unlike stopFind this also lets go of the flag, so later reports no longer match and the finished
// handler does not set findDone.
void LibraryController::clearFind() {
    duzeza::LibState& s = lib();
    if (s.findStop) {
        s.findStop->store(true);
        s.findStop.reset();
    }
    s.findResults.clear();
    s.findDone = false;
    s.findFiles = 0;
    s.findStatus.clear();
    emit findChanged();
}

// --- Fast search -------------------------------------------------------------------------------

QString LibraryController::fastSearchNote() const { return lib().fastNote; }
int LibraryController::fastSearchCount() const { return lib().fastCount; }

// Asks for the state on a worker thread and publishes it as "off", "starting" or "on". Where the
// kind is 0 no worker is started, and the signal goes out only the first time.
void LibraryController::refreshFastSearch() {
    if (quorvel::fast_kind() == 0) {
        if (fastSearchState_ != QLatin1String("unsupported")) {
            fastSearchState_ = QStringLiteral("unsupported");
            emit fastSearchChanged();
        }
        return;
    }
    if (lib().fastBusy) return;
    QPointer<LibraryController> self(this);
    QThread* t = QThread::create([self] {
        const quorvel::FastState st = quorvel::fast_state();
        // "on" needs both running and ready; switched on with either missing reads as "starting".
        const QString text = !st.on ? QStringLiteral("off")
                             : st.running && st.ready ? QStringLiteral("on")
                                                      : QStringLiteral("starting");
        // The database counts no files itself: the project files are counted from its list.
        const int files = quorvel::fast_kind() == 1 && st.on && st.running && st.ready
                              ? static_cast<int>(quorvel::fast_list(quorvel::catalogue_exts()).paths.size())
                              : static_cast<int>(st.files);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, text, files] {
                // fastBusy is asked again here because a switch may have begun while the worker
                // was asking, and its "busy" must not be overwritten by an older answer.
                if (!self || self->lib().fastBusy) return;
                if (text == self->fastSearchState_ && files == self->lib().fastCount) return;
                self->fastSearchState_ = text;
                self->lib().fastCount = files;
                emit self->fastSearchChanged();
            },
            Qt::QueuedConnection);
    });
    connect(t, &QThread::finished, t, &QObject::deleteLater);
    t->start(QThread::InheritPriority);
}

// Switches the service on a worker thread; only kind 1 can be switched. fastBusy refuses a second
// switch and holds off refreshes until the answer is in.
void LibraryController::setFastSearch(bool on) {
    duzeza::LibState& s = lib();
    if (s.fastBusy || quorvel::fast_kind() != 1) return;
    s.fastBusy = true;
    fastSearchState_ = QStringLiteral("busy");
    s.fastNote.clear();
    emit fastSearchChanged();
    QPointer<LibraryController> self(this);
    const std::string folder = QCoreApplication::applicationDirPath().toStdString();
    QThread* t = QThread::create([self, on, folder] {
        std::string message;
        const bool ok = quorvel::fast_set_service(on, folder, message);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, ok, message] {
                if (!self) return;
                duzeza::LibState& st = self->lib();
                // Cleared before refreshFastSearch is called, which would otherwise return at its
                // own busy check.
                st.fastBusy = false;
                // A switch the user cancelled leaves no note; other failures show their message.
                st.fastNote = ok || message == "cancelled" ? QString() : QString::fromStdString(message);
                // "off" only replaces "busy" for the moment, even after switching on; the refresh
                // below brings the real state.
                self->fastSearchState_ = QStringLiteral("off");
                emit self->fastSearchChanged();
                self->refreshFastSearch();
            },
            Qt::QueuedConnection);
    });
    connect(t, &QThread::finished, t, &QObject::deleteLater);
    t->start(QThread::InheritPriority);
}
