import QtQuick
import QtQuick.Controls

// The menu in the application's colours, filled with Action objects. An Action's text carries
// the row's marks: a leading "✓" ticks it, a trailing "●" lights it, a tab splits off a faint
// note at the right edge, and an icon name "daw:<id>" makes a DAW row. Openers call
// menuPressed() on their press and popupFrom() or popupHere() on their click.
Menu {
    id: dm
    property real minWidth: 230
    property real widest: 0
    property double openedAt: 0
    property double closedAt: 0
    property bool swallowClick: false

    implicitWidth: Math.max(minWidth, widest)

    component Sep: MenuSeparator {
        padding: Theme.s1
        contentItem: Rectangle {
            implicitWidth: 1
            implicitHeight: 1
            color: Theme.border
        }
    }

    function menuPressed() { swallowClick = visible || Date.now() - closedAt < 80 }
    function popupFrom(item, x, y) {
        const drop = swallowClick
        swallowClick = false
        if (!drop) popup(item, x, y)
    }
    function popupHere() {
        const drop = swallowClick
        swallowClick = false
        if (!drop) popup()
    }
    function closeOnMove() { if (visible && Date.now() - openedAt > 300) close() }

    function logLine(parts) { console.log(parts.filter(function (p) { return p !== "" }).join(" ")) }
    onOpened: {
        openedAt = Date.now()
        logLine(["MENU opened", title])
    }
    onClosed: {
        closedAt = Date.now()
        logLine(["MENU closed", title, "after", String(Math.round(closedAt - openedAt)), "ms"])
    }
    readonly property PopupCount counter: PopupCount { popup: dm; isMenu: true }

    readonly property Connections offApp: Connections {
        target: typeof backend !== "undefined" ? backend : null
        ignoreUnknownSignals: true
        function onPressedOffTheApp() { if (dm.visible && Date.now() - dm.openedAt > 300) dm.close() }
    }
    readonly property Connections windowMoves: Connections {
        target: dm.visible && dm.parent ? menuGround.Window.window : null
        ignoreUnknownSignals: true
        function onXChanged() { dm.closeOnMove() }
        function onYChanged() { dm.closeOnMove() }
        function onWidthChanged() { dm.closeOnMove() }
        function onHeightChanged() { dm.closeOnMove() }
    }

    background: Rectangle {
        id: menuGround
        implicitWidth: dm.minWidth
        color: Theme.raised
        border.color: Theme.miniEdge
        radius: Theme.radiusSmall
    }

    delegate: MenuItem {
        id: row
        implicitHeight: 28
        readonly property string bare: String(text).replace(/^\s+/, "")
        readonly property bool ticked: bare.charAt(0) === "\u2713"
        readonly property bool lit: bare.length > 0 && bare.charAt(bare.length - 1) === "\u25cf"
        readonly property string dawId: String(icon.name).indexOf("daw:") === 0 ? String(icon.name).substring(4) : ""
        readonly property string whole: {
            let w = bare
            if (ticked) w = w.substring(1)
            if (lit) w = w.substring(0, w.length - 1)
            return w
        }
        readonly property int tabAt: whole.indexOf("\t")
        readonly property string words: (tabAt < 0 ? whole : whole.substring(0, tabAt)).trim()
        readonly property string aside: tabAt < 0 ? "" : whole.substring(tabAt + 1)
        readonly property bool dawRow: dawId !== ""
        readonly property bool flyout: subMenu !== null
        readonly property bool flyoutOpen: flyout && subMenu.visible

        onImplicitWidthChanged: dm.widest = Math.max(dm.widest, implicitWidth)
        Component.onCompleted: dm.widest = Math.max(dm.widest, implicitWidth)
        onHoveredChanged: {
            if (!hovered && dm.currentIndex >= 0 && dm.itemAt(dm.currentIndex) === row) dm.currentIndex = -1
        }

        contentItem: Item {
            implicitHeight: label.implicitHeight
            implicitWidth: label.implicitWidth + Theme.s2 + 16 + (row.lit ? 12 : 0)
                           + (row.aside !== "" ? note.implicitWidth + Theme.s6 : 0) + (row.flyout ? 22 : 0)
                           + (row.dawRow ? 18 + fileType.implicitWidth + 6 : 0)

            TickGlyph {
                x: Theme.s2
                width: 11
                height: 11
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: 2
                visible: row.ticked && !row.dawRow
                color: row.enabled ? Theme.text : Theme.textFaint
            }
            Checkbox {
                x: Theme.s2 - 1
                size: 14
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: 1
                visible: row.dawRow
                checked: row.ticked
                enabled: false
                opacity: row.enabled ? 1 : 0.5
            }
            DawSwatch {
                x: Theme.s2 + 20
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: 1
                visible: row.dawRow
                daw: row.dawId
            }
            Text {
                id: label
                objectName: "rowLabel"
                leftPadding: Theme.s2 + 16 + (row.dawRow ? 18 : 0)
                anchors.verticalCenter: parent.verticalCenter
                text: row.words
                textFormat: Text.PlainText
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeSmall
                color: row.enabled ? Theme.text : Theme.textFaint
            }
            Text {
                id: fileType
                x: label.implicitWidth + 6
                anchors.verticalCenter: parent.verticalCenter
                visible: row.dawRow
                text: row.dawRow && typeof backend !== "undefined" && backend ? String(backend.dawExts(row.dawId)).split(" ")[0] : ""
                textFormat: Text.PlainText
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeSmall - 1
                color: Theme.textFaint
            }
            Text {
                id: note
                objectName: "rowNote"
                anchors.right: parent.right
                anchors.rightMargin: Theme.s2
                anchors.verticalCenter: parent.verticalCenter
                visible: row.aside !== ""
                text: row.aside
                textFormat: Text.PlainText
                font.family: Theme.uiFont
                font.pixelSize: 11
                color: Theme.textFaint
            }
            Dot {
                x: label.implicitWidth + 7
                size: 6
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: 1
                visible: row.lit
            }
        }

        arrow: Item {
            x: row.width - 14 - Theme.s2 - 2
            y: (row.height - 14) / 2
            width: 14
            height: 14
            visible: row.flyout
            TurnArrow {
                anchors.centerIn: parent
                ink: Theme.textMuted
            }
        }

        background: Rectangle {
            x: 2
            y: 2
            width: row.width - 4
            height: row.height - 4
            radius: Theme.radiusSmall
            color: row.highlighted || row.flyoutOpen ? Theme.hover : Theme.clear(Theme.hover)
        }

        // A flyout stays while the pointer is on it or its row; the system's pointer is asked,
        // since a flyout standing over its row leaves neither hovered.
        Timer {
            interval: 250
            repeat: true
            running: row.flyoutOpen
            onTriggered: {
                const sub = row.subMenu
                if (!sub || !sub.visible || row.hovered) return
                for (let i = 0; i < sub.count; ++i) {
                    const it = sub.itemAt(i)
                    if (it && it.hovered) return
                }
                if (typeof shell === "undefined" || !shell) return
                const p = shell.cursorPos()
                function inside(item) {
                    if (!item) return false
                    const o = item.mapToGlobal(0, 0)
                    return p.x >= o.x - 2 && p.x <= o.x + item.width + 2 && p.y >= o.y - 2 && p.y <= o.y + item.height + 2
                }
                if (!inside(row) && !inside(sub.contentItem)) sub.close()
            }
        }
    }
}
