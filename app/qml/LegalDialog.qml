import QtQuick
import QtQuick.Controls

// The legal notices.
MiniDialog {
    id: dlg
    title: "Legal notices"
    body: "quorvel " + backend.appVersion
    TextButton { label: "Close"; primary: true; onClicked: dlg.close() }
}
