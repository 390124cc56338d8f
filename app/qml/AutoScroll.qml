import QtQuick
import QtQuick.Controls

// Middle-click autoscroll of a view: a middle press anchors it, the pointer's distance from the
// anchor (in screen pixels, read from the system every tick) sets the speed, and any click, a
// wheel turn or the window going inactive ends it. The backend's pan cursor shows the way.
Item {
    id: auto
    required property Flickable target
    property bool active: false
    property point anchorScreen: Qt.point(0, 0)
    property double startedAt: 0
    property int panDir: -1
    readonly property bool canX: target.contentWidth > target.width + 1
    readonly property bool canY: target.contentHeight > target.height + 1
    readonly property int axes: (canY || !canX ? 1 : 0) + (canX ? 2 : 0)
    readonly property int deadZone: 14
    readonly property real gain: 0.13
    readonly property int maxSpeed: 30
    readonly property bool hasShell: typeof shell !== "undefined" && !!shell

    anchors.fill: parent

    function showPan(d) {
        if (d === panDir) return
        panDir = d
        if (hasShell) shell.setPanCursor(d, axes)
    }
    function begin(mx, my) {
        if (!Window.window) return
        const was = Theme.autoScrollOwner
        if (was && was !== auto) was.stop()
        Theme.autoScrollOwner = auto
        anchorScreen = mapToGlobal(mx, my)
        startedAt = Date.now()
        active = true
        showPan(0)
    }
    function stop() {
        active = false
        if (Theme.autoScrollOwner === auto) Theme.autoScrollOwner = null
        if (panDir !== -1) {
            panDir = -1
            if (hasShell) shell.setPanCursor(-1, 0)
        }
    }
    // Movement of one tick on one axis for a distance d from the anchor.
    function speed(d) {
        if (Math.abs(d) < deadZone) return 0
        return Math.sign(d) * Math.min(maxSpeed, (Math.abs(d) - deadZone) * gain)
    }
    function tick() {
        const win = Window.window
        if (!win || !win.active || win.visibility === Window.Minimized || !hasShell) {
            stop()
            return
        }
        const p = shell.cursorPos()
        const dx = p.x - anchorScreen.x, dy = p.y - anchorScreen.y
        const pastX = (axes & 2) !== 0 && Math.abs(dx) >= deadZone
        const pastY = (axes & 1) !== 0 && Math.abs(dy) >= deadZone
        let code = 0
        if (axes === 1) code = pastY ? (dy > 0 ? 5 : 1) : 0
        else if (axes === 2) code = pastX ? (dx > 0 ? 3 : 7) : 0
        else if (pastX || pastY) {
            let oct = Math.round(Math.atan2(dy, dx) / (Math.PI / 4))
            if (oct < 0) oct += 8
            code = [3, 4, 5, 6, 7, 8, 1, 2][oct % 8]
        }
        showPan(code)
        const t = target
        if (Math.abs(dy) >= deadZone) {
            const top = t.originY, bottom = Math.max(top, top + t.contentHeight - t.height)
            const next = Math.max(top, Math.min(bottom, t.contentY + speed(dy)))
            if (next !== t.contentY) t.contentY = next
        }
        if (Math.abs(dx) >= deadZone) {
            const left = t.originX, right = Math.max(left, left + t.contentWidth - t.width)
            const next = Math.max(left, Math.min(right, t.contentX + speed(dx)))
            if (next !== t.contentX) t.contentX = next
        }
    }

    MouseArea {
        z: -1
        anchors.fill: parent
        acceptedButtons: Qt.MiddleButton
        onPressed: function (mouse) {
            mouse.accepted = true
            if (!auto.active) auto.begin(mouse.x, mouse.y)
        }
    }
    MouseArea {
        objectName: "autoScrollStop"
        parent: auto.Overlay.overlay ? auto.Overlay.overlay : (auto.Window.window ? auto.Window.window.contentItem : auto)
        anchors.fill: parent
        z: 899
        enabled: auto.active
        visible: auto.active
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        cursorShape: Qt.ArrowCursor
        onPressed: function (mouse) {
            mouse.accepted = true
            if (Date.now() - auto.startedAt > 250) auto.stop()
        }
    }
    WheelHandler {
        enabled: auto.active
        onWheel: function (event) {
            auto.stop()
            event.accepted = false
        }
    }
    Timer {
        interval: 16
        repeat: true
        running: auto.active
        onTriggered: auto.tick()
    }
    Component.onDestruction: {
        if (Theme.autoScrollOwner === auto) Theme.autoScrollOwner = null
        if (panDir !== -1 && hasShell) shell.setPanCursor(-1, 0)
    }
}
