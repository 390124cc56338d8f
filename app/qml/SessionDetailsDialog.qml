import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Everything known about one queued session, as a snapshot taken when the window opens: the
// file, its audio, where its project and report will be written, and its status. Every path
// can be copied or shown in the file manager.
Popup {
    id: dlg
    objectName: "detailsDlg"
    property var d: ({})
    readonly property string noun: d.noun ? d.noun : backend.libraryWord(1)
    readonly property string outNoun: d.outNoun ? d.outNoun : backend.outNoun(1, 0)
    readonly property bool renamed: (d.name || "") !== (d.session || "")
    property int row: -1

    function openFor(r) {
        row = r
        d = backend.queue.rowDetails(r) || ({})
        open()
    }
    function formatName(ext) {
        if (!ext) return ""
        if (ext === "zud") return "Pro Tools session (.zud), Pro Tools 10 or later"
        if (ext === "ptf") return "Pro Tools session (.ptf), Pro Tools 7 to 9"
        if (ext === "pts") return "Pro Tools session (.pts), Pro Tools 5 to 6"
        const line = backend.fileKindLine("x." + ext)
        return line !== "" ? line : "." + ext
    }
    function audioLine() {
        const files = d.audioFiles || 0, missing = d.audioMissing || 0
        if (d.mediaByFile === true) {
            const named = files + missing
            return named + (named === 1 ? " file named by this " : " files named by this ") + noun
                   + (files > 0 ? ", " + (d.audioSize || "") + " on disk" : "") + (missing > 0 ? ". " + missing + " not found" : "")
        }
        if (d.audioExists !== true) return "No Audio Files folder beside this " + noun
        if (files === 0) return "Empty"
        return files + (files === 1 ? " file, " : " files, ") + (d.audioSize || "")
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    implicitWidth: 600
    width: implicitWidth
    padding: Theme.s6
    closePolicy: Popup.CloseOnEscape
    Overlay.modal: Rectangle { color: Theme.isVeiled(dlg) ? "transparent" : Theme.dim }
    background: Rectangle {
        color: Theme.raised
        border.color: Theme.border
        radius: Theme.radius
        PopupGrip { popup: dlg }
    }
    readonly property PopupCount counter: PopupCount { popup: dlg }
    onOpened: column.forceActiveFocus()

    component LinkBit: Text {
        id: link
        property string label: ""
        signal clicked()
        text: label
        font.family: Theme.uiFont
        font.pixelSize: 11
        color: linkArea.containsMouse ? Theme.accent : Theme.textFaint
        Behavior on color { ColorAnimation { duration: Theme.fast } }
        MouseArea {
            id: linkArea
            anchors.fill: parent
            anchors.margins: -3
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: link.clicked()
        }
    }
    component Field: RowLayout {
        id: field
        property string label: ""
        property string value: ""
        property string note: ""
        property bool path: false
        property string revealTarget: value
        property bool dim: false
        Layout.fillWidth: true
        spacing: Theme.s3
        Text {
            Layout.preferredWidth: 104
            Layout.alignment: Qt.AlignTop
            text: field.label
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSizeSmall
        }
        TextEdit {
            objectName: "value"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            readOnly: true
            selectByMouse: true
            activeFocusOnPress: false
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.WrapAnywhere
            text: field.value + (field.note !== "" ? "  \u00b7  " + field.note : "")
            color: field.dim ? Theme.textFaint : Theme.text
            selectionColor: Theme.selection
            selectedTextColor: Theme.text
            font.family: field.path ? Theme.monoFont : Theme.uiFont
            font.pixelSize: field.path ? Theme.fontSizeMono : Theme.fontSizeSmall
        }
        LinkBit {
            Layout.alignment: Qt.AlignTop
            visible: field.path && field.value !== "" && field.value !== "\u2014"
            label: "Copy"
            onClicked: shell.copyText(field.value)
        }
        LinkBit {
            Layout.alignment: Qt.AlignTop
            visible: field.path && field.revealTarget !== "" && field.revealTarget !== "\u2014" && !field.dim
            label: "Display"
            onClicked: backend.revealPath(field.revealTarget)
        }
    }
    component Section: ColumnLayout {
        id: section
        property string title: ""
        default property alias fields: holder.data
        Layout.fillWidth: true
        spacing: Theme.s1
        Text {
            text: section.title
            textFormat: Text.PlainText
            color: Theme.textFaint
            font.family: Theme.uiFont
            font.pixelSize: 11
            font.weight: Font.Medium
            font.letterSpacing: 0.8
            font.capitalization: Font.AllUppercase
        }
        ColumnLayout { id: holder; Layout.fillWidth: true; spacing: Theme.s1 }
    }

    contentItem: ColumnLayout {
        id: column
        spacing: Theme.s4
        focus: true
        Keys.onEscapePressed: dlg.close()
        Keys.onReturnPressed: function (e) { if (!e.isAutoRepeat) dlg.close() }
        Keys.onEnterPressed: function (e) { if (!e.isAutoRepeat) dlg.close() }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "dialogTitle"
                Layout.fillWidth: true
                text: dlg.d.name || ""
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                color: Theme.text
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeTitle
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "subLine"
                Layout.fillWidth: true
                text: dlg.renamed ? "Renamed from " + dlg.d.session : dlg.formatName(dlg.d.format)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.textMuted
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeSmall
            }
        }
        Text {
            Layout.fillWidth: true
            visible: dlg.d.exists === false
            text: "The " + dlg.noun + " file is no longer at this path. The file may have been moved, renamed or deleted."
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Theme.danger
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSizeSmall
        }
        Section {
            title: backend.capital(dlg.noun) + " file"
            Field { label: "File"; value: dlg.d.fileName || "" }
            Field { label: "Folder"; value: dlg.d.folder || ""; path: true; revealTarget: dlg.d.path || "" }
            Field { label: "Size"; value: dlg.d.size ? dlg.d.size + "  (" + dlg.d.sizeExact + ")" : "\u2014" }
            Field { label: "Modified"; value: dlg.d.modified || "\u2014" }
            Field { visible: dlg.renamed; label: "Format"; value: dlg.formatName(dlg.d.format) }
        }
        Section {
            title: "Audio"
            Field {
                visible: dlg.d.mediaByFile !== true
                label: "Folder"
                value: dlg.d.audioFolder || ""
                path: true
                dim: dlg.d.audioExists !== true
            }
            Field { label: "Contents"; value: dlg.audioLine() }
            Field {
                visible: (dlg.d.sharedWith || 0) > 0
                label: "Shared"
                value: "The same audio as " + (dlg.d.sharedWith || 0) + " other "
                       + backend.queueNoun(dlg.d.sharedWith || 0, backend.queue.bucketRev) + " in the queue. The audio is copied once."
            }
        }
        Section {
            title: "File will be written to"
            Field {
                label: backend.capital(dlg.outNoun) + " folder"
                value: dlg.d.destFolder || "\u2014"
                note: dlg.d.destIsDefault === false ? "chosen for this " + dlg.noun : ""
                path: true
            }
            Field { label: backend.capital(dlg.outNoun) + " file"; value: dlg.d.output || "\u2014"; path: true }
            Field {
                label: "Report"
                value: dlg.d.reportFolder ? dlg.d.reportFolder : "Beside " + dlg.outNoun
                note: dlg.d.reportOverridden === true ? "chosen for this " + dlg.noun : ""
                path: !!dlg.d.reportFolder
            }
        }
        Section {
            title: "Status"
            Field { label: "Check"; value: dlg.d.state || "Not checked yet" }
            Field {
                visible: typeof dlg.d.tracks === "number" && dlg.d.tracks >= 0
                label: "Contents"
                value: (dlg.d.tracks || 0) + (dlg.d.tracks === 1 ? " track \u00b7 " : " tracks \u00b7 ") + (dlg.d.plugins || "")
            }
            Field { label: "Converts"; value: dlg.d.ticked === true ? "Yes, selected" : "No, not selected" }
            Field { label: "Settings"; value: (dlg.d.pinnedCount || 0) > 0 ? dlg.d.pinned : "Same as the settings strip" }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: Theme.s2
            Item { Layout.fillWidth: true }
            TextButton { label: "Close"; primary: true; onClicked: dlg.close() }
        }
    }
}
