import QtQuick
import QtQuick.Controls

// The report a conversion of one queued row would write, before anything is converted,
// shown by a ReportBody that fills the window; it can be copied or saved to a file.
Popup {
    id: dlg
    objectName: "previewDlg"
    property string title: ""
    property string destination: ""
    property string body: ""
    readonly property string subtitle: "Preview \u00b7 nothing has been converted"
    property alias inner: inner

    function show(t, d, b) {
        title = t
        destination = d
        body = b
        open()
        inner.toTop()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 0
    width: Math.min(Math.max(760, inner.neededWidth), parent ? parent.width - 40 : 1000)
    height: Math.min(800, parent ? parent.height - 60 : 700)
    closePolicy: Popup.CloseOnEscape
    Overlay.modal: Rectangle { color: Theme.isVeiled(dlg) ? "transparent" : Theme.dim }
    background: Rectangle {
        color: Theme.raised
        border.color: Theme.border
        radius: Theme.radius
        PopupGrip { popup: dlg }
    }
    readonly property PopupCount counter: PopupCount { popup: dlg }

    contentItem: ReportBody {
        id: inner
        title: dlg.title
        subtitle: dlg.subtitle
        destination: dlg.destination
        text: dlg.body
        onCloseRequested: dlg.close()
        onSaveRequested: backend.saveReportAs(dlg.title, dlg.body)
    }
}
