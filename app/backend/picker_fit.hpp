#pragma once
// Qt Quick's own file and folder pickers, which stand in where the platform has no dialog of
// its own, fitted to the application: a file picker's filters match extensions in any case and
// its Open takes only a file chosen by hand, a folder picker's Open takes the folder it shows
// unless a row was chosen by hand, a folder picker opens each time at its dialog's
// `startFolder` where the dialog names one, and both take the colours of the interface's theme.
#include <QList>
#include <QObject>
#include <QPointer>

namespace quorvel {

// Sees every event of the application and fits each picker once, as Qt makes it.
class PickerFit : public QObject {
    Q_OBJECT
public:
    explicit PickerFit(QObject* parent = nullptr);
    ~PickerFit() override;
    // The object whose colours (panel, raised, text, accent, ...) the pickers are drawn in.
    void setTheme(QObject* theme);
    bool eventFilter(QObject* o, QEvent* e) override;
    // The one fitter of the process, or null.
    static PickerFit* instance();
    // A picker it fitted is on screen: the pointer's presses are the picker's, as over a
    // platform dialog's own window.
    bool pickerShown() const;

private slots:
    void pickerShowing();
    void folderShown();
    void folderPicked();
    void filePicked();
    void fileHighlighted();
    void fileFolderShown();
    void innerPopupShowing();

private:
    void fit(QObject* dialog);
    void paint(QObject* dialog) const;
    void paint_palette(QObject* palette) const;
    QPointer<QObject> theme_;
    QList<QPointer<QObject>> pickers_;
};

// A Qt Quick file or folder picker itself (not the FileDialog or FolderDialog that asks for it).
bool is_quick_picker(const QObject* o);
bool is_quick_folder_picker(const QObject* o);

}  // namespace quorvel
