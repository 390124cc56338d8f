#include "app/backend/picker_fit.hpp"

#include <QChildEvent>
#include <QColor>
#include <QCoreApplication>
#include <QEvent>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QQuickItem>
#include <QUrl>
#include <QVariant>
#include <algorithm>
#include <functional>

namespace quorvel {

namespace {

PickerFit* the_fit = nullptr;

// On a picker, and on its filter list, once fitted.
constexpr const char* kFitted = "zudPickerFitted";
// A folder picker's row was chosen by a press or a key since it last changed folder.
constexpr const char* kChosen = "zudRowChosen";
// On a picker: a press or key of the user's is being handled in it.
constexpr const char* kByHand = "zudByHand";
// On a picker's list: the picker it belongs to.
constexpr const char* kPickerOfList = "zudPicker";
// On a picker: the FolderDialog or FileDialog that asked for it.
constexpr const char* kAsker = "zudAsker";
// FileDialog.SaveFile, a FileDialog's `fileMode` for a file to be written.
constexpr int kSaveFile = 2;
// On a FolderDialog: the folder its picker starts at, each time it opens. Qt's own picker
// takes the dialog's currentFolder only when it is first made, and opens again where it was
// left.
constexpr const char* kStartFolder = "startFolder";

QQuickItem* list_of(const QObject* dialog) { return dialog->property("contentItem").value<QQuickItem*>(); }

QMetaMethod notify_of(const QObject* o, const char* property) {
    const QMetaObject* mo = o->metaObject();
    const int at = mo->indexOfProperty(property);
    return at < 0 ? QMetaMethod() : mo->property(at).notifySignal();
}

QMetaMethod own_slot(const QObject* o, const char* signature) {
    const QMetaObject* mo = o->metaObject();
    return mo->method(mo->indexOfSlot(signature));
}

// The folder picker whose list holds the item, or null.
QObject* folder_picker_holding(QObject* o) {
    for (auto* i = qobject_cast<QQuickItem*>(o); i; i = i->parentItem())
        if (QObject* d = i->property(kPickerOfList).value<QObject*>()) return is_quick_folder_picker(d) ? d : nullptr;
    return nullptr;
}

// The picker whose window content holds the item (not its filter list, a popup of its own), or null.
QObject* picker_holding(QObject* o) {
    for (auto* i = qobject_cast<QQuickItem*>(o); i; i = i->parentItem())
        if (is_quick_picker(i->parent())) return i->parent();
    return nullptr;
}

// The folder shown taken as the choice, with no row highlighted.
void take_folder_shown(QObject* dialog) {
    if (QQuickItem* list = list_of(dialog)) list->setProperty("currentIndex", -1);
    dialog->setProperty("selectedFolder", dialog->property("currentFolder"));
}

// A file picker that writes a file, whose proposed name is its choice.
bool saves(const QObject* dialog) {
    const QObject* asker = dialog->property(kAsker).value<QObject*>();
    return asker && asker->property("fileMode").toInt() == kSaveFile;
}

// No file chosen and no row highlighted.
void choose_no_file(QObject* dialog) {
    if (QQuickItem* list = list_of(dialog)) list->setProperty("currentIndex", -1);
    dialog->setProperty("selectedFile", QUrl());
}

void set_colour(QObject* group, const char* role, const QColor& c) {
    if (group && c.isValid()) group->setProperty(role, c);
}

}  // namespace

bool is_quick_picker(const QObject* o) {
    return o && (o->inherits("QQuickFileDialogImpl") || o->inherits("QQuickFolderDialogImpl"));
}

bool is_quick_folder_picker(const QObject* o) { return o && o->inherits("QQuickFolderDialogImpl"); }

PickerFit::PickerFit(QObject* parent) : QObject(parent) {
    if (!the_fit) the_fit = this;
}

PickerFit::~PickerFit() {
    if (the_fit == this) the_fit = nullptr;
}

PickerFit* PickerFit::instance() { return the_fit; }

void PickerFit::setTheme(QObject* theme) { theme_ = theme; }

bool PickerFit::eventFilter(QObject* o, QEvent* e) {
    switch (e->type()) {
    case QEvent::ChildAdded: {
        // Qt makes a picker whole, then hands it to its helper (a child of the dialog that asks
        // for it) and later to its window.
        QObject* child = static_cast<QChildEvent*>(e)->child();
        if (is_quick_picker(child) && !child->property(kFitted).toBool()) {
            for (QObject* up = o; up; up = up->parent())
                if (up->inherits("QQuickFolderDialog") || up->inherits("QQuickFileDialog")) {
                    child->setProperty(kAsker, QVariant::fromValue(up));
                    break;
                }
            fit(child);
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::KeyPress)
            if (QObject* d = folder_picker_holding(o)) d->setProperty(kChosen, true);
        // What a file picker selects while it handles the user's input is the user's choice.
        if (QObject* d = picker_holding(o); d && !is_quick_folder_picker(d) && !d->property(kByHand).toBool()) {
            d->setProperty(kByHand, true);
            QPointer<QObject> held(d);
            QMetaObject::invokeMethod(
                this, [held] { if (held) held->setProperty(kByHand, false); }, Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    return false;
}

bool PickerFit::pickerShown() const {
    return std::any_of(pickers_.begin(), pickers_.end(), [](const QPointer<QObject>& p) { return p && p->property("visible").toBool(); });
}

void PickerFit::fit(QObject* dialog) {
    dialog->setProperty(kFitted, true);
    pickers_.removeAll(nullptr);
    pickers_ << dialog;
    QQuickItem* list = list_of(dialog);
    if (list) list->setProperty(kPickerOfList, QVariant::fromValue<QObject*>(dialog));
    if (!is_quick_folder_picker(dialog)) {
        // The name filters stay as given; only their match ignores case, so "vst.RPP" shows
        // under "*.rpp".
        if (list)
            if (QObject* model = list->property("model").value<QObject*>()) model->setProperty("caseSensitive", false);
        // A picker that opens files takes only one the user chose; one that saves keeps the name
        // it proposes.
        if (!saves(dialog)) {
            connect(dialog, notify_of(dialog, "selectedFile"), this, own_slot(this, "filePicked()"));
            if (list) connect(list, notify_of(list, "currentIndex"), this, own_slot(this, "fileHighlighted()"));
            connect(dialog, notify_of(dialog, "currentFolder"), this, own_slot(this, "fileFolderShown()"));
        }
    } else {
        connect(dialog, notify_of(dialog, "currentFolder"), this, own_slot(this, "folderShown()"));
        connect(dialog, notify_of(dialog, "selectedFolder"), this, own_slot(this, "folderPicked()"));
        take_folder_shown(dialog);
    }
    connect(dialog, SIGNAL(aboutToShow()), this, SLOT(pickerShowing()));
    paint(dialog);
}

void PickerFit::pickerShowing() {
    QObject* d = sender();
    if (!d) return;
    paint(d);
    if (is_quick_folder_picker(d)) {
        if (QObject* asker = d->property(kAsker).value<QObject*>()) {
            const QUrl start = asker->property(kStartFolder).toUrl();
            if (start.isValid() && !start.isEmpty() && d->property("currentFolder").toUrl() != start)
                d->setProperty("currentFolder", start);
        }
        d->setProperty(kChosen, false);
        take_folder_shown(d);
    } else if (!saves(d)) {
        // Each opening starts with nothing chosen: neither the file the last one took nor a row
        // of the folder it was left in, which the list highlights again once it is shown.
        choose_no_file(d);
        QPointer<QObject> held(d);
        QMetaObject::invokeMethod(
            this, [held] { if (held) choose_no_file(held); }, Qt::QueuedConnection);
    }
}

// Entering a folder highlights its first subfolder; the folder entered is what Open takes.
void PickerFit::folderShown() {
    QObject* d = sender();
    if (!d) return;
    d->setProperty(kChosen, false);
    take_folder_shown(d);
}

// A row highlighted by hand is the choice; one the list highlighted by itself is not.
void PickerFit::folderPicked() {
    QObject* d = sender();
    if (!d || d->property(kChosen).toBool()) return;
    if (d->property("selectedFolder").toUrl() != d->property("currentFolder").toUrl()) take_folder_shown(d);
}

// A file the list highlights by itself, on opening, entering a folder or a new filter, is no
// choice: Open waits for one of the user's.
void PickerFit::filePicked() {
    QObject* d = sender();
    if (!d || d->property(kByHand).toBool() || d->property("selectedFile").toUrl().isEmpty()) return;
    choose_no_file(d);
}

// A folder entered, even by the user's double click, starts with no file chosen: the row
// clicked to enter it is not one of the new folder's.
void PickerFit::fileFolderShown() {
    QPointer<QObject> d(sender());
    QMetaObject::invokeMethod(
        this,
        [d] { if (d) choose_no_file(d); },
        Qt::QueuedConnection);
}

void PickerFit::fileHighlighted() {
    QObject* list = sender();
    QObject* d = list ? list->property(kPickerOfList).value<QObject*>() : nullptr;
    if (!d || d->property(kByHand).toBool() || list->property("currentIndex").toInt() < 0) return;
    list->setProperty("currentIndex", -1);
}

void PickerFit::paint(QObject* dialog) const {
    if (!theme_) return;
    auto colour = [this](const char* name) { return theme_->property(name).value<QColor>(); };
    paint_palette(dialog->property("palette").value<QObject*>());
    // The filter list is a popup of its own, made when first asked for, that takes no colours
    // from the picker: it is painted, with any rows it already holds, each time it opens.
    for (auto* combo : dialog->findChildren<QQuickItem*>()) {
        if (!combo->inherits("QQuickComboBox")) continue;
        auto* popup = combo->property("popup").value<QObject*>();
        if (!popup || popup->property(kFitted).toBool()) continue;
        popup->setProperty(kFitted, true);
        connect(popup, SIGNAL(aboutToShow()), this, SLOT(innerPopupShowing()));
    }
    // The path bar's ground is a plain rectangle, white unless told.
    for (auto* bar : dialog->findChildren<QQuickItem*>())
        if (bar->inherits("QQuickFolderBreadcrumbBar"))
            if (auto* ground = bar->property("background").value<QQuickItem*>())
                ground->setProperty("color", colour("surface"));
}

void PickerFit::innerPopupShowing() {
    QObject* popup = sender();
    if (!popup || !theme_) return;
    paint_palette(popup->property("palette").value<QObject*>());
    auto* content = popup->property("contentItem").value<QQuickItem*>();
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        for (QQuickItem* child : item->childItems()) {
            if (child->inherits("QQuickControl")) paint_palette(child->property("palette").value<QObject*>());
            walk(child);
        }
    };
    if (content) walk(content);
}

void PickerFit::paint_palette(QObject* palette) const {
    if (!palette) return;
    auto colour = [this](const char* name) { return theme_->property(name).value<QColor>(); };
    const QColor text = colour("text");
    // Rows, the header and the footer lie on `light`; a highlighted row blends in `highlight`
    // and writes in `highlightedText`, as does the current entry of the filter list.
    set_colour(palette, "window", colour("panel"));
    set_colour(palette, "windowText", text);
    set_colour(palette, "base", colour("surface"));
    set_colour(palette, "alternateBase", colour("raised"));
    set_colour(palette, "text", text);
    set_colour(palette, "button", colour("controlBorder"));
    set_colour(palette, "buttonText", text);
    set_colour(palette, "brightText", text);
    set_colour(palette, "light", colour("raised"));
    set_colour(palette, "midlight", colour("hover"));
    set_colour(palette, "mid", colour("borderStrong"));
    set_colour(palette, "dark", colour("borderStrong"));
    set_colour(palette, "shadow", QColor(0, 0, 0));
    set_colour(palette, "highlight", colour("accent"));
    set_colour(palette, "highlightedText", text);
    set_colour(palette, "placeholderText", colour("textFaint"));
    set_colour(palette, "link", colour("accent"));
    auto* disabled = palette->property("disabled").value<QObject*>();
    for (const char* role : {"text", "windowText", "buttonText"}) set_colour(disabled, role, colour("textFaint"));
}

}  // namespace quorvel
