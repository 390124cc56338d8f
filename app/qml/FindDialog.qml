import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// "Find on this computer": a walk of the library's places for folders that hold sessions, on
// the backend's worker; the folders it finds can be added to the library's places.
MiniDialog {
    id: dlg
    objectName: "findDialog"
    title: "Find on this computer"
    width: 520
    onAboutToShow: backend.library.clearFind()
    onClosed: backend.library.stopFind()
    body: backend.library.findStatus

    extra: ColumnLayout {
        Layout.fillWidth: true
        spacing: Theme.s1
        Repeater {
            model: backend.library.findResults
            delegate: RowLayout {
                required property var modelData
                objectName: "findHit"
                Layout.fillWidth: true
                spacing: Theme.s2
                Text {
                    Layout.fillWidth: true
                    text: modelData.path
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    color: Theme.text
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeSmall
                }
                Text {
                    text: modelData.what
                    textFormat: Text.PlainText
                    color: Theme.textFaint
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeSmall
                }
            }
        }
    }
    TextButton {
        objectName: "findStart"
        label: backend.library.finding ? "Stop" : "Find"
        onClicked: backend.library.finding ? backend.library.stopFind() : backend.library.startFind()
    }
    TextButton {
        objectName: "findAdd"
        label: "Add to library"
        primary: true
        enabled: !backend.library.finding && backend.library.findResults.length > 0
        onClicked: {
            backend.library.addPlaces(backend.library.findResults.map(function (r) { return r.path }))
            dlg.close()
        }
    }
    TextButton { label: "Close"; onClicked: dlg.close() }
}
