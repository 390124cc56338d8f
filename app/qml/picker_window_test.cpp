// Window tests of the file and folder pickers in the main window, on a virtual X server of their
// own (no platform dialog there, so Qt Quick's own pickers): what a file picker's filters list,
// the colours of its highlighted row and of the current filter's entry, and the folder a folder
// picker's Open takes. The pointer and keys are the real ones, moved by xdotool; every step is
// saved as a PNG under the build's screens/.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/backend/backend.hpp"
#include "app/backend/picker_fit.hpp"
#include "app/qml/window_testing.hpp"
#include "app/shell/image_providers.hpp"
#include "app/state/duzeza_daws.hpp"

namespace {

using namespace window_testing;

double luminance(const QColor& c) {
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}
// The contrast ratio of two colours, 1 (none) to 21 (black on white).
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}


// The text item under `in` that shows `text`, or null.
QQuickItem* text_showing(QQuickItem* in, const QString& text) {
    const auto found = items_under(in, [&](QQuickItem* i) {
        return i->inherits("QQuickText") && i->isVisible() && i->property("text").toString() == text;
    });
    return found.isEmpty() ? nullptr : found.first();
}

// How a row's words stand out from what is drawn under them: its background when shown, else
// `ground`.
double row_contrast(QQuickItem* row, const QString& words, const QColor& ground) {
    QQuickItem* label = text_showing(row, words);
    if (!label) return 0;
    auto* back = row->property("background").value<QQuickItem*>();
    const QColor under = back && back->isVisible() ? back->property("color").value<QColor>() : ground;
    return contrast(label->property("color").value<QColor>(), under);
}

class PickerWindow : public MainWindowTest {
protected:
    void open_window() {
        backend = std::make_unique<Backend>();
        shell = std::make_unique<Shell>(*backend);
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImageProvider("lockup", new quorvel::LockupImageProvider(false));
        engine->addImageProvider("lockuptag", new quorvel::LockupImageProvider(true));
        engine->addImageProvider("appicon", new quorvel::AppIconProvider);
        backend->setUsageShare(false);  // no consent question over the pickers
        window = load_main(*engine, backend.get(), shell.get());
        ASSERT_NE(window, nullptr);
        backend->settings()->setProperty("tourSeen", true);
        window->requestActivate();
        ASSERT_TRUE(wait_for([&] { return window->isExposed() && window->isActive(); }, 10000));
    }
    // Waits until the item has held its place on the screen for a while, as the rail does once
    // its lockup and folder line have been laid out.
    static bool held_still(QQuickItem* item) {
        QPointF was = centre_of(item);
        int still = 0;
        return wait_for([&] {
            const QPointF now = centre_of(item);
            still = now == was ? still + 1 : 0;
            was = now;
            return still >= 25;
        }, 15000);
    }
    void shot(const QString& step) {
        QDir().mkpath(QUORVEL_SCREENS);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        window->grabWindow().save(QStringLiteral(QUORVEL_SCREENS "/PickerWindow-%1-%2.png").arg(info->name(), step));
    }
    void put(const QString& path, const QByteArray& bytes = "x") {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(bytes);
    }
    // The window open on a home in `own` whose library holds two bands and another folder; the
    // library's folder.
    QString open_on_bands(QTemporaryDir& own) {
        use_home(own);
        const QString start = own.path() + "/Music";
        put(start + "/lib/BandA/Song.rpp");
        put(start + "/lib/BandB/Demo.rpp");
        put(start + "/Other/Take.rpp");
        open_window();
        backend->library()->setLibraryRoot(start);
        return start;
    }
    // The picker on screen, once it is open and done opening.
    QObject* open_picker() {
        QObject* found = nullptr;
        wait_for([&] {
            for (QObject* o : window->findChildren<QObject*>())
                if (quorvel::is_quick_picker(o) && o->property("opened").toBool()) found = o;
            return found != nullptr;
        }, 10000);

        return found;
    }
    // The add-files picker, asked for by its key over the queue.
    QObject* open_add_files() {
        move_to(centre_of(window->findChild<QQuickItem*>("queuePane")));
        xdotool({"key", "ctrl+i"});
        return open_picker();
    }
    // The picker's one filter box, or null.
    static QQuickItem* filter_box(QObject* picker) {
        const auto combos = items_under(picker->property("footer").value<QQuickItem*>(),
                                        [](QQuickItem* i) { return i->inherits("QQuickComboBox"); });
        return combos.size() == 1 ? combos.first() : nullptr;
    }
    static QQuickItem* list_of(QObject* picker) { return picker->property("contentItem").value<QQuickItem*>(); }
    // The rows the picker's list shows now, by name.
    static QMap<QString, QQuickItem*> rows(QObject* picker) {
        QMap<QString, QQuickItem*> out;
        QQuickItem* list = list_of(picker);
        if (!list) return out;
        for (QQuickItem* r : list->property("contentItem").value<QQuickItem*>()->childItems())
            if (r->isVisible() && r->property("fileName").isValid()) out.insert(r->property("fileName").toString(), r);
        return out;
    }
    static QString folder_of(QObject* picker) { return picker->property("currentFolder").toUrl().toLocalFile(); }
    // The picker's button that reads `text`.
    static QQuickItem* button(QObject* picker, const QString& text) {
        auto* footer = picker->property("footer").value<QQuickItem*>();
        const auto found = items_under(footer, [&](QQuickItem* i) {
            return i->inherits("QQuickAbstractButton") && i->property("text").toString() == text;
        });
        return found.isEmpty() ? nullptr : found.first();
    }
    void click_on(QQuickItem* at, int clicks = 1) {
        ASSERT_NE(at, nullptr);
        ASSERT_TRUE(held_still(at));
        move_to(centre_of(at));
        xdotool({"click", "--repeat", QString::number(clicks), "--delay", "90", "1"});
    }
};

