import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "OverrideTable.js" as Table

// The settings of one queued session laid over the bucket's and the strip's: each setting
// follows, or is pinned On or Off. With the clicked session among several highlighted ones the
// changes reach them all. Done and the × keep; Escape puts the queue back as it was at opening.
SettingsDialogFrame {
    id: dlg
    objectName: "rowSettingsDlg"
    property int forRow: -1
    property string rowName: ""
    property int count: 1
    readonly property int row: forRow
    readonly property string name: rowName
    readonly property string noun: { stamp; return backend.rowNoun(forRow, 1) }
    readonly property string outNoun: { stamp; return backend.rowOutNoun(forRow, 1) }
    readonly property string rowFrom: { stamp; return backend.queue.rowDaw(forRow) }
    readonly property bool bk: { stamp; return backend.queue.bucketHasSettings(rowFrom) }
    readonly property int changed: { stamp; return backend.queue.rowOverrideCount(forRow) }
    readonly property bool locked: backend.runner.queueLocked
    readonly property var rowKeys: { stamp; return rowFrom === "" ? null : Table.keysFor(backend, rowFrom, backend.queue.rowDests(forRow)) }
    readonly property var shownToggles: Table.pick(Table.toggles, rowKeys)
    readonly property var shownModes: Table.pick(Table.modes, rowKeys)
    readonly property string title: Table.rowTitle(count, backend.queueNoun(2, backend.queue.bucketRev), Theme.num)
    readonly property string refusal: "A " + noun + " needs at least one destination."
    signal chooseFolder(int row)
    signal chooseReportFolder(int row)

    implicitWidth: 720
    // Drawn inside the main window, the window is held to its height as well as the screen's.
    readonly property real room: Math.min(Screen.desktopAvailableHeight, parent ? parent.height : Screen.desktopAvailableHeight)
    width: implicitWidth

    function openFor(r, n) {
        const same = r === forRow
        forRow = r
        rowName = n
        count = backend.queue.selectionCountFor(r)
        body.menusOpen = 0
        presetCtl.reset()
        unrefuse()
        beginEdit(same)
        Qt.callLater(function () { blank.forceActiveFocus() })
    }
    // A tick of the destinations: the last one never unticks.
    function destToggled(daw, on) {
        if (!on && backend.queue.rowDests(forRow).length < 2) {
            refuse()
            return
        }
        unrefuse()
        backend.queue.setRowDest(forRow, daw, on)
    }
    function commitSuffix() { body.commitSuffix() }
    function keepName() {
        const t = nameField.text.trim()
        if (t !== "" && t !== backend.queue.rowBaseName(forRow)) {
            backend.queue.setRowName(forRow, t)
            stamp += 1
        }
        nameField.text = Qt.binding(function () { return nameField.shown })
    }
    onAboutToCommit: {
        body.commitSuffix()
        if (nameField.activeFocus) keepName()
    }
    onOpened: bodyView.contentY = 0


    readonly property bool typing: body.suffixField.activeFocus || nameField.activeFocus
    readonly property bool aside: body.menusOpen > 0 || presetCtl.busy
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: dlg.visible && !dlg.typing && !dlg.aside
        autoRepeat: false
        onActivated: dlg.close()
    }
    Shortcut {
        sequence: "Escape"
        enabled: dlg.visible && !dlg.aside && !(nameField.activeFocus && nameField.text !== backend.queue.rowBaseName(dlg.forRow))
        autoRepeat: false
        onActivated: dlg.cancel()
    }
    Shortcut {
        sequences: [StandardKey.Undo]
        enabled: dlg.visible && !dlg.typing && !presetCtl.naming
        onActivated: backend.queue.undoKey()
    }
    Shortcut {
        sequences: [StandardKey.Redo]
        enabled: dlg.visible && !dlg.typing && !presetCtl.naming
        onActivated: backend.queue.redoKey()
    }
    Shortcut {
        sequences: [StandardKey.Save]
        enabled: dlg.visible && !dlg.typing && !presetCtl.busy
        autoRepeat: false
        onActivated: presetCtl.shortcutSave()
    }

    contentItem: Item {
        implicitHeight: col.implicitHeight
        MouseArea {
            id: blank
            objectName: "blank"
            anchors.fill: parent
            focus: true
            onPressed: function (e) {
                forceActiveFocus()
                e.accepted = false
            }
        }
        ColumnLayout {
            id: col
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: Theme.s3
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.s2
                Text {
                    objectName: "dialogTitle"
                    Layout.fillWidth: dlg.count > 1
                    text: dlg.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.text
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeTitle
                    font.weight: Font.DemiBold
                }
                Rectangle {
                    id: nameBox
                    objectName: "nameBox"
                    visible: dlg.count <= 1
                    Layout.fillWidth: true
                    implicitHeight: 28
                    radius: Theme.radiusSmall
                    color: Theme.surface
                    readonly property bool renamed: { dlg.stamp; return backend.queue.rowRenamed(dlg.forRow) }
                    border.color: nameField.activeFocus || renamed ? Theme.accent : Theme.border
                    Behavior on border.color { ColorAnimation { duration: Theme.fast } }
                    enabled: !dlg.locked
                    opacity: enabled ? 1 : 0.5
                    TextInput {
                        id: nameField
                        objectName: "nameField"
                        readonly property string shown: {
                            dlg.stamp
                            const s = backend.queue.rowNameWithSuffix(dlg.forRow, dlg.body.suffixField.text)
                            return s !== "" ? s : dlg.rowName
                        }
                        anchors.fill: parent
                        anchors.leftMargin: Theme.s2
                        anchors.rightMargin: nameBox.renamed ? 24 : Theme.s2
                        verticalAlignment: TextInput.AlignVCenter
                        clip: true
                        maximumLength: 100
                        selectByMouse: true
                        selectionColor: Theme.selection
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSize
                        color: nameBox.renamed && !activeFocus ? Theme.accent : Theme.text
                        text: shown
                        onActiveFocusChanged: {
                            if (activeFocus) {
                                text = backend.queue.rowBaseName(dlg.forRow)
                                selectAll()
                            } else if (!nameClear.containsMouse) {
                                dlg.keepName()
                            }
                        }
                        Keys.onPressed: function (e) {
                            if (e.isAutoRepeat) return
                            if (e.key === Qt.Key_Return || e.key === Qt.Key_Enter) {
                                dlg.keepName()
                                blank.forceActiveFocus()
                                e.accepted = true
                            } else if (e.key === Qt.Key_Escape && text !== backend.queue.rowBaseName(dlg.forRow)) {
                                text = backend.queue.rowBaseName(dlg.forRow)
                                blank.forceActiveFocus()
                                e.accepted = true
                            }
                        }
                    }
                    Text {
                        anchors.right: parent.right
                        anchors.rightMargin: Theme.s2
                        anchors.verticalCenter: parent.verticalCenter
                        text: "\u2715"
                        font.pixelSize: 12
                        color: nameClear.containsMouse ? Theme.text : Theme.textFaint
                        opacity: nameBox.renamed ? 1 : 0
                        MouseArea {
                            id: nameClear
                            anchors.fill: parent
                            anchors.margins: -6
                            enabled: nameBox.renamed
                            hoverEnabled: true
                            onClicked: {
                                backend.queue.setRowName(dlg.forRow, "")
                                dlg.stamp += 1
                                nameField.text = Qt.binding(function () { return nameField.shown })
                            }
                        }
                    }
                }
                PresetControl {
                    id: presetCtl
                    objectName: "presetCtl"
                    session: true
                    forRow: dlg.forRow
                    implicitWidth: 240
                    Layout.preferredWidth: 240
                    Layout.alignment: Qt.AlignVCenter
                }
                CloseX { onClicked: dlg.close() }
            }
            Text {
                objectName: "summary"
                Layout.fillWidth: true
                text: Table.rowSummary(dlg.changed, dlg.bk, dlg.noun)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textMuted
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeSmall
            }
            Text {
                objectName: "lockLine"
                visible: dlg.locked
                Layout.fillWidth: true
                text: "Locked while converting. Pause to make changes."
                textFormat: Text.PlainText
                color: Theme.attention
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeSmall
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.rule }
            ColumnLayout {
                id: destsBox
                objectName: "destsBox"
                Layout.fillWidth: true
                spacing: Theme.s2
                readonly property var all: { dlg.stamp; return dlg.rowFrom === "" ? [] : backend.destinationsFor(dlg.rowFrom) }
                readonly property var chosen: { dlg.stamp; return backend.queue.rowDests(dlg.forRow) }
                readonly property bool own: { dlg.stamp; return backend.queue.rowKeepsOwnDests(dlg.forRow) }
                RowLayout {
                    spacing: Theme.s4
                    Text {
                        text: "Converts to"
                        color: Theme.text
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSize
                    }
                    DestLabel {
                        visible: destsBox.all.length < 2
                        showExt: true
                        selected: true
                        daw: destsBox.chosen.length > 0 ? destsBox.chosen[0] : ""
                    }
                    DestPick {
                        id: destPickCtl
                        objectName: "destPickCtl"
                        visible: destsBox.all.length >= 2
                        Layout.preferredWidth: 300
                        all: destsBox.all
                        chosen: destsBox.chosen
                        own: destsBox.own
                        locked: dlg.locked
                        resetText: "Use the " + backend.dawName(dlg.rowFrom) + " destinations"
                        onToggled: function (daw, on) { dlg.destToggled(daw, on) }
                        onResetRequested: {
                            dlg.unrefuse()
                            backend.queue.clearRowDests(dlg.forRow)
                        }
                    }
                    Item { Layout.fillWidth: true }
                }
                Item {
                    Layout.fillWidth: true
                    implicitHeight: sample.height
                    Text { id: sample; visible: false; text: "Ag"; font.family: Theme.uiFont; font.pixelSize: Theme.fontSizeSmall }
                    Text {
                        width: parent.width
                        opacity: 1 - dlg.refuseOpacity
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        color: Theme.textMuted
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSizeSmall
                        text: destsBox.all.length < 2 ? "" : destsBox.own ? "Set for this " + dlg.noun + " only."
                            : "As set for all " + backend.dawName(dlg.rowFrom) + " " + backend.dawNoun(dlg.rowFrom, 2) + "."
                    }
                    Text {
                        objectName: "refusal"
                        width: parent.width
                        opacity: dlg.refuseOpacity
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        color: Theme.attention
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSizeSmall
                        text: dlg.refusal
                    }
                }
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.rule }
            Flickable {
                id: bodyView
                objectName: "bodyView"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(body.implicitHeight, Math.max(240, dlg.room - 330))
                contentHeight: body.implicitHeight
                contentWidth: width
                boundsBehavior: Flickable.StopAtBounds
                flickableDirection: Flickable.VerticalFlick
                interactive: contentHeight > height + 1
                clip: true
                ScrollBar.vertical: ScrollBar { policy: bodyView.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
                OverrideRows {
                    id: body
                    width: bodyView.width - (bodyView.interactive ? 14 : 0)
                    forRow: dlg.forRow
                    stamp: dlg.stamp
                    word: dlg.bk ? "bucket" : "strip"
                    outNoun: dlg.outNoun
                    toggles: dlg.shownToggles
                    modes: dlg.shownModes
                    locked: dlg.locked
                    onChanged: dlg.stamp += 1
                    onChooseFolder: { dlg.askFolder(); dlg.chooseFolder(dlg.forRow) }
                    onChooseReportFolder: { dlg.askFolder(); dlg.chooseReportFolder(dlg.forRow) }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: Theme.s3
                spacing: Theme.s2
                TextButton { label: "Copy settings"; onClicked: backend.queue.copyRowSettings(dlg.forRow) }
                TextButton {
                    label: "Paste settings"
                    enabled: backend.queue.hasCopiedSettings && !dlg.locked
                    onClicked: { backend.queue.pasteRowSettings(dlg.forRow); dlg.stamp += 1 }
                }
                Item { Layout.fillWidth: true }
                TextButton {
                    objectName: "restoreDefaults"
                    label: "Restore defaults"
                    enabled: dlg.changed > 0 && !dlg.locked
                    onClicked: { backend.queue.restoreRowDefaults(dlg.forRow); presetCtl.loaded = ""; dlg.stamp += 1 }
                }
                TextButton { objectName: "done"; label: "Done"; primary: true; onClicked: dlg.close() }
            }
        }
    }
    readonly property alias body: body
    readonly property alias destPicker: destPickCtl
    readonly property alias bodyFlick: bodyView
    readonly property alias presetControl: presetCtl
    function devUntickFirst() { destPickCtl.devToggle(0) }
    function devRefuse() { refuse() }
}
