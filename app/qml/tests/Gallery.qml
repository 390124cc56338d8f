import QtQuick
import QtQuick.Controls
import Harlune

// Every shared control on one window, for the window tests and for eyes.
Window {
    id: gallery
    width: 900
    height: 620
    visible: true
    title: "quorvel"
    color: Theme.bg
    readonly property QtObject theme: Theme
    property alias wheelList: wheelList
    property alias autoList: autoList
    property alias galleryMenu: galleryMenu
    property alias textBox: textBox
    property alias tipArea: tipArea
    readonly property QtObject sharedTip: tipArea.ToolTip.toolTip

    component Label: Text {
        color: Theme.textMuted
        font.family: Theme.uiFont
        font.pixelSize: Theme.fontSizeSmall
        textFormat: Text.PlainText
    }
    component Rows: ListView {
        width: 200
        height: 240
        clip: true
        model: 200
        delegate: Rectangle {
            required property int index
            width: ListView.view.width
            height: 30
            color: index % 2 ? Theme.surface : Theme.raised
            Text {
                anchors.verticalCenter: parent.verticalCenter
                x: Theme.s2
                text: "Row " + (parent.index + 1)
                color: Theme.text
                font.family: Theme.uiFont
                font.pixelSize: Theme.fontSize
            }
        }
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
    }

    Row {
        x: 20
        y: 20
        spacing: 20

        Rows {
            id: wheelList
            objectName: "wheelList"
            BriskWheel { target: wheelList }
        }
        Rows {
            id: autoList
            objectName: "autoList"
            AutoScroll { target: autoList }
        }
        Column {
            spacing: 14
            Row {
                spacing: 10
                TextButton { label: "Cancel" }
                TextButton { label: "Convert"; primary: true }
                TextButton { label: "Move to trash"; danger: true }
                TextButton { label: "Save"; primary: true; enabled: false }
                CloseX { tip: "Close and discard" }
            }
            Row {
                spacing: 14
                Checkbox { checked: true }
                Checkbox { checked: false }
                Checkbox { checked: true; size: 14 }
                Rectangle {
                    width: 40; height: 22; color: Theme.darkRaised; radius: 4
                    Checkbox { anchors.centerIn: parent; onDark: true; checked: true; size: 16 }
                }
                ChevronButton { open: false }
                ChevronButton { open: true }
                TurnArrow { open: true }
                Dot { tone: Theme.ok }
                Dot { tone: Theme.attention }
                Dot { tone: Theme.danger }
                Dot { tone: Theme.accent; size: 8 }
                DawSwatch { daw: "protools" }
                DawSwatch { daw: "reaper"; size: 12 }
            }
            Row {
                spacing: 12
                Repeater {
                    model: ["gear", "cross", "copy", "page", "paste", "out", "left", "right", "down", "more", "arrow"]
                    GlyphIcon { required property string modelData; kind: modelData; width: modelData === "arrow" ? 16 : 15 }
                }
            }
            Row {
                spacing: 14
                TickGlyph { width: 11; height: 11 }
                TickGlyph { width: 18; height: 18; stroke: 2.2; color: Theme.ok }
                SearchGlyph {}
                SearchGlyph { size: 11 }
                ArrowGlyph {}
                Rectangle {
                    width: 60; height: 24; radius: Theme.radiusSmall; color: Theme.raised
                    FocusRing { on: true; opacity: 1 }
                }
                Rectangle {
                    width: 60; height: 24; radius: Theme.radius; color: Theme.surface
                    Glow { strength: 1; radius: Theme.radius }
                }
            }
            TextField {
                id: textBox
                objectName: "textBox"
                width: 300
                text: "mix notes"
                color: Theme.text
                background: Rectangle { color: Theme.surface; border.color: Theme.border; radius: Theme.radiusSmall }
                IBeamArea {}
                EditMenu {}
            }
            NoteBox { width: 420; height: 90; text: "A note of a few words." }
            Rectangle {
                width: 160; height: 28; radius: Theme.radiusSmall; color: Theme.surface
                border.color: Theme.border
                Label { anchors.centerIn: parent; text: "<b>mix</b>" }
                MouseArea {
                    id: tipArea
                    objectName: "tipArea"
                    anchors.fill: parent
                    hoverEnabled: true
                    ToolTip.visible: containsMouse
                    ToolTip.text: "<b>mix</b>"
                }
            }
            Label {
                width: 420
                wrapMode: Text.Wrap
                textFormat: Text.RichText
                text: Theme.colorizeReport("REPORT\nNEEDS A LOOK\n  Reverb [dropped ]\nPlug-ins\n  EQ [dropped ]\n  Comp [defaults]",
                                           Theme.reportRed, Theme.reportAmber, Theme.monoFont, Theme.fontSizeMono, Theme.reportInk)
            }
        }
    }

    DarkMenu {
        id: galleryMenu
        objectName: "galleryMenu"
        title: "Gallery"
        modal: false
        closePolicy: Popup.CloseOnEscape
        Action { text: "\u2713  Sort by name" }
        Action { text: "      Sort by newest" }
        Action { text: "Rename\u2026\t" + Theme.keys("F2") }
        Action { text: "Check for updates\u2026 \u25cf" }
        Action { text: "Pro Tools"; icon.name: "daw:protools" }
        Action { text: "\u2713 REAPER"; icon.name: "daw:reaper" }
        DarkMenu.Sep {}
        DarkMenu { title: "Options"; minWidth: 130; Action { text: "Rename" } Action { text: "Delete" } }
    }
}
