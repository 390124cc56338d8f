import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One lane of the settings drawer: a header that stays put, the count of the lane's settings
// off their defaults with Reset, and one column of settings that scrolls by itself when it is
// taller than the lane. Each setting carries its configuration key and shows while has(key);
// the keys, the count and the reset are the backend's.
Item {
    id: lane
    property int which: 0
    property string from: ""
    property string to: ""
    property string note: ""
    property bool locked: false
    property bool drawerOpen: true
    property bool divided: false
    property int stackWidth: 250
    property color base: Theme.panel
    property Flickable block: null
    property var blockWheel: null
    default property alias settings: stack.data
    property alias head: headSlot.data

    readonly property var keys: backend.settings.laneKeys(which, from, to)
    readonly property int barRoom: 20
    readonly property int headHeight: 30
    readonly property int subHeight: 20
    readonly property int flashRoom: 8
    readonly property real fullHeight: headHeight + subHeight + Theme.s2 + flick.contentHeight
    readonly property int changed: {
        backend.settings.laneRev
        return backend.settings.laneChanged(which, from, to)
    }
    property int changedHeld: 1
    readonly property bool tall: flick.tall
    readonly property real scrolledTo: flick.contentY
    readonly property alias wheelArea: laneWheel
    readonly property alias flick: flick
    readonly property alias stack: stack

    implicitWidth: stackWidth + barRoom
    width: implicitWidth
    onChangedChanged: if (changed > 0) changedHeld = changed

    function has(key) { return keys.indexOf(key) >= 0 }
    function toTop() { flick.contentY = 0 }
    function scrollBy(dy) {
        const last = Math.max(0, flick.contentHeight - flick.height)
        flick.contentY = Math.max(0, Math.min(last, flick.contentY + dy))
    }
    function holds(item) {
        for (let p = item; p; p = p.parent)
            if (p === stack) return true
        return false
    }
    function topOf(item) { return item.mapToItem(stack, 0, 0).y }

    // At once, no further than needed, with Theme.s3 of room.
    function reveal(item) {
        if (!item || !flick.tall) return
        const top = topOf(item)
        const bottom = top + item.height
        const pad = Theme.s3
        const last = Math.max(0, flick.contentHeight - flick.height)
        if (top - pad < flick.contentY) flick.contentY = Math.max(0, top - pad)
        else if (bottom + pad > flick.contentY + flick.height) flick.contentY = Math.min(last, bottom + pad - flick.height)
    }
    function ensureVisible(item) {
        if (!item || !drawerOpen || !holds(item)) return
        watched = item
        watchEnd.restart()
        Qt.callLater(function () { lane.settleView(item) })
    }
    // Glides just far enough to show the whole item, never past its own top.
    function settleView(item) {
        if (!item || !flick.tall || !holds(item)) return
        const top = topOf(item)
        const bottom = top + Math.max(item.height, item.implicitHeight)
        const pad = Theme.s2
        const last = Math.max(0, flick.contentHeight - flick.height)
        const from = flick.contentY
        let to = from
        if (top - pad < from) to = top - pad
        else if (bottom + pad > from + flick.height) to = Math.min(bottom + pad - flick.height, top - pad)
        to = Math.max(0, Math.min(last, to))
        if (Math.abs(to - from) < 1) return
        viewGlide.stop()
        lastSet = from
        glideY = from
        viewGlide.to = to
        viewGlide.start()
    }
    function firstChanged(item) {
        if (item.flashWanted === true && item.visible) return item
        for (let i = 0; i < item.children.length; ++i) {
            const hit = firstChanged(item.children[i])
            if (hit) return hit
        }
        return null
    }
    function revealFirstChanged() {
        const hit = firstChanged(stack)
        if (hit && !Theme.laneHeld()) reveal(hit)
    }

    property Item watched: null
    Timer { id: watchEnd; interval: 350; onTriggered: lane.watched = null }
    property real glideY: 0
    property real lastSet: 0
    NumberAnimation { id: viewGlide; target: lane; property: "glideY"; duration: Theme.slow; easing.type: Easing.InOutCubic }
    onGlideYChanged: {
        if (!viewGlide.running) return
        if (Math.abs(flick.contentY - lastSet) > 0.5 || flick.dragging) {
            viewGlide.stop()
            return
        }
        lastSet = glideY
        flick.contentY = glideY
    }
    Connections {
        target: lane.Window.window
        ignoreUnknownSignals: true
        function onActiveFocusItemChanged() {
            const f = lane.Window.window ? lane.Window.window.activeFocusItem : null
            if (f && lane.holds(f)) lane.reveal(f)
        }
    }

    Rectangle {
        visible: lane.divided
        x: -(lane.flashRoom + 4)
        width: 1
        height: lane.height
        color: Theme.border
    }
    Item {
        id: headSlot
        width: lane.stackWidth
        height: lane.headHeight
    }
    Row {
        id: changesRow
        objectName: "laneChanges"
        y: lane.headHeight
        height: lane.subHeight
        spacing: Theme.s3
        opacity: lane.changed > 0 ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: Theme.normal } }
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 5
            Dot { size: 6; anchors.verticalCenter: parent.verticalCenter }
            Text {
                objectName: "laneChangedText"
                anchors.verticalCenter: parent.verticalCenter
                text: lane.changedHeld + " changed"
                textFormat: Text.PlainText
                color: Theme.text
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeSmall
            }
        }
        Text {
            id: resetLink
            anchors.verticalCenter: parent.verticalCenter
            text: "Reset"
            textFormat: Text.PlainText
            color: resetMa.containsMouse ? Theme.text : Theme.textMuted
            Behavior on color { ColorAnimation { duration: Theme.fast } }
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSizeSmall
            MouseArea {
                id: resetMa
                objectName: "laneReset"
                anchors.fill: parent
                anchors.margins: -3
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                enabled: !lane.locked && lane.changed > 0
                onClicked: backend.settings.resetLane(lane.which, lane.from, lane.to)
            }
        }
    }
    Text {
        objectName: "laneNote"
        visible: lane.note !== ""
        width: Math.min(lane.stackWidth, Math.max(0, lane.width - Theme.s6))
        x: Math.round((lane.width - width) / 2)
        y: Math.round(area.y + (area.height - height) / 2)
        text: lane.note
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: Theme.textFaint
        font.family: Theme.uiFont
        font.pixelSize: Theme.fontSizeSmall
    }
    Item {
        id: area
        x: -lane.flashRoom
        y: lane.headHeight + lane.subHeight + Theme.s2
        width: lane.stackWidth + lane.flashRoom + 2
        height: Math.max(0, lane.height - y)
        Flickable {
            id: flick
            anchors.fill: parent
            readonly property bool tall: contentHeight > height + 1
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            interactive: tall
            contentWidth: width
            contentHeight: stack.implicitHeight + Theme.s2
            onContentHeightChanged: if (lane.watched) lane.settleView(lane.watched)
            onDraggingChanged: if (typeof backend !== "undefined") backend.settings.dragScrolling = dragging
            ColumnLayout {
                id: stack
                objectName: "laneStack"
                readonly property Item ownerLane: lane
                x: lane.flashRoom
                width: lane.stackWidth
                spacing: Theme.s3
                enabled: !lane.locked
            }
            // On the column itself, so that it takes a turn before the column's own wheel does.
            BriskWheel {
                id: laneWheel
                target: flick
                enabled: flick.tall
                across: lane.block
                lockFrom: lane.blockWheel
            }
        }
        HoverHandler { enabled: flick.interactive; cursorShape: Qt.OpenHandCursor }
        AutoScroll { target: flick; enabled: flick.tall }
    }
    ScrollBar {
        x: lane.stackWidth + 10
        y: area.y
        width: 8
        height: area.height
        orientation: Qt.Vertical
        policy: ScrollBar.AlwaysOn
        opacity: flick.tall && lane.drawerOpen ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: Theme.normal } }
        size: flick.height / Math.max(1, flick.contentHeight)
        position: flick.contentY / Math.max(1, flick.contentHeight)
        onPositionChanged: if (pressed) flick.contentY = position * flick.contentHeight
    }
}