// The bundled "vst.RPP" among projects of both cases and files of other kinds: the REAPER
// filter, named as the backend names it, lists both projects and nothing else; the current
// filter's entry in the open filter list and the highlighted row read clearly in the dark and
// the light look; the row chosen is what Open adds. Each look in a window of its own.
TEST_F(PickerWindow, FilePickerListsEveryCaseReadably) {
    for (const char* look : {"dark", "light"}) {
        SCOPED_TRACE(look);
        QTemporaryDir own;
        use_home(own);
        const QString folder = own.path() + "/Projects";
        QDir().mkpath(folder);
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_TESTDATA "/reaper/vst.RPP"), folder + "/vst.RPP"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_TESTDATA "/reaper/empty.RPP"), folder + "/Mix.rpp"));
        put(folder + "/notes.txt");
        put(folder + "/Song.wav");
        open_window();
        backend->settings()->setProperty("themeMode", QString(look));
        backend->library()->setLibraryRoot(folder);
        QObject* picker = open_add_files();
        ASSERT_NE(picker, nullptr);

        // The filters as the backend gives them, unchanged.
        QQuickItem* combo = filter_box(picker);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->property("model").toStringList(), backend->sourceNameFilters());
        const QString reaper = backend->fileFilterFor("reaper");
        ASSERT_TRUE(backend->sourceNameFilters().contains(reaper));

        click_on(combo);
        auto* popup = combo->property("popup").value<QObject*>();
        ASSERT_NE(popup, nullptr);
        ASSERT_TRUE(wait_for([&] { return popup->property("opened").toBool(); }, 5000));
        auto* entries = popup->property("contentItem").value<QQuickItem*>();
        auto* ground = popup->property("background").value<QQuickItem*>();
        ASSERT_NE(ground, nullptr);
        const QString current = combo->property("currentText").toString();
        QQuickItem* entry = text_showing(entries, current);
        while (entry && !entry->inherits("QQuickAbstractButton")) entry = entry->parentItem();
        ASSERT_NE(entry, nullptr) << current.toStdString();
        shot(QString(look) + "-filters");
        EXPECT_GE(row_contrast(entry, current, ground->property("color").value<QColor>()), 4.5) << current.toStdString();

        click_on(text_showing(entries, reaper));
        ASSERT_TRUE(wait_for([&] { return combo->property("currentText").toString() == reaper; }, 5000));
        const QStringList projects{"Mix.rpp", "vst.RPP"};
        ASSERT_TRUE(wait_for([&] { return rows(picker).keys() == projects; }, 10000))
            << QStringList(rows(picker).keys()).join(", ").toStdString();

        QQuickItem* vst = rows(picker).value("vst.RPP");
        click_on(vst);
        QQuickItem* list = list_of(picker);
        ASSERT_TRUE(wait_for([&] { return list->property("currentItem").value<QQuickItem*>() == vst; }, 5000));
        shot(QString(look) + "-highlighted");
        auto* back = picker->property("background").value<QQuickItem*>();
        ASSERT_NE(back, nullptr);
        EXPECT_GE(row_contrast(vst, "vst.RPP", back->property("color").value<QColor>()), 4.5);

        click_on(button(picker, "Open"));
        ASSERT_TRUE(wait_for([&] { return backend->queue()->queueCount() == 1; }, 10000)) << backend->queue()->queueCount();
        EXPECT_EQ(backend->queue()->rowPathAt(0), folder + "/vst.RPP");
        shot(QString(look) + "-added");
        engine.reset();
        shell.reset();
        backend.reset();
    }
}

