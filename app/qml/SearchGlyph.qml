import QtQuick

// A small magnifying glass for the left end of a filter box: a ring and a round-ended handle.
Item {
    id: glass
    property color color: Theme.textFaint
    property real size: 12
    readonly property int lens: Math.round(size * 0.72)
    width: size
    height: size

    Rectangle {
        objectName: "lens"
        width: glass.lens
        height: glass.lens
        radius: glass.lens / 2
        color: "transparent"
        border.width: 1.4
        border.color: glass.color
    }
    Rectangle {
        objectName: "handle"
        x: 0.854 * glass.lens
        y: 0.854 * glass.lens - 0.75
        width: glass.size * 0.46
        height: 1.5
        radius: 0.75
        color: glass.color
        transformOrigin: Item.Left
        rotation: 45
    }
}
