import QtQuick
import QtQuick.Shapes

// The painted check mark, a Shape so that its first visible frame already holds it. Qt 6.4 has
// no curve renderer: the default one draws into a multisampled layer.
Shape {
    id: tick
    property color color: Theme.text
    property real stroke: Math.max(1.6, width * 0.16)
    implicitWidth: 12
    implicitHeight: 12
    layer.enabled: true
    layer.samples: 4
    layer.smooth: true

    ShapePath {
        objectName: "tickPath"
        strokeColor: tick.color
        strokeWidth: tick.stroke
        fillColor: "transparent"
        capStyle: ShapePath.RoundCap
        joinStyle: ShapePath.RoundJoin
        startX: 0.14 * tick.width
        startY: 0.48 * tick.height
        PathLine { x: 0.40 * tick.width; y: 0.72 * tick.height }
        PathLine { x: 0.86 * tick.width; y: 0.22 * tick.height }
    }
}
