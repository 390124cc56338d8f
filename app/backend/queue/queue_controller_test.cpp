// The queue controller on its own, with stand-ins for the rest of the application:
// which rows a marks change tells the views of, the view an undo step puts back, and the
// edits a run that holds the queue refuses.
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <set>

#include "app/backend/queue/queue_controller.hpp"
#include "app/testing/queue_fakes.hpp"
#include "app/testing/testing.hpp"

namespace {

constexpr int MARKED_ROLE = Qt::UserRole + 20;

// The controller with the three controllers it holds, which ask of it as they do in the
// application, and stand-ins for the rest.
struct Rig : peer_fakes::QueuePeers, SettingsRun {
    peer_fakes::SettingsPeers settingsPeers;
    peer_fakes::HistoryPeers historyPeers;
    std::unique_ptr<SettingsController> settings;
    std::unique_ptr<HistoryController> history;
    std::unique_ptr<LibraryController> library;
    std::unique_ptr<QueueController> queue;

    bool settingsLocked() const override { return locked; }

    explicit Rig(int rows) {
        settings = std::make_unique<SettingsController>();
        history = std::make_unique<HistoryController>();
        library = std::make_unique<LibraryController>();
        queue = std::make_unique<QueueController>(*settings, *history, *library);
        settings->setPeers(*queue, *this, settingsPeers);
        history->setPeers(*settings, historyPeers, historyPeers, historyPeers);
        queue->setPeers(*this, *this);
        for (int i = 0; i < rows; ++i) {
            duzeza::QueueRow r;
            r.path = "/s/Song " + std::to_string(i) + ".zud";
            r.name = "Song " + std::to_string(i);
            r.source = "protools";
            queue->queueForTest().rows.push_back(r);
        }
        queue->model().resetAll();
    }
};

// The rows of every dataChanged that carries the marked role (no roles: every role).
std::multiset<int> marked_rows(const QSignalSpy& spy) {
    std::multiset<int> rows;
    for (const QList<QVariant>& args : spy) {
        const QList<int> roles = args.at(2).value<QList<int>>();
        if (!roles.isEmpty() && !roles.contains(MARKED_ROLE)) continue;
        for (int r = args.at(0).toModelIndex().row(); r <= args.at(1).toModelIndex().row(); ++r) rows.insert(r);
    }
    return rows;
}

}  // namespace

class QueueControllerTest : public QObject {
    Q_OBJECT
private slots:
    // A marks change tells the rows whose mark changed, each once, and no other row.
    void aMarksChangeTellsOnlyTheRowsWhoseMarkChanged() {
        testing_support::TempHome home;
        Rig rig(6);
        QueueController& q = *rig.queue;
        QAbstractItemModel* model = qobject_cast<QAbstractItemModel*>(q.queueModel());
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);

        q.setQueueMarked(1, true);
        q.setQueueMarked(4, true);
        QCOMPARE(marked_rows(changed), (std::multiset<int>{1, 4}));
        QCOMPARE(model->data(model->index(4, 0), MARKED_ROLE).toBool(), true);
        QCOMPARE(model->data(model->index(3, 0), MARKED_ROLE).toBool(), false);

        changed.clear();
        q.markQueueRange(2, 4);
        QCOMPARE(marked_rows(changed), (std::multiset<int>{1, 2, 3}));

        changed.clear();
        q.markAllQueue();
        QCOMPARE(marked_rows(changed), (std::multiset<int>{0, 1, 5}));
        for (int r = 0; r < 6; ++r) QVERIFY(model->data(model->index(r, 0), MARKED_ROLE).toBool());

        // After a row leaves, the rows below it are told by their new places.
        q.clearQueueMarks();
        q.setQueueMarked(5, true);
        q.removeRow(0);
        changed.clear();
        q.clearQueueMarks();
        QCOMPARE(marked_rows(changed), (std::multiset<int>{4}));
        QCOMPARE(model->data(model->index(4, 0), MARKED_ROLE).toBool(), false);
    }

    // An undo step keeps the view and the drawer and puts them back through the Backend's part.
    void undoPutsTheViewBack() {
        testing_support::TempHome home;
        Rig rig(2);
        QueueController& q = *rig.queue;
        rig.view = 1;
        rig.drawer = true;
        q.setChecked(0, false);
        rig.view = 0;
        rig.drawer = false;
        q.undo();
        QCOMPARE(rig.view, 1);
        QCOMPARE(rig.drawer, true);
        QCOMPARE(rig.viewsRestored, 1);
        QVERIFY(q.queueData().rows[0].checked);
        QVERIFY(q.canRedo());
    }

    // While a run holds the queue a setting pin is refused, with no undo step and no change.
    void aLockedQueueRefusesSettingPins() {
        testing_support::TempHome home;
        Rig rig(2);
        QueueController& q = *rig.queue;
        rig.locked = true;
        QSignalSpy refused(&q, &QueueController::queueEditRefused);
        q.setRowOverride(0, "fx.bypassed", "1");
        QCOMPARE(refused.count(), 1);
        QVERIFY(q.queueData().rows[0].overrides.empty());
        QVERIFY(!q.canUndo());
        rig.locked = false;
        q.setRowOverride(0, "fx.bypassed", "1");
        QCOMPARE(q.queueData().rows[0].overrides.at("fx.bypassed"), std::string("1"));
        QVERIFY(q.canUndo());
    }
};

QUORVEL_TEST(QueueControllerTest);
#include "queue_controller_test.moc"
