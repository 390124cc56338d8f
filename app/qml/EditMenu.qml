import QtQuick
import QtQuick.Controls

// A text box's right-click menu: Cut, Copy, Paste and Select all (Copy and Select all on a
// read-only box). The area takes the right press so that the box keeps its selection.
MouseArea {
    id: area
    readonly property Item box: parent
    property var customPaste: null
    property var menu: null

    anchors.fill: parent
    acceptedButtons: Qt.RightButton
    hoverEnabled: true
    cursorShape: Qt.IBeamCursor

    property Component editMenu: DarkMenu {
        id: em
        property Item box: null
        property Item owner: null
        Action {
            text: "Cut"
            enabled: !!em.box && em.box.selectedText !== ""
            onTriggered: em.box.cut()
        }
        Action {
            text: "Copy"
            enabled: !!em.box && em.box.selectedText !== ""
            onTriggered: em.box.copy()
        }
        Action {
            text: "Paste"
            enabled: !!em.box && em.box.canPaste
            onTriggered: {
                if (em.owner && em.owner.customPaste)
                    em.owner.customPaste(typeof shell !== "undefined" && shell ? shell.clipboardText() : "")
                else
                    em.box.paste()
            }
        }
        DarkMenu.Sep {}
        Action {
            text: "Select all"
            enabled: !!em.box && em.box.length > 0
            onTriggered: em.box.selectAll()
        }
    }
    property Component readMenu: DarkMenu {
        id: rm
        property Item box: null
        property Item owner: null
        Action {
            text: "Copy"
            enabled: !!rm.box && rm.box.selectedText !== ""
            onTriggered: rm.box.copy()
        }
        Action {
            text: "Select all"
            enabled: !!rm.box && rm.box.length > 0
            onTriggered: rm.box.selectAll()
        }
    }

    onPressed: function (mouse) {
        if (!box) return
        if (!box.readOnly && !box.activeFocus) box.forceActiveFocus()
        if (!menu) menu = (box.readOnly ? readMenu : editMenu).createObject(box, { box: box, owner: area })
        // Inside a mini window the menu is a window of its own where Qt has popup windows (6.8).
        const win = area.Window.window
        if (menu.popupType !== undefined)
            menu.popupType = win && win.title !== "quorvel" ? Popup.Window : Popup.Item
        menu.popup(box, mouse.x, mouse.y)
        // Developer runs only: the selection can be private text.
        if (typeof backend !== "undefined" && backend && backend.devTools && backend.devStartOpen !== "")
            console.log("EDITMENU opened", menu.visible, "at", menu.x, menu.y, "canPaste", box.canPaste,
                        "selected [" + box.selectedText + "]")
    }
}
