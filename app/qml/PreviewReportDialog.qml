import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The report a conversion of one queued row would write, before anything is converted: its
// title and its text as plain, scrollable text.
MiniDialog {
    id: dlg
    objectName: "previewDlg"
    property string destination: ""
    property string text: ""
    width: Math.min(900, (parent ? parent.width : 900) - 80)
    function show(t, dest, body) {
        title = t
        destination = dest
        text = body
        open()
        view.contentY = 0
    }
    extra: Flickable {
        id: view
        Layout.fillWidth: true
        implicitHeight: Math.min(460, reportText.implicitHeight)
        contentWidth: reportText.implicitWidth
        contentHeight: reportText.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        ScrollBar.horizontal: ScrollBar {}
        TextEdit {
            id: reportText
            objectName: "previewText"
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            text: dlg.text
            color: Theme.reportInk
            font.family: Theme.monoFont
            font.pixelSize: Theme.fontSizeMono
        }
    }
    TextButton { label: "Close"; primary: true; onClicked: dlg.close() }
}
