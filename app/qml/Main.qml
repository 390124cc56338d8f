import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQuick.Window
import Qt.labs.settings
import "WindowFit.js" as Fit
import "Notices.js" as Notices

// The application's one window: the library rail, the Queue and Conversions tabs with their
// panes, the settings drawer and the run bar; every application-wide dialog and shortcut;
// its size and place remembered in window.ini.
ApplicationWindow {
    id: win
    objectName: "mainWindow"
    flags: Qt.Window | Qt.WindowTitleHint | Qt.WindowSystemMenuHint | Qt.WindowMinimizeButtonHint
           | Qt.WindowMaximizeButtonHint | Qt.WindowCloseButtonHint | (Theme.isMac ? Qt.CustomizeWindowHint : 0)
    title: "quorvel"
    color: Theme.bg
    width: 1370
    height: 760
    minimumWidth: minW
    minimumHeight: minH

    // --- The frame -----------------------------------------------------------------------------

    property int minW: 1280
    property int minH: 680
    readonly property bool maxed: visibility === Window.Maximized
    property bool backdropWaiting: false
    property bool sizeSettled: false
    property bool quitConfirmed: false
    property var firstSize: ({ w: 1370, h: 760 })

    // --- Layout, dialogs and keys ------------------------------------------------------------------

    property int mainView: backend.settings.startView
    property bool restoringView: false
    property bool updateWaiting: false
    readonly property bool hasWhatsNew: shell.compareVersions(backend.appVersion, "1.0") > 0
    property bool updateCheckWaiting: false
    property int pane: 2
    readonly property bool textFocus: !!activeFocusItem && activeFocusItem.cursorPosition !== undefined
    readonly property bool popupUp: Theme.popupsOpen > 0
    readonly property bool keysOn: !tour.active

    readonly property alias libraryRail: libraryRail
    readonly property alias queuePane: queuePane
    readonly property alias conversionsPane: conversionsPane
    readonly property alias settingsDrawer: settingsDrawer
    readonly property alias bottomBar: bottomBar
    readonly property alias tour: tour
    readonly property alias quitDialog: quitDialog
    readonly property alias refusedDialog: refusedDialog
    readonly property alias olderDialog: olderDialog
    readonly property alias geo: geo

    Binding { target: Theme; property: "mode"; value: backend.settings.themeMode }
    Binding { target: backend.settings; property: "uiDark"; value: Theme.dark }

    Settings {
        id: geo
        fileName: backend.appDataDir + "/window.ini"
        property int w: 0
        property int h: 0
        property int x: -1
        property int y: -1
        property bool maximized: false
    }

    function setMins() {
        const m = Fit.mins(backend.screenArea(win))
        minW = m.w
        minH = m.h
    }
    function maxToggle() {
        if (maxed) showNormal()
        else showMaximized()
    }
    function saveGeometry() {
        if (visibility === Window.FullScreen) return
        if (Theme.isMac && screen && width >= screen.width && height >= screen.height) return
        geo.setValue("maximized", maxed)
        if (!maxed && visibility === Window.Windowed) {
            geo.setValue("w", width)
            geo.setValue("h", height)
            geo.setValue("x", x)
            geo.setValue("y", y)
        }
        geo.sync()
    }
    function screenRects() {
        const out = []
        const list = Qt.application.screens
        for (let i = 0; i < list.length; ++i) {
            const s = list[i]
            out.push({ x: s.virtualX, y: s.virtualY, w: s.desktopAvailableWidth > 0 && list.length === 1 ? s.desktopAvailableWidth : s.width,
                       h: s.desktopAvailableHeight > 0 && list.length === 1 ? s.desktopAvailableHeight : s.height })
        }
        return out
    }
    function sizeMoved() {
        geoSave.restart()
        if (!sizeSettled || tour.active) return
        if (settingsDrawer.open) {
            settingsDrawer.snap = true
            settingsDrawer.open = false
        }
        if (settingsDrawer.snap) unsnap.restart()
    }
    onWidthChanged: sizeMoved()
    onHeightChanged: sizeMoved()
    onXChanged: geoSave.restart()
    onYChanged: geoSave.restart()
    onVisibilityChanged: geoSave.restart()

    Component.onCompleted: {
        backend.fitPickers(Theme)
        const desktop = { w: Screen.desktopAvailableWidth, h: Screen.desktopAvailableHeight }
        const area = backend.screenArea(win)
        const monitor = { w: area && area.w > 0 ? area.w : desktop.w, h: area && area.h > 0 ? area.h : desktop.h }
        setMins()
        const size = Fit.firstSize(monitor, { w: minW, h: minH }, { w: geo.w, h: geo.h })
        firstSize = size
        width = size.w
        height = size.h
        sizeAgain.restart()
        console.log("window " + size.w + "x" + size.h + ", monitor " + monitor.w + "x" + monitor.h + ", desktop "
                    + desktop.w + "x" + desktop.h + ", saved " + geo.w + "x" + geo.h)
        if (Fit.placeKept({ x: geo.x, y: geo.y }, screenRects())) {
            x = geo.x
            y = geo.y
        }
        if (geo.maximized) showMaximized()
        else show()
        backend.setWindowBackdrop(win, Theme.bg)
    }
    Timer {
        id: sizeAgain
        interval: 60
        onTriggered: if (win.visibility === Window.Windowed) {
            win.width = win.firstSize.w
            win.height = win.firstSize.h
        }
    }
    Timer { id: geoSave; interval: 600; onTriggered: win.saveGeometry() }
    Timer { interval: 1500; running: true; onTriggered: win.sizeSettled = true }
    Timer { id: unsnap; interval: 400; onTriggered: settingsDrawer.snap = false }

    onColorChanged: if (visible) backdropWaiting = true
    onFrameSwapped: if (backdropWaiting) {
        backdropWaiting = false
        backend.setWindowBackdrop(win, color)
    }

    onClosing: function (close) {
        if (backend.runner.converting && !quitConfirmed) {
            close.accepted = false
            quitDialog.open()
            return
        }
        saveGeometry()
    }

    Connections {
        target: backend
        function onViewRestored() {
            win.restoringView = true
            win.mainView = backend.viewNow
            settingsDrawer.open = backend.drawerNow
            win.restoringView = false
        }
        function onPointerPressed(x, y, button, modifiers) { win.endEditingAt(x, y) }
        function onPointerLanded(onControl) {
            if (!onControl && !tour.active && Theme.popupsOpen === 0) backend.library.libraryCurrent = -1
        }
    }
    Connections {
        target: backend.queue
        function onRowNudged(i) { win.mainView = 0 }
        function onPathsHandedIn() { if (!tour.active) win.mainView = 0 }
        function onCopiesShown(first) { win.mainView = 0 }
        function onBigAddAsked(count, noun) { bigAdd.ask(count, noun) }
        function onProjectsRefused(lines) { refusedDialog.show(lines) }
        function onOlderSessionsRefused(names) { olderDialog.show(names) }
    }
    Connections {
        target: backend.runner
        // A run with rows that failed shows the Queue, where they stay with their reasons.
        function onConversionsFinished() {
            if (tour.active) return
            if (backend.runner.lastRunFailed() > 0) win.mainView = 0
            else if (backend.runner.lastRunMade() > 0) win.mainView = 1
        }
        function onProblemsFound(count) {
            const ids = backend.history.runProblemIds()
            if (ids.length > 0) problemDialog.openFor(ids)
        }
        function onLargeCopyAsked(total, drives, several) { largeCopy.ask(total, drives, several) }
        function onLargeCopyCannotFit(total, drives, several) { largeCopy.stop(total, drives, several) }
    }
    Connections {
        target: shell
        function onUpdateCheck(ok, latest) { if (ok) win.updateWaiting = shell.isNewer(latest) }
        function onLastRunEndedUnexpectedly() { crashOfferWait.start() }
    }

    onMainViewChanged: {
        backend.settings.startView = mainView
        if (!restoringView) backend.queue.pushUndoForView()
        backend.viewNow = mainView
    }
    onPaneChanged: {
        if (pane !== 1) backend.library.libraryCurrent = -1
        if (pane !== 2) {
            backend.queue.clearQueueMarks()
            backend.queue.queueCurrent = -1
        }
    }
    onActiveChanged: if (!active) contentItem.forceActiveFocus()

    // A press outside the text being edited ends the edit.
    function endEditingAt(x, y) {
        const f = activeFocusItem
        if (!f || f.cursorPosition === undefined) return
        const p = f.mapFromItem(null, x, y)
        if (p.x < 0 || p.y < 0 || p.x >= f.width || p.y >= f.height) {
            // The content item is a focus scope: taking the focus back into it alone would hand
            // it straight back to the box, so the box lets go first.
            f.focus = false
            contentItem.forceActiveFocus()
        }
    }
    TapHandler {
        acceptedButtons: Qt.AllButtons
        gesturePolicy: TapHandler.DragThreshold
        onPressedChanged: if (pressed) win.endEditingAt(point.scenePosition.x, point.scenePosition.y)
    }

    function removeSelection() {
        if (textFocus || mainView === 1) return
        if (backend.queue.queueCurrent >= 0) backend.queue.removeRowKeyboard(backend.queue.queueCurrent)
        else if (backend.queue.queueMarkedCount > 0) backend.queue.removeRowKeyboard(backend.queue.firstMarkedQueueRow())
    }
    function runWaitingUpdateCheck() {
        if (!updateCheckWaiting || whatsNewDialog.opened) return
        updateCheckWaiting = false
        updateDialog.checkQuietly()
    }

    // --- The tab control ----------------------------------------------------------------------------

    component Tab: Item {
        id: tab
        property string label: ""
        property int count: 0
        property bool on: false
        property int held: 0
        signal clicked()
        onCountChanged: if (count > 0) held = count
        Component.onCompleted: if (count > 0) held = count
        implicitHeight: 28
        implicitWidth: tabLabel.implicitWidth + Theme.s1 + Math.ceil(slotMeasure.advanceWidth)
        TextMetrics { id: slotMeasure; font: tabCount.font; text: "999+" }
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.s1
            Text {
                id: tabLabel
                text: tab.label
                textFormat: Text.PlainText
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeTitle
                font.weight: tab.on ? Font.DemiBold : Font.Normal
                color: tab.on ? Theme.text : (tabArea.containsMouse ? Theme.textMuted : Theme.textFaint)
                Behavior on color { ColorAnimation { duration: Theme.fast } }
                Rectangle {
                    width: parent.width
                    height: 2
                    radius: 1
                    y: tab.height - (tab.height - parent.height) / 2 - parent.y + 3 - height
                    color: Theme.accent
                    opacity: tab.on ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: Theme.fast } }
                }
            }
            Text {
                id: tabCount
                objectName: "tabCount"
                width: Math.ceil(slotMeasure.advanceWidth)
                anchors.baseline: tabLabel.baseline
                text: tab.held > 999 ? "999+" : String(tab.held)
                textFormat: Text.PlainText
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeSmall
                color: Theme.accent
                opacity: tab.count > 0 ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: Theme.fast } }
            }
        }
        MouseArea {
            id: tabArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: tab.clicked()
            ToolTip.visible: containsMouse && tab.count > 999
            ToolTip.delay: 400
            ToolTip.text: Number(tab.count).toLocaleString(Qt.locale("en_US"), "f", 0)
        }
    }

    // --- The layout -------------------------------------------------------------------------------

    SplitView {
        id: split
        anchors.fill: parent
        orientation: Qt.Horizontal
        handle: Rectangle {
            implicitWidth: 6
            color: Theme.rail
            Rectangle {
                anchors.right: parent.right
                width: 1
                height: parent.height
                color: parent.SplitHandle.hovered || parent.SplitHandle.pressed ? Theme.borderStrong : Theme.border
                Behavior on color { ColorAnimation { duration: Theme.fast } }
            }
        }

        LibraryRail {
            id: libraryRail
            objectName: "libraryRail"
            SplitView.preferredWidth: 250
            SplitView.minimumWidth: 240
            SplitView.maximumWidth: Math.max(240, Math.min(520, win.width - Math.max(bottomBar.neededWidth, queuePane.neededWidth) - 6))
            pane: win.pane
            onPaneTaken: win.pane = 1
            onQueueTouched: win.mainView = 0
            onAboutRequested: aboutDialog.open()
            onVersionRequested: win.hasWhatsNew ? whatsNewDialog.openAll() : aboutDialog.open()
            onPaletteRequested: function (daw, under) { win.openPalette(daw, under) }
            dawPalette: dawPalette
            onDawsRequested: function (under) {
                // The press that closed the list ends in this request: it does not reopen it.
                if (dawsPopup.opened) dawsPopup.close()
                else if (Date.now() - dawsPopup.closedAt > 250) dawsPopup.openUnder(under)
            }
        }

        ColumnLayout {
            id: rightColumn
            SplitView.fillWidth: true
            // What the bar and the queue need, but never more than the window leaves beside the
            // rail at its narrowest: below that they narrow themselves.
            SplitView.minimumWidth: Math.min(Math.max(bottomBar.neededWidth, queuePane.neededWidth), win.width - 240 - 6)
            spacing: 0

            Item {
                id: tabRow
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                Row {
                    x: Theme.s5
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: Theme.s1
                    Tab {
                        id: queueTab
                        objectName: "queueTab"
                        label: "Queue"
                        count: backend.queue.checkedCount
                        on: win.mainView === 0
                        onClicked: win.mainView = 0
                    }
                    Tab {
                        id: conversionsTab
                        objectName: "conversionsTab"
                        label: "Conversions"
                        count: backend.history.unreadCount
                        on: win.mainView === 1
                        onClicked: win.mainView = 1
                    }
                }
                Rectangle {
                    id: helpBtn
                    objectName: "helpBtn"
                    anchors.right: parent.right
                    anchors.rightMargin: Theme.s5
                    anchors.verticalCenter: parent.verticalCenter
                    width: helpText.implicitWidth + 2 * Theme.s3
                    height: 26
                    radius: Theme.radiusSmall
                    border.color: Theme.controlBorder
                    color: helpArea.containsMouse || helpMenu.visible ? Theme.hover : Theme.clear(Theme.hover)
                    Behavior on color { ColorAnimation { duration: Theme.fast } }
                    Text {
                        id: helpText
                        anchors.centerIn: parent
                        text: "Help"
                        textFormat: Text.PlainText
                        color: Theme.textMuted
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSizeSmall
                    }
                    Dot {
                        visible: win.updateWaiting
                        size: 7
                        x: parent.width - width + 3
                        y: -3
                    }
                    MouseArea {
                        id: helpArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onPressed: helpMenu.menuPressed()
                        onClicked: {
                            console.log("HELP clicked, menu " + (helpMenu.visible ? "open" : "closed"))
                            helpMenu.popupFrom(helpBtn, 0, helpBtn.height + 4)
                        }
                    }
                }
            }

            Item {
                id: panes
                objectName: "panes"
                Layout.fillWidth: true
                Layout.fillHeight: true
                QueuePane {
                    id: queuePane
                    objectName: "queuePane"
                    anchors.fill: parent
                    visible: win.mainView === 0
                    opacity: visible ? 1 : 0
                    keyPane: win.pane
                    onPaneTaken: win.pane = 2
                    onTourRequested: tour.start()
                }
                ConversionsPane {
                    id: conversionsPane
                    objectName: "conversionsPane"
                    anchors.fill: parent
                    visible: win.mainView === 1
                    opacity: visible ? 1 : 0
                    keyPane: win.pane
                    drawerLift: Math.max(0, settingsDrawer.height - settingsDrawer.headerHeight)
                    onPaneTaken: win.pane = 2
                    onReportRequested: reportDialog.openForConversion()
                    onProblemReportRequested: function (ids) { problemDialog.openFor(ids) }
                    onPaletteRequested: function (daw, item) { win.openPalette(daw, item) }
                }
            }

            AdvancedDrawer {
                id: settingsDrawer
                objectName: "settingsDrawer"
                Layout.fillWidth: true
                Layout.preferredHeight: height
                open: shell.startSettingsOpen
                maxBodyHeight: Math.max(140, win.contentItem.height - bottomBar.implicitHeight - headerHeight - Theme.s5 - 190)
                onOpenChanged: {
                    if (!win.restoringView) backend.queue.pushUndoForView()
                    backend.drawerNow = open
                }
            }

            BottomBar {
                id: bottomBar
                objectName: "bottomBar"
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                room: win.width - 240 - 6
                onChangedClicked: settingsDrawer.showChanged()
                onCloseSettingsRequested: settingsDrawer.open = false
                onCollisionWalkRequested: {
                    win.mainView = 0
                    queuePane.walkCollisions()
                }
            }
        }
    }

    // Nothing under a dialog or menu lights up.
    Item {
        anchors.fill: parent
        z: 100000
        visible: Theme.popupsOpen > 0
        HoverHandler { blocking: true }
    }

    Tour {
        id: tour
        objectName: "tour"
        anchors.fill: parent
        currentView: win.mainView
        drawerOpenNow: settingsDrawer.open
        onViewRequested: function (v) { win.mainView = v }
        onDrawerRequested: function (open) { settingsDrawer.open = open }
        steps: [
            { title: "Library", target: libraryRail, body: backend.tourBody(0, "") },
            { title: "Queue", targets: [queueTab, panes], body: backend.tourBody(1, "") },
            { title: "Copy media", target: bottomBar.copyItem, body: backend.tourBody(2, "") },
            { title: "Settings", target: settingsDrawer, body: backend.tourBody(3, "") },
            { title: "Convert", target: bottomBar.convertItem, body: backend.tourBody(4, Theme.isMac ? "Command + Return" : "Ctrl + Enter") },
            { title: "Conversions", targets: [conversionsTab, panes], view: 1, body: backend.tourBody(5, "") },
            { title: "Help", target: helpBtn, body: "Help opens this tour, keyboard shortcuts, app settings and problem reports." }
        ]
    }

    // --- The Help menu ----------------------------------------------------------------------------

    DarkMenu {
        id: helpMenu
        objectName: "helpMenu"
        title: "Help"
        Action { text: "Start tour"; onTriggered: tour.start() }
        Action { text: "Keyboard shortcuts"; onTriggered: shortcutsDialog.open() }
        Action { text: win.updateWaiting ? "Check for updates\u2026 \u25cf" : "Check for updates\u2026"; onTriggered: updateDialog.check() }
        DarkMenu.Sep {}
        Action { text: "Send feedback\u2026"; onTriggered: { reportDialog.feedback = true; reportDialog.open() } }
        Action { text: "Report a problem\u2026"; onTriggered: { reportDialog.feedback = false; reportDialog.open() } }
        DarkMenu.Sep {}
        Action { text: "Legal"; onTriggered: legalDialog.open() }
        Action { id: whatsNewAction; text: "What\u2019s new in " + backend.appVersion; onTriggered: whatsNewDialog.openAll() }
        Action { text: "About quorvel"; onTriggered: aboutDialog.open() }
        DarkMenu.Sep {}
        Action { text: "Preferences\u2026\t" + Theme.keys("Ctrl+,"); onTriggered: appSettings.open() }
        Component.onCompleted: if (!win.hasWhatsNew) removeAction(whatsNewAction)
    }

    // --- Hosted dialogs ---------------------------------------------------------------------------

    AboutDialog { id: aboutDialog }
    LegalDialog { id: legalDialog }
    UpdateDialog {
        id: updateDialog
        onQuitForUpdate: {
            win.quitConfirmed = true
            win.close()
        }
    }
    WhatsNewDialog { id: whatsNewDialog; onClosed: win.runWaitingUpdateCheck() }
    ShortcutsDialog { id: shortcutsDialog }
    AppSettingsDialog {
        id: appSettings
        host: win
        onBackupDialogAsked: function (kind) { kind === "export" ? backupExportDlg.open() : backupImportDlg.open() }
        onUsageSummaryRequested: usageSummaryDialog.open()
        onCheckForUpdatesRequested: updateDialog.check()
        onRestartRequested: {
            win.saveGeometry()
            win.quitConfirmed = true
            if (!shell.startRestartedCopy()) {
                win.quitConfirmed = false
                appSettings.restartRefused()
            }
        }
    }
    FileDialog {
        id: backupExportDlg
        title: "Export settings"
        fileMode: FileDialog.SaveFile
        selectedFile: backend.settings.settingsBackupDefault()
        nameFilters: ["Settings files (*.json)", "All files (*)"]
        defaultSuffix: "json"
        onAccepted: {
            const path = backend.localPath(selectedFile)
            appSettings.open()
            appSettings.backupSection.finishExport(path)
        }
        onRejected: appSettings.open()
    }
    FileDialog {
        id: backupImportDlg
        title: "Import settings"
        fileMode: FileDialog.OpenFile
        currentFolder: {
            const f = String(backend.settings.settingsBackupDefault())
            return f.substring(0, f.lastIndexOf("/"))
        }
        nameFilters: ["Settings files (*.json)", "All files (*)"]
        onAccepted: {
            const path = backend.localPath(selectedFile)
            appSettings.open()
            appSettings.backupSection.startImport(path)
        }
        onRejected: appSettings.open()
    }
    ReportDialog { id: reportDialog }
    ProblemReportDialog { id: problemDialog }
    UsageDialog { id: usageDialog; objectName: "usageDialog" }
    UsageSummaryDialog { id: usageSummaryDialog }
    CrashOfferDialog { id: crashOffer; objectName: "crashOffer"; onWriteReport: function (details) { reportDialog.openAfterCrash(details) } }
    LargeCopyDialog { id: largeCopy }

    // The one DAW colour palette of the main window, opened under a DAW's square. The press
    // that closed it does not open it again for the same DAW.
    // A developer build's start steps for the rail (the list is empty in any other build).
    Timer {
        readonly property string step: backend.devStartOpen
        running: step === "clearlib" || step === "editmenu" || step === "libmenu" || step.indexOf("libfilter:") === 0
        interval: step === "clearlib" ? 0 : 2500
        onTriggered: {
            if (step === "clearlib") libraryRail.devClearPath()
            else if (step === "editmenu") libraryRail.devEditMenu()
            else if (step === "libmenu") libraryRail.devMenu()
            else {
                const rest = step.slice(10)
                libraryRail.devFilter(rest.slice(rest.indexOf("|") + 1))
            }
        }
    }
    DawPalette {
        id: dawPalette
        objectName: "dawPalette"
        parent: win.contentItem
        property double closedAt: 0
        onClosed: closedAt = Date.now()
    }
    LibraryDaws {
        id: dawsPopup
        objectName: "dawsPopup"
        property double closedAt: 0
        onClosed: closedAt = Date.now()
    }
    function openPalette(daw, item) {
        if (!dawPalette.visible && dawPalette.daw === daw && Date.now() - dawPalette.closedAt < 250) return
        dawPalette.openFor(daw, item)
    }
    QueueAllDialog {
        id: bigAdd
        onConfirmed: backend.queue.confirmBigAdd()
        onClosed: backend.queue.cancelBigAdd()
    }

    // The question when the window is closed during a run. The project being written is
    // stopped, not finished: "Stop and quit" cancels the run at once.
    MiniDialog {
        id: quitDialog
        objectName: "quitDialog"
        title: "Conversions are running"
        body: "The " + backend.outNoun(1, backend.queue.bucketRev) + " being written is stopped. Finished conversions are kept. The remaining "
              + backend.queueNoun(2, backend.queue.bucketRev) + " stay in the queue."
        TextButton {
            objectName: "stopAndQuit"
            label: "Stop and quit"
            onClicked: {
                quitDialog.close()
                backend.runner.cancel()
                win.quitConfirmed = true
                win.close()
            }
        }
        TextButton { objectName: "keepConverting"; label: "Keep converting"; primary: true; onClicked: quitDialog.close() }
    }

    // Files that were not added: the first eight lines and a count of the rest.
    MiniDialog {
        id: refusedDialog
        objectName: "refusedDialog"
        property var lines: []
        function show(list) {
            lines = list
            if (!opened) open()
        }
        title: Notices.refusedTitle(lines)
        body: Notices.refusedBody(lines)
        TextButton { label: "OK"; primary: true; onClicked: refusedDialog.close() }
    }
    // What could not be done for want of a program on this computer (opening a file or folder).
    MiniDialog {
        id: noticeDialog
        objectName: "noticeDialog"
        function show(text) {
            body = text
            if (!opened) open()
        }
        title: "This could not be done"
        TextButton { label: "OK"; primary: true; onClicked: noticeDialog.close() }
    }
    Connections {
        target: backend
        function onConversionNotice(text) { noticeDialog.show(text) }
    }
    MiniDialog {
        id: olderDialog
        objectName: "olderDialog"
        property var names: []
        function show(list) {
            names = list
            if (!opened) open()
        }
        title: "Older Pro Tools sessions are not supported yet"
        body: Notices.olderBody(names)
        TextButton { label: "OK"; primary: true; onClicked: olderDialog.close() }
    }

    // --- Start-up windows ---------------------------------------------------------------------------

    Timer { interval: 700; running: true; onTriggered: if (shell.takeReopenAppSettings()) appSettings.open() }
    Timer {
        interval: 1500
        running: true
        onTriggered: {
            const from = shell.takeUpgradedFrom()
            if (from !== "") whatsNewDialog.openSince(from)
        }
    }
    Timer {
        interval: 4000
        running: backend.settings.checkUpdatesOnLaunch
        onTriggered: {
            if (whatsNewDialog.opened) win.updateCheckWaiting = true
            else updateDialog.checkQuietly()
        }
    }
    Timer {
        id: usageAsk
        interval: 1500
        repeat: true
        running: backend.usageFeature && !backend.usageAsked
        property int ticks: 0
        onTriggered: {
            if (Theme.popupsOpen > 0 || tour.active || backend.runner.converting || win.updateCheckWaiting) return
            if (++ticks < 4) return
            stop()
            usageDialog.open()
        }
    }
    Timer {
        id: crashOfferWait
        interval: 500
        repeat: true
        onTriggered: {
            if (Theme.popupsOpen > 0) return
            stop()
            crashOffer.details = shell.crashDetails()
            crashOffer.open()
        }
    }

    // --- Shortcuts ------------------------------------------------------------------------------------

    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: win.keysOn
        autoRepeat: false
        onActivated: if (backend.queue.checkedCount > 0 && !backend.runner.converting && !backend.runner.cancelling
                         && backend.queue.collisionCount === 0 && !backend.settings.destinationUnset) bottomBar.requestConvert()
    }
    Shortcut { sequence: "Space"; enabled: win.keysOn && !win.textFocus; autoRepeat: false; onActivated: backend.runner.togglePause() }
    Shortcut {
        sequence: "Escape"
        enabled: win.keysOn && !Theme.reportFull && !win.popupUp
        autoRepeat: false
        onActivated: {
            if (!backend.runner.converting || backend.runner.cancelling) return
            if (backend.runner.paused) backend.runner.cancel()
            else backend.runner.togglePause()
        }
    }
    Shortcut {
        sequences: ["Shift+Return", "Shift+Enter"]
        enabled: win.keysOn && !win.textFocus && !win.popupUp
        autoRepeat: false
        onActivated: if (backend.runner.converting && !backend.runner.cancelling) backend.runner.cancel()
    }
    Shortcut { sequence: "Ctrl+1"; enabled: win.keysOn; autoRepeat: false; onActivated: win.mainView = 0 }
    Shortcut { sequence: "Ctrl+2"; enabled: win.keysOn; autoRepeat: false; onActivated: win.mainView = 1 }
    Shortcut { sequences: ["Tab", "Shift+Tab"]; enabled: win.keysOn; autoRepeat: false; onActivated: win.mainView = (win.mainView + 1) % 2 }
    Shortcut { sequence: "S"; enabled: win.keysOn && !win.textFocus; autoRepeat: false; onActivated: settingsDrawer.open = !settingsDrawer.open }
    Shortcut { sequence: "F11"; enabled: win.keysOn && !Theme.reportFull; autoRepeat: false; onActivated: win.maxToggle() }
    Shortcut { sequence: "Ctrl+,"; enabled: win.keysOn; autoRepeat: false; onActivated: if (!appSettings.opened) appSettings.open() }
    Shortcut {
        sequence: "Home"
        enabled: win.keysOn && !win.textFocus && !win.popupUp
        onActivated: win.mainView === 0 ? queuePane.scrollHome() : conversionsPane.scrollHome()
    }
    Shortcut {
        sequence: "End"
        enabled: win.keysOn && !win.textFocus && !win.popupUp
        onActivated: win.mainView === 0 ? queuePane.scrollEnd() : conversionsPane.scrollEnd()
    }
    Shortcut {
        sequence: "PgUp"
        enabled: win.keysOn && !win.textFocus && !win.popupUp
        onActivated: win.mainView === 0 ? queuePane.pageUp() : conversionsPane.pageUp()
    }
    Shortcut {
        sequence: "PgDown"
        enabled: win.keysOn && !win.textFocus && !win.popupUp
        onActivated: win.mainView === 0 ? queuePane.pageDown() : conversionsPane.pageDown()
    }
    Shortcut {
        sequences: [StandardKey.SelectAll]
        enabled: win.keysOn && !win.textFocus
        autoRepeat: false
        onActivated: win.mainView === 1 ? backend.history.markAllConversions() : backend.queue.markAllQueue()
    }
    Shortcut {
        sequences: ["Ctrl+D", "Ctrl+Shift+A", "X"]
        enabled: win.keysOn && !win.textFocus
        autoRepeat: false
        onActivated: win.mainView === 1 ? backend.history.clearConversionMarks() : backend.queue.clearQueueMarks()
    }
    Shortcut { sequences: ["Delete", "Backspace"]; enabled: win.keysOn && !win.textFocus; autoRepeat: false; onActivated: win.removeSelection() }
    Shortcut { sequences: [StandardKey.Undo]; enabled: win.keysOn; autoRepeat: false; onActivated: backend.queue.undoKey() }
    Shortcut { sequences: [StandardKey.Redo]; enabled: win.keysOn; autoRepeat: false; onActivated: backend.queue.redoKey() }
    Shortcut {
        sequences: [StandardKey.Copy]
        enabled: win.keysOn && !win.textFocus
        autoRepeat: false
        onActivated: {
            if (win.mainView === 0 && backend.queue.queueMarkedCount === 1) backend.queue.copyRowSettings(backend.queue.firstMarkedQueueRow())
            else backend.queue.copyCheckedPaths()
        }
    }
    Shortcut {
        sequences: [StandardKey.Paste]
        enabled: win.keysOn && !win.textFocus
        autoRepeat: false
        onActivated: {
            if (win.mainView === 0 && backend.queue.hasCopiedSettings && backend.queue.queueMarkedCount > 0)
                backend.queue.pasteRowSettings(backend.queue.firstMarkedQueueRow())
            else backend.queue.pasteFromClipboard()
        }
    }
    Shortcut {
        sequence: "Alt+V"
        enabled: win.keysOn && !win.textFocus && win.mainView === 0 && backend.queue.hasCopiedSettings && backend.queue.queueMarkedCount > 0
        autoRepeat: false
        onActivated: backend.queue.pasteRowSettings(backend.queue.firstMarkedQueueRow())
    }
    Shortcut { sequences: [StandardKey.Save]; enabled: win.keysOn && !win.textFocus && !win.popupUp; autoRepeat: false; onActivated: settingsDrawer.presetShortcut() }
    Shortcut {
        sequence: "Ctrl+I"
        enabled: win.keysOn && !backend.runner.converting
        autoRepeat: false
        onActivated: {
            win.mainView = 0
            queuePane.importFiles()
        }
    }
    Shortcut {
        sequence: "Ctrl+Shift+I"
        enabled: win.keysOn && !backend.runner.converting
        autoRepeat: false
        onActivated: {
            win.mainView = 0
            queuePane.importFolder()
        }
    }
}
