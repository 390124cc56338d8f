import QtQuick
import QtQuick.Controls

// The details of one queued session.
MiniDialog {
    id: dlg
    title: "Details"
    property int row: -1
    function openFor(i) {
        row = i
        const d = backend.rowDetails(i)
        body = d ? [d.file, d.folder, d.size, d.destination].filter(function (t) { return !!t }).join("\n") : ""
        open()
    }
    TextButton { label: "Close"; primary: true; onClicked: dlg.close() }
}
