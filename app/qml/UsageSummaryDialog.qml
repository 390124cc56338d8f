import QtQuick
import QtQuick.Controls

// The most recent usage summary sent, read from the backend at each opening.
MiniDialog {
    id: dlg
    title: "Usage summary"
    onAboutToShow: body = shell.lastUsageSummary()
    TextButton { label: "Close"; primary: true; onClicked: dlg.close() }
}
