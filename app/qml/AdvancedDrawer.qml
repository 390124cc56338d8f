import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import "Lanes.js" as Lanes

// The settings drawer over the run bar: a header strip that is always there and, open, four
// lanes of conversion settings side by side (every conversion, the source DAW, that pair, the
// destination DAW). Which settings a lane shows is the backend's lane table; every setting
// reads and writes its own backend property.
Rectangle {
    id: drawer
    property bool open: false
    property bool snap: false
    property real maxBodyHeight: 100000
    readonly property real headerHeight: header.height
    readonly property real neededWidth: 4 * grid.colW + 3 * grid.gutter + everyLane.barRoom + 2 * Theme.s4 + 2 * Theme.s5

    property string pickedFrom: ""
    property string pickedTo: ""
    readonly property var fromChoices: backend.sourceDaws()
    readonly property string queuedFrom: {
        backend.queue.queueCount
        return backend.settings.queueSourceDaw()
    }
    readonly property string laneFrom: fromChoices.indexOf(pickedFrom) >= 0 ? pickedFrom
                                       : queuedFrom !== "" ? queuedFrom
                                       : fromChoices.length === 1 ? fromChoices[0] : ""
    readonly property var toChoices: laneFrom === "" ? [] : backend.destinationsFor(laneFrom)
    readonly property string laneTo: toChoices.indexOf(pickedTo) >= 0 ? pickedTo
                                     : toChoices.length === 1 ? toChoices[0] : ""
    readonly property alias recordDialog: recordDialog
    readonly property alias presetCtl: presetCtl
    readonly property alias body: body
    readonly property alias sideways: sideways
    readonly property alias grid: grid
    readonly property alias devRuns: devRuns
    signal usageSummaryRequested()

    onQueuedFromChanged: pickedFrom = ""

    color: Theme.panel
    clip: true
    implicitHeight: header.height + (open ? body.implicitHeight + Theme.s5 : 0)
    height: implicitHeight
    Behavior on height {
        enabled: !drawer.snap
        NumberAnimation { duration: Theme.slow; easing.type: Easing.OutCubic }
    }
    Binding { target: Theme; property: "drawerLift"; value: Math.max(0, Math.round(drawer.height) - Math.round(drawer.headerHeight)) }
    Binding { target: Theme; property: "drawerOpen"; value: drawer.open }

    onOpenChanged: {
        if (!open) return
        sideways.contentX = 0
        sideways.contentY = 0
        for (const l of grid.lanes) l.toTop()
    }

    function showFor(daw) {
        if (open && laneFrom === daw) {
            open = false
            return
        }
        pickedFrom = fromChoices.indexOf(daw) >= 0 ? daw : ""
        pickedTo = ""
        open = true
    }
    // Opens the drawer and, once it is open, points at every setting off its default.
    function showChanged() {
        const wasOpen = open
        open = true
        flashLater.interval = wasOpen ? 0 : Theme.slow + 60
        flashLater.restart()
    }
    function flashChanged() {
        for (const l of grid.lanes) l.revealFirstChanged()
        const todo = [body]
        while (todo.length > 0) {
            const it = todo.pop()
            if (it.flashWanted === true && typeof it.flash === "function") it.flash()
            for (let i = 0; i < it.children.length; ++i) todo.push(it.children[i])
        }
    }
    function focusFirst() {
        drawer.forceActiveFocus()
        const next = drawer.nextItemInFocusChain(true)
        if (next && next !== drawer) next.forceActiveFocus(Qt.TabFocusReason)
    }
    function presetShortcut() {
        if (backend.runner.settingsLocked) return
        presetCtl.shortcutSave()
    }
    function needs(flag, ver) {
        return backend.runner.missingFlags.indexOf(flag) >= 0 ? " Needs converter " + (ver ? ver : "v221") + " or later." : ""
    }
    function needsR(flag) {
        return backend.runner.missingSorvantFlags.indexOf(flag) >= 0 ? " Needs a newer REAPER to Pro Tools converter." : ""
    }
    function descChanged(item) { Lanes.descChanged(item) }

    Timer { id: flashLater; onTriggered: drawer.flashChanged() }

    Connections {
        target: backend.queue
        ignoreUnknownSignals: true
        function onBucketSettingsAsked(daw) { drawer.showFor(daw) }
    }

    Keys.onPressed: function (event) {
        const w = drawer.Window.window
        if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
            event.accepted = true
            if (!Theme.kbNav || !w || !w.activeFocusItem) return
            const next = w.activeFocusItem.nextItemInFocusChain(event.key === Qt.Key_Down)
            if (next) next.forceActiveFocus(event.key === Qt.Key_Down ? Qt.TabFocusReason : Qt.BacktabFocusReason)
        } else if (event.key === Qt.Key_Escape) {
            event.accepted = true
            if (w && w.pane !== undefined) w.pane = 1
        }
    }

    FolderDialog {
        id: recordDialog
        title: "Folder for run records"
        property url startFolder: backend.settings.runRecordFolder === "" ? "" : backend.fileUrl(backend.settings.runRecordFolder)
        currentFolder: startFolder
        onAccepted: backend.runner.chooseRunRecordFolder(selectedFolder)
    }

    // --- The pieces of the lanes ---------------------------------------------------------------

    component SectionLabel: Text {
        color: Theme.textFaint
        font.family: Theme.uiFont
        font.pixelSize: 11
        font.letterSpacing: 0.8
        font.capitalization: Font.AllUppercase
        textFormat: Text.PlainText
        bottomPadding: Theme.s1
    }
    // A category's heading, shown while the lane holds a setting after it, up to the next heading.
    component Heading: SectionLabel {
        id: heading
        property var lane: null
        readonly property bool isHeading: true
        readonly property bool first: !!parent && parent.children.length > 0 && parent.children[0] === heading
        Layout.topMargin: first ? 0 : Theme.s3
        visible: {
            if (!parent || !lane) return false
            lane.keys
            const kids = parent.children
            let past = false
            for (let i = 0; i < kids.length; ++i) {
                const c = kids[i]
                if (!past) {
                    past = c === heading
                    continue
                }
                if (c.isHeading === true) return false
                if (typeof c.key === "string" && lane.has(c.key)) return true
            }
            return false
        }
    }
    component LaneTitle: Text {
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        textFormat: Text.PlainText
        color: Theme.text
        font.family: Theme.uiFont
        font.pixelSize: Theme.fontSize
        font.bold: true
    }
    // Two DAW names with a painted arrow between them; the names share what room there is.
    component PairTitle: Item {
        id: pt
        property string from: ""
        property string to: ""
        readonly property int arrowW: 16
        readonly property int gap: Math.round(spaceW.advanceWidth)
        readonly property real room: Math.max(0, width - arrowW - 2 * gap)
        readonly property real wantF: fromT.implicitWidth
        readonly property real wantT: toT.implicitWidth
        readonly property real half: room / 2
        readonly property real fw: wantF + wantT <= room ? wantF : wantF <= half ? wantF : wantT <= half ? room - wantT : half
        readonly property real tw: wantF + wantT <= room ? wantT : wantT <= half ? wantT : wantF <= half ? room - wantF : half
        height: Math.ceil(fromT.implicitHeight)
        y: parent ? Math.round((parent.height - height) / 2) : 0
        TextMetrics { id: spaceW; text: " "; font: fromT.font }
        FontMetrics { id: fm; font: fromT.font }
        Text {
            id: fromT
            objectName: "pairFrom"
            width: pt.fw
            text: pt.from
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.text
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSize
            font.weight: Font.Bold
        }
        GlyphIcon {
            kind: "arrow"
            ink: Theme.text
            width: pt.arrowW
            x: Math.round(pt.fw + pt.gap)
            y: Math.round(fm.ascent - c - 4.3)
        }
        Text {
            id: toT
            objectName: "pairTo"
            x: Math.round(pt.fw + pt.gap) + pt.arrowW + pt.gap
            width: pt.tw
            text: pt.to
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.text
            font: fromT.font
        }
    }
    // The DAW a lane is about; a menu of the DAWs when there is more than one to choose from.
    component DawBox: Rectangle {
        id: box
        property string daw: ""
        property var choices: []
        property string blank: ""
        property string title: ""
        readonly property bool choosable: choices.length > 1
        readonly property string shownName: daw !== "" ? backend.dawName(daw) : blank
        signal picked(string id)
        function devOpen() { boxMenu.popupFrom(box, 0, box.height + 4) }
        function devClose() { boxMenu.close() }
        readonly property alias menu: boxMenu
        readonly property bool menuOpen: boxMenu.visible
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        height: 26
        radius: Theme.radiusSmall
        width: boxRow.implicitWidth + 2 * Theme.s2
        color: !choosable ? Theme.clear(Theme.raised) : (boxMa.containsMouse || boxMenu.visible ? Theme.hover : Theme.raised)
        Behavior on color { ColorAnimation { duration: Theme.fast } }
        border.color: choosable ? Theme.controlBorder : Theme.border
        Row {
            id: boxRow
            x: Theme.s2
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            DawSwatch { daw: box.daw; visible: box.daw !== ""; anchors.verticalCenter: parent.verticalCenter }
            Text {
                objectName: "dawBoxName"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, 150)
                text: box.shownName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: box.daw !== "" ? Theme.text : Theme.textFaint
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeSmall
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: box.daw !== "" && text !== ""
                text: box.daw === "" ? "" : backend.dawExts(box.daw).split(" ")[0]
                textFormat: Text.PlainText
                color: Theme.textFaint
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeSmall
            }
            TurnArrow { open: true; visible: box.choosable; anchors.verticalCenter: parent.verticalCenter }
        }
        MouseArea {
            id: boxMa
            anchors.fill: parent
            enabled: box.choosable
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onPressed: boxMenu.menuPressed()
            onClicked: boxMenu.popupFrom(box, 0, box.height + 4)
        }
        DarkMenu {
            id: boxMenu
            title: box.title
            Instantiator {
                model: box.choices
                delegate: Action {
                    required property var modelData
                    text: (modelData === box.daw ? "\u2713" : "") + backend.dawName(modelData)
                    icon.name: "daw:" + modelData
                    onTriggered: box.picked(modelData)
                }
                onObjectAdded: function (index, object) { boxMenu.insertAction(index, object) }
                onObjectRemoved: function (index, object) { boxMenu.removeAction(object) }
            }
        }
    }
    component ChoiceLabel: RowLayout {
        property string text: ""
        property bool changed: false
        spacing: Theme.s2
        Text {
            text: parent.text
            textFormat: Text.PlainText
            color: Theme.text
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSize
        }
        Dot { visible: parent.changed; Layout.alignment: Qt.AlignVCenter }
    }
    // One pill of a row of exclusive choices: on while the row's `current` is its `value`.
    component Choice: Rectangle {
        id: pill
        property string label: ""
        property int value: 0
        property int current: 0
        property bool on: current === value
        signal picked(int v)
        height: 24
        width: pillText.implicitWidth + 2 * Theme.s3
        color: on ? Theme.accentDim : (pillMa.containsMouse ? Theme.hover : Theme.raised)
        Behavior on color { ColorAnimation { duration: Theme.fast } }
        border.color: on ? Theme.accent : Theme.controlBorder
        Text {
            id: pillText
            anchors.centerIn: parent
            text: pill.label
            textFormat: Text.PlainText
            color: pill.on ? Theme.text : Theme.textMuted
            font.family: Theme.uiFont
            font.pixelSize: 11
        }
        MouseArea {
            id: pillMa
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: pill.picked(pill.value)
        }
    }
    // The two soft beats of accent behind a whole setting.
    component FlashBack: Rectangle {
        id: fb
        function play() { beats.restart() }
        anchors.fill: parent
        anchors.topMargin: -Theme.s1
        anchors.bottomMargin: -Theme.s1
        anchors.leftMargin: -7
        anchors.rightMargin: -1
        radius: Theme.radiusSmall
        color: Theme.accent
        opacity: 0
        SequentialAnimation {
            id: beats
            NumberAnimation { target: fb; property: "opacity"; to: 0.11; duration: Theme.normal; easing.type: Easing.OutCubic }
            NumberAnimation { target: fb; property: "opacity"; to: 0.02; duration: Theme.normal; easing.type: Easing.InOutCubic }
            NumberAnimation { target: fb; property: "opacity"; to: 0.09; duration: Theme.normal; easing.type: Easing.OutCubic }
            NumberAnimation { target: fb; property: "opacity"; to: 0; duration: Theme.slow; easing.type: Easing.OutCubic }
        }
    }
    // A line that asks its lane to show it whenever its words change after it was built.
    component DescLine: Text {
        id: desc
        property bool ready: false
        textFormat: Text.PlainText
        color: Theme.textMuted
        font.family: Theme.uiFont
        font.pixelSize: Theme.fontSizeSmall
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
        Component.onCompleted: ready = true
        onTextChanged: if (ready) Lanes.descChanged(desc)
    }
    // A setting of three named choices as pills, with the line of the chosen one.
    component ModeGroup: Item {
        id: mg
        property string key: ""
        property string label: ""
        property var names: []
        property var lines: []
        property string tip: ""
        property int current: 0
        readonly property bool flashWanted: current !== 0
        signal picked(int v)
        function flash() { mgFlash.play() }
        Layout.fillWidth: true
        implicitHeight: mgCol.implicitHeight
        FlashBack { id: mgFlash }
        HoverHandler { id: mgHover }
        ToolTip.visible: mg.tip !== "" && mgHover.hovered && Theme.popupsOpen === 0
        ToolTip.delay: 1200
        ToolTip.text: mg.tip
        ColumnLayout {
            id: mgCol
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            spacing: 2
            ChoiceLabel { text: mg.label; changed: mg.current !== 0 }
            Flow {
                Layout.fillWidth: true
                Repeater {
                    model: mg.names
                    Choice {
                        required property var modelData
                        required property int index
                        label: modelData
                        value: index
                        current: mg.current
                        onPicked: function (v) { mg.picked(v) }
                    }
                }
            }
            DescLine {
                objectName: "modeLine"
                text: mg.current >= 0 && mg.current < mg.lines.length ? mg.lines[mg.current] : ""
            }
        }
    }
    // A setting whose choices are too many for pills: one box that opens a menu of them.
    component MenuGroup: Item {
        id: mgr
        property string key: ""
        property string label: ""
        property var names: []
        property string line: ""
        property int current: 0
        readonly property bool flashWanted: current !== 0
        readonly property alias pick: mgrPick
        signal picked(int v)
        function flash() { mgrFlash.play() }
        function devOpen() { mgrPick.devOpen() }
        Layout.fillWidth: true
        implicitHeight: mgrCol.implicitHeight
        FlashBack { id: mgrFlash }
        ColumnLayout {
            id: mgrCol
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            spacing: 2
            ChoiceLabel { text: mgr.label; changed: mgr.current !== 0 }
            MenuPick {
                id: mgrPick
                title: mgr.label
                names: mgr.names
                current: mgr.current
                on: true
                base: Theme.raised
                onPicked: function (i) { mgr.picked(i) }
            }
            DescLine { visible: text !== ""; text: mgr.line }
        }
    }
    // A switch of a source, pair or destination lane: it shows the changed-from-default dot.
    component LaneToggle: Toggle {
        flagged: true
        visible: !!parent && !!parent.ownerLane && parent.ownerLane.has(key)
    }

    // --- The header -----------------------------------------------------------------------------

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        height: 1
        color: Theme.border
        z: 2
    }
    Item {
        id: header
        objectName: "drawerHeader"
        width: parent.width
        height: 44
        MouseArea {
            id: hbar
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: drawer.open = !drawer.open
        }
        Rectangle {
            id: settingsButton
            objectName: "settingsButton"
            x: Theme.s5
            anchors.verticalCenter: parent.verticalCenter
            width: hl.implicitWidth + 40
            height: 30
            radius: Theme.radiusSmall
            color: hm.containsMouse || hbar.containsMouse ? Theme.hover : Theme.raised
            Behavior on color { ColorAnimation { duration: Theme.fast } }
            border.color: Theme.controlBorder
            GlyphIcon {
                id: gear
                kind: "gear"
                ink: Theme.text
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                rotation: drawer.open ? 90 : 0
                Behavior on rotation { NumberAnimation { duration: Theme.slow; easing.type: Easing.OutCubic } }
            }
            Text {
                id: hl
                x: 30
                anchors.verticalCenter: parent.verticalCenter
                text: "Settings"
                textFormat: Text.PlainText
                color: Theme.text
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeSmall
            }
            MouseArea {
                id: hm
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: drawer.open = !drawer.open
                ToolTip.visible: containsMouse && backend.settings.flaggedCount > 0
                ToolTip.delay: 600
                ToolTip.text: backend.settings.flaggedText.split(" \u00b7 ").join("\n")
            }
            Dot {
                objectName: "settingsChangedDot"
                size: 7
                x: settingsButton.width - 4
                y: -3
                opacity: backend.settings.flaggedCount > 0 ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: Theme.normal; easing.type: Easing.OutCubic } }
            }
        }
        MouseArea {
            // A click just beside the preset bar does not toggle the drawer.
            x: presetCtl.x - 10
            y: presetCtl.y - 10
            width: presetCtl.width + 20
            height: presetCtl.height + 20
            visible: presetCtl.visible
        }
        PresetControl {
            id: presetCtl
            objectName: "drawerPresets"
            anchors.right: appdata.left
            anchors.rightMargin: Theme.s5
            anchors.verticalCenter: parent.verticalCenter
            opacity: drawer.open ? (backend.runner.settingsLocked ? 0.4 : 1) : 0
            visible: drawer.open || opacity > 0
            Behavior on opacity {
                enabled: !drawer.snap
                NumberAnimation { duration: Theme.normal }
            }
        }
        Text {
            id: appdata
            objectName: "dataFolder"
            anchors.right: parent.right
            anchors.rightMargin: Theme.s5
            anchors.verticalCenter: parent.verticalCenter
            // The room left of it goes to the Settings button and the preset bar first.
            width: Math.max(40, Math.min(implicitWidth, 360, header.width - settingsButton.x - settingsButton.width
                                         - (presetCtl.visible ? presetCtl.width + Theme.s5 : 0) - 2 * Theme.s5))
            text: Theme.isWindows ? backend.appDataDir.replace(/\//g, "\\") : backend.appDataDir
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            color: Theme.textFaint
            font.family: Theme.monoFont
            font.pixelSize: 10
            MouseArea {
                id: dm
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: if (backend.appDataDir !== "") backend.queue.openPath(backend.appDataDir)
                ToolTip.visible: containsMouse
                ToolTip.delay: 900
                ToolTip.text: "Data folder: settings, history and queue are stored here. Click to open."
            }
        }
    }

    // --- The body: four lanes side by side --------------------------------------------------------

    Item {
        id: body
        objectName: "drawerBody"
        x: Theme.s4
        y: header.height
        width: drawer.width - 2 * Theme.s4
        height: implicitHeight
        implicitHeight: Math.min(everyLane.fullHeight, drawer.maxBodyHeight)
        opacity: drawer.open ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Theme.normal } }

        Flickable {
            id: sideways
            objectName: "drawerBlock"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: body.implicitHeight
            clip: true
            readonly property bool needed: grid.implicitWidth > width + 1
            readonly property bool tall: contentHeight > height + 1
            contentWidth: grid.implicitWidth + (needed ? Theme.s5 + Theme.s2 : 0)
            contentHeight: height
            flickableDirection: tall ? Flickable.AutoFlickDirection : Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            interactive: needed || tall
            onDraggingChanged: backend.settings.dragScrolling = dragging

            Row {
                id: grid
                objectName: "laneGrid"
                readonly property bool locked: backend.runner.settingsLocked
                readonly property var lanes: [everyLane, fromLane, pairLane, toLane]
                readonly property int colW: 250
                readonly property int gutter: Theme.s5 + 8
                spacing: gutter - everyLane.barRoom
                height: sideways.height
                x: sideways.needed ? Theme.s2 : Math.round((sideways.width - implicitWidth) / 2)
                opacity: locked ? 0.4 : 1
                Behavior on opacity { NumberAnimation { duration: Theme.normal } }

                SettingsLane {
                    id: everyLane
                    objectName: "everyLane"
                    which: 0
                    height: grid.height
                    stackWidth: grid.colW
                    locked: grid.locked
                    drawerOpen: drawer.open
                    block: sideways
                    blockWheel: drawerWheel
                    head: LaneTitle { text: "" }

                    Heading { text: "Output"; lane: everyLane }
                    Toggle {
                        key: "output.reveal_folder"
                        visible: everyLane.has(key)
                        label: Theme.isMac ? "Show in Finder when finished" : "Open folder when finished"
                        objectName: "revealToggle"
                        readonly property bool can: backend.queue.canOpenFiles()
                        line: can ? (Theme.isMac ? "Shows the destination in Finder" : "Opens the destination folder")
                                    + " when the run finishes. Skipped when projects go to different folders."
                                  : "No program on this computer opens folders, so no folder opens when the run finishes."
                        checked: backend.settings.revealFolder
                        defaultOn: true
                        onToggled: function (on) { backend.settings.revealFolder = on }
                    }
                    Toggle {
                        key: "notify.on_finish"
                        visible: everyLane.has(key)
                        label: "Notify when finished"
                        objectName: "notifyToggle"
                        readonly property bool can: shell.canNotify()
                        line: can ? "Shows a system notification when a run finishes. A sound plays only if notification sounds are on."
                                  : "This computer has no notification area, so no notification can be shown when a run finishes."
                        checked: backend.settings.notifyFinish
                        defaultOn: true
                        onToggled: function (on) { backend.settings.notifyFinish = on }
                    }
                    Toggle {
                        key: "media.share_audio"
                        visible: everyLane.has(key)
                        label: "Share one copy of media"
                        line: "Projects that use the same media folder share one copy of the media."
                        tip: "Turn off when each project must be self-contained, for example when projects go to different people."
                        checked: backend.settings.shareAudio
                        defaultOn: true
                        onToggled: function (on) { backend.settings.shareAudio = on }
                    }
                    ColumnLayout {
                        id: suffixGroup
                        property string key: "output.suffix"
                        visible: everyLane.has(key)
                        Layout.fillWidth: true
                        spacing: 2
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: Theme.s2
                            Text {
                                text: "Name suffix"
                                textFormat: Text.PlainText
                                color: Theme.text
                                font.family: Theme.uiFont
                                font.pixelSize: Theme.fontSize
                            }
                            Rectangle {
                                Layout.fillWidth: true
                                Layout.preferredWidth: 100
                                Layout.maximumWidth: 180
                                height: 26
                                radius: Theme.radiusSmall
                                clip: true
                                color: Theme.surface
                                border.color: sfx.activeFocus ? Theme.accent : Theme.border
                                TextInput {
                                    id: sfx
                                    objectName: "suffixField"
                                    anchors.fill: parent
                                    anchors.leftMargin: Theme.s2
                                    anchors.rightMargin: text === "" ? Theme.s2 : 22
                                    verticalAlignment: TextInput.AlignVCenter
                                    clip: true
                                    maximumLength: 32
                                    text: backend.settings.nameSuffix
                                    color: Theme.text
                                    font.family: Theme.uiFont
                                    font.pixelSize: Theme.fontSizeSmall
                                    selectByMouse: true
                                    function finish() {
                                        if (sfm.containsMouse) return
                                        backend.settings.nameSuffix = text
                                        text = Qt.binding(function () { return backend.settings.nameSuffix })
                                        if (activeFocus) drawer.forceActiveFocus()
                                    }
                                    onEditingFinished: finish()
                                    Keys.onReturnPressed: function (event) { event.accepted = true; finish() }
                                    Keys.onEnterPressed: function (event) { event.accepted = true; finish() }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        visible: sfx.text === "" && !sfx.activeFocus
                                        text: "none"
                                        textFormat: Text.PlainText
                                        color: Theme.textFaint
                                        font: sfx.font
                                    }
                                    IBeamArea {}
                                    EditMenu {}
                                }
                                Text {
                                    anchors.right: parent.right
                                    anchors.rightMargin: Theme.s2
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: sfx.text !== ""
                                    text: "\u2715"
                                    textFormat: Text.PlainText
                                    color: sfm.containsMouse ? Theme.text : Theme.textFaint
                                    Behavior on color { ColorAnimation { duration: Theme.fast } }
                                    font.family: Theme.uiFont
                                    font.pixelSize: 12
                                    MouseArea {
                                        id: sfm
                                        anchors.fill: parent
                                        anchors.margins: -6
                                        enabled: parent.visible
                                        hoverEnabled: true
                                        cursorShape: Qt.PointingHandCursor
                                        onClicked: {
                                            sfx.text = ""
                                            backend.settings.nameSuffix = ""
                                            sfx.text = Qt.binding(function () { return backend.settings.nameSuffix })
                                            sfx.forceActiveFocus()
                                        }
                                    }
                                }
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            text: backend.suffixNote(backend.queue.bucketRev, drawer.laneTo)
                            textFormat: Text.PlainText
                            color: Theme.textFaint
                            font.family: Theme.uiFont
                            font.pixelSize: 11
                            wrapMode: Text.WordWrap
                        }
                    }
                    ColumnLayout {
                        property string key: "record.keep"
                        visible: everyLane.has(key)
                        Layout.fillWidth: true
                        spacing: 2
                        Toggle {
                            label: "Keep a record of each run"
                            line: "Each run writes a folder with a summary, a checksummed list of every original and every project written, and each report."
                            lines: 4
                            checked: backend.settings.keepRunRecord
                            onToggled: function (on) { backend.settings.keepRunRecord = on }
                        }
                        ColumnLayout {
                            Layout.leftMargin: 34 + Theme.s3
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                text: Theme.isWindows ? backend.settings.runRecordFolder.replace(/\//g, "\\") : backend.settings.runRecordFolder
                                textFormat: Text.PlainText
                                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                                color: Theme.textMuted
                                font.family: Theme.uiFont
                                font.pixelSize: Theme.fontSizeSmall
                            }
                            // The two links wrap rather than run past a narrow lane.
                            Flow {
                                objectName: "recordLinks"
                                Layout.fillWidth: true
                                spacing: Theme.s3
                                Text {
                                    text: "Change folder\u2026"
                                    textFormat: Text.PlainText
                                    color: recFolderMa.containsMouse ? Theme.text : Theme.textMuted
                                    font.family: Theme.uiFont
                                    font.pixelSize: Theme.fontSizeSmall
                                    MouseArea {
                                        id: recFolderMa
                                        anchors.fill: parent
                                        anchors.margins: -3
                                        hoverEnabled: true
                                        cursorShape: Qt.PointingHandCursor
                                        onClicked: recordDialog.open()
                                    }
                                }
                                Text {
                                    id: recLast
                                    objectName: "recLast"
                                    property bool have: false
                                    function ask() { have = backend.runner.lastRunRecordFolder() !== "" }
                                    Component.onCompleted: ask()
                                    Connections {
                                        target: backend.runner
                                        function onConversionsFinished() { recLast.ask() }
                                    }
                                    Connections {
                                        target: backend.settings
                                        function onSettingsChanged() { recLast.ask() }
                                    }
                                    text: "Display last record"
                                    textFormat: Text.PlainText
                                    opacity: have ? 1 : 0.4
                                    color: recLastMa.containsMouse && have ? Theme.text : Theme.textMuted
                                    font.family: Theme.uiFont
                                    font.pixelSize: Theme.fontSizeSmall
                                    MouseArea {
                                        id: recLastMa
                                        anchors.fill: parent
                                        anchors.margins: -3
                                        enabled: recLast.have
                                        hoverEnabled: true
                                        cursorShape: Qt.PointingHandCursor
                                        onClicked: backend.runner.revealLastRunRecord()
                                    }
                                }
                            }
                        }
                    }
                }

                SettingsLane {
                    id: fromLane
                    objectName: "fromLane"
                    which: 1
                    from: drawer.laneFrom
                    height: grid.height
                    stackWidth: grid.colW
                    divided: true
                    locked: grid.locked
                    drawerOpen: drawer.open
                    block: sideways
                    blockWheel: drawerWheel
                    note: drawer.laneFrom === "" ? "Choose a source to display its settings."
                          : keys.length === 0 ? "No settings for " + backend.dawName(drawer.laneFrom) + " yet." : ""
                    head: Row {
                        height: parent.height
                        spacing: Theme.s2
                        LaneTitle { text: "From" }
                        DawBox {
                            objectName: "fromBox"
                            title: "From"
                            daw: drawer.laneFrom
                            choices: drawer.fromChoices
                            blank: "Choose a source"
                            enabled: !grid.locked
                            onPicked: function (id) { drawer.pickedFrom = id }
                        }
                    }

                    Heading { text: "Content"; lane: fromLane }
                    LaneToggle {
                        key: "content.no_click"
                        label: "Leave out Click tracks"
                        line: "Click tracks are not written."
                        checked: backend.settings.noClick
                        onToggled: function (on) { backend.settings.noClick = on }
                    }
                    LaneToggle {
                        key: "content.skip_hidden"
                        label: "Leave out hidden tracks"
                        line: "Tracks hidden in Pro Tools are not written, including tracks that play. A hidden track that a written track needs is kept." + drawer.needs("--skip-hidden-tracks", "v268")
                        tip: "A hidden bus, key input or folder used by a written track is kept."
                        lines: 3
                        checked: backend.settings.skipHidden
                        onToggled: function (on) { backend.settings.skipHidden = on }
                    }
                    LaneToggle {
                        key: "content.skip_inactive"
                        label: "Leave out inactive tracks"
                        line: "Inactive tracks are not written. Inactive tracks are silent in Pro Tools, so the mix is unchanged." + drawer.needs("--skip-inactive-tracks", "v268")
                        lines: 3
                        checked: backend.settings.skipInactive
                        onToggled: function (on) { backend.settings.skipInactive = on }
                    }
                    LaneToggle {
                        key: "content.drop_alt_takes"
                        label: "Drop alternate playlists"
                        line: "Only the active playlist is written."
                        checked: backend.settings.dropAltTakes
                        onToggled: function (on) { backend.settings.dropAltTakes = on }
                    }
                    LaneToggle {
                        key: "content.no_stretch"
                        label: "Ignore Elastic Audio"
                        line: "Stretched clips are written at their original speed."
                        checked: backend.settings.noStretch
                        onToggled: function (on) { backend.settings.noStretch = on }
                    }
                    LaneToggle {
                        key: "content.drop_alt_takes.reaper"
                        label: "Drop alternate takes"
                        line: "Only what plays is written. Takes and lanes that do not play, and muted items lying over other items, are left out. When off, each goes on an alternate playlist of its track." + drawer.needsR("--drop-alt-takes")
                        lines: 4
                        checked: backend.settings.r2pDropAltTakes
                        onToggled: function (on) { backend.settings.r2pDropAltTakes = on }
                    }
                    LaneToggle {
                        key: "content.no_stretch.reaper"
                        label: "Ignore play rate and stretch markers"
                        line: "Items play at the audio file's own speed and pitch. A play rate, pitch shift or stretch markers set in REAPER are not written, so those items sound different, and the report names each." + drawer.needsR("--no-stretch")
                        lines: 4
                        checked: backend.settings.r2pNoStretch
                        onToggled: function (on) { backend.settings.r2pNoStretch = on }
                    }
                    LaneToggle {
                        key: "content.skip_hidden.reaper"
                        label: "Leave out hidden tracks"
                        line: "Tracks hidden in REAPER are not written, including tracks that play. A hidden track that a written track needs is kept." + drawer.needsR("--skip-hidden-tracks")
                        tip: "A hidden bus, key input, folder or VCA lead used by a written track is kept."
                        lines: 3
                        checked: backend.settings.r2pSkipHidden
                        onToggled: function (on) { backend.settings.r2pSkipHidden = on }
                    }
                    LaneToggle {
                        key: "content.no_video_audio.reaper"
                        label: "Leave out the video's audio"
                        line: "The audio of the project's videos is not written. When off, the video's audio is written on an audio track, as Pro Tools' own import places a video's audio." + drawer.needsR("--no-video-audio")
                        lines: 4
                        checked: backend.settings.r2pNoVideoAudio
                        onToggled: function (on) { backend.settings.r2pNoVideoAudio = on }
                    }
                    Heading { text: "MIDI"; lane: fromLane }
                    LaneToggle {
                        key: "midi.keep_inaudible"
                        label: "Play MIDI notes Pro Tools silences"
                        line: "Notes outside a clip's boundaries are written unmuted. REAPER plays notes that Pro Tools does not." + drawer.needs("--keep-inaudible-midi")
                        tip: "Turn on to restore every recorded note, including notes Pro Tools silences."
                        lines: 3
                        checked: backend.settings.keepInaudible
                        onToggled: function (on) { backend.settings.keepInaudible = on }
                    }
                    LaneToggle {
                        key: "midi.truncate_to_clip"
                        label: "Cut MIDI notes at clip edge"
                        line: "Notes that extend past the end of a clip are cut at the clip edge. Extending the item in REAPER restores the cut part." + drawer.needs("--truncate-midi-to-clip")
                        tip: "Turn on to end every note at the clip edge, as in loop-based editing."
                        lines: 4
                        checked: backend.settings.truncateMidi
                        onToggled: function (on) { backend.settings.truncateMidi = on }
                    }
                    Heading { text: "Plug-ins"; lane: fromLane }
                    ModeGroup {
                        key: "fx.bypassed"
                        visible: fromLane.has(key)
                        label: "Bypassed plug-ins are"
                        tip: "Offline loads large sessions faster. Left out removes bypassed plug-ins from the chain."
                        names: ["Kept, bypassed", "Offline", "Left out"]
                        lines: ["Inserted with their settings, bypassed as in Pro Tools.",
                                "Inserted offline. Offline plug-ins use no processing until set online in REAPER.",
                                "Not inserted at all."]
                        current: backend.settings.bypassedMode
                        onPicked: function (v) { backend.settings.bypassedMode = v }
                    }
                    ModeGroup {
                        key: "fx.bypassed.reaper"
                        visible: fromLane.has(key)
                        label: "Bypassed plug-ins are"
                        names: ["Kept, bypassed", "Inactive", "Left out"]
                        lines: ["Inserted with their settings, bypassed as in REAPER.",
                                "Inserted inactive, which uses no processing in Pro Tools." + drawer.needsR("--offline-bypassed-fx"),
                                "Not inserted; plug-ins offline in REAPER are left out too. The report names each." + drawer.needsR("--skip-bypassed-fx")]
                        current: backend.settings.r2pBypassedMode
                        onPicked: function (v) { backend.settings.r2pBypassedMode = v }
                    }
                    Heading { text: "Color"; lane: fromLane }
                    ColumnLayout {
                        property string key: "clips.pt_theme"
                        visible: fromLane.has(key)
                        Layout.fillWidth: true
                        spacing: 2
                        ChoiceLabel { text: "Pro Tools theme"; changed: false }
                        Flow {
                            Layout.fillWidth: true
                            Repeater {
                                model: [{ label: "Version default", value: 0 }, { label: "Dark mode", value: 2 }, { label: "Light mode", value: 1 }]
                                Choice {
                                    required property var modelData
                                    label: modelData.label
                                    value: modelData.value
                                    current: backend.settings.ptTheme
                                    onPicked: function (v) { backend.settings.ptTheme = v }
                                }
                            }
                        }
                        DescLine {
                            id: ptThemeLine
                            objectName: "ptThemeLine"
                            text: backend.settings.ptTheme === 2 ? "Dark colors for every session."
                                  : backend.settings.ptTheme === 1 ? "Light colors for every session."
                                  : "Dark colors for sessions from Pro Tools 2020.11 on, light for older ones."
                        }
                    }
                }

                SettingsLane {
                    id: pairLane
                    objectName: "pairLane"
                    which: 2
                    from: drawer.laneFrom
                    to: drawer.laneTo
                    height: grid.height
                    stackWidth: grid.colW
                    divided: true
                    locked: grid.locked
                    drawerOpen: drawer.open
                    block: sideways
                    blockWheel: drawerWheel
                    readonly property bool both: drawer.laneFrom !== "" && drawer.laneTo !== ""
                    readonly property string title: both ? backend.dawName(drawer.laneFrom) + " to " + backend.dawName(drawer.laneTo) : ""
                    note: drawer.laneFrom === "" ? "Choose a source and a destination to display the settings for the pair."
                          : drawer.laneTo === "" ? "Choose a destination to display the settings for " + backend.dawName(drawer.laneFrom) + " going to it."
                          : keys.length === 0 ? title + " has no settings of its own. The settings on either side still apply." : ""
                    head: PairTitle {
                        width: parent.width
                        visible: pairLane.both
                        from: backend.dawName(drawer.laneFrom)
                        to: backend.dawName(drawer.laneTo)
                    }

                    Heading { text: "Plug-ins"; lane: pairLane }
                    LaneToggle {
                        key: "fx.no_stand_ins"
                        label: "Replace Avid plug-ins with REAPER's"
                        line: "Compatible Avid plug-ins are replaced with REAPER's equivalents. Settings match exactly for EQ and closely for dynamics. When off, Avid plug-ins are inserted offline under their Pro Tools names." + drawer.needs("--no-stand-ins", "v223")
                        tip: "Turn off to insert Avid plug-ins offline under their Pro Tools names."
                        lines: 3
                        defaultOn: true
                        checked: !backend.settings.noStandIns
                        onToggled: function (on) { backend.settings.noStandIns = !on }
                    }
                    LaneToggle {
                        key: "fx.no_stand_ins.reaper.protools"
                        label: "Replace REAPER's stock plug-ins with Avid's"
                        line: "Compatible REAPER plug-ins are written as Avid's equivalents with their settings: EQ, compressor, gate, volume and polarity. When off, each is inserted inactive under its REAPER name." + drawer.needsR("--no-stand-ins")
                        lines: 4
                        defaultOn: true
                        checked: !backend.settings.r2pNoStandIns
                        onToggled: function (on) { backend.settings.r2pNoStandIns = !on }
                    }
                    Heading { text: "Content"; lane: pairLane }
                    LaneToggle {
                        key: "tracks.keep_frozen"
                        label: "Keep frozen tracks frozen"
                        line: "A track frozen in Pro Tools arrives frozen and plays what Pro Tools rendered. Unfreezing a track in REAPER brings back the original audio and plug-ins."
                        tip: "Avid plug-ins only run in Pro Tools. To hear them in REAPER, freeze those tracks in Pro Tools, save the session, and convert with this switch on."
                        lines: 3
                        checked: backend.settings.keepFrozen
                        onToggled: function (on) { backend.settings.keepFrozen = on }
                    }
                    LaneToggle {
                        key: "fades.plain"
                        label: "Use REAPER fades only"
                        line: "Every fade is written as an ordinary REAPER fade. Some may sound different, and the report counts them." + drawer.needs("--plain-fades", "v297")
                        tip: "Only fades with a dragged curve, a preset shape, or an S-Curve on an equal power slope are affected. When off, such a fade is written as a volume envelope on the item, exact to Pro Tools."
                        lines: 3
                        checked: backend.settings.plainFades
                        onToggled: function (on) { backend.settings.plainFades = on }
                    }
                    LaneToggle {
                        key: "timeline.tempo_ramps"
                        label: "Keep tempo ramps as gradual tempo changes"
                        line: "Drawn tempo ramps are written as REAPER ramps. Notes inside a ramp can move by less than 1 ms."
                        tip: "Turn on to keep drawn tempo ramps as ramps in REAPER."
                        lines: 3
                        checked: backend.settings.tempoRamps
                        onToggled: function (on) { backend.settings.tempoRamps = on }
                    }
                    LaneToggle {
                        key: "master.plain"
                        label: "Keep the master fader on REAPER's master"
                        line: "The Pro Tools master fader goes on REAPER's master. REAPER runs master plug-ins before its fader and Pro Tools after, so a master with plug-ins can sound different. When off, such a fader is written as a track every track plays through." + drawer.needs("--plain-master", "v307")
                        lines: 5
                        checked: backend.settings.plainMaster
                        onToggled: function (on) { backend.settings.plainMaster = on }
                    }
                    LaneToggle {
                        key: "tracks.keep_frozen.reaper.protools"
                        label: "Keep frozen tracks as rendered"
                        line: "A track frozen in REAPER arrives as the audio REAPER rendered for the freeze. The plug-ins inside the freeze are not in the session. When off, the track arrives unfrozen, with its original items and plug-ins." + drawer.needsR("--keep-frozen")
                        lines: 5
                        checked: backend.settings.r2pKeepFrozen
                        onToggled: function (on) { backend.settings.r2pKeepFrozen = on }
                    }
                    LaneToggle {
                        key: "fades.plain.reaper.protools"
                        label: "Use Pro Tools fades only"
                        line: "Every fade is written as an ordinary Pro Tools fade. Where Pro Tools has no fade of REAPER's curve, the nearest shape is used and can sound slightly different; the report counts those. When off, such a fade is drawn into the clip's gain line, exact to REAPER." + drawer.needsR("--plain-fades")
                        lines: 5
                        checked: backend.settings.r2pPlainFades
                        onToggled: function (on) { backend.settings.r2pPlainFades = on }
                    }
                    LaneToggle {
                        key: "master.plain.reaper.protools"
                        label: "Write the master fader as a Pro Tools Master Fader"
                        line: "The REAPER master fader's level goes on the Pro Tools master fader. Pro Tools runs master plug-ins after its fader and REAPER before, so a master plug-in that depends on that level is inserted inactive. When off, the level is written as a Trim after the master plug-ins." + drawer.needsR("--plain-master")
                        lines: 5
                        checked: backend.settings.r2pPlainMaster
                        onToggled: function (on) { backend.settings.r2pPlainMaster = on }
                    }
                    ModeGroup {
                        key: "comments.mode"
                        visible: pairLane.has(key)
                        label: "Track comments location"
                        names: ["Project notes", "Item", "Nowhere"]
                        lines: ["One line per track in REAPER's project notes window.",
                                "A small empty item at the start of each commented track.",
                                "Named in the report only."]
                        current: backend.settings.commentsMode
                        onPicked: function (v) { backend.settings.commentsMode = v }
                    }
                    Heading { text: "Color"; lane: pairLane }
                    LaneToggle {
                        key: "color.no_track"
                        label: "Leave out track colors"
                        line: backend.noTrackColorLine(backend.queue.bucketRev) + drawer.needs("--no-track-colors")
                        lines: 3
                        checked: backend.settings.noTrackColors
                        onToggled: function (on) { backend.settings.noTrackColors = on }
                    }
                    LaneToggle {
                        key: "color.no_clip"
                        label: "Leave out clip colors"
                        line: "Items use the track color." + drawer.needs("--no-clip-colors")
                        lines: 3
                        checked: backend.settings.noClipColors
                        onToggled: function (on) { backend.settings.noClipColors = on }
                    }
                    MenuGroup {
                        id: r2pTrackMenu
                        objectName: "r2pTrackMenu"
                        key: "color.track_scheme.reaper.protools"
                        visible: pairLane.has(key)
                        label: "Track colors"
                        names: ["REAPER default", "None", "Tracks and MIDI Channels", "Tracks and MIDI Devices", "Groups", "Track Type"]
                        line: drawer.needsR("--track-colors").replace(/^ /, "")
                        current: backend.settings.r2pTrackScheme
                        onPicked: function (v) { backend.settings.r2pTrackScheme = v }
                    }
                    MenuGroup {
                        id: r2pClipMenu
                        objectName: "r2pClipMenu"
                        key: "color.clip_scheme.reaper.protools"
                        visible: pairLane.has(key)
                        label: "Clip colors"
                        names: ["REAPER default", "None", "Tracks and MIDI Channels", "Tracks and MIDI Devices", "Groups",
                                "Track Color", "Marker Locations", "Clip List Color"]
                        line: "REAPER default: the project's own colors, each as the nearest Pro Tools color. Any other choice is the Pro Tools Color Coding scheme of that name, and the project's colors of that kind are not written." + drawer.needsR("--clip-colors")
                        current: backend.settings.r2pClipScheme
                        onPicked: function (v) { backend.settings.r2pClipScheme = v }
                    }
                }

                SettingsLane {
                    id: toLane
                    objectName: "toLane"
                    which: 3
                    to: drawer.laneTo
                    height: grid.height
                    stackWidth: grid.colW
                    divided: true
                    locked: grid.locked
                    drawerOpen: drawer.open
                    block: sideways
                    blockWheel: drawerWheel
                    note: drawer.laneTo === "" ? "Choose a destination to display its settings."
                          : keys.length === 0 ? "No settings for " + backend.dawName(drawer.laneTo) + " yet." : ""
                    head: Row {
                        height: parent.height
                        spacing: Theme.s2
                        LaneTitle { text: "To" }
                        DawBox {
                            id: toBox
                            objectName: "toBox"
                            title: "To"
                            daw: drawer.laneTo
                            choices: drawer.toChoices
                            blank: "Choose a destination"
                            enabled: !grid.locked
                            onPicked: function (id) { drawer.pickedTo = id }
                        }
                    }

                    Heading { text: "Plug-ins"; lane: toLane }
                    LaneToggle {
                        key: "fx.prefer_clap"
                        label: "Prefer CLAP builds"
                        line: "For plug-ins installed as both VST and CLAP, the CLAP build is used when the settings transfer. Otherwise the VST build is used and the report lists the plug-in."
                        tip: "Turn on if REAPER projects use CLAP builds. The report lists each plug-in that stayed on VST."
                        lines: 5
                        checked: backend.settings.preferClap
                        onToggled: function (on) { backend.settings.preferClap = on }
                    }
                    LaneToggle {
                        key: "fx.no_placeholders"
                        label: "Leave out plug-ins that REAPER lacks"
                        line: "Plug-ins not installed for REAPER are left out. When off, each missing plug-in is inserted offline under its Pro Tools name."
                        lines: 3
                        checked: backend.settings.noPlaceholders
                        onToggled: function (on) { backend.settings.noPlaceholders = on }
                    }
                    LaneToggle {
                        key: "fx.no_placeholders.protools"
                        label: "Leave out plug-ins that do not transfer"
                        line: "Plug-ins whose settings cannot be written for Pro Tools are left out. When off, each that its track can hold is inserted inactive under its REAPER name, in its place in the chain; the report names the rest." + drawer.needsR("--no-placeholders")
                        lines: 4
                        checked: backend.settings.r2pNoPlaceholders
                        onToggled: function (on) { backend.settings.r2pNoPlaceholders = on }
                    }
                }
            }
            // On the block itself, so that they take a turn before the block's own wheel does.
            BriskWheel {
                id: drawerWheel
                target: sideways
                sideways: true
                verticalToSideways: true
                pairedAcross: true
                enabled: sideways.needed || sideways.tall
            }
            BriskWheel {
                target: sideways
                orientation: Qt.Horizontal
                enabled: sideways.needed
                lockFrom: drawerWheel
            }
        }
        HoverHandler { enabled: sideways.interactive; cursorShape: Qt.OpenHandCursor }
        AutoScroll { target: sideways }
        ScrollBar {
            id: sideBar
            anchors.left: parent.left
            anchors.right: parent.right
            y: sideways.height + Theme.s2
            height: 8
            orientation: Qt.Horizontal
            policy: ScrollBar.AlwaysOn
            opacity: sideways.needed ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: Theme.normal } }
            size: sideways.width / Math.max(1, sideways.contentWidth)
            position: sideways.contentX / Math.max(1, sideways.contentWidth)
            onPositionChanged: if (pressed) sideways.contentX = position * sideways.contentWidth
        }
    }

    DrawerRuns { id: devRuns; drawer: drawer }
}
