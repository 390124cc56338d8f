import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The About window, with the settings folder link.
MiniDialog {
    id: dlg
    objectName: "aboutDialog"
    title: "About quorvel"
    body: "quorvel " + backend.appVersion + " (build " + backend.appBuildNumber + ")"
    extra: SettingsFolderLink {
        Layout.fillWidth: true
        Layout.rightMargin: Theme.s4
        host: dlg
    }
    TextButton { label: "Close"; primary: true; onClicked: dlg.close() }
}
