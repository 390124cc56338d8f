import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A small modal window of the main window: centred on its overlay, closed by Escape or its
// own buttons and never by a click outside, draggable by its top bar, the window dimmed
// behind it, counted in Theme.popupsOpen while open. A title, a body of plain text and a row
// of buttons at the right.
Popup {
    id: dlg
    property string title: ""
    property string body: ""
    default property alias buttons: buttonRow.data
    property alias extra: extraSlot.data
    // A cross at the top right, for the windows whose X means more than Escape.
    property bool crossed: false
    signal crossClicked()

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    width: 460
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

    contentItem: ColumnLayout {
        spacing: Theme.s3
        RowLayout {
            Layout.fillWidth: true
            Text {
                objectName: "dialogTitle"
                Layout.fillWidth: true
                text: dlg.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.text
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeTitle
                font.weight: Font.DemiBold
            }
            CloseX {
                objectName: "dialogCross"
                visible: dlg.crossed
                Layout.alignment: Qt.AlignTop
                onClicked: dlg.crossClicked()
            }
        }
        Text {
            objectName: "dialogBody"
            Layout.fillWidth: true
            visible: dlg.body !== ""
            text: dlg.body
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textMuted
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSizeSmall
        }
        ColumnLayout {
            id: extraSlot
            Layout.fillWidth: true
            visible: children.length > 0
        }
        RowLayout {
            id: buttonRow
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: Theme.s2
            spacing: Theme.s2
        }
    }
}
