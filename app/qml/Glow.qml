import QtQuick

// A soft halo around its control for hover: the control's own rounded shape blurred outward,
// brightest on the side of the pointer, fading in and out with `strength`.
Item {
    id: glow
    property color color: "#6db8a7"
    property real radius: 6
    property real strength: 0
    property int spread: 20
    property real cursorX: 0.5
    property real cursorY: 0.5
    property real evenness: 0.32
    readonly property real centerLift: {
        const dx = (cursorX - 0.5) * 2, dy = (cursorY - 0.5) * 2
        const d = Math.min(1, Math.sqrt(dx * dx + dy * dy))
        return Math.round((1 - d) * 6) / 6
    }
    // The gradient's stop alphas, t = 0, 0.1, ..., 1.
    function stopAlphas() {
        const out = []
        for (let i = 0; i <= 10; ++i) {
            const t = i / 10
            out.push(evenness + (1 - evenness) * Math.exp(-2.4 * t * t))
        }
        return out
    }

    anchors.fill: parent
    z: -1
    visible: strength > 0.01
    // Slower leaving than arriving, as light behaves.
    Behavior on strength {
        id: fade
        NumberAnimation {
            easing.type: Easing.OutCubic
            duration: fade.targetValue >= glow.strength ? 200 : 320
        }
    }

    Canvas {
        id: canvas
        anchors.centerIn: parent
        width: glow.width + 2 * glow.spread
        height: glow.height + 2 * glow.spread
        renderStrategy: Canvas.Threaded
        opacity: glow.strength * (0.86 + 0.14 * glow.centerLift)
        readonly property real cx: glow.spread + Math.round(glow.cursorX * 12) / 12 * glow.width
        readonly property real cy: glow.spread + Math.round(glow.cursorY * 12) / 12 * glow.height
        onCxChanged: requestPaint()
        onCyChanged: requestPaint()
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const x = glow.spread, y = glow.spread, w = glow.width, h = glow.height
            const c = glow.color
            ctx.globalCompositeOperation = "source-over"
            ctx.shadowColor = Qt.rgba(c.r, c.g, c.b, 0.95)
            ctx.shadowBlur = glow.spread * 0.9
            ctx.fillStyle = Qt.rgba(c.r, c.g, c.b, 0.9)
            ctx.beginPath()
            ctx.roundedRect(x, y, w, h, glow.radius, glow.radius)
            ctx.fill()
            ctx.shadowBlur = 0
            ctx.shadowColor = "transparent"
            ctx.globalCompositeOperation = "destination-out"
            ctx.fillStyle = "#000000"
            ctx.beginPath()
            ctx.roundedRect(x, y, w, h, glow.radius, glow.radius)
            ctx.fill()
            ctx.globalCompositeOperation = "destination-in"
            const r = 0.8 * Math.max(width, height)
            const g = ctx.createRadialGradient(cx, cy, 0, cx, cy, r)
            const alphas = glow.stopAlphas()
            for (let i = 0; i <= 10; ++i) g.addColorStop(i / 10, Qt.rgba(0, 0, 0, alphas[i]))
            ctx.fillStyle = g
            ctx.fillRect(0, 0, width, height)
        }
    }
    onColorChanged: canvas.requestPaint()
}