// Open in a folder picker takes the folder the picker shows, not the subfolder it highlights
// by itself on entering it; a row chosen by hand is taken; a folder with no subfolder can be
// taken too. Each case browses for the library's folder from the same folder, in a window of
// its own.
TEST_F(PickerWindow, FolderPickerTakesTheFolderOpened) {
    struct Case {
        const char* name;
        QStringList enter;   // the folders opened by double clicks, in turn
        const char* chosen;  // a row then clicked once, or null
        const char* root;    // what the library's folder becomes, under the start
    };
    const Case cases[] = {
        {"the folder opened", {"lib"}, nullptr, "/lib"},
        {"a row chosen by hand", {"lib"}, "BandB", "/lib/BandB"},
        {"a folder without subfolders", {"lib", "BandA"}, nullptr, "/lib/BandA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir own;
        const QString start = open_on_bands(own);
        ASSERT_EQ(backend->library()->libraryRoot(), start);
        click_on(window->findChild<QQuickItem*>("browseBtn"));
        QObject* picker = open_picker();
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(wait_for([&] { return folder_of(picker) == start; }, 5000)) << folder_of(picker).toStdString();
        QString at = start;
        for (const QString& name : c.enter) {
            ASSERT_TRUE(wait_for([&] { return rows(picker).contains(name); }, 10000))
                << name.toStdString() << " in " << QStringList(rows(picker).keys()).join(", ").toStdString();
            click_on(rows(picker).value(name), 2);
            at += "/" + name;
            ASSERT_TRUE(wait_for([&] { return folder_of(picker) == at; }, 5000)) << folder_of(picker).toStdString();
        }
        // The entered folder's rows, and what the list highlights by itself, come after it is
        // entered: that highlight is no choice.
        if (c.enter.size() == 1) ASSERT_TRUE(wait_for([&] { return rows(picker).size() == 2; }, 10000));
        if (c.chosen) click_on(rows(picker).value(c.chosen));
        shot(QString(c.name).replace(' ', '-'));
        QQuickItem* open = button(picker, "Open");
        ASSERT_NE(open, nullptr);
        ASSERT_TRUE(wait_for([&] { return open->isEnabled(); }, 5000));
        click_on(open);
        ASSERT_TRUE(wait_for([&] { return !picker->property("visible").toBool(); }, 5000));
        EXPECT_TRUE(wait_for([&] { return backend->library()->libraryRoot() == start + c.root; }, 5000))
            << backend->library()->libraryRoot().toStdString();
        engine.reset();
        shell.reset();
        backend.reset();
    }
}

// A folder picker opened again starts at the library's folder, wherever the last one was left:
// browsed away from and then cancelled, or left while the library's folder was changed from
// elsewhere.
TEST_F(PickerWindow, FolderPickerReopensAtTheLibraryFolder) {
    struct Case {
        const char* name;
        const char* close;  // the key or button that closes the first picker
        const char* moved;  // the library's folder set while the picker is closed, or null
    };
    const Case cases[] = {
        {"cancelled", "Cancel", nullptr},
        {"escaped", "Escape", nullptr},
        {"the library moved", "Cancel", "/Other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir own;
        const QString start = open_on_bands(own);
        QQuickItem* browse = window->findChild<QQuickItem*>("browseBtn");
        click_on(browse);
        QObject* picker = open_picker();
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(wait_for([&] { return folder_of(picker) == start; }, 5000)) << folder_of(picker).toStdString();
        ASSERT_TRUE(wait_for([&] { return rows(picker).contains("lib"); }, 10000));
        click_on(rows(picker).value("lib"), 2);
        ASSERT_TRUE(wait_for([&] { return folder_of(picker) == start + "/lib"; }, 5000)) << folder_of(picker).toStdString();
        ASSERT_TRUE(wait_for([&] { return rows(picker).contains("BandA"); }, 10000));
        if (QString(c.close) == "Escape") {
            xdotool({"key", "Escape"});
        } else {
            QQuickItem* cancel = button(picker, c.close);
            ASSERT_NE(cancel, nullptr);
            click_on(cancel);
        }
        ASSERT_TRUE(wait_for([&] { return !picker->property("visible").toBool(); }, 5000));
        EXPECT_EQ(backend->library()->libraryRoot(), start);
        const QString root = c.moved ? start + c.moved : start;
        if (c.moved) backend->library()->setLibraryRoot(root);

        click_on(browse);
        QObject* again = open_picker();
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(wait_for([&] { return folder_of(again) == root; }, 5000)) << folder_of(again).toStdString();
        shot(QString(c.name).replace(' ', '-'));
        engine.reset();
        shell.reset();
        backend.reset();
    }
}

// A picker that saves keeps the file name it proposes, Export settings' own, once its folder
// is listed: only a picker that opens files waits for the user's choice.
TEST_F(PickerWindow, SavePickerKeepsItsProposedName) {
    QTemporaryDir own;
    use_home(own);
    put(own.path() + "/Documents/older-settings.json", "{}");
    open_window();
    QObject* prefs = window->findChild<QObject*>("appSettings");
    ASSERT_NE(prefs, nullptr);
    move_to(centre_of(window->findChild<QQuickItem*>("queuePane")));
    xdotool({"key", "ctrl+comma"});
    ASSERT_TRUE(wait_for([&] { return is_open(prefs); }, 5000));
    auto* body = prefs->property("contentItem").value<QQuickItem*>();
    const auto found = items_under(body, [](QQuickItem* i) {
        return i->property("label").toString() == QString::fromUtf8("Export settings\u2026");
    });
    ASSERT_EQ(found.size(), 1);
    QQuickItem* exporter = found.first();
    QQuickItem* view = named_under(body, "bodyView");
    ASSERT_NE(view, nullptr);
    auto* content = view->property("contentItem").value<QQuickItem*>();
    view->setProperty("contentY", std::max(0.0, std::min(exporter->mapToItem(content, QPointF(0, 0)).y() - 40,
                                                         view->property("contentHeight").toReal() - view->height())));
    click_on(exporter);
    QObject* picker = open_picker();
    ASSERT_NE(picker, nullptr);
    const QUrl proposed = backend->settings()->settingsBackupDefault();
    QObject* model = list_of(picker)->property("model").value<QObject*>();
    ASSERT_NE(model, nullptr);
    // FolderListModel.Ready, the folder's files listed
    ASSERT_TRUE(wait_for([&] { return model->property("status").toInt() == 1 && rows(picker).contains("older-settings.json"); }, 10000)) << model->metaObject()->className() << " " << model->property("status").toInt();
    ASSERT_TRUE(wait_for([&] { return folder_of(picker) == QFileInfo(proposed.toLocalFile()).path(); }, 5000))
        << folder_of(picker).toStdString();
    EXPECT_EQ(picker->property("selectedFile").toUrl(), proposed) << picker->property("selectedFile").toUrl().toString().toStdString();
    shot("export");
    xdotool({"key", "Escape"});
    ASSERT_TRUE(wait_for([&] { return !picker->property("visible").toBool(); }, 5000));
}

// The queue full of rows lying under the file picker: the picker's filter switched back to the
// first by the pointer keeps the picker open over the sessions; a click on a file, a double
// click on a folder and the Open button, each over a queue row, act only in the picker: no row
// becomes current or marked, and no row's settings open.
TEST_F(PickerWindow, PickerOverQueueRowsLeavesTheQueueAlone) {
    QTemporaryDir own;
    use_home(own);
    const QString folder = own.path() + "/Sessions";
    ASSERT_TRUE(QDir().mkpath(folder + "/Older"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_TESTDATA "/protools/RegionTest.zud"), folder + "/Take.zud"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_TESTDATA "/protools/RegionTest.zud"), folder + "/Older/Old.zud"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_TESTDATA "/reaper/empty.RPP"), folder + "/Mix.rpp"));
    QStringList queued;
    QDir().mkpath(own.path() + "/Mixes");
    for (int i = 1; i <= 24; ++i) {
        queued << own.path() + QString("/Mixes/Mix %1.rpp").arg(i, 2, 10, QChar('0'));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_TESTDATA "/reaper/empty.RPP"), queued.last()));
    }
    open_window();
    duzeza::set_pair_available("reaper", "protools", true);
    duzeza::set_pair_available("protools", "reaper", true);
    backend->library()->setLibraryRoot(folder);
    backend->queue()->addPaths(queued);
    ASSERT_TRUE(wait_for([&] { return backend->queue()->queueCount() == queued.size(); }, 10000)) << backend->queue()->queueCount();
    backend->queue()->setAllBucketsFolded(false);
    auto* queue = window->findChild<QQuickItem*>("queueList");
    ASSERT_NE(queue, nullptr);
    // The queue row drawn under a point of the screen, or -1.
    auto row_under = [&](const QPointF& global) {
        for (QQuickItem* r : queue->property("contentItem").value<QQuickItem*>()->childItems()) {
            if (!r->isVisible() || !r->property("keepDaw").isValid() || r->property("isLine").toBool()) continue;
            const QPointF p = r->mapFromGlobal(global);
            if (queue->contains(queue->mapFromGlobal(global)) && r->contains(p)) return r->property("rowIndex").toInt();
        }
        return -1;
    };
    // The current row, the number marked and the rows in order.
    auto queue_now = [&] {
        std::string out = "current " + std::to_string(backend->queue()->queueCurrent()) + ", marked " +
                          std::to_string(backend->queue()->queueMarkedCount());
        for (int i = 0; i < backend->queue()->queueCount(); ++i) out += "\n" + backend->queue()->rowPathAt(i).toStdString();
        return out;
    };
    QObject* settings = window->findChild<QObject*>("rowSettingsDlg");
    ASSERT_NE(settings, nullptr);
    backend->queue()->setProperty("queueCurrent", -1);
    const std::string before = queue_now();

    QObject* picker = open_add_files();
    ASSERT_NE(picker, nullptr);
    QQuickItem* combo = filter_box(picker);
    ASSERT_NE(combo, nullptr);
    const QString first = combo->property("model").toStringList().value(0);
    ASSERT_EQ(first, backend->fileFilterFor("protools"));
    ASSERT_TRUE(wait_for([&] { return rows(picker).contains("Take.zud"); }, 10000));
    // Nothing is chosen until the user chooses: Open waits.
    QQuickItem* open = button(picker, "Open");
    ASSERT_NE(open, nullptr);
    auto nothing_chosen = [&] {
        EXPECT_EQ(list_of(picker)->property("currentIndex").toInt(), -1);
        EXPECT_TRUE(picker->property("selectedFile").toUrl().isEmpty())
            << picker->property("selectedFile").toUrl().toString().toStdString();
        EXPECT_FALSE(open->isEnabled());
    };
    shot("opened");
    nothing_chosen();
    auto popup = combo->property("popup").value<QObject*>();
    ASSERT_NE(popup, nullptr);
    const QString every = combo->property("model").toStringList().last();
    ASSERT_NE(every, first);
    for (const QString& filter : {every, first}) {
        SCOPED_TRACE(filter.toStdString());
        click_on(combo);
        ASSERT_TRUE(wait_for([&] { return popup->property("opened").toBool(); }, 5000));
        click_on(text_showing(popup->property("contentItem").value<QQuickItem*>(), filter));
        ASSERT_TRUE(wait_for([&] { return combo->property("currentText").toString() == filter; }, 5000));
        const QString shown = filter == first ? "Take.zud" : "Mix.rpp";
        EXPECT_TRUE(wait_for([&] { return is_open(picker) && rows(picker).contains(shown); }, 10000))
            << "open " << is_open(picker) << ": " << QStringList(rows(picker).keys()).join(", ").toStdString();
        ASSERT_TRUE(is_open(picker));
    }
    shot("first-filter-again");
    EXPECT_EQ(queue_now(), before);
    nothing_chosen();

    // Each gesture lands on the picker where a queue row lies beneath.
    QQuickItem* list = list_of(picker);
    QQuickItem* take = rows(picker).value("Take.zud");
    ASSERT_GE(row_under(centre_of(take)), 0);
    click_on(take);
    ASSERT_TRUE(wait_for([&] { return list->property("currentItem").value<QQuickItem*>() == take; }, 5000));
    EXPECT_EQ(queue_now(), before);

    QQuickItem* older = rows(picker).value("Older");
    ASSERT_NE(older, nullptr);
    ASSERT_GE(row_under(centre_of(older)), 0);
    click_on(older, 2);
    EXPECT_TRUE(wait_for([&] { return folder_of(picker) == folder + "/Older"; }, 5000)) << folder_of(picker).toStdString();
    ASSERT_TRUE(wait_for([&] { return rows(picker).contains("Old.zud"); }, 10000));
    shot("folder-entered");
    EXPECT_FALSE(is_open(settings));
    EXPECT_EQ(queue_now(), before);
    nothing_chosen();

    click_on(rows(picker).value("Old.zud"));
    ASSERT_TRUE(wait_for([&] { return open->isEnabled(); }, 5000));
    ASSERT_GE(row_under(centre_of(open)), 0);
    click_on(open);
    ASSERT_TRUE(wait_for([&] { return !picker->property("visible").toBool(); }, 5000));
    ASSERT_TRUE(wait_for([&] { return backend->queue()->queueCount() == queued.size() + 1; }, 10000));
    EXPECT_EQ(backend->queue()->rowPathAt(backend->queue()->queueCount() - 1), folder + "/Older/Old.zud");
    EXPECT_EQ(queue_now(), before + "\n" + (folder + "/Older/Old.zud").toStdString());
    shot("added");
    duzeza::set_pair_available("reaper", "protools", false);
    duzeza::set_pair_available("protools", "reaper", false);
}

