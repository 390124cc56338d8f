import QtQuick

// One destination of a conversion: a square-cornered label with the DAW's colour as a bar at
// its left end, and how that destination came out as a dot outside it, to its right.
Item {
    id: label
    property string daw: ""
    property string status: ""
    property bool dim: false
    property bool showExt: false
    property bool onDark: false
    property bool selected: false

    readonly property string dawText: backend.dawName(daw)
    readonly property string extText: {
        const all = String(backend.dawExts(daw))
        return all === "" ? "" : all.split(" ")[0]
    }
    readonly property color dawInk: { backend.dawRev; return backend.dawColor(daw) }
    readonly property real boxWidth: Math.ceil(nameText.implicitWidth)
                                     + (showExt && extText !== "" ? 4 + Math.ceil(extLabel.implicitWidth) : 0) + 22

    implicitHeight: 22
    implicitWidth: boxWidth + (status !== "" ? 13 : 0)
    opacity: dim ? 0.55 : 1

    Rectangle {
        id: box
        objectName: "destBox"
        width: label.boxWidth
        height: 22
        radius: Theme.radiusSmall
        border.width: 1
        border.color: label.selected ? Theme.accent : (label.onDark ? Theme.darkBorderStrong : Theme.borderStrong)
        color: label.selected ? Qt.rgba(Theme.colorOf(Theme.accent).r, Theme.colorOf(Theme.accent).g,
                                        Theme.colorOf(Theme.accent).b, 0.16) : "transparent"

        Rectangle {
            objectName: "dawBar"
            x: 1
            y: 1
            width: 5
            height: box.height - 2
            radius: Theme.radiusSmall - 1
            color: label.dawInk
            Rectangle {
                anchors.right: parent.right
                width: 2
                height: parent.height
                color: label.dawInk
            }
        }
        Text {
            id: nameText
            x: 13
            anchors.verticalCenter: parent.verticalCenter
            text: label.dawText
            textFormat: Text.PlainText
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSizeSmall
            color: label.onDark ? Theme.darkText : Theme.text
        }
        Text {
            id: extLabel
            visible: label.showExt && label.extText !== ""
            x: 13 + Math.ceil(nameText.implicitWidth) + 4
            anchors.verticalCenter: parent.verticalCenter
            text: label.extText
            textFormat: Text.PlainText
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSizeSmall
            color: label.onDark ? Theme.darkFaint : Theme.textFaint
        }
    }
    Dot {
        objectName: "destDot"
        visible: label.status !== ""
        size: 7
        x: box.width + 6
        anchors.verticalCenter: parent.verticalCenter
        tone: label.status === "failed" ? Theme.danger : (label.status === "look" ? Theme.attention : Theme.ok)
        pulsing: label.status === "checking"
    }
}
