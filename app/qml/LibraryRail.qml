import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Dialogs

// The library column at the window's left: the lockup and version line, the count and the
// source mode, the folder box and the Scan bar, the filter row, the list of found sessions in
// buckets and folders, and the footer that brings hidden files back and shows backups.
Rectangle {
    id: rail
    property int pane: 2
    property alias list: list
    property alias filterField: filterField
    property alias rootField: rootField
    readonly property alias queueAllAsk: queueAllAsk
    readonly property alias devPerf: devPerf
    signal queueTouched()
    signal aboutRequested()
    signal versionRequested()
    signal paneTaken()
    signal devRescan(string prefix)
    // Filled by the settings drawer: the DAW list under an item, and a DAW's colour palette.
    signal dawsRequested(Item under)
    signal paletteRequested(string daw, Item under)

    color: Theme.rail

    readonly property string versionLine: backend.devTools && !Theme.customerLook
        ? backend.appVersion + " \u00b7 build " + backend.appBuildNumber + " \u00b7 " + shell.appBuild
        : customerVersion(backend.appVersion)
    readonly property int versionDrop: 3
    readonly property var dawsListed: backend.compatibleDaws()
    readonly property bool manyDaws: dawsListed.length > 2
    readonly property string dawsBlock: dawsListed.map(function (d) { return backend.dawName(d).replace(/ /g, "\u00a0") }).join(", ")
    readonly property int railDefaultWidth: 250
    readonly property real dawsWrapWidth: railDefaultWidth - 2 * Theme.s4
    readonly property string pairText: backend.pairLine()
    readonly property string libMany: backend.libraryWord(2)
    property real folderFlash: 0
    property bool needFolder: false
    property double paletteShutAt: 0
    property string paletteDaw: ""
    property bool drivesOpen: true

    // "1 file", "5,085 files"; from 100,000 on, thousands: "100k files".
    function countText(n) {
        if (n <= 0) return ""
        if (n < 100000) return Theme.num(n) + (n === 1 ? " file" : " files")
        return Math.round(n / 1000) + "k files"
    }
    // A drive's count: whole thousands with "k" from 100,000 on.
    function driveCount(c) { return c >= 100000 ? Math.round(c / 1000) + "k" : Theme.num(c) }
    // The customer's version line: one trailing pre-release tag is left out.
    function customerVersion(v) { return "Version " + String(v).replace(/\s+(alpha|beta|rc)\s*\d*\s*$/i, "") }
    function hiddenText(n) { return n > 0 ? Theme.num(n) + " hidden" : "" }
    function backupsText(n) { return "Display backups (" + Theme.num(n) + ")" }
    function ownText(n) { return "Display quorvel's own output (" + Theme.num(n) + ")" }
    function withCommas(n) { return Theme.num(n) }
    function folderLeaf(p) {
        const s = String(p).replace(/[\/\\]+$/, "")
        const at = Math.max(s.lastIndexOf("/"), s.lastIndexOf("\\"))
        return at < 0 ? s : s.slice(at + 1)
    }
    function blank(t) { return String(t).trim() === "" }

    function queueAll() {
        const n = backend.library.libraryCount
        if (n > 500) {
            queueAllAsk.ask(n, backend.libraryNoun(n, backend.library.folderRev))
            return
        }
        backend.queue.queueAllVisible()
        rail.queueTouched()
    }
    function askForFolder() {
        needFolder = true
        folderFade.stop()
        folderLetGo.restart()
        folderPulse.restart()
    }
    function releaseFolderAsk() {
        folderPulse.stop()
        folderLetGo.stop()
        needFolder = false
        folderFade.restart()
    }
    function openPalette(daw, item) {
        if (paletteDaw === daw && Date.now() - paletteShutAt < 250) return
        paletteDaw = daw
        rail.paletteRequested(daw, item)
    }
    // The palette's owner reports its closing here.
    function paletteClosed() { paletteShutAt = Date.now() }
    function openDaws() { rail.dawsRequested(dawsBtn) }

    function dawFilterHides() {
        if (backend.library.hiddenDawCount === 0) return false
        const l = backend.library.libraryDawList(0)
        for (let i = 0; i < l.length; ++i)
            if (!l[i].shown && l[i].count > 0) return true
        return false
    }
    // The empty list's two lines: the first reason that holds decides both.
    function emptyReason() {
        if (backend.library.filter !== "") return 1
        if (dawFilterHides() && backend.library.libraryOnly === 0) return 2
        if (!backend.library.scanned) return backend.library.libraryMode === "drives" ? 3 : 4
        if (backend.library.libraryOnly !== 0) return backend.library.showOwnOutput ? (backend.library.showBackups ? 5 : 6) : 7
        if (backend.library.hiddenCount > 0 && !backend.library.showHidden) return 8
        if (backend.library.backupCount > 0 && !backend.library.showBackups) return 9
        return 10
    }
    function emptyTitle() {
        const N = libMany
        switch (emptyReason()) {
        case 1: case 2: return "No " + N + " match the filter."
        case 3: return "Choose the drives to scan,\nthen click 'Scan drives'."
        case 4: return "No " + N + " yet."
        case 5: return "No backups or quorvel output in this folder."
        case 6: return "No quorvel output in this folder."
        case 7: return "No backup " + N + " in this folder."
        case 8: return "Everything here is hidden."
        case 9: return "Only backups here."
        }
        return "No " + N + " found."
    }
    function emptyHint() {
        const N = libMany
        switch (emptyReason()) {
        case 1: case 3: case 9: return ""
        case 2: return "Some DAWs are switched off.\nThe filter button above lists them."
        case 4: return "Scan a folder or drag " + N + " here."
        case 5: case 6: case 7: return "Turn off \u201cHide everything else\u201d below to list the " + N + "."
        case 8: return "Click \u201c" + withCommas(backend.library.hiddenCount) + " hidden\u201d below to display the hidden " + N + "."
        }
        return backend.libraryEmptyLine(folderLeaf(backend.library.libraryRoot))
    }

    // What a click on a library row does: the cursor and the keyboard move to it; a left click
    // on a queueable row adds or removes it, and only adding shows the queue.
    function rowClicked(index, right, row) {
        list.forceActiveFocus()
        rail.paneTaken()
        backend.library.libraryCurrent = index
        if (right) {
            sessMenu.openFor(index, row.path, row.inQueue, row.queueCount, row.isHidden, row.queueable)
            return
        }
        if (!row.queueable) return
        const was = row.inQueue
        const locked = backend.runner.queueLocked
        backend.queue.toggleInQueue(index)
        if (!was && !locked) rail.queueTouched()
    }

    QueueAllDialog {
        id: queueAllAsk
        onConfirmed: { backend.queue.queueAllVisible(); rail.queueTouched() }
    }
    SequentialAnimation {
        id: folderPulse
        loops: 1
        SequentialAnimation {
            loops: 3
            NumberAnimation { target: rail; property: "folderFlash"; to: 1; duration: 200 * Theme.motion; easing.type: Easing.OutQuad }
            NumberAnimation { target: rail; property: "folderFlash"; to: 0.15; duration: 320 * Theme.motion; easing.type: Easing.InQuad }
        }
        NumberAnimation { target: rail; property: "folderFlash"; to: 1; duration: 200 * Theme.motion; easing.type: Easing.OutQuad }
    }
    Timer { id: folderLetGo; interval: 5000; onTriggered: rail.releaseFolderAsk() }
    NumberAnimation { id: folderFade; target: rail; property: "folderFlash"; to: 0; duration: Theme.slow }
    FolderDialog {
        id: rootDialog
        title: "Choose source folder"
        property url startFolder: backend.library.libraryRoot === "" ? "" : backend.fileUrl(backend.library.libraryRoot)
        currentFolder: startFolder
        onAccepted: backend.library.chooseLibraryFolder(selectedFolder)
    }
    FolderDialog {
        id: addPlaceDialog
        title: "Add a folder to the library"
        property url startFolder: backend.library.libraryRoot === "" ? "" : backend.fileUrl(backend.library.libraryRoot)
        currentFolder: startFolder
        onAccepted: backend.library.addPlace(backend.localPath(selectedFolder))
    }
    Connections {
        target: backend.library
        function onLibraryChanged() {
            if (rail.needFolder && backend.library.libraryRoot !== "") rail.releaseFolderAsk()
            if (!rootField.activeFocus) rootField.text = backend.library.libraryRoot
            drivesDrop.rev++
            if (backend.library.groupByFolder !== list.lastGrouped) {
                list.lastGrouped = backend.library.groupByFolder
                viewDip.restart()
            }
        }
        function onLibraryCurrentChanged() {
            if (backend.library.libraryCurrent >= 0) list.positionViewAtIndex(backend.library.libraryCurrent, ListView.Contain)
        }
        function onScanningChanged() { Qt.callLater(list.syncBar) }
        function onFoldersChanged() { Qt.callLater(list.syncBar) }
    }
    Connections {
        target: backend
        function onPressedOffTheApp() { if (drivesDrop.visible) drivesDrop.close() }
    }
    Connections {
        target: rail
        function onPaneChanged() { if (rail.pane === 1) list.forceActiveFocus() }
    }

    // --- Small controls ----------------------------------------------------------------------
    component FoldAllLink: Text {
        id: link
        property string label: ""
        property bool active: true
        signal clicked()
        text: label
        textFormat: Text.PlainText
        font.family: Theme.uiFont
        font.pixelSize: 11
        color: !active ? Theme.textFaint : (linkArea.containsMouse ? Theme.text : Theme.textMuted)
        opacity: active ? 1 : 0.6
        Behavior on color { ColorAnimation { duration: Theme.fast } }
        Behavior on opacity { NumberAnimation { duration: Theme.fast } }
        MouseArea {
            id: linkArea
            anchors.fill: parent
            anchors.margins: -3
            enabled: link.active
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: link.clicked()
        }
    }
    component SmallCheck: Item {
        id: sc
        property string label: ""
        property bool checked: false
        signal toggled(bool v)
        implicitWidth: box.width + Theme.s2 + scLabel.implicitWidth
        implicitHeight: 16
        Checkbox {
            id: box
            y: 1
            size: 14
            animated: false
            checked: sc.checked
            onToggled: function (on) { sc.toggled(on) }
        }
        Text {
            id: scLabel
            x: box.width + Theme.s2
            text: sc.label
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.family: Theme.uiFont
            font.pixelSize: 11
            MouseArea { anchors.fill: parent; onClicked: sc.toggled(!sc.checked) }
        }
    }
    component Segment: Item {
        id: seg
        property string label: ""
        property bool on: false
        property bool first: false
        signal clicked()
        implicitWidth: segLabel.implicitWidth + 2 * Theme.s3
        implicitHeight: 28
        z: on ? 1 : 0
        readonly property color fill: on ? Theme.accentDim : (segArea.containsMouse ? Theme.hover : Theme.raised)
        readonly property color edge: on ? Theme.accent : Theme.controlBorder
        // Rounded on the outer side only: a rounded frame and a square one over its inner half.
        Rectangle {
            anchors.fill: parent
            radius: Theme.radiusSmall
            color: seg.fill
            border.color: seg.edge
            Behavior on color { ColorAnimation { duration: Theme.fast } }
        }
        Rectangle {
            x: seg.first ? parent.width / 2 : 0
            width: parent.width / 2
            height: parent.height
            color: seg.fill
            border.color: seg.edge
            Behavior on color { ColorAnimation { duration: Theme.fast } }
            Rectangle {
                x: seg.first ? 0 : 1
                y: 1
                width: parent.width - 1
                height: parent.height - 2
                color: seg.fill
            }
        }
        Text {
            id: segLabel
            anchors.centerIn: parent
            text: seg.label
            textFormat: Text.PlainText
            color: seg.on ? Theme.text : Theme.textMuted
            font.family: Theme.uiFont
            font.pixelSize: 11
        }
        MouseArea {
            id: segArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: seg.clicked()
        }
    }
    component IconButton: Rectangle {
        id: ib
        property string glyph: ""
        property string tip: ""
        property real flash: 0
        signal clicked()
        implicitWidth: 30
        implicitHeight: 30
        radius: Theme.radiusSmall
        color: ibArea.containsMouse ? Theme.hover : Theme.raised
        border.color: Theme.controlBorder
        Behavior on color { ColorAnimation { duration: Theme.fast } }
        Text {
            anchors.centerIn: parent
            text: ib.glyph
            color: Theme.text
            font.pixelSize: 14
        }
        Rectangle {
            objectName: "attentionRing"
            visible: ib.flash > 0
            anchors.fill: parent
            anchors.margins: -3
            radius: 7
            color: "transparent"
            border.color: Theme.accent
            border.width: 2
            opacity: ib.flash
            Rectangle {
                anchors.fill: parent
                anchors.margins: 3
                radius: 4
                color: Theme.accent
                opacity: 0.18
            }
        }
        MouseArea {
            id: ibArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: ib.clicked()
            ToolTip.visible: containsMouse && ib.tip !== ""
            ToolTip.delay: 1000
            ToolTip.text: ib.tip
        }
    }
    component DawsBlock: Item {
        property alias text: dawsText.text
        property real wrapWidth: 218
        Layout.fillWidth: true
        implicitHeight: dawsText.implicitHeight
        Text {
            id: dawsText
            width: parent.wrapWidth
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSizeSmall
        }
    }
    component PairLine: Text {
        Layout.fillWidth: true
        text: rail.pairText
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.textMuted
        font.family: Theme.uiFont
        font.pixelSize: Theme.fontSizeSmall
    }

    // --- The main column -------------------------------------------------------------------
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: Theme.s4
        spacing: Theme.s3

        // The brand header in one of its three forms.
        ColumnLayout {
            id: inlineHead
            objectName: "railHeadInline"
            visible: Theme.logoLockup === 0
            Layout.fillWidth: true
            Layout.bottomMargin: Theme.s1
            spacing: Theme.s3
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.s2
                Item {
                    id: brandLockup
                    readonly property real em: 16
                    readonly property int markSize: Math.floor(em * Theme.logoScale + 0.5)
                    readonly property real rise: Math.max(0, markSize - (word.baselineOffset + 0.143 * em))
                    implicitWidth: markSize + 0.163 * em + word.implicitWidth
                    implicitHeight: word.implicitHeight + rise
                    LogoMark {
                        size: brandLockup.markSize
                        y: word.y + word.baselineOffset + 0.143 * brandLockup.em - size
                    }
                    Text {
                        id: word
                        objectName: "brandWord"
                        x: brandLockup.markSize + 0.163 * brandLockup.em
                        y: brandLockup.rise
                        text: "quorvel"
                        textFormat: Text.PlainText
                        color: Theme.text
                        font.family: Theme.brandFont
                        font.pixelSize: 16
                        font.bold: true
                    }
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -3
                        cursorShape: Qt.PointingHandCursor
                        onClicked: rail.aboutRequested()
                    }
                }
                Text {
                    text: backend.appVersion + " \u00b7 " + shell.appBuild
                    textFormat: Text.PlainText
                    color: Theme.textFaint
                    font.family: Theme.uiFont
                    font.pixelSize: 10
                    Layout.alignment: Qt.AlignVCenter
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -3
                        cursorShape: Qt.PointingHandCursor
                        onClicked: rail.versionRequested()
                    }
                }
                Item { Layout.fillWidth: true }
            }
            PairLine { visible: !rail.manyDaws; Layout.topMargin: -(Theme.s1 + 3) }
            DawsBlock { visible: rail.manyDaws; text: rail.dawsBlock; wrapWidth: rail.dawsWrapWidth; Layout.topMargin: -(Theme.s1 + 3) }
        }
        ColumnLayout {
            objectName: "railHeadAbout"
            visible: Theme.logoLockup === 1
            Layout.fillWidth: true
            Layout.bottomMargin: Theme.s1
            spacing: Theme.s2
            BrandLockup {
                Layout.fillWidth: true
                clickable: true
                line1: rail.versionLine
                line2: "Built " + shell.appBuild
                onMarkClicked: rail.aboutRequested()
                onLine1Clicked: rail.versionRequested()
            }
            PairLine { visible: !rail.manyDaws }
            DawsBlock { visible: rail.manyDaws; text: rail.dawsBlock; wrapWidth: rail.dawsWrapWidth }
        }
        ColumnLayout {
            objectName: "railHeadSite"
            visible: Theme.logoLockup === 2
            Layout.fillWidth: true
            Layout.bottomMargin: Theme.s1
            spacing: 2
            SiteLockup {
                id: railLockup
                objectName: "railLockup"
                tagline: true
                fontSize: Math.round(20 * Theme.logoScale)
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: rail.aboutRequested()
                }
            }
            Text {
                objectName: "railVersion"
                Layout.fillWidth: true
                Layout.topMargin: rail.versionDrop
                text: rail.versionLine
                textFormat: Text.PlainText
                // So small a line needs the stronger of the faint inks to read on the rail.
                color: Theme.textMuted
                font.family: Theme.productFont
                font.weight: 500
                font.pixelSize: Math.max(8, Math.round(railLockup.taglinePx))
                font.letterSpacing: railLockup.taglinePx / 100
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -2
                    cursorShape: Qt.PointingHandCursor
                    onClicked: rail.versionRequested()
                }
            }
            PairLine { objectName: "railPairs"; visible: !rail.manyDaws; Layout.topMargin: Theme.s1 - rail.versionDrop }
            DawsBlock { visible: rail.manyDaws; text: rail.dawsBlock; wrapWidth: rail.dawsWrapWidth; Layout.topMargin: Theme.s1 - rail.versionDrop }
        }

        // The library header row: the title, the count, and "Queue all".
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.s3
            Text {
                text: "Library"
                textFormat: Text.PlainText
                color: Theme.text
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeTitle
                font.weight: Font.DemiBold
                Layout.minimumWidth: implicitWidth
            }
            Text {
                id: countLine
                objectName: "railCount"
                Layout.fillWidth: true
                Layout.maximumWidth: 140
                Layout.minimumWidth: 0
                horizontalAlignment: Text.AlignRight
                text: rail.countText(backend.library.libraryCount)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.textMuted
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeSmall
                MouseArea {
                    id: countArea
                    anchors.fill: parent
                    hoverEnabled: true
                    ToolTip.visible: containsMouse && backend.library.libraryCount >= 100000
                    ToolTip.delay: 600
                    ToolTip.text: rail.withCommas(backend.library.libraryCount) + " files"
                }
            }
            Rectangle {
                visible: backend.library.libraryCount > 0
                implicitWidth: 1
                implicitHeight: 12
                color: Theme.border
            }
            Text {
                objectName: "queueAllLink"
                visible: backend.library.libraryCount > 0
                text: "Queue all"
                textFormat: Text.PlainText
                color: qaArea.containsMouse ? Theme.text : Theme.textMuted
                Behavior on color { ColorAnimation { duration: Theme.fast } }
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeSmall
                Layout.minimumWidth: implicitWidth
                MouseArea {
                    id: qaArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: rail.queueAll()
                }
            }
        }

        // One folder or whole drives.
        Row {
            id: modeRow
            objectName: "modeRow"
            spacing: -1
            visible: backend.library.scanned || backend.library.libraryCount > 0 || backend.library.libraryMode === "drives" || backend.library.libraryRoot !== ""
            Segment { label: "One folder"; first: true; on: backend.library.libraryMode === "folder"; onClicked: backend.library.libraryMode = "folder" }
            Segment { label: "Whole drives"; on: backend.library.libraryMode === "drives"; onClicked: backend.library.libraryMode = "drives" }
        }

        Rectangle {
            id: drivesBar
            objectName: "drivesBar"
            visible: backend.library.libraryMode === "drives"
            Layout.fillWidth: true
            Layout.preferredHeight: 30
            radius: Theme.radiusSmall
            color: barArea.containsMouse ? Theme.hover : Theme.raised
            border.color: Theme.controlBorder
            Behavior on color { ColorAnimation { duration: Theme.fast } }
            Accessible.role: Accessible.Button
            Accessible.name: "Select drives"
            Accessible.description: drivesDrop.visible ? "Open" : "Closed"
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: Theme.s3
                anchors.rightMargin: Theme.s3
                spacing: Theme.s3
                Text {
                    text: "Select drives"
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeSmall
                }
                Item { Layout.fillWidth: true }
                TurnArrow {
                    implicitWidth: 14
                    implicitHeight: 14
                    open: drivesDrop.visible
                    ink: Theme.textMuted
                    reach: 2.6
                }
            }
            MouseArea {
                id: barArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    if (drivesDrop.visible) drivesDrop.close()
                    else if (Date.now() - drivesDrop.shutAt > 150) drivesDrop.open()
                }
            }
            Popup {
                id: drivesDrop
                objectName: "drivesDrop"
                readonly property int rowH: 28
                property int rev: 0
                property double shutAt: 0
                readonly property var drives: backend.library.libraryDrives(rev)
                x: 0
                y: drivesBar.height + 2
                width: drivesBar.width
                padding: 0
                focus: true
                closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
                height: Math.min(drives.length, 8) * rowH + 2
                onClosed: shutAt = Date.now()
                background: Rectangle {
                    color: Theme.raised
                    border.color: Theme.borderStrong
                    radius: Theme.radiusSmall
                }
                contentItem: ListView {
                    x: 1
                    y: 1
                    width: drivesDrop.width - 2
                    height: drivesDrop.height - 2
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    interactive: count > 8
                    model: drivesDrop.drives
                    ScrollBar.vertical: ScrollBar { policy: drivesDrop.drives.length > 8 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
                    delegate: Rectangle {
                        required property var modelData
                        width: ListView.view.width
                        height: drivesDrop.rowH
                        radius: Theme.radiusSmall
                        color: driveArea.containsMouse ? Theme.hover : "transparent"
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: Theme.s3
                            anchors.rightMargin: Theme.s3
                            spacing: Theme.s2
                            Checkbox { size: 14; animated: false; checked: modelData.on; Layout.alignment: Qt.AlignVCenter }
                            Text {
                                Layout.fillWidth: true
                                text: modelData.title
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.text
                                font.family: Theme.uiFont
                                font.pixelSize: Theme.fontSizeSmall
                            }
                            Text {
                                text: modelData.size
                                textFormat: Text.PlainText
                                color: Theme.textFaint
                                font.family: Theme.uiFont
                                font.pixelSize: 11
                            }
                            Text {
                                visible: modelData.on && modelData.count > 0
                                text: rail.driveCount(modelData.count)
                                textFormat: Text.PlainText
                                color: Theme.textMuted
                                font.family: Theme.uiFont
                                font.pixelSize: Theme.fontSizeSmall
                            }
                        }
                        MouseArea {
                            id: driveArea
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: backend.library.setDriveOn(modelData.root, !modelData.on)
                        }
                    }
                }
            }
        }

        // The folder row: the path box and the browse button.
        RowLayout {
            id: rootRowItem
            visible: backend.library.libraryMode === "folder"
            Layout.fillWidth: true
            spacing: Theme.s2
            Rectangle {
                id: pathBox
                Layout.fillWidth: true
                Layout.preferredHeight: 30
                radius: Theme.radiusSmall
                color: Theme.surface
                border.color: rootField.activeFocus ? Theme.accent : Theme.border
                Behavior on border.color { ColorAnimation { duration: Theme.fast } }
                Rectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    color: "transparent"
                    border.color: Theme.accent
                    opacity: 0.8 * rail.folderFlash
                }
                Text {
                    id: shownRoot
                    objectName: "rootShown"
                    anchors.fill: parent
                    anchors.leftMargin: Theme.s2
                    anchors.rightMargin: Theme.s2
                    verticalAlignment: Text.AlignVCenter
                    visible: !rootField.activeFocus
                    text: backend.library.libraryRoot
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    color: Theme.text
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeSmall
                }
                TextInput {
                    id: rootField
                    objectName: "rootField"
                    anchors.fill: parent
                    anchors.leftMargin: Theme.s2
                    anchors.rightMargin: Theme.s2
                    verticalAlignment: TextInput.AlignVCenter
                    clip: true
                    text: backend.library.libraryRoot
                    color: Theme.text
                    opacity: activeFocus ? 1 : 0
                    selectByMouse: true
                    selectionColor: Theme.selection
                    selectedTextColor: Theme.text
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeSmall
                    IBeamArea {}
                    EditMenu {}
                    HoverHandler { id: rootHover }
                    ToolTip.visible: rootHover.hovered && !activeFocus && backend.library.libraryRoot !== ""
                    ToolTip.delay: 900
                    ToolTip.text: backend.library.libraryRoot
                    // Enter takes the typed folder (a blank box clears the library); Escape and
                    // leaving put the folder back, so a box emptied by a stray click or a
                    // window switch never empties the library.
                    function commit() {
                        if (rail.blank(text)) backend.library.clearLibrary()
                        else {
                            backend.library.libraryRoot = text
                            backend.library.scanLibrary()
                        }
                        list.forceActiveFocus()
                    }
                    Keys.onReturnPressed: commit()
                    Keys.onEnterPressed: commit()
                    Keys.onEscapePressed: function (event) {
                        text = backend.library.libraryRoot
                        list.forceActiveFocus()
                        event.accepted = true
                    }
                    Keys.onShortcutOverride: function (event) { event.accepted = event.key === Qt.Key_Escape }
                    onActiveFocusChanged: if (!activeFocus) text = backend.library.libraryRoot
                }
            }
            IconButton {
                id: browseBtn
                objectName: "browseBtn"
                glyph: "\u2026"
                tip: "Browse for a folder"
                flash: rail.folderFlash
                onClicked: rootDialog.open()
            }
        }

        // The Scan bar.
        Rectangle {
            id: scanBar
            objectName: "scanBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 30
            radius: Theme.radiusSmall
            color: scanArea.containsMouse ? Theme.hover : Theme.raised
            border.color: Theme.controlBorder
            Behavior on color { ColorAnimation { duration: Theme.fast } }
            readonly property bool busy: backend.library.scanning || scanHold.running
            readonly property string label: busy ? (scanArea.containsMouse ? "Stop" : "Scanning\u2026")
                : (backend.library.scanned || backend.library.libraryCount > 0) ? "Rescan"
                : backend.library.libraryMode === "drives" ? "Scan drives" : "Scan folder"
            Timer { id: scanHold; interval: 700 }
            Timer { id: scanSoon; interval: 30; onTriggered: backend.library.rescanLibraryFresh() }
            function start() {
                scanHold.restart()
                scanSoon.restart()
            }
            function click() {
                if (busy && !backend.library.scanning) return
                if (backend.library.scanning) {
                    scanHold.stop()
                    backend.library.cancelScan()
                    return
                }
                if (backend.library.libraryMode === "folder" && rail.blank(backend.library.libraryRoot)) {
                    rail.askForFolder()
                    return
                }
                start()
            }
            Row {
                anchors.centerIn: parent
                spacing: 6
                Item {
                    visible: scanBar.busy
                    width: 12
                    height: 12
                    anchors.verticalCenter: parent.verticalCenter
                    Canvas {
                        id: spinner
                        anchors.fill: parent
                        onPaint: {
                            const g = getContext("2d")
                            g.reset()
                            g.strokeStyle = Theme.accent
                            g.lineWidth = 1.6
                            g.lineCap = "round"
                            g.beginPath()
                            g.arc(6, 6, 5, 0, 1.5 * Math.PI, false)
                            g.stroke()
                        }
                        RotationAnimator on rotation {
                            from: 0
                            to: 360
                            duration: 800
                            loops: Animation.Infinite
                            running: scanBar.busy
                        }
                    }
                }
                Text {
                    objectName: "scanLabel"
                    text: scanBar.label
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeSmall
                }
            }
            MouseArea {
                id: scanArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: scanBar.click()
            }
            Connections {
                target: rail
                function onDevRescan(prefix) {
                    scanBar.start()
                    shell.devGrabFrames(rail, 4, 150, prefix)
                }
            }
        }

        // The note line and the DAWs button.
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.s2
            Text {
                objectName: "noteLine"
                Layout.fillWidth: true
                text: rail.needFolder ? "Choose a folder first: click \u2026 or type a path." : "Scans stay on this computer."
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: rail.needFolder && !rootField.activeFocus ? Theme.accent : Theme.textFaint
                font.family: Theme.uiFont
                font.pixelSize: 11
            }
            Rectangle {
                id: dawsBtn
                objectName: "dawsBtn"
                readonly property bool usable: backend.library.scanned || backend.library.libraryCount > 0
                readonly property bool hides: backend.library.hiddenDawCount > 0
                implicitWidth: 22
                implicitHeight: 22
                radius: Theme.radiusSmall
                opacity: usable ? 1 : 0.35
                color: dawsArea.containsMouse ? Theme.hover : Theme.raised
                border.color: hides ? Theme.accent : Theme.controlBorder
                Behavior on color { ColorAnimation { duration: Theme.fast } }
                Canvas {
                    id: funnel
                    anchors.centerIn: parent
                    width: 12
                    height: 12
                    property color ink: dawsBtn.hides ? Theme.accent : Theme.textMuted
                    onInkChanged: requestPaint()
                    onPaint: {
                        const g = getContext("2d")
                        g.reset()
                        g.fillStyle = ink
                        g.beginPath()
                        g.moveTo(0, 1); g.lineTo(12, 1); g.lineTo(7.4, 6.4); g.lineTo(7.4, 11)
                        g.lineTo(4.6, 11); g.lineTo(4.6, 6.4); g.closePath()
                        g.fill()
                    }
                }
                MouseArea {
                    id: dawsArea
                    anchors.fill: parent
                    enabled: dawsBtn.usable
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: rail.openDaws()
                    ToolTip.visible: containsMouse
                    ToolTip.delay: 1000
                    ToolTip.text: dawsBtn.hides ? "Some DAWs are hidden from the library" : "Choose which DAWs the library lists"
                }
            }
        }

        // The filter row and the hint lines: shown once there is a library to filter.
        RowLayout {
            id: filterRow
            readonly property bool shown: backend.library.scanned || backend.library.libraryCount > 0
            visible: shown
            Layout.fillWidth: true
            spacing: Theme.s2
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 28
                radius: Theme.radiusSmall
                color: Theme.surface
                border.color: filterField.activeFocus || filterField.text !== "" ? Theme.accent : Theme.border
                Behavior on border.color { ColorAnimation { duration: Theme.fast } }
                SearchGlyph {
                    id: glass
                    size: 11
                    x: Theme.s2 - 1
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.verticalCenterOffset: 1
                }
                TextInput {
                    id: filterField
                    objectName: "libraryFilter"
                    anchors.fill: parent
                    anchors.leftMargin: glass.x + glass.width + 5
                    anchors.rightMargin: text !== "" ? 22 : Theme.s2
                    verticalAlignment: TextInput.AlignVCenter
                    color: Theme.text
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeSmall
                    selectByMouse: true
                    selectionColor: Theme.selection
                    selectedTextColor: Theme.text
                    clip: true
                    maximumLength: 60
                    onTextChanged: filterPause.restart()
                    IBeamArea {}
                    EditMenu {}
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: filterField.text === ""
                        text: "Filter"
                        color: Theme.textFaint
                        font: filterField.font
                    }
                    Timer {
                        id: filterPause
                        objectName: "filterPause"
                        interval: 120
                        onTriggered: backend.library.filter = filterField.text
                    }
                }
                Text {
                    anchors.right: parent.right
                    anchors.rightMargin: Theme.s2
                    anchors.verticalCenter: parent.verticalCenter
                    visible: filterField.text !== ""
                    text: "\u2715"
                    color: clearArea.containsMouse ? Theme.text : Theme.textFaint
                    font.pixelSize: 12
                    MouseArea {
                        id: clearArea
                        anchors.fill: parent
                        anchors.margins: -6
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: { filterField.text = ""; filterField.forceActiveFocus() }
                    }
                }
            }
            Row {
                spacing: -1
                Segment { objectName: "viewAll"; label: "All"; first: true; on: !backend.library.groupByFolder; onClicked: backend.library.groupByFolder = false }
                Segment { objectName: "viewFolders"; label: "Folders"; on: backend.library.groupByFolder; onClicked: backend.library.groupByFolder = true }
            }
            Rectangle {
                id: sortBtn
                implicitWidth: 28
                implicitHeight: 28
                radius: Theme.radiusSmall
                color: sortArea.containsMouse || sortMenu.visible ? Theme.hover : Theme.raised
                border.color: Theme.controlBorder
                Behavior on color { ColorAnimation { duration: Theme.fast } }
                Text {
                    anchors.centerIn: parent
                    text: "\u21c5"
                    color: Theme.textMuted
                    font.pixelSize: 13
                }
                MouseArea {
                    id: sortArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onPressed: sortMenu.menuPressed()
                    onClicked: sortMenu.popupFrom(sortBtn, 0, sortBtn.height + 4)
                    ToolTip.visible: containsMouse && !sortMenu.visible
                    ToolTip.delay: 1000
                    ToolTip.text: backend.library.librarySort === 1 ? "Sorted by newest" : "Sorted by name"
                }
                DarkMenu {
                    id: sortMenu
                    Action { text: (backend.library.librarySort === 0 ? "\u2713 " : "") + "Sort by name"; onTriggered: backend.library.librarySort = 0 }
                    Action { text: (backend.library.librarySort === 1 ? "\u2713 " : "") + "Sort by newest"; onTriggered: backend.library.librarySort = 1 }
                }
            }
        }
        Column {
            visible: filterRow.shown
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "railHint"
                width: parent.width
                text: backend.library.groupByFolder ? "Click a folder to open, drag to queue.\nRight-click for more."
                    : "Click or drag to queue a " + backend.libraryWord(1) + ".\nClick again to remove, right-click for more."
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                lineHeight: 1.25
                color: Theme.textFaint
                font.family: Theme.uiFont
                font.pixelSize: 10
            }
            Row {
                visible: backend.library.groupByFolder
                anchors.right: parent.right
                spacing: Theme.s3
                FoldAllLink { objectName: "expandAll"; label: "Expand all"; active: !backend.library.allOpen; onClicked: backend.library.allExpanded = true }
                FoldAllLink { objectName: "collapseAll"; label: "Collapse all"; active: backend.library.anyOpen; onClicked: backend.library.allExpanded = false }
            }
        }
        Item { id: dragDummy; width: 1; height: 1; Layout.preferredHeight: 0; Layout.preferredWidth: 0; visible: false }

        // The list of found files, under their bucket, header and folder lines.
        ListView {
            id: list
            objectName: "libraryList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            interactive: false
            boundsBehavior: Flickable.StopAtBounds
            spacing: 0
            focus: rail.pane === 1
            model: backend.library.libraryModel
            property bool lastGrouped: backend.library.groupByFolder
            section.property: "sectionKey"
            section.criteria: ViewSection.FullString
            delegate: rowDelegate
            Component.onCompleted: {
                backend.library.setLibraryMetrics(24, 32, 26, 26)
                backend.library.setLibraryBucketMetrics(30, 6)
            }
            SequentialAnimation {
                id: viewDip
                NumberAnimation { target: list; property: "opacity"; to: 0.3; duration: 80; easing.type: Easing.OutQuad }
                NumberAnimation { target: list; property: "opacity"; to: 1; duration: 190; easing.type: Easing.OutCubic }
            }

            // The exact y of the view's top, measured from the made row nearest to it.
            function exactTop() {
                const kids = list.contentItem.children
                let best = null
                for (let i = 0; i < kids.length; ++i) {
                    const k = kids[i]
                    if (k.rowIndex === undefined || k.rowIndex < 0) continue
                    if (list.itemAtIndex(k.rowIndex) !== k) continue
                    if (!best || Math.abs(k.rowY - list.contentY) < Math.abs(best.rowY - list.contentY)) best = k
                }
                return best ? backend.library.libraryRowTop(best.rowIndex) + (list.contentY - best.rowY) : 0
            }
            function syncBar() {
                if (libBar.pressed || backend.library.scanning) return
                libBar.position = Math.max(0, Math.min(1 - libBar.size, exactTop() / libBar.exactH))
            }
            function jumpTo(p) {
                if (p <= 0) { list.positionViewAtBeginning(); return }
                if (p >= 1 - libBar.size - 0.0005) { goToEnd(); return }
                const target = p * libBar.exactH
                const i = backend.library.libraryRowAt(target)
                if (i < 0) return
                list.positionViewAtIndex(i, ListView.Beginning)
                const it = list.itemAtIndex(i)
                if (it) list.contentY = it.y + (target - backend.library.libraryRowTop(i))
            }
            function goToEnd() {
                list.positionViewAtEnd()
                endFixT.n = 0
                endFixT.restart()
            }
            Timer {
                id: endFixT
                property int n: 0
                interval: 40
                repeat: true
                onTriggered: {
                    const end = list.originY + list.contentHeight - list.height
                    if (list.contentY < end - 0.5) list.contentY = end
                    if (++n >= 4) stop()
                }
            }
            onContentYChanged: Qt.callLater(syncBar)
            onHeightChanged: Qt.callLater(syncBar)
            onContentHeightChanged: Qt.callLater(syncBar)
            onCountChanged: Qt.callLater(syncBar)

            ScrollBar {
                id: libBar
                objectName: "libBar"
                parent: list
                orientation: Qt.Vertical
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.right: parent.right
                readonly property real exactH: Math.max(1, backend.library.libraryLayoutRev >= 0 && list.count >= 0 ? backend.library.libraryExactHeight() : 1)
                policy: ScrollBar.AlwaysOn
                // A scan rebuilds the rows: the bar keeps its size until it is over.
                Binding on size { value: Math.min(1, list.height / libBar.exactH); when: !backend.library.scanning; restoreMode: Binding.RestoreNone }
                onSizeChanged: Qt.callLater(list.syncBar)
                onExactHChanged: Qt.callLater(list.syncBar)
                onPressedChanged: Qt.callLater(list.syncBar)
                onPositionChanged: if (pressed) list.jumpTo(position)
            }
            EdgeFade { view: list; base: Theme.rail; size: 24; barInset: 10 }
            BriskWheel { target: list }
            AutoScroll { target: list }
            TapHandler {
                acceptedButtons: Qt.LeftButton
                onTapped: { list.forceActiveFocus(); rail.paneTaken() }
            }
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: function (point) {
                    if (list.indexAt(point.position.x + list.contentX, point.position.y + list.contentY) < 0)
                        emptyMenu.popupHere()
                }
            }
            Keys.onUpPressed: if (Theme.kbNav) backend.library.moveLibraryCurrent(-1)
            Keys.onDownPressed: if (Theme.kbNav) backend.library.moveLibraryCurrent(1)
            DarkMenu {
                id: emptyMenu
                Action { text: "Choose which DAWs to display\u2026"; onTriggered: rail.openDaws() }
            }

            // Why the list is empty, with words that settle before they change.
            Item {
                id: emptyBox
                objectName: "emptyBox"
                parent: list
                anchors.fill: parent
                readonly property bool want: list.count === 0 && !backend.library.scanning
                readonly property string liveTitle: rail.emptyTitle()
                readonly property string liveHint: rail.emptyHint()
                property string shownTitle: ""
                property string shownHint: ""
                property bool shown: false
                property string shownMode: ""
                visible: shown
                function settle() {
                    if (!want) {
                        shown = false
                        emptySettle.stop()
                        return
                    }
                    if (!shown || backend.library.libraryMode !== shownMode) {
                        emptySettle.stop()
                        shownTitle = rail.emptyTitle()
                        shownHint = rail.emptyHint()
                        shown = true
                        shownMode = backend.library.libraryMode
                        return
                    }
                    emptySettle.restart()
                }
                onWantChanged: settle()
                onLiveTitleChanged: settle()
                onLiveHintChanged: settle()
                Component.onCompleted: if (want) { shownTitle = liveTitle; shownHint = liveHint; shown = true }
                Timer {
                    id: emptySettle
                    interval: 200
                    onTriggered: { emptyBox.shownTitle = emptyBox.liveTitle; emptyBox.shownHint = emptyBox.liveHint; emptyBox.shown = emptyBox.want }
                }
                Column {
                    anchors.centerIn: parent
                    width: parent.width - Theme.s4
                    spacing: Theme.s2
                    Text {
                        objectName: "emptyTitle"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(parent.width, 220)
                        text: emptyBox.shownTitle
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        color: Theme.textMuted
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSize
                    }
                    Text {
                        objectName: "emptyHint"
                        visible: text !== ""
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(parent.width, 220)
                        text: emptyBox.shownHint
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        color: Theme.textFaint
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSizeSmall
                    }
                }
            }
        }

        // The footer: hidden files back, backups and the application's own output shown.
        Column {
            id: railFoot
            objectName: "railFoot"
            visible: backend.library.scanned || backend.library.libraryCount > 0 || backend.library.hiddenCount > 0 || backend.library.backupCount > 0
            Layout.fillWidth: true
            spacing: Theme.s2
            readonly property bool backupsLine: backend.library.backupCount > 0 || backend.library.showBackups
            readonly property bool ownLine: backend.library.ownOutputCount > 0 || backend.library.showOwnOutput
            Item {
                width: parent.width
                height: hiddenLink.implicitHeight
                Text {
                    id: hiddenLink
                    objectName: "railHidden"
                    text: rail.hiddenText(backend.library.hiddenCount)
                    textFormat: Text.PlainText
                    color: hiddenArea.containsMouse ? Theme.text : Theme.textMuted
                    Behavior on color { ColorAnimation { duration: Theme.fast } }
                    font.family: Theme.uiFont
                    font.pixelSize: 11
                    MouseArea {
                        id: hiddenArea
                        anchors.fill: parent
                        anchors.margins: -3
                        enabled: backend.library.hiddenCount > 0
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: backend.library.unhideAll()
                    }
                }
            }
            SmallCheck {
                objectName: "railBackups"
                visible: railFoot.backupsLine
                label: rail.backupsText(backend.library.backupCount)
                checked: backend.library.showBackups
                onToggled: function (v) { backend.library.showBackups = v }
            }
            SmallCheck {
                objectName: "railOwn"
                visible: railFoot.ownLine
                label: rail.ownText(backend.library.ownOutputCount)
                checked: backend.library.showOwnOutput
                onToggled: function (v) { backend.library.showOwnOutput = v }
            }
            SmallCheck {
                objectName: "railOnly"
                visible: railFoot.backupsLine || railFoot.ownLine
                enabled: backend.library.showBackups || backend.library.showOwnOutput
                opacity: enabled ? 1 : 0.4
                label: "Hide everything else"
                checked: backend.library.libraryOnly !== 0
                onToggled: function (v) { backend.library.libraryOnly = v ? 1 : 0 }
            }
        }
    }

    // --- Section lines: the bucket header, the parent-folder lines and the folder line -------
    Component {
        id: sectionDelegate
        Column {
            id: secWrap
            property string section: ""
            readonly property string daw: backend.library.sectionDaw(section)
            readonly property string folder: backend.library.sectionFolder(section)
            readonly property bool bucketFirst: backend.library.bucketStartsAt(section, backend.library.folderRev)
            readonly property bool bucketOpen: backend.library.bucketOpen(daw, backend.library.folderRev)
            readonly property bool canQueue: backend.queue.bucketQueueable(daw)
            readonly property var headerLines: backend.library.headerLinesAt(section, backend.library.folderRev)
            readonly property bool folderOpen: bucketOpen && backend.library.groupByFolder && backend.library.folderShown(section, backend.library.folderRev)
            property alias bucketCard: bkCard
            property alias bucketSwatch: bkSwatch
            width: list.width - 10

            Item {
                id: bk
                visible: secWrap.bucketFirst
                width: parent.width
                readonly property int gap: backend.library.bucketLeads(secWrap.daw, backend.library.folderRev) ? 0 : 6
                height: visible ? 30 + gap : 0
                Rectangle {
                    id: bkCard
                    objectName: "bucketCard"
                    y: bk.gap
                    width: parent.width
                    height: 30
                    radius: Theme.radiusSmall
                    color: bkArea.containsMouse ? Theme.bg : Theme.clear(Theme.surface)
                    Behavior on color { ColorAnimation { duration: Theme.fast } }
                    Drag.active: bkArea.drag.active
                    Drag.dragType: Drag.Automatic
                    Drag.supportedActions: Qt.CopyAction
                    Drag.mimeData: ({ "application/x-harlune-bucket": secWrap.daw })
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: -2
                        anchors.rightMargin: Theme.s2
                        spacing: Theme.s2
                        Item {
                            implicitWidth: 14
                            implicitHeight: 14
                            ChevronButton {
                                anchors.centerIn: parent
                                plain: true
                                open: secWrap.bucketOpen
                                memory: "lib:" + secWrap.daw
                                ink: Theme.textMuted
                                reach: 2.6
                                onToggled: backend.library.toggleBucket(secWrap.daw)
                            }
                        }
                        DawSwatch { id: bkSwatch; daw: secWrap.daw }
                        Text {
                            text: backend.dawName(secWrap.daw)
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.text
                            font.family: Theme.uiFont
                            font.pixelSize: Theme.fontSize
                            font.bold: true
                        }
                        Text {
                            Layout.fillWidth: true
                            text: backend.dawExts(secWrap.daw).split(" ")[0]
                            textFormat: Text.PlainText
                            color: Theme.textFaint
                            font.family: Theme.uiFont
                            font.pixelSize: Theme.fontSizeSmall - 1
                        }
                        Text {
                            objectName: "bucketCount"
                            text: rail.withCommas(backend.library.bucketCount(secWrap.daw, backend.library.folderRev))
                            textFormat: Text.PlainText
                            color: Theme.textMuted
                            font.family: Theme.uiFont
                            font.pixelSize: Theme.fontSizeSmall
                        }
                    }
                    MouseArea {
                        id: bkArea
                        anchors.fill: parent
                        hoverEnabled: true
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        drag.target: secWrap.canQueue ? dragDummy : null
                        onPressed: function (m) {
                            if (m.button === Qt.RightButton) bkMenu.menuPressed()
                            else if (secWrap.canQueue) bkCard.grabToImage(function (r) { bkCard.Drag.imageSource = r.url })
                        }
                        onClicked: function (m) {
                            if (m.button === Qt.RightButton) bkMenu.popupFrom(bkCard, m.x, m.y)
                            else backend.library.toggleBucket(secWrap.daw)
                        }
                        onDoubleClicked: function (m) { if (m.button === Qt.LeftButton) backend.library.toggleBucket(secWrap.daw) }
                    }
                    DarkMenu {
                        id: bkMenu
                        Action { text: "Hide " + backend.dawName(secWrap.daw) + " from the library"; onTriggered: backend.library.setDawShown(secWrap.daw, false) }
                        Action { text: "Choose which DAWs to display\u2026"; onTriggered: rail.openDaws() }
                    }
                }
            }
            Repeater {
                model: secWrap.headerLines
                delegate: Rectangle {
                    id: hdr
                    required property string modelData
                    readonly property string header: modelData
                    readonly property string key: secWrap.daw + "|" + header
                    readonly property bool open: backend.library.folderRev >= 0 && !backend.library.isHeaderCollapsed(key)
                    readonly property bool shownNow: secWrap.bucketOpen && backend.library.headerShown(key, backend.library.folderRev)
                    objectName: "headerLine"
                    visible: shownNow
                    width: secWrap.width
                    height: shownNow ? 26 : 0
                    radius: Theme.radiusSmall
                    color: hdrArea.containsMouse ? Theme.bg : Theme.clear(Theme.bg)
                    Behavior on color { ColorAnimation { duration: Theme.fast } }
                    Drag.active: hdrArea.drag.active
                    Drag.dragType: Drag.Automatic
                    Drag.supportedActions: Qt.CopyAction
                    Drag.mimeData: ({ "application/x-harlune-header": backend.library.sectionKeyFor(secWrap.daw, hdr.header) })
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: Theme.s4 - 2 + backend.library.headerIndent(hdr.header)
                        anchors.rightMargin: Theme.s2
                        spacing: Theme.s2
                        TurnArrow { implicitWidth: 14; implicitHeight: 14; open: hdr.open; ink: Theme.textFaint; reach: 2.0 }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            Text {
                                readonly property string trail: backend.library.headerTrail(hdr.header)
                                visible: trail !== ""
                                text: trail + " /"
                                textFormat: Text.PlainText
                                elide: Text.ElideMiddle
                                Layout.preferredWidth: implicitWidth
                                Layout.minimumWidth: Math.min(implicitWidth, 24)
                                color: Theme.textFaint
                                font.family: Theme.uiFont
                                font.pixelSize: 11
                            }
                            Text {
                                readonly property string drive: backend.library.driveTitle(hdr.header)
                                text: drive !== "" ? drive : rail.folderLeaf(hdr.header)
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                Layout.preferredWidth: implicitWidth
                                Layout.minimumWidth: Math.min(implicitWidth, 48)
                                color: Theme.textMuted
                                font.family: Theme.uiFont
                                font.pixelSize: 11
                                font.weight: Font.Medium
                            }
                            Item { Layout.fillWidth: true }
                        }
                        Text {
                            readonly property int n: hdr.shownNow ? backend.library.sessionsUnderHeaderIn(secWrap.daw, hdr.header, backend.library.folderRev) : 0
                            text: rail.withCommas(n) + " " + backend.dawNoun(secWrap.daw, n)
                            textFormat: Text.PlainText
                            opacity: hdr.open ? 0 : 1
                            Behavior on opacity { NumberAnimation { duration: Theme.fast } }
                            color: Theme.textFaint
                            font.family: Theme.uiFont
                            font.pixelSize: 10
                        }
                    }
                    MouseArea {
                        id: hdrArea
                        anchors.fill: parent
                        hoverEnabled: true
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        drag.target: secWrap.canQueue ? dragDummy : null
                        onPressed: function (m) {
                            if (m.button === Qt.RightButton) hdrMenu.menuPressed()
                            else if (secWrap.canQueue) hdr.grabToImage(function (r) { hdr.Drag.imageSource = r.url })
                        }
                        onClicked: function (m) {
                            if (m.button === Qt.RightButton) hdrMenu.popupFrom(hdr, m.x, m.y)
                            else backend.library.toggleHeader(hdr.key)
                        }
                        ToolTip.visible: containsMouse
                        ToolTip.delay: 1100
                        ToolTip.text: hdr.header
                    }
                    DarkMenu {
                        id: hdrMenu
                        Action { text: hdr.open ? "Close" : "Open"; onTriggered: backend.library.toggleHeader(hdr.key) }
                        Action { text: "Add to queue"; enabled: secWrap.canQueue; onTriggered: backend.queue.addHeaderToQueue(backend.library.sectionKeyFor(secWrap.daw, hdr.header)) }
                        Action { text: "Reveal folder" + (Theme.isMac ? " in Finder" : ""); onTriggered: backend.revealPath(hdr.header) }
                        Action { text: "Hide"; onTriggered: backend.library.hideFolderPath(hdr.header) }
                    }
                }
            }
            Rectangle {
                id: sec
                objectName: "folderLine"
                readonly property bool open: backend.library.folderRev >= 0 && !backend.library.isCollapsed(secWrap.section)
                readonly property int count: backend.library.sessionsInFolder(secWrap.section, backend.library.folderRev)
                visible: secWrap.folderOpen
                width: secWrap.width
                height: secWrap.folderOpen ? 26 : 0
                radius: Theme.radiusSmall
                color: secArea.containsMouse ? Theme.bg : Theme.clear(Theme.bg)
                Behavior on color { ColorAnimation { duration: Theme.fast } }
                Drag.active: secArea.drag.active
                Drag.dragType: Drag.Automatic
                Drag.supportedActions: Qt.CopyAction
                Drag.mimeData: ({ "application/x-harlune-folder": secWrap.section })
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: Theme.s4 - 2 + backend.library.folderIndent(secWrap.folder)
                    anchors.rightMargin: Theme.s2
                    spacing: Theme.s2
                    Item {
                        implicitWidth: 14
                        implicitHeight: 14
                        TurnArrow { anchors.centerIn: parent; width: 14; height: 14; open: sec.open; ink: Theme.textMuted; reach: 2.4 }
                    }
                    Text {
                        Layout.fillWidth: true
                        text: backend.library.folderLabel(secWrap.folder)
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        color: Theme.text
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSizeSmall
                        font.weight: Font.Medium
                    }
                    Text {
                        text: rail.withCommas(sec.count) + " " + backend.dawNoun(secWrap.daw, sec.count)
                        textFormat: Text.PlainText
                        opacity: sec.open ? 0 : 1
                        Behavior on opacity { NumberAnimation { duration: Theme.fast } }
                        color: Theme.textFaint
                        font.family: Theme.uiFont
                        font.pixelSize: 10
                    }
                }
                MouseArea {
                    id: secArea
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    drag.target: secWrap.canQueue ? dragDummy : null
                    onPressed: function (m) {
                        if (m.button === Qt.RightButton) secMenu.menuPressed()
                        else if (secWrap.canQueue) sec.grabToImage(function (r) { sec.Drag.imageSource = r.url })
                    }
                    onClicked: function (m) {
                        if (m.button === Qt.RightButton) secMenu.popupFrom(sec, m.x, m.y)
                        else backend.library.toggleFolder(secWrap.section)
                    }
                }
                DarkMenu {
                    id: secMenu
                    Action { text: sec.open ? "Close" : "Open"; onTriggered: backend.library.toggleFolder(secWrap.section) }
                    Action { text: "Add to queue"; enabled: secWrap.canQueue; onTriggered: backend.queue.addFolderToQueue(secWrap.section) }
                    Action { text: "Reveal folder" + (Theme.isMac ? " in Finder" : ""); onTriggered: backend.revealPath(secWrap.folder) }
                    Action { text: "Hide"; onTriggered: backend.library.hideFolderPath(secWrap.folder) }
                }
            }
        }
    }

    // --- A found file ---------------------------------------------------------------------------
    Component {
        id: rowDelegate
        Column {
            id: row
            required property int index
            required property string name
            required property string path
            required property string daw
            required property string groupPath
            required property string groupName
            required property bool isPrimary
            required property bool isBackup
            required property bool isHidden
            required property bool own
            required property bool inQueue
            required property int queueCount
            required property string ext
            required property bool ambiguous
            required property bool queueable
            required property bool fresh
            readonly property int rowIndex: index
            readonly property string key: daw + "|" + groupPath
            readonly property bool shown: backend.library.bucketOpen(daw, backend.library.folderRev)
                && (!backend.library.groupByFolder || (!backend.library.isCollapsed(key) && backend.library.folderShown(key, backend.library.folderRev)))
            readonly property bool twoLine: !backend.library.groupByFolder && !isPrimary
            readonly property string ownMark: own ? backend.ownOutputMark() : ""
            property bool grown: !fresh
            Component.onCompleted: if (!grown) Qt.callLater(function () { row.grown = true })
            readonly property string second: ownMark === "" ? (twoLine ? groupName : "")
                : (twoLine ? groupName + " \u00b7 " + ownMark : ownMark)
            required property string sectionKey
            // The first row of a section draws the section's lines above itself, so that the
            // list lays both out as one item whose height it follows.
            readonly property bool sectionFirst: row.ListView.section !== row.ListView.previousSection
            readonly property Item secItem: secLoader.item
            readonly property real secH: secItem ? secItem.height : 0
            readonly property real rowY: y + secH
            readonly property real rowH: rowBody.height
            width: list.width - 10
            Loader {
                id: secLoader
                active: row.sectionFirst
                sourceComponent: sectionDelegate
                onLoaded: item.section = Qt.binding(function () { return row.sectionKey })
            }
            Item {
                id: rowBody
                width: parent.width
                height: row.shown && row.grown ? (row.twoLine || row.ownMark !== "" ? 32 : 24) : 0
                visible: height > 0
                clip: true

                Rectangle {
                    id: card
                    objectName: "rowCard"
                    anchors.fill: parent
                    anchors.leftMargin: backend.library.groupByFolder ? Theme.s4 + Theme.s3 - 2 + backend.library.folderIndent(row.groupPath) : 0
                    radius: Theme.radiusSmall
                    color: rowArea.containsMouse ? Theme.bg : Theme.clear(Theme.bg)
                    Behavior on color { ColorAnimation { duration: Theme.fast } }
                    opacity: row.isHidden ? 0.45 : 1
                    Drag.active: rowArea.drag.active
                    Drag.dragType: Drag.Automatic
                    Drag.supportedActions: Qt.CopyAction
                    Drag.mimeData: ({ "application/x-harlune-session": row.path })
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: Theme.s2
                        anchors.rightMargin: Theme.s2
                        spacing: Theme.s2
                        Dot {
                            size: 6
                            tone: Theme.accent
                            opacity: row.inQueue ? 1 : 0
                            Behavior on opacity { NumberAnimation { duration: Theme.fast } }
                        }
                        Column {
                            Layout.fillWidth: true
                            Text {
                                objectName: "rowName"
                                width: parent.width
                                text: row.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.text
                                font.family: Theme.uiFont
                                font.pixelSize: Theme.fontSizeSmall
                            }
                            Text {
                                objectName: "rowSecond"
                                visible: text !== ""
                                width: parent.width
                                text: row.second
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.textFaint
                                font.family: Theme.uiFont
                                font.pixelSize: 10
                            }
                        }
                        Rectangle {
                            visible: row.ambiguous
                            implicitWidth: extMark.implicitWidth + Theme.s2
                            implicitHeight: 15
                            radius: 3
                            color: Theme.clear(Theme.accent)
                            border.color: Theme.borderStrong
                            Text {
                                id: extMark
                                anchors.centerIn: parent
                                text: "." + row.ext
                                textFormat: Text.PlainText
                                color: Theme.textMuted
                                font.family: Theme.monoFont
                                font.pixelSize: 10
                            }
                        }
                        Text {
                            visible: row.queueCount > 1
                            text: "\u00d7" + row.queueCount
                            color: Theme.accent
                            font.family: Theme.uiFont
                            font.pixelSize: 11
                        }
                        Text {
                            visible: row.isBackup && !row.isHidden
                            text: "backup"
                            color: Theme.textFaint
                            font.family: Theme.uiFont
                            font.pixelSize: 10
                        }
                        Text {
                            visible: row.isHidden
                            text: "hidden"
                            color: Theme.textFaint
                            font.family: Theme.uiFont
                            font.pixelSize: 10
                        }
                        Text {
                            visible: !row.ambiguous
                            text: backend.extOfPath(row.path)
                            textFormat: Text.PlainText
                            color: Theme.textFaint
                            font.family: Theme.uiFont
                            font.pixelSize: 11
                        }
                    }
                    FocusRing {
                        anchors.fill: parent
                        inset: 0
                        tone: Theme.border
                        border.width: 1
                        // The library's cursor does not wait for keyboard navigation.
                        on: backend.library.libraryCurrent === row.index && rail.pane === 1
                        opacity: on ? 0.75 : 0
                    }
                }
                MouseArea {
                    id: rowArea
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    drag.target: row.queueable ? dragDummy : null
                    onPressed: function (m) {
                        if (m.button === Qt.LeftButton && row.queueable)
                            card.grabToImage(function (r) { card.Drag.imageSource = r.url })
                    }
                    onClicked: function (m) { rail.rowClicked(row.index, m.button === Qt.RightButton, row) }
                }
            }
        }
    }

    DarkMenu {
        id: sessMenu
        property int idx: -1
        property string path: ""
        property bool queued: false
        property int copies: 0
        property bool hiddenNow: false
        property bool queueable: true
        function openFor(i, p, q, n, h, able) {
            idx = i; path = p; queued = q; copies = n; hiddenNow = h; queueable = able
            popupHere()
        }
        function devOpen() {
            idx = 0; path = ""; queued = false; copies = 0; hiddenNow = false; queueable = true
            popupFrom(list, 20, 40)
        }
        Action {
            text: sessMenu.queued ? "Reveal in queue" : "Add to queue"
            enabled: sessMenu.queueable
            onTriggered: {
                backend.library.libraryCurrent = sessMenu.idx
                if (sessMenu.queued) backend.queue.revealInQueue(sessMenu.idx)
                else { backend.queue.toggleInQueue(sessMenu.idx); rail.queueTouched() }
            }
        }
        Action {
            text: "Remove from queue"
            enabled: sessMenu.queued && sessMenu.copies <= 1
            onTriggered: { backend.library.libraryCurrent = sessMenu.idx; backend.queue.toggleInQueue(sessMenu.idx) }
        }
        Action {
            text: "Reveal " + backend.pathNoun(sessMenu.path, 1) + " " + Theme.revealIn
            onTriggered: backend.revealPath(sessMenu.path)
        }
        Action {
            text: sessMenu.hiddenNow ? "Unhide" : "Hide"
            onTriggered: sessMenu.hiddenNow ? backend.library.unhideSession(sessMenu.idx) : backend.library.hideSession(sessMenu.idx)
        }
    }

    LibraryPerf { id: devPerf; rail: rail; list: list; filterField: filterField }
    RailSteps { rail: rail; list: list; filterField: filterField; drivesDrop: drivesDrop; perf: devPerf; places: devPlaces.item }

    // --- Developer hooks: the main window calls them for its start steps ----------------------
    // The DAW colour palette the main window shares with every pane.
    property var dawPalette: null
    function devMini(n) {
        if (!dawPalette) return null
        dawPalette.openFor("protools", filterField)
        return dawPalette
    }
    function devClearPath() {
        console.log("RAIL clear path [" + backend.library.libraryRoot + "]", backend.library.libraryCount)
        rootField.forceActiveFocus()
        rootField.text = ""
        list.forceActiveFocus()
        console.log("RAIL cleared path [" + backend.library.libraryRoot + "]", backend.library.libraryCount, backend.library.scanned)
    }
    function devEditMenu() {
        filterField.forceActiveFocus()
        filterField.text = "jam"
        filterField.selectAll()
        shell.devRightClick(filterField, 20, filterField.height / 2)
    }
    function devMenu() { sessMenu.devOpen() }
    function devFilter(t) { filterField.text = t }
    // The places list and the find window, reached by developer steps only: a customer build
    // does not make them.
    readonly property alias devPlaces: devPlaces
    Loader {
        id: devPlaces
        active: backend.devTools
        sourceComponent: Item {
            readonly property alias places: places
            readonly property alias find: find
            function openUnder(item) { places.openUnder(item) }
            LibraryPlaces {
                id: places
                onAddRequested: addPlaceDialog.open()
                onFindRequested: find.open()
            }
            FindDialog { id: find }
        }
    }
}