// The file picker opened again chooses nothing by itself, every time: not the file the last
// opening's Open took, scrolled out of view among many, nor a row of the folder the last one
// was left in when it was cancelled.
TEST_F(PickerWindow, FilePickerReopensChoosingNothing) {
    QTemporaryDir own;
    use_home(own);
    const QString folder = own.path() + "/Sessions";
    ASSERT_TRUE(QDir().mkpath(folder + "/Older"));
    for (int i = 1; i <= 40; ++i)
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_TESTDATA "/protools/RegionTest.zud"),
                                folder + QString("/Take %1.zud").arg(i, 2, 10, QChar('0'))));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_TESTDATA "/protools/RegionTest.zud"), folder + "/Older/Old.zud"));
    open_window();
    backend->library()->setLibraryRoot(folder);
    auto nothing_chosen = [&](QObject* picker, const char* when) {
        SCOPED_TRACE(when);
        QQuickItem* open = button(picker, "Open");
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(list_of(picker)->property("currentIndex").toInt(), -1);
        EXPECT_TRUE(picker->property("selectedFile").toUrl().isEmpty())
            << picker->property("selectedFile").toUrl().toString().toStdString();
        EXPECT_FALSE(open->isEnabled());
    };
    // Opened, its folder listed (holding `shows`, when named).
    auto opened = [&](const QString& shows) {
        QObject* picker = open_add_files();
        EXPECT_NE(picker, nullptr);
        if (!picker) return picker;
        QObject* model = list_of(picker)->property("model").value<QObject*>();
        EXPECT_TRUE(wait_for([&] {
            return model && model->property("status").toInt() == 1 && !rows(picker).isEmpty() &&
                   (shows.isEmpty() || rows(picker).contains(shows));
        }, 10000)) << QStringList(rows(picker).keys()).join(", ").toStdString();
        return picker;
    };

    QObject* picker = opened("Take 01.zud");
    ASSERT_NE(picker, nullptr);
    nothing_chosen(picker, "first opening");
    // A file chosen at the list's foot, then Open.
    QQuickItem* list = list_of(picker);
    list->setProperty("contentY", std::max(0.0, list->property("contentHeight").toReal() - list->height()));
    ASSERT_TRUE(wait_for([&] { return rows(picker).contains("Take 40.zud"); }, 5000));
    click_on(rows(picker).value("Take 40.zud"));
    QQuickItem* open = button(picker, "Open");
    ASSERT_TRUE(wait_for([&] { return open->isEnabled(); }, 5000));
    click_on(open);
    ASSERT_TRUE(wait_for([&] { return backend->queue()->queueCount() == 1; }, 10000));
    EXPECT_EQ(backend->queue()->rowPathAt(0), folder + "/Take 40.zud");

    picker = opened(QString());
    ASSERT_NE(picker, nullptr);
    shot("after-open");
    nothing_chosen(picker, "after Open");
    // Into a folder by a double click, then Cancel.
    list = list_of(picker);
    list->setProperty("contentY", list->property("originY").toReal());
    ASSERT_TRUE(wait_for([&] { return rows(picker).contains("Older"); }, 5000));
    click_on(rows(picker).value("Older"), 2);
    ASSERT_TRUE(wait_for([&] { return folder_of(picker) == folder + "/Older" && rows(picker).contains("Old.zud"); }, 10000));
    click_on(button(picker, "Cancel"));
    ASSERT_TRUE(wait_for([&] { return !picker->property("visible").toBool(); }, 5000));

    picker = opened(QString());
    ASSERT_NE(picker, nullptr);
    shot("after-cancel");
    nothing_chosen(picker, "after Cancel");
    xdotool({"key", "Escape"});
    ASSERT_TRUE(wait_for([&] { return !picker->property("visible").toBool(); }, 5000));
    EXPECT_EQ(backend->queue()->queueCount(), 1);
}

}  // namespace

int main(int argc, char** argv) {
    return window_testing::run_on_own_display(argc, argv, "1920x1200x24", true);
}
