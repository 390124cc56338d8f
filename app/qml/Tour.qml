import QtQuick
import QtQuick.Layouts

// The first-run tour: the window dimmed around a lit outline on one part at a time, and a
// card beside it with the step's words, Back, Next (Done on the last step) and a way out.
Item {
    id: tour
    property var steps: []
    property int currentView: 0
    property bool drawerOpenNow: false
    property bool marksSeen: true
    property bool changesView: true
    property bool showCount: true
    property string doneLabel: "Done"
    property string skipLabel: "Skip the tour"
    property bool skipAsButton: false
    property bool keepDrawerOnSkip: false

    property int at: -1
    readonly property bool active: at >= 0
    property bool swapping: false
    property bool gliding: false
    property int viewOnEntry: 0
    property bool drawerOnEntry: false
    property rect lastSpot: Qt.rect(width / 2, height / 2, 0, 0)
    property int lastAt: 0
    readonly property int textAt: active ? at : lastAt
    readonly property int glideMs: Math.round(460 * Theme.motion)
    readonly property int fadeInMs: Math.round(620 * Theme.motion)
    property int goTo: 0
    property bool goingBack: false
    property bool opening: false
    property bool closing: false
    property int targetsRev: 0

    signal viewRequested(int v)
    signal drawerRequested(bool open)
    signal finished(bool accepted)

    visible: active || dimOut.running
    opacity: 0
    focus: active
    z: 1000

    onActiveChanged: Theme.tourUp = active
    onAtChanged: if (at >= 0) lastAt = at
    onActiveFocusChanged: if (active && !activeFocus) Qt.callLater(function () { if (tour.active) tour.forceActiveFocus() })

    function hasView(n) { return n >= 0 && n < steps.length && steps[n].view !== undefined }
    function viewFor(n) { return hasView(n) ? steps[n].view : 0 }
    function drawerFor(n) { return n >= 0 && n < steps.length && steps[n].drawer === true }
    function rectOf(item) {
        const p = item.mapToItem(tour, 0, 0)
        return Qt.rect(p.x, p.y, item.width, item.height)
    }
    function glide() {
        gliding = true
        glideEnd.restart()
    }

    function start() {
        viewOnEntry = currentView
        dimOut.stop()
        opacity = 0
        at = 0
        swapping = false
        forceActiveFocus()
        card.opacity = 0
        dimIn.restart()
        drawerOnEntry = drawerOpenNow
        drawerRequested(drawerFor(0))
        if (changesView) viewRequested(viewFor(0))
        if (drawerFor(0) && !drawerOnEntry) cardLater.restart()
        else cardIn.restart()
    }
    function next() {
        if (!active) return
        if (at >= steps.length - 1) finish(true)
        else go(at + 1)
    }
    function back() { if (active && at > 0) go(at - 1) }
    function stop() { if (active) finish(false) }
    function go(n) {
        if (swapping) return
        swapping = true
        goTo = n
        goingBack = n < at
        const change = drawerFor(n) !== drawerOpenNow
        opening = change && drawerFor(n)
        closing = change && !drawerFor(n)
        if (!change) glide()
        cardSwap.restart()
    }
    function deliver() {
        if (opening || closing) glide()
        if (changesView && (goingBack || hasView(goTo))) viewRequested(viewFor(goTo))
        at = goTo
        swapping = false
    }
    function finish(accepted) {
        at = -1
        swapping = false
        cardLater.stop()
        cardIn.stop()
        cardSwap.stop()
        dimIn.stop()
        dimOut.restart()
        if (changesView) viewRequested(viewOnEntry)
        if (accepted || !keepDrawerOnSkip) drawerRequested(drawerOnEntry)
        if (marksSeen) backend.settings.tourSeen = true
        finished(accepted)
    }

    // The spotlight's goal for the current step, kept 2 px inside the tour.
    readonly property rect spot: {
        targetsRev
        Theme.drawerLift
        const w = width, h = height
        if (at < 0 || at >= steps.length) return lastSpot
        const s = steps[at]
        const items = s.targets ? s.targets : (s.target ? [s.target] : [])
        if (items.length === 0) return Qt.rect(w / 2 - 1, h / 2 - 1, 2, 2)
        let l = 1e9, t = 1e9, r = -1e9, b = -1e9
        for (let i = 0; i < items.length; ++i) {
            const q = rectOf(items[i])
            l = Math.min(l, q.x)
            t = Math.min(t, q.y)
            r = Math.max(r, q.x + q.width)
            b = Math.max(b, q.y + q.height)
        }
        const pad = (r - l > 500 || b - t > 300) ? 2 : 4
        const L = Math.max(2, l - pad), T = Math.max(2, t - pad)
        const R = Math.min(w - 2, r + pad), B = Math.min(h - 2, b + pad)
        return Qt.rect(L, T, R - L, B - T)
    }
    onSpotChanged: if (active) lastSpot = spot
    onWidthChanged: targetsRev++
    onHeightChanged: targetsRev++

    property real sx: spot.x
    property real sy: spot.y
    property real sw: spot.width
    property real sh: spot.height
    Behavior on sx { enabled: tour.gliding; NumberAnimation { duration: tour.glideMs; easing.type: Easing.InOutCubic } }
    Behavior on sy { enabled: tour.gliding; NumberAnimation { duration: tour.glideMs; easing.type: Easing.InOutCubic } }
    Behavior on sw { enabled: tour.gliding; NumberAnimation { duration: tour.glideMs; easing.type: Easing.InOutCubic } }
    Behavior on sh { enabled: tour.gliding; NumberAnimation { duration: tour.glideMs; easing.type: Easing.InOutCubic } }

    Timer { id: glideEnd; interval: tour.glideMs + 40; onTriggered: tour.gliding = false }
    Timer { id: cardLater; interval: Theme.slow + 40; onTriggered: cardIn.restart() }
    NumberAnimation { id: dimIn; target: tour; property: "opacity"; to: 1; duration: Theme.slow; easing.type: Easing.OutCubic }
    NumberAnimation { id: dimOut; target: tour; property: "opacity"; to: 0; duration: Theme.normal; easing.type: Easing.InCubic }
    NumberAnimation { id: cardIn; target: card; property: "opacity"; to: 1; duration: tour.fadeInMs; easing.type: Easing.InOutSine }
    SequentialAnimation {
        id: cardSwap
        NumberAnimation { target: card; property: "opacity"; to: 0; duration: Theme.fast; easing.type: Easing.InOutSine }
        PauseAnimation { duration: 60 }
        ScriptAction { script: if (tour.opening) tour.drawerRequested(true) }
        PauseAnimation { duration: tour.opening ? Theme.slow + 40 : 0 }
        ScriptAction { script: tour.deliver() }
        PauseAnimation { duration: tour.closing ? tour.glideMs + 50 : 0 }
        ScriptAction { script: if (tour.closing) tour.drawerRequested(false) }
        NumberAnimation { target: card; property: "opacity"; to: 1; duration: tour.fadeInMs; easing.type: Easing.InOutSine }
    }

    Keys.onShortcutOverride: function (event) {
        event.accepted = event.key === Qt.Key_Escape || event.key === Qt.Key_Return || event.key === Qt.Key_Enter
    }
    Keys.onPressed: function (event) {
        switch (event.key) {
        case Qt.Key_Escape: stop(); break
        case Qt.Key_Right: case Qt.Key_Return: case Qt.Key_Enter: case Qt.Key_Space: next(); break
        case Qt.Key_Left: case Qt.Key_Backspace: back(); break
        default: return
        }
        event.accepted = true
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
    }
    HoverHandler { blocking: true }

    Rectangle { x: 0; y: 0; width: tour.width; height: tour.sy; color: Theme.dim }
    Rectangle { x: 0; y: tour.sy + tour.sh; width: tour.width; height: tour.height - (tour.sy + tour.sh); color: Theme.dim }
    Rectangle { x: 0; y: tour.sy; width: tour.sx; height: tour.sh; color: Theme.dim }
    Rectangle { x: tour.sx + tour.sw; y: tour.sy; width: tour.width - (tour.sx + tour.sw); height: tour.sh; color: Theme.dim }
    Rectangle {
        objectName: "tourSpot"
        x: tour.sx
        y: tour.sy
        width: tour.sw
        height: tour.sh
        radius: Theme.radius
        color: "transparent"
        border.color: Theme.accent
        border.width: 1.5
    }

    Rectangle {
        id: card
        objectName: "tourCard"
        width: 360
        height: cardCol.implicitHeight + 2 * Theme.s5
        radius: Theme.radius
        color: Theme.raised
        border.color: Theme.border
        opacity: 0
        readonly property rect s: tour.active ? tour.spot : tour.lastSpot
        readonly property bool fitsBelow: s.y + s.height + 14 + height <= tour.height
        readonly property bool fitsAbove: s.y - 14 - height >= Theme.s4
        readonly property bool fitsRight: s.x + s.width + 14 + width <= tour.width
        readonly property bool fitsLeft: s.x - 14 - width >= 16
        readonly property bool fitsInside: !fitsBelow && !fitsAbove && !fitsRight && !fitsLeft
        x: {
            let v = (fitsBelow || fitsAbove || fitsInside) ? s.x + s.width / 2 - 180 : (fitsRight ? s.x + s.width + 14 : s.x - 14 - 360)
            return Math.max(16, Math.min(tour.width - 360 - 16, v))
        }
        y: {
            let v = fitsBelow ? s.y + s.height + 14 : fitsAbove ? s.y - 14 - height : fitsInside ? s.y + 2 * Theme.s6 : s.y + 16
            return Math.max(16, Math.min(tour.height - height - 16, v))
        }

        ColumnLayout {
            id: cardCol
            x: Theme.s5
            y: Theme.s5
            width: card.width - 2 * Theme.s5
            spacing: Theme.s2
            readonly property var step: tour.steps.length > tour.textAt ? tour.steps[tour.textAt] : ({})
            Text {
                objectName: "tourCount"
                visible: tour.showCount
                text: (tour.textAt + 1) + " of " + tour.steps.length
                textFormat: Text.PlainText
                color: Theme.textFaint
                font.family: Theme.uiFont
                font.pixelSize: 10
                font.letterSpacing: 0.8
            }
            Text {
                objectName: "tourTitle"
                Layout.fillWidth: true
                text: cardCol.step.title || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.text
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeTitle
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "tourBody"
                Layout.fillWidth: true
                text: cardCol.step.body || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                lineHeight: 1.25
                color: Theme.textMuted
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSize
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: Theme.s3
                spacing: Theme.s2
                Text {
                    objectName: "tourSkip"
                    visible: !tour.skipAsButton
                    text: tour.skipLabel
                    textFormat: Text.PlainText
                    color: skipArea.containsMouse ? Theme.text : Theme.textFaint
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeSmall
                    MouseArea {
                        id: skipArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: tour.stop()
                    }
                }
                Item { Layout.fillWidth: true }
                TextButton { visible: tour.skipAsButton; label: tour.skipLabel; onClicked: tour.stop() }
                TextButton { objectName: "tourBack"; visible: tour.textAt > 0; label: "Back"; onClicked: tour.back() }
                TextButton {
                    objectName: "tourNext"
                    primary: true
                    label: tour.textAt >= tour.steps.length - 1 ? tour.doneLabel : "Next"
                    onClicked: tour.next()
                }
            }
        }
    }
}
