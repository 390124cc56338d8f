import QtQuick
import QtQuick.Controls

// The most recent usage summary sent.
MiniDialog {
    id: dlg
    title: "Usage summary"
    TextButton { label: "Close"; primary: true; onClicked: dlg.close() }
}
