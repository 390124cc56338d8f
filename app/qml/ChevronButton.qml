import QtQuick

// The fold button of a bucket's header: the turning chevron on a 24 x 24 button. It emits
// toggled() and never changes `open` itself.
FocusScope {
    id: button
    property bool open: false
    property color ink: Theme.textMuted
    property real reach: 2.6
    property string memory: ""
    property bool active: true
    property bool plain: false
    readonly property bool hot: area.containsMouse && active && !plain
    readonly property real rotationNow: arrow.turned
    property bool keyFocus: false
    signal toggled()

    width: 24
    height: 24
    activeFocusOnTab: active

    Rectangle {
        objectName: "lift"
        anchors.fill: parent
        radius: Theme.radiusSmall
        color: !button.active || button.plain ? Theme.lift(0)
             : area.pressed ? Theme.lift(0.16)
             : area.containsMouse ? Theme.lift(0.09)
             : Theme.lift(0)
        Behavior on color { ColorAnimation { duration: Theme.fast } }
    }
    TurnArrow {
        id: arrow
        anchors.centerIn: parent
        open: button.open
        ink: button.ink
        reach: button.reach
        memory: button.memory
    }
    Rectangle {
        objectName: "ring"
        anchors.fill: parent
        radius: Theme.radiusSmall
        color: "transparent"
        border.width: 1.5
        border.color: Theme.accent
        visible: button.activeFocus && button.keyFocus
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: !button.plain
        hoverEnabled: true
        cursorShape: button.active ? Qt.PointingHandCursor : Qt.ArrowCursor
        onPressed: {
            button.keyFocus = false
            button.forceActiveFocus(Qt.MouseFocusReason)
        }
        onClicked: if (button.active) button.toggled()
        onDoubleClicked: if (button.active) button.toggled()
    }

    // The ring is for focus the keyboard or the program brought; a window that becomes active
    // again brings back the active focus without a new focus, and no ring with it.
    property bool lostWithFocus: false
    onActiveFocusChanged: {
        if (!activeFocus) {
            keyFocus = false
            lostWithFocus = focus
        } else {
            if (!area.pressed && !lostWithFocus) keyFocus = true
            lostWithFocus = false
        }
    }
    onFocusChanged: if (!focus) lostWithFocus = false

    function isFoldKey(key) { return key === Qt.Key_Space || key === Qt.Key_Return || key === Qt.Key_Enter }
    // Space, Return and Enter belong to the focused button, ahead of the window's shortcuts
    // (Space is the window's pause elsewhere).
    Keys.onShortcutOverride: function (event) { if (isFoldKey(event.key)) event.accepted = true }
    Keys.onPressed: function (event) {
        if (!isFoldKey(event.key)) return
        event.accepted = true
        if (button.active) button.toggled()
    }
}
