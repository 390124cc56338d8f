import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "Help.js" as Help

// What the report windows share: the words typed, the ticks of what goes with them, a reply
// address, the whole text as it will leave the machine, and the outcome of a sending.
ColumnLayout {
    id: form
    property alias words: note.text
    property alias replyTo: reply.text
    readonly property bool replyOk: Help.replyOk(reply.text)
    // The full text, shown when asked for before anything is sent.
    property string preview: ""
    property bool previewing: false
    property string status: ""
    property bool statusBad: false
    default property alias ticks: tickColumn.data

    // A tick box with its words; a click on either switches it.
    component Tick: RowLayout {
        id: tick
        property string label: ""
        property bool checked: false
        spacing: Theme.s2
        Checkbox {
            size: 16
            checked: tick.checked
            onToggled: function (on) { tick.checked = on }
        }
        Text {
            Layout.fillWidth: true
            text: tick.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.text
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSizeSmall
            MouseArea { anchors.fill: parent; onClicked: tick.checked = !tick.checked }
        }
    }

    Layout.fillWidth: true
    spacing: Theme.s2
    NoteBox {
        id: note
        objectName: "reportWords"
        Layout.fillWidth: true
        Layout.preferredHeight: 120
    }
    ColumnLayout {
        id: tickColumn
        Layout.fillWidth: true
        spacing: Theme.s1
        visible: children.length > 0
    }
    Rectangle {
        Layout.fillWidth: true
        height: 28
        radius: Theme.radiusSmall
        color: Theme.surface
        border.color: !form.replyOk ? Theme.attention : reply.activeFocus ? Theme.accent : Theme.border
        TextInput {
            id: reply
            objectName: "reportReplyTo"
            anchors.fill: parent
            anchors.leftMargin: Theme.s2
            anchors.rightMargin: Theme.s2
            verticalAlignment: TextInput.AlignVCenter
            clip: true
            maximumLength: 254
            color: Theme.text
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSize
            selectByMouse: true
            selectionColor: Theme.selection
            selectedTextColor: Theme.text
            IBeamArea {}
            EditMenu {}
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: reply.text === ""
                text: "Reply address (optional)"
                textFormat: Text.PlainText
                color: Theme.textFaint
                font: reply.font
            }
        }
    }
    LinkSmall {
        objectName: "reportPreviewLink"
        label: form.previewing ? "Hide the report" : "Show the report"
        accent: true
        font.pixelSize: Theme.fontSizeSmall
        onClicked: form.previewing = !form.previewing
    }
    ScrollText {
        objectName: "reportPreview"
        visible: form.previewing
        maxHeight: 200
        text: form.previewing ? form.preview : ""
    }
    Text {
        objectName: "reportStatus"
        Layout.fillWidth: true
        visible: form.status !== ""
        text: form.status
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: form.statusBad ? Theme.danger : Theme.textMuted
        font.family: Theme.uiFont
        font.pixelSize: Theme.fontSizeSmall
    }
}
