import QtQuick
import QtQuick.Shapes

// A plain arrow pointing right: a shaft and a solid head, painted as geometry.
Shape {
    id: arrow
    property color color: Theme.textFaint
    property real stroke: 2
    readonly property real mid: height / 2
    readonly property real head: Math.min(height * 0.8, width * 0.45)
    implicitWidth: 30
    implicitHeight: 14
    // Drawn with the rest of the scene, never through a layer of its own: a layer's texture is
    // empty in the first frame that shows it.

    ShapePath {
        objectName: "shaft"
        strokeWidth: -1
        fillColor: arrow.color
        startX: 0
        startY: arrow.mid - arrow.stroke / 2
        PathLine { x: arrow.width - arrow.head + 1; y: arrow.mid - arrow.stroke / 2 }
        PathLine { x: arrow.width - arrow.head + 1; y: arrow.mid + arrow.stroke / 2 }
        PathLine { x: 0; y: arrow.mid + arrow.stroke / 2 }
        PathLine { x: 0; y: arrow.mid - arrow.stroke / 2 }
    }
    ShapePath {
        objectName: "head"
        strokeWidth: -1
        fillColor: arrow.color
        startX: arrow.width
        startY: arrow.mid
        PathLine { x: arrow.width - arrow.head; y: 0.5 }
        PathLine { x: arrow.width - arrow.head; y: arrow.height - 0.5 }
        PathLine { x: arrow.width; y: arrow.mid }
    }
}
