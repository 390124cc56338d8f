import QtQuick
import QtQuick.Controls

// The update window: a check asked for opens it; a quiet check at start-up shows nothing
// unless a newer version is there.
MiniDialog {
    id: dlg
    title: "Updates"
    signal quitForUpdate()
    function check() {
        body = "Checking for updates\u2026"
        open()
    }
    function checkQuietly() {}
    TextButton { label: "Close"; primary: true; onClicked: dlg.close() }
}
