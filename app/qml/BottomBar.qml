import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts

// The run bar: what applies to the whole run. Its settings layer holds the media copy
// switch, where converted projects go and the Convert key with the reason it cannot go yet;
// while a run is going its progress layer shows the one progress display with pause and
// cancel. The bar's height never changes and no text change moves a control.
Rectangle {
    id: bar
    readonly property bool preflighting: backend.queue.preflightPending > 0
    readonly property bool filtered: Theme.queueFilter !== ""
    // The count the collision words use: every row that takes part in a collision.
    readonly property int collidingRows: { backend.queue.bucketRev; return backend.queue.collisionRowCount }
    readonly property string blockedWhy: {
        if (backend.runner.converting || backend.queue.queueCount === 0) return ""
        if (filtered) return "Clear the queue filter to convert"
        if (backend.settings.destinationUnset)
            return "No custom path chosen. Choose one beside \u201c" + backend.destHeading(backend.queue.bucketRev) + "\u201d."
        if (backend.queue.checkedCount === 0) return "Nothing selected"
        if (backend.queue.collisionCount > 0)
            return collidingRows + " " + backend.queueNoun(2, backend.queue.bucketRev) + " would write the same file"
        return ""
    }
    readonly property string walkTip: backend.queue.collisionCount > 0 && !filtered ? blockedWhy + ". Rename, move or remove the extras."
                                                                               : blockedWhy
    readonly property string blockedBrief: blockedWhy === "" ? ""
                                         : filtered ? blockedWhy
                                         : backend.settings.destinationUnset ? "No path chosen"
                                         : backend.queue.checkedCount === 0 ? blockedWhy
                                         : walkTip
    // What the settings row holds besides the media switch and the chips' labels and padding:
    // the gaps, the Convert column with its margin, the bar's margins and 4 px of slack, and in
    // the chips row its heading and the gaps between the chips.
    readonly property real otherPart: Theme.s4 + Theme.s4 + 178 + Theme.s3 + 2 * Theme.s5 + Theme.s1
    readonly property real chipsPart: destHeading.implicitWidth + 3 * Theme.s2
    readonly property var chipWidths: [chip0.textW, chip1.textW, chip2.textW]
    function labelsAt(cap) { return chipWidths.reduce(function (a, w) { return a + Math.min(w, cap) }, 0) }
    // The least width the row fits: the switch at its narrowest, the chips at their least cap.
    readonly property real neededWidth: 160 + otherPart + chipsPart + 48 + labelsAt(60)
    property real room: 1e9
    // [side padding, label cap, switch width]: in a narrow bar the chips' padding gives way
    // first, then their labels down to 90 px, then the media switch down to 160 px (its label
    // wraps), then the labels down to 60 px; a cut label shows whole in its tooltip.
    readonly property var chipFit: {
        const fit = Math.min(room, width > 0 ? width : room) - otherPart - chipsPart
        const full = labelsAt(160)
        for (const pad of [Theme.s3, 10, 8])
            if (280 + 6 * pad + full <= fit) return [pad, 160, 280]
        for (let cap = 158; cap >= 90; cap -= 2)
            if (280 + 48 + labelsAt(cap) <= fit) return [8, cap, 280]
        const sw = Math.floor(fit - 48 - labelsAt(90))
        if (sw >= 160) return [8, 90, sw]
        for (let cap = 88; cap > 60; cap -= 2)
            if (160 + 48 + labelsAt(cap) <= fit) return [8, cap, 160]
        return [8, 60, 160]
    }
    readonly property int chipPad: chipFit[0]
    readonly property int chipCap: chipFit[1]
    readonly property int switchW: chipFit[2]
    property bool showProgress: false
    property bool convertedOnce: false
    readonly property alias copyItem: copyToggle
    readonly property alias convertItem: convertBtn
    readonly property alias progressLayer: progressLayer
    readonly property alias settingsLayer: settingsLayer
    signal changedClicked()
    signal collisionWalkRequested()
    signal closeSettingsRequested()

    implicitHeight: Theme.bottomBarHeight
    height: implicitHeight
    color: Theme.panel

    function firstConvertClosesSettings() {
        if (backend.settings.firstBoot && !convertedOnce) closeSettingsRequested()
        convertedOnce = true
    }
    function requestConvert() {
        if (Theme.queueFilter !== "") return
        firstConvertClosesSettings()
        backend.runner.convert()
    }

    Timer {
        id: progOn
        interval: 320
        onTriggered: bar.showProgress = true
    }
    Timer {
        id: progOff
        interval: 520
        onTriggered: bar.showProgress = false
    }
    Connections {
        target: backend.runner
        function onConvertChanged() {
            if (backend.runner.converting || backend.runner.cancelling) {
                progOff.stop()
                if (!bar.showProgress && !progOn.running) progOn.start()
            } else {
                progOn.stop()
                if (bar.showProgress) progOff.restart()
            }
        }
    }
    onShowProgressChanged: {
        if (showProgress) {
            toSettings.stop()
            toProgress.restart()
        } else {
            toProgress.stop()
            toSettings.restart()
        }
    }
    SequentialAnimation {
        id: toProgress
        NumberAnimation { target: settingsLayer; property: "opacity"; to: 0; duration: Theme.normal; easing.type: Easing.OutQuad }
        NumberAnimation { target: progressLayer; property: "opacity"; to: 1; duration: Theme.normal; easing.type: Easing.InQuad }
    }
    SequentialAnimation {
        id: toSettings
        NumberAnimation { target: progressLayer; property: "opacity"; to: 0; duration: Theme.normal; easing.type: Easing.OutQuad }
        NumberAnimation { target: settingsLayer; property: "opacity"; to: 1; duration: Theme.normal; easing.type: Easing.InQuad }
    }

    FolderDialog {
        id: destDialog
        title: "Custom path for converted " + backend.outNoun(2, backend.queue.bucketRev)
        property url startFolder: {
            const p = backend.settings.destMode === 2 && backend.settings.destPath !== "" ? backend.settings.destPath : backend.library.libraryRoot
            return p === "" ? "" : backend.fileUrl(p)
        }
        currentFolder: startFolder
        onAccepted: {
            backend.settings.destMode = 2
            backend.settings.destPath = backend.localPath(selectedFolder)
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: Theme.border
    }

    // One destination rule as a round chip; the folder chip opens the picker.
    component DestChip: Rectangle {
        id: chip
        property string label: ""
        property string tip: ""
        property int mode: 0
        property int cap: 160
        property int pad: 12
        readonly property real textW: chipText.implicitWidth
        property bool on: backend.settings.destMode === mode
        property bool available: true
        signal picked()
        height: 24
        implicitWidth: Math.min(textW, cap) + 2 * pad
        radius: 12
        color: on ? Theme.accentDim : (chipArea.containsMouse && available ? Theme.hover : Theme.raised)
        border.width: 1
        border.color: on ? Theme.accent : Theme.controlBorder
        opacity: available ? 1 : 0.45
        Behavior on color { ColorAnimation { duration: Theme.fast } }
        Behavior on border.color { ColorAnimation { duration: Theme.fast } }
        Text {
            id: chipText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, chip.cap)
            text: chip.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: chip.on ? Theme.text : Theme.textMuted
            font.family: Theme.uiFont
            font.pixelSize: 11
        }
        MouseArea {
            id: chipArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: chip.available ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: if (chip.available) chip.picked()
            readonly property string shownTip: chipText.truncated ? chip.label + (chip.tip !== "" ? "\n" + chip.tip : "") : chip.tip
            ToolTip.visible: containsMouse && shownTip !== "" && Theme.popupsOpen === 0
            ToolTip.delay: 900
            ToolTip.text: shownTip
        }
    }

    Item {
        id: settingsLayer
        objectName: "settingsLayer"
        anchors.fill: parent
        anchors.leftMargin: Theme.s5
        anchors.rightMargin: Theme.s5
        anchors.topMargin: Theme.s4
        anchors.bottomMargin: Theme.s3
        opacity: 1
        visible: opacity > 0

        Item {
            id: statusRow
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.rightMargin: Theme.s3
            height: 16
            Row {
                id: statusRight
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: Theme.s4
                move: Transition { NumberAnimation { property: "x"; duration: Theme.fast; easing.type: Easing.OutCubic } }

                Item {
                    id: changedBlock
                    objectName: "changedBlock"
                    width: 200
                    height: 16
                    property int held: 1
                    readonly property int live: backend.settings.flaggedCount
                    onLiveChanged: if (live > 0) held = live
                    Component.onCompleted: if (live > 0) held = live
                    opacity: live > 0 ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: Theme.normal } }
                    Row {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: Theme.s1
                        Dot { size: 6; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            id: changedCount
                            objectName: "changedCount"
                            anchors.verticalCenter: parent.verticalCenter
                            text: changedBlock.held === 1 ? "1 setting off default" : changedBlock.held + " settings off defaults"
                            textFormat: Text.PlainText
                            color: Theme.text
                            font.family: Theme.uiFont
                            font.pixelSize: Theme.fontSizeSmall
                            font.weight: Font.Medium
                            MouseArea {
                                id: changedArea
                                anchors.fill: parent
                                hoverEnabled: true
                                enabled: changedBlock.live > 0
                                cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                                onClicked: bar.changedClicked()
                                ToolTip.visible: containsMouse && changedBlock.live > 0 && Theme.popupsOpen === 0
                                ToolTip.delay: 800
                                ToolTip.text: backend.settings.flaggedText
                            }
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "\u00b7 reset"
                            textFormat: Text.PlainText
                            color: resetArea.containsMouse ? Theme.text : Theme.textMuted
                            Behavior on color { ColorAnimation { duration: Theme.fast } }
                            font.family: Theme.uiFont
                            font.pixelSize: Theme.fontSizeSmall
                            MouseArea {
                                id: resetArea
                                anchors.fill: parent
                                hoverEnabled: true
                                enabled: changedBlock.live > 0
                                cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                                onClicked: backend.settings.resetFlagged()
                            }
                        }
                    }
                }
                Row {
                    id: blockedRow
                    objectName: "blockedRow"
                    spacing: Theme.s1
                    readonly property bool raised: bar.blockedWhy !== ""
                    property string heldBrief: ""
                    property string heldTip: ""
                    property bool heldCollision: false
                    function hold() {
                        if (bar.blockedBrief === "") return
                        heldBrief = bar.blockedBrief
                        heldTip = bar.walkTip
                        heldCollision = backend.queue.collisionCount > 0
                    }
                    readonly property string briefNow: bar.blockedBrief
                    readonly property bool collisionNow: backend.queue.collisionCount > 0
                    onBriefNowChanged: hold()
                    onCollisionNowChanged: hold()
                    Component.onCompleted: hold()
                    opacity: raised ? 1 : 0
                    visible: opacity > 0
                    Behavior on opacity { NumberAnimation { duration: Theme.normal } }
                    Dot {
                        size: 6
                        anchors.verticalCenter: parent.verticalCenter
                        tone: blockedRow.heldCollision ? Theme.danger : Theme.attention
                        pulsing: blockedRow.visible
                        pulses: 3
                    }
                    Text {
                        id: blockedLabel
                        objectName: "blockedLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        text: blockedRow.heldBrief
                        textFormat: Text.PlainText
                        color: blockedRow.heldCollision ? (blockedArea.containsMouse && blockedArea.enabled ? Qt.lighter(Theme.danger, 1.25) : Theme.danger)
                                                        : Theme.attention
                        Behavior on color { ColorAnimation { duration: Theme.fast } }
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSizeSmall
                        font.weight: Font.Medium
                        MouseArea {
                            id: blockedArea
                            anchors.fill: parent
                            anchors.margins: -4
                            hoverEnabled: true
                            enabled: backend.queue.collisionCount > 0 && blockedRow.raised && !bar.filtered
                            cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                            onClicked: bar.collisionWalkRequested()
                        }
                        HoverHandler { id: blockedHover }
                        ToolTip.visible: blockedHover.hovered && blockedRow.heldTip !== blockedRow.heldBrief && Theme.popupsOpen === 0
                        ToolTip.delay: 800
                        ToolTip.text: blockedRow.heldTip
                    }
                }
            }
        }

        RowLayout {
            id: settingsRow
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: statusRow.bottom
            anchors.topMargin: Theme.s2
            spacing: Theme.s4

            Item {
                Layout.preferredWidth: bar.switchW
                Layout.minimumWidth: bar.switchW
                Layout.maximumWidth: bar.switchW
                Layout.fillWidth: false
                Layout.alignment: Qt.AlignTop
                implicitHeight: copyToggle.implicitHeight
                Toggle {
                    id: copyToggle
                    objectName: "copyToggle"
                    width: bar.switchW
                    label: backend.copyLabel(backend.queue.bucketRev)
                    checked: backend.settings.copyMedia
                    onToggled: function (on) { backend.settings.copyMedia = on }
                }
            }

            Item {
                id: destColumn
                Layout.fillWidth: true
                Layout.minimumWidth: destChips.implicitWidth
                Layout.maximumWidth: 1e9
                Layout.alignment: Qt.AlignTop
                implicitHeight: destBlock.implicitHeight
                ColumnLayout {
                    id: destBlock
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: destChips.implicitWidth
                    spacing: Theme.s1
                    Row {
                        id: destChips
                        spacing: Theme.s2
                        Text {
                            id: destHeading
                            anchors.verticalCenter: parent.verticalCenter
                            text: backend.destHeading(backend.queue.bucketRev)
                            textFormat: Text.PlainText
                            color: Theme.textMuted
                            font.family: Theme.uiFont
                            font.pixelSize: Theme.fontSizeSmall
                        }
                        DestChip {
                            id: chip0
                            objectName: "chip0"
                            label: backend.destChipLabel(0, backend.queue.bucketRev)
                            mode: 0
                            cap: bar.chipCap
                            pad: bar.chipPad
                            available: backend.settings.destFolderKnown(backend.queue.bucketRev)
                            on: backend.settings.destMode === 0 && available
                            tip: available ? "" : "No default folder found for the destination. Projects are saved beside their originals."
                            onPicked: backend.settings.destMode = 0
                        }
                        DestChip {
                            id: chip1
                            objectName: "chip1"
                            label: backend.destChipLabel(1, backend.queue.bucketRev)
                            mode: 1
                            cap: bar.chipCap
                            pad: bar.chipPad
                            on: backend.settings.destMode === 1 || (backend.settings.destMode === 0 && !chip0.available)
                            onPicked: backend.settings.destMode = 1
                        }
                        DestChip {
                            id: chip2
                            objectName: "chip2"
                            label: backend.destChipLabel(2, backend.queue.bucketRev)
                            mode: 2
                            cap: bar.chipCap
                            pad: bar.chipPad
                            tip: backend.settings.destPath === "" ? "Choose a custom path" : backend.settings.destPath + "\nClick to change the path"
                            onPicked: destDialog.open()
                        }
                    }
                    Text {
                        id: destLine
                        objectName: "destLine"
                        Layout.preferredWidth: destChips.implicitWidth
                        Layout.preferredHeight: 48
                        Layout.minimumHeight: 48
                        Layout.maximumHeight: 48
                        readonly property string shown: backend.queue.destDisplay
                        property string pending: ""
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        color: Theme.text
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSizeSmall
                        Component.onCompleted: text = shown
                        onShownChanged: {
                            if (swap.running) pending = shown
                            else swapTo(shown)
                        }
                        function swapTo(s) {
                            swap.nextText = s
                            swap.restart()
                        }
                        SequentialAnimation {
                            id: swap
                            property string nextText: ""
                            NumberAnimation { target: destLine; property: "opacity"; to: 0; duration: Math.round(0.6 * Theme.fast) }
                            ScriptAction { script: destLine.text = swap.nextText }
                            NumberAnimation { target: destLine; property: "opacity"; to: 1; duration: Theme.fast }
                            onFinished: {
                                if (destLine.pending === "") return
                                const p = destLine.pending
                                destLine.pending = ""
                                destLine.swapTo(p)
                            }
                        }
                        HoverHandler { id: destLineHover }
                        readonly property string fullPath: { backend.queue.destDisplay; return backend.settings.destPathFull() }
                        ToolTip.visible: destLineHover.hovered && fullPath !== "" && Theme.popupsOpen === 0
                        ToolTip.delay: 900
                        ToolTip.text: fullPath
                    }
                    Text {
                        Layout.preferredWidth: destChips.implicitWidth
                        Layout.preferredHeight: 14
                        text: { backend.queue.bucketRev; return backend.settings.destSource !== "" ? backend.settings.destSource : " " }
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.textFaint
                        font.family: Theme.uiFont
                        font.pixelSize: 11
                    }
                }
            }

            ColumnLayout {
                id: convertColumn
                Layout.preferredWidth: 178
                Layout.minimumWidth: 178
                Layout.maximumWidth: 178
                Layout.fillWidth: false
                Layout.alignment: Qt.AlignTop
                Layout.rightMargin: Theme.s3
                spacing: Theme.s1

                Item {
                    id: convertTop
                    Layout.fillWidth: true
                    Layout.preferredHeight: 16
                    Row {
                        id: preRow
                        objectName: "preRow"
                        readonly property int liveTotal: backend.queue.preflightTotal
                        readonly property int livePending: backend.queue.preflightPending
                        property int shownTotal: 0
                        property int shownPending: 0
                        function hold() {
                            if (liveTotal > 0) {
                                shownTotal = liveTotal
                                shownPending = livePending
                            } else if (backend.queue.preflightPending > 0) {
                                shownTotal = 0
                                shownPending = 0
                            }
                        }
                        onLiveTotalChanged: hold()
                        onLivePendingChanged: hold()
                        Component.onCompleted: hold()
                        TextMetrics {
                            id: widestLine
                            font: preText.font
                            text: {
                                const n = Math.max(3, String(preRow.shownTotal).length)
                                const nines = "9".repeat(n)
                                return "Checking " + nines + " of " + nines
                            }
                        }
                        readonly property real fullW: 6 + Theme.s1 + Math.ceil(widestLine.advanceWidth) + Theme.s1 + 20
                        x: Math.max(0, convertTop.width - fullW)
                        anchors.bottom: parent.bottom
                        spacing: Theme.s1
                        opacity: bar.preflighting ? 1 : 0
                        visible: opacity > 0
                        Behavior on opacity { NumberAnimation { duration: Theme.normal } }
                        Dot { size: 6; pulsing: true; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            id: preText
                            objectName: "preText"
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, Math.ceil(widestLine.advanceWidth))
                            text: preRow.shownTotal <= 1 ? "Checking"
                                : "Checking " + Math.min(preRow.shownTotal, preRow.shownTotal - preRow.shownPending + 1) + " of " + preRow.shownTotal
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.text
                            font.family: Theme.uiFont
                            font.pixelSize: Theme.fontSizeSmall
                            font.weight: Font.Medium
                        }
                        Rectangle {
                            width: 20
                            height: 4
                            radius: 2
                            anchors.verticalCenter: parent.verticalCenter
                            color: Theme.raised
                            clip: true
                            opacity: preRow.shownTotal > 1 ? 1 : 0
                            Rectangle {
                                height: parent.height
                                radius: 2
                                color: Theme.accent
                                width: preRow.shownTotal > 0 ? parent.width * (preRow.shownTotal - preRow.shownPending) / preRow.shownTotal : 0
                                Behavior on width { NumberAnimation { duration: 120 } }
                            }
                        }
                    }
                }

                Rectangle {
                    id: convertBtn
                    objectName: "convertBtn"
                    Layout.preferredWidth: 150
                    Layout.preferredHeight: 40
                    Layout.alignment: Qt.AlignRight
                    readonly property bool ready: backend.queue.checkedCount > 0 && backend.queue.collisionCount === 0 && !bar.filtered
                                                  && !backend.runner.cancelling && !backend.settings.destinationUnset
                    property bool justDone: false
                    // The line under the key after a run: "Done" for one that made something,
                    // else the run's own count, so a run that ended at once still says so.
                    property bool endShown: false
                    property string endWords: "Done"
                    property bool endMade: true
                    readonly property bool lit: ready && !justDone
                    readonly property real lift: !lit ? 0 : cvm.pressed ? -0.08 : cvm.containsMouse ? 0.16 : 0.06
                    function lighter(c, f) {
                        const k = Theme.colorOf(c)
                        return Qt.hsva(k.hsvHue, k.hsvSaturation, Math.min(1, k.hsvValue * f), 1)
                    }
                    radius: Theme.radius
                    border.width: 1
                    border.color: lit ? lighter(Theme.accent, 1 / 1.45) : Theme.border
                    Behavior on border.color { ColorAnimation { duration: Theme.fast } }
                    gradient: Gradient {
                        GradientStop {
                            position: 0
                            color: convertBtn.lit ? convertBtn.lighter(Theme.accent, 1.14 + convertBtn.lift) : Theme.raised
                            Behavior on color { ColorAnimation { duration: Theme.fast } }
                        }
                        GradientStop {
                            position: 0.48
                            color: convertBtn.lit ? convertBtn.lighter(Theme.accent, 1.02 + convertBtn.lift) : Theme.raised
                            Behavior on color { ColorAnimation { duration: Theme.fast } }
                        }
                        GradientStop {
                            position: 0.52
                            color: convertBtn.lit ? Theme.accent : Theme.raised
                            Behavior on color { ColorAnimation { duration: Theme.fast } }
                        }
                        GradientStop {
                            position: 1
                            color: convertBtn.lit ? convertBtn.lighter(Theme.accent, 1 / (1.22 - convertBtn.lift)) : Theme.raised
                            Behavior on color { ColorAnimation { duration: Theme.fast } }
                        }
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: parent.radius
                        opacity: convertBtn.lit ? 1 : 0
                        visible: opacity > 0
                        Behavior on opacity { NumberAnimation { duration: Theme.fast } }
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.16) }
                            GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0.03) }
                            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.10) }
                        }
                    }
                    Rectangle {
                        x: 2
                        y: 1
                        width: parent.width - 4
                        height: 1
                        radius: 1
                        color: convertBtn.lit ? Qt.rgba(1, 1, 1, 0.38) : Qt.rgba(1, 1, 1, 0.04)
                        Behavior on color { ColorAnimation { duration: Theme.fast } }
                    }
                    Rectangle {
                        x: 2
                        y: parent.height - 2
                        width: parent.width - 4
                        height: 1
                        color: convertBtn.lit ? Qt.rgba(0, 0, 0, 0.26) : Qt.rgba(0, 0, 0, 0)
                        Behavior on color { ColorAnimation { duration: Theme.fast } }
                    }
                    Text {
                        id: convertLabel
                        objectName: "convertLabel"
                        anchors.centerIn: parent
                        text: backend.queue.checkedCount <= 1 ? "CONVERT" : "CONVERT  " + Theme.num(backend.queue.checkedCount)
                        textFormat: Text.PlainText
                        color: !convertBtn.ready ? Theme.textMuted : (Theme.dark ? "#000000" : "#ffffff")
                        Behavior on color { ColorAnimation { duration: Theme.fast } }
                        font.family: Theme.productFont
                        font.pixelSize: Theme.fontSize
                        font.weight: Font.DemiBold
                        font.letterSpacing: 1.6
                    }
                    MouseArea {
                        id: cvm
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: convertBtn.ready ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onClicked: if (convertBtn.ready) bar.requestConvert()
                        ToolTip.visible: containsMouse && backend.queue.queueCount > 0 && !convertBtn.ready
                                         && (backend.settings.destinationUnset || backend.queue.checkedCount > 0) && Theme.popupsOpen === 0
                        ToolTip.delay: 1100
                        ToolTip.text: bar.walkTip
                    }
                    Timer {
                        id: doneHold
                        interval: 3500
                        onTriggered: {
                            convertBtn.justDone = false
                            convertBtn.endShown = false
                        }
                    }
                    Connections {
                        target: backend.runner
                        function onConversionsFinished() {
                            convertBtn.endMade = backend.runner.lastRunMade() > 0
                            convertBtn.justDone = convertBtn.endMade
                            convertBtn.endWords = convertBtn.endMade ? "Done" : backend.runner.progressText
                            convertBtn.endShown = true
                            doneHold.restart()
                        }
                    }
                }

                Item {
                    Layout.alignment: Qt.AlignRight
                    Layout.preferredHeight: 14
                    Layout.preferredWidth: Math.max(willCopy.implicitWidth, doneText.implicitWidth)
                    Text {
                        id: willCopy
                        objectName: "willCopy"
                        anchors.right: parent.right
                        text: backend.settings.copyMedia && backend.queue.queueBytesText !== "" ? "Will copy " + backend.queue.queueBytesText : " "
                        textFormat: Text.PlainText
                        color: Theme.accent
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSizeSmall
                        font.weight: Font.Medium
                        opacity: convertBtn.endShown ? 0 : 1
                        Behavior on opacity { NumberAnimation { duration: convertBtn.endShown ? Theme.fast : 1600 } }
                    }
                    Text {
                        id: doneText
                        objectName: "doneText"
                        anchors.right: parent.right
                        text: convertBtn.endWords
                        textFormat: Text.PlainText
                        color: convertBtn.endMade ? Theme.ok : Theme.attention
                        font.family: Theme.uiFont
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        opacity: convertBtn.endShown ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: convertBtn.endShown ? Theme.normal : 1600 } }
                    }
                }
            }
        }
    }

    Item {
        id: progressLayer
        objectName: "progressLayer"
        anchors.fill: parent
        anchors.leftMargin: Theme.s5
        anchors.rightMargin: Theme.s5
        anchors.bottomMargin: Theme.s5
        anchors.topMargin: Theme.s4
        opacity: 0
        visible: opacity > 0
        readonly property real bandW: Math.max(90, Math.min(190, 0.22 * runTrack.width))
        readonly property color bandInk: Theme.dark ? Qt.rgba(0.86, 0.86, 0.90, 1) : Qt.rgba(0.42, 0.44, 0.50, 1)
        readonly property real bandPeak: Theme.dark ? 0.26 : 0.15

        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.s2

            RowLayout {
                Layout.fillWidth: true
                Dot {
                    size: 6
                    visible: backend.runner.cancelling
                    pulsing: backend.runner.cancelling
                    tone: Theme.attention
                    Layout.alignment: Qt.AlignVCenter
                    Layout.rightMargin: Theme.s1
                }
                Text {
                    id: headline
                    objectName: "progressHeadline"
                    Layout.fillWidth: true
                    text: backend.runner.cancelling ? "Cancelling\u2026" : backend.runner.progressText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: backend.runner.cancelling ? Theme.attention : Theme.text
                    Behavior on color { ColorAnimation { duration: Theme.fast } }
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSize
                }
                Rectangle {
                    id: pauseKey
                    objectName: "pauseKey"
                    Layout.preferredWidth: 82
                    Layout.preferredHeight: 26
                    radius: Theme.radiusSmall
                    color: pauseArea.containsMouse ? Theme.hover : Theme.raised
                    border.color: Theme.controlBorder
                    Text {
                        objectName: "pauseLabel"
                        anchors.centerIn: parent
                        text: backend.runner.paused ? "Resume" : "Pause"
                        textFormat: Text.PlainText
                        color: Theme.text
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSizeSmall
                    }
                    MouseArea {
                        id: pauseArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: backend.runner.togglePause()
                    }
                }
                Rectangle {
                    id: cancelKey
                    objectName: "cancelKey"
                    Layout.preferredWidth: 72
                    Layout.preferredHeight: 26
                    radius: Theme.radiusSmall
                    color: cancelArea.containsMouse ? Theme.hover : Theme.raised
                    border.color: Theme.controlBorder
                    Text {
                        anchors.centerIn: parent
                        text: "Cancel"
                        textFormat: Text.PlainText
                        color: Theme.text
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSizeSmall
                    }
                    MouseArea {
                        id: cancelArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: backend.runner.cancel()
                    }
                }
            }
            Rectangle {
                id: runTrack
                Layout.fillWidth: true
                Layout.preferredHeight: 6
                radius: 3
                color: Theme.raised
                clip: true
                Rectangle {
                    objectName: "runFill"
                    height: parent.height
                    radius: 3
                    color: Theme.accent
                    width: runTrack.width * backend.runner.progress
                    Behavior on width { NumberAnimation { duration: Math.round(120 * Theme.motion) } }
                }
                Item {
                    id: bandLayer
                    anchors.fill: parent
                    property real phase: 0
                    opacity: backend.runner.paused ? 0 : 1
                    Behavior on opacity { NumberAnimation { duration: Theme.normal } }
                    visible: bar.showProgress && opacity > 0
                    Rectangle {
                        x: -progressLayer.bandW + bandLayer.phase * (runTrack.width + progressLayer.bandW)
                        width: progressLayer.bandW
                        height: parent.height
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: Qt.rgba(progressLayer.bandInk.r, progressLayer.bandInk.g, progressLayer.bandInk.b, 0) }
                            GradientStop { position: 0.5; color: Qt.rgba(progressLayer.bandInk.r, progressLayer.bandInk.g, progressLayer.bandInk.b, progressLayer.bandPeak) }
                            GradientStop { position: 1; color: Qt.rgba(progressLayer.bandInk.r, progressLayer.bandInk.g, progressLayer.bandInk.b, 0) }
                        }
                    }
                    SequentialAnimation {
                        id: sweep
                        running: bandLayer.visible && !backend.runner.paused
                        loops: Animation.Infinite
                        onRunningChanged: if (!running) bandLayer.phase = 0
                        NumberAnimation { target: bandLayer; property: "phase"; from: 0; to: 1; duration: Math.round(1000 * Theme.motion); easing.type: Easing.InQuad }
                        PauseAnimation { duration: Math.round(500 * Theme.motion) }
                    }
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 3
                radius: 1.5
                color: Theme.raised
                clip: true
                opacity: backend.runner.copying ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: Theme.fast } }
                Rectangle {
                    height: parent.height
                    radius: 1.5
                    color: Theme.accentDim
                    width: parent.width * backend.runner.copyProgress
                    Behavior on width { NumberAnimation { duration: Math.round(120 * Theme.motion) } }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Text {
                    objectName: "progressSub"
                    Layout.fillWidth: true
                    text: backend.runner.progressSub !== "" ? backend.runner.progressSub : " "
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.textMuted
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeSmall
                }
                Text {
                    objectName: "etaLine"
                    text: backend.runner.etaText
                    textFormat: Text.PlainText
                    color: Theme.textFaint
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeSmall
                    opacity: text === "" ? 0 : 1
                    Behavior on opacity { NumberAnimation { duration: Theme.slow } }
                }
            }
        }
    }
}
