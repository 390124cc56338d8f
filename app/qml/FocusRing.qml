import QtQuick

// Where the keyboard is: a box just outside its control, fading in and out.
Rectangle {
    property bool on: false
    property color tone: Theme.accent
    property real inset: -3
    anchors.fill: parent
    anchors.margins: inset
    radius: ((parent && parent.radius !== undefined) ? parent.radius : 4) - inset
    color: "transparent"
    border.color: tone
    border.width: 1.5
    opacity: on && Theme.kbNav ? 1 : 0
    visible: opacity > 0
    z: 60
    Behavior on opacity { NumberAnimation { duration: Theme.fast } }
}
