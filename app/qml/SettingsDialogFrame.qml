import QtQuick
import QtQuick.Controls

// The frame both settings windows share: a modal mini window drawn in the main window, closed
// only by Done, the × and Escape, counted in Theme.popupsOpen. The whole opening is one edit
// of the queue; a folder picker asked for from the window keeps that edit, so that Escape after
// it still puts back everything since the window opened.
Popup {
    id: dlg
    property bool cancelling: false
    property bool asking: false     // a folder picker asked for by this window is open
    property bool held: false       // the window closed for a picker and its edit goes on
    property int stamp: 0
    signal aboutToCommit()
    // The refusal line under the destinations: full strength at once, held, then faded out.
    property bool lastDestRefused: false
    property real refuseOpacity: 0

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: Theme.s6
    closePolicy: Popup.NoAutoClose
    Overlay.modal: Rectangle { color: Theme.isVeiled(dlg) ? "transparent" : Theme.dim }
    background: Rectangle {
        color: Theme.raised
        border.color: Theme.border
        radius: Theme.radius
        PopupGrip { popup: dlg }
    }
    readonly property PopupCount counter: PopupCount { popup: dlg }

    // Begins the edit, or goes on with the one a folder picker held.
    function beginEdit(same) {
        const resume = held && same
        held = false
        asking = false
        cancelling = false
        if (!resume) backend.queue.beginRowEdit()
        stamp += 1
        open()
    }
    function askFolder() { asking = true }
    // The picker is done: the edit ends here unless the window is to come back.
    function pickerDone(comingBack) {
        asking = false
        if (held && !comingBack) {
            held = false
            backend.queue.endRowEdit()
        }
    }
    function refuse() {
        refuseAnim.stop()
        lastDestRefused = true
        refuseOpacity = 1
        refuseAnim.start()
    }
    function unrefuse() {
        refuseAnim.stop()
        refuseOpacity = 0
        lastDestRefused = false
    }
    SequentialAnimation {
        id: refuseAnim
        PauseAnimation { duration: 1500 }
        NumberAnimation { target: dlg; property: "refuseOpacity"; to: 0; duration: 1000; easing.type: Easing.InOutQuad }
        ScriptAction { script: dlg.lastDestRefused = false }
    }
    function cancel() {
        cancelling = true
        held = false
        asking = false
        backend.queue.cancelRowEdit()
        close()
    }
    onAboutToHide: if (!cancelling) aboutToCommit()
    onClosed: {
        if (asking && !cancelling) held = true
        else backend.queue.endRowEdit()
    }
    Connections {
        target: backend.queue
        function onQueueChanged() { dlg.stamp += 1 }
    }
    Connections {
        target: backend.settings
        function onSettingsChanged() { dlg.stamp += 1 }
    }
}
