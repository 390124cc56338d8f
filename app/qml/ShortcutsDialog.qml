import QtQuick
import QtQuick.Controls

// The keyboard shortcuts list.
MiniDialog {
    id: dlg
    title: "Keyboard shortcuts"
    body: ["Convert\t" + Theme.keys("Ctrl+Return"), "Pause or resume\tSpace", "Hold, then cancel\tEscape", "Cancel\tShift+Return", "Queue, Conversions\t" + Theme.keys("Ctrl+1") + ", " + Theme.keys("Ctrl+2"), "Settings drawer\tS", "Add files\t" + Theme.keys("Ctrl+I"), "Add a folder\t" + Theme.keys("Ctrl+Shift+I")].join("\n")
    TextButton { label: "Close"; primary: true; onClicked: dlg.close() }
}
