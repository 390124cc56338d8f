import QtQuick
import QtQuick.Controls

// App settings: its host window, its restart and the settings backup it asks the window for.
MiniDialog {
    id: dlg
    title: "App settings"
    property var host: null
    property bool applying: false
    signal restartRequested()
    signal checkForUpdatesRequested()
    signal usageSummaryRequested()
    signal backupDialogAsked(string kind)
    readonly property QtObject backupSection: QtObject {
        function finishExport(path) {}
        function startImport(path) {}
    }
    onAboutToShow: applying = false
    TextButton { label: "Close"; primary: true; onClicked: dlg.close() }
}
