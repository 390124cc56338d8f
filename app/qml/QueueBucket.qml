import QtQuick
import QtQuick.Controls

// The header of one bucket of the queue list: the DAW's bar and tint, the grip that drags the
// whole bucket, its tick, fold chevron, counts, check summary, destinations, where its rows are
// written, and its three buttons and two menus. It keeps nothing of its own about its bucket:
// everything is asked of backend by the DAW's id. The list makes and reuses headers, and
// draws one more (`ghost`) under the pointer while a bucket is dragged.
Item {
    id: hdr
    required property string section
    property bool ghost: false
    readonly property string daw: section
    readonly property var list: !ghost && ListView.view ? ListView.view : null
    readonly property bool isBucket: true

    // The bucket's record, asked again whenever the queue, the folds or the filter change; the
    // header draws the last record of its DAW while it leaves.
    property var infoNow: { backend.queue.bucketRev; backend.queue.anyBucketFolded; Theme.queueFilter; return backend.queue.bucket(daw) }
    property var info: ({ daw: "", first: -1, index: -1, of: 0, count: 0, noun: "", on: true, folded: false, ready: 0,
                          look: 0, duplicates: 0, failed: 0, checking: 0, dests: [], rule: "", rulePath: "", custom: false })
    function takeInfo() {
        if (!infoNow) return
        if (infoNow.first >= 0 || info.daw !== daw) {
            const m = Object.assign({}, infoNow)
            m.daw = daw
            info = m
        }
    }
    onInfoNowChanged: takeInfo()
    readonly property bool gone: !infoNow || infoNow.first < 0
    readonly property bool filtered: Theme.queueFilter !== ""
    readonly property bool hov: cardHover.hovered || (list !== null && list.hoverHoldDaw === daw)
    readonly property color hdrDaw: { backend.dawRev; return backend.dawColor(daw) }
    readonly property real hdrA0: Theme.dark ? Theme.bucketTint : Theme.lightTintTop
    readonly property real hdrA1: Theme.dark ? Theme.bucketTint * Theme.tintBottom : Theme.lightTintBottom
    readonly property bool hdrDark: Theme.dark || Theme.lum(Theme.over(Theme.raised, hdrDaw, hdrA0)) < 0.5
    readonly property var ink: hdrDark ? Theme.inkOnDark : Theme.inkOnLight
    readonly property int ownCount: { backend.queue.bucketRev; return backend.queue.bucketOverrideCount(daw) }
    readonly property string plural: backend.dawNoun(daw, 2)
    readonly property string summary: summaryOf(info)
    readonly property string crossTip: "Remove " + info.count + " " + info.noun + " from the queue (they stay in the library)"
    readonly property string gearTip: info.custom ? "Custom settings for these " + plural + " (" + ownCount + " set)"
                                                  : "Settings for these " + plural
    property bool held: false

    // The second line: only the counts above 0, in a fixed order, each in its colour.
    function summaryOf(r) {
        const parts = []
        const tag = function (c, t) { return "<font color=\"" + c + "\">" + t + "</font>" }
        if (r.ready > 0) parts.push(tag(ink.accent, r.ready + " ready"))
        if (r.look > 0) parts.push(tag(ink.attention, r.look === 1 ? "1 needs a look" : r.look + " need a look"))
        if (r.duplicates > 0) parts.push(tag(ink.danger, r.duplicates === 1 ? "1 duplicate" : r.duplicates + " duplicates"))
        if (r.failed > 0) parts.push(tag(ink.danger, r.failed + " failed"))
        if (r.checking > 0) parts.push(tag(ink.muted, r.checking + " checking"))
        return parts.join(tag(ink.muted, " \u00b7 "))
    }
    function plainSummary() { return summary.replace(/<[^>]*>/g, "") }
    function toggleFold() {
        if (filtered) return
        if (list) list.holdHover(daw)
        backend.queue.setBucketFolded(daw, !info.folded)
    }
    function useDefaultPath() {
        if (backend.queue.bucketFolder(daw) !== "") backend.queue.setBucketFolder(daw, "")
        else if (backend.settings.destMode === 2) backend.settings.destMode = 1
    }
    function wantCursor(who, on, shape) {
        if (!list) return
        if (on) {
            list.cursorOwner = who
            list.cursorWant = shape
        } else if (list.cursorOwner === who) {
            list.cursorOwner = null
        }
    }
    function wantHand(who, on) { wantCursor(who, on, Qt.PointingHandCursor) }
    function clickDestinations() { destMenu.popupHere() }
    function openDestinations() { destMenu.popup() }
    function letGo() {
        if (!held) return
        held = false
        if (list) list.gripHeld = false
        shell.setGrabCursor(false)
    }

    // Placement: the card is drawn shifted from where the list put the header.
    readonly property bool inAir: list !== null && list.bucketDragDaw === daw
    readonly property var firstRow: {
        if (!list || gone) return null
        list.foldRev; list.count; list.leadRev
        const li = list.listIndexOf(infoNow.first)
        return li >= 0 ? list.itemAtIndex(li) : null
    }
    readonly property real lead: {
        if (!list || !firstRow || !firstRow.ListView.view) return 0
        if (list.leadHold || list.moving || list.foldPin || list.bucketVirtual || list.ownClose || list.leadFreeze[daw])
            return 0
        return firstRow.y - (y + 54)
    }
    readonly property real carryNow: {
        if (!list || !list.ownClose) return 0
        if (gone && leaveIdx >= 0) return list.hdrCarry(leaveIdx, leaveRecs, leaveIdx)
        return list.hdrCarry(infoNow ? infoNow.index : -1)
    }
    property real leaveY: NaN
    property real leaveCY: 0
    property int leaveIdx: -1
    property int leaveRecs: 0
    readonly property real leaveShift: list && !isNaN(leaveY) ? leaveY + (list.contentY - leaveCY) - y : 0
    readonly property real moveShift: {
        if (!list || gone) return 0
        if (list.moving) {
            const t = list.lineTargets[daw]
            return t ? list.originY + t.hs * 54 - y : 0
        }
        if (list.foldPin) return list.foldDrawing ? 0 : list.foldBase() + list.headerPlaceY(daw) - y
        return 0
    }
    property real insShift: 0
    property bool insWait: false
    property real insFromY: 0
    readonly property int vSlot: list && list.bucketVirtual && list.bucketDragDaw !== daw ? list.bucketSlotOf(daw) : -1
    readonly property real vTarget: vSlot >= 0 ? list.bucketBase + vSlot * 54 : NaN
    property real vY: NaN
    readonly property bool vMoving: !isNaN(vY) && !isNaN(vTarget) && Math.abs(vY - vTarget) > 0.5
    readonly property real vShift: isNaN(vY) ? 0 : vY - y
    readonly property real shiftY: (isNaN(vY) ? lead + carryNow + leaveShift + moveShift : vShift) + insShift
                                   + (list ? list.foldBelowBucket(daw) : 0)
    readonly property real drawnTop: y + 4 + cardShift.y + 54
    readonly property real cardFade: card.opacity
    readonly property real cardSlide: cardShift.x
    readonly property real slotY: y + cardShift.y
    property double bornSeen: -1
    property var regView: null

    onVSlotChanged: {
        if (vSlot < 0) vY = NaN
        else if (isNaN(vY)) vY = y + lead + carryNow + leaveShift + moveShift
    }
    FrameAnimation {
        running: !isNaN(hdr.vY)
        onTriggered: {
            if (isNaN(hdr.vTarget) || isNaN(hdr.vY)) return
            const d = hdr.vTarget - hdr.vY
            if (Math.abs(d) < 0.25) {
                if (hdr.vY !== hdr.vTarget) hdr.vY = hdr.vTarget
                return
            }
            const t = Math.min(0.05, frameTime)
            const tau = Theme.fast > 0 ? 0.05 : 0.001
            hdr.vY += d * (1 - Math.exp(-t / tau))
        }
    }

    function slideFrom() {
        insFromY = y
        insWait = true
        insWaitT.restart()
    }
    function insMoved() {
        if (!insWait || Math.abs(y - insFromY) < 1) return
        insWait = false
        insWaitT.stop()
        insEase.stop()
        insShift += insFromY - y
        insEase.start()
    }
    Timer { id: insWaitT; interval: 400; onTriggered: hdr.insWait = false }
    NumberAnimation { id: insEase; target: hdr; property: "insShift"; to: 0; duration: Theme.normal; easing.type: Easing.OutCubic }

    function registerHeader() {
        if (ghost || !list || daw === "" || regView) return
        regView = list
        list.hdrAdd(hdr)
    }
    function maybeArrive() {
        if (!list || !visible || daw === "") return
        const t = list.bucketBorn[daw]
        if (t === undefined || t === bornSeen || t < Date.now() - 400) return
        bornSeen = t
        departure.stop()
        arrival.restart()
    }
    Component.onCompleted: {
        takeInfo()
        registerHeader()
        maybeArrive()
    }
    Component.onDestruction: {
        if (regView) regView.hdrDrop(hdr)
        letGo()
    }
    onYChanged: {
        insMoved()
        if (regView) regView.hdrMoved(hdr)
    }
    onVisibleChanged: {
        maybeArrive()
        if (regView) regView.hdrMoved(hdr)
    }
    onDawChanged: {
        insEase.stop()
        insShift = 0
        insWait = false
        arrival.stop()
        departure.stop()
        card.opacity = 1
        cardShift.x = 0
        leaveY = NaN
        registerHeader()
        if (regView) regView.hdrMoved(hdr)
        maybeArrive()
    }
    onGoneChanged: {
        if (gone) {
            if (visible && Theme.fast > 0) {
                arrival.stop()
                departure.restart()
            }
        } else {
            departure.stop()
            card.opacity = 1
            cardShift.x = 0
            leaveY = NaN
            maybeArrive()
        }
    }
    ParallelAnimation {
        id: arrival
        NumberAnimation { target: card; property: "opacity"; from: 0; to: 1; duration: Theme.normal }
        NumberAnimation { target: cardShift; property: "x"; from: -28; to: 0; duration: Theme.normal; easing.type: Easing.OutCubic }
    }
    ParallelAnimation {
        id: departure
        NumberAnimation { target: card; property: "opacity"; to: 0; duration: Theme.fast }
        NumberAnimation { target: cardShift; property: "x"; to: 20; duration: Theme.fast; easing.type: Easing.InCubic }
    }

    width: list ? list.width : 600
    height: 54
    opacity: inAir ? 0 : 1

    // A button of the header's right end.
    component BucketButton: Rectangle {
        id: bb
        property string kind: ""
        property string sym: ""
        property string tip: ""
        property bool accent: false
        readonly property bool wantsHand: area.containsMouse
        signal clicked()
        signal pressedDown()
        width: 24
        height: 24
        radius: Theme.radiusSmall
        color: area.containsMouse ? (hdr.hdrDark ? Qt.rgba(1, 1, 1, 0.09) : Qt.rgba(0, 0, 0, 0.08)) : "transparent"
        opacity: hdr.hov || area.containsMouse || accent ? 1 : 0.3
        Behavior on opacity { NumberAnimation { duration: Theme.fast } }
        Behavior on color { ColorAnimation { duration: Theme.fast } }
        GlyphIcon {
            anchors.centerIn: parent
            kind: bb.sym === "out" ? "out" : bb.kind
            ink: bb.accent ? hdr.ink.accent : hdr.ink.text
        }
        Rectangle {
            x: 17
            y: 1
            width: 7
            height: 7
            radius: 3.5
            color: Theme.accentDot
            border.width: Theme.dark ? 1 : 0
            border.color: Theme.raised
            opacity: bb.accent ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: Theme.normal; easing.type: Easing.OutCubic } }
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            onPressed: bb.pressedDown()
            onClicked: bb.clicked()
            ToolTip.visible: containsMouse && bb.tip !== "" && Theme.popupsOpen === 0
            ToolTip.delay: 1000
            ToolTip.text: bb.tip
        }
        onWantsHandChanged: hdr.wantHand(bb, wantsHand)
        Component.onDestruction: hdr.wantHand(bb, false)
    }

    Rectangle {
        id: card
        objectName: "bucketCard"
        x: 0
        y: 4
        width: hdr.width
        height: 46
        radius: Theme.radius
        color: hdr.hov ? Theme.hover : Theme.raised
        border.width: 1
        border.color: hdr.held || hdr.ghost ? Theme.accentDim : Theme.border
        Behavior on color { ColorAnimation { duration: Theme.fast } }
        transform: Translate { id: cardShift; y: hdr.shiftY }
        HoverHandler { id: cardHover }

        Rectangle {
            anchors.fill: parent
            anchors.margins: 1
            radius: 5
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.over(hdr.hov ? Theme.hover : Theme.raised, hdr.hdrDaw, hdr.hdrA0) }
                GradientStop { position: 1; color: Theme.over(hdr.hov ? Theme.hover : Theme.raised, hdr.hdrDaw, hdr.hdrA1) }
            }
        }
        Rectangle {
            width: 6
            height: parent.height
            radius: Theme.radius
            color: hdr.hdrDaw
            Rectangle { x: 3; width: 3; height: parent.height; color: hdr.hdrDaw }
        }

        // Clicks on the header's own space fold; a right click opens its menu.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            enabled: !hdr.ghost
            onClicked: function (m) {
                if (m.button === Qt.RightButton) ctxMenu.popup()
                else hdr.toggleFold()
            }
            onDoubleClicked: function (m) { if (m.button === Qt.LeftButton) hdr.toggleFold() }
        }

        Row {
            id: elements
            x: Theme.s2 + 8
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - x - Theme.s3
            spacing: Theme.s3

            Item {
                id: grip
                objectName: "bucketGrip"
                width: 14
                height: 24
                anchors.verticalCenter: parent.verticalCenter
                readonly property bool usable: hdr.info.of > 1 && !hdr.filtered && !hdr.ghost
                Grid {
                    anchors.centerIn: parent
                    columns: 2
                    spacing: 2
                    Repeater {
                        model: 6
                        Rectangle {
                            width: 3
                            height: 3
                            radius: 1.5
                            color: hdr.ink.faint
                            opacity: hdr.filtered ? 0.18 : (hdr.hov || hdr.held ? 1 : 0.35)
                        }
                    }
                }
                MouseArea {
                    id: gripArea
                    anchors.fill: parent
                    anchors.margins: -4
                    enabled: grip.usable
                    hoverEnabled: true
                    preventStealing: true
                    onContainsMouseChanged: hdr.wantCursor(gripArea, containsMouse, Qt.OpenHandCursor)
                    onPressed: {
                        hdr.held = true
                        if (hdr.list) {
                            hdr.list.gripHeld = true
                            hdr.list.bucketGripPressed(hdr.daw, hdr)
                        }
                        shell.setGrabCursor(true)
                    }
                    onReleased: hdr.letGo()
                    onCanceled: hdr.letGo()
                    Component.onDestruction: hdr.wantCursor(gripArea, false, Qt.ArrowCursor)
                }
            }
            Checkbox {
                objectName: "bucketTick"
                anchors.verticalCenter: parent.verticalCenter
                size: 18
                onDark: hdr.hdrDark
                checked: hdr.info.on
                enabled: !hdr.ghost
                onToggled: backend.queue.setBucketOn(hdr.daw, !hdr.info.on)
            }
            Item {
                width: 29
                height: 14
                anchors.verticalCenter: parent.verticalCenter
                ChevronButton {
                    id: chevron
                    objectName: "bucketChevron"
                    x: 4 - width / 2
                    anchors.verticalCenter: parent.verticalCenter
                    reach: 2.6
                    ink: hdr.ink.muted
                    open: !hdr.info.folded
                    active: !hdr.filtered && !hdr.ghost
                    memory: "queue:" + hdr.daw
                    onToggled: hdr.toggleFold()
                    onHotChanged: hdr.wantHand(chevron, hot)
                }
                DawSwatch { x: 20; anchors.verticalCenter: parent.verticalCenter; daw: hdr.daw; size: 9 }
            }
            Column {
                id: nameCol
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, elements.width - x - rightGroup.width - Theme.s3)
                spacing: 1
                Item {
                    width: parent.width
                    height: 18
                    clip: true
                    Row {
                        spacing: 0
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            id: dawTitle
                            text: backend.dawName(hdr.daw)
                            textFormat: Text.PlainText
                            color: hdr.ink.text
                            font.family: Theme.uiFont
                            font.pixelSize: Theme.fontSize
                            font.bold: true
                        }
                        Text {
                            id: extText
                            readonly property string ext: backend.dawExts(hdr.daw).split(" ")[0]
                            leftPadding: ext !== "" ? 4 : 0
                            text: ext
                            textFormat: Text.PlainText
                            color: hdr.ink.faint
                            font.family: Theme.uiFont
                            font.pixelSize: Theme.fontSizeSmall - 1
                            anchors.baseline: dawTitle.baseline
                        }
                        Text {
                            objectName: "bucketCount"
                            leftPadding: Theme.s2
                            text: Theme.num(hdr.info.count) + " " + hdr.info.noun
                            textFormat: Text.PlainText
                            color: hdr.ink.accent
                            font.family: Theme.uiFont
                            font.pixelSize: Theme.fontSizeSmall
                            anchors.baseline: dawTitle.baseline
                        }
                        Text {
                            readonly property string copy: { backend.queue.queueBytesText; backend.settings.copyMedia; return backend.bucketCopyText(hdr.daw) }
                            visible: copy !== ""
                            leftPadding: Theme.s2
                            text: "\u00b7 " + copy + " to copy"
                            textFormat: Text.PlainText
                            color: Theme.countsText
                            font.family: Theme.uiFont
                            font.pixelSize: Theme.fontSizeSmall
                            anchors.baseline: dawTitle.baseline
                        }
                    }
                }
                Text {
                    objectName: "bucketSummary"
                    width: parent.width
                    height: 15
                    text: hdr.summary
                    textFormat: Text.StyledText
                    elide: Text.ElideRight
                    color: hdr.ink.muted
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeSmall
                }
            }
            Row {
                id: rightGroup
                anchors.verticalCenter: parent.verticalCenter
                spacing: Theme.s3
                Row {
                    id: destGroup
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: Theme.s2
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "to"
                        color: hdr.ink.muted
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSizeSmall
                    }
                    Repeater {
                        model: hdr.info.dests
                        DestLabel {
                            required property var modelData
                            anchors.verticalCenter: parent.verticalCenter
                            daw: modelData
                            showExt: true
                            onDark: hdr.hdrDark
                        }
                    }
                }
                Item {
                    id: ruleBox
                    objectName: "bucketRule"
                    readonly property bool isCustom: hdr.info.rule === "Custom path" && hdr.info.rulePath !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(60, Math.min(340, isCustom ? pathText.implicitWidth + 36 : ruleText.implicitWidth))
                    height: isCustom ? 30 : ruleText.implicitHeight
                    Rectangle {
                        anchors.fill: parent
                        visible: ruleBox.isCustom
                        radius: 4
                        border.color: Theme.accentDim
                        color: ruleArea.containsMouse ? (hdr.hdrDark ? Qt.rgba(1, 1, 1, 0.08) : Theme.hover) : "transparent"
                        Behavior on color { ColorAnimation { duration: Theme.fast } }
                    }
                    Text {
                        id: ruleText
                        visible: !ruleBox.isCustom
                        width: parent.width
                        text: hdr.info.rule
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        color: ruleArea.containsMouse ? hdr.ink.text : hdr.ink.muted
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSizeSmall
                    }
                    Text {
                        id: pathText
                        visible: ruleBox.isCustom
                        x: 8
                        width: parent.width - 36
                        anchors.verticalCenter: parent.verticalCenter
                        horizontalAlignment: Text.AlignRight
                        text: hdr.info.rulePath
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        color: hdr.ink.accent
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSizeSmall
                    }
                    MouseArea {
                        id: ruleArea
                        anchors.fill: parent
                        anchors.margins: -4
                        enabled: !hdr.ghost
                        hoverEnabled: true
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        onContainsMouseChanged: hdr.wantHand(ruleArea, containsMouse)
                        onClicked: function (m) {
                            if (m.button === Qt.RightButton) {
                                if (ruleBox.isCustom) hdr.useDefaultPath()
                            } else if (hdr.list) {
                                hdr.list.bucketPickFolder(hdr.daw)
                            }
                        }
                        ToolTip.visible: containsMouse && !ruleBox.isCustom && hdr.info.rulePath !== "" && Theme.popupsOpen === 0
                        ToolTip.delay: 1000
                        ToolTip.text: hdr.info.rulePath
                        Component.onDestruction: hdr.wantHand(ruleArea, false)
                    }
                    Rectangle {
                        visible: ruleBox.isCustom
                        anchors.right: parent.right
                        anchors.rightMargin: 3
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18
                        height: 18
                        radius: 4
                        color: xArea.containsMouse ? (hdr.hdrDark ? Qt.rgba(1, 1, 1, 0.08) : Theme.hover) : "transparent"
                        opacity: ruleArea.containsMouse || xArea.containsMouse ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: Theme.fast } }
                        Text { anchors.centerIn: parent; text: "\u2715"; color: xArea.containsMouse ? hdr.ink.text : hdr.ink.muted; font.pixelSize: 10 }
                        MouseArea { id: xArea; anchors.fill: parent; hoverEnabled: true; onClicked: hdr.useDefaultPath() }
                    }
                }
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    BucketButton {
                        objectName: "bucketDestButton"
                        sym: "out"
                        onPressedDown: destMenu.menuPressed()
                        onClicked: hdr.clickDestinations()
                    }
                    BucketButton {
                        objectName: "bucketGear"
                        kind: "gear"
                        accent: hdr.info.custom
                        tip: hdr.gearTip
                        onClicked: if (hdr.list) hdr.list.bucketRunSettings(hdr.daw)
                    }
                    BucketButton {
                        objectName: "bucketCross"
                        kind: "cross"
                        tip: hdr.crossTip
                        onClicked: backend.queue.removeBucket(hdr.daw)
                    }
                }
            }
        }
        MouseArea {
            id: destArea
            x: destGroup.x + rightGroup.x + elements.x - 4
            y: (card.height - destGroup.height) / 2 - 4
            width: destGroup.width + 8
            height: destGroup.height + 8
            enabled: !hdr.ghost
            hoverEnabled: true
            onContainsMouseChanged: hdr.wantHand(destArea, containsMouse)
            onPressed: destMenu.menuPressed()
            onClicked: hdr.clickDestinations()
        }
    }

    readonly property var possibleDests: backend.destinationsFor(daw)
    DarkMenu {
        id: ctxMenu
        objectName: "bucketMenu"
        Action { text: "Custom path\u2026"; onTriggered: if (hdr.list) hdr.list.bucketPickFolder(hdr.daw) }
        Action {
            text: "Use default destination"
            enabled: { backend.queue.bucketRev; return backend.queue.bucketFolder(hdr.daw) !== "" }
            onTriggered: backend.queue.setBucketFolder(hdr.daw, "")
        }
        DarkMenu.Sep {}
        Action {
            text: "Settings for this bucket\u2026" + (hdr.ownCount > 0 ? " (" + hdr.ownCount + " set)" : "")
            onTriggered: if (hdr.list) hdr.list.bucketRunSettings(hdr.daw)
        }
        Action { text: "Copy this bucket's settings"; onTriggered: backend.queue.copyBucketSettings(hdr.daw) }
        Action { text: "Paste settings"; enabled: backend.queue.hasCopiedSettings; onTriggered: backend.queue.pasteBucketSettings(hdr.daw) }
        Action { text: "Clear this bucket's settings"; enabled: hdr.ownCount > 0; onTriggered: backend.queue.restoreBucketDefaults(hdr.daw) }
        DarkMenu.Sep {}
        Action { text: hdr.info.folded ? "Expand" : "Collapse"; enabled: !hdr.filtered; onTriggered: hdr.toggleFold() }
        Action { text: "Select"; enabled: !hdr.info.on; onTriggered: backend.queue.setBucketOn(hdr.daw, true) }
        Action { text: "Deselect"; enabled: hdr.info.on; onTriggered: backend.queue.setBucketOn(hdr.daw, false) }
        DarkMenu.Sep {}
        Action { text: "Remove from queue"; onTriggered: backend.queue.removeBucket(hdr.daw) }
    }
    Instantiator {
        model: hdr.possibleDests.length > 1 ? hdr.possibleDests : []
        delegate: Action {
            required property var modelData
            readonly property bool on: hdr.info.dests.indexOf(modelData) >= 0
            text: (on ? "\u2713 " : "") + "Convert to " + backend.dawName(modelData)
            onTriggered: backend.queue.setBucketDest(hdr.daw, modelData, !on)
        }
        onObjectAdded: function (index, object) { ctxMenu.insertAction(2 + index, object) }
        onObjectRemoved: function (index, object) { ctxMenu.removeAction(object) }
    }
    DarkMenu {
        id: destMenu
        title: "Destinations"
        Action { text: backend.dawName(hdr.daw) + " " + hdr.plural + " convert to"; enabled: false }
        DarkMenu.Sep {}
    }
    Instantiator {
        model: hdr.possibleDests
        delegate: Action {
            required property var modelData
            readonly property bool on: hdr.info.dests.indexOf(modelData) >= 0
            text: (on ? "\u2713 " : "") + backend.dawName(modelData)
            icon.name: "daw:" + modelData
            onTriggered: backend.queue.setBucketDest(hdr.daw, modelData, !on)
        }
        onObjectAdded: function (index, object) { destMenu.insertAction(2 + index, object) }
        onObjectRemoved: function (index, object) { destMenu.removeAction(object) }
    }
}
