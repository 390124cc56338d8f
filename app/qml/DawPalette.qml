import QtQuick
import QtQuick.Controls

// The palette a DAW's colour is chosen from: 7 rows of 6 shades. A click on a shade previews
// it everywhere the DAW is drawn; only Confirm (or Return/Enter) stores it. Every other close
// puts back the colour the DAW had when the palette opened, and nothing unconfirmed is ever
// written to the configuration.
Popup {
    id: pal
    property string daw: ""
    property string orig: ""
    property bool confirmed: false
    property bool passThrough: false
    readonly property string now: {
        backend.dawRev
        return daw === "" ? "" : backend.dawColor(daw)
    }
    readonly property string own: daw === "" ? "" : backend.dawDefaultColor(daw)
    readonly property bool changed: daw !== "" && now !== orig
    readonly property bool isDefault: daw !== "" && now === own
    readonly property var shades: backend.palette()
    readonly property int cols: backend.paletteCols()
    readonly property bool ownShown: daw !== "" && shades.indexOf(own) < 0
    readonly property string dawName: backend.dawName(daw)

    function openFor(id, item) {
        if (visible) {
            restore()
            close()
        }
        daw = id
        orig = backend.dawColor(id)
        confirmed = false
        const p = item && parent ? item.mapToItem(parent, 0, item.height + 6) : Qt.point(8, 8)
        const pw = parent ? parent.width : 0
        const ph = parent ? parent.height : 0
        x = Math.max(8, Math.min(p.x, pw - implicitWidth - 8))
        y = Math.max(8, Math.min(p.y, ph - implicitHeight - 8))
        open()
    }
    function pick(hex) { backend.previewDawColor(daw, hex) }
    function useDefault() { backend.previewDawColor(daw, "") }
    function confirm() {
        confirmed = true
        close()
    }
    // A confirmed choice is stored; anything else goes back to the opening colour, which the
    // configuration still holds.
    function restore() {
        if (daw === "") return
        if (confirmed) {
            if (backend.dawColor(daw) !== orig) backend.setDawColor(daw, backend.dawColor(daw))
            backend.dropDawColorPreview(daw)
            return
        }
        backend.dropDawColorPreview(daw)
        if (backend.dawColor(daw) !== orig) backend.setDawColor(daw, orig)
    }

    padding: 0
    modal: false
    dim: false
    focus: true
    closePolicy: passThrough ? Popup.CloseOnEscape : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)
    onClosed: restore()
    onOpened: panel.forceActiveFocus()
    readonly property PopupCount counter: PopupCount { popup: pal }
    Connections {
        target: backend
        ignoreUnknownSignals: true
        function onPressedOffTheApp() { if (pal.visible) pal.close() }
    }

    background: Rectangle {
        color: Theme.raised
        border.color: Theme.borderStrong
        radius: Theme.radius
    }
    contentItem: Item {
        id: panel
        objectName: "dawPalette"
        implicitWidth: grid.width + 28
        implicitHeight: 30 + 4 + grid.height + 12 + 1 + 9 + foot.height + 12
        Keys.onPressed: function (event) {
            if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter) return
            event.accepted = true
            pal.confirm()
        }
        Keys.onShortcutOverride: function (event) {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) event.accepted = true
        }

        Text {
            x: 14
            height: 30
            verticalAlignment: Text.AlignVCenter
            text: pal.dawName + " color"
            textFormat: Text.PlainText
            color: Theme.textFaint
            font.family: Theme.uiFont
            font.pixelSize: 11
        }
        CloseX {
            objectName: "paletteClose"
            anchors.right: parent.right
            anchors.rightMargin: 4
            y: (30 - height) / 2
            Accessible.name: "Close"
            onClicked: pal.close()
        }
        Grid {
            id: grid
            objectName: "paletteGrid"
            x: 14
            y: 34
            columns: pal.cols
            spacing: 4
            Repeater {
                model: pal.shades
                Rectangle {
                    required property string modelData
                    objectName: "shade"
                    width: 34
                    height: 22
                    radius: 2
                    color: modelData
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: -3
                        radius: 4
                        color: "transparent"
                        border.width: 2
                        border.color: Theme.text
                        visible: pal.now === parent.modelData
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: pal.pick(parent.modelData)
                    }
                }
            }
        }
        Rectangle {
            id: rule
            y: grid.y + grid.height + 12
            width: parent.width
            height: 1
            color: Theme.borderStrong
        }
        Item {
            id: foot
            x: 14
            y: rule.y + 1 + 9
            width: parent.width - 28
            height: 16 + (pal.ownShown ? 10 + 22 : 0) + 8 + 28
            Text {
                y: 8 - height / 2
                width: parent.width
                text: "Used wherever " + pal.dawName + " appears."
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.textMuted
                font.family: Theme.uiFont
                font.pixelSize: 11
            }
            Rectangle {
                visible: pal.ownShown
                y: 26
                width: 34
                height: 22
                radius: 2
                color: pal.ownShown ? pal.own : "transparent"
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: -3
                    radius: 4
                    color: "transparent"
                    border.width: 2
                    border.color: Theme.text
                    visible: pal.isDefault
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: !pal.isDefault
                    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: pal.useDefault()
                }
            }
            Item {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 28
                Text {
                    id: defaultText
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Default"
                    textFormat: Text.PlainText
                    color: pal.isDefault ? Theme.textFaint : Theme.text
                    font.family: Theme.uiFont
                    font.pixelSize: 11
                    MouseArea {
                        objectName: "paletteDefault"
                        anchors.fill: parent
                        anchors.margins: -4
                        enabled: !pal.isDefault
                        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onClicked: pal.useDefault()
                    }
                }
                TextButton {
                    objectName: "paletteConfirm"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    label: "Confirm"
                    primary: true
                    enabled: pal.changed
                    onClicked: pal.confirm()
                }
            }
        }
    }
}
