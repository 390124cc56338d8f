import QtQuick
import QtQuick.Controls

// The settings of one queued session; the whole window is one edit of the row.
MiniDialog {
    id: dlg
    objectName: "rowSettingsDlg"
    title: "Settings for " + dlg.name
    property int row: -1
    property string name: ""
    property bool kept: false
    readonly property string rowName: name
    signal chooseFolder(int row)
    signal chooseReportFolder(int row)
    function openFor(i, n) {
        row = i
        name = n
        kept = false
        backend.beginRowEdit()
        open()
    }
    onClosed: if (!kept) backend.cancelRowEdit()
    TextButton { label: "Done"; primary: true; onClicked: { dlg.kept = true; backend.endRowEdit(); dlg.close() } }
}
