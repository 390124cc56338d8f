import QtQuick
import QtQuick.Controls

// What every mini window carries in its background: the top bar that moves it, its centred
// place again on reopening, its edge, a backstop for blank parts, the veil that holds it back
// until it has drawn, checks that it really shows (with repairs), and closing on a press
// outside where Qt's own test misses one. Qt 6.4 has no popup windows (Popup.Window, 6.8):
// there every mini window stays drawn in the main window's overlay, as with `detach: false`.
MouseArea {
    id: grip
    property var popup: null
    property real barHeight: 34
    property bool movable: true
    property bool detach: true
    property bool blankClickEndsTyping: false

    // Internal state.
    property var home: null
    property point pressAt: Qt.point(0, 0)
    property point pressCursor: Qt.point(0, 0)
    property real startX: 0
    property real startY: 0
    property var moveWindow: null
    property real winStartX: 0
    property real winStartY: 0
    property var pwin: null
    property int frames: 0
    property int repairs: 0
    // True from a repair's close to the reopening: owners' close handlers can tell that close
    // from a user's.
    property bool reopening: false
    property bool veiled: false
    property bool unveiling: false
    property int unveilFrames: 0
    property bool edgeWaiting: false
    property int edgeFrame: 0
    property real logT0: 0
    property var samples: []
    property string lastSig: ""

    readonly property bool hasBackend: typeof backend !== "undefined" && !!backend
    readonly property bool hasShell: typeof shell !== "undefined" && !!shell
    readonly property string devStart: hasBackend ? String(backend.devStartOpen) : ""
    // Presented as a window of its own: asked for, and possible in this Qt.
    readonly property bool detached: detach && !!popup && popup.popupType !== undefined
                                     && devStart.indexOf("minilab:attached:") !== 0

    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: popup ? popup.topPadding + barHeight : 0
    enabled: movable
    acceptedButtons: Qt.LeftButton
    cursorShape: pressed ? Qt.ClosedHandCursor : Qt.ArrowCursor

    // Escape closes the window also once its keyboard focus has gone elsewhere (a button that
    // held it switched off, a press outside a text box): the window's own Escape needs the focus.
    Shortcut {
        sequence: "Escape"
        enabled: !!grip.popup && grip.popup.opened && !grip.popup.activeFocus && Theme.menusOpen === 0
                 && (grip.popup.closePolicy & Popup.CloseOnEscape) !== 0
        autoRepeat: false
        onActivated: grip.popup.close()
    }

    // The main window: the grip's own window, or the one a window of its own stands over.
    function appWindow() {
        const w = grip.Window.window
        return w && w.transientParent ? w.transientParent : w
    }
    function appMinimized() { const w = appWindow(); return !!w && w.visibility === Window.Minimized }
    function ownWindow() {
        const w = grip.Window.window
        return w && w !== appWindow() ? w : null
    }
    function windowName() {
        if (!popup) return ""
        if (popup.objectName !== "") return popup.objectName
        const s = String(popup)
        const cut = s.search(/_QML|\(/)
        return cut > 0 ? s.substring(0, cut) : s
    }
    function note(text) { if (hasBackend) backend.windowNote(text) }
    function closesOnPressOutside() { return !!popup && (popup.closePolicy & Popup.CloseOnPressOutside) !== 0 }

    // --- The edge and the backstop ------------------------------------------------------------

    property Component edgeMaker: Rectangle {
        anchors.fill: parent
        z: 1000
        color: "transparent"
        border.width: 1
        border.color: Theme.miniEdge
        radius: parent && parent.radius !== undefined ? parent.radius : Theme.radius
    }
    property Component backstopMaker: MouseArea {
        anchors.fill: parent
        z: -1
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onPressed: function (mouse) {
            mouse.accepted = true
            if (grip.blankClickEndsTyping && grip.popup && grip.popup.contentItem) grip.popup.contentItem.forceActiveFocus()
        }
        onWheel: function (wheel) { wheel.accepted = true }
    }
    property var edge: null
    property var backstop: null

    Component.onCompleted: {
        if (detached) popup.popupType = Popup.Window
        // The popup's own item takes a press ahead of any child stacked below it, as a
        // control's background is: the background is lifted to 0 with the content over it, so
        // the bar and the backstop get their presses.
        if (parent && parent.z < 0 && popup) {
            parent.z = 0
            if (popup.contentItem && popup.contentItem.z <= 0) popup.contentItem.z = 1
        }
        if (parent) {
            backstop = backstopMaker.createObject(parent)
            edge = edgeMaker.createObject(parent)
        }
    }

    // --- Moving ---------------------------------------------------------------------------------

    onPressed: function (mouse) {
        const frame = popup ? popup.parent : null
        if (!frame) return
        const anchored = !!popup.anchors.centerIn
        if (anchored) home = popup.anchors.centerIn
        const g = grip.mapToGlobal(0, 0), f = frame.mapToGlobal(0, 0)
        pressAt = grip.mapToGlobal(mouse.x, mouse.y)
        startX = g.x - f.x
        startY = g.y - f.y
        const isDetached = !!grip.Window.window && grip.Window.window !== appWindow()
        if (anchored || !isDetached) {
            popup.x = startX
            popup.y = startY
        }
        popup.anchors.centerIn = undefined
        if (isDetached && hasShell) {
            moveWindow = grip.Window.window
            winStartX = moveWindow.x
            winStartY = moveWindow.y
            pressCursor = shell.cursorPos()
        } else {
            moveWindow = null
        }
    }
    onPositionChanged: function (mouse) {
        const frame = popup ? popup.parent : null
        if (!pressed || !frame) return
        if (moveWindow) {
            const p = shell.cursorPos()
            moveWindow.x = winStartX + p.x - pressCursor.x
            moveWindow.y = winStartY + p.y - pressCursor.y
            return
        }
        const now = grip.mapToGlobal(mouse.x, mouse.y)
        let nx = startX + now.x - pressAt.x, ny = startY + now.y - pressAt.y
        const screens = Qt.application.screens
        if (screens && screens.length > 0) {
            let L = Infinity, T = Infinity, R = -Infinity, B = -Infinity
            for (let i = 0; i < screens.length; ++i) {
                const s = screens[i]
                L = Math.min(L, s.virtualX)
                T = Math.min(T, s.virtualY)
                R = Math.max(R, s.virtualX + s.width)
                B = Math.max(B, s.virtualY + s.height)
            }
            const F = frame.mapToGlobal(0, 0)
            // Where a pair of bounds crosses, the lower one wins.
            nx = Math.max(L - F.x + 80 - popup.width, Math.min(R - F.x - 80, nx))
            ny = Math.max(T - F.y, Math.min(B - F.y - grip.height, ny))
        }
        popup.x = nx
        popup.y = ny
    }
    onReleased: moveWindow = null
    onCanceled: moveWindow = null

    // --- Opening, the veil and the checks ----------------------------------------------------------

    Timer { id: settle; interval: 90; onTriggered: grip.settled() }
    Timer { id: unveilFallback; interval: 250; onTriggered: grip.unveil(true) }
    Timer { id: nudge; interval: 120; onTriggered: grip.nudged() }
    Timer { id: showCheck; interval: 400; onTriggered: grip.checkShown() }
    Timer { id: watch; interval: 500; repeat: true; onTriggered: grip.watchTick() }
    Timer { id: edgeLate; interval: 120; onTriggered: grip.applyEdge(true) }
    Timer { id: reopenT; interval: 400; onTriggered: if (grip.popup) grip.popup.open() }
    Timer {
        id: logT
        interval: 8
        repeat: true
        property int ticks: 0
        onTriggered: {
            grip.sample("t")
            if (++ticks >= 70) {
                stop()
                grip.summary()
            }
        }
    }

    Connections {
        target: grip.popup
        ignoreUnknownSignals: true
        function onAboutToShow() {
            grip.popup.opacity = 0
            grip.veiled = true
            Theme.setVeiled(grip.popup, grip.detached)
            grip.unveiling = false
            unveilFallback.stop()
            const own = grip.ownWindow()
            if (own) own.opacity = 0
            settle.restart()
            if (Theme.popLog) {
                grip.logT0 = Date.now()
                grip.samples = []
                grip.lastSig = ""
                logT.ticks = 0
                logT.restart()
                grip.sample("show")
            }
        }
        function onOpened() {
            settle.restart()
            grip.pwin = grip.Window.window
            if (grip.pwin && grip.detached && grip.hasBackend) {
                backend.markMini(grip.pwin)
                backend.setMiniEdge(grip.pwin, Theme.miniEdge)
            }
            grip.frames = 0
            grip.repairs = grip.reopening ? 2 : 0
            grip.reopening = false
            nudge.restart()
            showCheck.restart()
            if (Theme.popLog) grip.sample("opened")
        }
        function onClosed() {
            Theme.setVeiled(grip.popup, false)
            nudge.stop()
            showCheck.stop()
            watch.stop()
            unveilFallback.stop()
            grip.unveiling = false
            if (grip.pwin && grip.detached && grip.hasBackend) backend.unmarkMini(grip.pwin)
            grip.moveWindow = null
            if (grip.home) grip.popup.anchors.centerIn = grip.home
        }
    }
    Connections {
        target: grip.pwin
        ignoreUnknownSignals: true
        function onFrameSwapped() {
            grip.frames += 1
            grip.unveil(false)
            grip.applyEdge(false)
            if (Theme.popLog && logT.running) grip.sample("frame")
        }
    }
    Connections {
        target: Theme
        function onMiniEdgeChanged() {
            if (!grip.pwin || !grip.popup || !grip.popup.opened || !grip.detached) return
            grip.edgeWaiting = true
            grip.edgeFrame = grip.frames
            edgeLate.restart()
        }
    }
    Connections {
        target: grip.hasBackend ? backend : null
        ignoreUnknownSignals: true
        function onPopupWindowPressedOutside(window) {
            if (grip.popup && grip.popup.visible && window === grip.Window.window && grip.closesOnPressOutside())
                grip.popup.close()
        }
        function onAppPressedOn(window) {
            if (!grip.detach || !grip.popup || !grip.popup.visible) return
            if (window === grip.appWindow() && grip.Window.window !== grip.appWindow() && grip.closesOnPressOutside())
                grip.popup.close()
        }
    }

    function settled() {
        if (!popup) return
        popup.opacity = 1
        unveilFrames = 0
        unveiling = true
        unveilFallback.restart()
        const own = ownWindow()
        if (own) own.requestUpdate()
    }
    function unveil(forced) {
        if (!forced) {
            if (!unveiling) return
            if (++unveilFrames < 2) return
        }
        unveiling = false
        veiled = false
        unveilFallback.stop()
        const own = ownWindow()
        if (own) own.opacity = 1
        if (popup) Theme.setVeiled(popup, false)
    }
    function applyEdge(late) {
        if (!edgeWaiting) return
        if (!late && frames - edgeFrame < 2) return
        edgeWaiting = false
        edgeLate.stop()
        if (popup && popup.opened && detached && pwin && hasBackend) backend.setMiniEdge(pwin, Theme.miniEdge)
    }
    function nudged() {
        const own = ownWindow()
        if (own && popup && popup.opened) {
            own.raise()
            own.requestUpdate()
        }
    }
    function checkShown() {
        if (!popup || !popup.opened || !pwin || !hasBackend) return
        if (pwin === appWindow()) return
        if (appMinimized()) {
            watch.start()
            return
        }
        const sound = backend.windowShown(pwin) && frames > 0
        note(windowName() + (sound ? " ok" : " BLANK") + " frames=" + frames + " repair=" + repairs + " | "
             + backend.windowState(pwin, appWindow()))
        if (sound) {
            watch.start()
        } else if (repairs === 0) {
            repairs = 1
            backend.windowForceShow(pwin)
            showCheck.restart()
        } else if (repairs === 1) {
            repairs = 2
            reopening = true
            popup.close()
            Qt.callLater(function () { if (grip.popup) grip.popup.open() })
        }
    }
    function watchTick() {
        if (!popup || !popup.opened || !pwin || !hasBackend) {
            watch.stop()
            return
        }
        if (backend.windowShown(pwin) || appMinimized()) return
        note(windowName() + " HIDDEN while open | " + backend.windowState(pwin, appWindow()))
        backend.windowForceShow(pwin)
    }

    // --- Developer sampling -----------------------------------------------------------------------------

    function sample(tag) {
        if (!popup) return
        const own = ownWindow()
        const s = {
            t: Date.now() - logT0, op: popup.opacity, w: popup.width, h: popup.height,
            ch: popup.contentItem ? popup.contentItem.implicitHeight : 0,
            wx: own ? own.x : 0, wy: own ? own.y : 0, ww: own ? own.width : 0, wh: own ? own.height : 0,
            wv: own ? own.visible : false, wop: own ? (veiled ? 0 : own.opacity) : 1
        }
        samples.push(s)
        const sig = [s.op, s.w, s.h, s.ch, s.wx, s.wy, s.ww, s.wh, s.wv, s.wop].join(" ")
        if (sig === lastSig) return
        lastSig = sig
        console.log("POPLOG " + windowName() + " " + tag + " " + Math.round(s.t) + "ms op=" + s.op + " wop=" + s.wop
                    + " size=" + s.w + "x" + s.h + " content=" + s.ch + " win=" + s.wx + "," + s.wy + " " + s.ww + "x" + s.wh
                    + " visible=" + s.wv)
    }
    function summary() {
        if (samples.length === 0) return
        const last = samples[samples.length - 1]
        function dev(s) {
            return Math.max(Math.abs(s.w - last.w), Math.abs(s.h - last.h), Math.abs(s.wx - last.wx),
                            Math.abs(s.wy - last.wy), Math.abs(s.ww - last.ww), Math.abs(s.wh - last.wh))
        }
        let first = null, worst = 0, hiddenMove = 0
        for (let i = 0; i < samples.length; ++i) {
            const s = samples[i]
            if (s.op * s.wop > 0.001) {
                if (!first) first = s
                worst = Math.max(worst, dev(s))
            } else {
                hiddenMove = Math.max(hiddenMove, dev(s))
            }
        }
        console.log("POPSUM " + windowName() + " final=" + last.w + "x" + last.h + " at " + last.wx + "," + last.wy
                    + (first ? " first drawn " + Math.round(first.t) + "ms off by " + dev(first) : " never drawn")
                    + " worst=" + worst + " hidden moved=" + hiddenMove + " samples=" + samples.length)
        if (Theme.popReps > 0) {
            Theme.popReps -= 1
            popup.close()
            reopenT.restart()
        }
    }
}
