import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "OverrideTable.js" as Table

// The settings of one queue bucket for this run: over the strip, under a session's own pins.
// The settings shown are those of one conversion: reading the bucket's DAW, the pair, and
// writing the destination picked here. Locked, and shown so, while a run holds the queue.
SettingsDialogFrame {
    id: dlg
    objectName: "bucketSettingsDlg"
    property string daw: ""
    property string pickedDest: ""
    readonly property string dawLabel: backend.dawName(daw)
    readonly property string noun: backend.dawNoun(daw, 1)
    readonly property string nouns: backend.dawNoun(daw, 2)
    readonly property var info: { stamp; backend.queue.bucketRev; return backend.queue.bucket(daw) }
    readonly property var dests: info && info.dests ? info.dests : []
    readonly property int sessionCount: info && info.count ? info.count : 0
    readonly property string outNoun: dests.length > 0 ? backend.dawNoun(dests[0], 1) : "project"
    readonly property int changed: { stamp; return backend.queue.bucketOverrideCount(daw) }
    readonly property string tab: dests.indexOf(pickedDest) >= 0 ? pickedDest : (dests.length > 0 ? dests[0] : "")
    readonly property var tabKeys: daw === "" ? [] : Table.keysFor(backend, daw, tab === "" ? [] : [tab])
    readonly property var items: Table.pick(Table.defs, tabKeys)
    readonly property bool locked: backend.runner.queueLocked
    readonly property string title: Table.bucketTitle(dawLabel, nouns, sessionCount, Theme.num)
    signal chooseFolder(string daw)
    signal chooseReportFolder(string daw)

    implicitWidth: 720
    // Drawn inside the main window, the window is held to its height as well as the screen's.
    readonly property real room: Math.min(Screen.desktopAvailableHeight, parent ? parent.height : Screen.desktopAvailableHeight)
    width: implicitWidth

    function openFor(d) {
        const same = d === daw
        daw = d
        body.menusOpen = 0
        presetCtl.reset()
        unrefuse()
        beginEdit(same)
    }
    function destToggled(d, on) {
        if (!on && dests.length < 2) {
            refuse()
            return
        }
        unrefuse()
        backend.queue.setBucketDest(daw, d, on)
    }
    function commitSuffix() { body.commitSuffix() }
    onAboutToCommit: body.commitSuffix()
    onOpened: bodyView.contentY = 0

    readonly property bool typing: body.suffixField.activeFocus
    readonly property bool aside: body.menusOpen > 0 || presetCtl.busy
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: dlg.visible && !dlg.typing && !dlg.aside
        autoRepeat: false
        onActivated: dlg.close()
    }
    Shortcut {
        sequence: "Escape"
        enabled: dlg.visible && !dlg.aside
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
            anchors.fill: parent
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
                Text {
                    objectName: "dialogTitle"
                    Layout.fillWidth: true
                    text: dlg.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.text
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeTitle
                    font.weight: Font.DemiBold
                }
                PresetControl {
                    id: presetCtl
                    objectName: "presetCtl"
                    session: true
                    bucket: dlg.daw
                    implicitWidth: 240
                    Layout.preferredWidth: 240
                    Layout.alignment: Qt.AlignVCenter
                }
                CloseX { onClicked: dlg.close() }
            }
            Text {
                objectName: "summary"
                Layout.fillWidth: true
                text: Table.bucketSummary(dlg.changed, dlg.noun, dlg.nouns)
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
                Layout.fillWidth: true
                spacing: Theme.s2
                readonly property var all: dlg.daw === "" ? [] : backend.destinationsFor(dlg.daw)
                RowLayout {
                    spacing: Theme.s4
                    Text { text: "Converts to"; color: Theme.text; font.family: Theme.uiFont; font.pixelSize: Theme.fontSize }
                    DestLabel {
                        visible: destsBox.all.length < 2
                        showExt: true
                        selected: true
                        daw: dlg.dests.length > 0 ? dlg.dests[0] : ""
                    }
                    DestPick {
                        id: destPickCtl
                        visible: destsBox.all.length >= 2
                        Layout.preferredWidth: 300
                        all: destsBox.all
                        chosen: dlg.dests
                        locked: dlg.locked
                        onToggled: function (d, on) { dlg.destToggled(d, on) }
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
                        text: destsBox.all.length < 2 ? "" : "For all " + dlg.nouns + " in this bucket, unless one has its own."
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
                        text: "A bucket needs at least one destination."
                    }
                }
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.rule }
            Flickable {
                id: bodyView
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(bodyCol.implicitHeight, Math.max(240, dlg.room - 360))
                contentHeight: bodyCol.implicitHeight
                contentWidth: width
                boundsBehavior: Flickable.StopAtBounds
                flickableDirection: Flickable.VerticalFlick
                interactive: contentHeight > height + 1
                clip: true
                ScrollBar.vertical: ScrollBar { policy: bodyView.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
                ColumnLayout {
                    id: bodyCol
                    width: bodyView.width - (bodyView.interactive ? 14 : 0)
                    spacing: Theme.s3
                    RowLayout {
                        spacing: Theme.s2
                        Text {
                            text: dlg.dests.length > 1 ? "Settings for converting to" : "Settings for converting to " + backend.dawName(dlg.tab)
                            textFormat: Text.PlainText
                            color: Theme.text
                            font.family: Theme.uiFont
                            font.pixelSize: Theme.fontSize
                            font.weight: Font.DemiBold
                        }
                        Repeater {
                            model: dlg.dests.length > 1 ? dlg.dests : []
                            TextButton {
                                required property string modelData
                                label: backend.dawName(modelData)
                                primary: dlg.tab === modelData
                                onClicked: dlg.pickedDest = modelData
                            }
                        }
                    }
                    Text {
                        visible: dlg.items.length === 0
                        text: "No settings of its own yet for " + dlg.dawLabel + " to " + backend.dawName(dlg.tab) + "."
                        textFormat: Text.PlainText
                        color: Theme.textFaint
                        font.family: Theme.uiFont
                        font.pixelSize: Theme.fontSizeSmall
                    }
                    OverrideRows {
                        id: body
                        Layout.fillWidth: true
                        bucket: true
                        daw: dlg.daw
                        stamp: dlg.stamp
                        outNoun: dlg.outNoun
                        toggles: dlg.items
                        modes: []
                        locked: dlg.locked
                        onChanged: dlg.stamp += 1
                        onChooseFolder: { dlg.askFolder(); dlg.chooseFolder(dlg.daw) }
                        onChooseReportFolder: { dlg.askFolder(); dlg.chooseReportFolder(dlg.daw) }
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: Theme.s3
                spacing: Theme.s2
                TextButton { label: "Copy settings"; onClicked: backend.queue.copyBucketSettings(dlg.daw) }
                TextButton {
                    label: "Paste settings"
                    enabled: backend.queue.hasCopiedSettings && !dlg.locked
                    onClicked: { backend.queue.pasteBucketSettings(dlg.daw); dlg.stamp += 1 }
                }
                Item { Layout.fillWidth: true }
                TextButton {
                    objectName: "restoreDefaults"
                    label: "Restore defaults"
                    enabled: dlg.changed > 0 && !dlg.locked
                    onClicked: { backend.queue.restoreBucketDefaults(dlg.daw); presetCtl.loaded = ""; dlg.stamp += 1 }
                }
                TextButton { objectName: "done"; label: "Done"; primary: true; onClicked: dlg.close() }
            }
        }
    }
    readonly property alias body: body
    readonly property alias bodyFlick: bodyView
    readonly property alias presetControl: presetCtl
}
