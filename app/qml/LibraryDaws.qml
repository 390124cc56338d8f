import QtQuick
import QtQuick.Controls

// Which DAWs the library lists: one row per DAW the app reads, with its check box, its colour,
// its name and the files the last scan found. A click shows or hides that DAW's files; the
// backend keeps the choice and the popup only re-reads the list.
Popup {
    id: pop
    objectName: "libraryDaws"
    parent: Overlay.overlay
    modal: false
    focus: true
    padding: Theme.s3
    width: 260
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle { color: Theme.raised; border.color: Theme.miniEdge; radius: Theme.radius }
    readonly property PopupCount counter: PopupCount { popup: pop }

    property int rev: 0
    readonly property var daws: backend.library.libraryDawList(rev)
    Connections {
        target: backend.library
        function onLibraryChanged() { pop.rev += 1 }
    }

    // Under the item, right edges aligned, kept 8 px inside the window at both sides.
    function openUnder(item) {
        const o = Overlay.overlay
        const p = item.mapToItem(o, item.width, item.height + 4)
        x = Math.max(8, Math.min(p.x - width, o.width - width - 8))
        y = p.y
        open()
    }

    contentItem: Column {
        spacing: Theme.s2
        Text {
            text: "Display in the library"
            color: Theme.text
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSize
            font.weight: Font.DemiBold
        }
        Rectangle { width: parent.width; height: 1; color: Theme.rule }
        Repeater {
            model: pop.daws
            delegate: Item {
                id: dawRow
                objectName: "dawRow_" + modelData.id
                width: parent.width
                height: 26
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: -2
                    radius: Theme.radiusSmall
                    color: rowArea.containsMouse ? Theme.hover : "transparent"
                }
                Row {
                    anchors.fill: parent
                    spacing: Theme.s2
                    Checkbox {
                        size: 16
                        checked: modelData.shown
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    DawSwatch { daw: modelData.id; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        objectName: "dawName"
                        width: parent.width - 16 - 9 - countText.width - 3 * Theme.s2
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: modelData.shown ? Theme.text : Theme.textMuted
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSizeSmall
                    }
                    Text {
                        id: countText
                        objectName: "dawCount"
                        anchors.verticalCenter: parent.verticalCenter
                        text: Theme.num(modelData.count)
                        textFormat: Text.PlainText
                        color: Theme.textFaint
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSizeSmall
                    }
                }
                MouseArea {
                    id: rowArea
                    anchors.fill: parent
                    anchors.margins: -2
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: backend.library.setDawShown(modelData.id, !modelData.shown)
                }
            }
        }
    }
}
