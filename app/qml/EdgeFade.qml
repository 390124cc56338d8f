import QtQuick

// Soft ramps in the ground colour at the edges of a scrolling view behind which more content
// lies. Declared inside the view; it pins itself to the view, above the content, and takes no
// input.
Item {
    id: fade
    property Flickable view: null
    property color base: "#19191b"
    property int size: 18
    property bool horizontal: false
    property int barInset: 0

    readonly property bool room: !!view && (horizontal ? view.contentWidth > view.width + 1
                                                      : view.contentHeight > view.height + 1)
    readonly property bool back: room && (horizontal ? view.contentX > view.originX + 1
                                                     : view.contentY > view.originY + 1)
    readonly property bool more: room && (horizontal ? view.contentX + view.width < view.originX + view.contentWidth - 1
                                                     : view.contentY + view.height < view.originY + view.contentHeight - 1)

    parent: view
    anchors.fill: parent
    z: 5
    visible: !!view
    enabled: false

    component Ramp: Rectangle {
        property bool towards: false
        property bool shown: false
        opacity: shown ? 1 : 0
        function tone(a) { return Qt.rgba(fade.base.r, fade.base.g, fade.base.b, a) }
        gradient: Gradient {
            orientation: fade.horizontal ? Gradient.Horizontal : Gradient.Vertical
            GradientStop { position: 0.00; color: tone(towards ? 0.00 : 1.00) }
            GradientStop { position: 0.20; color: tone(towards ? 0.05 : 1.00) }
            GradientStop { position: 0.35; color: tone(towards ? 0.12 : 0.72) }
            GradientStop { position: 0.65; color: tone(towards ? 0.72 : 0.12) }
            GradientStop { position: 0.80; color: tone(towards ? 1.00 : 0.05) }
            GradientStop { position: 1.00; color: tone(towards ? 1.00 : 0.00) }
        }
    }

    // Each ramp runs 2 px past its edge; the view's clip cuts the rest, so the two end on the
    // same device pixel at any scale.
    Ramp {
        objectName: "fadeNear"
        towards: false
        shown: fade.back
        x: fade.horizontal ? -2 : 0
        y: fade.horizontal ? 0 : -2
        width: fade.horizontal ? fade.size + 2 : fade.width - fade.barInset
        height: fade.horizontal ? fade.height - fade.barInset : fade.size + 2
    }
    Ramp {
        objectName: "fadeFar"
        towards: true
        shown: fade.more
        x: fade.horizontal ? fade.width - fade.size : 0
        y: fade.horizontal ? 0 : fade.height - fade.size
        width: fade.horizontal ? fade.size + 2 : fade.width - fade.barInset
        height: fade.horizontal ? fade.height - fade.barInset : fade.size + 2
    }
}
