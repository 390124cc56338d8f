import QtQuick

// The app's check box. It never changes `checked` itself: a click asks with toggled(on) and the
// owner sets `checked`.
Rectangle {
    id: box
    property bool checked: false
    property real size: 18
    property bool animated: true
    property bool onDark: false
    readonly property bool hovered: area.containsMouse
    signal toggled(bool on)

    readonly property color accentInk: onDark ? Theme.darkAccent : Theme.accent
    readonly property real tickSide: 0.62 * size
    readonly property real tickStroke: Math.max(2, 0.13 * size)
    readonly property real tickLift: Math.max(1, Math.round(0.06 * size))

    width: size
    height: size
    radius: 4
    border.width: 1.5
    color: checked ? accentInk : Theme.clear(accentInk)
    border.color: checked ? accentInk : (onDark ? Theme.darkBorderStrong : Theme.borderStrong)
    Behavior on color { enabled: box.animated; ColorAnimation { duration: Theme.fast } }
    Behavior on border.color { enabled: box.animated; ColorAnimation { duration: Theme.fast } }

    Item {
        id: tick
        objectName: "tick"
        width: box.tickSide
        height: box.tickSide
        x: (box.size - width) / 2
        y: (box.size - height) / 2 - box.tickLift
        rotation: -45
        opacity: box.checked ? 1 : 0
        scale: box.checked ? 1 : 0.6
        Behavior on opacity { enabled: box.animated; NumberAnimation { duration: Theme.fast; easing.type: Easing.Linear } }
        Behavior on scale { enabled: box.animated; NumberAnimation { duration: Theme.fast; easing.type: Easing.OutCubic } }

        Rectangle {
            objectName: "longLeg"
            x: 0
            y: 0.62 * tick.width
            width: tick.width
            height: box.tickStroke
            radius: 1
            color: box.onDark ? "#131316" : Theme.bg
        }
        Rectangle {
            objectName: "shortLeg"
            x: 0
            y: 0.3 * tick.width
            width: box.tickStroke
            height: 0.32 * tick.width + box.tickStroke
            radius: 1
            color: box.onDark ? "#131316" : Theme.bg
        }
    }

    MouseArea {
        id: area
        objectName: "checkboxArea"
        anchors.fill: parent
        anchors.margins: -6
        enabled: box.enabled
        hoverEnabled: true
        cursorShape: Qt.ArrowCursor
        onClicked: box.toggled(!box.checked)
        onDoubleClicked: function (mouse) {
            mouse.accepted = true
            box.toggled(!box.checked)
        }
    }
}
