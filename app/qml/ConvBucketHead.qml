import QtQuick

// The 30 px head of one DAW's bucket of conversions, 6 px below the one before it: the DAW's
// colour, its name and count; a click folds or opens it at once.
Item {
    id: head
    property var info: ({ daw: "", count: 0, noun: "", folded: false, canFold: false, leads: false })
    signal toggled()
    height: 30 + (info.leads ? 0 : 6)
    Rectangle {
        y: head.info.leads ? 0 : 6
        width: parent.width
        height: 30
        radius: Theme.radiusSmall
        color: Theme.surface
        Rectangle {
            x: Theme.s2
            anchors.verticalCenter: parent.verticalCenter
            width: 10; height: 10; radius: 2
            color: { backend.dawRev; return backend.dawColor(head.info.daw) }
        }
        Text {
            objectName: "convBucketTitle"
            x: Theme.s2 + 10 + Theme.s2
            anchors.verticalCenter: parent.verticalCenter
            text: backend.dawName(head.info.daw) + "  " + Theme.num(head.info.count) + " " + head.info.noun
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSizeSmall
            font.weight: Font.Medium
        }
        Text {
            anchors.right: parent.right
            anchors.rightMargin: Theme.s2
            anchors.verticalCenter: parent.verticalCenter
            visible: head.info.canFold
            text: head.info.folded ? "\u25b8" : "\u25be"
            color: Theme.textFaint
            font.pixelSize: Theme.fontSizeSmall
        }
        MouseArea {
            anchors.fill: parent
            enabled: head.info.canFold
            cursorShape: Qt.PointingHandCursor
            onClicked: head.toggled()
        }
    }
}
