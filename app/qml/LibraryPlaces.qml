import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The library's places: one row per folder the library reads, with its switch and its removal,
// and the ways to add more. Closed by Escape or a press outside; each button closes the popup
// before it says what was asked.
Popup {
    id: pop
    objectName: "libraryPlaces"
    parent: Overlay.overlay
    modal: false
    focus: true
    padding: Theme.s3
    width: 380
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle { color: Theme.raised; border.color: Theme.miniEdge; radius: Theme.radius }
    readonly property PopupCount counter: PopupCount { popup: pop }
    signal addRequested()
    signal findRequested()

    // 4 px under the item, kept 8 px inside the window.
    function openUnder(item) {
        const o = Overlay.overlay
        const p = item.mapToItem(o, 0, item.height + 4)
        x = Math.max(8, Math.min(p.x, o.width - width - 8))
        y = Math.max(8, Math.min(p.y, o.height - implicitHeight - 8))
        open()
    }
    function ask(which) {
        close()
        which === "add" ? addRequested() : findRequested()
    }

    contentItem: ColumnLayout {
        spacing: Theme.s2
        Repeater {
            model: backend.library.libraryPlaces
            delegate: RowLayout {
                required property string modelData
                objectName: "place"
                Layout.fillWidth: true
                spacing: Theme.s2
                Checkbox {
                    size: 16
                    checked: { backend.library.libraryPlaces; return backend.library.placeIsOn(modelData) }
                    onToggled: function (on) { backend.library.setPlaceOn(modelData, on) }
                }
                Text {
                    Layout.fillWidth: true
                    text: modelData
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    color: Theme.text
                    font.family: Theme.uiFont
                    font.pixelSize: Theme.fontSizeSmall
                }
                CloseX { implicitWidth: 20; implicitHeight: 20; onClicked: backend.library.removePlace(modelData) }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.rule; visible: backend.library.libraryPlaces.length > 0 }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.s2
            TextButton { objectName: "placesAdd"; label: "Add folder\u2026"; onClicked: pop.ask("add") }
            Item { Layout.fillWidth: true }
            TextButton { objectName: "placesFind"; label: "Find on this computer\u2026"; onClicked: pop.ask("find") }
        }
    }
}
