import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts

// The Queue tab: its header of counts and links, its warnings, the list of queued files in
// buckets by source DAW, the drop target over the whole pane and the two Add pickers.
Item {
    id: pane
    property int keyPane: 2
    property bool runShown: false
    readonly property bool lockShown: runShown && backend.queueLocked
    readonly property int pageRows: Math.max(1, Math.floor(list.height / 54) - 1)
    property double lastPageAt: 0
    readonly property real neededWidth: queueCol.implicitWidth + 2 * Theme.s5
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
        }
    }

    function relayout() {
        list.forceLayout()
        list.returnToBounds()
    }
    function glideToRow(r) {
        if (r <= 0 || list.count === 0) {
            glide.to = list.originY
        } else {
            const slot = backend.queueSlotOf(Math.min(r, backend.queueCount - 1))
            const bottom = Math.max(list.originY, list.originY + list.contentHeight - list.height)
            glide.to = r >= backend.queueCount ? bottom : Math.min(bottom, list.originY + slot * 54)
        }
        glide.restart()
    }
    function scrollHome() { glideToRow(0) }
    function scrollEnd() { glideToRow(backend.queueCount) }
    function topRow() { return Math.round((list.contentY - list.originY) / 54) }
    function pageBy(dir) {
        const now = Date.now()
        const repeat = now - lastPageAt < 250
        lastPageAt = now
        const place = topRow() + dir * pageRows
        const bottom = Math.max(list.originY, list.originY + list.contentHeight - list.height)
        const goal = Math.max(list.originY, Math.min(bottom, list.originY + place * 54))
        if (repeat) {
            glide.stop()
            list.contentY = goal
        } else {
            glide.to = goal
            glide.restart()
        }
    }
    function pageUp() { pageBy(-1) }
    function pageDown() { pageBy(1) }
    function importFiles() { addFiles.open() }
    function importFolder() { addFolder.open() }
    function walkCollisions() { collisionWarning.walk() }
    function rowSettings(i, name) { if (!backend.queueLocked) rowSettingsDialog.openFor(i, name) }
    function rowDetails(i) { detailsDialog.openFor(i) }
    function duplicateRow(i, name) { duplicateDialog.openFor(i, name) }
    function pickDest(i) {
        destPicker.row = i
        const n = backend.selectionCountFor(i)
        destPicker.title = n > 1 ? "Custom path for these " + n + " " + backend.outNoun(2, backend.bucketRev)
                                 : "Custom path for this " + backend.rowOutNoun(i, 1)
        if (backend.libraryRoot !== "") destPicker.currentFolder = backend.fileUrl(backend.libraryRoot)
        destPicker.open()
    }

    // A drag that would add nothing is refused on its way in.
    function wouldAddNothing(drag) {
        const f = drag.formats
        if (f.indexOf("application/x-harlune-bucket") >= 0 || f.indexOf("application/x-harlune-header") >= 0
                || f.indexOf("application/x-harlune-folder") >= 0)
            return false
        if (f.indexOf("application/x-harlune-session") >= 0)
            return backend.allQueued([String(drag.getDataAsString("application/x-harlune-session"))])
        const files = fileUrls(drag.urls)
        if (files.length > 0) return backend.allQueued(files.map(function (u) { return backend.localPath(u) }))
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
            backend.addBucketToQueue(String(drop.getDataAsString("application/x-harlune-bucket")))
        else if (f.indexOf("application/x-harlune-header") >= 0)
            backend.addHeaderToQueue(String(drop.getDataAsString("application/x-harlune-header")))
        else if (f.indexOf("application/x-harlune-folder") >= 0)
            backend.addFolderToQueue(String(drop.getDataAsString("application/x-harlune-folder")))
        else if (f.indexOf("application/x-harlune-session") >= 0)
            backend.addPaths([String(drop.getDataAsString("application/x-harlune-session"))])
        else {
            const files = fileUrls(drop.urls)
            if (files.length > 0) backend.addUrls(files)
        }
        drop.acceptProposedAction()
    }

    Timer {
        id: runGrace
        interval: 250
        onTriggered: pane.runShown = backend.converting
    }
    Connections {
        target: backend
        function onConvertChanged() {
            if (!backend.converting) {
                pane.runShown = false
                runGrace.stop()
            } else if (!pane.runShown && !runGrace.running) {
                runGrace.start()
            }
        }
        function onCopiesShown(first) {
            Qt.callLater(function () {
                pane.glideToRow(first)
                backend.queueCurrent = first
            })
        }
        function onRowNudged(i) {
            Qt.callLater(function () {
                pane.glideToRow(i)
                backend.clearQueueMarks()
                backend.setQueueMarked(i, true)
                backend.queueCurrent = i
            })
        }
        function onQueueChanged() {
            if (backend.queueCount !== collisionWarning.knownCount) {
                collisionWarning.knownCount = backend.queueCount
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
        anchors.leftMargin: Theme.s5
        anchors.rightMargin: Theme.s5
        anchors.topMargin: Theme.s3
        spacing: Theme.s3
        readonly property bool hasRows: backend.queueCount > 0

        RowLayout {
            id: headerRow
            Layout.fillWidth: true

            Text {
                id: countText
                objectName: "countText"
                property int liveN: backend.checkedCount
                property int liveOf: backend.queueCount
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
                TextMetrics { id: countMeasure; font: countText.font; text: "99,999 of 99,999 selected" }
                Layout.preferredWidth: Math.ceil(countMeasure.advanceWidth) + Theme.s5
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
                Layout.preferredWidth: 156
                Layout.minimumWidth: 156
                Layout.maximumWidth: 156
                Layout.preferredHeight: 18
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: Theme.s4
                    opacity: queueCol.hasRows ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: Theme.fast } }
                    LinkText {
                        objectName: "deselectAllLink"
                        leftPadding: 0
                        text: "Deselect all"
                        opacity: queueCol.hasRows && backend.queueAnythingOn ? 1 : 0
                        active: opacity > 0
                        onClicked: backend.setAllChecked(false)
                    }
                    LinkText {
                        objectName: "selectAllLink"
                        leftPadding: 0
                        text: "Select all"
                        opacity: queueCol.hasRows && backend.queueAnythingOff ? 1 : 0
                        active: opacity > 0
                        onClicked: backend.setAllChecked(true)
                    }
                }
            }
            Item {
                id: lockSlot
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.preferredWidth: 0
                Layout.preferredHeight: lockLine.implicitHeight
                clip: true
                Text {
                    id: lockLine
                    objectName: "lockLine"
                    width: parent.width
                    anchors.verticalCenter: parent.verticalCenter
                    leftPadding: Theme.s3
                    text: "Locked while converting. Pause to make changes."
                    textFormat: Text.PlainText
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
                readonly property bool can: { backend.bucketRev; Theme.queueFilter; return backend.anyBucketFolded }
                text: "Expand all"
                opacity: !queueCol.hasRows ? 0 : (can ? 1 : 0.4)
                active: can && queueCol.hasRows
                onClicked: backend.setAllBucketsFolded(false)
            }
            LinkText {
                readonly property bool can: { backend.bucketRev; backend.anyBucketFolded; return Theme.queueFilter === "" && backend.anyBucketOpen }
                text: "Collapse all"
                opacity: !queueCol.hasRows ? 0 : (can ? 1 : 0.4)
                active: can && queueCol.hasRows
                onClicked: backend.setAllBucketsFolded(true)
            }
            Rectangle {
                Layout.leftMargin: Theme.s4
                Layout.rightMargin: Theme.s2
                Layout.preferredWidth: 1
                Layout.preferredHeight: 12
                color: Theme.border
                opacity: queueCol.hasRows ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: Theme.fast } }
            }
            LinkText {
                objectName: "refreshLink"
                Layout.rightMargin: Theme.s5
                leftPadding: 0
                text: "Refresh queue"
                opacity: queueCol.hasRows && !pane.runShown ? 1 : 0
                visible: queueCol.hasRows || opacity > 0
                active: !backend.converting && opacity > 0
                onClicked: backend.checkQueueAgain()
                HoverHandler { id: refreshHover }
                ToolTip.visible: refreshHover.hovered && opacity > 0 && Theme.popupsOpen === 0
                ToolTip.text: backend.refreshTip(backend.bucketRev)
            }
            LinkText {
                id: saveReportsLink
                objectName: "saveReportsLink"
                leftPadding: 0
                text: backend.reportBusy ? "reports " + backend.reportDone + " of " + backend.reportTotal + "..."
                    : backend.queueMarkedCount > 1 ? "Save " + backend.queueMarkedCount + " reports" : "Save reports"
                opacity: queueCol.hasRows ? 1 : 0
                visible: queueCol.hasRows || opacity > 0
                active: opacity > 0
                onClicked: if (!backend.reportBusy) reportFolder.open()
            }
            LinkText {
                Layout.leftMargin: Theme.s4
                leftPadding: 0
                text: "Sort"
                opacity: backend.queueCount >= 2 ? 1 : 0
                visible: saveReportsLink.visible || opacity > 0
                active: backend.queueCount >= 2
                onPressedDown: sortMenu.menuPressed()
                onClicked: sortMenu.popupHere()
            }
            Rectangle {
                Layout.leftMargin: Theme.s4
                Layout.rightMargin: Theme.s2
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
                onClicked: backend.clearQueue()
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
                        readonly property int live: backend.collisionRowCount
                        property int held: 0
                        onLiveChanged: if (live > 0) held = live
                        Component.onCompleted: if (live > 0) held = live
                        readonly property bool usable: Theme.queueFilter === ""
                        function walk() {
                            const r = backend.nextCollisionRow(lastShown)
                            if (r < 0) return
                            lastShown = r
                            if (backend.anyBucketFolded) {
                                backend.openBucketOf(r)
                                list.forceLayout()
                            }
                            pane.glideToRow(r)
                            backend.clearQueueMarks()
                            backend.setQueueMarked(r, true)
                            backend.queueCurrent = r
                        }
                        leftPadding: 12
                        text: held + " duplicates"
                        textFormat: Text.PlainText
                        color: collisionArea.containsMouse && usable ? Qt.lighter(Theme.danger, 1.25) : Theme.danger
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSizeSmall
                        opacity: backend.collisionCount === 0 ? 0 : (usable ? 1 : 0.4)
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
                            ToolTip.text: backend.collisionRowCount + " " + backend.queueNoun(2, backend.bucketRev)
                                          + " would write the same file. Rename, move or remove the extras."
                        }
                    }
                    LinkText {
                        objectName: "clearDuplicatesLink"
                        leftPadding: 0
                        danger: true
                        text: "clear duplicates"
                        opacity: backend.collisionRowCount > 1 ? 1 : 0
                        active: opacity > 0 && !backend.queueLocked
                        onClicked: backend.removeDuplicates()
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
                    readonly property int live: backend.attentionRowCount
                    property int held: 0
                    onLiveChanged: if (live > 0) held = live
                    Component.onCompleted: if (live > 0) held = live
                    readonly property bool usable: Theme.queueFilter === ""
                    function walk() {
                        const cur = backend.queueCurrent
                        const from = cur >= 0 && cur < backend.queueCount ? cur : lastShown
                        const r = backend.nextAttentionRow(from)
                        if (r < 0) return
                        lastShown = r
                        if (backend.anyBucketFolded) {
                            backend.openBucketOf(r)
                            list.forceLayout()
                        }
                        pane.glideToRow(r)
                        backend.clearQueueMarks()
                        backend.setQueueMarked(r, true)
                        backend.queueCurrent = r
                    }
                    anchors.verticalCenter: parent.verticalCenter
                    leftPadding: Theme.s4 + 12
                    rightPadding: Theme.s3
                    text: held === 1 ? "1 needs a look" : held + " need a look"
                    textFormat: Text.PlainText
                    color: lookArea.containsMouse && usable ? Qt.lighter(Theme.attention, 1.2) : Theme.attention
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeSmall
                    opacity: backend.attentionRowCount === 0 ? 0 : (usable ? 1 : 0.4)
                    Behavior on opacity { NumberAnimation { duration: Theme.fast } }
                    Dot {
                        x: Theme.s4
                        size: 6
                        tone: Theme.attention
                        anchors.verticalCenter: parent.verticalCenter
                        pulsing: lookWarning.usable && lookWarning.opacity > 0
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
                        ToolTip.text: "The report for a yellow marked " + backend.queueNoun(1, backend.bucketRev)
                                      + " lists items that will not transfer."
                    }
                }
            }
            Item { Layout.fillWidth: true }
            TextField {
                id: findField
                objectName: "findField"
                Layout.preferredWidth: 220
                placeholderText: "Filter the queue"
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeSmall
                color: Theme.text
                onTextChanged: {
                    const words = text.trim().toLowerCase()
                    backend.setQueueFilterText(words)
                    Theme.queueFilter = words
                }
                Keys.onEscapePressed: function (event) {
                    text = ""
                    list.forceActiveFocus()
                    event.accepted = true
                }
                Keys.onShortcutOverride: function (event) { event.accepted = event.key === Qt.Key_Escape }
                Connections {
                    target: backend
                    function onQueueChanged() { if (backend.queueCount === 0 && findField.text !== "") findField.text = "" }
                }
            }
        }

        ListView {
            id: list
            objectName: "queueList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            interactive: false
            focus: pane.keyPane === 2
            boundsBehavior: Flickable.StopAtBounds
            model: backend.queueModel
            property var cursorOwner: null
            property int cursorWant: Qt.ArrowCursor
            property bool gripHeld: false
            function rowSettings(i, name) { pane.rowSettings(i, name) }
            function rowDetails(i) { pane.rowDetails(i) }
            function duplicateRow(i, name) { pane.duplicateRow(i, name) }
            function pickDest(i) { pane.pickDest(i) }
            function glideToRow(r) { pane.glideToRow(r) }
            opacity: pane.lockShown ? 0.72 : 1
            Behavior on opacity { NumberAnimation { duration: Theme.fast } }
            section.property: "daw"
            section.delegate: Item {
                required property string section
                width: ListView.view.width
                height: 54
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 8
                    spacing: Theme.s2
                    DawSwatch { anchors.verticalCenter: parent.verticalCenter; daw: section }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: backend.dawName(section)
                        textFormat: Text.PlainText
                        color: Theme.text
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSize
                        font.weight: Font.DemiBold
                    }
                }
            }
            delegate: QueueRow {}
            Keys.onUpPressed: function (event) { backend.moveQueueCurrent(-1, event.modifiers & Qt.ShiftModifier) }
            Keys.onDownPressed: function (event) { backend.moveQueueCurrent(1, event.modifiers & Qt.ShiftModifier) }
            onCountChanged: if (count > 0 && !backend.tourSeen) backend.tourSeen = true
            NumberAnimation on contentY {
                id: glide
                running: false
                duration: 360
                easing.type: Easing.InOutCubic
            }
            ScrollBar.vertical: ScrollBar {}
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.NoButton
                cursorShape: list.gripHeld ? Qt.ClosedHandCursor : (list.cursorOwner ? list.cursorWant : Qt.ArrowCursor)
            }
            TapHandler {
                onTapped: {
                    list.forceActiveFocus()
                    pane.paneTaken()
                }
            }
        }
    }

    // The empty queue: where to drop, and the first-launch offer of the tour.
    Column {
        anchors.centerIn: parent
        spacing: Theme.s3
        visible: backend.queueCount === 0
        Text {
            objectName: "dropLine"
            anchors.horizontalCenter: parent.horizontalCenter
            text: backend.dropLine()
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSizeTitle
        }
    }
    Rectangle {
        id: tourOffer
        objectName: "tourOffer"
        x: Theme.s5
        y: Theme.s3 + 60
        width: offerRow.implicitWidth + 2 * Theme.s3 + 20
        height: 32
        radius: Theme.radius
        color: Theme.raised
        border.color: Theme.border
        opacity: backend.tourSeen ? 0 : 1
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: Theme.normal } }
        Row {
            id: offerRow
            x: Theme.s3
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.s2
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
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: pane.tourRequested()
                }
            }
        }
        CloseX {
            width: 18
            height: 18
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            tip: "Don\u2019t show this again"
            onClicked: backend.tourSeen = true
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
        Behavior on opacity { NumberAnimation { duration: Theme.fast } }
    }

    DarkMenu {
        id: sortMenu
        title: "Sort"
        Action { text: "By name, A to Z"; onTriggered: backend.sortQueue(0, false) }
        Action { text: "By name, Z to A"; onTriggered: backend.sortQueue(0, true) }
        DarkMenu.Sep {}
        Action { text: "By size, largest first"; onTriggered: backend.sortQueue(1, true) }
        Action { text: "By size, smallest first"; onTriggered: backend.sortQueue(1, false) }
        DarkMenu.Sep {}
        Action { text: "By date, newest first"; onTriggered: backend.sortQueue(4, true) }
        Action { text: "By date, oldest first"; onTriggered: backend.sortQueue(4, false) }
        DarkMenu.Sep {}
        Action { text: "By folder of origin"; onTriggered: backend.sortQueue(2, false) }
        Action { text: "By destination"; onTriggered: backend.sortQueue(3, false) }
    }

    FileDialog {
        id: addFiles
        objectName: "addFiles"
        title: backend.chooseFilesTitle()
        nameFilters: backend.sourceNameFilters()
        fileMode: FileDialog.OpenFiles
        currentFolder: backend.libraryRoot !== "" ? backend.fileUrl(backend.libraryRoot) : ""
        onAccepted: backend.addUrls(selectedFiles)
    }
    FolderDialog {
        id: addFolder
        objectName: "addFolder"
        title: backend.chooseFolderTitle()
        currentFolder: backend.libraryRoot !== "" ? backend.fileUrl(backend.libraryRoot) : ""
        onAccepted: backend.addUrls([selectedFolder])
    }
    FolderDialog {
        id: reportFolder
        title: "Custom path for reports"
        onAccepted: backend.saveReports(backend.localPath(selectedFolder))
    }
    FolderDialog {
        id: destPicker
        property int row: -1
        onAccepted: backend.setRowDestination(row, backend.localPath(selectedFolder))
    }
    RowSettingsDialog { id: rowSettingsDialog }
    SessionDetailsDialog { id: detailsDialog }
    DuplicateDialog { id: duplicateDialog }
}
