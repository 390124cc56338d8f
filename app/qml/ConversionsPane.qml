import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Qt.labs.settings

// The finished conversions: the list column (count, actions, filter, grouping and the list
// by DAW bucket or by date) and the report column (the selected conversion's title, its
// buttons and its report, coloured and unwrapped). It holds the find dialogs and the one
// delete confirmation.
Item {
    id: pane
    property real drawerLift: 0
    property int keyPane: 2
    property alias list: list
    property alias deleteDlg: deleteDlg
    property alias findProject: findProject
    property alias findReport: findReport
    property alias convSplit: convSplit
    property alias report: reportBody
    signal reportRequested()
    signal problemReportRequested(var ids)
    signal paletteRequested(string daw, var item)
    signal paneTaken()

    // The answers about the conversion whose report is open, kept while the selection goes.
    property bool heldExists: true
    property bool heldReportExists: true
    property bool heldSourceExists: true
    property string heldDest: backend.defaultDestDaw()
    property string heldSrc: { const s = backend.sourceDaws(); return s.length > 0 ? s[0] : "" }
    property bool noMotion: false
    readonly property string destName: backend.dawName(heldDest)
    readonly property string destNoun: backend.dawNoun(heldDest, 1)
    readonly property string srcName: backend.dawName(heldSrc)
    readonly property string srcNoun: backend.dawNoun(heldSrc, 1)
    readonly property string anyNoun: backend.dawNoun("", 1)
    // Today's date as the labels read it; a test pins it.
    property date today: new Date()

    readonly property bool anyBucketFolded: backend.history.convBuckets.some(b => b.folded)
    readonly property bool anyBucketOpen: backend.history.convBuckets.some(b => !b.folded)
    readonly property bool bucketsCanFold: !backend.history.convFlat && backend.history.convBuckets.length > 0 && backend.history.convBuckets[0].canFold

    function holdExists() {
        if (backend.history.selectedConversion < 0) return
        heldExists = backend.history.selectedExists
        heldReportExists = backend.history.selectedReportExists
        heldSourceExists = backend.history.selectedSourceExists
        if (backend.history.selectedDestDaw !== "") heldDest = backend.history.selectedDestDaw
        if (backend.history.selectedSourceDaw !== "") heldSrc = backend.history.selectedSourceDaw
    }
    Connections {
        target: backend.history
        function onSelectionChanged() {
            pane.holdExists()
            if (backend.history.selectedConversion >= 0) list.positionViewAtIndex(backend.history.selectedConversion, ListView.Contain)
        }
    }
    Component.onCompleted: holdExists()

    function bucketInfo(daw) {
        const all = backend.history.convBuckets
        for (let i = 0; i < all.length; ++i)
            if (all[i].daw === daw) return all[i]
        return { daw: daw, count: 0, noun: "", folded: false, canFold: false, leads: false }
    }
    function headsHeight(heads) {
        let h = 0
        for (let i = 0; i < heads.length; ++i) h += 30 + (bucketInfo(heads[i]).leads ? 0 : 6)
        return h
    }
    function foldBucket(daw, fold) {
        noMotion = true
        noMotionT.restart()
        if (daw === "*") backend.history.setAllConvBucketsFolded(fold)
        else backend.history.setConvBucketFolded(daw, fold)
    }
    Timer { id: noMotionT; interval: 300; onTriggered: pane.noMotion = false }

    function dayText(d) { return Qt.formatDate(d, "yyyy-MM-dd") }
    function whenShort(w) {
        if (!w || w.length < 16) return w
        return w.substring(0, 10) === dayText(today) ? w.substring(11) : w.substring(0, 10)
    }
    function runLabel(w) {
        if (!w || w.length < 16) return w
        const d = w.substring(0, 10), t = w.substring(11)
        if (d === dayText(today)) return "Today \u00b7 " + t
        const y = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1)
        if (d === dayText(y)) return "Yesterday \u00b7 " + t
        const day = new Date(Number(d.substring(0, 4)), Number(d.substring(5, 7)) - 1, Number(d.substring(8, 10)))
        return day.toLocaleDateString(Qt.locale("C"), "MMM d, yyyy") + " \u00b7 " + t
    }
    function countText(n) { return Theme.num(n) + (n === 1 ? " conversion" : " conversions") }
    function deleteLabel(n) { return n === 1 ? "Delete conversion" : "Delete " + n + " conversions" }

    function scrollHome() { list.positionViewAtBeginning() }
    function scrollEnd() {
        list.positionViewAtEnd()
        list.contentY = Math.max(list.originY, list.originY + list.contentHeight - list.height + list.bottomMargin)
    }
    function pageBy(dir) {
        const step = Math.max(40, list.height - 54)
        const maxY = list.originY + Math.max(0, list.contentHeight - list.height)
        list.contentY = Math.max(list.originY, Math.min(maxY, list.contentY + dir * step))
    }
    function pageUp() { pageBy(-1) }
    function pageDown() { pageBy(1) }

    function goTo(i) {
        if (i < 0 || i >= backend.history.conversionCount) return
        backend.history.selectedConversion = i
        backend.queue.setSelectAnchor(1, i)
    }
    function step(d) {
        const n = backend.history.conversionCount
        if (n === 0) return
        const s = backend.history.selectedConversion
        let next = s < 0 ? 0 : s + d
        if (next < 0) next = n - 1
        if (next >= n) next = 0
        goTo(next)
    }
    function rowClicked(index, button, mods, marked) {
        const shift = mods & Qt.ShiftModifier, ctrl = mods & Qt.ControlModifier
        if (button === Qt.RightButton) {
            backend.history.selectedConversion = index
            backend.queue.setSelectAnchor(1, index)
            return true
        }
        const a = backend.queue.selectAnchor(1)
        if (shift && ctrl) {
            backend.history.markConversionRangeAdd(a < 0 ? index : a, index)
            backend.history.selectedConversion = index
        } else if (shift) {
            backend.history.markConversionRange(a < 0 ? index : a, index)
            backend.history.selectedConversion = index
        } else if (ctrl) {
            backend.history.markConversion(index, !marked)
            backend.history.selectedConversion = index
            backend.queue.setSelectAnchor(1, index)
        } else if (backend.history.selectedConversion === index) {
            backend.history.selectedConversion = -1
            backend.queue.setSelectAnchor(1, -1)
        } else {
            goTo(index)
        }
        return false
    }

    Settings {
        id: splitStore
        fileName: backend.appDataDir + "/window.ini"
        category: "conversions"
        property real listW: 440
    }

    // Nothing was ever converted.
    Column {
        objectName: "conversionsEmpty"
        visible: backend.history.totalConversionCount === 0
        anchors.centerIn: parent
        spacing: Theme.s2
        Text {
            objectName: "conversionsEmptyHead"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Nothing converted yet."
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSize
        }
        Text {
            objectName: "conversionsEmptyNote"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Finished conversions appear here, one at a time, with their reports."
            textFormat: Text.PlainText
            color: Theme.textFaint
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSizeSmall
        }
    }

    RowLayout {
        id: page
        objectName: "conversionsPage"
        visible: backend.history.totalConversionCount > 0
        anchors.fill: parent
        anchors.leftMargin: Theme.s5
        anchors.rightMargin: Theme.s5
        anchors.topMargin: Theme.s3
        anchors.bottomMargin: -(Theme.radius + 1)
        spacing: Theme.s4

        ColumnLayout {
            id: listColumn
            Layout.preferredWidth: convSplit.listW
            Layout.minimumWidth: convSplit.listW
            Layout.maximumWidth: convSplit.listW
            Layout.fillHeight: true
            spacing: Theme.s2

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.s2
                Text {
                    objectName: "convCount"
                    Layout.fillWidth: true
                    // The count reads whole; in a narrow list the links give way.
                    Layout.minimumWidth: implicitWidth
                    text: pane.countText(backend.history.conversionMatchCount)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.textMuted
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeSmall
                }
                LinkSmall {
                    label: "Expand all"
                    readonly property bool can: pane.bucketsCanFold && pane.anyBucketFolded
                    opacity: (backend.history.conversionMatchCount > 0 && !backend.history.convFlat ? 1 : 0) * (can ? 1 : 0.4)
                    visible: opacity > 0
                    enabled: can
                    onClicked: pane.foldBucket("*", false)
                }
                LinkSmall {
                    label: "Collapse all"
                    readonly property bool can: pane.bucketsCanFold && pane.anyBucketOpen
                    opacity: (backend.history.conversionMatchCount > 0 && !backend.history.convFlat ? 1 : 0) * (can ? 1 : 0.4)
                    visible: opacity > 0
                    enabled: can
                    onClicked: pane.foldBucket("*", true)
                }
                LinkSmall {
                    label: "Mark all read"
                    visible: backend.history.unreadCount > 0
                    onClicked: backend.history.markAllRead()
                }
            }

            Item {
                id: actions
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                Layout.minimumHeight: 40
                Layout.maximumHeight: 40
                readonly property bool on: backend.history.markedConversionCount > 0 || backend.history.revealTarget !== "" || backend.history.conversionCount > 0
                opacity: on ? 1 : 0
                enabled: on
                Row {
                    id: tickSlot
                    spacing: 0
                    LinkSmall {
                        objectName: "selectAllLink"
                        label: "Select all"
                        opacity: backend.history.conversionCount > 0 && backend.history.markedConversionCount < backend.history.conversionCount ? 1 : 0
                        enabled: opacity > 0
                        onClicked: backend.history.markAllConversions()
                    }
                    LinkSmall {
                        objectName: "deselectAllLink"
                        label: "Deselect all"
                        opacity: backend.history.markedConversionCount > 0 ? 1 : 0
                        enabled: opacity > 0
                        onClicked: backend.history.clearConversionMarks()
                    }
                }
                LinkSmall {
                    x: tickSlot.width + Theme.s1
                    label: "Open output folder"
                    opacity: backend.history.revealTarget !== "" && backend.history.markedConversionCount === 0 ? 1 : 0
                    visible: opacity > 0
                    onClicked: backend.queue.openPath(backend.history.revealTarget)
                }
                Row {
                    id: rightRow
                    anchors.right: parent.right
                    spacing: Theme.s1
                    readonly property real settled: deleteLink.implicitWidth + Theme.s1 + reportLink.implicitWidth
                    y: tickSlot.width + Theme.s1 + settled <= actions.width ? 0 : 20
                    LinkSmall {
                        id: reportLink
                        objectName: "reportLink"
                        label: "Report a problem"
                        accent: true
                        tip: backend.history.markedConversionCount === 1
                             ? "Report a problem with this conversion. The report is attached."
                             : "Report a problem with these " + Math.max(1, backend.history.markedConversionCount) + ". The reports are attached."
                        opacity: backend.history.markedConversionCount > 0 ? 1 : 0
                        visible: opacity > 0
                        onClicked: pane.reportRequested()
                    }
                    LinkSmall {
                        id: deleteLink
                        objectName: "deleteLink"
                        property int live: backend.history.markedConversionCount
                        property int held: live > 0 ? live : 0
                        onLiveChanged: if (live > 0) { held = live; heldTip = tipNow() }
                        property string heldTip: tipNow()
                        function tipNow() {
                            const to = backend.markedConversionDaws(false), from = backend.markedConversionDaws(true)
                            const what = to.length === 1 ? backend.dawNoun(to[0], 1) : to.length === 0 ? pane.destNoun : pane.anyNoun
                            const kept = from.length === 1 ? backend.dawName(from[0]) + " " + backend.dawNoun(from[0], 2)
                                       : from.length === 0 ? pane.srcName + " " + backend.dawNoun(pane.heldSrc, 2) : "The originals"
                            return "Moves the " + what + ", the report and the copied media to the " + Theme.bin
                                   + ". Ctrl+Z restores them. " + kept + " are not changed."
                        }
                        tip: heldTip
                        label: pane.deleteLabel(held)
                        danger: true
                        opacity: backend.history.markedConversionCount > 0 ? 1 : 0
                        visible: opacity > 0
                        onClicked: deleteDlg.ask()
                    }
                }
            }

            Rectangle {
                Layout.preferredWidth: 230
                Layout.preferredHeight: 28
                radius: Theme.radiusSmall
                color: Theme.surface
                border.color: convFilter.activeFocus || convFilter.text !== "" ? Theme.accent : Theme.border
                SearchGlyph { id: convGlass; x: Theme.s2 - 1; anchors.verticalCenter: parent.verticalCenter; anchors.verticalCenterOffset: 1; size: 11 }
                TextInput {
                    id: convFilter
                    objectName: "convFilter"
                    anchors.left: convGlass.right
                    anchors.leftMargin: 5
                    anchors.right: parent.right
                    anchors.rightMargin: text === "" ? Theme.s2 : 22
                    anchors.verticalCenter: parent.verticalCenter
                    clip: true
                    maximumLength: 60
                    selectByMouse: true
                    color: Theme.text
                    selectionColor: Theme.selection
                    selectedTextColor: Theme.text
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeSmall
                    onTextChanged: backend.history.conversionFilter = text
                    Text {
                        visible: convFilter.text === "" && !convFilter.activeFocus
                        text: "Filter by name, folder or time"
                        textFormat: Text.PlainText
                        color: Theme.textFaint
                        font: convFilter.font
                    }
                    IBeamArea {}
                    EditMenu {}
                }
                Text {
                    anchors.right: parent.right
                    anchors.rightMargin: Theme.s2
                    anchors.verticalCenter: parent.verticalCenter
                    visible: convFilter.text !== ""
                    text: "\u2715"
                    color: clearArea.containsMouse ? Theme.text : Theme.textFaint
                    font.family: Theme.uiFont
                    font.pixelSize: 12
                    MouseArea {
                        id: clearArea
                        anchors.fill: parent
                        anchors.margins: -6
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: { convFilter.text = ""; convFilter.forceActiveFocus() }
                    }
                }
            }

            Item {
                id: groupRow
                Layout.fillWidth: true
                Layout.preferredHeight: 20
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: Theme.s2
                    Checkbox { size: 14; checked: !backend.history.convFlat; enabled: false; opacity: 1 }
                    Text {
                        text: "Group by DAW"
                        textFormat: Text.PlainText
                        color: Theme.textMuted
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSizeSmall
                    }
                }
                MouseArea {
                    width: 130
                    height: parent.height
                    cursorShape: Qt.PointingHandCursor
                    onClicked: backend.history.convFlat = !backend.history.convFlat
                }
            }

            ListView {
                id: list
                objectName: "conversionsList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                interactive: false
                boundsBehavior: Flickable.StopAtBounds
                spacing: 2
                bottomMargin: Theme.radius + 1 + 6
                model: backend.history.conversionsModel
                currentIndex: backend.history.selectedConversion
                highlightFollowsCurrentItem: false
                focus: pane.keyPane === 2 && pane.visible
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn; bottomPadding: 2 + Theme.radius + 1 + 6 }
                BriskWheel { target: list }
                AutoScroll { target: list }
                // Rows arrive by themselves (the list has no add transition) once the list has
                // settled; rows pushed aside slide, except around a bucket opening or closing.
                property bool introReady: false
                Timer { interval: 500; running: true; onTriggered: list.introReady = true }
                displaced: Transition {
                    enabled: !pane.noMotion && Theme.normal > 0
                    NumberAnimation { property: "y"; duration: Theme.normal; easing.type: Easing.OutCubic }
                }
                Keys.onUpPressed: pane.step(-1)
                Keys.onDownPressed: pane.step(1)
                Keys.onLeftPressed: {}
                Keys.onRightPressed: {}
                Keys.onReturnPressed: function (e) { if (!e.isAutoRepeat) list.toggleSelectedTick() }
                Keys.onEnterPressed: function (e) { if (!e.isAutoRepeat) list.toggleSelectedTick() }
                function toggleSelectedTick() {
                    const s = backend.history.selectedConversion
                    if (s >= 0) backend.history.markConversion(s, !backend.history.conversionMarked(s))
                }
                delegate: ConversionRow {
                    host: pane
                    width: ListView.view.width - 14
                    onClicked: function (button, mods) {
                        if (pane.rowClicked(index, button, mods, marked)) openMenu()
                        list.forceActiveFocus()
                        pane.paneTaken()
                    }
                    onTicked: function (on) {
                        backend.history.markConversion(index, on)
                        if (on) backend.history.selectedConversion = index
                    }
                }
                footer: Column {
                    width: list.width - 14
                    height: pane.headsHeight(backend.history.convTailBuckets)
                    Repeater {
                        model: backend.history.convTailBuckets
                        ConvBucketHead {
                            required property string modelData
                            required property int index
                            width: parent.width
                            info: pane.bucketInfo(modelData)
                            onToggled: pane.foldBucket(modelData, !info.folded)
                        }
                    }
                }
                Text {
                    objectName: "convNoMatch"
                    visible: backend.history.conversionMatchCount === 0 && backend.history.totalConversionCount > 0
                    width: list.width
                    y: Math.round((list.height - height) / 2)
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "No conversions match the filter."
                    textFormat: Text.PlainText
                    color: Theme.textMuted
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeSmall
                }
                TapHandler {
                    onTapped: function (point) {
                        list.forceActiveFocus()
                        pane.paneTaken()
                        const i = list.indexAt(list.contentX + point.position.x, list.contentY + point.position.y)
                        if (i < 0) {
                            backend.history.selectedConversion = -1
                            backend.queue.setSelectAnchor(1, -1)
                        }
                    }
                }
            }
        }

        // The list's width and its limits; the stored width is written only by the drag.
        Item {
            id: convSplit
            Layout.preferredWidth: 0
            Layout.maximumWidth: 0
            Layout.fillHeight: true
            Layout.leftMargin: -page.spacing
            readonly property int least: 300
            readonly property int n: btnRow.children.length
            readonly property real buttonsBare: headRow.naturalSum + btnRow.spacing * (n - 1)
            readonly property int most: Math.max(least, Math.floor(page.width - page.spacing - (buttonsBare + 2 * n * 3)))
            readonly property int dragMost: Math.max(least, Math.floor(page.width - page.spacing - (buttonsBare + 2 * n * Theme.s3)))
            readonly property int listW: Math.max(least, Math.min(most, splitStore.listW))
            function setListW(w) { splitStore.listW = w }
        }

        // The report column: the head, the problem note and the report card.
        ColumnLayout {
            id: reportCol
            objectName: "reportCol"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 0
            Layout.minimumWidth: 0
            spacing: Theme.s2

            ColumnLayout {
                id: head
                objectName: "reportHead"
                Layout.fillWidth: true
                spacing: 2
                opacity: backend.history.selectedConversion >= 0 ? 1 : 0
                enabled: backend.history.selectedConversion >= 0
                Text {
                    objectName: "reportTitle"
                    Layout.fillWidth: true
                    readonly property string live: backend.history.selectedReportTitle
                    property string held: live
                    onLiveChanged: if (live !== "" || backend.history.conversionCount === 0) held = live
                    text: held
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.text
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeTitle
                    font.weight: Font.DemiBold
                }
                Flow {
                    id: sibRow
                    objectName: "sibRow"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 0
                    Layout.topMargin: Theme.s1
                    Layout.bottomMargin: Theme.s1
                    spacing: Theme.s2
                    readonly property var live: { backend.history.conversionCount; backend.history.selectedConversion; return backend.history.convSiblings() }
                    property var sibs: live
                    onLiveChanged: if (live.length > 0 || backend.history.conversionCount === 0) sibs = live
                    visible: sibs.length > 0
                    Repeater {
                        id: sibRep
                        model: sibRow.sibs
                        DestLabel {
                            required property var modelData
                            daw: modelData.daw
                            selected: modelData.selected
                            showExt: true
                            MouseArea {
                                anchors.fill: parent
                                anchors.margins: -2
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: {
                                    if (modelData.selected) return
                                    backend.history.selectedConversion = modelData.row
                                    backend.queue.setSelectAnchor(1, modelData.row)
                                }
                            }
                        }
                    }
                }
                Item {
                    id: headRow
                    Layout.fillWidth: true
                    implicitHeight: btnRow.implicitHeight
                    readonly property int n: btnRow.children.length
                    readonly property real naturalSum: {
                        let s = 0
                        for (let i = 0; i < btnRow.children.length; ++i) s += btnRow.children[i].natural
                        return s
                    }
                    readonly property real spare: reportCol.width - naturalSum - btnRow.spacing * (n - 1)
                    readonly property real pad: Math.max(3, Math.min(Theme.s3, Math.floor(spare / (2 * n))))
                    readonly property int px: spare / (2 * n) < 3 ? 10 : 11
                    // Where the labels do not fit even so, the longest give way to one cap, so
                    // that the short ones stay whole.
                    readonly property real cap: {
                        const ws = []
                        for (let i = 0; i < btnRow.children.length; ++i) ws.push(btnRow.children[i].textW)
                        ws.sort(function (a, b) { return a - b })
                        let left = reportCol.width - btnRow.spacing * (n - 1) - 2 * n * pad
                        let k = ws.length
                        for (const w of ws) {
                            if (w > left / k) return Math.max(24, Math.floor(left / k))
                            left -= w
                            k -= 1
                        }
                        return 1e6
                    }
                    Row {
                        id: btnRow
                        objectName: "reportButtons"
                        spacing: Theme.s1
                        RowAction {
                            id: openBtn
                            objectName: "openInBtn"
                            label: "Open in " + pane.destName
                            primary: true
                            pad: headRow.pad
                            px: headRow.px
                            cap: headRow.cap
                            enabled: pane.heldExists
                            onClicked: backend.queue.openPath(backend.history.selectedOutput)
                        }
                        RowAction {
                            objectName: "revealBtn"
                            label: "Reveal " + pane.destNoun + " " + Theme.revealIn
                            tip: pane.heldExists ? "" : "The " + pane.destNoun + " is no longer at this location. Right-click the conversion to locate the " + pane.destNoun + "."
                            pad: headRow.pad
                            px: headRow.px
                            cap: headRow.cap
                            enabled: pane.heldExists
                            onClicked: backend.revealPath(backend.history.selectedOutput)
                        }
                        RowAction {
                            objectName: "revealReportBtn"
                            label: "Reveal report " + Theme.revealIn
                            tip: pane.heldReportExists ? "" : "The report is no longer at this location. Right-click the conversion to locate the report."
                            pad: headRow.pad
                            px: headRow.px
                            cap: headRow.cap
                            enabled: pane.heldReportExists
                            onClicked: backend.revealPath(backend.history.selectedReportPath)
                        }
                        RowAction {
                            id: origBtn
                            objectName: "revealOriginalBtn"
                            label: "Reveal original " + pane.anyNoun + " " + Theme.revealIn
                            tip: pane.heldSourceExists ? "" : "The " + pane.srcName + " " + pane.srcNoun + " is no longer at the original location."
                            pad: headRow.pad
                            px: headRow.px
                            cap: headRow.cap
                            enabled: pane.heldSourceExists
                            onClicked: backend.revealPath(backend.history.selectedSource)
                        }
                        RowAction {
                            objectName: "reportProblemBtn"
                            label: "Report a problem"
                            pad: headRow.pad
                            px: headRow.px
                            cap: headRow.cap
                            onClicked: pane.reportRequested()
                        }
                    }
                }
                RowLayout {
                    objectName: "outputLine"
                    Layout.fillWidth: true
                    spacing: Theme.s2
                    Text {
                        id: outPath
                        objectName: "outputPath"
                        Layout.fillWidth: true
                        text: backend.history.selectedOutput
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        font.family: Theme.monoFont
                        font.pixelSize: 11
                        color: pm.containsMouse ? Theme.accent : Theme.textMuted
                        Behavior on color { ColorAnimation { duration: Theme.fast } }
                        MouseArea {
                            id: pm
                            width: Math.min(outPath.contentWidth, outPath.width)
                            height: outPath.height
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: backend.revealPath(backend.history.selectedOutput)
                        }
                    }
                    LinkSmall {
                        objectName: "locateProject"
                        label: "Locate project\u2026"
                        accent: true
                        visible: backend.history.selectedConversion >= 0 && !pane.heldExists
                        onClicked: findProject.open()
                    }
                    LinkSmall {
                        objectName: "locateReport"
                        label: "Locate report\u2026"
                        accent: true
                        visible: backend.history.selectedConversion >= 0 && !pane.heldReportExists
                        onClicked: findReport.open()
                    }
                }
            }

            Text {
                id: noticeLine
                objectName: "convNotice"
                Layout.fillWidth: true
                visible: noticeT.running
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: Theme.danger
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeSmall
                Timer { id: noticeT; interval: 6000 }
                Connections {
                    target: backend
                    function onConversionNotice(text) { noticeLine.text = text; noticeT.restart() }
                }
            }

            // The problem note: the conversion ran into a problem on the application's side.
            Rectangle {
                id: problemNote
                objectName: "problemNote"
                Layout.fillWidth: true
                visible: backend.history.selectedConversion >= 0 && backend.history.selectedProblem !== ""
                readonly property bool sent: backend.history.selectedProblemSent !== ""
                implicitHeight: probRow.implicitHeight + 2 * Theme.s3
                radius: Theme.radiusSmall
                color: sent ? Theme.surface : Qt.rgba(Theme.colorOf(Theme.danger).r, Theme.colorOf(Theme.danger).g,
                                                      Theme.colorOf(Theme.danger).b, 0.10)
                border.color: sent ? Theme.border : Qt.rgba(Theme.colorOf(Theme.danger).r, Theme.colorOf(Theme.danger).g,
                                                            Theme.colorOf(Theme.danger).b, 0.55)
                RowLayout {
                    id: probRow
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: Theme.s4
                    anchors.rightMargin: Theme.s3
                    spacing: Theme.s3
                    Dot { size: 7; tone: problemNote.sent ? Theme.textFaint : Theme.danger }
                    Text {
                        objectName: "probText"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        color: Theme.text
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSizeSmall
                        lineHeight: 1.25
                        text: {
                            if (problemNote.sent) {
                                const p = String(backend.history.selectedProblemSent).split("-")
                                const day = new Date(Number(p[0]), Number(p[1]) - 1, Number(p[2]), 12, 0, 0)
                                return "A problem report for this conversion was prepared on " + Qt.formatDate(day, "d MMM") + "."
                            }
                            return backend.history.selectedConverted
                                ? "quorvel ran into a problem with this conversion. Send a problem report to have the problem fixed."
                                : "quorvel could not convert this " + pane.srcNoun + ". Send a problem report to have the problem fixed."
                        }
                    }
                    TextButton {
                        objectName: "probSend"
                        label: problemNote.sent ? "Send again" : "Send a problem report"
                        primary: !problemNote.sent
                        onClicked: pane.problemReportRequested([backend.history.selectedProblemId])
                    }
                }
            }

            Rectangle {
                id: reportCard
                objectName: "reportCard"
                Layout.fillWidth: true
                Layout.fillHeight: true
                radius: Theme.radius
                color: Theme.reportBg
                border.color: Theme.border
                readonly property bool shown: backend.history.selectedConversion >= 0
                Flickable {
                    id: reportView
                    objectName: "reportView"
                    anchors.fill: parent
                    anchors.margins: 1
                    visible: reportCard.shown
                    clip: true
                    interactive: false
                    boundsBehavior: Flickable.StopAtBounds
                    contentHeight: reportBody.implicitHeight + 2 * Theme.s6
                    contentWidth: Math.max(width, reportBody.x + reportBody.width + Theme.s6)
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
                    ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }
                    TextEdit {
                        id: reportBody
                        objectName: "reportText"
                        x: Theme.s6
                        y: Theme.s6
                        width: Math.max(reportView.width - 2 * Theme.s6 - 24, implicitWidth)
                        readOnly: true
                        selectByMouse: true
                        persistentSelection: true
                        wrapMode: TextEdit.NoWrap
                        textFormat: TextEdit.RichText
                        readonly property string plain: backend.history.selectedReportText
                        text: Theme.colorizeReport(plain, Theme.reportRed, Theme.reportAmber, Theme.monoFont,
                                                   Theme.fontSizeMono, Theme.reportInk)
                        color: Theme.reportInk
                        selectionColor: Theme.selection
                        selectedTextColor: Theme.text
                        font.family: Theme.monoFont
                        font.pixelSize: Theme.fontSizeMono
                        onPlainChanged: { reportView.contentY = 0; reportView.contentX = 0 }
                        MouseArea {
                            anchors.fill: parent
                            acceptedButtons: Qt.RightButton
                            hoverEnabled: true
                            cursorShape: Qt.IBeamCursor
                            onPressed: reportMenu.menuPressed()
                            onClicked: function (m) { reportMenu.popupFrom(reportBody, m.x, m.y) }
                        }
                        DarkMenu {
                            id: reportMenu
                            objectName: "reportMenu"
                            Action {
                                text: (reportBody.selectedText !== "" ? "Copy" : "Copy whole report") + "\t" + Theme.keys("Ctrl+C")
                                onTriggered: {
                                    if (reportBody.selectedText === "") reportBody.selectAll()
                                    reportBody.copy()
                                }
                            }
                            Action {
                                text: "Select all\t" + Theme.keys("Ctrl+A")
                                onTriggered: reportBody.selectAll()
                            }
                            DarkMenu.Sep {}
                            Action {
                                text: backend.history.selectedReportExists ? "Reveal report " + Theme.revealIn : "Find report\u2026"
                                onTriggered: backend.history.selectedReportExists ? backend.revealPath(backend.history.selectedReportPath)
                                                                          : findReport.open()
                            }
                        }
                    }
                    BriskWheel { target: reportView }
                    AutoScroll { target: reportView }
                }
                Text {
                    objectName: "reportEmpty"
                    visible: !reportCard.shown
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: Math.round((parent.height + pane.drawerLift - height) / 2)
                    text: "Click a conversion to read the report."
                    textFormat: Text.PlainText
                    color: Theme.reportInk
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeSmall
                }
                // The straight part of the left edge, lit while its handle is under the pointer.
                Rectangle {
                    objectName: "reportEdge"
                    x: 0
                    y: Theme.radius
                    width: 1
                    height: Math.max(0, parent.height - 2 * Theme.radius)
                    color: convDrag.containsMouse || convDrag.pressed ? Theme.borderStrong : Theme.clear(Theme.borderStrong)
                    Behavior on color { ColorAnimation { duration: Theme.fast } }
                }
                MouseArea {
                    id: convDrag
                    objectName: "convDrag"
                    x: -6
                    width: 12
                    height: parent.height
                    hoverEnabled: true
                    cursorShape: Qt.SplitHCursor
                    property real startX: 0
                    property int startW: 0
                    onPressed: function (m) { startX = mapToItem(null, m.x, 0).x; startW = convSplit.listW }
                    onPositionChanged: function (m) {
                        if (!pressed) return
                        const wanted = Math.floor(startW + mapToItem(null, m.x, 0).x - startX + 0.5)
                        const upper = Math.max(convSplit.dragMost, Math.min(startW, convSplit.most))
                        splitStore.listW = Math.max(convSplit.least, Math.min(upper, wanted))
                    }
                }
            }
        }
    }

    FileDialog {
        id: findProject
        title: "Where is this " + pane.destNoun + " now?"
        fileMode: FileDialog.OpenFile
        nameFilters: [backend.dawFileFilter(pane.heldDest), "All files (*)"]
        onAccepted: backend.history.relocateSelected(backend.localPath(selectedFile))
    }
    FileDialog {
        id: findReport
        title: "Where is this report now?"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Conversion reports (*.txt)", "All files (*)"]
        onAccepted: backend.history.relocateSelectedReport(backend.localPath(selectedFile))
    }
    DeleteConversionsDialog { id: deleteDlg }

    // The list takes the keyboard, but never from an open window over the pane (Escape must
    // still close it): then it waits until the last one has closed.
    property bool keysOwed: false
    function takeKeys(fromFilter) {
        if (Theme.popupsOpen > 0) { keysOwed = true; return }
        keysOwed = false
        if (visible && (fromFilter === true || !convFilter.activeFocus)) list.forceActiveFocus()
    }
    Connections {
        target: Theme
        function onPopupsOpenChanged() { if (Theme.popupsOpen === 0 && pane.keysOwed) pane.takeKeys() }
    }
    onKeyPaneChanged: if (keyPane === 2 && visible) takeKeys(true)
    // Shown, the list takes the keyboard on the next turn, so Up and Down read the reports.
    onVisibleChanged: if (visible) Qt.callLater(takeKeys)
}
