import QtQuick

// Wheel and trackpad scrolling of a view: a brisk fixed distance per notch, trackpad pixels
// 1:1, the cross drift of a straight swipe dropped, hard stops at both ends, and nothing while
// a menu is open. `target` is the view it moves. It belongs on the view itself (or on an item
// the view holds): a handler on an item behind an interactive view comes after the view's own
// wheel, which takes every turn it can scroll.
WheelHandler {
    id: wh
    acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
    property int perLine: 32
    property bool verticalToSideways: false
    property bool sideways: false
    property Flickable across: null
    property var lockFrom: null
    // A Horizontal handler on the same item takes the turns with no vertical part: both see
    // every turn either wants, so this one leaves those alone.
    property bool pairedAcross: false
    readonly property bool isView: !!target && target.positionViewAtBeginning !== undefined
    readonly property var owner: lockFrom ? lockFrom : wh
    property real avgX: 0
    property real avgY: 0
    // Just before a turn moves the view.
    signal turning()
    property Timer lockRelease: Timer {
        interval: 180
        onTriggered: {
            wh.avgX = 0
            wh.avgY = 0
        }
    }

    function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)) }

    onWheel: function (event) {
        event.accepted = true
        if (Theme.menusOpen > 0 || !target) return
        const ad = event.angleDelta, pd = event.pixelDelta
        if (orientation === Qt.Horizontal && (ad.y !== 0 || pd.y !== 0)) return
        if (orientation === Qt.Vertical && pairedAcross && ad.y === 0 && pd.y === 0) return

        const o = owner
        if (target.cancelFlick) target.cancelFlick()
        let dx, dy
        if (pd.x !== 0 || pd.y !== 0) {
            dx = pd.x
            dy = pd.y
        } else {
            const step = Math.max(1, Qt.styleHints.wheelScrollLines) * perLine
            dx = ad.x / 120 * step
            dy = ad.y / 120 * step
        }
        if (event.phase !== Qt.NoScrollPhase) {
            if (event.phase === Qt.ScrollBegin) {
                o.avgX = 0
                o.avgY = 0
            }
            o.lockRelease.restart()
            o.avgX = o.avgX * 0.6 + dx * 0.4
            o.avgY = o.avgY * 0.6 + dy * 0.4
            if (Math.abs(o.avgX) < Math.abs(o.avgY) / 3) dx = 0
            else if (Math.abs(o.avgY) < Math.abs(o.avgX) / 3) dy = 0
        }

        const t = target
        const top = t.originY
        const foot = t.bottomMargin ? t.bottomMargin : 0
        const bottom = Math.max(top, top + t.contentHeight - t.height + foot)
        const sv = across ? across : t
        const left = sv.originX
        const right = Math.max(left, left + sv.contentWidth - sv.width)
        const canY = bottom - top > 1 && t.flickableDirection !== Flickable.HorizontalFlick
        const canX = (sideways || !!across || orientation === Qt.Horizontal) && right - left > 1
                     && sv.flickableDirection !== Flickable.VerticalFlick
        if (!canY && verticalToSideways && dx === 0) {
            dx = dy
            dy = 0
        }
        if (canX && dx !== 0) {
            if (across && across.cancelFlick) across.cancelFlick()
            sv.contentX = clamp(sv.contentX - dx, left, right)
        }
        if (!canY || dy === 0) return
        turning()
        const want = t.contentY - dy
        if (want <= top) {
            if (isView) t.positionViewAtBeginning()
            else t.contentY = top
        } else if (want >= bottom) {
            if (isView) {
                t.positionViewAtEnd()
                if (foot > 0) t.contentY += foot
            } else {
                t.contentY = bottom
            }
        } else {
            t.contentY = want
        }
    }
}
