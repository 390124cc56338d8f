import QtQuick
import QtQuick.Controls

// The About window.
MiniDialog {
    id: dlg
    title: "About quorvel"
    body: "quorvel " + backend.appVersion + " (build " + backend.appBuildNumber + ")"
    TextButton { label: "Close"; primary: true; onClicked: dlg.close() }
}
