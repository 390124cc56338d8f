import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The small window that asks the preset bar for one name, for Save As or for Rename. It checks
// the name against the stored presets while it is typed and hands the confirmed name, trimmed,
// to its owner through chosen(name); it saves and renames nothing itself.
Popup {
    id: dlg
    property bool renaming: false
    property string was: ""
    property bool row: false
    readonly property string typed: field.text.trim()
    readonly property bool exists: {
        backend.queue.presetRev
        return typed !== "" && backend.queue.presetExists(typed, row)
    }
    readonly property bool clash: typed !== "" && typed !== was && exists
    readonly property bool reserved: typed !== "" && backend.queue.presetNameReserved(typed)
    readonly property bool canGo: typed !== "" && !reserved && !(renaming && clash)
    readonly property string hint: reserved ? "Default is the built-in preset. Choose another name."
                                   : renaming && clash ? "A preset with this name exists."
                                   : !renaming && exists ? "A preset with this name exists. Saving replaces the stored settings."
                                   : row ? "The settings pinned on this session are saved in the preset."
                                   : "Destination and copy media settings are not saved in a preset."
    readonly property string goLabel: renaming ? "Rename" : (exists ? "Replace" : "Save")
    readonly property alias field: field
    signal chosen(string name)

    function openSave(suggest) {
        renaming = false
        was = ""
        field.text = suggest
        open()
    }
    function openRename(name) {
        renaming = true
        was = name
        field.text = name
        open()
    }
    function go() {
        if (!canGo) return
        const name = typed
        close()
        chosen(name)
    }
    function frontOf(item) {
        const w = item ? item.Window.window : null
        if (!w) return
        w.raise()
        w.requestActivate()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    width: 420
    implicitWidth: 420
    padding: Theme.s6
    closePolicy: Popup.CloseOnEscape
    Overlay.modal: Rectangle { color: Theme.isVeiled(dlg) ? "transparent" : Theme.dim }
    background: Rectangle {
        color: Theme.raised
        border.color: Theme.border
        radius: Theme.radius
        PopupGrip { popup: dlg; blankClickEndsTyping: true }
    }
    readonly property PopupCount counter: PopupCount { popup: dlg }
    onOpened: {
        field.forceActiveFocus()
        field.selectAll()
        Qt.callLater(function () { dlg.frontOf(dlg.contentItem) })
    }
    onClosed: Qt.callLater(function () { dlg.frontOf(dlg.parent) })

    contentItem: ColumnLayout {
        spacing: Theme.s3
        RowLayout {
            Layout.fillWidth: true
            Text {
                objectName: "presetNameTitle"
                Layout.fillWidth: true
                text: dlg.renaming ? "Rename preset" : "Save preset as"
                textFormat: Text.PlainText
                color: Theme.text
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeTitle
                font.weight: Font.DemiBold
            }
            CloseX { onClicked: dlg.close() }
        }
        Rectangle {
            Layout.fillWidth: true
            height: 28
            radius: Theme.radiusSmall
            color: Theme.surface
            border.color: field.activeFocus ? Theme.accent : Theme.border
            Behavior on border.color { ColorAnimation { duration: Theme.fast } }
            TextInput {
                id: field
                objectName: "presetNameField"
                anchors.fill: parent
                anchors.leftMargin: Theme.s2
                anchors.rightMargin: Theme.s2
                verticalAlignment: TextInput.AlignVCenter
                clip: true
                maximumLength: 60
                color: Theme.text
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSize
                selectByMouse: true
                selectionColor: Theme.selection
                selectedTextColor: Theme.text
                Keys.onReturnPressed: function (event) { event.accepted = true; dlg.go() }
                Keys.onEnterPressed: function (event) { event.accepted = true; dlg.go() }
                IBeamArea {}
                EditMenu {}
            }
        }
        Text {
            objectName: "presetNameHint"
            Layout.fillWidth: true
            text: dlg.hint
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: dlg.clash || dlg.reserved ? Theme.attention : Theme.textFaint
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSizeSmall
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: Theme.s2
            spacing: Theme.s2
            Item { Layout.fillWidth: true }
            TextButton { label: "Cancel"; onClicked: dlg.close() }
            TextButton {
                objectName: "presetNameGo"
                label: dlg.goLabel
                primary: true
                enabled: dlg.canGo
                onClicked: dlg.go()
            }
        }
    }
}
