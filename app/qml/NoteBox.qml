import QtQuick
import QtQuick.Controls

// The multi-line box for a few paragraphs of a report: wraps, scrolls up and down only, and
// holds at most `maxChars` characters, with a quiet count from 80 % of the limit on.
Rectangle {
    id: note
    property alias text: area.text
    readonly property alias area: area
    property int maxChars: 5000
    readonly property bool counting: area.length >= maxChars * 0.8

    radius: Theme.radiusSmall
    color: Theme.surface
    border.width: 1
    border.color: area.activeFocus ? Theme.accent : Theme.border
    Behavior on border.color { ColorAnimation { duration: Theme.fast } }

    Flickable {
        id: view
        anchors.fill: parent
        anchors.margins: 1
        clip: true
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: width
        ScrollBar.vertical: ScrollBar {
            policy: view.contentHeight > view.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        TextArea.flickable: TextArea {
            id: area
            color: Theme.text
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSize
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            padding: Theme.s3
            bottomPadding: Theme.s3 + (note.counting ? count.height : 0)
            background: null
            selectByMouse: true
            selectedTextColor: Theme.text
            selectionColor: Theme.accentDim

            IBeamArea {}
            EditMenu {}

            onTextChanged: {
                if (length <= note.maxChars) return
                const at = cursorPosition
                remove(note.maxChars, length)
                cursorPosition = Math.min(at, note.maxChars)
            }
            // Return and Enter start a new line here, whatever the modifiers, and trigger no
            // shortcut of the window.
            Keys.onShortcutOverride: function (event) {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) event.accepted = true
            }
        }
    }

    Text {
        id: count
        objectName: "count"
        anchors.right: parent.right
        anchors.rightMargin: Theme.s3
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Theme.s1
        visible: note.counting
        text: Theme.num(area.length) + " / " + Theme.num(note.maxChars)
        textFormat: Text.PlainText
        font.family: Theme.uiFont
        font.pixelSize: 11
        color: area.length >= note.maxChars ? Theme.attention : Theme.textFaint
    }
}
