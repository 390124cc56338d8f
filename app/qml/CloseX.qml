import QtQuick
import QtQuick.Controls

// The way out of a dialog: an X of two strokes at its top right.
Rectangle {
    id: closeX
    property string tip: ""
    signal clicked()

    implicitWidth: 26
    implicitHeight: 26
    radius: Theme.radiusSmall
    border.width: 0
    color: area.containsMouse ? Theme.hover : Theme.clear(Theme.hover)
    Behavior on color { ColorAnimation { duration: Theme.fast } }

    Item {
        anchors.centerIn: parent
        width: 11
        height: 11
        Repeater {
            model: [45, -45]
            Rectangle {
                required property var modelData
                anchors.centerIn: parent
                width: 11
                height: 1.4
                radius: 0.7
                rotation: modelData
                color: area.containsMouse ? Theme.text : Theme.textMuted
                Behavior on color { ColorAnimation { duration: Theme.fast } }
            }
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: closeX.clicked()
        ToolTip.visible: containsMouse && closeX.tip !== ""
        ToolTip.delay: 1100
        ToolTip.text: closeX.tip
    }
}
