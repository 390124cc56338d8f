import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQml.Models

// One queued file: its tick, check state and status line, its name, the media a copy would
// move, its destinations and folder, and its buttons. Everything shown comes from the queue
// model; every change goes through the backend.
Item {
    id: row
    // The folder's room: in a narrow row the folder gives way, so the name keeps its own.
    readonly property int folderRoom: width < 800 ? 240 : 340
    required property int index
    required property string path
    required property string daw
    required property string name
    required property string displayName
    required property bool renamed
    required property bool checked
    required property bool bucketOff
    required property bool marked
    required property bool pending
    required property int state
    required property string stateText
    required property bool collides
    required property string bytesText
    required property int sharedWith
    required property string dest
    required property bool overridden
    required property int overrideCount
    required property string overridesText
    required property var dests
    required property bool ownDests

    // The list the row stands in, when it stands in one; the queue pane's list functions.
    readonly property var list: ListView.view ? ListView.view : null
    readonly property int rowIndex: index
    readonly property string noun: backend.pathNoun(path, 1)
    readonly property string rowDaw: daw
    property string keepDaw: ""
    readonly property bool staged: pending
    readonly property bool locked: backend.runner.queueLocked
    readonly property bool hot: cardHover.hovered
    readonly property alias editingName: card.editingName

    // The status words and colours by check state; a collision overrides a ready or look row.
    readonly property bool collidingNow: collides && (state === 2 || state === 3)
    readonly property color dotTone: collidingNow ? Theme.danger
                                   : (state === 1 || state === 6) ? Theme.accent
                                   : (state === 2 || state === 4) ? Theme.ok
                                   : state === 3 ? Theme.attention
                                   : state === 5 ? Theme.danger : Theme.textFaint
    readonly property string labelStatus: collidingNow ? "failed"
                                        : (state === 1 || state === 6) ? "checking"
                                        : (state === 2 || state === 4) ? "ok"
                                        : state === 3 ? "look"
                                        : state === 5 ? "failed" : ""
    readonly property string savedAs: {
        if (!card.editingName) return ""
        const typed = nameEditor.text.trim()
        if (typed === "") return ""
        const file = backend.queue.fileNameFor(typed)
        return file !== typed ? "Will be saved as \u201c" + file + "\u201d" : ""
    }
    readonly property string statusLine: savedAs !== "" ? savedAs : collidingNow ? "Duplicate" : stateText
    readonly property color statusInk: savedAs !== "" ? Theme.attention
                                     : collidingNow ? Theme.danger
                                     : state === 3 ? Theme.attention
                                     : state === 5 ? Theme.danger
                                     : state === 2 ? Theme.countsText : Theme.textMuted
    readonly property string sharedTip: sharedWith + " " + backend.rowOutNoun(index, 2)
                                        + " share this audio folder and destination. The media is copied once."

    // The row's place in the list: folded away, drawn as part of a fold, leaving, or shifted by
    // the list's close-up and slide.
    readonly property bool foldedAway: {
        if (!list || list.foldRev === undefined) return false
        list.foldRev
        return list.foldGrouped && list.findText === "" && backend.queue.bucketFolded(rowDaw) && DelegateModel.inMatch
    }
    readonly property var foldSpan: list && list.foldAnimDaws ? list.foldAnimDaws[rowDaw] : undefined
    readonly property bool foldBusy: foldSpan !== undefined && rowIndex >= foldSpan[0] && rowIndex <= foldSpan[1]
    readonly property real foldH: foldBusy ? list.foldAnimH : foldedAway ? 0 : 1
    readonly property bool foldFading: foldSpan !== undefined
    readonly property real foldO: foldFading ? list.foldAnimO : 1
    property real leaveY: NaN
    property real leaveCY: 0
    property bool exitNoAnim: false
    property bool exitQuiet: false
    readonly property real leaveShift: list && rowIndex < 0 && !isNaN(leaveY) ? leaveY + (list.contentY - leaveCY) - y : 0
    readonly property real slideNow: list && list.slideOf ? list.slideOf(row) : 0
    readonly property real shiftY: list && list.rowCarry ? list.rowCarry(rowIndex) + slideNow + list.foldBelowRow(rowIndex) : 0
    readonly property real drawnBottom: y + leaveShift + shiftY + height
    readonly property real drawnTop: drawnBottom - height
    property bool dragging: false

    width: list ? list.width : 600
    height: pending ? 0 : exitQuiet ? 54 : 54 * foldH
    visible: !pending && (foldH > 0 || exitQuiet)
    transform: Translate { y: row.leaveShift + row.shiftY; x: row.foldBusy ? row.list.foldAnimX : 0 }
    Behavior on height {
        enabled: !row.exitNoAnim && !row.foldBusy && !(row.list && row.list.findSettling)
        NumberAnimation { duration: Theme.normal; easing.type: Easing.OutCubic }
    }
    Component.onDestruction: if (dragging) dropCard()

    Component.onCompleted: if (rowDaw !== "") keepDaw = rowDaw
    onRowDawChanged: if (rowDaw !== "") keepDaw = rowDaw

    // The row drag: the card lifts into the list view itself while its wrapper stays in the
    // list as the slot that moves.
    function liftCard() {
        list.holdDragIn(rowDaw, row, rowIndex)
        list.dragEdge = 0
        const at = card.mapToItem(list, 0, 0)
        dragging = true
        card.parent = list
        card.x = at.x
        card.y = at.y
        list.dragCard = card
        list.dragRow = row
    }
    function dropCard() {
        const at = rowIndex
        dragging = false
        card.parent = row
        card.x = 0
        card.y = 0
        if (list) {
            list.dragRow = null
            list.dragCard = null
            list.endDrag(at)
        }
    }
    function letGoGrip() {
        if (list) list.gripHeld = false
        shell.setGrabCursor(false)
        if (dragging) dropCard()
    }
    function wantCursor(who, on, shape) {
        if (!list || list.cursorOwner === undefined) return
        if (on) {
            list.cursorOwner = who
            list.cursorWant = shape
        } else if (list.cursorOwner === who) {
            list.cursorOwner = null
        }
    }
    function inItem(it, gx, gy, pad) {
        if (!it || !it.visible) return false
        const p = it.mapFromGlobal(gx, gy)
        return p.x >= -pad && p.y >= -pad && p.x < it.width + pad && p.y < it.height + pad
    }
    function pointOnName(gx, gy) { return inItem(letters, gx, gy, 0) }
    function pointOnTick(gx, gy) { return inItem(tick, gx, gy, 6) }
    function pointOnRemove(gx, gy) { return inItem(removeButton, gx, gy, 0) }
    function pointOnGrip(gx, gy) { return inItem(grip, gx, gy, 4) }
    function pointOnButton(gx, gy) {
        return pointOnTick(gx, gy) || pointOnRemove(gx, gy) || pointOnGrip(gx, gy) || inItem(buttons, gx, gy, 0)
            || inItem(labels, gx, gy, 0) || inItem(folderBox, gx, gy, 0) || inItem(nameX, gx, gy, 0)
    }
    function pointOnControl(gx, gy) { return pointOnButton(gx, gy) || pointOnName(gx, gy) }

    // The row's button: a painted symbol that stays where it is and keeps its tip when it
    // cannot act.
    component RowButton: Rectangle {
        id: rb
        property string glyph: ""
        property string tip: ""
        property bool actionEnabled: true
        property bool accent: false
        property bool doc: false
        readonly property bool held: backend.runner.queueLocked
        readonly property color ink: accent ? Theme.accentDot : Theme.text
        readonly property bool wantsHand: area.containsMouse && actionEnabled && !held
        property bool cardHot: false
        signal clicked()
        width: 24
        height: 24
        radius: Theme.radiusSmall
        color: area.containsMouse ? Theme.hover : Theme.clear(Theme.hover)
        opacity: !actionEnabled || held ? 0.18 : (cardHot || area.containsMouse || accent ? 1 : 0.3)
        Behavior on opacity { NumberAnimation { duration: Theme.fast } }
        Behavior on color { ColorAnimation { duration: Theme.fast } }
        GlyphIcon {
            anchors.centerIn: parent
            kind: rb.doc ? "page" : rb.glyph === "\u2699" ? "gear" : rb.glyph === "\u00d7" ? "cross" : rb.glyph === "\u29c9" ? "copy" : ""
            ink: rb.ink
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            onClicked: if (rb.actionEnabled && !rb.held) rb.clicked()
            ToolTip.visible: containsMouse && Theme.popupsOpen === 0 && rb.tip !== ""
            ToolTip.delay: 1000
            ToolTip.text: rb.tip
        }
        onWantsHandChanged: row.wantCursor(rb, wantsHand, Qt.PointingHandCursor)
        Component.onDestruction: row.wantCursor(rb, false, Qt.ArrowCursor)
    }

    Rectangle {
        id: card
        objectName: "rowCard"
        property bool editingName: false
        anchors.right: row.dragging ? undefined : parent.right
        anchors.verticalCenter: row.dragging ? undefined : parent.verticalCenter
        width: row.width - 8
        height: row.exitQuiet ? 0 : (54 - Theme.s2) * row.foldH
        visible: !row.exitQuiet
        clip: row.foldBusy
        radius: Theme.radius
        color: row.dragging ? Theme.raised : row.hot ? Theme.raised : Theme.surface
        border.width: 1
        border.color: row.dragging ? Theme.accent : row.collides ? Theme.danger : Theme.border
        z: row.dragging ? 100 : 0
        opacity: (row.bucketOff ? 0.42 : (row.checked ? 1 : 0.42)) * row.foldO
        Behavior on color { ColorAnimation { duration: Theme.fast } }
        Behavior on border.color { ColorAnimation { duration: Theme.fast } }
        Behavior on opacity { enabled: !row.foldFading; NumberAnimation { duration: Theme.normal } }

        HoverHandler { id: cardHover }

        readonly property color dawInk: { backend.dawRev; return backend.dawColor(row.rowDaw) }
        readonly property real tintStrength: Theme.itemFlat ? Theme.itemTintNow * (1 + Theme.tintBottom) / 2 : Theme.itemTintNow
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            visible: Theme.itemTintNow > 0
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(card.dawInk.r, card.dawInk.g, card.dawInk.b, card.tintStrength) }
                GradientStop {
                    position: 1
                    color: Qt.rgba(card.dawInk.r, card.dawInk.g, card.dawInk.b,
                                   Theme.itemFlat ? card.tintStrength : Theme.itemTintNow * Theme.tintBottom)
                }
            }
        }
        Rectangle {
            objectName: "collisionLayer"
            anchors.fill: parent
            radius: parent.radius
            color: Theme.danger
            opacity: row.collides ? (row.hot ? 0.13 : 0.08) : 0
            Behavior on opacity { NumberAnimation { duration: Theme.fast } }
        }
        Rectangle {
            objectName: "highlightLayer"
            anchors.fill: parent
            radius: parent.radius
            color: card.dawInk
            opacity: row.marked ? (row.hot ? 0.26 : 0.18) : 0
            Behavior on opacity { NumberAnimation { duration: Theme.fast } }
        }

        MouseArea {
            objectName: "rowMenuArea"
            anchors.fill: parent
            acceptedButtons: Qt.RightButton
            onClicked: row.ctxMenu().popup()
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: Theme.s2
            anchors.rightMargin: Theme.s3
            spacing: Theme.s3

            Item {
                id: grip
                objectName: "rowGrip"
                Layout.preferredWidth: 14
                Layout.preferredHeight: 24
                readonly property bool usable: Theme.queueFilter === "" && !row.locked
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
                            color: Theme.textFaint
                            opacity: !grip.usable ? 0.18 : (row.hot ? 1 : 0.35)
                        }
                    }
                }
                MouseArea {
                    id: gripArea
                    objectName: "rowGripArea"
                    anchors.fill: parent
                    anchors.margins: -4
                    enabled: grip.usable
                    hoverEnabled: true
                    preventStealing: true
                    property real pressGY: 0
                    property real cardY0: 0
                    onContainsMouseChanged: row.wantCursor(grip, containsMouse, Qt.OpenHandCursor)
                    onPressed: function (m) {
                        if (card.editingName) card.cancelRename()
                        pressGY = mapToGlobal(m.x, m.y).y
                        if (row.list) row.list.gripHeld = true
                        shell.setGrabCursor(true)
                    }
                    onPositionChanged: function (m) {
                        const gy = mapToGlobal(m.x, m.y).y
                        if (!row.dragging) {
                            if (!pressed || !row.list || Math.abs(gy - pressGY) < Qt.styleHints.startDragDistance) return
                            row.liftCard()
                            cardY0 = card.y
                        }
                        const lim = row.list.cardLimits(card.height)
                        card.y = Math.max(lim[0], Math.min(lim[1], cardY0 + gy - pressGY))
                    }
                    onReleased: row.letGoGrip()
                    onCanceled: row.letGoGrip()
                }
            }
            Checkbox {
                id: tick
                objectName: "rowTick"
                size: 18
                checked: row.checked
                enabled: !row.locked
                onToggled: function (on) { backend.queue.setCheckedRowOrMarked(row.rowIndex, on) }
            }
            Dot {
                id: statusDot
                objectName: "statusDot"
                size: 8
                tone: row.dotTone
                pulsing: row.state === 1 || row.state === 6
            }
            Item {
                id: nameColumn
                Layout.fillWidth: true
                Layout.preferredWidth: 0
                Layout.preferredHeight: 34

                Item {
                    id: nameSlot
                    width: parent.width
                    height: 18
                    clip: true
                    readonly property real inset: row.renamed ? Theme.s2 : 0
                    readonly property real lead: row.renamed ? 7 + inset + 22 : 7
                    readonly property real extRoom: extText.text === "" ? 0 : Math.ceil(extText.implicitWidth + lead)

                    Rectangle {
                        objectName: "nameBox"
                        visible: row.renamed && !card.editingName
                        width: nameSlot.inset + Math.min(letters.width, nameSlot.width) + 22
                        height: nameSlot.height
                        radius: Theme.radiusSmall
                        color: "transparent"
                        border.color: Theme.accentDim
                        HoverHandler { id: boxHover }
                    }
                    Text {
                        id: nameText
                        objectName: "rowName"
                        x: nameSlot.inset
                        width: Math.max(0, nameSlot.width - nameSlot.extRoom - x)
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !card.editingName
                        text: row.displayName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: row.renamed ? Theme.accent : Theme.text
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSize
                        font.weight: Font.Medium
                    }
                    Item {
                        id: letters
                        objectName: "nameLetters"
                        x: nameText.x
                        width: nameText.truncated ? nameText.width : Math.min(nameText.contentWidth, nameText.width)
                        height: nameSlot.height
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.verticalCenterOffset: -2
                        visible: !card.editingName
                        property bool tapping: false
                        property point tapAt
                        property double tapWhen: 0
                        property bool wasMarked: false
                        MouseArea {
                            anchors.fill: parent
                            hoverEnabled: true
                            onPressed: function (mouse) {
                                letters.tapping = mouse.modifiers === Qt.NoModifier
                                letters.tapAt = Qt.point(mouse.x, mouse.y)
                                letters.tapWhen = Date.now()
                                letters.wasMarked = row.marked
                            }
                            onPositionChanged: function (mouse) {
                                if (letters.tapping && (Math.abs(mouse.x - letters.tapAt.x) > 4 || Math.abs(mouse.y - letters.tapAt.y) > 4))
                                    letters.tapping = false
                            }
                            onCanceled: letters.tapping = false
                            onReleased: {
                                if (!letters.tapping) return
                                letters.tapping = false
                                if (Date.now() - letters.tapWhen > 600) return
                                card.startRename()
                                if (letters.wasMarked) Qt.callLater(card.keepMarked)
                            }
                            ToolTip.visible: containsMouse && row.renamed && Theme.popupsOpen === 0
                            ToolTip.delay: 1300
                            ToolTip.text: "Renamed from " + row.name
                        }
                    }
                    CloseX {
                        id: nameX
                        objectName: "nameX"
                        visible: row.renamed && !card.editingName
                        width: 16
                        height: 16
                        x: nameSlot.inset + Math.min(letters.width, nameSlot.width) + 22 - width - 2
                        anchors.verticalCenter: parent.verticalCenter
                        opacity: (boxHover.hovered || nameXHover.hovered) && !row.locked ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: Theme.fast } }
                        HoverHandler { id: nameXHover }
                        onClicked: if (!row.locked) backend.queue.setRowName(row.rowIndex, "")
                    }
                    Text {
                        id: extText
                        objectName: "rowExt"
                        visible: !card.editingName && text !== ""
                        x: letters.width + nameSlot.lead
                        anchors.baseline: nameText.baseline
                        text: backend.extOfPath(row.path)
                        textFormat: Text.PlainText
                        color: Theme.textFaint
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSizeSmall - 1
                    }
                    TextInput {
                        id: nameEditor
                        objectName: "nameEditor"
                        anchors.fill: parent
                        visible: card.editingName
                        verticalAlignment: TextInput.AlignVCenter
                        clip: true
                        maximumLength: 100
                        selectByMouse: true
                        selectionColor: Theme.selection
                        selectedTextColor: Theme.text
                        color: Theme.text
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSize
                        font.weight: Font.Medium
                        Keys.onReturnPressed: function (event) { card.commitRename(); event.accepted = true }
                        Keys.onEnterPressed: function (event) { card.commitRename(); event.accepted = true }
                        Keys.onEscapePressed: function (event) { card.cancelRename(); event.accepted = true }
                        Keys.onShortcutOverride: function (event) { event.accepted = event.key === Qt.Key_Escape }
                        onActiveFocusChanged: if (!activeFocus && card.editingName) card.endOnFocusLoss()
                        EditMenu {}
                    }
                }
                Text {
                    id: statusText
                    objectName: "statusLine"
                    y: 19
                    readonly property var parts: row.statusLine.split("\u001f")
                    readonly property bool split: parts.length > 1
                    // Without media copied the line runs on over the empty size column, up to the
                    // destination labels (which stand further left the narrower the folder is).
                    readonly property real spare: destCell.x + labels.x - Theme.s3 - (nameColumn.x + nameColumn.width)
                    width: backend.settings.copyMedia ? nameColumn.width : nameColumn.width + Math.max(0, spare)
                    height: 15
                    text: split ? "<font color=\"" + Theme.hex6(Theme.countsText) + "\">" + Theme.escReport(parts[0]) + " \u00b7 </font>"
                                  + "<font color=\"" + Theme.hex6(Theme.attention) + "\">" + Theme.escReport(parts.slice(1).join(" ")) + "</font>"
                                : row.statusLine
                    textFormat: split ? Text.StyledText : Text.PlainText
                    color: row.statusInk
                    elide: Text.ElideRight
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeSmall
                    Behavior on color { ColorAnimation { duration: Theme.normal } }
                    property bool built: false
                    Component.onCompleted: built = true
                    onTextChanged: if (built) fadeIn.restart()
                    NumberAnimation { id: fadeIn; target: statusText; property: "opacity"; from: 0.2; to: 1; duration: Theme.normal }
                    HoverHandler { id: statusHover }
                    // A failed row's sentence cut short opens whole at a click.
                    readonly property bool opensReason: row.state === 5 && !row.collidingNow && truncated
                    MouseArea {
                        objectName: "statusReason"
                        width: Math.min(parent.width, parent.contentWidth)
                        height: parent.height
                        enabled: parent.opensReason && row.list !== null && row.list.showReason !== undefined
                        cursorShape: Qt.PointingHandCursor
                        onClicked: row.list.showReason(row.displayName, row.statusLine)
                    }
                    ToolTip.visible: statusHover.hovered && truncated && Theme.popupsOpen === 0
                    ToolTip.delay: 900
                    ToolTip.text: parts.join(" \u00b7 ")
                }
            }
            Item {
                id: sizeCell
                objectName: "sizeCell"
                Layout.preferredWidth: 96
                Layout.preferredHeight: 30
                opacity: backend.settings.copyMedia ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: Theme.normal } }
                Text {
                    id: sizeText
                    objectName: "sizeText"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.bytesText === "" ? "no media" : row.bytesText + (row.sharedWith > 1 ? ", shared" : "")
                    textFormat: Text.PlainText
                    color: row.bytesText === "" ? Theme.textFaint : Theme.textMuted
                    font.family: Theme.monoFont
                    font.pixelSize: Theme.fontSizeMono
                    HoverHandler { id: sizeHover }
                    ToolTip.visible: sizeHover.hovered && sizeCell.opacity > 0.5 && row.sharedWith > 1 && Theme.popupsOpen === 0
                    ToolTip.delay: 900
                    ToolTip.text: row.sharedTip
                }
            }
            Item {
                id: destCell
                Layout.preferredWidth: 0
                Layout.preferredHeight: 30
                Row {
                    id: labels
                    objectName: "destLabels"
                    spacing: Theme.s2
                    anchors.verticalCenter: parent.verticalCenter
                    x: Theme.s3 + row.folderRoom - folderBox.width - Theme.s1 - labels.width
                    Rectangle {
                        visible: row.ownDests
                        width: 8
                        height: 8
                        radius: 4
                        anchors.verticalCenter: parent.verticalCenter
                        color: "transparent"
                        border.width: 1.5
                        border.color: Theme.accent
                    }
                    Repeater {
                        model: row.dests
                        Item {
                            required property string modelData
                            width: destLabel.status === "" ? destLabel.implicitWidth + 13 : destLabel.implicitWidth
                            height: 22
                            Rectangle {
                                width: destLabel.boxWidth
                                height: 22
                                radius: Theme.radiusSmall
                                color: labelArea.containsMouse ? Theme.hover : Theme.clear(Theme.hover)
                                Behavior on color { ColorAnimation { duration: Theme.fast } }
                            }
                            DestLabel {
                                id: destLabel
                                daw: parent.modelData
                                showExt: true
                                status: backend.queue.destConverts(row.rowDaw, parent.modelData) ? row.labelStatus : ""
                            }
                            MouseArea {
                                id: labelArea
                                width: destLabel.boxWidth
                                height: 22
                                hoverEnabled: true
                                enabled: !row.locked
                                property bool menuShown: false
                                onContainsMouseChanged: row.wantCursor(labelArea, containsMouse, Qt.PointingHandCursor)
                                onPositionChanged: menuShown = false
                                onPressed: {
                                    menuShown = true
                                    row.destPickMenu().menuPressed()
                                }
                                onClicked: row.destPickMenu().popupHere()
                                ToolTip.visible: containsMouse && !menuShown && Theme.popupsOpen === 0
                                ToolTip.delay: 1000
                                ToolTip.text: "Destinations for this " + row.noun
                            }
                        }
                    }
                }
            }
            Item {
                id: folderCell
                Layout.preferredWidth: row.folderRoom
                Layout.preferredHeight: 30
                Rectangle {
                    id: folderBox
                    objectName: "folderBox"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    height: 30
                    width: Math.min(row.folderRoom, folderText.implicitWidth + 2 * Theme.s2 + (row.overridden ? 20 : 0))
                    radius: Theme.radiusSmall
                    color: folderArea.containsMouse ? Theme.hover : Theme.clear(Theme.hover)
                    border.color: row.overridden ? Theme.accentDim : "transparent"
                    border.width: 1
                    Behavior on color { ColorAnimation { duration: Theme.fast } }
                    Text {
                        id: folderText
                        objectName: "folderText"
                        anchors.fill: parent
                        anchors.leftMargin: Theme.s2
                        anchors.rightMargin: Theme.s2 + (row.overridden ? 20 : 0)
                        horizontalAlignment: Text.AlignRight
                        verticalAlignment: Text.AlignVCenter
                        text: row.dest === "" ? "no folder chosen yet" : row.dest
                        textFormat: Text.PlainText
                        font.italic: row.dest === ""
                        elide: Text.ElideMiddle
                        color: row.dest === "" ? Theme.textFaint : row.overridden ? Theme.accent : Theme.textMuted
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSizeSmall
                        Behavior on color { ColorAnimation { duration: Theme.fast } }
                    }
                    MouseArea {
                        id: folderArea
                        anchors.fill: parent
                        hoverEnabled: true
                        enabled: !row.locked
                        onContainsMouseChanged: row.wantCursor(folderArea, containsMouse, Qt.PointingHandCursor)
                        onClicked: card.startDest()
                    }
                    CloseX {
                        visible: row.overridden
                        width: 18
                        height: 18
                        anchors.right: parent.right
                        anchors.rightMargin: 3
                        anchors.verticalCenter: parent.verticalCenter
                        opacity: (folderArea.containsMouse || hovered) && !row.locked ? 1 : 0
                        readonly property bool hovered: folderXHover.hovered
                        HoverHandler { id: folderXHover }
                        Behavior on opacity { NumberAnimation { duration: Theme.fast } }
                        onClicked: if (!row.locked) backend.queue.clearRowDestination(row.rowIndex)
                    }
                }
            }
            Row {
                id: buttons
                spacing: 2
                Item {
                    width: 24
                    height: 24
                    RowButton {
                        objectName: "reportButton"
                        doc: true
                        cardHot: row.hot
                        actionEnabled: !backend.history.reportBusy
                        tip: backend.history.reportBusy ? "A report is in progress" : "Open the preflight report"
                        onClicked: backend.runner.previewReport(row.rowIndex)
                    }
                    Rectangle {
                        objectName: "reportBadge"
                        visible: row.state === 3
                        x: 14
                        y: 1
                        width: 7
                        height: 7
                        radius: 3.5
                        color: Theme.attentionDot
                        border.width: Theme.dark ? 1 : 0
                        border.color: Theme.surface
                    }
                }
                RowButton {
                    glyph: "\u29c9"
                    cardHot: row.hot
                    tip: "Duplicate this " + row.noun
                    onClicked: if (row.list && row.list.duplicateRow) row.list.duplicateRow(row.rowIndex, row.displayName)
                }
                Item {
                    width: 24
                    height: 24
                    RowButton {
                        glyph: "\u2699"
                        cardHot: row.hot
                        accent: row.overrideCount > 0
                        tip: row.overrideCount > 0
                             ? "Custom settings for this " + row.noun + ":\n" + row.overridesText.split(" \u00b7 ").join("\n")
                             : "Settings for this " + row.noun
                        onClicked: if (row.list && row.list.rowSettings) row.list.rowSettings(row.rowIndex, row.displayName)
                    }
                    Rectangle {
                        x: 17
                        y: 1
                        width: 7
                        height: 7
                        radius: 3.5
                        color: Theme.accentDot
                        border.width: Theme.dark ? 1 : 0
                        border.color: Theme.surface
                        opacity: row.overrideCount > 0 && !card.editingName ? 1 : 0
                        visible: opacity > 0
                        Behavior on opacity { NumberAnimation { duration: Theme.normal; easing.type: Easing.OutCubic } }
                    }
                }
                RowButton {
                    id: removeButton
                    objectName: "removeButton"
                    glyph: "\u00d7"
                    cardHot: row.hot
                    tip: row.marked && backend.queue.queueMarkedCount > 1
                         ? "Remove " + backend.queue.queueMarkedCount + " " + backend.queueNoun(2, backend.queue.bucketRev) + " from the queue"
                         : "Remove from queue"
                    onClicked: backend.queue.removeRowOrMarked(row.rowIndex)
                }
            }
        }

        function startRename() {
            if (row.locked) return
            editingName = true
            nameEditor.text = backend.queue.rowBaseName(row.rowIndex)
            nameEditor.forceActiveFocus()
            nameEditor.selectAll()
        }
        function commitRename() {
            const text = nameEditor.text
            editingName = false
            nameEditor.focus = false
            backend.queue.setRowName(row.rowIndex, text)
        }
        function cancelRename() {
            editingName = false
            nameEditor.text = row.displayName
            nameEditor.focus = false
        }
        function endOnFocusLoss() {
            if (nameEditor.text.trim() !== "") commitRename()
            else cancelRename()
        }
        function keepMarked() {
            if (row.rowIndex < 0 || row.marked) return
            backend.queue.setQueueMarked(row.rowIndex, true)
            backend.queue.queueCurrent = row.rowIndex
        }
        function startDest() {
            if (row.locked) return
            if (row.list && row.list.pickDest) row.list.pickDest(row.rowIndex)
        }
    }


    // The row menu and the Destinations menu, built the first time they are asked for.
    readonly property var dawChoices: { backend.queue.bucketRev; return backend.destinationsFor(rowDaw) }
    readonly property bool many: marked && backend.queue.queueMarkedCount > 1
    readonly property string pasteLabel: {
        const n = backend.queue.queueMarkedCount
        const none = String(backend.queue.copiedSettingsText).indexOf("nothing pinned") === 0
        const noun1 = backend.queueNoun(1, backend.queue.bucketRev)
        if (!backend.queue.hasCopiedSettings) return "Paste settings"
        if (marked && n > 1)
            return none ? "Clear settings on all " + n + " highlighted (copied " + noun1 + " has no settings)"
                        : "Paste settings onto all " + n + " highlighted"
        return none ? "Paste: clears settings (copied " + noun1 + " has none)" : "Paste settings"
    }
    Loader { id: ctxLoader; active: false; sourceComponent: ctxComponent }
    Loader { id: destLoader; active: false; sourceComponent: destComponent }
    function ctxMenu() {
        ctxLoader.active = true
        return ctxLoader.item
    }
    function destPickMenu() {
        destLoader.active = true
        return destLoader.item
    }
    Component {
        id: ctxComponent
        DarkMenu {
            id: ctx
            title: "Row"
            Action { text: "Rename\u2026\t" + Theme.keys("F2"); onTriggered: card.startRename() }
            Action { text: "Use " + row.noun + "'s own name"; enabled: row.renamed; onTriggered: backend.queue.setRowName(row.rowIndex, "") }
            Action { text: "Custom path\u2026"; onTriggered: card.startDest() }
            Action { text: "Use default destination"; enabled: row.overridden; onTriggered: backend.queue.clearRowDestination(row.rowIndex) }
            DarkMenu.Sep {}
            Action {
                text: row.overrideCount > 0 ? "Settings for this " + row.noun + "\u2026 (" + Theme.num(row.overrideCount) + " pinned)"
                                            : "Settings for this " + row.noun + "\u2026"
                onTriggered: if (row.list && row.list.rowSettings) row.list.rowSettings(row.rowIndex, row.displayName)
            }
            Action { text: "Copy this " + row.noun + "'s settings\t" + Theme.keys("Ctrl+C"); onTriggered: backend.queue.copyRowSettings(row.rowIndex) }
            Action { text: row.pasteLabel + "\t" + Theme.keys("Alt+V"); enabled: backend.queue.hasCopiedSettings; onTriggered: backend.queue.pasteRowSettings(row.rowIndex) }
            Action {
                text: row.many ? "Clear settings on all " + Theme.num(backend.queue.queueMarkedCount) + " highlighted" : "Clear this " + row.noun + "'s settings"
                enabled: { backend.queue.bucketRev; return backend.queue.anySettingsIn(row.rowIndex) }
                onTriggered: backend.queue.clearRowSettingsOrMarked(row.rowIndex)
            }
            DarkMenu.Sep {}
            Action { text: "Display report"; enabled: !backend.history.reportBusy; onTriggered: backend.runner.previewReport(row.rowIndex) }
            Action { text: "Details\u2026"; onTriggered: if (row.list && row.list.rowDetails) row.list.rowDetails(row.rowIndex) }
            Action { text: "Duplicate\u2026"; onTriggered: if (row.list && row.list.duplicateRow) row.list.duplicateRow(row.rowIndex, row.displayName) }
            Action { text: "Reveal " + row.noun + " " + Theme.revealIn; onTriggered: backend.revealPath(row.path) }
            DarkMenu.Sep {}
            Action {
                text: row.many ? "Select (" + Theme.num(backend.queue.queueMarkedCount) + ")" : "Select"
                enabled: row.many || !row.checked
                onTriggered: backend.queue.setCheckedRowOrMarked(row.rowIndex, true)
            }
            Action {
                text: row.many ? "Deselect (" + Theme.num(backend.queue.queueMarkedCount) + ")" : "Deselect"
                enabled: row.many || row.checked
                onTriggered: backend.queue.setCheckedRowOrMarked(row.rowIndex, false)
            }
            DarkMenu.Sep {}
            Action {
                text: (row.many ? "Remove (" + Theme.num(backend.queue.queueMarkedCount) + ")" : "Remove from queue") + "\t" + Theme.keys("Delete")
                onTriggered: backend.queue.removeRowOrMarked(row.rowIndex)
            }
            // One entry per destination DAW when there is a choice, then the way back to the
            // bucket's destinations, after "Use default destination".
            Instantiator {
                model: row.dawChoices.length > 1 ? row.dawChoices.concat([""]) : []
                delegate: Action {
                    required property var modelData
                    readonly property bool on: row.dests.indexOf(modelData) >= 0
                    text: modelData === "" ? "Use the destinations of the " + backend.dawName(row.rowDaw) + " bucket"
                                           : (on ? "\u2713 " : "") + "Convert to " + backend.dawName(modelData)
                    enabled: modelData !== "" || row.ownDests
                    onTriggered: modelData === "" ? backend.queue.clearRowDests(row.rowIndex) : backend.queue.setRowDest(row.rowIndex, modelData, !on)
                }
                onObjectAdded: function (index, object) { ctx.insertAction(4 + index, object) }
                onObjectRemoved: function (index, object) { ctx.removeAction(object) }
            }
        }
    }
    Component {
        id: destComponent
        DarkMenu {
            id: destPick
            title: "Destinations"
            Action { text: "This " + row.noun + " converts to"; enabled: false }
            DarkMenu.Sep {}
            DarkMenu.Sep {}
            Action {
                text: "Use the destinations of the " + backend.dawName(row.rowDaw) + " bucket"
                enabled: row.ownDests
                onTriggered: backend.queue.clearRowDests(row.rowIndex)
            }
            Instantiator {
                model: row.dawChoices
                delegate: Action {
                    required property var modelData
                    readonly property bool on: row.dests.indexOf(modelData) >= 0
                    text: (on ? "\u2713 " : "") + backend.dawName(modelData)
                    icon.name: "daw:" + modelData
                    onTriggered: backend.queue.setRowDest(row.rowIndex, modelData, !on)
                }
                onObjectAdded: function (index, object) { destPick.insertAction(2 + index, object) }
                onObjectRemoved: function (index, object) { destPick.removeAction(object) }
            }
        }
    }
    Connections {
        target: backend
        function onPointerPressed(x, y, button, mods) {
            if (!card.editingName) return
            if (row.pointOnGrip(x + row.Window.window.x, y + row.Window.window.y)) {
                card.cancelRename()
                return
            }
            const p = nameEditor.mapFromItem(null, x, y)
            if (p.x < 0 || p.y < 0 || p.x >= nameEditor.width || p.y >= nameEditor.height) card.endOnFocusLoss()
        }
    }
    Connections {
        target: backend.queue
        function onRenameRequested(i) { if (i === row.rowIndex) card.startRename() }
    }
    DropArea {
        anchors.fill: parent
        keys: ["queue-row"]
    }
}
