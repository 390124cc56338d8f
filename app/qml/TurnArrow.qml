import QtQuick

// The small drawn chevron beside something that folds: right when folded, down when open,
// turning about the centre of its box. A named chevron starts where the last one of its name
// stood (Theme.chevMemory) and turns from there.
Item {
    id: chevron
    property bool open: false
    property color ink: Theme.textFaint
    property real reach: 2.3
    property real stroke: 1.5
    property string memory: ""
    property bool ready: memory === ""
    readonly property real goal: open ? 90 : 0
    property real turned: goal

    width: 14
    height: 14
    rotation: turned
    transformOrigin: Item.Center

    // The chevron's corner points in the box, for the face and its checks.
    function points() {
        const b = reach * 1.6, cx = width / 2, cy = height / 2
        return [Qt.point(cx - b / 2, cy - b), Qt.point(cx + b / 2, cy), Qt.point(cx - b / 2, cy + b)]
    }

    NumberAnimation {
        id: turn
        target: chevron
        property: "turned"
        duration: Theme.fast
        easing.type: Easing.OutCubic
    }
    function turnTo(a) {
        turn.stop()
        if (Theme.fast > 0) {
            turn.from = turned
            turn.to = a
            turn.duration = Theme.fast
            turn.start()
        } else {
            turned = a
        }
    }
    onGoalChanged: if (ready) turnTo(goal)
    onTurnedChanged: if (ready && memory !== "") Theme.chevMemory[memory] = turned

    function settle() {
        ready = true
        if (turned !== goal) turnTo(goal)
        Theme.chevMemory[memory] = turned
    }
    Component.onCompleted: {
        if (memory === "") return
        const was = Theme.chevMemory[memory]
        if (typeof was === "number") turned = was
        Qt.callLater(chevron.settle)
    }

    Canvas {
        id: face
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const p = chevron.points()
            ctx.beginPath()
            ctx.moveTo(p[0].x, p[0].y)
            ctx.lineTo(p[1].x, p[1].y)
            ctx.lineTo(p[2].x, p[2].y)
            ctx.lineWidth = chevron.stroke
            ctx.lineCap = "round"
            ctx.lineJoin = "miter"
            ctx.strokeStyle = chevron.ink
            ctx.stroke()
        }
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
    }
    onInkChanged: face.requestPaint()
}
