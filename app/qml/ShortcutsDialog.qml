import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window

// The keyboard shortcuts whose meaning this app decides, under four headings, each key drawn
// as a keycap, with a search over keys, descriptions and extra words. It only lists keys: the
// main window handles every one of them.
Popup {
    id: dlg
    objectName: "shortcutsDialog"
    readonly property string w1: backend.libraryWord(1)
    readonly property string w2: backend.libraryWord(2)
    // [keys, description, extra search words]; empty keys make a heading.
    readonly property var rows: [
        ["", "Converting", ""],
        ["Ctrl + Enter", "Convert selected " + w2, "run start"],
        ["Space", "Pause or resume conversion", ""],
        ["Esc", "Pause conversion; press again while paused to cancel", "stop"],
        ["Shift + Enter", "Cancel conversion", "stop"],
        ["", "Views", ""],
        ["Ctrl + 1 / Ctrl + 2", "Display Queue tab / display Conversions tab", "tab page"],
        ["Tab", "Switch between the Queue and Conversions tabs", "tab page"],
        ["S", "Display or hide settings", "options drawer"],
        ["F11", "Maximize window, or restore window size", "full screen size"],
        ["Ctrl + ,", "Open Preferences", "preferences theme dark light privacy"],
        ["", "Highlighting and selecting", ""],
        ["Enter", "Select or deselect highlighted " + w2, "check box tick"],
        ["X  /  Ctrl + D  /  Ctrl + Shift + A", "Clear highlight", "unhighlight none"],
        ["", "Editing queue", ""],
        ["Ctrl + I", "Add " + w2 + " to the queue from a file window", "import open browse explorer finder"],
        ["Ctrl + Shift + I", "Add every " + w1 + " in a folder to the queue", "import open browse explorer finder directory"],
        ["Ctrl + Z / Ctrl + Shift + Z", "Undo  /  redo last change", ""],
        ["Ctrl + C", "Copy highlighted " + w1 + "'s settings (with several highlighted: their file paths)", "clipboard"],
        ["Ctrl + V", "Paste copied settings onto highlighted " + w2 + ", or queue file paths from clipboard", "clipboard"],
        ["Alt + V", "Paste copied settings onto highlighted " + w2, "clipboard"],
        ["Ctrl + S", "Save current settings as a preset", "presets"]
    ]
    property string query: ""
    property real openHeight: 0
    readonly property int shownCount: {
        let n = 0
        for (let i = 0; i < rows.length; ++i)
            if (rows[i][0] !== "" && matches(rows[i])) ++n
        return n
    }
    readonly property alias searchField: searchField

    function matches(r) {
        const q = query.trim().toLowerCase()
        if (q === "") return true
        const hay = (r[0] + " " + r[1] + " " + r[2]).toLowerCase()
        const words = q.split(/\s+/)
        for (let i = 0; i < words.length; ++i)
            if (words[i] !== "" && hay.indexOf(words[i]) < 0) return false
        return true
    }
    function headingShown(i) {
        for (let k = i + 1; k < rows.length && rows[k][0] !== ""; ++k)
            if (matches(rows[k])) return true
        return false
    }
    function tokens(s) {
        return String(s).split(/\s*([+\/])\s*/).filter(function (t) { return t !== "" })
    }
    function keyLabel(k) {
        if (!Theme.isMac) return k
        const mac = { "Ctrl": "\u2318", "Control": "\u2303", "Alt": "\u2325", "Shift": "\u21e7" }
        return mac[k] !== undefined ? mac[k] : k
    }
    function dropSearchFocus(scenePoint) {
        const p = searchBox.mapFromItem(null, scenePoint.x, scenePoint.y)
        if (p.x >= 0 && p.y >= 0 && p.x < searchBox.width && p.y < searchBox.height) return
        if (searchField.activeFocus) dialogBody.forceActiveFocus()
    }

    parent: Overlay.overlay
    anchors.centerIn: Overlay.overlay
    modal: true
    focus: true
    implicitWidth: 700
    width: implicitWidth
    implicitHeight: Math.max(contentItem.implicitHeight + topPadding + bottomPadding, openHeight)
    padding: Theme.s6
    closePolicy: Popup.CloseOnEscape
    Overlay.modal: Rectangle { color: Theme.isVeiled(dlg) ? "transparent" : Theme.dim }
    background: Rectangle {
        color: Theme.raised
        border.color: Theme.border
        radius: Theme.radius
        PopupGrip { popup: dlg }
        TapHandler {
            gesturePolicy: TapHandler.DragThreshold
            grabPermissions: PointerHandler.CanTakeOverFromAnything
            onPressedChanged: if (pressed) dlg.dropSearchFocus(parent.mapToItem(null, point.position.x, point.position.y))
        }
    }
    readonly property PopupCount counter: PopupCount { popup: dlg }

    onAboutToShow: searchField.text = ""
    onOpened: {
        openHeight = implicitHeight
        dialogBody.forceActiveFocus()
    }
    onClosed: openHeight = 0

    contentItem: ColumnLayout {
        id: dialogBody
        spacing: 0
        focus: true
        TapHandler {
            gesturePolicy: TapHandler.DragThreshold
            grabPermissions: PointerHandler.CanTakeOverFromAnything
            onPressedChanged: if (pressed) dlg.dropSearchFocus(dialogBody.mapToItem(null, point.position.x, point.position.y))
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: Theme.s3
            Text {
                Layout.fillWidth: true
                text: "Shortcuts"
                color: Theme.text
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeTitle
                font.weight: Font.DemiBold
            }
            CloseX { onClicked: dlg.close() }
        }
        Rectangle {
            id: searchBox
            Layout.fillWidth: true
            Layout.bottomMargin: Theme.s3
            implicitHeight: 28
            radius: Theme.radiusSmall
            color: Theme.surface
            border.color: searchField.activeFocus ? Theme.accent : Theme.border
            Behavior on border.color { ColorAnimation { duration: Theme.fast } }
            TextInput {
                id: searchField
                objectName: "shortcutSearch"
                anchors.fill: parent
                anchors.leftMargin: Theme.s2
                anchors.rightMargin: Theme.s2 + 16
                verticalAlignment: TextInput.AlignVCenter
                color: Theme.text
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSizeSmall
                clip: true
                maximumLength: 60
                selectByMouse: true
                selectionColor: Theme.selection
                selectedTextColor: Theme.text
                onTextChanged: dlg.query = text
                IBeamArea {}
                EditMenu {}
            }
            Text {
                anchors.left: searchField.left
                anchors.verticalCenter: parent.verticalCenter
                visible: searchField.text === ""
                text: "Search shortcuts, e.g. \"pause\" or \"paste\""
                color: Theme.textFaint
                font: searchField.font
            }
            Text {
                anchors.right: parent.right
                anchors.rightMargin: Theme.s2
                anchors.verticalCenter: parent.verticalCenter
                visible: searchField.text !== ""
                text: "\u2715"
                font.pixelSize: 11
                color: clearArea.containsMouse ? Theme.text : Theme.textFaint
                MouseArea {
                    id: clearArea
                    anchors.fill: parent
                    anchors.margins: -6
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: searchField.text = ""
                }
            }
        }
        Text {
            objectName: "noMatch"
            Layout.fillWidth: true
            Layout.topMargin: Theme.s2
            visible: dlg.shownCount === 0
            text: "No shortcut matches \u201c" + dlg.query.trim() + "\u201d."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textMuted
            font.family: Theme.uiFont
            font.pixelSize: Theme.fontSizeSmall
        }
        Item {
            id: rowsWrap
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(rowsCol.implicitHeight, Math.max(240, Screen.desktopAvailableHeight - 280))
            Flickable {
                id: rowsView
                anchors.fill: parent
                contentWidth: width
                contentHeight: rowsCol.implicitHeight
                clip: true
                flickableDirection: Flickable.VerticalFlick
                boundsBehavior: Flickable.StopAtBounds
                readonly property bool scrolls: contentHeight > height + 1
                ScrollBar.vertical: ScrollBar { policy: rowsView.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
                BriskWheel { target: rowsView }
                AutoScroll { target: rowsView; enabled: rowsView.scrolls }
                MouseArea {
                    z: -1
                    width: rowsCol.width
                    height: rowsCol.height
                    onPressed: function (mouse) {
                        dlg.dropSearchFocus(mapToItem(null, mouse.x, mouse.y))
                        mouse.accepted = false
                    }
                }
                ColumnLayout {
                    id: rowsCol
                    objectName: "shortcutRows"
                    width: rowsView.width - (rowsView.scrolls ? 14 : 0)
                    spacing: 0
                    Repeater {
                        model: dlg.rows
                        delegate: Rectangle {
                            id: rowItem
                            readonly property bool heading: modelData[0] === ""
                            readonly property bool shown: heading ? dlg.headingShown(index) : dlg.matches(modelData)
                            readonly property int rowIndex: index
                            objectName: "shortcutRow_" + index
                            visible: shown
                            Layout.fillWidth: true
                            Layout.preferredHeight: !shown ? 0 : heading ? 24 : Math.max(24, desc.implicitHeight + 8)
                            Layout.topMargin: heading && shown && index > 0 ? Theme.s2 : 0
                            radius: Theme.radiusSmall
                            color: !heading && index % 2 === 0 ? Theme.lift(0.025) : Theme.clear(Theme.hover)
                            Text {
                                visible: rowItem.heading
                                x: Theme.s3
                                anchors.bottom: parent.bottom
                                text: modelData[1]
                                color: Theme.textFaint
                                font.family: Theme.uiFont
                                font.pixelSize: 10
                                font.letterSpacing: 0.8
                                font.capitalization: Font.AllUppercase
                            }
                            RowLayout {
                                visible: !rowItem.heading
                                anchors.fill: parent
                                anchors.leftMargin: Theme.s3
                                anchors.rightMargin: Theme.s3
                                spacing: Theme.s4
                                Row {
                                    Layout.preferredWidth: 270
                                    Layout.alignment: Qt.AlignTop | Qt.AlignLeft
                                    Layout.topMargin: 1
                                    spacing: 5
                                    Repeater {
                                        model: rowItem.heading ? [] : dlg.tokens(modelData[0])
                                        delegate: Loader {
                                            anchors.verticalCenter: parent.verticalCenter
                                            readonly property string token: modelData
                                            sourceComponent: token === "+" || token === "/" ? sepComp : keyComp
                                        }
                                    }
                                }
                                Text {
                                    id: desc
                                    Layout.fillWidth: true
                                    Layout.alignment: Qt.AlignVCenter
                                    text: rowItem.heading ? "" : modelData[1]
                                    textFormat: Text.PlainText
                                    wrapMode: Text.WordWrap
                                    color: Theme.textMuted
                                    font.family: Theme.uiFont
                                    font.pixelSize: Theme.fontSizeSmall
                                }
                            }
                        }
                    }
                }
            }
            ScrollFades { view: rowsView }
        }
        Item { Layout.fillHeight: true }
    }

    Component {
        id: keyComp
        Rectangle {
            readonly property string token: parent ? parent.token : ""
            width: capText.implicitWidth + 16
            height: 22
            radius: 4
            color: Theme.hover
            border.color: Theme.borderStrong
            Rectangle {
                x: 1
                y: parent.height - 3
                width: parent.width - 2
                height: 2
                radius: 2
                color: Theme.borderStrong
            }
            Text {
                id: capText
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -1
                text: dlg.keyLabel(parent.token)
                color: Theme.text
                font.family: Theme.uiFont
                font.pixelSize: 11
                font.weight: Font.Medium
            }
        }
    }
    Component {
        id: sepComp
        Text {
            text: parent ? parent.token : ""
            color: Theme.textFaint
            font.family: Theme.uiFont
            font.pixelSize: 11
        }
    }
}
