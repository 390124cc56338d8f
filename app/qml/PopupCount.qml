import QtQuick

// Counts its popup into Theme.popupsOpen (and Theme.menusOpen for a menu) while it is open.
// Each opening is given back exactly once: on closing, or when the popup is destroyed open.
QtObject {
    id: count
    required property QtObject popup
    property bool isMenu: false
    property bool counted: false

    function countIn() {
        if (counted) return
        counted = true
        Theme.popupsOpen += 1
        if (isMenu) Theme.menusOpen += 1
    }
    function countOut() {
        if (!counted) return
        counted = false
        Theme.popupsOpen -= 1
        if (isMenu) Theme.menusOpen -= 1
    }

    readonly property Connections watch: Connections {
        target: count.popup
        function onOpened() { count.countIn() }
        function onClosed() { count.countOut() }
    }
    Component.onDestruction: countOut()
}
