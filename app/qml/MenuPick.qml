import QtQuick
import QtQuick.Controls

// One choice out of a list too long for pills: a box showing the chosen entry that opens the
// application's menu of every entry. It shows `current` and reports `picked(index)`; the owner
// stores the pick and hands the index back.
Rectangle {
    id: box
    property var names: []
    property int current: -1
    property string blank: ""
    property string title: ""
    property bool on: false
    property color base: Theme.surface
    readonly property bool menuOpen: menu.visible
    readonly property string shown: current >= 0 && current < names.length ? String(names[current]) : blank
    signal picked(int index)

    function devOpen() { menu.popupFrom(box, 0, box.height + 4) }

    height: 24
    width: row.implicitWidth + 2 * Theme.s3
    implicitWidth: width
    implicitHeight: height
    color: on ? Theme.accentDim : (ma.containsMouse || menu.visible ? Theme.hover : base)
    Behavior on color { ColorAnimation { duration: Theme.fast } }
    border.color: on ? Theme.accent : Theme.controlBorder
    activeFocusOnTab: Theme.kbNav

    Keys.onPressed: function (event) {
        if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter) return
        event.accepted = true
        menu.popupFrom(box, 0, box.height + 4)
    }

    Row {
        id: row
        x: Theme.s3
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Text {
            objectName: "menuPickLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: box.shown
            textFormat: Text.PlainText
            color: box.on ? Theme.text : Theme.textMuted
            font.family: Theme.uiFont
            font.pixelSize: 11
        }
        TurnArrow {
            anchors.verticalCenter: parent.verticalCenter
            open: true
            reach: 2.0
            ink: box.on ? Theme.text : Theme.textMuted
        }
    }
    MouseArea {
        id: ma
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        cursorShape: Qt.PointingHandCursor
        onPressed: menu.menuPressed()
        onClicked: menu.popupFrom(box, 0, box.height + 4)
    }
    FocusRing { on: box.activeFocus && Theme.kbNav }

    DarkMenu {
        id: menu
        objectName: "menuPickMenu"
        title: box.title
        minWidth: Math.max(160, box.width)
        Instantiator {
            model: box.names
            delegate: Action {
                required property var modelData
                required property int index
                text: (box.on && index === box.current ? "\u2713" : "") + String(modelData)
                onTriggered: box.picked(index)
            }
            onObjectAdded: function (index, object) { menu.insertAction(index, object) }
            onObjectRemoved: function (index, object) { menu.removeAction(object) }
        }
    }
}
