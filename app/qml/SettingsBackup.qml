import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The settings backup: export the settings, presets and DAW colours to one file, or read such
// a file back in place of the current ones after one confirmation. The pickers belong to the
// main window; it hands the chosen path back through finishExport and startImport.
ColumnLayout {
    id: sec
    spacing: Theme.s3
    property string note: ""
    property bool noteBad: false
    property string pendingName: ""
    property int pendingSettings: 0
    property int pendingPresets: 0
    property string pendingTheme: "dark"
    readonly property alias confirm: confirm
    signal fileDialogAsked(string kind)

    function finishExport(path) {
        const r = backend.settings.exportSettings(path)
        note = r.message
        noteBad = !r.ok
    }
    function startImport(path) {
        const r = backend.settings.prepareSettingsImport(path)
        if (!r.ok) {
            note = r.message
            noteBad = true
            return false
        }
        pendingName = r.name
        pendingSettings = r.settings
        pendingPresets = r.presets
        pendingTheme = r.theme
        note = ""
        noteBad = false
        confirm.open()
        return true
    }
    function replaceNow() {
        if (pendingTheme !== backend.settings.themeMode) Theme.beginSwitch()
        const r = backend.settings.applySettingsImport()
        note = r.message
        noteBad = !r.ok
    }
    function shortName(n) { return n.length <= 40 ? n : n.substring(0, 39) + "\u2026" }
    function countsText(s, p) {
        return "The file holds " + s + (s === 1 ? " setting" : " settings") + " and " + p
               + (p === 1 ? " preset" : " presets")
               + ". Undo brings the current ones back. The folders and the queue stay as they are."
    }

    Text {
        Layout.topMargin: Theme.s3
        text: "Settings backup"
        color: Theme.textFaint
        font.family: Theme.uiFont
        font.pixelSize: 11
        font.weight: Font.Medium
        font.capitalization: Font.AllUppercase
        font.letterSpacing: 0.8
    }
    Text {
        Layout.topMargin: -Theme.s2
        text: "One file with the settings, presets and DAW colors."
        color: Theme.textFaint
        font.family: Theme.uiFont
        font.pixelSize: Theme.fontSizeSmall
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: Theme.s3
        TextButton { label: "Export settings\u2026"; onClicked: sec.fileDialogAsked("export") }
        TextButton {
            objectName: "importButton"
            label: "Import settings\u2026"
            enabled: !backend.runner.converting
            onClicked: sec.fileDialogAsked("import")
        }
        Text {
            objectName: "backupNote"
            Layout.fillWidth: true
            visible: sec.note !== "" || backend.runner.converting
            text: sec.note !== "" ? sec.note : "Finish or cancel conversion to import."
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: sec.noteBad || sec.note === "" ? Theme.attention : Theme.textMuted
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSizeSmall
        }
    }

    Popup {
        id: confirm
        objectName: "replaceSettings"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        implicitWidth: 480
        width: implicitWidth
        padding: Theme.s6
        closePolicy: Popup.CloseOnEscape
        Overlay.modal: Rectangle { color: Theme.isVeiled(confirm) ? "transparent" : Theme.dim }
        background: Rectangle {
            color: Theme.raised
            border.color: Theme.border
            radius: Theme.radius
            PopupGrip { popup: confirm }
        }
        readonly property PopupCount counter: PopupCount { popup: confirm }
        onClosed: backend.settings.dropSettingsImport()
        // The file is applied before the close drops it.
        function go() {
            sec.replaceNow()
            confirm.close()
        }
        contentItem: ColumnLayout {
            spacing: Theme.s3
            RowLayout {
                Layout.fillWidth: true
                Text {
                    Layout.fillWidth: true
                    text: "Replace settings?"
                    color: Theme.text
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeTitle
                    font.weight: Font.DemiBold
                }
                CloseX { onClicked: confirm.close() }
            }
            Text {
                objectName: "replaceQuestion"
                Layout.fillWidth: true
                Layout.maximumWidth: confirm.availableWidth
                text: "Replace the current settings and presets with the ones in " + sec.shortName(sec.pendingName) + "?"
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: Theme.textMuted
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSize
                lineHeight: 1.3
            }
            Text {
                objectName: "replaceCounts"
                Layout.fillWidth: true
                Layout.maximumWidth: confirm.availableWidth
                text: sec.countsText(sec.pendingSettings, sec.pendingPresets)
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: Theme.textFaint
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeSmall
                lineHeight: 1.3
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: Theme.s3
                Item { Layout.fillWidth: true }
                TextButton { label: "Cancel"; onClicked: confirm.close() }
                TextButton { objectName: "replaceButton"; label: "Replace"; primary: true; onClicked: confirm.go() }
            }
        }
        Shortcut { sequence: "Return"; autoRepeat: false; enabled: confirm.visible; onActivated: confirm.go() }
        Shortcut { sequence: "Enter"; autoRepeat: false; enabled: confirm.visible; onActivated: confirm.go() }
    }
}
