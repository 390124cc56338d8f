import QtQuick
import QtQuick.Controls

// The duplicate window of one queued session.
MiniDialog {
    id: dlg
    title: "Duplicate " + dlg.name
    property int row: -1
    property string name: ""
    signal editSettings(int row, string name)
    function openFor(i, n) {
        row = i
        name = n
        open()
    }
    TextButton { label: "Cancel"; onClicked: dlg.close() }
}
