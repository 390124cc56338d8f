import QtQuick

// The two fades over a scrolling area's top and bottom edges, shown while there is more
// content above or below; they stop 12 px short of the right edge, clear of the scroll bar.
Item {
    id: fades
    required property Flickable view
    property bool scrolls: view.contentHeight > view.height + 1
    anchors.fill: parent
    z: 2
    Rectangle {
        width: parent.width - 12
        height: 26
        opacity: fades.view.contentY > 1 ? 1 : 0
        visible: opacity > 0.01
        Behavior on opacity { NumberAnimation { duration: Theme.fast } }
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.raised }
            GradientStop { position: 1; color: Theme.clear(Theme.raised) }
        }
    }
    Rectangle {
        y: parent.height - height
        width: parent.width - 12
        height: 26
        opacity: fades.scrolls && fades.view.contentY < fades.view.contentHeight - fades.view.height - 1 ? 1 : 0
        visible: opacity > 0.01
        Behavior on opacity { NumberAnimation { duration: Theme.fast } }
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.clear(Theme.raised) }
            GradientStop { position: 1; color: Theme.raised }
        }
    }
}
