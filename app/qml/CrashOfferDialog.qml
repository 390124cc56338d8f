import QtQuick
import QtQuick.Controls

// The offer after an unexpected end.
MiniDialog {
    id: dlg
    title: "quorvel closed unexpectedly"
    body: dlg.details
    property string details: ""
    signal writeReport(string details)
    TextButton { label: "Not now"; onClicked: dlg.close() }
    TextButton { label: "Send crash report\u2026"; primary: true; onClicked: { dlg.close(); dlg.writeReport(dlg.details) } }
}
