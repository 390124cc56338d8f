import QtQuick
import QtQuick.Templates as T
import Harlune

// The application's scroll bar: a grey handle, shown whenever there is more than fits, and the
// plain pointer pinned while it is held.
T.ScrollBar {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding)
    padding: 2
    minimumSize: 0.06
    visible: policy !== T.ScrollBar.AlwaysOff

    contentItem: Rectangle {
        implicitWidth: 6
        implicitHeight: 6
        radius: 3
        color: Theme.dark ? (control.pressed ? "#9c9caa" : control.hovered ? "#7e7e8c" : "#5a5a62")
                          : (control.pressed || control.hovered ? "#c3c6cd" : "#cbced5")
        opacity: control.size < 1.0 ? 1 : 0
        Behavior on color { ColorAnimation { duration: 120 } }
        Behavior on opacity { NumberAnimation { duration: 160 } }
    }

    readonly property bool hasShell: typeof shell !== "undefined" && !!shell
    property bool pinned: false
    onPressedChanged: {
        pinned = pressed
        if (hasShell) shell.setScrollDragCursor(pressed)
    }
    Component.onDestruction: if (pinned && hasShell) shell.setScrollDragCursor(false)
}
