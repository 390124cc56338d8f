import QtQuick
import QtQuick.Controls

// The settings of one bucket for this run.
MiniDialog {
    id: dlg
    objectName: "bucketSettingsDlg"
    property string daw: ""
    signal chooseFolder(string daw)
    signal chooseReportFolder(string daw)
    title: "Settings for these " + backend.dawNoun(daw, 2)
    function openFor(d) {
        daw = d
        open()
    }
    TextButton { label: "Done"; primary: true; onClicked: dlg.close() }
}
