import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQml.Models

// The Queue tab: its header of counts and links, its warnings, the list of queued files in
// buckets by source DAW, the drop target over the whole pane and the two Add pickers.
Item {
    id: pane
    property int keyPane: 2
    property bool runShown: false
    readonly property bool lockShown: runShown && backend.runner.queueLocked
    readonly property int pageRows: Math.max(1, Math.floor(list.height / 54) - 1)
    property double lastPageAt: 0
    readonly property real neededWidth: queueCol.implicitWidth + 2 * Theme.s5
    // Narrower than the header rows' full spacing: the gaps close up, the count's slot is made
    // for four digits, the fold links say one word and the warnings and Filter box narrow.
    readonly property bool tight: width < 950
    property alias list: list
    property alias drop: drop
    property alias addFiles: addFiles
    property alias addFolder: addFolder
    signal tourRequested()
    signal paneTaken()

    // The pane's text link: muted, the text colour under the pointer, red when `danger`.
    component LinkText: Text {
        id: link
        property bool danger: false
        property bool active: true
        // Said while the pointer rests on the link, when its words are shortened.
        property string tip: ""
        readonly property bool hot: linkArea.containsMouse && active
        signal clicked()
        signal pressedDown()
        leftPadding: Theme.s3
        textFormat: Text.PlainText
        font.family: Theme.uiFont
        font.pixelSize: Theme.fontSizeSmall
        color: danger ? (hot ? Qt.lighter(Theme.danger, 1.25) : Qt.darker(Theme.danger, 1.25))
                      : (hot ? Theme.text : Theme.textMuted)
        Behavior on color { ColorAnimation { duration: Theme.fast } }
        Behavior on opacity { NumberAnimation { duration: Theme.fast } }
        MouseArea {
            id: linkArea
            anchors.fill: parent
            hoverEnabled: true
            enabled: link.active
            cursorShape: link.active ? Qt.PointingHandCursor : Qt.ArrowCursor
            onPressed: link.pressedDown()
            onClicked: link.clicked()
            ToolTip.visible: containsMouse && link.tip !== "" && Theme.popupsOpen === 0
            ToolTip.delay: 900
            ToolTip.text: link.tip
        }
    }

    function relayout() {
        list.forceLayout()
        list.returnToBounds()
    }
    function glideToRow(r) { list.glideToRow(r) }
    function scrollHome() { list.glideToRow(0) }
    function scrollEnd() { list.glideToRow(backend.queue.queueCount) }
    function topRow() { return Math.round((list.contentY - list.originY) / 54) }
    function pageBy(dir) {
        const now = Date.now()
        const repeat = now - lastPageAt < 250
        lastPageAt = now
        const slot = Math.max(0, topRow() + dir * pageRows)
        const r = backend.queue.queueRowAtSlot(slot)
        if (repeat) list.jumpToSlot(slot, r)
        else list.glideToSlot(slot, r)
    }
    function pageUp() { pageBy(-1) }
    function pageDown() { pageBy(1) }
    // While a run holds the queue every add is dropped, so the pickers stand down.
    function importFiles() { if (!backend.runner.queueLocked) addFiles.open() }
    function importFolder() { if (!backend.runner.queueLocked) addFolder.open() }
    function walkCollisions() { collisionWarning.walk() }
    function rowSettings(i, name) { list.rowSettings(i, name) }
    function rowDetails(i) { list.rowDetails(i) }
    function duplicateRow(i, name) { list.duplicateRow(i, name) }
    function pickDest(i) {
        rowDest.forRow = i
        rowDest.count = backend.queue.selectionCountFor(i)
        rowDest.open()
    }
    // A walk's landing: the row's bucket open, the row in view, the only marked row and current.
    function showRow(r) {
        if (backend.queue.anyBucketFolded) {
            backend.queue.openBucketOf(r)
            list.forceLayout()
        }
        list.glideToRow(r)
        backend.queue.clearQueueMarks()
        backend.queue.setQueueMarked(r, true)
        backend.queue.queueCurrent = r
    }

    // A drag that would add nothing is refused on its way in.
    function wouldAddNothing(drag) {
        if (backend.runner.queueLocked) return true
        const f = drag.formats
        if (f.indexOf("application/x-harlune-bucket") >= 0 || f.indexOf("application/x-harlune-header") >= 0
                || f.indexOf("application/x-harlune-folder") >= 0)
            return false
        if (f.indexOf("application/x-harlune-session") >= 0)
            return backend.queue.allQueued([String(drag.getDataAsString("application/x-harlune-session"))])
        const files = fileUrls(drag.urls)
        if (files.length > 0) return backend.queue.allQueued(files.map(function (u) { return backend.localPath(u) }))
        return false
    }
    // Only local files and folders are queued: a web address is not a path.
    function fileUrls(urls) {
        const out = []
        for (let i = 0; i < (urls ? urls.length : 0); ++i) {
            const u = String(urls[i])
            if (u.indexOf("file:") === 0) out.push(u)
        }
        return out
    }
    function dropped(drop) {
        const f = drop.formats
        if (f.indexOf("application/x-harlune-bucket") >= 0)
            backend.queue.addBucketToQueue(String(drop.getDataAsString("application/x-harlune-bucket")))
        else if (f.indexOf("application/x-harlune-header") >= 0)
            backend.queue.addHeaderToQueue(String(drop.getDataAsString("application/x-harlune-header")))
        else if (f.indexOf("application/x-harlune-folder") >= 0)
            backend.queue.addFolderToQueue(String(drop.getDataAsString("application/x-harlune-folder")))
        else if (f.indexOf("application/x-harlune-session") >= 0)
            backend.queue.addPaths([String(drop.getDataAsString("application/x-harlune-session"))])
        else {
            const files = fileUrls(drop.urls)
            if (files.length > 0) backend.queue.addUrls(files)
        }
        drop.acceptProposedAction()
    }

    Timer {
        id: runGrace
        interval: 250
        onTriggered: pane.runShown = backend.runner.converting
    }
    // The developer harness's scripted presses, taken as presses of row i's tick and remove button
    // (here once: a row's own handler would see the next row take the index of one removed).
    Connections {
        target: backend
        function onDevPressTick(i) {
            if (i >= 0 && i < backend.queue.queueCount && !backend.runner.queueLocked)
                backend.queue.setCheckedRowOrMarked(i, !backend.queue.rowChecked(i))
        }
        function onDevPressRemove(i) {
            if (i >= 0 && i < backend.queue.queueCount) backend.queue.removeRowOrMarked(i)
        }
    }
    Connections {
        target: backend.runner
        function onConvertChanged() {
            if (!backend.runner.converting) {
                pane.runShown = false
                runGrace.stop()
            } else if (!pane.runShown && !runGrace.running) {
                runGrace.start()
            }
        }
    }
    Connections {
        target: backend.queue
        function onCopiesShown(first) {
            Qt.callLater(function () {
                pane.glideToRow(first)
                backend.queue.queueCurrent = first
            })
        }
        function onRowNudged(i) {
            Qt.callLater(function () {
                pane.glideToRow(i)
                backend.queue.clearQueueMarks()
                backend.queue.setQueueMarked(i, true)
                backend.queue.queueCurrent = i
            })
        }
        function onQueueChanged() {
            if (backend.queue.queueCount !== collisionWarning.knownCount) {
                collisionWarning.knownCount = backend.queue.queueCount
                collisionWarning.lastShown = -1
            }
        }
    }
    onVisibleChanged: if (visible) Qt.callLater(relayout)
    Connections {
        target: Qt.application
        function onStateChanged() { if (Qt.application.state === Qt.ApplicationActive && pane.visible) Qt.callLater(pane.relayout) }
    }
    onKeyPaneChanged: if (keyPane === 2 && visible) list.forceActiveFocus()

    ColumnLayout {
        id: queueCol
        objectName: "queueCol"
        anchors.fill: parent
        anchors.leftMargin: pane.tight ? Theme.s4 : Theme.s5
        anchors.rightMargin: pane.tight ? Theme.s4 : Theme.s5
        anchors.topMargin: Theme.s3
        spacing: Theme.s3
        readonly property bool hasRows: backend.queue.queueCount > 0

        RowLayout {
            id: headerRow
            Layout.fillWidth: true

            Text {
                id: countText
                objectName: "countText"
                property int liveN: backend.queue.checkedCount
                property int liveOf: backend.queue.queueCount
                property string curText: ""
                property string prevText: ""
                function note() {
                    if (liveOf <= 0) return
                    const t = Theme.num(liveN) + " of " + Theme.num(liveOf) + " selected"
                    if (t === curText) return
                    prevText = curText === "" ? t : curText
                    curText = t
                }
                onLiveNChanged: note()
                onLiveOfChanged: note()
                Component.onCompleted: note()
                TextMetrics { id: countMeasure; font: countText.font; text: pane.tight ? "9,999 of 9,999 selected" : "99,999 of 99,999 selected" }
                Layout.preferredWidth: Math.ceil(countMeasure.advanceWidth) + (pane.tight ? Theme.s2 : Theme.s5)
                Layout.minimumWidth: Layout.preferredWidth
                Layout.maximumWidth: Layout.preferredWidth
                text: liveOf > 0 ? curText : prevText
                textFormat: Text.PlainText
                color: Theme.accent
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeSmall
                opacity: queueCol.hasRows ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: Theme.fast } }
            }
            Item {
                id: tickSlot
                Layout.preferredWidth: pane.tight ? 136 : 156
                Layout.minimumWidth: pane.tight ? 136 : 156
                Layout.maximumWidth: pane.tight ? 136 : 156
                Layout.preferredHeight: 18
                // The ticks cannot change while a run holds the queue: the links give their room
                // to the lock line.
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: pane.tight ? Theme.s2 : Theme.s4
                    opacity: queueCol.hasRows && !pane.lockShown ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: Theme.fast } }
                    LinkText {
                        objectName: "deselectAllLink"
                        leftPadding: 0
                        text: "Deselect all"
                        opacity: queueCol.hasRows && backend.queue.queueAnythingOn ? 1 : 0
                        active: opacity > 0 && !pane.lockShown
                        onClicked: backend.queue.setAllChecked(false)
                    }
                    LinkText {
                        objectName: "selectAllLink"
                        leftPadding: 0
                        text: "Select all"
                        opacity: queueCol.hasRows && backend.queue.queueAnythingOff ? 1 : 0
                        active: opacity > 0 && !pane.lockShown
                        onClicked: backend.queue.setAllChecked(true)
                    }
                }
            }
            Item {
                id: lockSlot
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.preferredWidth: 0
                Layout.preferredHeight: lockFont.height
                FontMetrics { id: lockFont; font: lockLine.font }
                TextMetrics { id: lockWhole; font: lockLine.font; text: lockLine.text }
                TextMetrics { id: lockFirst; font: lockLine.font; text: "Locked while converting." }
                TextMetrics { id: lockSecond; font: lockLine.font; text: "Pause to make changes." }
                Text {
                    id: lockLine
                    objectName: "lockLine"
                    // From the tick links' place to the end of the slot; where the whole line is
                    // longer, one sentence on each of two lines, over the row's margins.
                    readonly property real room: lockSlot.x + lockSlot.width - tickSlot.x
                    x: tickSlot.x - lockSlot.x
                    width: lockWhole.advanceWidth + 1 <= room ? room
                        : Math.min(room, Math.ceil(Math.max(lockFirst.advanceWidth, lockSecond.advanceWidth)) + 1)
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Locked while converting. Pause to make changes."
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: Theme.textFaint
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeSmall
                    opacity: pane.lockShown ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: Theme.fast } }
                }
                HoverHandler { id: lockHover }
                ToolTip.visible: lockHover.hovered && lockLine.truncated && pane.lockShown
                ToolTip.delay: 900
                ToolTip.text: lockLine.text
            }
            LinkText {
                readonly property bool can: { backend.queue.bucketRev; Theme.queueFilter; return backend.queue.anyBucketFolded }
                leftPadding: pane.tight ? Theme.s2 : Theme.s3
                text: pane.tight ? "Expand" : "Expand all"
                tip: pane.tight ? "Expand all" : ""
                opacity: !queueCol.hasRows ? 0 : (can ? 1 : 0.4)
                active: can && queueCol.hasRows
                onClicked: backend.queue.setAllBucketsFolded(false)
            }
            LinkText {
                readonly property bool can: { backend.queue.bucketRev; backend.queue.anyBucketFolded; return Theme.queueFilter === "" && backend.queue.anyBucketOpen }
                leftPadding: pane.tight ? Theme.s2 : Theme.s3
                text: pane.tight ? "Collapse" : "Collapse all"
                tip: pane.tight ? "Collapse all" : ""
                opacity: !queueCol.hasRows ? 0 : (can ? 1 : 0.4)
                active: can && queueCol.hasRows
                onClicked: backend.queue.setAllBucketsFolded(true)
            }
            Rectangle {
                Layout.leftMargin: pane.tight ? Theme.s1 + 2 : Theme.s4
                Layout.rightMargin: pane.tight ? Theme.s1 : Theme.s2
                Layout.preferredWidth: 1
                Layout.preferredHeight: 12
                color: Theme.border
                opacity: queueCol.hasRows ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: Theme.fast } }
            }
            LinkText {
                objectName: "refreshLink"
                Layout.rightMargin: pane.tight ? Theme.s2 : Theme.s5
                leftPadding: 0
                text: "Refresh queue"
                opacity: queueCol.hasRows && !pane.runShown ? 1 : 0
                visible: queueCol.hasRows || opacity > 0
                active: !backend.runner.converting && opacity > 0
                onClicked: backend.runner.checkQueueAgain()
                HoverHandler { id: refreshHover }
                ToolTip.visible: refreshHover.hovered && opacity > 0 && Theme.popupsOpen === 0
                ToolTip.text: backend.refreshTip(backend.queue.bucketRev)
            }
            LinkText {
                id: saveReportsLink
                objectName: "saveReportsLink"
                leftPadding: 0
                text: backend.history.reportBusy ? "reports " + backend.history.reportDone + " of " + backend.history.reportTotal + "..."
                    : backend.queue.queueMarkedCount > 1 ? "Save " + backend.queue.queueMarkedCount + " reports" : "Save reports"
                opacity: queueCol.hasRows ? 1 : 0
                visible: queueCol.hasRows || opacity > 0
                active: opacity > 0
                onClicked: if (!backend.history.reportBusy) reportFolder.open()
            }
            LinkText {
                Layout.leftMargin: pane.tight ? Theme.s1 + 2 : Theme.s4
                leftPadding: 0
                text: "Sort"
                opacity: backend.queue.queueCount >= 2 ? 1 : 0
                visible: saveReportsLink.visible || opacity > 0
                active: backend.queue.queueCount >= 2
                onPressedDown: sortMenu.menuPressed()
                onClicked: sortMenu.popupHere()
            }
            Rectangle {
                Layout.leftMargin: pane.tight ? Theme.s1 + 2 : Theme.s4
                Layout.rightMargin: pane.tight ? Theme.s1 : Theme.s2
                Layout.preferredWidth: 1
                Layout.preferredHeight: 12
                color: Theme.border
                opacity: queueCol.hasRows ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: Theme.fast } }
            }
            LinkText {
                objectName: "clearQueueLink"
                leftPadding: 0
                danger: true
                text: "Clear queue"
                opacity: queueCol.hasRows ? 1 : 0
                active: opacity > 0
                onClicked: backend.queue.clearQueue()
            }
        }

        RowLayout {
            id: warningsRow
            Layout.fillWidth: true
            spacing: 0
            Item {
                id: redSlot
                Layout.preferredWidth: 220
                Layout.minimumWidth: 220
                Layout.maximumWidth: 220
                Layout.preferredHeight: 18
                Row {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: Theme.s3
                    Text {
                        id: collisionWarning
                        objectName: "collisionWarning"
                        property int lastShown: -1
                        property int knownCount: -1
                        readonly property int live: backend.queue.collisionRowCount
                        property int held: 0
                        onLiveChanged: if (live > 0) held = live
                        Component.onCompleted: if (live > 0) held = live
                        readonly property bool usable: Theme.queueFilter === ""
                        function walk() {
                            const r = backend.queue.nextCollisionRow(lastShown)
                            if (r < 0) return
                            lastShown = r
                            pane.showRow(r)
                        }
                        leftPadding: 12
                        text: held + " duplicates"
                        textFormat: Text.PlainText
                        color: collisionArea.containsMouse && usable ? Qt.lighter(Theme.danger, 1.25) : Theme.danger
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSizeSmall
                        opacity: backend.queue.collisionCount === 0 ? 0 : (usable ? 1 : 0.4)
                        Behavior on opacity { NumberAnimation { duration: Theme.fast } }
                        Behavior on color { ColorAnimation { duration: Theme.fast } }
                        Dot {
                            size: 6
                            tone: Theme.danger
                            anchors.verticalCenter: parent.verticalCenter
                            pulsing: collisionWarning.usable && collisionWarning.opacity > 0
                        }
                        MouseArea {
                            id: collisionArea
                            anchors.fill: parent
                            anchors.margins: -4
                            hoverEnabled: true
                            enabled: collisionWarning.usable && collisionWarning.opacity > 0
                            cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                            onClicked: collisionWarning.walk()
                            ToolTip.visible: containsMouse && enabled && Theme.popupsOpen === 0
                            ToolTip.delay: 900
                            ToolTip.text: backend.queue.collisionRowCount + " " + backend.queueNoun(2, backend.queue.bucketRev)
                                          + " would write the same file. Rename, move or remove the extras."
                        }
                    }
                    LinkText {
                        objectName: "clearDuplicatesLink"
                        leftPadding: 0
                        danger: true
                        text: "clear duplicates"
                        opacity: backend.queue.collisionRowCount > 1 ? 1 : 0
                        active: opacity > 0 && !backend.runner.queueLocked
                        onClicked: backend.queue.removeDuplicates()
                    }
                }
            }
            Item {
                id: yellowSlot
                Layout.preferredWidth: 140
                Layout.minimumWidth: 140
                Layout.maximumWidth: 140
                Layout.preferredHeight: 18
                Text {
                    id: lookWarning
                    objectName: "lookWarning"
                    property int lastShown: -1
                    readonly property int live: backend.queue.attentionRowCount
                    property int held: 0
                    onLiveChanged: if (live > 0) held = live
                    Component.onCompleted: if (live > 0) held = live
                    readonly property bool usable: Theme.queueFilter === ""
                    function walk() {
                        const cur = backend.queue.queueCurrent
                        const from = cur >= 0 && cur < backend.queue.queueCount ? cur : lastShown
                        const r = backend.queue.nextAttentionRow(from)
                        if (r < 0) return
                        lastShown = r
                        pane.showRow(r)
                    }
                    anchors.verticalCenter: parent.verticalCenter
                    leftPadding: Theme.s4 + 12
                    rightPadding: Theme.s3
                    text: held === 1 ? "1 needs a look" : held + " need a look"
                    textFormat: Text.PlainText
                    color: lookArea.containsMouse && usable ? Qt.lighter(Theme.attention, 1.2) : Theme.attention
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeSmall
                    opacity: backend.queue.attentionRowCount === 0 ? 0 : (usable ? 1 : 0.4)
                    Behavior on opacity { NumberAnimation { duration: Theme.fast } }
                    Dot {
                        x: Theme.s4
                        size: 6
                        tone: Theme.attention
                        anchors.verticalCenter: parent.verticalCenter
                        pulsing: lookWarning.usable && lookWarning.opacity > 0
                        pulses: 3
                    }
                    MouseArea {
                        id: lookArea
                        anchors.fill: parent
                        anchors.margins: -4
                        hoverEnabled: true
                        enabled: lookWarning.usable && lookWarning.opacity > 0
                        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onClicked: lookWarning.walk()
                        ToolTip.visible: containsMouse && enabled && Theme.popupsOpen === 0
                        ToolTip.delay: 900
                        ToolTip.text: "The report for a yellow marked " + backend.queueNoun(1, backend.queue.bucketRev)
                                      + " lists items that will not transfer."
                    }
                }
            }
            Item {
                id: customSlot
                Layout.preferredWidth: pane.tight ? 0 : 310
                Layout.minimumWidth: pane.tight ? 0 : 310
                Layout.maximumWidth: 310
                Layout.fillWidth: pane.tight
                Layout.preferredHeight: 18
                Text {
                    id: customWarning
                    objectName: "customWarning"
                    property int lastShown: -1
                    readonly property int live: backend.queue.customRowCount
                    property int held: 0
                    onLiveChanged: if (live > 0) held = live
                    Component.onCompleted: if (live > 0) held = live
                    readonly property bool usable: Theme.queueFilter === ""
                    function walk() {
                        const r = backend.queue.nextCustomRow(lastShown)
                        if (r < 0) return
                        lastShown = r
                        pane.showRow(r)
                    }
                    anchors.verticalCenter: parent.verticalCenter
                    // A narrow slot cuts the words before the link beside them.
                    width: Math.max(0, Math.min(implicitWidth, customSlot.width - clearCustom.implicitWidth))
                    elide: Text.ElideRight
                    leftPadding: Theme.s4
                    rightPadding: Theme.s3
                    text: held === 1 ? "1 project file has custom settings" : held + " project files have custom settings"
                    textFormat: Text.PlainText
                    color: customArea.containsMouse && usable ? Qt.lighter(Theme.accent, 1.2) : Theme.accent
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeSmall
                    opacity: (backend.queue.customRowCount > 0 ? 1 : 0) * (usable ? 1 : 0.4)
                    visible: opacity > 0
                    Behavior on opacity { NumberAnimation { duration: Theme.fast } }
                    Behavior on color { ColorAnimation { duration: Theme.fast } }
                    MouseArea {
                        id: customArea
                        anchors.fill: parent
                        anchors.margins: -4
                        hoverEnabled: true
                        enabled: customWarning.usable
                        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onClicked: customWarning.walk()
                        ToolTip.visible: containsMouse && enabled && Theme.popupsOpen === 0
                        ToolTip.delay: 900
                        ToolTip.text: backend.capital(backend.queueNoun(2, backend.queue.bucketRev))
                                      + " with custom settings, destination or report folder. Click to step through them."
                    }
                }
                LinkText {
                    id: clearCustom
                    objectName: "clearCustomLink"
                    x: customWarning.width
                    anchors.verticalCenter: parent.verticalCenter
                    text: "clear custom settings"
                    opacity: backend.queue.customRowCount > 0 ? 1 : 0
                    visible: opacity > 0
                    onClicked: backend.queue.clearAllCustom()
                }
            }
            Item { Layout.fillWidth: true }
            Rectangle {
                id: findBox
                objectName: "findBox"
                readonly property string words: findField.text.trim().toLowerCase()
                readonly property int found: backend.queue.queueCount > 0 && words !== "" ? backend.queue.queueFindCount(words) : 0
                Layout.preferredWidth: pane.tight ? 170 : 230
                Layout.minimumWidth: pane.tight ? 170 : 230
                Layout.maximumWidth: pane.tight ? 170 : 230
                Layout.preferredHeight: 28
                radius: Theme.radiusSmall
                color: Theme.surface
                border.color: findField.activeFocus || findField.text !== "" ? Theme.accent : Theme.border
                Behavior on border.color { ColorAnimation { duration: Theme.fast } }
                enabled: queueCol.hasRows
                opacity: queueCol.hasRows ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: Theme.fast } }
                onWordsChanged: list.setFind(words)
                SearchGlyph {
                    id: glass
                    x: Theme.s2
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.verticalCenterOffset: 1
                }
                TextInput {
                    id: findField
                    objectName: "findField"
                    anchors.fill: parent
                    anchors.leftMargin: Theme.s2 + glass.width + 6
                    anchors.rightMargin: text !== "" ? 22 : 8
                    verticalAlignment: TextInput.AlignVCenter
                    color: Theme.text
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeSmall
                    selectByMouse: true
                    selectionColor: Theme.selection
                    selectedTextColor: Theme.text
                    clip: true
                    maximumLength: 60
                    IBeamArea {}
                    EditMenu {}
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: findField.text === ""
                        text: "Filter"
                        color: Theme.textFaint
                        font: findField.font
                    }
                    Keys.onEscapePressed: function (event) {
                        text = ""
                        list.forceActiveFocus()
                        event.accepted = true
                    }
                    // An empty box leaves Escape to the window (an open question closes on it).
                    Keys.onShortcutOverride: function (event) { event.accepted = event.key === Qt.Key_Escape && text !== "" }
                    Connections {
                        target: backend.queue
                        function onQueueChanged() { if (backend.queue.queueCount === 0 && findField.text !== "") findField.text = "" }
                    }
                }
                Text {
                    id: clearCross
                    anchors.right: parent.right
                    anchors.rightMargin: Theme.s2
                    anchors.verticalCenter: parent.verticalCenter
                    visible: findField.text !== ""
                    text: "\u2715"
                    color: crossArea.containsMouse ? Theme.text : Theme.textFaint
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeSmall
                    Behavior on color { ColorAnimation { duration: Theme.fast } }
                    MouseArea {
                        id: crossArea
                        anchors.fill: parent
                        anchors.margins: -6
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            findField.text = ""
                            findField.forceActiveFocus()
                        }
                    }
                }
            }
        }
        Item {
            id: listBox
            Layout.fillWidth: true
            Layout.fillHeight: true

            Rectangle {
                z: 2
                width: parent.width
                height: 14
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.rgba(Theme.bg.r, Theme.bg.g, Theme.bg.b, 0.8) }
                    GradientStop { position: 1; color: Qt.rgba(Theme.bg.r, Theme.bg.g, Theme.bg.b, 0) }
                }
                opacity: list.contentY > list.originY + 1 ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: Theme.fast } }
            }

            Item {
                id: listClip
                x: -28
                width: listBox.width + 28
                height: listBox.height
                clip: true

                ListView {
                    id: list
                    objectName: "queueList"
                    x: 28
                    width: listBox.width
                    height: listBox.height
                    interactive: false
                    spacing: 0
                    clip: false
                    focus: pane.keyPane === 2
                    boundsBehavior: Flickable.StopAtBounds
                    bottomMargin: removeSlack
                    reuseItems: false
                    opacity: pane.lockShown ? 0.72 : 1
                    Behavior on opacity { NumberAnimation { duration: Theme.normal } }
                    ScrollBar.vertical: queueBar
                    model: qdm
                    section.property: "daw"
                    section.criteria: ViewSection.FullString
                    section.delegate: QueueBucket {}
                    signal rowMenuRequested(int row)
                    function showReason(name, text) { reasonDlg.showFor(name, text) }

                    // Filter and folds: the shown group.
                    property string findText: ""
                    property bool findSettling: false
                    property int findRows: -1
                    property bool foldGrouped: false
                    property bool settleFromFold: false
                    property int foldRev: 0
                    property bool foldReady: false
                    property var foldedSeen: ({})
                    property var bucketBorn: ({})
                    property var bucketsKnown: backend.queue.queueBuckets()
                    readonly property bool foldPin: (foldDrawing || (findSettling && settleFromFold)) && !ownClose
                                                    && findText === "" && !bucketVirtual
                    // The drawn fold is a developer's; in every other run it stays at rest.
                    readonly property bool foldAnimated: backend.devStartOpen.indexOf("foldanim") >= 0
                    property var foldAnimDaws: ({})
                    property real foldAnimH: 1
                    property real foldAnimO: 1
                    property real foldAnimX: 0
                    property bool foldKept: false
                    readonly property bool foldDrawing: foldInSoon.running || foldInAnim.running || foldOutAnim.running

                    // Bucket drag.
                    property string bucketArmDaw: ""
                    property real bucketArmX: 0
                    property real bucketArmY: 0
                    property real bucketGrabDy: 0
                    property string bucketDragDaw: ""
                    property real bucketGhostY: 0
                    property bool bucketFoldBegun: false
                    property bool bucketVirtual: false
                    property int bucketPlace: -1
                    property real bucketBase: 0
                    property bool bucketSettling: false
                    property bool bucketCancel: false
                    // Rows moved in this turn of the event loop: the delegate model does not take
                    // group changes right after a move, so a fold notice of the same change waits.
                    property bool movedJustNow: false

                    // Header registry and side lines.
                    property var headerItems: []
                    property var lineTargets: ({})
                    property bool lineBusy: false
                    property double lastChangeAt: 0
                    property real lastBase: 0

                    // Model-change settling.
                    property string anchorDaw: ""
                    property real anchorView: 0
                    property double anchorAt: 0
                    property var leadFreeze: ({})
                    property int leadRev: 0
                    property int leadAgain: 0
                    property bool leadHold: false
                    property bool moving: false

                    // Closing up.
                    property var carryRecs: []
                    property real carryScale: 0
                    property bool ownClose: false
                    property var carryIds: []
                    property bool carryQuick: false
                    property bool carryWait: false

                    // Glide and row actions.
                    property int glideRow: -1
                    property int followedRow: -1
                    property string lastCurKey: ""
                    property int holdRow: -1
                    property bool holdFired: false
                    property bool letGoOnRelease: false
                    property int lastPressRow: -1
                    property double lastPressAt: 0

                    // View guards.
                    property real removeSlack: 0
                    property bool slackHold: false
                    property real slackY: 0
                    property bool topGuard: false
                    property bool originGuard: false
                    property real guardRel: 0
                    property bool guardSetting: false
                    property bool guardAtEnd: false
                    property real guardPrevEnd: 0
                    property real guardLastH: 0
                    property string hoverHoldDaw: ""

                    // Row drag.
                    property var dragRow: null
                    property var dragCard: null
                    property int dragEdge: 0
                    property bool dragFramed: false
                    property real dragTop: 0
                    property real dragBottom: 0
                    property real dragOff: 0
                    property bool dragOffKnown: false
                    property var dragSpans: null
                    property var cursorOwner: null
                    property int cursorWant: Qt.ArrowCursor
                    property bool gripHeld: false

                    // Slide of moved rows.
                    property real slideScale: 0
                    property bool slideOwn: false
                    property var slideRecs: []

                    // Audits.
                    property int pokeAgain: 0
                    property var fadeSeen: ({})
                    property int carryHeld: 0
                    property int slideHeld: 0

                    // ---- Shown group ----
                    function foldedNow() {
                        const m = {}
                        for (const id of backend.queue.queueBuckets()) m[id] = backend.queue.bucketFolded(id)
                        return m
                    }
                    function arrivedFolded(now) {
                        let came = false
                        for (const id in now) {
                            if (foldedSeen[id] === undefined) {
                                if (now[id]) came = true
                            } else if (foldedSeen[id] !== now[id]) {
                                return false
                            }
                        }
                        return came
                    }
                    // Puts exactly the rows of `runs` (first, count, first, count, ...) in the group,
                    // touching only the rows whose membership differs: taking every row out and the
                    // shown ones back in crashed the delegate model after a fold.
                    function setMatch(runs) {
                        let k = 0
                        const n = qdm.items.count
                        for (let i = 0; i < n; ++i) {
                            while (k < runs.length && i >= runs[k] + runs[k + 1]) k += 2
                            const want = k < runs.length && i >= runs[k]
                            const it = qdm.items.get(i)
                            if (it.inMatch !== want) it.inMatch = want
                        }
                    }
                    function applyFind(words) {
                        const n = qdm.items.count
                        if (words !== "" || backend.queue.anyBucketFolded) setMatch(backend.queue.queueShownRuns(words))
                        else if (n > 0) qdm.items.addGroups(0, n, "match")
                        findRows = backend.queue.queueCount
                    }
                    function setFind(words) {
                        foldFinish()
                        findSettling = true
                        settleFromFold = false
                        backend.queue.setQueueFilterText(words)
                        applyFind(words)
                        findText = words
                        Theme.queueFilter = words
                        foldGrouped = backend.queue.anyBucketFolded
                        foldRev += 1
                        foldedSeen = foldedNow()
                        findSettle.restart()
                        if (words !== "") contentY = originY
                        lineRefresh()
                    }
                    function syncFind() {
                        setMatch(backend.queue.queueShownRuns(findText))
                        findRows = backend.queue.queueCount
                        foldRev += 1
                    }
                    function regroupQuiet() {
                        backend.queue.clearFoldKeep()
                        foldKept = false
                        regroupSoon.stop()
                        findSettling = true
                        settleFromFold = true
                        applyFind(findText)
                        foldGrouped = backend.queue.anyBucketFolded
                        foldRev += 1
                        foldedSeen = foldedNow()
                        findSettle.restart()
                        lineRefresh()
                    }
                    // ---- Drawn fold ----
                    // The rows of each bucket that take part: from the row above the view (closing a
                    // bucket scrolled into) or from its first row, as many as the window shows.
                    function foldSpans(daws, fromView) {
                        const cap = Math.ceil(height / 54) + 2
                        const r = fromView ? firstRowInView() : -1
                        const spans = {}
                        for (const id of daws) {
                            const b = backend.queue.bucket(id)
                            let lo = b.first
                            if (r > lo && r <= b.last) lo = Math.max(b.first, r - 1)
                            spans[id] = [lo, Math.min(b.last, lo + cap)]
                        }
                        return spans
                    }
                    // The queue row at the top of the view as the list draws it now: the queue's own
                    // slots already count the folds being drawn.
                    function firstRowInView() {
                        let best = -1, bestY = Infinity
                        const kids = contentItem.children
                        for (let i = 0; i < kids.length; ++i) {
                            const c = kids[i]
                            if (c.rowIndex === undefined || c.keepDaw === undefined || c.isLine) continue
                            if (c.rowIndex < 0 || !c.visible || c.height <= 1) continue
                            if (c.y + c.height > contentY && c.y < bestY) {
                                best = c.rowIndex
                                bestY = c.y
                            }
                        }
                        return best
                    }
                    function foldAtRest() {
                        foldAnimDaws = {}
                        foldAnimH = 1
                        foldAnimO = 1
                        foldAnimX = 0
                    }
                    function foldClose(closing) {
                        foldAnimH = 1
                        foldAnimO = 1
                        foldAnimX = 0
                        const spans = foldSpans(closing, true)
                        foldAnimDaws = spans
                        foldedSeen = foldedNow()
                        const keep = []
                        for (const id in spans) keep.push(spans[id][0], spans[id][1])
                        backend.queue.setFoldKeep(keep)
                        foldKept = true
                        foldRegroup()
                        foldOutAnim.start()
                    }
                    // The group as the queue shows it now, for a fold being drawn.
                    function foldRegroup() {
                        applyFind(findText)
                        foldGrouped = backend.queue.anyBucketFolded
                        foldRev += 1
                    }
                    function foldOpen(opening) {
                        foldAnimH = 0
                        foldAnimO = 0
                        foldAnimX = -28
                        foldAnimDaws = foldSpans(opening, false)
                        regroupQuiet()
                        foldInSoon.start()
                    }
                    function foldOutDone() {
                        originGuardOn()
                        foldAtRest()
                        regroupQuiet()
                        lineRefresh()
                    }
                    function foldInDone() {
                        backend.queue.clearFoldKeep()
                        foldKept = false
                        foldAtRest()
                        lineRefresh()
                    }
                    // Ends whatever is being drawn, where it was going.
                    function foldFinish() {
                        if (foldInSoon.running) {
                            foldInSoon.stop()
                            foldInDone()
                        }
                        if (foldOutAnim.running) {
                            foldOutAnim.stop()
                            foldOutDone()
                        }
                        if (foldInAnim.running) {
                            foldInAnim.stop()
                            foldInDone()
                        }
                    }
                    // A second click on the bucket being drawn turns the drawing round from where it
                    // stands; false when the change is anything else.
                    function foldReverse(now) {
                        if (!foldDrawing || !foldReady || findText !== "" || Theme.normal <= 0) return false
                        const closing = [], opening = []
                        for (const id in foldedSeen) {
                            if (now[id] === undefined) continue
                            if (now[id] && !foldedSeen[id]) closing.push(id)
                            else if (!now[id] && foldedSeen[id]) opening.push(id)
                        }
                        if (closing.length + opening.length !== 1) return false
                        const id = closing.length === 1 ? closing[0] : opening[0]
                        const drawn = Object.keys(foldAnimDaws)
                        if (drawn.length !== 1 || drawn[0] !== id) return false
                        if (opening.length === 1 && foldOutAnim.running) {
                            foldOutAnim.stop()
                            foldedSeen = foldedNow()
                            backend.queue.clearFoldKeep()
                            foldKept = false
                            foldRegroup()
                            foldInAnim.start()
                            return true
                        }
                        if (closing.length === 1 && (foldInAnim.running || foldInSoon.running)) {
                            foldInAnim.stop()
                            foldInSoon.stop()
                            foldedSeen = foldedNow()
                            foldOutAnim.start()
                            return true
                        }
                        return false
                    }
                    // A change of the shown group cuts short the way in of rows that were arriving;
                    // nothing animates for it, so they stand at rest once the group has settled.
                    function restRows() {
                        for (const c of rowsBuilt()) {
                            if (c.rowIndex < 0) continue
                            if (c.opacity !== 1) c.opacity = 1
                            if (c.x !== 0) c.x = 0
                        }
                    }
                    function refold() {
                        const now = foldedNow()
                        if (arrivedFolded(now) && foldReady && findText === "" && !findSettling && Theme.normal > 0
                                && !foldDrawing) {
                            syncFind()
                            foldGrouped = backend.queue.anyBucketFolded
                            foldRev += 1
                            foldedSeen = now
                            return
                        }
                        if (ownClose && foldReady && findText === "" && Theme.normal > 0) {
                            let changed = false
                            for (const id in foldedSeen)
                                if (now[id] !== undefined && now[id] !== foldedSeen[id]) changed = true
                            if (!changed) {
                                regroupSoon.restart()
                                return
                            }
                        }
                        if (foldReverse(now)) return
                        foldFinish()
                        const closing = [], opening = []
                        let mixed = false
                        for (const id in now) {
                            if (foldedSeen[id] === undefined) {
                                if (now[id]) {
                                    mixed = true
                                    break
                                }
                            } else if (now[id] && !foldedSeen[id]) {
                                closing.push(id)
                            } else if (!now[id] && foldedSeen[id]) {
                                opening.push(id)
                            }
                        }
                        if (!foldReady || findText !== "" || Theme.normal <= 0 || !foldAnimated || mixed
                                || (closing.length > 0) === (opening.length > 0)) {
                            originGuardOn()
                            regroupQuiet()
                            return
                        }
                        if (closing.length > 0) foldClose(closing)
                        else foldOpen(opening)
                    }
                    function foldBase() {
                        const ids = backend.queue.queueBuckets()
                        let lo = ids.length
                        for (const id in foldAnimDaws) {
                            const at = ids.indexOf(id)
                            if (at >= 0 && at < lo) lo = at
                        }
                        const kids = contentItem.children
                        for (let i = 0; i < kids.length; ++i) {
                            const c = kids[i]
                            if (c.rowIndex === undefined || c.keepDaw === undefined || c.isLine) continue
                            if (c.rowIndex < 0 || !c.visible || c.height <= 1) continue
                            const at = ids.indexOf(c.keepDaw)
                            if (at < 0 || at >= lo) continue
                            return c.y - backend.queue.queueSlotOf(c.rowIndex) * 54
                        }
                        return originY
                    }
                    function headerPlaceY(daw) {
                        let y = 0
                        for (const id of backend.queue.queueBuckets()) {
                            if (id === daw) return y
                            const b = backend.queue.bucket(id)
                            y += 54 + 54 * bucketRoom(id, b.folded, b.first, b.last)
                        }
                        return y
                    }
                    function reportView() {
                        const top = contentY - originY
                        backend.setQueueView(backend.queue.queueRowAtSlot(Math.max(0, Math.floor(top / 54))),
                                             backend.queue.queueRowAtSlot(Math.ceil((top + height) / 54)))
                    }
                    function reportRoom() { backend.queue.setQueueRoom(Math.floor(height / 54)) }
                    function noteBuckets() {
                        const ids = backend.queue.queueBuckets()
                        let born = null
                        for (const id of ids) {
                            if (bucketsKnown.indexOf(id) < 0) {
                                if (!born) born = Object.assign({}, bucketBorn)
                                born[id] = Date.now()
                            }
                        }
                        if (born) bucketBorn = born
                        bucketsKnown = ids
                    }
                    function forgetBuckets() {
                        const ids = backend.queue.queueBuckets()
                        const stale = bucketsKnown.length > ids.length || bucketsKnown.some(function (id) { return ids.indexOf(id) < 0 })
                        if (stale) bucketsKnown = bucketsKnown.filter(function (id) { return ids.indexOf(id) >= 0 })
                    }

                    // ---- Header registry and side lines ----
                    function hdrAdd(h) {
                        if (headerItems.indexOf(h) < 0) headerItems.push(h)
                        hdrMoved(h)
                    }
                    function hdrDrop(h) {
                        const at = headerItems.indexOf(h)
                        if (at >= 0) headerItems.splice(at, 1)
                    }
                    // A header the list keeps spare can still read as visible with a stale y; the
                    // one in use stands right over its bucket's first row when that is built.
                    function headerLive(h) { return h.firstRow !== null && Math.abs(h.firstRow.y - h.y - 54) < 54 }
                    function shownHeader(daw) {
                        let best = null, bestLive = false
                        for (const h of headerItems) {
                            if (h.daw !== daw || !h.visible || h.gone) continue
                            const live = headerLive(h)
                            if (!best || (live && !bestLive) || (live === bestLive && h.y > best.y)) {
                                best = h
                                bestLive = live
                            }
                        }
                        return best
                    }
                    function lineRefresh() {
                        const sp = backend.queue.queueLineSpans()
                        const next = {}
                        for (let k = 0; k + 2 < sp.length; k += 3) {
                            const daw = sp[k], slot = sp[k + 1], n = sp[k + 2]
                            next[daw] = { y: slot * 54 + 4, h: n > 0 ? n * 54 - 8 : 0, hs: slot - 1 }
                            let known = false
                            for (let i = 0; i < lineModel.count; ++i) if (lineModel.get(i).daw === daw) known = true
                            if (!known) lineModel.append({ daw: daw })
                        }
                        for (const id in lineTargets)
                            if (next[id] === undefined) next[id] = { y: lineTargets[id].y, h: 0, hs: lineTargets[id].hs }
                        lineTargets = next
                    }
                    function lineSoon() {
                        lastChangeAt = Date.now()
                        lineRefresh()
                    }
                    function lineBusyOn() {
                        lineBusy = true
                        lineBusyT.restart()
                    }
                    function lineParts(daw) {
                        let hdr = null
                        for (const h of headerItems) {
                            if (h.daw !== daw || h.ghost || !h.visible) continue
                            if (h.gone ? isNaN(h.leaveY) : !headerLive(h)) continue
                            if (!hdr || h.drawnTop > hdr.drawnTop) hdr = h
                        }
                        let bot = -Infinity, edgeOp = 1, botStable = -Infinity, top = Infinity, any = false, anyFull = false
                        const kids = contentItem.children
                        for (let i = 0; i < kids.length; ++i) {
                            const c = kids[i]
                            if (c.keepDaw !== daw || c.isLine || !c.visible || c.opacity < 0.02 || c.exitQuiet) continue
                            any = true
                            if (c.drawnBottom > bot) {
                                bot = c.drawnBottom
                                edgeOp = Math.max(0, Math.min(1, c.opacity))
                            }
                            if (c.opacity >= 0.98) {
                                anyFull = true
                                botStable = Math.max(botStable, c.drawnBottom)
                            }
                            top = Math.min(top, c.drawnTop)
                        }
                        if (!any) return null
                        const t = hdr ? hdr.drawnTop : top + 4
                        let b = bot - 4
                        const fromModel = (dragRow !== null || moving || leadHold) && hdr
                        if (fromModel) {
                            const n = backend.queue.bucket(daw).count
                            if (n > 0) b = t + n * 54 - 8
                        }
                        if (b - t < 0.01) return null
                        // A closing fold's line leaves with its rows, in their fade.
                        let fo = 1
                        if (foldOutAnim.running && foldAnimDaws[daw] !== undefined) {
                            fo = foldAnimO
                            if (fo < 0.02) return null
                        }
                        let stable = b, edgeO = 1
                        if (!fromModel && !foldDrawing) {
                            if (anyFull && bot - botStable > 1) {
                                stable = botStable - 4
                                edgeO = edgeOp
                            } else if (!anyFull && edgeOp < 0.98) {
                                stable = t
                                edgeO = edgeOp
                            }
                        }
                        return { top: t, bottom: b, stable: stable, edgeO: edgeO, o: (hdr ? hdr.cardFade : 1) * fo, x: hdr ? hdr.cardSlide : 0 }
                    }

                    // ---- Model-change settling ----
                    function anchorArm(firstRow, whole) {
                        if (firstRow < 0 || firstRow >= backend.queue.queueCount) return
                        const ids = backend.queue.queueBuckets()
                        let at = ids.indexOf(backend.queue.rowDaw(firstRow))
                        if (at < 0) return
                        if (whole) at -= 1
                        while (at >= 0 && !shownHeader(ids[at])) at -= 1
                        if (at < 0) {
                            anchorDaw = ""
                            return
                        }
                        anchorDaw = ids[at]
                        anchorView = shownHeader(ids[at]).y - contentY
                        anchorAt = Date.now()
                        anchorOff.restart()
                    }
                    function anchorSeen() {
                        if (anchorDaw === "" || Date.now() - anchorAt < 60) return
                        const h = shownHeader(anchorDaw)
                        if (h) anchorView = h.y - contentY
                    }
                    function endY() { return Math.max(originY, originY + contentHeight - height) }
                    function hdrMoved(h) {
                        if (h.gone || !h.visible || shownHeader(h.daw) !== h) return
                        const t = lineTargets[h.daw]
                        if (t) lastBase = h.y - t.hs * 54
                        if (h.daw !== anchorDaw || slackHold) return
                        const to = Math.max(originY, Math.min(h.y - anchorView, originY + Math.max(0, contentHeight - height + bottomMargin)))
                        if (Math.abs(to - contentY) > 0.01) contentY = to
                    }
                    function leadFreezeOn(daw) {
                        const m = Object.assign({}, leadFreeze)
                        m[daw] = true
                        leadFreeze = m
                        leadFreezeT.restart()
                    }
                    function leadAsk() {
                        leadRev += 1
                        Qt.callLater(function () { list.leadRev += 1 })
                    }
                    function leadAskSettling() {
                        leadAsk()
                        leadAgain = 0
                        leadAgainT.restart()
                    }
                    function leadHoldOn() {
                        leadHold = true
                        leadHoldT.restart()
                    }
                    function movingOn() {
                        moving = true
                        anchorDaw = ""
                        movingT.restart()
                    }
                    onLeadHoldChanged: if (!leadHold) leadAsk()

                    // ---- Closing up and making room ----
                    function bucketRoom(id, folded, lo, hi) {
                        if (lo < 0 || hi < lo) return 0
                        const span = foldDrawing ? foldAnimDaws[id] : undefined
                        if (span === undefined) return folded ? 0 : hi - lo + 1
                        const inside = Math.max(0, Math.min(hi, span[1]) - Math.max(lo, span[0]) + 1)
                        return inside * foldAnimH + (foldKept ? 0 : hi - lo + 1 - inside)
                    }
                    function rowCarry(idx) {
                        if (!ownClose || idx < 0) return 0
                        let s = 0
                        for (const r of carryRecs) if (r.from <= idx) s += r.amt
                        return s * carryScale
                    }
                    function hdrCarry(bi, upTo, skipOwn) {
                        if (!ownClose || bi === undefined || bi < 0) return 0
                        const n = upTo === undefined ? carryRecs.length : Math.min(upTo, carryRecs.length)
                        let s = 0
                        for (let k = 0; k < n; ++k) {
                            const r = carryRecs[k]
                            if (r.thr <= bi && (skipOwn === undefined || r.own !== skipOwn)) s += r.amt
                        }
                        return s * carryScale
                    }
                    // What is below a drawn bucket whose span is shorter than it stands right under the
                    // span's last row while the list still holds the rows beyond it.
                    function foldShortBy(id) {
                        const span = foldAnimDaws[id]
                        const b = backend.queue.bucket(id)
                        return b.last < 0 ? 0 : (b.last - b.first + 1) - (span[1] - span[0] + 1)
                    }
                    function foldBelowRow(r) {
                        if (!foldDrawing || foldKept || r < 0) return 0
                        let s = 0
                        for (const id in foldAnimDaws) {
                            const b = backend.queue.bucket(id)
                            if (b.last >= 0 && b.last < r) s -= 54 * foldShortBy(id)
                        }
                        return s
                    }
                    function foldBelowBucket(daw) {
                        if (!foldDrawing || foldKept) return 0
                        const ids = backend.queue.queueBuckets()
                        const at = ids.indexOf(daw)
                        if (at < 0) return 0
                        let s = 0
                        for (const id in foldAnimDaws) {
                            const k = ids.indexOf(id)
                            if (k >= 0 && k < at) s -= 54 * foldShortBy(id)
                        }
                        return s
                    }
                    function freezeRecs() {
                        return carryRecs.map(function (r) { return { from: r.from, amt: r.amt * list.carryScale, thr: r.thr, own: r.own } })
                    }
                    function ownCloseStart(first, last, gone, thr, shown, gonePlace, own) {
                        carryAnim.stop()
                        carryQuick = false
                        carryWait = false
                        const n = last - first + 1
                        const recs = freezeRecs().map(function (r) {
                            if (r.from > last) r.from -= n
                            else if (r.from > first) r.from = first
                            if (gonePlace >= 0) {
                                if (r.thr > gonePlace) r.thr = Math.max(gonePlace, r.thr - gone)
                                if (r.own > gonePlace) r.own = Math.max(gonePlace, r.own - gone)
                            }
                            return r
                        })
                        recs.push({ from: first, amt: 54 * (shown + gone), thr: thr, own: own })
                        carryRecs = recs
                        carryScale = 1
                        ownClose = true
                        carryAnim.restart()
                    }
                    function carryInsert(first, last) {
                        if (!ownClose || carryRecs.length === 0) return
                        const n = last - first + 1
                        const ids = backend.queue.queueBuckets()
                        const fresh = []
                        for (let i = 0; i < ids.length; ++i) if (carryIds.indexOf(ids[i]) < 0) fresh.push(i)
                        carryRecs = carryRecs.map(function (r) {
                            let thr = r.thr
                            for (const f of fresh) if (f <= thr) thr += 1
                            return { from: r.from >= first ? r.from + n : r.from, amt: r.amt, thr: thr, own: r.own }
                        })
                        carryIds = ids
                    }
                    function enterFolded(first, last) {
                        if (findText !== "" || findSettling || Theme.normal <= 0 || !foldReady || last !== first) return
                        const id = backend.queue.rowDaw(first)
                        const b = backend.queue.bucket(id)
                        if (!b.folded || b.count !== 1 || bucketsKnown.indexOf(id) >= 0) return
                        const ids = backend.queue.queueBuckets()
                        if (b.index === ids.length - 1) {
                            carryIds = ids
                            return
                        }
                        carryAnim.stop()
                        const recs = freezeRecs()
                        recs.push({ from: first + 1, amt: -54, thr: b.index + 1, own: -1 })
                        carryRecs = recs
                        carryIds = ids
                        carryScale = 1
                        ownClose = true
                        carryQuick = true
                        carryWait = true
                        carryWaitT.restart()
                    }
                    function carryGo() {
                        if (!carryWait) return
                        carryWait = false
                        carryWaitT.stop()
                        carryAnim.restart()
                    }
                    function insertSlide(first, last) {
                        if (!foldReady || Theme.normal <= 0 || findText !== "" || bucketDragDaw !== "" || ownClose) return
                        const id = backend.queue.rowDaw(first)
                        const b = backend.queue.bucket(id)
                        if (b.folded || b.count <= last - first + 1) return
                        const ids = backend.queue.queueBuckets()
                        for (let i = b.index + 1; i < ids.length; ++i) {
                            if (!backend.queue.bucketFolded(ids[i])) continue
                            const h = shownHeader(ids[i])
                            if (h) h.slideFrom()
                        }
                    }
                    function openedByAdd(first) {
                        if (!foldReady || findText !== "") return
                        const id = backend.queue.rowDaw(first)
                        if (foldedSeen[id] === true && !backend.queue.bucketFolded(id)) {
                            originGuardOn()
                            regroupQuiet()
                        }
                    }

                    // ---- Glide, follow and row actions ----
                    function slotOf(r) {
                        if (r <= 0) return 0
                        if (findText === "" && backend.queue.anyBucketFolded) {
                            backend.queue.openBucketOf(r)
                            forceLayout()
                        }
                        return backend.queue.queueSlotOf(r)
                    }
                    function listIndexOf(r) {
                        if (findText === "" && !foldGrouped) return r >= 0 && r < count ? r : -1
                        return backend.queue.queueListIndexOf(r)
                    }
                    function rowDestY(r) {
                        if (r <= 0) return originY
                        const li = listIndexOf(r)
                        const it = li >= 0 ? itemAtIndex(li) : null
                        return it ? it.y : NaN
                    }
                    function within(v) { return Math.max(originY, Math.min(endY(), v)) }
                    function glideToRow(r) { glideToSlot(slotOf(r), r) }
                    function glideToSlot(s, r) {
                        topGuardYield()
                        glide.stop()
                        cancelFlick()
                        glideRow = r
                        const li = r <= 0 ? 0 : listIndexOf(r)
                        let target = rowDestY(r)
                        if (isNaN(target) || Math.abs(target - contentY) > 4 * height) {
                            const from0 = contentY
                            if (li >= 0) positionViewAtIndex(li, ListView.Beginning)
                            else contentY = within(originY + s * 54)
                            forceLayout()
                            target = rowDestY(r)
                            if (isNaN(target)) target = contentY
                            target = within(target)
                            contentY = within(from0 > target ? target + 1.5 * height : target - 1.5 * height)
                        }
                        target = within(target)
                        followedRow = r > 0 ? r : backend.queue.queueCurrent
                        if (Math.abs(target - contentY) <= 1) {
                            glideSettle()
                            return
                        }
                        glide.from = contentY
                        glide.to = target
                        glide.restart()
                    }
                    function jumpToRow(r) { jumpToSlot(slotOf(r), r) }
                    function jumpToSlot(s, r) {
                        topGuardYield()
                        glide.stop()
                        cancelFlick()
                        contentY = Math.max(originY, Math.min(originY + Math.max(0, contentHeight - height), originY + s * 54))
                        followedRow = r > 0 ? r : backend.queue.queueCurrent
                        glideRow = r
                        glideSettle()
                    }
                    function glideSettle() {
                        for (let pass = 0; pass < 4; ++pass) {
                            if (glideRow <= 0) {
                                if (Math.abs(contentY - originY) <= 0.5) return
                                positionViewAtBeginning()
                                forceLayout()
                                continue
                            }
                            const li = listIndexOf(glideRow)
                            const it = li >= 0 ? itemAtIndex(li) : null
                            if (!it) {
                                if (li < 0) return
                                positionViewAtIndex(li, ListView.Beginning)
                                forceLayout()
                                continue
                            }
                            const d = within(it.y)
                            if (Math.abs(contentY - d) <= 0.5) return
                            contentY = d
                            forceLayout()
                        }
                    }
                    function follow() {
                        const key = backend.queue.queueCurrent >= 0 ? backend.queue.rowPathAt(backend.queue.queueCurrent) : ""
                        const same = key !== "" && key === lastCurKey
                        lastCurKey = key
                        if (backend.queue.queueCurrent === followedRow) return
                        followedRow = backend.queue.queueCurrent
                        if (same || dragRow !== null || glide.running) return
                        const li = followedRow >= 0 ? listIndexOf(followedRow) : -1
                        if (li >= 0) positionViewAtIndex(li, ListView.Contain)
                    }
                    function pickDest(i) { pane.pickDest(i) }
                    function rowSettings(i, name) { if (!backend.runner.queueLocked) rowSettingsDlg.openFor(i, name) }
                    function rowDetails(i) { detailsDlg.openFor(i) }
                    function duplicateRow(i, name) { duplicateDlg.openFor(i, name) }

                    // ---- View guards ----
                    function topGuardOn() {
                        if (contentY - originY >= 1) return
                        topGuard = true
                        topGuardT.restart()
                    }
                    // A scroll the user (or a glide) asks for is not a layout move: the top
                    // guard lets it through.
                    function topGuardYield() {
                        topGuard = false
                        topGuardT.stop()
                    }
                    function guardEndY() {
                        const est = originY + contentHeight - height + bottomMargin
                        let end = est
                        const last = itemAtIndex(count - 1)
                        if (last) end = last.y + last.height - height + bottomMargin
                        return Math.max(originY, Math.min(est, end))
                    }
                    function guardWrite(v) {
                        guardSetting = true
                        contentY = v
                        guardSetting = false
                    }
                    function originGuardOn() {
                        guardRel = contentY - originY
                        guardPrevEnd = guardEndY()
                        guardAtEnd = contentY - originY > 2 && contentY >= guardPrevEnd - 2
                        originGuard = true
                        originGuardT.restart()
                    }
                    function guardClamp() {
                        const hi = guardEndY()
                        if (guardAtEnd && hi < guardPrevEnd + 1) guardWrite(hi)
                        else if (contentY > hi + 0.5) guardWrite(hi)
                        guardRel = contentY - originY
                    }
                    function holdHover(daw) {
                        hoverHoldDaw = daw
                        hoverHoldT.restart()
                    }
                    function armSlack(first, last) {
                        if (contentHeight <= 0) return
                        const n = backend.queue.queueCount
                        const b0 = backend.queue.bucket(backend.queue.rowDaw(first)), b1 = backend.queue.bucket(backend.queue.rowDaw(last))
                        const whole = first === b0.first && last === b1.last
                        const px = 54 * (backend.queue.queueSlotOf(Math.min(last + 1, n)) - backend.queue.queueSlotOf(first)
                                         + (whole ? b1.index - b0.index + 1 : 0))
                        const rest = Math.max(0, contentHeight - px)
                        const away = contentY - originY
                        if (away <= Math.max(0, rest - height)) return
                        slackClose.stop()
                        slackY = contentY
                        slackHold = true
                        removeSlack = Math.max(removeSlack, away + height - rest + 54)
                        slackClose.restart()
                    }
                    onOriginYChanged: {
                        if (topGuard) guardWrite(originY)
                        else if (slackHold) {
                            if (contentY !== slackY) guardWrite(slackY)
                        } else if (originGuard) {
                            guardWrite(Math.max(originY, originY + guardRel))
                            Qt.callLater(guardClamp)
                        }
                    }
                    onDraggingChanged: if (dragging) topGuardYield()
                    onContentHeightChanged: {
                        if (originGuard && contentHeight < guardLastH - 1) guardClamp()
                        guardLastH = contentHeight
                    }
                    onContentYChanged: {
                        if (!guardSetting) {
                            if (topGuard && (dragging || flicking || queueBar.pressed)) topGuardYield()
                            else if (topGuard && contentY - originY > 0.5) guardWrite(originY)
                            else if (originGuard) guardRel = contentY - originY
                        }
                        reportView()
                        holdDragCard()
                        anchorSeen()
                    }
                    onHeightChanged: {
                        reportView()
                        reportRoom()
                    }

                    // ---- Bucket drag ----
                    function bucketGripPressed(daw, item) {
                        if (bucketSettling) bucketSettleDone()
                        if (bucketDragDaw !== "") return
                        const p = shell.cursorPos()
                        const o = mapToGlobal(0, 0)
                        bucketArmDaw = daw
                        bucketArmY = p.y
                        bucketArmX = p.x
                        bucketGrabDy = (p.y - o.y) - item.mapToItem(list, 0, 0).y
                    }
                    function bucketSlotOf(daw) {
                        const ids = backend.queue.queueBuckets().filter(function (id) { return id !== list.bucketDragDaw })
                        const k = ids.indexOf(daw)
                        if (k < 0 || daw === bucketDragDaw) return -1
                        return k < bucketPlace ? k : k + 1
                    }
                    function bucketHoleY() {
                        if (bucketVirtual && bucketPlace >= 0) return bucketBase + 54 * bucketPlace - contentY
                        const h = shownHeader(bucketDragDaw)
                        return h ? h.slotY - contentY : bucketGhostY
                    }
                    function bucketDragEnd(cancel) {
                        bucketArmDaw = ""
                        if (bucketDragDaw === "" || bucketSettling) return
                        bucketCancel = cancel
                        if (cancel && bucketVirtual) bucketPlace = backend.queue.queueBuckets().indexOf(bucketDragDaw)
                        bucketSettling = true
                    }
                    function bucketPointerUp() {
                        if (bucketDragDaw === "") {
                            bucketArmDaw = ""
                            return
                        }
                        bucketDragEnd(false)
                    }
                    function bucketSettleDone() {
                        const daw = bucketDragDaw
                        const at = backend.queue.queueBuckets().indexOf(daw)
                        bucketSettling = false
                        if (bucketVirtual && !bucketCancel && bucketPlace >= 0 && bucketPlace !== at) backend.queue.moveBucket(daw, bucketPlace)
                        bucketVirtual = false
                        bucketPlace = -1
                        bucketDragDaw = ""
                        bucketFoldBegun = false
                        backend.queue.endBucketDrag()
                    }
                    function anyHeaderChasing() {
                        for (const h of headerItems) if (h.vMoving) return true
                        return false
                    }
                    function bucketFrame(t) {
                        const p = shell.cursorPos()
                        const o = mapToGlobal(0, 0)
                        if (bucketArmDaw !== "" && bucketDragDaw === "") {
                            const dy = p.y - bucketArmY, dx = p.x - bucketArmX
                            if (Math.abs(dy) < 6 || Math.abs(dx) > Math.abs(dy)) return
                            if (backend.runner.queueLocked) {
                                bucketArmDaw = ""
                                return
                            }
                            bucketDragDaw = bucketArmDaw
                            bucketArmDaw = ""
                            bucketCancel = false
                            bucketFoldBegun = false
                            forceActiveFocus()
                        }
                        if (bucketDragDaw === "") return
                        if (bucketSettling) {
                            const left = bucketHoleY() - bucketGhostY
                            bucketGhostY += left * (1 - Math.exp(-Math.min(0.05, t) / 0.045))
                            if (Math.abs(left) > 0.6 || anyHeaderChasing() || foldDrawing || findSettling) return
                            bucketSettleDone()
                            return
                        }
                        bucketGhostY = Math.max(0, Math.min(height - 54, p.y - o.y - bucketGrabDy))
                        const ids = backend.queue.queueBuckets()
                        if (!bucketFoldBegun) {
                            if (ids.length < 2) return
                            bucketFoldBegun = true
                            backend.queue.beginBucketDrag()
                        }
                        const here = ids.indexOf(bucketDragDaw)
                        if (here < 0 || ids.length < 2) return
                        const first = shownHeader(ids[0])
                        if (!first) return
                        bucketBase = first.y
                        if (!bucketVirtual) {
                            bucketPlace = here
                            bucketVirtual = true
                        }
                        const mid = bucketGhostY + 27 + contentY - bucketBase
                        const place = Math.max(0, Math.min(ids.length - 1, Math.floor(mid / 54)))
                        if (place !== bucketPlace) bucketPlace = place
                    }
                    function bucketRunSettings(daw) { bucketSettingsDlg.openFor(daw) }
                    function bucketPickFolder(daw) {
                        settingsReturn.bucket = ""
                        bucketFolderDlg.reopen = false
                        bucketFolderDlg.forDaw = daw
                        bucketFolderDlg.open()
                    }

                    // ---- Row drag ----
                    function holdDragIn(daw, item, row) {
                        dragSpans = null
                        dragOffKnown = false
                        refreshDragLimits(item)
                    }
                    function refreshDragLimits(w) {
                        if (!w) return
                        if (dragSpans === null) dragSpans = backend.queue.queueLineSpans()
                        let top = NaN, bottom = NaN
                        for (let k = 0; k + 2 < dragSpans.length; k += 3) {
                            if (dragSpans[k] !== w.rowDaw) continue
                            const slot = dragSpans[k + 1], n = dragSpans[k + 2]
                            const h = shownHeader(w.rowDaw)
                            if (h) {
                                dragOff = h.y + h.height - slot * 54
                                dragOffKnown = true
                            }
                            if (dragOffKnown) {
                                top = slot * 54 + dragOff
                                bottom = top + n * 54
                            }
                        }
                        if (isNaN(top)) {
                            const b = backend.queue.bucket(w.rowDaw)
                            const at = backend.queue.queueSlotOf(w.rowIndex), f = backend.queue.queueSlotOf(b.first), l = backend.queue.queueSlotOf(b.last)
                            const fi = itemAtIndex(listIndexOf(b.first)), la = itemAtIndex(listIndexOf(b.last))
                            top = fi ? fi.y : w.y - (at - f) * 54
                            bottom = la ? la.y + 54 : w.y + (l + 1 - at) * 54
                        }
                        if (dragTop !== top) dragTop = top
                        if (dragBottom !== bottom) dragBottom = bottom
                    }
                    function cardLimits(cardH) {
                        const lo = Math.max(4, dragTop - contentY + 4)
                        return [lo, Math.max(lo, Math.min(height - cardH - 4, dragBottom - contentY - 54 + 4))]
                    }
                    function holdDragCard() {
                        if (!dragRow || !dragCard) return
                        refreshDragLimits(dragRow)
                        const lo = Math.max(4, dragTop - contentY + 4)
                        const hi = Math.min(height - dragCard.height - 4, dragBottom - contentY - 54 + 4)
                        if (hi < lo) {
                            const want = Math.max(originY, dragBottom - 54)
                            if (contentY > want + 0.5) contentY = want
                            return
                        }
                        if (dragCard.y < lo) dragCard.y = lo
                        else if (dragCard.y > hi) dragCard.y = hi
                    }
                    function dragTick() {
                        refreshDragLimits(dragRow)
                        const p = shell.cursorPos()
                        const o = mapToGlobal(0, 0)
                        const inTop = p.y - o.y, inBot = o.y + height - p.y
                        let v = 0
                        if (inTop < 44) v = -Math.min(1, (44 - inTop) / 44) * 26
                        else if (inBot < 44) v = Math.min(1, (44 - inBot) / 44) * 26
                        dragEdge = v < 0 ? -1 : v > 0 ? 1 : 0
                        if (v !== 0) {
                            const lo = Math.max(originY, Math.min(contentY, dragTop - 54))
                            const hi = Math.max(lo, Math.min(originY + contentHeight - height, Math.max(contentY, dragBottom - height)))
                            const next = Math.max(lo, Math.min(hi, contentY + v))
                            if (next !== contentY) contentY = next
                        }
                        if (!dragRow || !dragCard) return
                        holdDragCard()
                        const cy = dragCard.y + dragCard.height / 2
                        const at = indexAt(10 + contentX, Math.max(0, Math.min(height - 1, cy)) + contentY)
                        const d = at >= 0 ? itemAtIndex(at) : null
                        if (d && d.rowIndex !== undefined) dragMove(dragRow.rowIndex, d.rowIndex)
                    }
                    function dragMove(from, to) {
                        if (from === to || from < 0 || to < 0) return
                        if (!dragFramed) {
                            backend.queue.beginGesture()
                            dragFramed = true
                        }
                        backend.queue.moveRow(from, to)
                    }
                    function endDrag(landed) {
                        const at = landed === undefined || landed < 0 ? -1 : listIndexOf(landed)
                        if (at >= 0) {
                            if (dragEdge > 0) positionViewAtIndex(at, ListView.End)
                            else if (dragEdge < 0) positionViewAtIndex(at, ListView.Beginning)
                        }
                        dragEdge = 0
                        if (dragFramed) {
                            dragFramed = false
                            backend.queue.endGesture()
                        }
                    }
                    onDragRowChanged: if (dragRow) leadHoldOn()

                    // ---- Slide of moved rows ----
                    function slideNeighbors(start, end, destRow) {
                        const n = end - start + 1
                        if (destRow >= start && destRow <= end + 1) return
                        const lo = destRow > start ? Math.min(start, destRow - n) : Math.min(start, destRow)
                        const b = backend.queue.bucket(backend.queue.rowDaw(start))
                        if (lo !== b.first) return
                        const down = destRow > end
                        const from = down ? end + 1 : destRow, to = down ? destRow - 1 : start - 1
                        const amt = down ? n * 54 : -n * 54
                        const recs = slideRecs.map(function (r) { return { item: r.item, amt: r.amt * list.slideScale } })
                        for (let r = from; r <= to; ++r) {
                            const it = itemAtIndex(listIndexOf(r))
                            if (it) recs.push({ item: it, amt: amt })
                        }
                        slideOwn = true
                        slideOwnT.restart()
                        slideAnim.stop()
                        slideRecs = recs
                        slideScale = 1
                        slideAnim.restart()
                    }
                    function slideOf(item) {
                        if (slideScale === 0) return 0
                        let s = 0
                        for (const r of slideRecs) if (r.item === item) s += r.amt
                        return s * slideScale
                    }

                    // ---- Audits ----
                    function pokeSoon() {
                        pokeAgain = 0
                        pokeT.restart()
                        mendT.restart()
                    }
                    function rowsBuilt() {
                        const out = []
                        const kids = contentItem.children
                        for (let i = 0; i < kids.length; ++i) {
                            const c = kids[i]
                            if (c.rowIndex !== undefined && !c.isLine && c.keepDaw !== undefined) out.push(c)
                        }
                        return out
                    }
                    function pokeCards() {
                        for (const c of rowsBuilt()) {
                            if (!c.visible || c.opacity < 0.999 || Math.abs(c.x) > 0.01) continue
                            const o = c.opacity, x = c.x
                            c.opacity = o * 0.999
                            c.opacity = o
                            c.x = x + 0.01
                            c.x = x
                        }
                    }
                    function mendFaded(keys) {
                        let mended = 0
                        const seen = {}
                        for (const c of rowsBuilt()) {
                            if (c.rowIndex < 0 || !c.visible) continue
                            if (c.opacity >= 0.999 && Math.abs(c.x) <= 0.5) continue
                            if (keys) {
                                const key = c.rowIndex + ":" + c.opacity.toFixed(3) + ":" + c.x.toFixed(1)
                                seen[key] = fadeSeen[key] !== undefined ? fadeSeen[key] : Date.now()
                                if (Date.now() - seen[key] <= 700) continue
                            }
                            c.opacity = 1
                            c.x = 0
                            ++mended
                        }
                        if (keys) fadeSeen = seen
                        if (mended > 0) console.warn("QueuePane settle fix: mended " + mended + " row(s) left faded or off their place")
                        pokeCards()
                    }
                    function settleCheck() {
                        if (ownClose || moving || leadHold || dragRow !== null || bucketDragDaw !== "" || findSettling
                                || foldDrawing || leadFreezeT.running || carryAnim.running || slideAnim.running || verticalVelocity !== 0) {
                            settleAudit.restart()
                            return
                        }
                        mendFaded(true)
                        // A finding the view's own next layout pass clears (rows placed a frame
                        // before their header after a removal) is not one to mend.
                        let finding = layoutFinding()
                        if (finding === "") return
                        forceLayout()
                        finding = layoutFinding()
                        if (finding === "") return
                        console.warn("QueuePane settle fix: " + finding)
                        leadAsk()
                        forceLayout()
                    }
                    // The view lays a bucket's header over the first entry of its bucket, and keeps
                    // it spare while that entry is not built.
                    function headerInUse(h) {
                        const li = listIndexOf(backend.queue.bucket(h.daw).first)
                        return li >= 0 && itemAtIndex(li) !== null
                    }
                    // What is out of place among the rows and headers the view has laid out, or "".
                    function layoutFinding() {
                        // Only rows the view has placed are judged: one it built ahead of need (the
                        // cache, made a little at a time on a loaded machine) waits at y 0, undrawn,
                        // until it is placed or dropped.
                        const laidOut = new Set()
                        for (let i = 0; i < count; ++i) {
                            const it = itemAtIndex(i)
                            if (it) laidOut.add(it)
                        }
                        const rows = {}
                        for (const c of rowsBuilt())
                            if (c.rowIndex >= 0 && c.visible && c.height > 1 && laidOut.has(c)) rows[c.rowIndex] = c
                        // Only headers in use are judged: one the view keeps spare is not drawn, and
                        // keeps the y it had when it was last in use.
                        const heads = []
                        for (const h of headerItems) {
                            if (!h.visible || h.gone || h.ghost || !headerInUse(h)) continue
                            const fi = backend.queue.bucket(h.daw).first
                            if (fi >= 0) heads.push({ h: h, fi: fi })
                        }
                        let finding = ""
                        const nums = Object.keys(rows).map(Number).sort(function (a, b) { return a - b })
                        for (const r of nums) {
                            const c = rows[r]
                            const hh = heads.find(function (e) { return e.fi === r })
                            if (hh) {
                                if (Math.abs(c.y - (hh.h.y + hh.h.height)) > 1) {
                                    finding = "row " + r + " y " + c.y + " under its header " + hh.h.y
                                    break
                                }
                            } else if (rows[r - 1] && backend.queue.rowDaw(r - 1) === backend.queue.rowDaw(r)
                                       && Math.abs(c.y - (rows[r - 1].y + rows[r - 1].height)) > 1) {
                                finding = "row " + r + " y " + c.y + " after row " + (r - 1) + " " + rows[r - 1].y
                                break
                            }
                        }
                        // Rows under a header whose first rows are not built: counted one place each,
                        // only where every such row takes its place (an open bucket, no filter).
                        const placed = function (e) { return findText === "" && !backend.queue.bucketFolded(e.h.daw) }
                        const lowest = function (e) {
                            for (const r of nums) if (r >= e.fi) return r
                            return -1
                        }
                        if (finding === "") {
                            for (const e of heads) {
                                const lo = lowest(e)
                                if (lo <= e.fi || !placed(e) || backend.queue.rowDaw(lo) !== e.h.daw) continue
                                const want = e.h.y + e.h.height + (lo - e.fi) * 54
                                if (Math.abs(rows[lo].y - want) > 1.5) {
                                    finding = "row " + lo + " y " + rows[lo].y + " but " + want + " from its header " + e.h.y
                                    break
                                }
                            }
                        }
                        if (finding === "") {
                            for (const e of heads) {
                                const lo = lowest(e)
                                if (lo < 0 || e.h.cardFade < 0.9 || !placed(e) || backend.queue.rowDaw(lo) !== e.h.daw) continue
                                const foot = e.h.slotY + 50
                                const top = rows[lo].drawnTop !== undefined ? rows[lo].drawnTop : rows[lo].y
                                const gap = top - foot
                                if (gap > 24 + (lo - e.fi) * 54) {
                                    finding = "visual gap " + Math.round(gap) + " px under the header of " + e.h.daw
                                    break
                                }
                            }
                        }
                        return finding
                    }
                    function gapDump() {
                        if (!backend.devTools) return
                        const lines = ["contentY " + contentY + " origin " + originY + " count " + count + " contentHeight "
                                       + contentHeight + " height " + height]
                        const kids = contentItem.children
                        for (let i = 0; i < kids.length; ++i) {
                            const c = kids[i]
                            let kind = c.isBucket ? "header " + c.daw : c.isLine ? "line " + c.daw : c.rowIndex !== undefined ? "row " + c.rowIndex : "item"
                            lines.push(kind + " y " + c.y + " x " + c.x + " h " + c.height + " vis " + c.visible + " op " + c.opacity)
                        }
                        const text = lines.join("\n")
                        console.log(text)
                        backend.writeGapDump(text)
                    }

                    // ---- Keys ----
                    Keys.onShortcutOverride: function (event) {
                        if (event.key === Qt.Key_Escape && bucketDragDaw !== "") event.accepted = true
                    }
                    Keys.onPressed: function (event) {
                        const shift = (event.modifiers & Qt.ShiftModifier) !== 0
                        switch (event.key) {
                        case Qt.Key_Escape:
                            if (bucketDragDaw !== "") {
                                if (!bucketSettling) bucketDragEnd(true)
                                event.accepted = true
                            }
                            return
                        case Qt.Key_Up:
                            list.topGuardYield()
                            backend.queue.moveQueueCurrent(-1, shift)
                            event.accepted = true
                            return
                        case Qt.Key_Down:
                            list.topGuardYield()
                            backend.queue.moveQueueCurrent(1, shift)
                            event.accepted = true
                            return
                        case Qt.Key_Left:
                        case Qt.Key_Right:
                            event.accepted = true
                            return
                        case Qt.Key_Return:
                        case Qt.Key_Enter:
                            if (!event.isAutoRepeat) backend.queue.toggleCheckedSelection()
                            event.accepted = true
                            return
                        case Qt.Key_Home:
                            list.topGuardYield()
                            backend.queue.queueCurrent = 0
                            event.accepted = true
                            return
                        case Qt.Key_End:
                            list.topGuardYield()
                            backend.queue.queueCurrent = backend.queue.queueCount - 1
                            event.accepted = true
                            return
                        }
                        if (backend.queue.queueCurrent < 0 || !Theme.kbNav) return
                        if (event.key === Qt.Key_F2) {
                            backend.queue.requestRename(backend.queue.queueCurrent)
                            event.accepted = true
                        } else if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && shift)) {
                            rowMenuRequested(backend.queue.queueCurrent)
                            event.accepted = true
                        }
                    }
                    Shortcut {
                        sequence: "Ctrl+Alt+G"
                        enabled: backend.devTools
                        onActivated: list.gapDump()
                    }

                    // ---- Pointer: current row and highlight ----
                    function headerAt(cx, cy) {
                        for (const h of headerItems)
                            if (h.visible && !h.gone && cx >= h.x && cx < h.x + h.width && cy >= h.y && cy < h.y + h.height) return h
                        return null
                    }
                    function onPressAt(x, y, button, mods) {
                        if (!visible && backend.devStartOpen.indexOf("q3:") !== 0) return
                        if (Theme.tourUp || Theme.popupsOpen > 0) return
                        const p = mapFromItem(null, x, y)
                        if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height) {
                            backend.queue.queueCurrent = -1
                            backend.queue.clearQueueMarks()
                            return
                        }
                        forceActiveFocus()
                        pane.paneTaken()
                        if (headerAt(p.x + contentX, p.y + contentY)) return
                        const vidx = indexAt(p.x + contentX, p.y + contentY)
                        const vrow = vidx >= 0 ? itemAtIndex(vidx) : null
                        const idx = vrow ? vrow.rowIndex : vidx
                        const right = button === Qt.RightButton
                        if (idx < 0) {
                            if (right) return
                            backend.queue.clearQueueMarks()
                            backend.queue.queueCurrent = -1
                            return
                        }
                        const w = Window.window
                        const gx = x + (w ? w.x : 0), gy = y + (w ? w.y : 0)
                        const shift = (mods & Qt.ShiftModifier) !== 0, ctrl = (mods & Qt.ControlModifier) !== 0
                        const plain = !right && !shift && !ctrl
                        const marked = backend.queue.queueMarked(idx)
                        if (plain && !marked && vrow && (vrow.pointOnRemove(gx, gy) || vrow.pointOnTick(gx, gy) || vrow.pointOnControl(gx, gy)))
                            return
                        if (plain && !(vrow && vrow.pointOnButton(gx, gy))) {
                            const now = Date.now()
                            if (idx === lastPressRow && now - lastPressAt <= Math.min(250, Qt.styleHints.mouseDoubleClickInterval)) {
                                lastPressRow = -1
                                holdRename.stop()
                                holdRow = -1
                                holdFired = false
                                letGoOnRelease = false
                                rowSettings(idx, backend.queue.rowDisplayName(idx))
                                return
                            }
                            lastPressRow = idx
                            lastPressAt = now
                        }
                        if (shift && ctrl) {
                            const a = backend.queue.selectAnchor(0)
                            backend.queue.markQueueRangeAdd(a >= 0 ? a : idx, idx)
                        } else if (ctrl) {
                            backend.queue.setQueueMarked(idx, !marked)
                            backend.queue.setSelectAnchor(0, idx)
                        } else if (shift) {
                            const a = backend.queue.selectAnchor(0)
                            backend.queue.markQueueRange(a >= 0 ? a : idx, idx)
                        } else if (!marked) {
                            backend.queue.beginGesture()
                            backend.queue.clearQueueMarks()
                            backend.queue.setQueueMarked(idx, true)
                            backend.queue.endGesture()
                            backend.queue.setSelectAnchor(0, idx)
                        } else if (!right) {
                            holdRow = idx
                            holdFired = false
                            letGoOnRelease = !(vrow && vrow.pointOnTick(gx, gy))
                            if (vrow && vrow.pointOnName(gx, gy)) holdRename.restart()
                        }
                        backend.queue.queueCurrent = idx
                    }
                    function onReleaseAny() {
                        holdRename.stop()
                        if (letGoOnRelease && !holdFired && holdRow >= 0) {
                            backend.queue.setQueueMarked(holdRow, false)
                            if (backend.queue.queueMarkedCount === 0) backend.queue.queueCurrent = -1
                        }
                        holdRow = -1
                        holdFired = false
                        letGoOnRelease = false
                    }

                    // The queue's own menu, under the rows and headers.
                    MouseArea {
                        parent: list.contentItem
                        z: -2
                        y: list.originY
                        width: list.width
                        height: Math.max(list.contentHeight, list.height)
                        acceptedButtons: Qt.RightButton
                        onClicked: queueMenu.popup()
                    }
                    // The side line of each bucket, behind the cards.
                    Repeater {
                        parent: list.contentItem
                        model: ListModel { id: lineModel }
                        delegate: Item {
                            id: line
                            required property string daw
                            readonly property bool isLine: true
                            property int tick: 0
                            readonly property var parts: { tick; list.foldRev; list.leadRev; list.carryScale; list.slideScale; list.contentY; return list.lineParts(daw) }
                            readonly property color ink: { backend.dawRev; return backend.dawColor(daw) }
                            z: -1
                            x: parts ? parts.x : 0
                            y: parts ? parts.top : 0
                            width: 3
                            height: parts ? parts.bottom - parts.top : 0
                            opacity: parts ? 0.45 * parts.o : 0
                            visible: height > 0.01 && opacity > 0.005
                            Rectangle { width: 3; height: line.parts ? Math.max(0, line.parts.stable - line.parts.top) : 0; color: line.ink }
                            Rectangle {
                                y: line.parts ? line.parts.stable - line.parts.top : 0
                                width: 3
                                height: line.parts ? line.parts.bottom - line.parts.stable : 0
                                visible: height > 0.5
                                opacity: line.parts ? line.parts.edgeO : 1
                                color: line.ink
                            }
                            FrameAnimation {
                                running: list.lineBusy || list.ownClose || list.slideScale > 0
                                onTriggered: line.tick += 1
                            }
                        }
                    }

                    add: Transition {
                        id: addIn
                        enabled: !list.findSettling
                        ParallelAnimation {
                            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Theme.normal }
                            NumberAnimation { property: "x"; from: -28; to: 0; duration: Theme.normal; easing.type: Easing.OutCubic }
                        }
                    }
                    remove: Transition {
                        enabled: !backend.queue.bulkQueueChange && !list.findSettling
                        ParallelAnimation {
                            NumberAnimation { property: "opacity"; to: 0; duration: Theme.fast }
                            NumberAnimation { property: "x"; to: 20; duration: Theme.fast; easing.type: Easing.InCubic }
                        }
                    }
                    move: Transition {
                        enabled: list.dragRow === null && list.bucketDragDaw === "" && !list.findSettling
                        NumberAnimation { property: "y"; duration: Theme.normal; easing.type: Easing.OutCubic }
                    }
                    moveDisplaced: Transition {
                        enabled: !list.findSettling && !list.ownClose && !list.slideOwn
                        NumberAnimation { property: "y"; duration: list.dragRow || list.bucketDragDaw !== "" ? Theme.fast : Theme.normal; easing.type: Easing.OutCubic }
                    }
                    displaced: Transition {
                        enabled: !list.findSettling && !list.ownClose && !list.slideOwn
                        NumberAnimation { property: "y"; duration: list.dragRow || list.bucketDragDaw !== "" ? Theme.fast : Theme.normal; easing.type: Easing.OutCubic }
                    }
                    removeDisplaced: Transition {
                        enabled: !list.findSettling && !list.ownClose
                        SequentialAnimation {
                            PauseAnimation { duration: backend.queue.bulkQueueChange ? 0 : Theme.fast }
                            NumberAnimation { property: "y"; duration: Theme.normal; easing.type: Easing.OutCubic }
                        }
                    }

                    NumberAnimation on contentY {
                        id: glide
                        running: false
                        duration: 360
                        easing.type: Easing.InOutCubic
                        onFinished: list.glideSettle()
                    }
                    NumberAnimation {
                        id: slideAnim
                        target: list
                        property: "slideScale"
                        to: 0
                        duration: list.dragRow || list.bucketDragDaw !== "" ? Theme.fast : Theme.normal
                        easing.type: Easing.OutCubic
                        onFinished: list.slideRecs = []
                    }
                    SequentialAnimation {
                        id: carryAnim
                        PauseAnimation { duration: list.carryQuick || backend.queue.bulkQueueChange ? 0 : Theme.fast }
                        NumberAnimation { target: list; property: "carryScale"; to: 0; duration: Theme.normal; easing.type: Easing.OutCubic }
                        ScriptAction {
                            script: {
                                list.ownClose = false
                                list.carryRecs = []
                                list.carryQuick = false
                            }
                        }
                    }
                    SequentialAnimation {
                        id: slackClose
                        PauseAnimation { duration: Theme.fast }
                        ScriptAction { script: list.slackHold = false }
                        NumberAnimation { target: list; property: "removeSlack"; to: 0; duration: Theme.normal; easing.type: Easing.OutCubic }
                    }
                    FrameAnimation {
                        running: list.bucketArmDaw !== "" || list.bucketDragDaw !== ""
                        onTriggered: list.bucketFrame(frameTime)
                    }
                    Timer {
                        id: findSettle
                        interval: 200
                        onTriggered: {
                            list.findSettling = false
                            list.restRows()
                        }
                    }
                    Timer { id: foldReadyT; interval: 500; running: true; onTriggered: list.foldReady = true }
                    // The drawn fold: the rows of its spans close or open together from the list's
                    // three numbers; a stopped animation runs none of its remaining steps.
                    Timer { id: foldInSoon; interval: 16; onTriggered: foldInAnim.start() }
                    SequentialAnimation {
                        id: foldOutAnim
                        ParallelAnimation {
                            NumberAnimation { target: list; property: "foldAnimO"; to: 0; duration: Theme.fast; easing.type: Easing.Linear }
                            NumberAnimation { target: list; property: "foldAnimX"; to: 20; duration: Theme.fast; easing.type: Easing.InCubic }
                        }
                        ScriptAction { script: list.lineRefresh() }
                        NumberAnimation { target: list; property: "foldAnimH"; to: 0; duration: Theme.line; easing.type: Easing.OutCubic }
                        ScriptAction { script: list.foldOutDone() }
                    }
                    SequentialAnimation {
                        id: foldInAnim
                        ParallelAnimation {
                            ScriptAction { script: list.lineRefresh() }
                            NumberAnimation { target: list; property: "foldAnimH"; to: 1; duration: Theme.line; easing.type: Easing.OutCubic }
                            NumberAnimation { target: list; property: "foldAnimO"; to: 1; duration: Theme.line; easing.type: Easing.Linear }
                            NumberAnimation { target: list; property: "foldAnimX"; to: 0; duration: Theme.line; easing.type: Easing.OutCubic }
                        }
                        ScriptAction { script: list.foldInDone() }
                    }
                    Timer { id: regroupSoon; interval: Theme.fast + Theme.normal + 250; onTriggered: list.regroupQuiet() }
                    Timer { id: lineBusyT; interval: 1000; onTriggered: list.lineBusy = false }
                    Timer { id: anchorOff; interval: 700; onTriggered: list.anchorDaw = "" }
                    Timer { id: leadFreezeT; interval: Theme.fast + Theme.normal + 200; onTriggered: list.leadFreeze = ({}) }
                    Timer {
                        id: leadAgainT
                        interval: 60
                        repeat: true
                        onTriggered: {
                            list.leadAsk()
                            if (++list.leadAgain >= 12) stop()
                        }
                    }
                    Timer {
                        id: leadHoldT
                        interval: 500
                        onTriggered: {
                            if (list.dragRow === null) list.leadHold = false
                            else restart()
                        }
                    }
                    Timer { id: movingT; interval: 700; onTriggered: { list.moving = false; list.leadAsk() } }
                    Timer { id: carryWaitT; interval: 120; onTriggered: list.carryGo() }
                    Timer { id: slideOwnT; interval: 40; onTriggered: list.slideOwn = false }
                    Timer { id: topGuardT; interval: 500; onTriggered: list.topGuard = false }
                    Timer { id: originGuardT; interval: 700; onTriggered: list.originGuard = false }
                    Timer { interval: 60; repeat: true; running: list.originGuard; onTriggered: list.guardClamp() }
                    Timer { id: hoverHoldT; interval: 250; onTriggered: list.hoverHoldDaw = "" }
                    Timer {
                        id: holdRename
                        interval: 550
                        onTriggered: {
                            if (list.holdRow < 0) return
                            backend.queue.requestRename(list.holdRow)
                            list.holdFired = true
                        }
                    }
                    Timer { interval: 16; repeat: true; running: list.dragRow !== null; onTriggered: list.dragTick() }
                    Timer {
                        id: pokeT
                        interval: 30
                        repeat: true
                        onTriggered: {
                            list.pokeCards()
                            if (++list.pokeAgain >= 24) stop()
                        }
                    }
                    Timer { id: mendT; interval: 600; onTriggered: list.mendFaded(false) }
                    // Place 0 read from a built row while no header is built (scrolled deep into a bucket).
                    Timer {
                        interval: 120
                        repeat: true
                        running: true
                        onTriggered: {
                            if (Date.now() - list.lastChangeAt < 600) return
                            for (const h of list.headerItems)
                                if (h.visible && !h.gone) return
                            const kids = list.contentItem.children
                            for (let i = 0; i < kids.length; ++i) {
                                const c = kids[i]
                                if (c.rowIndex === undefined || c.keepDaw === undefined || c.isLine) continue
                                if (c.rowIndex < 0 || !c.visible || c.height <= 1) continue
                                list.lastBase = c.y - backend.queue.queueSlotOf(c.rowIndex) * 54
                                return
                            }
                        }
                    }
                    Timer { id: settleAudit; interval: 1200; onTriggered: list.settleCheck() }
                    Timer { id: dataAudit; interval: 350; onTriggered: list.settleCheck() }
                    Timer {
                        interval: 450
                        repeat: true
                        running: backend.queue.queueCount > 0
                        onTriggered: {
                            const carryStuck = list.ownClose && !carryAnim.running && !list.carryWait && !carryWaitT.running
                            list.carryHeld = carryStuck ? list.carryHeld + 1 : 0
                            if (list.carryHeld >= 2) {
                                console.warn("QueuePane carry ended")
                                list.carryHeld = 0
                                carryAnim.stop()
                                list.ownClose = false
                                list.carryRecs = []
                                list.carryScale = 0
                                list.carryQuick = false
                                list.forceLayout()
                            }
                            const slideStuck = list.slideScale !== 0 && !slideAnim.running && list.dragRow === null && list.bucketDragDaw === ""
                            list.slideHeld = slideStuck ? list.slideHeld + 1 : 0
                            if (list.slideHeld >= 2) {
                                console.warn("QueuePane slide ended")
                                list.slideHeld = 0
                                list.slideScale = 0
                                list.forceLayout()
                            }
                        }
                    }

                    Connections {
                        target: backend
                        function onPointerPressed(x, y, button, mods) { list.onPressAt(x, y, button, mods) }
                        function onPointerReleased() {
                            list.onReleaseAny()
                            list.bucketPointerUp()
                        }
                    }
                    Connections {
                        target: backend.queue
                        function onBucketFoldsChanged() {
                            if (list.movedJustNow) Qt.callLater(list.refold)
                            else list.refold()
                            list.lineSoon()
                            list.lineBusyOn()
                            list.dragSpans = null
                        }
                        function onQueueChanged() {
                            list.forgetBuckets()
                            if (!list.foldDrawing) {
                                const now = list.foldedNow()
                                const merged = {}
                                for (const id in now) merged[id] = list.foldedSeen[id] !== undefined ? list.foldedSeen[id] : now[id]
                                list.foldedSeen = merged
                            }
                            if ((list.findText !== "" || list.foldGrouped) && backend.queue.queueCount !== list.findRows) list.syncFind()
                            list.dragSpans = null
                            list.lineSoon()
                            list.follow()
                        }
                    }
                    Connections {
                        target: backend.queue.queueModel
                        function onRowsAboutToBeRemoved(parent, first, last) {
                            if (backend.queue.rowsStaged(first, last)) return
                            if (first < 0 || last >= backend.queue.queueCount) return
                            list.armSlack(first, last)
                            if (list.findSettling && list.settleFromFold && list.findText === "") {
                                list.findSettling = false
                                findSettle.stop()
                            }
                            const b0 = backend.queue.bucket(backend.queue.rowDaw(first)), b1 = backend.queue.bucket(backend.queue.rowDaw(last))
                            for (let r = first; r <= last; ++r) {
                                const li = list.listIndexOf(r)
                                const it = li >= 0 ? list.itemAtIndex(li) : null
                                if (it) {
                                    it.leaveCY = list.contentY
                                    it.leaveY = it.y
                                }
                            }
                            const ids = backend.queue.queueBuckets()
                            let gone = 0, gonePlace = -1
                            for (let i = b1.index; i >= b0.index; --i) {
                                const b = backend.queue.bucket(ids[i])
                                if (b.first >= first && b.last <= last) {
                                    ++gone
                                    gonePlace = i
                                }
                            }
                            const calm = list.findText === "" && !list.findSettling && Theme.normal > 0
                            let shown = 0
                            for (let i = b0.index; i <= b1.index; ++i) {
                                const b = backend.queue.bucket(ids[i])
                                const lo = Math.max(first, b.first), hi = Math.min(last, b.last)
                                const room = list.bucketRoom(ids[i], b.folded, lo, hi)
                                shown += room
                                if (b.first >= first && b.last <= last && room < 0.5) {
                                    const li = list.listIndexOf(b.first)
                                    const it = li >= 0 ? list.itemAtIndex(li) : null
                                    if (it) {
                                        it.exitNoAnim = true
                                        it.exitQuiet = true
                                    }
                                }
                            }
                            const nBefore = list.ownClose ? list.carryRecs.length : 0
                            if (calm) list.ownCloseStart(first, last, gone, b1.index + 1 - gone, shown, gonePlace, b0.index)
                            list.carryIds = ids.filter(function (id) {
                                const b = backend.queue.bucket(id)
                                return !(b.first >= first && b.last <= last)
                            })
                            list.topGuardOn()
                            list.anchorArm(first, b0.first === first && b1.last === last)
                            for (let i = b0.index; i <= b1.index; ++i) list.leadFreezeOn(ids[i])
                            if (gone > 0) {
                                for (const h of list.headerItems) {
                                    const hi = ids.indexOf(h.daw)
                                    if (hi < b0.index || hi > b1.index) continue
                                    const b = backend.queue.bucket(h.daw)
                                    if (!(b.first >= first && b.last <= last)) continue
                                    h.leaveCY = list.contentY
                                    h.leaveIdx = hi
                                    h.leaveRecs = nBefore
                                    h.leaveY = h.y
                                }
                                leaveClearT.restart()
                            }
                        }
                        function onRowsInserted(parent, first, last) {
                            list.openedByAdd(first)
                            list.carryInsert(first, last)
                            list.enterFolded(first, last)
                            list.insertSlide(first, last)
                            list.noteBuckets()
                            list.anchorArm(first, false)
                            list.leadAskSettling()
                            list.pokeSoon()
                            settleAudit.restart()
                            list.lineBusyOn()
                        }
                        function onRowsAboutToBeMoved(parent, start, end, dest, destRow) {
                            if (list.bucketDragDaw === "") list.slideNeighbors(start, end, destRow)
                        }
                        function onRowsMoved(parent, start, end, dest, row) {
                            list.movedJustNow = true
                            Qt.callLater(function () { list.movedJustNow = false })
                            if (list.bucketDragDaw === "") {
                                if (list.dragRow === null) list.movingOn()
                                else list.anchorArm(Math.min(start, row), false)
                                list.leadHoldOn()
                            }
                            list.leadAsk()
                            list.lineBusyOn()
                        }
                        function onRowsRemoved() {
                            list.noteBuckets()
                            list.leadAskSettling()
                            list.pokeSoon()
                            settleAudit.restart()
                            list.lineBusyOn()
                        }
                        function onLayoutChanged() {
                            list.leadAsk()
                            list.lineBusyOn()
                        }
                        function onModelReset() {
                            list.noteBuckets()
                            list.leadAsk()
                            list.lineBusyOn()
                        }
                        function onDataChanged() { if (!dataAudit.running) dataAudit.start() }
                    }
                    Timer {
                        id: leaveClearT
                        interval: 1200
                        onTriggered: { for (const h of list.headerItems) h.leaveY = NaN }
                    }
                    Connections {
                        target: list.Window.window
                        function onFrameSwapped() { list.carryGo() }
                    }

                    onCountChanged: if (count > 0 && !backend.settings.tourSeen) backend.settings.tourSeen = true
                    Component.onCompleted: {
                        foldedSeen = foldedNow()
                        reportView()
                        reportRoom()
                        lineRefresh()
                    }

                    BriskWheel { target: list; perLine: 40; onTurning: list.topGuardYield() }
                    AutoScroll { target: list }

                    // The pointer's shape over the list: the rows and headers only say what they want.
                    MouseArea {
                        parent: list
                        z: 60
                        anchors.fill: parent
                        acceptedButtons: Qt.NoButton
                        cursorShape: list.dragRow || list.gripHeld || list.bucketDragDaw !== "" ? Qt.ClosedHandCursor
                                   : list.cursorOwner ? list.cursorWant : Qt.ArrowCursor
                    }
                    Text {
                        objectName: "noMatchLine"
                        parent: list
                        width: list.width
                        y: Math.round((list.height + Theme.drawerLift - height) / 2)
                        visible: list.findText !== "" && findBox.found === 0
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: "No " + backend.queueNoun(2, backend.queue.bucketRev) + " match the filter."
                        textFormat: Text.PlainText
                        color: Theme.textMuted
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSizeSmall
                    }
                    QueueBucket {
                        id: bucketGhost
                        objectName: "bucketGhost"
                        parent: list
                        ghost: true
                        enabled: false
                        section: list.bucketDragDaw
                        width: list.width
                        y: list.bucketGhostY
                        z: 100
                        visible: list.bucketDragDaw !== ""
                    }
                }
            }
        }
    }

    DelegateModel {
        id: qdm
        model: backend.queue.queueModel
        groups: [
            DelegateModelGroup {
                id: matchGroup
                name: "match"
                includeByDefault: list.findText === "" && !list.foldGrouped
            }
        ]
        filterOnGroup: list.findText === "" && !list.foldGrouped ? "items" : "match"
        delegate: QueueRow {}
    }

    ScrollBar {
        id: queueBar
        objectName: "queueBar"
        orientation: Qt.Vertical
        policy: ScrollBar.AlwaysOn
        x: queueCol.x + listBox.x + listBox.width + 5
        y: queueCol.y + listBox.y
        height: listBox.height
    }

    // The empty queue: a box that says what can be dropped and opens the file picker.
    Item {
        id: emptyState
        objectName: "emptyState"
        x: queueCol.x + listBox.x
        y: queueCol.y + listBox.y
        width: listBox.width
        height: listBox.height
        opacity: backend.queue.queueCount === 0 ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: Theme.fast; easing.type: Easing.OutCubic } }
        Rectangle {
            id: dropBox
            objectName: "dropBox"
            readonly property int mark: Math.round(44 * Theme.logoScale)
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width - 32, 420)
            height: 160 + Math.max(0, mark - 44)
            y: Math.round((parent.height + Theme.drawerLift - height) / 2)
            color: Qt.rgba(Theme.raised.r, Theme.raised.g, Theme.raised.b, 0)
            border.color: Theme.dark ? Theme.border : Theme.borderStrong
            radius: Theme.radius
            opacity: Theme.drawerOpen ? 0.5 : 1
            Behavior on opacity { NumberAnimation { duration: Theme.drawerOpen ? Theme.normal : Theme.fast } }
            Column {
                anchors.centerIn: parent
                spacing: Theme.s2
                Item { width: 1; height: Theme.s1 }
                Image {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: dropBox.mark
                    height: dropBox.mark
                    source: Theme.dark ? "image://appicon/icon" : "image://appicon/light"
                    sourceSize: Qt.size(dropBox.mark * (Screen.devicePixelRatio || 1), dropBox.mark * (Screen.devicePixelRatio || 1))
                    smooth: false
                    opacity: Theme.dark ? 0.55 : 0.92
                }
                Item { width: 1; height: Theme.s3 }
                Text {
                    objectName: "dropLine"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: backend.dropLine()
                    textFormat: Text.PlainText
                    color: Theme.textMuted
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSize
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    objectName: "dropChoose"
                    text: "or click to choose files"
                    textFormat: Text.PlainText
                    color: Theme.textFaint
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeSmall
                }
            }
            MouseArea {
                objectName: "dropBoxArea"
                width: parent.width
                height: Math.max(0, Math.min(parent.height, pane.height - emptyState.y - dropBox.y))
                enabled: !backend.runner.queueLocked
                cursorShape: Qt.PointingHandCursor
                onClicked: addFiles.open()
            }
        }
    }
    Rectangle {
        id: tourOffer
        objectName: "tourOffer"
        x: queueCol.x
        y: queueCol.y
        z: 5
        width: offerRow.implicitWidth + 16 + 30
        height: offerRow.implicitHeight + 24
        radius: Theme.radius
        color: Theme.raised
        border.color: Theme.border
        opacity: backend.settings.tourSeen ? 0 : 1
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: Theme.normal } }
        Row {
            id: offerRow
            x: Theme.s4
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Text {
                text: "New to quorvel?"
                textFormat: Text.PlainText
                color: Theme.textMuted
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeSmall
            }
            Text {
                objectName: "tourLink"
                text: "Take the one-minute tour"
                textFormat: Text.PlainText
                color: tourLinkArea.containsMouse ? Qt.lighter(Theme.accent, 1.15) : Theme.accent
                font.underline: tourLinkArea.containsMouse
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeSmall
                MouseArea {
                    id: tourLinkArea
                    anchors.fill: parent
                    anchors.margins: -4
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: pane.tourRequested()
                }
            }
        }
        Item {
            x: parent.width - 7 - 10
            y: 5
            width: 10
            height: 13
            GlyphIcon {
                x: -3
                y: -1
                kind: "cross"
                ink: tourCross.containsMouse ? Theme.text : Theme.textFaint
            }
            MouseArea {
                id: tourCross
                anchors.fill: parent
                anchors.margins: -6
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: backend.settings.tourSeen = true
                ToolTip.visible: containsMouse
                ToolTip.delay: 1000
                ToolTip.text: "Don\u2019t show this again"
            }
        }
    }

    // Back to the top of a scrolled list.
    Rectangle {
        id: toTop
        objectName: "toTop"
        readonly property bool scrolled: list.contentHeight > list.height && list.contentY - list.originY > 2
        width: 28
        height: 28
        radius: 14
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Theme.s4
        color: toTopArea.containsMouse ? Theme.hover : Theme.raised
        border.color: Theme.controlBorder
        opacity: !scrolled ? 0 : toTopArea.containsMouse ? 0.9 : 0.35
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: Theme.fast } }
        Behavior on color { ColorAnimation { duration: Theme.fast } }
        Item {
            width: 9
            height: 9
            anchors.centerIn: parent
            anchors.verticalCenterOffset: -1
            Rectangle { x: -0.6; y: 4; width: 6.5; height: 1.6; radius: 0.8; color: Theme.text; rotation: -45 }
            Rectangle { x: 3.1; y: 4; width: 6.5; height: 1.6; radius: 0.8; color: Theme.text; rotation: 45 }
        }
        MouseArea {
            id: toTopArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: list.glideToRow(0)
            ToolTip.visible: containsMouse
            ToolTip.delay: 900
            ToolTip.text: "Back to top"
        }
    }

    DropArea {
        id: drop
        objectName: "queueDrop"
        anchors.fill: parent
        keys: ["text/uri-list", "application/x-harlune-session", "application/x-harlune-folder",
               "application/x-harlune-header", "application/x-harlune-bucket"]
        onEntered: function (drag) {
            if (pane.wouldAddNothing(drag)) drag.accepted = false
        }
        onDropped: function (event) { pane.dropped(event) }
    }
    Rectangle {
        objectName: "dropRing"
        anchors.fill: parent
        color: Theme.lift(0.03)
        border.width: 2
        border.color: Theme.accent
        radius: Theme.radius
        opacity: drop.containsDrag ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: drop.containsDrag ? Theme.fast : 0 } }
    }

    DarkMenu {
        id: sortMenu
        title: "Sort"
        Action { text: "By name, A to Z"; onTriggered: backend.queue.sortQueue(0, false) }
        Action { text: "By name, Z to A"; onTriggered: backend.queue.sortQueue(0, true) }
        DarkMenu.Sep {}
        Action { text: "By size, largest first"; onTriggered: backend.queue.sortQueue(1, true) }
        Action { text: "By size, smallest first"; onTriggered: backend.queue.sortQueue(1, false) }
        DarkMenu.Sep {}
        Action { text: "By date, newest first"; onTriggered: backend.queue.sortQueue(4, true) }
        Action { text: "By date, oldest first"; onTriggered: backend.queue.sortQueue(4, false) }
        DarkMenu.Sep {}
        Action { text: "By folder of origin"; onTriggered: backend.queue.sortQueue(2, false) }
        Action { text: "By destination"; onTriggered: backend.queue.sortQueue(3, false) }
    }
    DarkMenu {
        id: queueMenu
        objectName: "queueMenu"
        Action { text: "Add files\u2026\t" + Theme.keys("Ctrl+I"); onTriggered: pane.importFiles() }
        Action { text: "Add folder\u2026\t" + Theme.keys("Ctrl+Shift+I"); onTriggered: pane.importFolder() }
        DarkMenu.Sep {}
        Action {
            text: "Select all"
            enabled: { backend.queue.bucketRev; Theme.queueFilter; return backend.queue.queueCount > 0 && backend.queue.queueAnythingOff }
            onTriggered: backend.queue.setAllChecked(true)
        }
        Action {
            text: "Deselect all"
            enabled: { backend.queue.bucketRev; Theme.queueFilter; return backend.queue.queueCount > 0 && backend.queue.queueAnythingOn }
            onTriggered: backend.queue.setAllChecked(false)
        }
        DarkMenu.Sep {}
        Action { text: "Clear highlight\t" + Theme.keys("Ctrl+D"); enabled: backend.queue.queueMarkedCount > 0; onTriggered: backend.queue.clearQueueMarks() }
        DarkMenu.Sep {}
        Action { text: "Clear queue"; enabled: backend.queue.queueCount > 0; onTriggered: backend.queue.clearQueue() }
    }

    // Which settings window to bring back once a picker it asked for is done.
    QtObject {
        id: settingsReturn
        objectName: "settingsReturn"
        property int row: -1
        property string name: ""
        property string bucket: ""
        function back() {
            const r = row, b = bucket, n = name
            row = -1
            bucket = ""
            // A window the picker closed comes back and goes on with its edit.
            if (r >= 0) {
                if (rowSettingsDlg.opened) rowSettingsDlg.pickerDone(false)
                else Qt.callLater(function () { rowSettingsDlg.openFor(r, n) })
            } else if (b !== "") {
                if (bucketSettingsDlg.opened) bucketSettingsDlg.pickerDone(false)
                else Qt.callLater(function () { bucketSettingsDlg.openFor(b) })
            }
        }
    }
    readonly property alias settingsReturn: settingsReturn
    readonly property string libraryRootUrl: backend.library.libraryRoot !== "" ? backend.fileUrl(backend.library.libraryRoot) : ""

    FolderDialog {
        id: bucketFolderDlg
        property string forDaw: ""
        property bool reopen: true
        title: "Custom path for these " + backend.dawNoun(forDaw, 2)
        property url startFolder: pane.libraryRootUrl
        currentFolder: startFolder
        onAccepted: {
            backend.queue.setBucketFolder(forDaw, backend.localPath(selectedFolder))
            if (reopen) settingsReturn.back()
            reopen = true
        }
        onRejected: {
            if (reopen) settingsReturn.back()
            reopen = true
        }
    }
    FolderDialog {
        id: bucketReportDlg
        property string forDaw: ""
        title: "Custom path for the reports of these " + backend.dawNoun(forDaw, 2)
        property url startFolder: pane.libraryRootUrl
        currentFolder: startFolder
        onAccepted: {
            backend.queue.setBucketReportFolder(forDaw, backend.localPath(selectedFolder))
            settingsReturn.back()
        }
        onRejected: settingsReturn.back()
    }
    FolderDialog {
        id: rowReportDest
        property int forRow: -1
        title: "Custom path for this report"
        property url startFolder: pane.libraryRootUrl
        currentFolder: startFolder
        onAccepted: {
            backend.queue.setRowReportDir(forRow, backend.localPath(selectedFolder))
            settingsReturn.back()
        }
        onRejected: settingsReturn.back()
    }
    FolderDialog {
        id: rowDest
        objectName: "rowDest"
        property int forRow: -1
        property int count: 1
        title: count > 1 ? "Custom path for these " + count + " " + backend.outNoun(2, backend.queue.bucketRev)
                         : "Custom path for this " + backend.rowOutNoun(forRow, 1)
        property url startFolder: pane.libraryRootUrl
        currentFolder: startFolder
        onAccepted: {
            backend.queue.setRowDestination(forRow, backend.localPath(selectedFolder))
            settingsReturn.back()
        }
        onRejected: settingsReturn.back()
    }
    FolderDialog {
        id: reportFolder
        title: "Custom path for reports"
        onAccepted: backend.runner.saveReports(backend.localPath(selectedFolder))
    }
    FileDialog {
        id: addFiles
        objectName: "addFiles"
        title: backend.chooseFilesTitle()
        nameFilters: backend.sourceNameFilters()
        fileMode: FileDialog.OpenFiles
        property url startFolder: pane.libraryRootUrl
        currentFolder: startFolder
        onAccepted: backend.queue.addUrls(selectedFiles)
    }
    FolderDialog {
        id: addFolder
        objectName: "addFolder"
        title: backend.chooseFolderTitle()
        property url startFolder: pane.libraryRootUrl
        currentFolder: startFolder
        onAccepted: backend.queue.addUrls([selectedFolder])
    }
    // A failed row's whole sentence, which its status line may cut.
    MiniDialog {
        id: reasonDlg
        objectName: "reasonDialog"
        function showFor(name, text) {
            title = "\u201c" + name + "\u201d was not converted"
            body = text
            if (!opened) open()
        }
        TextButton { label: "OK"; primary: true; onClicked: reasonDlg.close() }
    }
    readonly property alias reasonDlg: reasonDlg
    readonly property alias rowDest: rowDest
    readonly property alias rowSettingsDlg: rowSettingsDlg
    readonly property alias bucketSettingsDlg: bucketSettingsDlg
    readonly property alias duplicateDlg: duplicateDlg
    readonly property alias detailsDlg: detailsDlg
    readonly property alias previewDlg: previewDlg
    BucketSettingsDialog {
        id: bucketSettingsDlg
        onChooseFolder: function (daw) {
            settingsReturn.bucket = daw
            bucketFolderDlg.forDaw = daw
            bucketFolderDlg.open()
        }
        onChooseReportFolder: function (daw) {
            settingsReturn.bucket = daw
            bucketReportDlg.forDaw = daw
            bucketReportDlg.open()
        }
    }
    RowSettingsDialog {
        id: rowSettingsDlg
        onChooseFolder: function (row) {
            settingsReturn.row = row
            settingsReturn.name = rowSettingsDlg.rowName
            list.pickDest(row)
        }
        onChooseReportFolder: function (row) {
            settingsReturn.row = row
            settingsReturn.name = rowSettingsDlg.rowName
            rowReportDest.forRow = row
            rowReportDest.open()
        }
    }
    SessionDetailsDialog { id: detailsDlg }
    DuplicateDialog {
        id: duplicateDlg
        onEditSettings: function (row, name) { rowSettingsDlg.openFor(row, name) }
    }
    PreviewReportDialog { id: previewDlg }
    Connections {
        target: backend.runner
        function onReportReady(row, title, destination, text) { previewDlg.show(title, destination, text) }
        function onReportsFinished(written, folder) { backend.queue.openPath(folder) }
    }
}
