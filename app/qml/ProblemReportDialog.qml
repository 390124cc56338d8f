import QtQuick
import QtQuick.Controls

// The report of the problems a run had.
MiniDialog {
    id: dlg
    title: "Report the problems of this run"
    property var ids: []
    function openFor(list) {
        if (!list || list.length === 0) return
        ids = list
        open()
    }
    TextButton { label: "Close"; primary: true; onClicked: dlg.close() }
}
